// Feeds the district bitmap reader any bytes, huge claimed sizes included,
// and reads the weight of positions inside, at the edges of and far outside
// the city from what it kept.
#include <cstddef>
#include <cstdint>

#include "district_zones.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DistrictBitmap bitmap;
    if (!bitmap.Read(data, size)) {
        return 0;
    }
    const float points[][2] = {{-108008.0f, 194546.0f}, {0.0f, 0.0f},    {200000.0f, -200000.0f},
                               {-3e38f, 3e38f},         {3e38f, -3e38f}, {119000.0f, -174000.0f}};
    float sum = 0.0f;
    for (const auto& point : points) {
        sum += bitmap.WeightAt(point[0], point[1]);
    }
    return sum < 0.0f ? 1 : 0;
}
