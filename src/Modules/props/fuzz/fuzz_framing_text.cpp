// The framing text of the mission prop's camera actions comes from the class
// library's graphs: any bytes must parse or be refused, and an accepted text
// must give a finite distance.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mission_prop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    float value = 0.0f;
    int32_t objectId = 0;
    if (ParseFramingText(text, value, objectId) && !std::isfinite(value)) {
        std::abort();
    }
    return 0;
}
