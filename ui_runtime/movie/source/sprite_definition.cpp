/*
 * Loads the tags of one timeline into a playlist per frame and holds the characters and bitmaps
 * that a movie shares with its sprites. read() walks a sprite's tags and hands each to its
 * registered loader, which calls back into methods such as addExecuteTag() and addFrameName().
 * Control tags gather in loading_ until showFrame() appends them to frames_, so frames_.size() is
 * also the index of the frame being loaded. Lookups of definitions made on a sprite are passed on
 * to its movie.
 */
#include "ui/movie/sprite_definition.h"

#include "ui/movie/movie_stream.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"

namespace swf {

namespace {
constexpr int32_t kShowFrameCode = 1;
}  // namespace

SpriteDefinition::~SpriteDefinition() {
    stopLoading_ = 1;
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

const SwfArray<ExecuteTag*>& SpriteDefinition::emptyPlaylist() {
    static const SwfArray<ExecuteTag*> empty;
    return empty;
}

void SpriteDefinition::destroyTags(SwfArray<SwfArray<ExecuteTag*>>& lists) {
    for (SwfArray<ExecuteTag*>& list : lists) {
        for (ExecuteTag* tag : list) {
            tag->~ExecuteTag();
        }
    }
    lists.clear();
}

// The timeline takes charge of the tag here: it waits in loading_ or, once the declared frames are
// complete, is destroyed. With 2 declared frames, a tag arriving when frames_.size() is 2 belongs
// to no frame. A negative declaredFrames_ means no limit.
void SpriteDefinition::addExecuteTag(ExecuteTag* tag) {
    if (declaredFrames_ >= 0 && frames_.size() >= declaredFrames_) {
        logError("error: control record after the sprite's %d declared frames is dropped\n",
                 declaredFrames_);
        // The record's memory is the context arena's; only its destructor runs.
        tag->~ExecuteTag();
        return;
    }
    loading_.push_back(tag);
}

void SpriteDefinition::addFrameName(const SwfString& label) {
    const int32_t frame = loadedFrames();
    if (declaredFrames_ >= 0 && frame >= declaredFrames_) {
        logError("error: frame label '%s' after the sprite's %d declared frames is dropped\n",
                 label.c_str(), declaredFrames_);
        return;
    }
    if (const int32_t* old = labels_.find(label)) {
        logError("addFrameName(%d, '%s') -- frame name already assigned to frame %d; overriding\n",
                 frame, label.c_str(), *old);
    }
    addLabel(label, frame);
}

void SpriteDefinition::addCharacter(int32_t id, CharacterDefinition* definition) {
    if (!isMovieTimeline()) {
        logError("addCharacter tag appears in sprite tags!\n");
        return;
    }
    dictionary_.set(id, RefPtr<CharacterDefinition>(definition));
}

void SpriteDefinition::read(SwfStream& stream) {
    const int32_t end = stream.tagEnd();
    const int32_t declared = stream.readU16();
    declaredFrames_ = declared > 0 ? declared : 1;
    setFrameCount(declaredFrames_);
    while (stream.position() < end && !stopLoading_) {
        const int32_t code = stream.openTag();
        if (code < 0) {
            break;
        }
        if (stream.lastTagCut()) {
            // A length past the sprite's end leaves no trustworthy place
            // for the next tag: what was read stays, and the movie's loop
            // goes on after the sprite.
            stream.closeTag();
            break;
        }
        TagLoader loader = nullptr;
        if (code == kShowFrameCode) {
            // Extra ShowFrame tags add nothing: with 1 declared frame, the second one finds
            // frames_.size() at 1 and is passed over.
            if (frames_.size() < declaredFrames_) {
                showFrame();
            }
            isStillLoading();
        } else if (findTagLoader(code, &loader)) {
            loader(stream, code, this);
        } else {
            logMessage("*** no tag loader for type %d\n", code);
        }
        stream.closeTag();
    }
    freePlaceTables();
    setAuxLoader(nullptr);
    finishLoading(declaredFrames_);
    // -1 switches off the limit checks in addExecuteTag() and addFrameName(), so it is set only
    // after finishLoading() has used the count.
    declaredFrames_ = -1;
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
        // Grows the outer list up to the current frame: with 2 finished frames and no init actions
        // yet, three lists are made and the tag goes into index 2.
        initActions_.push_back(SwfArray<ExecuteTag*>());
    }
    initActions_[frames_.size()].push_back(tag);
}

void SpriteDefinition::showFrame() {
    frames_.push_back(loading_);
    loading_.resize(0);
}

void SpriteDefinition::finishLoading(int32_t declaredFrames) {
    // Tags after the last ShowFrame would otherwise stay in loading_ and belong to no frame; they
    // become a final frame of their own.
    if (!loading_.empty()) {
        showFrame();
    }
    setFrameCount(declaredFrames > 0 ? declaredFrames : 1);
}

SpriteDefinition* SpriteDefinition::getCharacterDef(int32_t id) {
    CharacterDefinition* found = getDefinition(id);
    // The kind is checked before the cast, as static_cast itself would not notice a character of
    // another kind under this id.
    return found != nullptr && found->definitionKind() == kSprite
               ? static_cast<SpriteDefinition*>(found)
               : nullptr;
}

CharacterDefinition* SpriteDefinition::getDefinition(int32_t id) {
    SpriteDefinition* m = movie();
    // The movie answers for its sprites. Comparing with this ends the forwarding when the movie
    // itself is asked.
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
