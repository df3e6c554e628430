/*
 * Measures how far each drawn object's box lies from the active camera and folds that into one
 * minimum per batch key. The draw callback writes and NearestDistance reads the same map, which
 * has no lock, and nothing is recorded until SetSceneManager has supplied a scene.
 */
#include "streaming/texture_distance_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "streaming/batch_streamer.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace kqgame::streaming {

int32_t DistanceToBox(const vertix::core::vector3df& point, const vertix::core::aabbox3df& box) {
    // Clamping each coordinate to the box gives the box's nearest point. For a box from 0 to 10 on
    // each axis and the point (13, 14, 5) that is (10, 10, 5), so the offsets are 3, 4 and 0 and
    // the result is 5.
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

CTextureDistanceTracker& CTextureDistanceTracker::Get() {
    static CTextureDistanceTracker tracker;
    return tracker;
}

void CTextureDistanceTracker::OnDrawObject(const SCityDrawRecord* record) {
    if (record == nullptr || record->manager == nullptr || record->object == nullptr ||
        record->object->box == nullptr || mScene == nullptr) {
        return;
    }
    vertix::scene::ICameraSceneNode* camera = mScene->getActiveCamera();
    const uint32_t key = record->object->batchKey;
    if (camera == nullptr || record->manager->FindCommittedBatch(key) == nullptr) return;
    const int32_t distance = DistanceToBox(camera->getSortPosition(), *record->object->box);
    // try_emplace leaves an existing entry alone and starts a new one at -1 (unset), so draws at
    // 120, 80 and 200 leave 80.
    const auto it = mNearest.try_emplace(key, -1).first;
    LowerMinimumDrawDistance(it->second, distance);
}

int32_t CTextureDistanceTracker::NearestDistance(uint32_t batchKey) const {
    const auto it = mNearest.find(batchKey);
    return it == mNearest.end() ? -1 : it->second;
}

}  // namespace kqgame::streaming
