// The city's world-object classes as the type-id factory makes them (the
// vehicles, the NPC cars of chases, traffic lights and pedestrians), each
// constructed with its type id, and the parts their class records make. The
// driving itself comes with the city-simulation subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game_object.h"
#include "pedestrian.h"
#include "pedestrian_path_node.h"
#include "vehicle.h"

class CWheeledVehicle : public CVehicle {
public:
    using CVehicle::CVehicle;
};

// A car of the traffic that chase missions steer from their graphs.
class CNpcCar : public CVehicle {
public:
    explicit CNpcCar(int32_t typeId);
    bool IsNpcCar() const override { return true; }
    // Runs the speed ramp.
    void UpdateLogic(int32_t dt) override;

    // Only the ramp's rate changes: while the ramp is on the speed then falls
    // linearly to 0 within the time.
    void BrakeWithin(float seconds);
    // Plans a ramp that brings the car level with `other` (plus `offset`
    // along the lane) at `targetSpeed` within `ms`.
    void MatchSpeed(int32_t targetSpeed, int32_t ms, const CGameObject& other, int32_t offset);

    struct SpeedRamp {
        bool on = false;
        float rate = 0.0f;
        int32_t elapsed = 0;
        int32_t duration = 0;
        int32_t finalSpeed = 0;
    };
    struct DistanceRule {
        bool on = false;
        int32_t nearDistance = 0;
        int32_t farDistance = 0;
        int32_t nearSpeed = 0;
    };

    float speed = 0.0f;
    Vec3 chaseDirection;
    SpeedRamp ramp;
    DistanceRule distanceRule;
    uint8_t scriptMarkFlag = 0;
    // Set by the graphs for the car's mission handling.
    uint8_t missionFlag = 0;
    bool chase = false;
    // The object the car's lane leads to (-1 none).
    int32_t laneTargetId = -1;
};
