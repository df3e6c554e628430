// Loads a sun-occlusion file as the level does and samples it at points in and
// around every volume it kept, over its first layers, its last and one beyond.
#include <cstddef>
#include <cstdint>

#include "sun_occlusion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSunOcclusion grid;
    if (!grid.LoadFromMemory(data, size)) {
        return 0;
    }
    grid.SetLayer(1);
    grid.Tick(300);
    for (const CSunOcclusion::Volume& v : grid.GetVolumes()) {
        const vertix::core::vector3df points[] = {v.min, v.max, (v.min + v.max) * 0.5f,
                                                  v.max + vertix::core::vector3df(1.0f)};
        for (const vertix::core::vector3df& p : points) {
            // The layer count is the file's: sample the first few and the
            // last two, which lie past most volumes' bits.
            const int32_t last = grid.GetLayerCount();
            for (int32_t layer : {-1, 0, 1, 2, 3, last - 1, last}) {
                CSunOcclusion::Cache cache;
                float distance = 0.0f;
                (void)grid.GetFactor(p, cache, distance, true, layer, false);
                (void)grid.Sample(v, p, layer);
            }
        }
    }
    return 0;
}
