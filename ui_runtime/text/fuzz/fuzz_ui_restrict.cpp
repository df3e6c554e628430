// Any bytes as an input field's restrict string (UTF-16 units), every
// character then tested against the ranges read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/text/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    swf::RestrictSet set;
    swf::parseRestrict(units.data(), static_cast<int32_t>(units.size()), set);
    for (uint32_t code = 0; code <= 0xFFFF; code += 251) {
        swf::restrictAllows(set, code);
    }
    for (uint16_t u : units) {
        swf::restrictAllows(set, u);
    }
    return 0;
}
