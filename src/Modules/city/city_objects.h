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
#include "pedestrian.h"
#include "pedestrian_path_node.h"
#include "vehicle.h"

class CWheeledVehicle : public CVehicle {
public:
    using CVehicle::CVehicle;
};
