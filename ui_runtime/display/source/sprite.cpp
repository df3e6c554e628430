#include "ui/display/sprite.h"

#include <algorithm>

namespace swf {

sprite::sprite(PlayerContext* context, Character* parent, int32_t id, SpriteDefinition* definition)
    : Character(context, parent, id, 2), definition_(definition), environment_(context) {}

sprite::~sprite() {
    for (Character* child : displayList_) {
        child->setDepth(0);
        child->dropRef();
    }
    displayList_.clear();
}

bool sprite::is(int32_t classId) const {
    return classId == 2 || classId == 4 || Character::is(classId);
}

bool sprite::isEnabled() {
    if (!enabled) {
        return false;
    }
    Character* p = parent();
    return p ? p->isEnabled() : true;
}

Rect sprite::getBounds() {
    Rect own = localBounds;
    bool any = own.xMin != own.xMax || own.yMin != own.yMax;
    for (Character* child : displayList_) {
        const Rect r = child->getBounds();
        if (!any) {
            own = r;
            any = true;
        } else {
            own.xMin = std::min(own.xMin, r.xMin);
            own.xMax = std::max(own.xMax, r.xMax);
            own.yMin = std::min(own.yMin, r.yMin);
            own.yMax = std::max(own.yMax, r.yMax);
        }
    }
    return matrix().transform(own);
}

void sprite::placeCharacter(Character* child, uint16_t depth) {
    child->addRef();
    int32_t i = 0;
    while (i < displayList_.size() && displayList_[i]->depth() < depth) {
        ++i;
    }
    if (i < displayList_.size() && displayList_[i]->depth() == depth) {
        removeCharacter(displayList_[i]);
    }
    child->setParent(this);
    child->setDepth(depth);
    displayList_.insert(i, child);
    invalidate();
}

void sprite::removeCharacter(Character* child) {
    invalidate();
    for (int32_t i = 0; i < displayList_.size(); ++i) {
        if (displayList_[i] == child) {
            displayList_.remove(i);
            child->setDepth(0);
            child->dropRef();
            return;
        }
    }
}

Character* sprite::findChildByName(const SwfString& name) {
    for (Character* child : displayList_) {
        if (swfStricmp(child->name().c_str(), name.c_str()) == 0) {
            return child;
        }
    }
    return nullptr;
}

sprite* sprite::cloneChild(const SwfString& name, int32_t depth) {
    Character* p = parent();
    if (p == nullptr || !p->is(2) || depth < 0 || depth > 65535) {
        return nullptr;
    }
    sprite* copy = new sprite(context(), p, id(), definition_.get());
    RefPtr<Character> keep(copy);
    copy->setName(name);
    copy->setMatrix(matrix());
    copy->setColorTransform(colorTransform());
    static_cast<sprite*>(p)->placeCharacter(copy, static_cast<uint16_t>(depth));
    return copy;
}

int32_t sprite::getFrameOfLabel(const SwfString& label) const {
    return definition_ ? definition_->frameOfLabel(label) : -1;
}

bool sprite::gotoFrame(int32_t frame) {
    if (frame < 0 || frame >= getFrameCount()) {
        playState_ = 1;
        return false;
    }
    if (frame != currentFrame_) {
        currentFrame_ = frame;
        invalidate();
    }
    playState_ = 1;
    return true;
}

bool sprite::gotoLabel(const SwfString& label) {
    const int32_t frame = getFrameOfLabel(label);
    if (frame < 0) {
        return false;
    }
    return gotoFrame(frame);
}

SpriteDefinition* sprite::findExportedResource(const SwfString& name) {
    if (definition_) {
        if (SpriteDefinition* found = definition_->findExport(name)) {
            return found;
        }
    }
    return Character::findExportedResource(name);
}

}  // namespace swf
