// The motion part of a traffic vehicle: a kinematic integrator, not a rigid
// body. It keeps the pose, a speed that grows with a throttle ramp and falls
// with the requested deceleration, a yaw rate from the driving part's
// steering, and the spin and steering of the wheels. It runs after the
// driving part each frame and writes the pose to the vehicle. Owned by the
// vehicle; game thread only.
#pragma once

#include <cstdint>

#include "vehicle.h"
#include "vertix/core/quaternion.h"

class CVehicleMotion : public CVehiclePart {
public:
    static constexpr int32_t kTypeId = 731602925;
    static constexpr uint32_t kAccelerate = 1;
    static constexpr uint32_t kBrake = 2;
    // km/h per unit/s² per second.
    static constexpr float kDecelerationToKmh = 0.036f;
    static constexpr float kTwoPi = 6.2831855f;
    static constexpr float kMaxSteering = 0.65f;

    using CVehiclePart::CVehiclePart;

    int32_t GetAttributeTypeId() const override { return kTypeId; }
    // Resets the first time only.
    void Start() override;
    void Update(int32_t ms) override;
    void Reset() override;
    void Setup(const VehicleMotionParams& record) { settings = record; }

    void SetPose(const Vec3& where, const Vec3& eulerAngles, bool reset);
    // Wraps each angle into [0, 2π) and rebuilds the axes (with the X and Y
    // angles taken as 0 when yaw only).
    void SetAngles(const Vec3& eulerAngles, bool yawOnly);
    Vec3 GetAxis(const Vec3& local) const;
    Vec3 Forward() const { return GetAxis(Vec3(0.0f, 1.0f, 0.0f)); }
    // The body's centre and its front, side and rear points (1 to 8; any
    // other k is the position).
    Vec3 GetCornerPoint(int32_t k) const;
    // A negative request is a stop that positive ones cannot weaken.
    void RequestBrake(float deceleration, bool force);
    void ClearDrivePush() { drivePush = Vec3(); }

    void Integrate();
    void UpdateWheels();

    // The quaternion of the Euler angles, q = qZ · qY · qX.
    static vertix::core::quaternion EulerQuaternion(const Vec3& angles);
    // The speed factor of the level, read from the city on first use.
    static float SpeedFactor();
    // Sets the cached factor (a level's test or a headless run that knows
    // it); ForgetSpeedFactor makes the next use read the city's again.
    static void SetSpeedFactor(float factor);
    static void ForgetSpeedFactor();

    VehicleMotionParams settings;
    Vec3 position;
    Vec3 displacement;
    Vec3 angles;
    // Rows: local X, local Y (forward), local Z (up).
    Vec3 axisX{1.0f, 0.0f, 0.0f};
    Vec3 axisY{0.0f, 1.0f, 0.0f};
    Vec3 axisZ{0.0f, 0.0f, 1.0f};
    Vec3 drivePush;
    float yawRate = 0.0f;
    float frameSeconds = 0.0f;
    float frontWheelSpin = 0.0f;
    float rearWheelSpin = 0.0f;
    float steering = 0.0f;
    float speed = 0.0f;
    uint32_t flags = 0;
    bool started = false;
    bool resetDone = false;
    float throttle = 0.0f;
};
