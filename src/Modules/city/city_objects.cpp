#include "city_objects.h"

#include <cmath>

#include "city_manager.h"
#include "object_manager.h"

CVehicle::CVehicle(int32_t typeId) : CGameObject(typeId) {}

void CVehicle::Update(int32_t dt) {
    lastFrameMs = dt;
    CGameObject::Update(dt);
}

bool CVehicle::ProbeBody(const Vec3& from, const Vec3& to, Vec3& contact) {
    const vertix::core::aabbox3df box = GetWorldBoundingBox();
    float entry = 0.0f;
    float exit = 0.0f;
    if (!IntersectSegmentBox(box, from, to, entry, exit)) {
        return false;
    }
    contact = from + (to - from) * entry;
    return true;
}

float CVehicle::GetTopHeight() {
    if (motion != nullptr) {
        return GetTopPoint().z;
    }
    return GetWorldBoundingBox().maxEdge.z;
}

void CVehicle::KeepVehicleClassRecord(const std::array<int32_t, 4>& values) {
    if (!classValues.has_value()) {
        classValues = values;
    }
}

void CVehicle::ApplyVehicleDrivingRecord(int32_t kind, const std::array<float, 8>& values) {
    driving = std::make_unique<VehicleDrivingPart>();
    driving->kind = kind;
    driving->values = values;
    driving->vehicle = this;
    SetActiveState(1);
}

void CVehicle::ApplyVehicleMotionRecord(const std::array<float, 5>& values) {
    motionPart = std::make_unique<VehicleMotionPart>();
    motionPart->values = values;
}

void CVehicle::ApplyPoliceCarRecord(const std::string& first, const std::string& second,
                                    const std::array<float, 2>& values) {
    police = std::make_unique<PoliceCarPart>();
    police->first = first;
    police->second = second;
    police->values = values;
}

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

CPedestrian::CPedestrian(int32_t typeId) : CGameObject(typeId) {}

void CPedestrian::ApplyPedestrianSpawnRecord(const PedestrianSpawnPart& values) {
    if (spawning == nullptr) {
        spawning = std::make_unique<PedestrianSpawnPart>();
    }
    *spawning = values;
}
