// Pointer and key delivery to the buttons of a movie: the root keeps the
// pointer's position, its button state, the character under it and the one
// a press went to; each new pointer state sends the roll, press, drag and
// release events that the change makes.
#pragma once

#include <cstdint>

#include "ui/display/root.h"

namespace swf {

// The pointer at (x, y) of the stage, its button down or up. Events go to
// the topmost button under it (hidden ones and those without hit-test
// records are never hit): roll over and out as it moves; press on a
// button; while down, drag out and over for the pressed button; on
// release, release on the pressed button when still over it, release
// outside otherwise. A clip a script drags follows the pointer first.
void processPointer(Root* root, float x, float y, bool down);

// A key press: every button of the movie with key conditions gets it.
void processKeyPress(Root* root, int32_t keyCode);

}  // namespace swf
