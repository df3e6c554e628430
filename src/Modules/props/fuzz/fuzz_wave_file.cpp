// Outside bytes as a spawner's wave file: the wave count, the entry texts
// and their numbers, read without ever passing the end. The waves read must
// hold only entries of two numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mem_stream.h"
#include "waypoint_npc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    MemStream stream(bytes);
    std::vector<CWaypointEnemySpawner::Wave> waves;
    CWaypointEnemySpawner::ReadWaves(stream, waves);
    for (const CWaypointEnemySpawner::Wave& wave : waves) {
        if (wave.entries.size() > CWaypointEnemySpawner::kEntriesPerWave) {
            std::abort();
        }
    }
    return 0;
}
