// What a frame of a movie keeps for each of its control tags, and the movie
// definition being loaded as the tag readers see it. The tag objects live in
// the arena of the movie's context: the definition runs their destructors
// when it goes, their memory goes with the context.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/records.h"

namespace swf {

class Character;
class PlayerContext;
class RefCounted;
class SpriteDefinition;
class SwfString;

class ExecuteTag {
public:
    virtual ~ExecuteTag() = default;
    // Runs the tag on the character playing the frame.
    virtual void execute(Character*) {}
    // Applies only the tag's effect on the display state (frames a forward
    // jump passes over).
    virtual void executeState(Character*) {}
    // Undoes the tag while a backward jump leaves `frame`.
    virtual void executeStateReverse(Character* character, int32_t /*frame*/) {
        executeState(character);
    }
    virtual bool isRemoveTag() const { return false; }
    virtual bool isActionTag() const { return false; }
    // depth << 16 | character id of a tag that puts a character at a depth
    // (0xFFFF for the forms that name no id to remove by); -1 otherwise.
    virtual int32_t getDepthIdOfReplaceOrAddTag() const { return -1; }
    // The depth a place tag works on; -1 for every other tag.
    virtual int32_t getDepth() const { return -1; }
    // Where the tag's action data began in the uncompressed movie file
    // (action blocks); -1 for every other tag.
    virtual int32_t getSourceOffset() const { return -1; }
    virtual bool isPlaceTag() const { return false; }
};

// The matrix and colour transform last placed at each full 16-bit depth of
// the definition being loaded, so that undoing a move can restore what
// stood there. The entries point into earlier place records or at the
// shared identities, which outlive the tables.
struct PlaceTables {
    SwfHash<int32_t, const Matrix*> matrixByDepth;
    SwfHash<int32_t, const ColorTransform*> cxformByDepth;
};

// The movie definition that the tag readers fill while it loads.
class MovieDefinitionSub {
public:
    MovieDefinitionSub() = default;
    MovieDefinitionSub(const MovieDefinitionSub&) = delete;
    MovieDefinitionSub& operator=(const MovieDefinitionSub&) = delete;
    virtual ~MovieDefinitionSub() { freePlaceTables(); }
    // Appends the tag to the frame being loaded; the definition owns it.
    virtual void addExecuteTag(ExecuteTag* tag) = 0;
    // Keeps the tag to run once before the sprite of that id is first used.
    virtual void addInitAction(int32_t spriteId, ExecuteTag* tag) = 0;
    virtual PlayerContext* playerContext() const = 0;
    // Keeps an ActionScript 3 block (an AbcFile, counted) read from the
    // movie under the tag's name; definitions that play no AS3 drop it.
    virtual void addAbcBlock(const char* /*name*/, RefCounted* /*file*/) {}
    // Names the frame being loaded (FrameLabel).
    virtual void addFrameName(const SwfString& /*label*/) {}
    // The 16 bytes of a DebugID tag; only a whole movie keeps them.
    virtual void setDebugId(const uint8_t* /*id16*/) {}
    // Whether frames may still arrive from a loader running elsewhere:
    // loading is synchronous, so never.
    virtual bool isStillLoading() const { return false; }
    // The definition as a sprite timeline (a movie's or a DefineSprite's),
    // or null for another kind.
    virtual SpriteDefinition* asSpriteDefinition() { return nullptr; }
    // ActionScript 3 scene and frame names (DefineSceneAndFrameLabelData);
    // only a whole movie keeps them.
    virtual void addScene(int32_t /*offset*/, const SwfString& /*name*/) {}
    virtual void addFrameLabel(int32_t /*frame*/, const SwfString& /*label*/) {}
    // The AS3 class name of a character id (SymbolClass; 0: the document
    // class); only a whole movie keeps them.
    virtual void registerSymbolClass(int32_t /*id*/, const SwfString& /*className*/) {}

    // The per-depth tables of the place records, made by the first place
    // tag and freed when the definition's tag loop ends.
    PlaceTables& placeTables() {
        if (placeTables_ == nullptr) {
            placeTables_ = new PlaceTables();
        }
        return *placeTables_;
    }
    bool hasPlaceTables() const { return placeTables_ != nullptr; }
    void freePlaceTables() {
        delete placeTables_;
        placeTables_ = nullptr;
    }

    // Set by FileAttributes.
    uint8_t hasMetadata = 0;
    uint8_t usesActionScript3 = 0;
    // The streaming sound of the timeline (SoundStreamHead): the sound
    // handler's id (-1 without a stream), the tag's format and the frame
    // its first block arrived in (-1 before).
    int32_t streamSoundId = -1;
    int32_t streamSoundFormat = 0;
    int32_t streamStartFrame = -1;

private:
    PlaceTables* placeTables_ = nullptr;
};

}  // namespace swf
