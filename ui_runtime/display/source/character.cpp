#include "ui/display/character.h"

#include <new>

#include "ui/script/memory.h"

namespace swf {

namespace {

// The shared defaults every character points at until it has its own.
const Matrix kIdentityMatrix;
const ColorTransform kIdentityColorTransform;
const int32_t kNormalBlend = 0;
const SwfArray<FilterRecord>& noFilters() {
    static const SwfArray<FilterRecord> empty;
    return empty;
}

}  // namespace

Character::Character(PlayerContext* context, Character* parent, int32_t id, int32_t kind)
    : ASObject(context),
      id_(id),
      kind_(kind),
      parent_(parent),
      matrix_(&kIdentityMatrix),
      colorTransform_(&kIdentityColorTransform),
      blendMode_(&kNormalBlend),
      filters_(&noFilters()) {}

Character::~Character() {
    if (record_) {
        record_->~TransformRecord();
        swfFree(record_, sizeof(TransformRecord));
    }
}

bool Character::is(int32_t classId) const {
    return classId == 0 || classId == 1 || classId == 57;
}

TransformRecord* Character::ensureRecord() {
    if (record_ == nullptr) {
        record_ = new (swfNew(sizeof(TransformRecord))) TransformRecord();
    }
    return record_;
}

void Character::setMatrix(const Matrix& m) {
    TransformRecord* r = ensureRecord();
    r->matrix = m;
    matrix_ = &r->matrix;
    matrixChanged = 1;
    needsRedisplay = 1;
    if (Character* p = parent()) {
        p->invalidate();
    }
}

void Character::setColorTransform(const ColorTransform& c) {
    TransformRecord* r = ensureRecord();
    r->colorTransform = c;
    colorTransform_ = &r->colorTransform;
    colorTransformChanged = 1;
    if (Character* p = parent()) {
        p->invalidate();
    }
}

void Character::setEffects(int32_t blendMode, const SwfArray<FilterRecord>& filters) {
    TransformRecord* r = ensureRecord();
    r->blendMode = blendMode;
    // Grown as arrays grow (count + count/2), then copied as plain data.
    r->filters.resize(filters.size());
    for (int32_t i = 0; i < filters.size(); ++i) {
        r->filters[i] = filters[i];
    }
    blendMode_ = &r->blendMode;
    filters_ = &r->filters;
    if (Character* p = parent()) {
        p->invalidate();
    }
}

SwfString Character::getPath() {
    Character* p = parent();
    if (p == nullptr) {
        return SwfString("/");
    }
    SwfString path = p->getPath();
    if (!(path.length() == 1 && path.c_str()[0] == '/')) {
        path.append("/", 1);
    }
    if (name_.empty()) {
        path.append("noname", 6);
    } else {
        path.append(name_.c_str(), name_.length());
    }
    return path;
}

void Character::invalidate() {
    for (Character* c = this; c != nullptr; c = c->parent()) {
        c->boundsInvalid = 1;
        c->needsRedisplay = 1;
    }
}

Rect Character::getBounds() {
    return matrix().transform(localBounds);
}

Matrix Character::getWorldMatrix() {
    Character* p = parent();
    if (p == nullptr) {
        return matrix();
    }
    return p->getWorldMatrix().concatenate(matrix());
}

SpriteDefinition* Character::findExportedResource(const SwfString& name) {
    CharacterDefinition* found = findExportedDefinition(name);
    return found != nullptr && found->definitionKind() == CharacterDefinition::kSprite
               ? static_cast<SpriteDefinition*>(found)
               : nullptr;
}

CharacterDefinition* Character::findExportedDefinition(const SwfString& name) {
    Character* parent = this->parent();
    return parent ? parent->findExportedDefinition(name) : nullptr;
}

}  // namespace swf

namespace swf {

Rect Character::getRootBounds() {
    const Rect local = getBounds();
    Character* p = parent();
    return p ? p->getWorldMatrix().transform(local) : local;
}

bool Character::hitTestBounds(Character* a, Character* b) {
    const Rect r = a->getRootBounds();
    const Rect s = b->getRootBounds();
    return !(r.xMax < s.xMin || s.xMax < r.xMin || r.yMax < s.yMin || s.yMax < r.yMin);
}

}  // namespace swf
