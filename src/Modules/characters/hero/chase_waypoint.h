// A waypoint of a chase route, placed in the level. A host's current path
// node (`linkedObjectId`) names the one it heads for; the chase states read
// the values below. The object manager makes and owns it like every object.
#pragma once

#include <array>
#include <cstdint>

#include "game_object.h"

class CChaseWaypoint : public CGameObject {
public:
    static constexpr int32_t kTypeId = 65016;

    using CGameObject::CGameObject;
    int32_t GetNextPathNodeId() const override { return nextWaypointId; }

    // The level gives each placed waypoint seven integers: the next
    // waypoint, the travel kind, the speed, the wait, the line flag and the
    // forced skill, in that order; the seventh is not used.
    void ApplyWaypointValues(const std::array<int32_t, 7>& values) {
        nextWaypointId = values[0];
        travelKind = values[1];
        speed = values[2];
        waitTime = values[3];
        lineFlag = values[4];
        forcedSkill = values[5];
    }

    int32_t nextWaypointId = -1;
    // 0 straight, 1 straight with a lead point, 2 along a curve through the
    // waypoint toward the next one.
    int32_t travelKind = 0;
    // -1: the host's default chase speed.
    int32_t speed = -1;
    // Milliseconds; -1 no wait.
    int32_t waitTime = -1;
    // 1: on planning, shoot a line to a far target point.
    int32_t lineFlag = 0;
    // Non-zero: the host's skill selector is held on it on the way here.
    int32_t forcedSkill = 0;
};
