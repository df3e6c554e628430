// "Constants.bin" from outside bytes: counts and lengths beyond the bytes
// left must be refused before anything is allocated for them, and every pair
// read before the damage must stay answerable; a dialogue's rows are walked
// as a random quest walks them.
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
    // A random quest's start dialogue: the rows between its Start and End
    // rows, as the quest walks them (only those present, however far apart).
    const int32_t first = GetEnumValue("strID", "RANDOM_QUEST_Random_Kill_001_Start");
    const int32_t last = GetEnumValue("strID", "RANDOM_QUEST_Random_Kill_001_End");
    if (first >= 0 && last >= 0) {
        for (const int32_t row : GetEnumValuesBetween("strID", first, last)) {
            (void)GetEnumValueName("strID", row);
        }
    }
    ClearNamedEnums();
    return 0;
}
