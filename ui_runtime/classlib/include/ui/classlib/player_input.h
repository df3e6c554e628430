// What the player's key input gives a movie beyond the framework's event.
#pragma once

#include <cstdint>

namespace swf {

// The character code a key event carries: with shift (the framework's
// kqf::Keyboard::kModShift) the letter keys (key codes 10 to 35) give
// capitals, 32 below the character.
int32_t keyCharCode(int32_t character, int32_t keyCode, int32_t modifiers);

}  // namespace swf
