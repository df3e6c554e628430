// The control tags that change a timeline's display list: PlaceObject2
// (place a new character, move one, or replace it) and RemoveObject2, with
// what they do when their frame plays, when a forward jump passes over it
// and when a backward jump undoes it.
#pragma once

#include <cstdint>

#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/script/action_buffer.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/swf_string.h"

namespace swf {

class Character;

// A clip action of a placement: the actions that handle one clip event of
// the placed instance (several events of one record share the actions).
struct ClipEventHandler {
    uint8_t event = 0;  // the runtime's event id (10 onLoad, 12 onEnterFrame...)
    uint8_t key = 0;    // the key of a key-press event, else 0
    ActionBuffer actions;
};

// Makes the handler a member of the placed instance: the event's handler
// name holding a function over the actions. Script functions live above
// the display objects, so the script engine installs this; without it clip
// actions are kept but not attached.
using ClipEventInstaller = void (*)(Character* instance, const ClipEventHandler& handler);
void setClipEventInstaller(ClipEventInstaller installer);
ClipEventInstaller clipEventInstaller();

// The matrix and colour transform last placed at each depth of the
// definition being loaded, so that undoing a move restores them. Lives
// while one definition's tags are read.
struct PlaceTables {
    SwfHash<int32_t, const Matrix*> matrixByDepth;
    SwfHash<int32_t, const ColorTransform*> colorTransformByDepth;
};

class PlaceObjectTag : public ExecuteTag {
public:
    enum Kind : uint8_t { kPlace = 0, kMove = 1, kReplace = 2 };

    void execute(Character* character) override;
    void executeState(Character* character) override { execute(character); }
    void executeStateBackwards(Character* character, int32_t frame) override;
    // depth << 16 | 0xFFFF for a place or replace (found by RemoveObject2's
    // key), -1 for a move.
    int32_t placeDepthId() const override;
    int32_t placeQuery() const override { return depth; }

    Kind kind = kPlace;
    uint16_t depth = 0;
    int32_t characterId = -1;  // -1: the tag names none
    SwfString name;
    bool hasMatrix = false;
    bool hasColorTransform = false;
    Matrix matrix;
    ColorTransform colorTransform;
    // What stood at the depth before this tag (null: the identity).
    const Matrix* previousMatrix = nullptr;
    const ColorTransform* previousColorTransform = nullptr;
    SwfArray<ClipEventHandler> events;
};

class RemoveObjectTag : public ExecuteTag {
public:
    void execute(Character* character) override;
    void executeState(Character* character) override { execute(character); }
    void executeStateBackwards(Character* character, int32_t frame) override;
    bool isRemoveTag() const override { return true; }

    uint16_t depth = 0;
};

// Tag readers (26 and 28): the tag is made in the arena of the definition's
// context and added to the frame being loaded. A body the tag does not hold
// completely is logged and dropped; damaged clip actions are logged and
// the ones before them kept.
void readPlaceObject2(MovieStream& stream, SpriteDefinition* definition, PlaceTables& tables);
void readRemoveObject2(MovieStream& stream, SpriteDefinition* definition);

}  // namespace swf
