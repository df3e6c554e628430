// The part of the game's sound manager that its helpers (the mission
// ambience, the ambience layers) play through, so that they can be driven and
// checked without an engine.
#pragma once

#include "sonmo/sonmo.h"

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Plays a sound or pack event at a position in centimetres; an empty
    // handle when nothing plays.
    virtual sonmo::EmitterHandle PlaySound(const char* name, const float* position,
                                           const char* state, bool replace, bool cull) = 0;
    // Stops the emitter and empties the caller's handle.
    virtual void StopSound(sonmo::EmitterHandle& emitter) = 0;
};
