// Outside text for a car's passenger list: a level's graph names the
// passengers of its node as comma-separated ids.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quest_states.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<int32_t> ids = {7};
    quest_states::ParsePassengerIds(text, ids);
    // What was there stays first; at most one id a part, and never a 0.
    size_t parts = 1;
    for (char c : text) {
        parts += c == ',' ? 1 : 0;
    }
    if (ids.empty() || ids[0] != 7 || ids.size() - 1 > parts) {
        __builtin_trap();
    }
    for (size_t i = 1; i < ids.size(); ++i) {
        if (ids[i] == 0) {
            __builtin_trap();
        }
    }
    return 0;
}
