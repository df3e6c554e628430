// Feeds the reader of "TrophyData.bin" any bytes, huge record counts, ids
// and groups outside the table and text lengths past the end included,
// then reports progress on every trophy as the game would.
#include <cstddef>
#include <cstdint>

#include "mem_stream.h"
#include "trophy_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    CTrophyManager trophies;
    trophies.LoadTrophyData(stream);
    for (int32_t group = -1; group <= CTrophyManager::kGroupCount; ++group) {
        for (int32_t i = 0; i < trophies.GetGroupSize(group) && i < 100; ++i) {
            trophies.AddProgress(trophies.GetTrophyInGroup(group, i), 1000000, true);
        }
    }
    for (int32_t id = -1; id <= CTrophyManager::kTrophyCount; ++id) {
        trophies.AddProgress(id, -5, false);
    }
    return 0;
}
