/*
 * Holds the keyboard, five mice and the touch controller, and turns motion sensor readings into
 * events of that controller. Accelerometer readings are pushed in through a callback to
 * InputDelegate, while the attitude is polled once per Update and reduced to three angles by
 * GyroscopeSample. Both paths end in PostSensorEvent. The constructor publishes the manager in a
 * global pointer, through which the delegate finds it.
 */
#include "kqf/input/input_manager.h"

#include <cmath>

#include "kqf/event.h"
#include "kqf/platform.h"
#include "kqf/thread.h"

namespace kqf {

namespace {

std::atomic<InputManager*> gInputManager{nullptr};

constexpr double kPi = 3.14159265358979323846;

// Rotation matrices of the motion service's Euler angles: yaw about z, then
// pitch about x, then roll about y (R = Rz * Rx * Ry).
struct Matrix3 {
    double m[3][3];
};

// Indices are row, then column. Three zero angles give the identity matrix.
Matrix3 FromAttitude(const platform::Attitude& a) {
    const double cy = std::cos(a.yaw), sy = std::sin(a.yaw);
    const double cp = std::cos(a.pitch), sp = std::sin(a.pitch);
    const double cr = std::cos(a.roll), sr = std::sin(a.roll);
    return {{{cy * cr - sy * sp * sr, -sy * cp, cy * sr + sy * sp * cr},
             {sy * cr + cy * sp * sr, cy * cp, sy * sr - cy * sp * cr},
             {-cp * sr, sp, cp * cr}}};
}

// Reverses FromAttitude. Entries [0][1] and [1][1] are -sin(yaw) and cos(yaw), both times
// cos(pitch), so atan2 cancels the common factor; roll comes out of the bottom row in the same
// way.
platform::Attitude ToAttitude(const Matrix3& r) {
    platform::Attitude a;
    a.yaw = std::atan2(-r.m[0][1], r.m[1][1]);
    // Rounding in the matrix product can push the sine slightly past 1, where asin would return
    // NaN.
    a.pitch = std::asin(std::fmax(-1.0, std::fmin(1.0, r.m[2][1])));
    a.roll = std::atan2(-r.m[2][0], r.m[2][2]);
    return a;
}

}  // namespace

void InputDelegate::Accelerate(float x, float y, float z) {
    InputManager* manager = InputManager::GetInstance();
    // Looked up for each reading, so one that arrives after disabling or without a manager is
    // dropped.
    if (manager && manager->IsAccelerometerEnabled()) {
        manager->PostSensorEvent(IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED, x, y, z);
    }
}

InputManager::InputManager(Platform* platform)
    : mPlatform(platform),
      mKeyboard(this),
      mMouse0(this),
      mMouse1(this),
      mMouse2(this),
      mMouse3(this),
      mMouse4(this),
      mMice{&mMouse0, &mMouse1, &mMouse2, &mMouse3, &mMouse4},
      mTouchController(this) {
    gInputManager.store(this);
    // With enable false the 0.1 is not used: the call clears any delegate left on the shared
    // accelerometer and records an interval of 0.
    EnableAccelerometer(false, 0.1);
}

InputManager::~InputManager() {
    // The shared accelerometer holds a callback with a pointer into this object, so it has to be
    // detached before the members go.
    EnableAccelerometer(false, 0.0);
    EnableGyroscope(false, 0.0);
    InputManager* self = this;
    // Clears the global pointer only if it still names this manager; one constructed later stays
    // published.
    gInputManager.compare_exchange_strong(self, nullptr);
}

InputManager* InputManager::GetInstance() {
    return gInputManager.load();
}

void InputManager::EnableAccelerometer(bool enable, double interval) {
    platform::Accelerometer& accelerometer = platform::Accelerometer::Shared();
    if (enable) {
        InputDelegate* delegate = &mDelegate;
        accelerometer.SetDelegate([delegate](const platform::Acceleration& a) {
            delegate->Accelerate(static_cast<float>(a.x), static_cast<float>(a.y),
                                 static_cast<float>(a.z));
        });
        accelerometer.SetUpdateInterval(interval);
    } else {
        accelerometer.ClearDelegate();
    }
    mAccelerometerInterval = enable ? interval : 0.0;
    mAccelerometerEnabled.store(enable);
}

bool InputManager::EnableGyroscope(bool enable, double interval) {
    // Disabling succeeds even when nothing was running. Enabling again keeps the motion manager
    // and applies the new interval.
    if (!enable) {
        if (mMotion) {
            mMotion->StopDeviceMotionUpdates();
            mMotion.reset();
        }
        mGyroscopeEnabled = false;
        return true;
    }
    if (!mMotion) {
        mMotion = std::make_unique<platform::MotionManager>();
    }
    if (!platform::MotionManager::IsGyroAvailable()) {
        mMotion.reset();
        mGyroscopeEnabled = false;
        return false;
    }
    mMotion->SetGyroUpdateInterval(interval);
    mMotion->StartDeviceMotionUpdates();
    mGyroscopeEnabled = true;
    return true;
}

// Null removes the reference. The attitude is copied, so the caller's object need not outlive the
// call.
void InputManager::SetReferenceAttitude(const platform::Attitude* reference) {
    mHasReference = reference != nullptr;
    mReference = reference ? *reference : platform::Attitude{};
}

platform::Attitude InputManager::RelativeAttitude(const platform::Attitude& attitude,
                                                  const platform::Attitude& reference) {
    const Matrix3 a = FromAttitude(attitude);
    const Matrix3 r = FromAttitude(reference);
    Matrix3 rel{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                // The transpose of a rotation is its inverse, so this removes the reference
                // rotation: an attitude equal to the reference comes out as three zero angles.
                sum += r.m[k][i] * a.m[k][j];  // transpose(r) * a
            }
            rel.m[i][j] = sum;
        }
    }
    return ToAttitude(rel);
}

SensorSample InputManager::GyroscopeSample(const platform::Attitude& attitude,
                                           int32_t orientation) {
    double x = attitude.yaw;
    double y = attitude.pitch;
    double z = attitude.roll - kPi / 2;
    if (orientation == 4) {
        y = -y;
        // A half turn towards the opposite sign: roll 0 gives z = -pi/2 above and pi/2 here.
        z += z >= 0.0 ? -kPi : kPi;
    } else if (z < -kPi) {
        // Brings z back above -pi: a roll of -3 gives about -4.571, which becomes about 1.712.
        z += 2 * kPi;
    }
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

void InputManager::Update() {
    if (!mGyroscopeEnabled || !mMotion) {
        return;
    }
    platform::Attitude attitude;
    if (!mMotion->CurrentAttitude(attitude)) {
        return;
    }
    // The reference is removed from the raw attitude first; the orientation correction then works
    // on the relative angles.
    if (mHasReference) {
        attitude = RelativeAttitude(attitude, mReference);
    }
    const int32_t orientation = mPlatform ? mPlatform->GetOrientation() : 0;
    const SensorSample s = GyroscopeSample(attitude, orientation);
    PostSensorEvent(IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED, s.x, s.y, s.z);
}

void InputManager::PostSensorEvent(uint16_t type, float x, float y, float z) {
    EventManager* events = mPlatform ? mPlatform->GetEventManager() : nullptr;
    if (!events) {
        return;
    }
    GamepadSensorEvent e{};
    e.type = type;
    // Motion readings are reported as the touch controller's, with index 0, whichever sensor they
    // come from.
    e.device = &mTouchController;
    e.timestamp = GetMilliseconds();
    e.index = 0;
    e.x = x;
    e.y = y;
    e.z = z;
    events->PostEvent(e);
}

}  // namespace kqf
