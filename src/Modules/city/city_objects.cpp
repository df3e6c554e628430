#include "city_objects.h"

#include <cmath>

#include "city_manager.h"
#include "object_manager.h"

CNpcCar::CNpcCar(int32_t typeId) : CVehicle(typeId) {}

void CNpcCar::UpdateLogic(int32_t dt) {
    CVehicle::UpdateLogic(dt);
    if (!ramp.on) {
        return;
    }
    speed += ramp.rate * static_cast<float>(dt) * 0.001f;
    ramp.elapsed += dt;
    if (ramp.elapsed > ramp.duration) {
        ramp.on = false;
        speed = static_cast<float>(ramp.finalSpeed);
        ramp.elapsed = 0;
        ramp.rate = 0.0f;
    }
}

void CNpcCar::BrakeWithin(float seconds) {
    // A time of 0 or less would make the rate infinite (and the speed NaN
    // at the next update): the rate is cleared instead.
    if (seconds <= 0.0f) {
        ramp.rate = 0.0f;
        return;
    }
    ramp.rate = -speed / seconds;
}

void CNpcCar::MatchSpeed(int32_t targetSpeed, int32_t ms, const CGameObject& other,
                         int32_t offset) {
    Vec3 lane;
    if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
        if (CGameObject* target = manager->GetObject(laneTargetId)) {
            lane = target->position - position;
            if (lane.getLength() != 0.0f) {
                lane.normalize();
            }
        }
    }
    const float along = (position - other.position).dotProduct(lane);
    const auto gap = static_cast<float>(std::abs(static_cast<int32_t>(along)));
    const float seconds = static_cast<float>(ms) * 0.001f;
    const auto mine = static_cast<float>(static_cast<int32_t>(speed));
    ramp.finalSpeed = targetSpeed;
    ramp.duration = ms;
    // A time of 0 leaves nothing to plan: the ramp is left as it was.
    if (seconds <= 0.0f) {
        return;
    }
    ramp.rate =
        2.0f *
        (gap - static_cast<float>(offset) + (static_cast<float>(targetSpeed) - mine) * seconds) /
        (seconds * seconds);
    if (ramp.rate != 0.0f) {
        ramp.on = true;
    }
}
