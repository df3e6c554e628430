// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Sampler descriptors (mode, filter, extent, order, type) and coordinates:
// texel centres, edges, far points, NaN and infinities.
void samplerSeeds() {
    auto descriptor = [](uint8_t normalized, uint8_t addressing, uint8_t filter, uint8_t order,
                         uint8_t type, const std::vector<float>& coords) {
        std::string bytes = {char(normalized), char(addressing), char(filter), 7, 3, 1,
                             char(order),      char(type)};
        for (float f : coords) {
            bytes.append(reinterpret_cast<const char*>(&f), sizeof f);
        }
        return bytes;
    };
    const float inf = std::numeric_limits<float>::infinity();
    seed("sampler-linear-rgba8",
         descriptor(1, 1, 1, 5, 2, {0.15f, 0.5f, 1.0f, -0.3f, 0.1f, 0.99f}));
    seed("sampler-nearest-far",
         descriptor(0, 0, 0, 9, 14, {-1.0f, -7.5f, 1e30f, -inf, inf, 13.0f}));
    seed(
        "sampler-mirror-nan",
        descriptor(1, 4, 1, 6, 13, {std::numeric_limits<float>::quiet_NaN(), 1.25f, -1.25f, 3.0f}));
    seed("sampler-packed", descriptor(0, 3, 0, 0, 4, {2.25f, -0.25f, 0.0f, 5.0f}));
}

}  // namespace

std::span<const Target> engineOpenclSeeds() {
    static const Target targets[] = {
        {"fuzz_sampler", samplerSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
