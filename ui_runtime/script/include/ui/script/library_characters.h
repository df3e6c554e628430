// Embedded sound samples, handed to the host's sound handler when they are
// read. (Shapes are read by the display library's DefineShape loader.)
#pragma once

#include <cstdint>

#include "ui/movie/character_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/script/records.h"

namespace swf {

class PlayerContext;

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

// The DefineSound (14) reader: the id and the sample, added to the movie's
// dictionary. A body cut before them is logged and dropped.
void readDefineSound(MovieStream& stream, SpriteDefinition* movie);

}  // namespace swf
