/*
 * Turns the driving part's steering and the accelerate and brake flags into motion, then hands the
 * vehicle its pose, wheel rotations and police state. Update first integrates the push left by the
 * previous frame, then changes the speed and stores a new push, so a speed change moves the car
 * one frame later. The driving part must have set its steering, road height and heading before
 * Update runs. The level's speed factor is cached once and shared by all vehicles.
 */
#include "vehicle_motion.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "city_manager.h"
#include "vehicle_driving.h"
#include "vehicle_police.h"
#include "vertix/logger.h"

namespace {

// Empty until the first read. The value then stays, even if the city's factor changes, until it is
// set or forgotten.
std::optional<float> gSpeedFactor;

float WrapAngle(float a) {
    constexpr float kTwoPi = CVehicleMotion::kTwoPi;
    // An infinite angle would never leave the loops below, and a NaN would spread into the axes.
    if (!std::isfinite(a)) {
        return 0.0f;
    }
    // Far-off values would take millions of steps; the remainder lands
    // where the stepping would.
    if (a >= 4.0f * kTwoPi || a < -4.0f * kTwoPi) {
        // fmod keeps the sign, so a negative remainder is still raised by the loop: -30 becomes
        // about -4.87, then about 1.42.
        a = std::fmod(a, kTwoPi);
    }
    while (a < 0.0f) {
        a += kTwoPi;
    }
    // Needed after the first loop too: a tiny negative angle plus 2π can round to 2π itself, which
    // has to become 0.
    while (a >= kTwoPi) {
        a -= kTwoPi;
    }
    return a;
}

// A wheel radius of 0 or less would make every spin NaN; such a class is
// reported once and its wheels do not turn.
bool WheelRadiusUsable(const CVehicle& vehicle, float radius) {
    // A NaN radius fails this test as well and counts as unusable.
    if (radius > 0.0f) {
        return true;
    }
    static std::set<int32_t> reported;
    if (reported.insert(vehicle.typeId).second) {
        vertix::logf(vertix::ELL_WARNING,
                     "vehicle type %d: wheel radius %g is not positive; its wheels do not turn",
                     vehicle.typeId, static_cast<double>(radius));
    }
    return false;
}

}  // namespace

float CVehicleMotion::SpeedFactor() {
    if (!gSpeedFactor.has_value()) {
        gSpeedFactor = CCityManager::GetInstance().SpeedFactor();
    }
    return *gSpeedFactor;
}

void CVehicleMotion::SetSpeedFactor(float factor) {
    gSpeedFactor = factor;
}

void CVehicleMotion::ForgetSpeedFactor() {
    gSpeedFactor.reset();
}

void CVehicleMotion::Start() {
    if (!started) {
        started = true;
        Reset();
    }
}

// The axes, flags and settings keep their values; SetPose rebuilds the axes straight afterwards.
// Update integrates nothing until this has run once.
void CVehicleMotion::Reset() {
    position = Vec3();
    displacement = Vec3();
    angles = Vec3();
    drivePush = Vec3();
    yawRate = 0.0f;
    frameSeconds = 0.0f;
    frontWheelSpin = 0.0f;
    rearWheelSpin = 0.0f;
    steering = 0.0f;
    speed = 0.0f;
    throttle = 0.0f;
    resetDone = true;
}

void CVehicleMotion::SetPose(const Vec3& where, const Vec3& eulerAngles, bool reset) {
    if (reset) {
        Reset();
    }
    position = where;
    SetAngles(eulerAngles, true);
}

// The axes are the columns of Rz·Ry·Rx. With yaw only, forward is (-sin z, cos z, 0), so a growing
// yaw turns left. The wrapped X and Y angles are still stored and still reach the quaternion in
// Update.
void CVehicleMotion::SetAngles(const Vec3& eulerAngles, bool yawOnly) {
    angles = Vec3(WrapAngle(eulerAngles.x), WrapAngle(eulerAngles.y), WrapAngle(eulerAngles.z));
    const float a = yawOnly ? 0.0f : angles.x;
    const float b = yawOnly ? 0.0f : angles.y;
    const float c = angles.z;
    const float sa = std::sin(a), ka = std::cos(a);
    const float sb = std::sin(b), kb = std::cos(b);
    const float sc = std::sin(c), kc = std::cos(c);
    axisX = Vec3(kc * kb, sc * kb, -sb);
    axisY = Vec3(kc * sb * sa - sc * ka, sc * sb * sa + kc * ka, kb * sa);
    axisZ = Vec3(kc * sb * ka + sc * sa, sc * sb * ka - kc * sa, kb * ka);
}

Vec3 CVehicleMotion::GetAxis(const Vec3& d) const {
    return axisX * d.x + axisY * d.y + axisZ * d.z;
}

// Without a driving part the half sizes are 0 and every point falls on the position.
Vec3 CVehicleMotion::GetCornerPoint(int32_t k) const {
    const CVehicleDriver* driver = vehicle != nullptr ? vehicle->GetDrivingPart() : nullptr;
    const float w = driver != nullptr ? driver->halfWidth : 0.0f;
    const float l = driver != nullptr ? driver->halfLength : 0.0f;
    switch (k) {
        case 1:
            return position + axisY * l;
        case 2:
            return position + axisY * l - axisX * w;
        case 3:
            return position + axisX * w + axisY * l;
        case 4:
            return position - axisX * w;
        case 5:
            return position + axisX * w;
        case 6:
            return position - axisY * l;
        case 7:
            return position - axisX * w - axisY * l;
        case 8:
            return position + axisX * w - axisY * l;
        default:
            return position;
    }
}

// The strongest positive request wins and a stop holds until forced. From 0.1, a request of 300 is
// taken, 200 is then ignored, -1 becomes a stop, and a later 500 counts only with force.
void CVehicleMotion::RequestBrake(float a, bool force) {
    const float b = settings.brake;
    if (b >= 0.0f) {
        if (a < 0.0f || a > b || force) {
            settings.brake = a;
        }
    } else if (a < 0.0f || force) {
        settings.brake = a;
    }
}

vertix::core::quaternion CVehicleMotion::EulerQuaternion(const Vec3& e) {
    const vertix::core::quaternion qx(std::sin(e.x * 0.5f), 0.0f, 0.0f, std::cos(e.x * 0.5f));
    const vertix::core::quaternion qy(0.0f, std::sin(e.y * 0.5f), 0.0f, std::cos(e.y * 0.5f));
    const vertix::core::quaternion qz(0.0f, 0.0f, std::sin(e.z * 0.5f), std::cos(e.z * 0.5f));
    return qz * qy * qx;
}

// Consumes the push and yaw rate, which Update adds to with +=; left uncleared, they would build
// up from frame to frame. The displacement is kept for the wheel spin.
void CVehicleMotion::Integrate() {
    displacement = drivePush * frameSeconds;
    position += displacement;
    Vec3 next = angles;
    next.z += frameSeconds * yawRate;
    SetAngles(next, true);
    yawRate = 0.0f;
    drivePush = Vec3();
}

void CVehicleMotion::Update(int32_t ms) {
    CVehicleDriver* driver = vehicle != nullptr ? vehicle->GetDrivingPart() : nullptr;
    if (driver == nullptr || !driver->IsDriving()) {
        return;
    }
    frameSeconds = static_cast<float>(ms) * 0.001f;
    if (resetDone) {
        steering = std::clamp(0.75f * driver->steering + 0.25f * driver->previousSteering,
                              -kMaxSteering, kMaxSteering);
        float turn = 0.0f;
        // The ramp meets the cap without a jump: 48 * 0.072916664 is 3.5. At 26 km/h the factor is
        // 1.75, and below 2 km/h the car does not turn.
        if (speed > 50.0f) {
            turn = 3.5f;
        } else if (speed >= 2.0f) {
            turn = (speed - 2.0f) * 0.072916664f;
        }
        yawRate += steering * turn;
        Integrate();
        // Acceleration wins if both flags are set; with neither, speed and throttle hold.
        if ((flags & kAccelerate) != 0) {
            // The ramp counts in whole steps of 0.05 so that ten frames
            // reach 0.5 exactly, not a float sum just below it.
            const float gain = throttle >= 0.5f - 1e-6f ? throttle : 0.0f;
            speed += gain * settings.acceleration * kDecelerationToKmh * frameSeconds;
            throttle = std::min(std::round((throttle + 0.05f) * 20.0f) / 20.0f, 1.0f);
            // Drops any earlier request, a stop included, so that it does not carry over into the
            // next braking.
            settings.brake = 0.1f;
        } else if ((flags & kBrake) != 0) {
            const float b = settings.brake;
            if (b >= 0.0f) {
                // A request of 1000 over 0.1 s takes off 3.6 km/h. The result may dip below zero
                // until the clamp below.
                speed -= b * kDecelerationToKmh * frameSeconds;
                throttle = speed >= 0.00001f
                               ? std::max(std::round((throttle - 0.05f) * 20.0f) / 20.0f, 0.0f)
                               : 0.0f;
            } else {
                speed = 0.0f;
                throttle = 0.0f;
            }
        }
        // The inner max keeps the upper bound from falling under the lower one, which std::clamp
        // does not allow.
        speed = std::clamp(speed, 0.0f, std::max(settings.topSpeed, 0.0f));
        drivePush += Forward() * (speed * SpeedFactor());
    }
    UpdateWheels();
    // Height comes from the road, replacing whatever the integration gave.
    position.z = driver->roadHeight + 2.0f;
    const vertix::core::quaternion q = EulerQuaternion(angles);
    vehicle->SetOrientationFromQuaternion(q.x, q.y, q.z, q.w, 0);
    vehicle->SetPosition(position);
    // Integration changes only the yaw, so on a steep enough road the pitch is taken from the road
    // heading's z.
    if (std::fabs(driver->heading.z) > 0.06f) {
        Vec3 along = vehicle->GetPlanarHeading();
        along.z = driver->heading.z;
        vehicle->SetOrientation(along, Vec3(0.0f, 0.0f, 1.0f), 0);
    }
    if (CVehiclePolicePart* policePart = vehicle->GetPolicePart()) {
        policePart->SetState(speed >= 31.0f ? 3 : 2);
    }
}

void CVehicleMotion::UpdateWheels() {
    if (!vehicle->inFront) {
        return;
    }
    const int32_t lod = vehicle->GetLodLevel();
    vehicle->SetWheelsVisible(lod < 3);
    if (lod > 1) {
        return;
    }
    if (WheelRadiusUsable(*vehicle, settings.wheelRadius)) {
        constexpr float kPi = 3.14159265f;
        const float increment = displacement.getLength() / (settings.wheelRadius * kTwoPi) * kPi;
        for (float* spin : {&frontWheelSpin, &rearWheelSpin}) {
            *spin += increment;
            // Dropping whole turns keeps the float precise; it can flip the quaternion's sign,
            // which is the same rotation.
            if (*spin > kTwoPi || *spin < -kTwoPi) {
                *spin = std::fmod(*spin, kTwoPi);
            }
        }
    }
    const float s = frontWheelSpin;
    const float t = steering;
    // The product of steering about Z and spin about X, so the wheel rolls on its own steered
    // axle. With no steering it reduces to the form used for the rear.
    const vertix::core::quaternion front(
        std::sin(s * 0.5f) * std::cos(t * 0.5f), std::sin(s * 0.5f) * std::sin(t * 0.5f),
        std::cos(s * 0.5f) * std::sin(t * 0.5f), std::cos(s * 0.5f) * std::cos(t * 0.5f));
    const vertix::core::quaternion rear(std::sin(rearWheelSpin * 0.5f), 0.0f, 0.0f,
                                        std::cos(rearWheelSpin * 0.5f));
    vehicle->SetWheelRotations(front, rear);
}
