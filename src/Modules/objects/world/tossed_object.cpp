/*
 * Launches an object with a random sideways push and an upward start, then zeroes its speed on any
 * update that finds a ground or side contact.
 */
#include "tossed_object.h"

#include "game_random.h"
#include "motion_component.h"

CTossedObject::CTossedObject(int32_t typeId)
    : CGameObject(typeId), launchSpeed(200.0f), fallAcceleration(1000.0f), scatterSpeed(80.0f) {}

Vec3 CTossedObject::ScatterVelocity(int32_t firstDraw, int32_t secondDraw, float speed) {
    Vec3 push(static_cast<float>(firstDraw % 100 - 50), static_cast<float>(secondDraw % 100 - 50),
              0.0f);
    // Two draws of 50 mod 100 leave no direction to normalise, and the push stays zero.
    if (push.x * push.x + push.y * push.y != 0.0f) {
        push.normalize();
    }
    return push * speed;
}

void CTossedObject::Init() {
    CGameObject::Init();
    // Leaving here also means that an object without motion uses up no random numbers.
    if (motion == nullptr) {
        return;
    }
    // A negative fall speed first lifts the object, then gravity turns it.
    motion->SetSpeedAndAcceleration(-static_cast<int32_t>(launchSpeed),
                                    static_cast<int32_t>(fallAcceleration));
    // Separate statements fix which draw becomes x, since C++ leaves the evaluation order of call
    // arguments open.
    const int32_t first = GameRand();
    const int32_t second = GameRand();
    motion->SetVelocity(ScatterVelocity(first, second, scatterSpeed));
}

void CTossedObject::Update(int32_t dt) {
    CGameObject::Update(dt);
    if (motion != nullptr && (motion->ground.hit || motion->side.hit)) {
        motion->SetSpeed(0.0f);
    }
}
