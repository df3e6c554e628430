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

class CVehicle;

// The vehicle's driving part: a kind and eight tuning values, linked back
// to its vehicle.
struct VehicleDrivingPart {
    int32_t kind = 0;
    std::array<float, 8> values{};
    CVehicle* vehicle = nullptr;
};

// The vehicle's motion part: five tuning values.
struct VehicleMotionPart {
    std::array<float, 5> values{};
};

// The police-car part: two texts, two values and the text of the vehicle's
// row in the city's vehicle table.
struct PoliceCarPart {
    std::string first;
    std::string second;
    std::array<float, 2> values{};
    std::string rowText;
};

class CVehicle : public CGameObject {
public:
    explicit CVehicle(int32_t typeId);
    bool IsVehicle() const override { return true; }

    // The first application is kept; later ones change nothing.
    void KeepVehicleClassRecord(const std::array<int32_t, 4>& values);
    // Makes the driving part, links it and switches the vehicle to state 1.
    void ApplyVehicleDrivingRecord(int32_t kind, const std::array<float, 8>& values);
    void ApplyVehicleMotionRecord(const std::array<float, 5>& values);
    // The row text comes from the city's vehicle table by the vehicle's type.
    void ApplyPoliceCarRecord(const std::string& first, const std::string& second,
                              const std::array<float, 2>& values);

    // Every vehicle keeps two drive objects; the motion component only asks
    // whether both are there.
    bool HasDriveObjects() const {
        return driveObjects[0] != nullptr && driveObjects[1] != nullptr;
    }

    std::optional<std::array<int32_t, 4>> classValues;
    std::unique_ptr<VehicleDrivingPart> driving;
    std::unique_ptr<VehicleMotionPart> motionPart;
    std::unique_ptr<PoliceCarPart> police;
    std::array<void*, 2> driveObjects{};

    // --- What the hero's car vault reads of a car ---
    // Keeps the frame's length for the car's velocity, then runs the frame.
    void Update(int32_t dt) override;
    // Whether the probe segment hits the car's body, with the first point
    // hit in `contact`. The stand-in body is the car's world box.
    virtual bool ProbeBody(const Vec3& from, const Vec3& to, Vec3& contact);
    // The world height of the car's roof: one body height above its
    // position by its motion component, else the top of its world box.
    float GetTopHeight();

    // The length of the car's last frame in ms; 0 before its first.
    int32_t lastFrameMs = 0;
};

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

class CNpcCar120002 : public CNpcCar {
public:
    using CNpcCar::CNpcCar;
};

// The values with which an object spawns pedestrians and cars around it.
struct PedestrianSpawnPart {
    std::array<int32_t, 9> counts{};
    float radius = 0.0f;
    int32_t last = 0;
};

class CPedestrian : public CGameObject {
public:
    explicit CPedestrian(int32_t typeId);
    bool IsPedestrian() const override { return true; }
    void ApplyPedestrianSpawnRecord(const PedestrianSpawnPart& values);

    std::unique_ptr<PedestrianSpawnPart> spawning;
};
