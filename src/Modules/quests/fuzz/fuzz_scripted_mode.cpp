// Outside text for the scripted movement state's mode: a level's graph
// names a mode or a target point "x;y;z" in its node text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scripted_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Vec3 point;
    if (quest_states::ParseModePoint(text, point)) {
        // Three parts exactly: two separators and no more.
        size_t separators = 0;
        for (char c : text) {
            separators += c == ';' ? 1 : 0;
        }
        if (separators != 2) {
            __builtin_trap();
        }
    }
    return 0;
}
