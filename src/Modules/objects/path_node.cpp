/*
 * Turns chained level objects into lists of points. SampleSegment lays evenly spaced steps of t
 * along one stretch and pushes a speed with each point, so the two output lists grow together.
 * CollectWaypointChain walks from object to object by successor id. The lookups all go through
 * FindLiveObject, which asks the object manager anew on each call.
 */
#include "path_node.h"

#include <cmath>
#include <unordered_set>

#include "object_manager.h"

namespace {

// The uniform Catmull-Rom cubic through p1 (t = 0) and p2 (t = 1).
Vec3 catmullRom(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float t) {
    // At t = 1 the terms add up to p2 * 2, and the half brings that to p2, so consecutive
    // stretches meet.
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
           0.5f;
}

}  // namespace

void CPathNode::SampleSegment(const Vec3& from, const Vec3& to, const Vec3& before,
                              const Vec3& after, bool reduce, bool skipFirst,
                              std::vector<Vec3>& points, std::vector<float>& speeds) const {
    const double distance = static_cast<double>(from.getDistanceFrom(to));
    // Worked in 64 bits and bounded: a float distance may exceed what an
    // int holds.
    int64_t steps = std::isfinite(distance) && distance + 1.0 < double(kMaxSegmentSteps) * 100.0
                        ? static_cast<int64_t>(distance + 1.0)
                        : kMaxSegmentSteps * 100;
    // The bound above is a hundred times the final one, so a reduced stretch can still reach 4096
    // steps. A distance of 250.5 gives 251 steps, reduced to 2.
    if (reduce && steps > 100) {
        steps /= 100;
    }
    steps = std::min(std::max<int64_t>(steps, 1), kMaxSegmentSteps);
    const float sampleSpeed = speed != 0.0f ? speed : kDefaultSpeed;
    // Starting at 1 keeps a point shared with the previous stretch from being appended twice.
    for (int64_t i = skipFirst ? 1 : 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        points.push_back(smooth ? catmullRom(before, from, to, after, t) : from + (to - from) * t);
        speeds.push_back(sampleSpeed);
    }
}

CGameObject* FindLiveObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

bool FindLiveObjectPosition(int32_t id, float& x, float& y, float& z) {
    const CGameObject* object = FindLiveObject(id);
    if (object == nullptr) {
        return false;
    }
    x = object->position.x;
    y = object->position.y;
    z = object->position.z;
    return true;
}

CPathNode* FindPathNode(int32_t id) {
    // An object of another class also gives null.
    return dynamic_cast<CPathNode*>(FindLiveObject(id));
}

void CollectWaypointChain(const CGameObject& first, std::vector<Vec3>& points, int32_t endId) {
    std::unordered_set<int32_t> seen;
    const CGameObject* waypoint = &first;
    while (waypoint != nullptr && seen.insert(waypoint->id).second) {
        points.push_back(waypoint->position);
        if (waypoint->id == endId) {
            return;
        }
        waypoint = FindLiveObject(waypoint->GetNextPathNodeId());
    }
}
