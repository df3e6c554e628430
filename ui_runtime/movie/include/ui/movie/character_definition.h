// The base of every definition a movie's dictionary holds by character id:
// sprites, buttons, shapes and sound samples. Instances are display objects,
// which live above the movie reader, so only the definitions that make them
// (buttons, shapes) implement the instance maker; the sprite's timeline
// makes its own instances.
#pragma once

#include <cstdint>

#include "ui/script/ref_counted.h"

namespace swf {

class Character;

class CharacterDefinition : public RefCounted {
public:
    // The kinds a dictionary entry can be; the numbers are the class tests
    // scripts use on the instances (16: a sound sample, which has none).
    enum Kind : int32_t { kButton = 1, kSprite = 2, kShape = 3, kSoundSample = 16 };

    virtual int32_t definitionKind() const = 0;
    // A new instance (no reference taken yet) under `parent`, or null.
    virtual Character* createInstance(Character* /*parent*/, int32_t /*id*/) { return nullptr; }
    // Whether a point of the definition's own space hits it.
    virtual bool pointTest(float /*x*/, float /*y*/) { return false; }
};

}  // namespace swf
