// The character controller's per-kind iteration settings, read from the
// settings table "PhyIters": one group per kind of object, chosen by the
// first kind the object matches.
#pragma once

#include <cstdint>

enum class PhysicsIterationGroup : int32_t {
    kMainCharacter = 0,  // "Iter_MC"
    kBulletWeapon,       // "Iter_BulletWeapon"
    kVehicle,            // "Iter_Vehicle"
    kPedestrian,         // "Iter_Pedestrian"
    kDefault,            // "Iter_Default"
};

struct PhysicsIterations {
    int32_t penetration = 1;
    int32_t downPenetration = 0;
    int32_t move = 2;
    float stepHeight = 0.0f;
    bool useShapeConvexTest = false;
};

// The group of an object by its kind; the first test that holds wins, so a
// hero that also counts as a pedestrian reads the hero's group.
PhysicsIterationGroup SelectPhysicsIterationGroup(bool isMainCharacter, bool isProjectile,
                                                  bool isVehicle, bool isPedestrian);
const char* PhysicsIterationGroupName(PhysicsIterationGroup group);

// Reads the five keys of the group into `values`. A key the table lacks (or
// a missing table) keeps the value already there and is named once per
// group and key as a warning, so a thin table never floods the log.
void ReadPhysicsIterations(PhysicsIterationGroup group, PhysicsIterations& values);
