// "Constants.bin" from outside bytes: counts and lengths beyond the bytes
// left must be refused before anything is allocated for them, and every pair
// read before the damage must stay answerable.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mem_stream.h"
#include "named_enums.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    MemStream stream(bytes);
    LoadNamedEnums(stream, "Constants.bin");
    // Look-ups of what may or may not have loaded, both ways.
    (void)GetEnumValue("SaveIndex", "Quest");
    (void)GetEnumValueName("SaveIndex", 0);
    ClearNamedEnums();
    return 0;
}
