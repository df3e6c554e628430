// Feeds the fog-of-war map its save section's body, any word count included.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fog_of_war.h"
#include "mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SFogSettings settings;
    // Small enough that revealing every square stays quick per input.
    settings.rightDownX = 400.0f;
    settings.rightDownY = 320.0f;
    settings.unitSize = 10.0f;
    settings.gridSize = 50.0f;
    settings.unlockMin = 20.0f;
    settings.unlockMax = 60.0f;
    CFogOfWar fog(settings, nullptr);
    std::vector<uint8_t> bytes(data, data + size);
    MemStream stream(bytes);
    fog.Load(&stream);
    // The loaded set drives the rebuild: every explored cell is revealed.
    for (int32_t i = 0; i < fog.CoarseCols() * fog.CoarseRows(); ++i) {
        fog.RevealCoarseCell(i);
    }
    MemStream out(uint64_t(64));
    fog.Save(out);
    return 0;
}
