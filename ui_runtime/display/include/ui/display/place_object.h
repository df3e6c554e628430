// The control tags that change a timeline's display list: PlaceObject2
// (place a new character, move one, or replace it) and RemoveObject2, with
// what they do when their frame plays, when a forward jump passes over it
// and when a backward jump undoes it.
#pragma once

#include <cstdint>

#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/swf_string.h"

namespace swf {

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
// completely is logged and dropped. Clip actions are not read: the tag's
// end skips them.
void readPlaceObject2(MovieStream& stream, SpriteDefinition* definition, PlaceTables& tables);
void readRemoveObject2(MovieStream& stream, SpriteDefinition* definition);

}  // namespace swf
