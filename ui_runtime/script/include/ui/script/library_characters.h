// The simplest dictionary characters besides sprites and buttons: shapes,
// of which only the bounds are kept until shapes are drawn (their instances
// hit-test by those bounds), and embedded sound samples, handed to the
// host's sound handler when they are read.
#pragma once

#include <cstdint>

#include "ui/movie/character_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/script/records.h"

namespace swf {

class PlayerContext;

class BoundsShapeDefinition : public CharacterDefinition {
public:
    // Instances are generic characters of the context's player.
    BoundsShapeDefinition(PlayerContext* context, const Rect& bounds);
    int32_t definitionKind() const override { return kShape; }
    void getBound(Rect& out) override { out = bounds_; }
    bool pointTest(float x, float y) override {
        return x >= bounds_.xMin && x <= bounds_.xMax && y >= bounds_.yMin && y <= bounds_.yMax;
    }
    const Rect& bounds() const { return bounds_; }

private:
    Rect bounds_;
};

// A DefineSound sample (class test 16): the handler's id of its sound, -1
// when no usable handler took it.
class SoundSampleDefinition : public CharacterDefinition {
public:
    explicit SoundSampleDefinition(int32_t handlerId) : handlerId_(handlerId) {}
    int32_t definitionKind() const override { return kSoundSample; }
    int32_t handlerId() const { return handlerId_; }

private:
    int32_t handlerId_;
};

// Tag readers for DefineShape (2, 22, 32, 83) and DefineSound (14): the id
// and what is kept, added to the movie's dictionary. A body cut before
// them is logged and dropped.
void readDefineShape(MovieStream& stream, int32_t tagCode, SpriteDefinition* movie);
void readDefineSound(MovieStream& stream, SpriteDefinition* movie);

}  // namespace swf
