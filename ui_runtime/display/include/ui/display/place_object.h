// The control records that change a timeline's display list or the stage:
// the place record (PlaceObject, PlaceObject2, PlaceObject3: place a new
// character, move one, or replace it), the remove record (RemoveObject,
// RemoveObject2) and the background-colour record (SetBackgroundColor),
// with what each does when its frame plays, when a forward jump passes
// over it and when a backward jump undoes it. Also the clip events that
// PlaceObject2/3 attach to the instance they place.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/action_buffer.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/swf_string.h"

namespace swf {

class MovieDefinitionSub;

// One clip event of a placement: the event code (10 onLoad, 12
// onEnterFrame...), the key of a key-press event (else 0) and the actions
// that handle it. Every event made from one clip-action record shares that
// record's action block (ActionBuffer is a counted handle).
struct swf_event {
    uint8_t event = 0;
    uint8_t key = 0;
    ActionBuffer actions;
};
using ClipEventHandler = swf_event;

// Makes the handler a member of the placed instance: the event's handler
// name holding a function over the actions (start 0, no scope chain, the
// block's length). Script functions live above the display objects, so
// the script engine installs this; without it clip events are kept but
// not attached.
using ClipEventInstaller = void (*)(Character* instance, const swf_event& handler);
void setClipEventInstaller(ClipEventInstaller installer);
ClipEventInstaller clipEventInstaller();

// The event code a clip-event flag bit makes (bits 0-18), -1 past them.
int32_t clipEventOfFlagBit(int32_t bit);

class PlaceObjectTag : public ExecuteTag {
public:
    // The record's flag word: which parts are present, the kind, the depth.
    enum Flag : uint32_t {
        kHasClassName = 1u << 0,
        kHasName = 1u << 1,
        kIdentityMatrix = 1u << 2,  // the tag's MATRIX was empty
        kIdentityCxform = 1u << 3,  // the tag's CXFORM was empty
        kHasMatrix = 1u << 4,       // inline matrix
        kHasCxform = 1u << 5,       // inline colour transform
        kHasEffects = 1u << 6,
        kHasClipEvents = 1u << 7,
        kHasRatio = 1u << 8,
        kHasCharacter = 1u << 9,
        kHasClipDepth = 1u << 10,
        kHasPrevCxform = 1u << 11,
        kHasPrevMatrix = 1u << 12,
        kCacheAsBitmap = 1u << 15,
        kFromPlaceObject = 1u << 28,  // the first PlaceObject form
    };
    enum Kind : uint32_t { kPlace = 0, kMove = 1, kReplace = 2 };
    static constexpr int32_t kKindShift = 13;
    static constexpr int32_t kDepthShift = 16;

    void execute(Character* character) override;
    void executeState(Character* character) override { execute(character); }
    void executeStateReverse(Character* character, int32_t frame) override;
    // -1 for a move; depth << 16 | id for a PlaceObject record (found by
    // RemoveObject's depth and id), depth << 16 | 0xFFFF for PlaceObject2/3
    // (found by RemoveObject2's depth alone).
    int32_t getDepthIdOfReplaceOrAddTag() const override;
    int32_t getDepth() const override {
        return static_cast<int32_t>((flags >> kDepthShift) & 0xFFF);
    }
    bool isPlaceTag() const override { return true; }

    Kind kind() const { return static_cast<Kind>((flags >> kKindShift) & 3); }
    bool has(uint32_t flag) const { return (flags & flag) != 0; }
    // What the record passes for its transforms: the shared identity for an
    // empty tag record, its own copy, or null (the instance keeps its own).
    const Matrix* matrixOrNull() const;
    const ColorTransform* colorTransformOrNull() const;
    const CharacterEffects* effectsOrNull() const { return has(kHasEffects) ? &effects : nullptr; }
    // ratio / 65535, 0 without one.
    float ratioValue() const { return has(kHasRatio) ? ratio / 65535.0f : 0.0f; }
    const SwfString& nameOrEmpty() const;
    const SwfString& classNameOrEmpty() const;

    uint32_t flags = 0;
    // Interned in the context's name pool; null when absent.
    const SwfString* className = nullptr;
    const SwfString* name = nullptr;
    Matrix matrix;
    ColorTransform colorTransform;
    CharacterEffects effects;
    SwfArray<swf_event> events;
    // What stood at the depth before this record: references into earlier
    // records or the shared identities, null when nothing did.
    const ColorTransform* previousColorTransform = nullptr;
    const Matrix* previousMatrix = nullptr;
    uint16_t ratio = 0;
    uint16_t characterId = 0;
    uint16_t clipDepth = 0;
};

class RemoveObjectTag : public ExecuteTag {
public:
    void execute(Character* character) override;
    void executeState(Character* character) override { execute(character); }
    void executeStateReverse(Character* character, int32_t frame) override;
    bool isRemoveTag() const override { return true; }

    int32_t depth = 0;
    int32_t characterId = -1;  // -1: RemoveObject2 names none
};

class SetBackgroundColorTag : public ExecuteTag {
public:
    // Keeps the movie's current background alpha: the tag gives RGB only.
    void execute(Character* character) override;
    void executeState(Character* character) override { execute(character); }

    Rgba color;
};

// Tag readers: the record is made in the arena of the definition's context
// and added to the frame being loaded. A body the tag does not hold
// completely is logged and dropped; damaged clip actions are logged and
// the events before them kept. `tagCode` is 4, 26 or 70.
void readPlaceObject(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);
void readRemoveObject(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);
void readSetBackgroundColor(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);

// Adds the records' loaders (4, 5, 9, 26, 28, 70) to the runtime's tag-loader
// registry; idempotent.
void installDisplayTagLoaders();

}  // namespace swf
