// Tracks how near the camera each streamed texture has been drawn, so the
// texture streamer loads the detail the nearest use needs.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "streaming/streamed_city_node.h"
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

// The city node's per-object draw callback: measures how near the active
// camera each drawn object is and keeps, per batch, the nearest distance any
// of its objects was drawn at since the last Reset. One instance for the
// program; it holds no reference on the scene manager.
class CTextureDistanceTracker : public ICityDrawCallback {
public:
    static CTextureDistanceTracker& Get();

    void SetSceneManager(vertix::scene::CSceneManager* scene) { mScene = scene; }
    void OnDrawObject(const SCityDrawRecord* record) override;

    // The nearest distance a batch was drawn at, or -1 when it was not drawn.
    int32_t NearestDistance(uint32_t batchKey) const;
    void Reset() { mNearest.clear(); }

private:
    vertix::scene::CSceneManager* mScene = nullptr;
    std::unordered_map<uint32_t, int32_t> mNearest;
};

}  // namespace kqgame::streaming
