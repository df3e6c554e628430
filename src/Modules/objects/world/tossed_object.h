// A world object thrown off when it is made: a random sideways push and a
// fall that first rises against gravity, stopped by the first contact.
// Everything else is the base game object's. The type-id factory makes it
// for type 150010.
#pragma once

#include <cstdint>

#include "game_object.h"

class CTossedObject : public CGameObject {
public:
    static constexpr int32_t kTypeId = 150010;

    explicit CTossedObject(int32_t typeId);

    void Init() override;
    void Update(int32_t dt) override;

    // The sideways velocity from two draws of the game's rand: each draw
    // mod 100 − 50, normalised unless both are 0, times the scatter speed.
    static Vec3 ScatterVelocity(int32_t firstDraw, int32_t secondDraw, float scatterSpeed);

    const float launchSpeed;
    const float fallAcceleration;
    const float scatterSpeed;
};
