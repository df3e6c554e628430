// Path and rail nodes: level objects that chain into the tracks helicopters
// fly and trains run on. Each names the node that follows it by object id,
// may carry a speed for the stretch that leads to it, may ask for a smooth
// curve, and may carry a section record that tells a train what to show.
// The object manager owns them like any other object; followers look them up
// by id on every use, so a node removed by a graph is simply a gap.
#pragma once

#include <cstdint>
#include <vector>

#include "game_object.h"

class CPathNode : public CGameObject {
public:
    // More steps than this in one stretch come only from a broken level
    // (a node placed absurdly far away); the stretch is cut there.
    static constexpr int64_t kMaxSegmentSteps = 4096;
    // The speed of samples whose node has none, units per second.
    static constexpr float kDefaultSpeed = 100.0f;

    explicit CPathNode(int32_t typeId) : CGameObject(typeId) {}
    int32_t GetNextPathNodeId() const override { return successorId; }

    // Appends the samples of the stretch from `from` to `to` (both ends
    // included; `from` left out when `skipFirst`): (int)(distance + 1)
    // steps, a hundredth of that above 100 when `reduce`; straight or, for
    // a smooth node, a cubic through the neighbours `before` and `after`.
    // Every sample gets the node's speed, or the default without one.
    void SampleSegment(const Vec3& from, const Vec3& to, const Vec3& before, const Vec3& after,
                       bool reduce, bool skipFirst, std::vector<Vec3>& points,
                       std::vector<float>& speeds) const;

    int32_t successorId = -1;
    // 0: none.
    float speed = 0.0f;
    bool smooth = false;
    // The section record: a first value of 1 marks a section where trains
    // are shown; its float, exactly 1, turns their collision on.
    bool hasSection = false;
    int32_t sectionFirst = 0;
    float sectionValue = 0.0f;
};

// The live object of an id; null when the id names none or no manager runs.
CGameObject* FindLiveObject(int32_t id);
// The position of the live object of an id; false, with nothing written,
// when the id names none.
bool FindLiveObjectPosition(int32_t id, float& x, float& y, float& z);
// The live path node of an id; null when the id names none.
CPathNode* FindPathNode(int32_t id);

// Appends the positions of a chain of waypoints (any objects that answer a
// successor id): `first`'s, then each successor's, up to and including the
// waypoint whose id is `endId`. A missing successor ends the chain, and so
// does a waypoint met a second time, so that a ring never loops for ever.
void CollectWaypointChain(const CGameObject& first, std::vector<Vec3>& points, int32_t endId);
