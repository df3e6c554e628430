#include "ui/movie/sprite_definition.h"

#include "ui/script/host.h"

namespace swf {

SpriteDefinition::~SpriteDefinition() {
    setAuxLoader(nullptr);
    // The tags' memory belongs to the context's arena; only their
    // destructors run here, while arenaOwner_ still keeps the arena.
    destroyTags(frames_);
    destroyTags(initActions_);
    for (ExecuteTag* tag : loading_) {
        tag->~ExecuteTag();
    }
    loading_.clear();
}

void SpriteDefinition::destroyTags(SwfArray<SwfArray<ExecuteTag*>>& lists) {
    for (SwfArray<ExecuteTag*>& list : lists) {
        for (ExecuteTag* tag : list) {
            tag->~ExecuteTag();
        }
    }
    lists.clear();
}

void SpriteDefinition::addExecuteTag(ExecuteTag* tag) {
    loading_.push_back(tag);
}

void SpriteDefinition::addInitAction(int32_t /*spriteId*/, ExecuteTag* tag) {
    SpriteDefinition* m = movie();
    if (m != nullptr && m != this) {
        // Only a movie's own timeline carries init actions.
        logError("SpriteDefinition::addInitAction called!  Ignored.\n");
        tag->~ExecuteTag();
        return;
    }
    // Kept with the frame being loaded, so that they run when it first
    // plays, before its own actions.
    while (initActions_.size() <= frames_.size()) {
        initActions_.push_back(SwfArray<ExecuteTag*>());
    }
    initActions_[frames_.size()].push_back(tag);
}

void SpriteDefinition::showFrame() {
    frames_.push_back(loading_);
    loading_.resize(0);
}

void SpriteDefinition::finishLoading(int32_t declaredFrames) {
    if (!loading_.empty()) {
        showFrame();
    }
    setFrameCount(declaredFrames > 0 ? declaredFrames : 1);
}

SpriteDefinition* SpriteDefinition::getCharacterDef(int32_t id) {
    CharacterDefinition* found = getDefinition(id);
    return found != nullptr && found->definitionKind() == kSprite
               ? static_cast<SpriteDefinition*>(found)
               : nullptr;
}

CharacterDefinition* SpriteDefinition::getDefinition(int32_t id) {
    SpriteDefinition* m = movie();
    if (m != nullptr && m != this) {
        return m->getDefinition(id);
    }
    const RefPtr<CharacterDefinition>* found = dictionary_.find(id);
    return found ? found->get() : nullptr;
}

BitmapDefinition* SpriteDefinition::getBitmapDef(int32_t id) {
    SpriteDefinition* m = movie();
    if (m != nullptr && m != this) {
        return m->getBitmapDef(id);
    }
    const RefPtr<BitmapDefinition>* found = bitmaps_.find(id);
    return found ? found->get() : nullptr;
}

void SpriteDefinition::addBitmap(int32_t id, BitmapDefinition* bitmap) {
    bitmaps_.set(id, RefPtr<BitmapDefinition>(bitmap));
}

}  // namespace swf
