#include "ui/display/sprite.h"

#include <algorithm>
#include <cstring>

#include "ui/script/host.h"

namespace swf {

sprite::sprite(PlayerContext* context, Character* parent, int32_t id, SpriteDefinition* definition)
    : Character(context, parent, id, 2), definition_(definition), environment_(context) {}

// The display list lets its children go with it.
sprite::~sprite() = default;

void sprite::updateWorldMatrix() {
    Character::updateWorldMatrix();
    for (Character* child : displayList_.children()) {
        child->updateWorldMatrix();
    }
}

void sprite::updateWorldColorTransform() {
    Character::updateWorldColorTransform();
    for (Character* child : displayList_.children()) {
        child->updateWorldColorTransform();
    }
}

void sprite::display() {
    if (!visible) {
        return;
    }
    refreshWorldTransforms();
    displayList_.display(false, false);
    callRenderCallback();
}

CharacterDefinition* sprite::getMovieDefinition() {
    if (definition_) {
        return definition_.get();
    }
    return Character::getMovieDefinition();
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
    for (Character* child : displayList_.children()) {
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
    RefPtr<Character> hold(child);
    const int32_t i = displayList_.firstPositionFor(depth);
    if (Character* there = displayList_.at(i); there != nullptr && there->depth() == depth) {
        removeCharacter(there);
    }
    child->setParent(this);
    child->setDepth(depth);
    displayList_.insertAt(displayList_.firstPositionFor(depth), child);
    invalidate();
}

void sprite::removeCharacter(Character* child) {
    invalidate();
    const int32_t i = displayList_.indexOf(child);
    if (i >= 0) {
        child->setDepth(0);
        displayList_.eraseAt(i);
    }
}

Character* sprite::findChildByName(const SwfString& name) {
    if (name.empty()) {
        return nullptr;
    }
    return displayList_.findByNameNoCase(name);
}

Character* sprite::findChildAtDepth(int32_t depth) {
    return displayList_.findAtDepth(depth);
}

int32_t sprite::getNextHighestDepth() const {
    return displayList_.getNextHighestDepth();
}

void sprite::moveChildToDepth(Character* child, uint16_t depth) {
    if (child->parent() != this || findChildAtDepth(depth) != nullptr) {
        return;
    }
    child->setDepth(depth);
    displayList_.sortByDepth();
    invalidate();
}

void sprite::swapChildren() {
    displayList_.sortByDepth();
    invalidate();
}

bool sprite::mayHoldInstanceOf(SpriteDefinition* definition, bool timeline) {
    int32_t levels = 0;
    for (Character* c = this; c != nullptr; c = c->parent()) {
        // A timeline that places its own sprite (or an ancestor's) would make
        // instances without end as each new one plays its first frame.
        if (timeline && c->is(2) && static_cast<sprite*>(c)->definition() == definition) {
            logError("error: sprite %d places itself\n", id());
            return false;
        }
        if (++levels >= kMaxNesting) {
            logError("error: clips nest more than %d deep\n", kMaxNesting);
            return false;
        }
    }
    return true;
}

sprite* sprite::makeChild(SpriteDefinition* definition, int32_t id, const SwfString& name,
                          uint16_t depth) {
    RefPtr<sprite> child(new sprite(context(), this, id, definition));
    child->setName(name);
    placeCharacter(child.get(), depth);
    child->executeFrameTags(0, false);
    return child.get();
}

Character* sprite::addDisplayObject(int32_t id, const SwfString& /*className*/,
                                    const SwfString& name, const SwfArray<swf_event>* events,
                                    int32_t depth, bool /*replace*/,
                                    const ColorTransform* colorTransform, float /*ratio*/,
                                    const Matrix* matrix, const CharacterEffects* /*effects*/,
                                    uint16_t /*clipDepth*/, bool /*cacheAsBitmap*/) {
    CharacterDefinition* any = definition_ ? definition_->getDefinition(id) : nullptr;
    if (any == nullptr) {
        logError("sprite::addDisplayObject(): unknown cid = %d\n", id);
        return nullptr;
    }
    Character* existing = findChildAtDepth(depth);
    if (existing != nullptr && existing->id() == id &&
        std::strcmp(existing->name().c_str(), name.c_str()) == 0) {
        moveDisplayObject(depth, colorTransform, matrix, nullptr, 0, 0);
        return nullptr;
    }
    Character* child = nullptr;
    if (any->definitionKind() == CharacterDefinition::kSprite) {
        SpriteDefinition* definition = static_cast<SpriteDefinition*>(any);
        if (!mayHoldInstanceOf(definition, true)) {
            return nullptr;
        }
        child = makeChild(definition, id, name, static_cast<uint16_t>(depth));
    } else {
        // Buttons and shapes make their own instances.
        RefPtr<Character> made(any->createInstance(this, id));
        if (!made) {
            return nullptr;
        }
        made->setName(name);
        placeCharacter(made.get(), static_cast<uint16_t>(depth));
        child = made.get();
    }
    child->timelinePlaced = 1;
    if (matrix) {
        child->setMatrix(*matrix);
    }
    if (colorTransform) {
        child->setColorTransform(*colorTransform);
    }
    if (events != nullptr && clipEventInstaller() != nullptr) {
        for (const swf_event& event : *events) {
            clipEventInstaller()(child, event);
        }
    }
    return child;
}

void sprite::moveDisplayObject(int32_t depth, const ColorTransform* colorTransform,
                               const Matrix* matrix, const CharacterEffects* /*effects*/,
                               float /*ratio*/, uint16_t /*clipDepth*/) {
    Character* child = findChildAtDepth(depth);
    if (child == nullptr) {
        return;
    }
    if (matrix) {
        child->setMatrix(*matrix);
    }
    if (colorTransform) {
        child->setColorTransform(*colorTransform);
    }
    invalidate();
}

void sprite::replaceDisplayObject(int32_t id, const SwfString& name, int32_t depth,
                                  const ColorTransform* colorTransform, const Matrix* matrix,
                                  const CharacterEffects* /*effects*/, float /*ratio*/,
                                  uint16_t /*clipDepth*/) {
    SpriteDefinition* definition = definition_ ? definition_->getCharacterDef(id) : nullptr;
    if (definition == nullptr) {
        logError("sprite::replaceDisplayObject(): unknown cid = %d\n", id);
        return;
    }
    if (!mayHoldInstanceOf(definition, true)) {
        return;
    }
    Character* old = findChildAtDepth(depth);
    const SwfString keptName = name.empty() && old ? old->name() : name;
    sprite* child = makeChild(definition, id, keptName, static_cast<uint16_t>(depth));
    child->timelinePlaced = 1;
    child->setMatrix(*matrix);
    child->setColorTransform(*colorTransform);
}

void sprite::removeDisplayObject(int32_t depth, int32_t id) {
    Character* child = findChildAtDepth(depth);
    if (child != nullptr && (id == -1 || child->id() == id)) {
        removeCharacter(child);
    }
}

ExecuteTag* sprite::findPreviousPlaceTag(int32_t frame, int32_t depth, int32_t id) {
    if (!definition_) {
        return nullptr;
    }
    const int32_t key = static_cast<int32_t>((static_cast<uint32_t>(depth) << 16) |
                                             (static_cast<uint32_t>(id) & 0xFFFF));
    for (int32_t f = frame - 1; f >= 0; --f) {
        const SwfArray<ExecuteTag*>* list = definition_->frameTags(f);
        if (list == nullptr) {
            continue;
        }
        for (int32_t i = list->size() - 1; i >= 0; --i) {
            if ((*list)[i]->getDepthIdOfReplaceOrAddTag() == key) {
                return (*list)[i];
            }
        }
    }
    return nullptr;
}

void sprite::removeTimelineChildrenExcept(const SwfArray<int32_t>& depths) {
    for (int32_t i = displayList_.size() - 1; i >= 0; --i) {
        Character* child = displayList_.at(i);
        if (child == nullptr) {
            continue;
        }
        if (!child->timelinePlaced) {
            continue;
        }
        bool kept = false;
        for (int32_t d : depths) {
            kept = kept || d == child->depth();
        }
        if (!kept) {
            removeCharacter(child);
        }
    }
}

sprite* sprite::createEmptyMovieClip(const SwfString& name, uint16_t depth) {
    RefPtr<SpriteDefinition> empty(new SpriteDefinition());
    if (!mayHoldInstanceOf(empty.get(), false)) {
        return nullptr;
    }
    return makeChild(empty.get(), 0, name, depth);
}

sprite* sprite::cloneChild(const SwfString& name, int32_t depth) {
    Character* p = parent();
    if (p == nullptr || !p->is(2) || depth < 1 || depth > 65535 ||
        !static_cast<sprite*>(p)->mayHoldInstanceOf(definition_.get(), false)) {
        return nullptr;
    }
    sprite* copy = static_cast<sprite*>(p)->makeChild(definition_.get(), id(), name,
                                                      static_cast<uint16_t>(depth));
    copy->setMatrix(matrix());
    copy->setColorTransform(colorTransform());
    copy->setEffects(blendMode(), filters());
    copy->visible = visible;
    return copy;
}

sprite* sprite::attachMovie(const SwfString& exportName, const SwfString& name, uint16_t depth) {
    SpriteDefinition* definition = findExportedResource(exportName);
    if (definition == nullptr || !mayHoldInstanceOf(definition, false)) {
        return nullptr;
    }
    return makeChild(definition, 0, name, depth);
}

int32_t sprite::getFrameOfLabel(const SwfString& label) const {
    return definition_ ? definition_->frameOfLabel(label) : -1;
}

int32_t sprite::getBytesTotal() const {
    if (!definition_) {
        return 0;
    }
    SpriteDefinition* movie = definition_->movie();
    return movie ? movie->bytesTotal : definition_->bytesTotal;
}

void sprite::executeFrameTags(int32_t frame, uint32_t flags) {
    const bool stateOnly = (flags & 1) != 0;
    if (!definition_) {
        return;
    }
    RefPtr<Character> keep(this);
    const SwfArray<ExecuteTag*>* inits = definition_->initActions(frame);
    if (inits != nullptr && !inits->empty()) {
        while (initDone_.size() <= frame) {
            initDone_.push_back(0);
        }
        if (!initDone_[frame]) {
            initDone_[frame] = 1;
            // The init actions queue like frame actions; they move to their
            // own list, which runs before the frame's actions.
            const int32_t mark = actionQueue_.size();
            for (ExecuteTag* tag : *inits) {
                tag->execute(this);
            }
            for (int32_t i = mark; i < actionQueue_.size(); ++i) {
                initActionQueue_.push_back(actionQueue_[i]);
            }
            actionQueue_.resize(mark);
        }
    }
    if (const SwfArray<ExecuteTag*>* list = definition_->frameTags(frame)) {
        for (ExecuteTag* tag : *list) {
            if (stateOnly) {
                tag->executeState(this);
            } else {
                tag->execute(this);
            }
        }
    }
}

bool sprite::gotoFrame(int32_t target) {
    if (target < 0 || target >= getFrameCount()) {
        playState_ = 1;
        return false;
    }
    if (target == currentFrame_ || !definition_) {
        playState_ = 1;
        return target == currentFrame_;
    }
    RefPtr<Character> keep(this);
    // Actions an earlier jump left are dropped; those the current frame
    // queued run after the jump.
    gotoActions_ = actionQueue_;
    actionQueue_.clear();
    if (target < currentFrame_) {
        for (int32_t f = currentFrame_; f > target; --f) {
            const SwfArray<ExecuteTag*>* list = definition_->frameTags(f);
            for (int32_t i = list ? list->size() - 1 : -1; i >= 0; --i) {
                (*list)[i]->executeStateReverse(this, f);
            }
        }
    } else {
        for (int32_t f = currentFrame_ + 1; f < target; ++f) {
            executeFrameTags(f, true);
        }
    }
    actionQueue_.clear();
    executeFrameTags(target, false);
    currentFrame_ = target;
    playState_ = 1;
    for (const ActionBuffer& buffer : actionQueue_) {
        gotoActions_.push_back(buffer);
    }
    actionQueue_.clear();
    invalidate();
    return true;
}

void sprite::stepTimeline() {
    const int32_t count = getFrameCount();
    const int32_t next = currentFrame_ + 1 >= count ? 0 : currentFrame_ + 1;
    if (next == currentFrame_) {
        return;
    }
    RefPtr<Character> keep(this);
    currentFrame_ = next;
    if (next == 0 && count >= 2 && definition_) {
        SwfArray<int32_t> depths;
        if (const SwfArray<ExecuteTag*>* list = definition_->frameTags(0)) {
            for (ExecuteTag* tag : *list) {
                if (tag->getDepthIdOfReplaceOrAddTag() != -1) {
                    depths.push_back(
                        static_cast<int32_t>(static_cast<uint32_t>(tag->getDepthIdOfReplaceOrAddTag()) >> 16));
                }
            }
        }
        removeTimelineChildrenExcept(depths);
    }
    executeFrameTags(currentFrame_, false);
}

bool sprite::gotoLabel(const SwfString& label) {
    const int32_t frame = getFrameOfLabel(label);
    if (frame < 0) {
        return false;
    }
    return gotoFrame(frame);
}

CharacterDefinition* sprite::findExportedDefinition(const SwfString& name) {
    if (definition_) {
        if (CharacterDefinition* found = definition_->findExportedDefinition(name)) {
            return found;
        }
        // Sprites of a movie find the movie's exports.
        SpriteDefinition* movie = definition_->movie();
        if (movie != nullptr && movie != definition_.get()) {
            if (CharacterDefinition* found = movie->findExportedDefinition(name)) {
                return found;
            }
        }
    }
    return Character::findExportedDefinition(name);
}

Character* sprite::findTopmostMouseEntity(float x, float y) {
    if (!visible) {
        return nullptr;
    }
    const Point local = matrix().inverse().transform(x, y);
    for (int32_t i = displayList_.size() - 1; i >= 0; --i) {
        if (Character* hit = displayList_.at(i)->findTopmostMouseEntity(local.x, local.y)) {
            return hit;
        }
    }
    return nullptr;
}

}  // namespace swf

namespace swf {

Canvas* sprite::getCanvas() {
    if (!canvas_) {
        canvas_ = new Canvas();
        canvasCharacter_ = new ShapeCharacter(context(), this, 0, canvas_.get());
        const int32_t depth = getNextHighestDepth();
        if (depth <= 65535) {
            placeCharacter(canvasCharacter_.get(), static_cast<uint16_t>(depth));
        }
    }
    return canvas_.get();
}

void sprite::releaseCanvas() {
    if (!canvas_) {
        return;
    }
    removeCharacter(canvasCharacter_.get());
    canvasCharacter_.reset();
    canvas_.reset();
}

bool sprite::hitTestPoint(bool, float x, float y) {
    const Rect r = getRootBounds();
    return x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax;
}

}  // namespace swf
