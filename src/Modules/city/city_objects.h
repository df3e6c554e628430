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
#include "npc_car.h"
#include "vehicle.h"

class CWheeledVehicle : public CVehicle {
public:
    using CVehicle::CVehicle;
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
