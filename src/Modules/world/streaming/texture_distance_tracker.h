// Tracks how near the camera each streamed texture has been drawn, so the
// texture streamer loads the detail the nearest use needs.
#pragma once

#include <cstdint>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/vector3d.h"

namespace vertix::scene {
class CSceneManager;
}

namespace kqgame::streaming {

// The Euclidean distance from `point` to `box` (0 inside), truncated to an
// integer, as the textures' minimum draw distances are kept.
int32_t DistanceToBox(const vertix::core::vector3df& point, const vertix::core::aabbox3df& box);

// Lowers a texture's minimum draw distance to `distance` when it is unset
// (-1) or larger.
inline void LowerMinimumDrawDistance(int32_t& minimum, int32_t distance) {
    if (minimum == -1 || minimum > distance) minimum = distance;
}

}  // namespace kqgame::streaming
