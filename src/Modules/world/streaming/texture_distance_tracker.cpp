#include "streaming/texture_distance_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kqgame::streaming {

int32_t DistanceToBox(const vertix::core::vector3df& point, const vertix::core::aabbox3df& box) {
    const float x = std::max(box.minEdge.x, std::min(point.x, box.maxEdge.x));
    const float y = std::max(box.minEdge.y, std::min(point.y, box.maxEdge.y));
    const float z = std::max(box.minEdge.z, std::min(point.z, box.maxEdge.z));
    const double dx = double(point.x) - x;
    const double dy = double(point.y) - y;
    const double dz = double(point.z) - z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Far beyond any level; keeps the conversion defined for absurd boxes.
    return distance >= 2147483647.0 ? INT32_MAX : int32_t(distance);
}

}  // namespace kqgame::streaming
