// Feeds arbitrary bytes to the ELF build-id reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> id;
    if (platform::hardware::ElfBuildId(data, size, id) && (id.empty() || id.size() > 64)) {
        __builtin_trap();
    }
    return 0;
}
