// The input manager: owns this platform's devices (one keyboard, five mice and
// the touch controller) and turns the motion sensors' readings into events.
// One per platform part; the latest one constructed is the process-wide one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "kqf/input/iphone_controller.h"
#include "kqf/input/keyboard.h"
#include "kqf/input/mouse.h"
#include "platform/motion.h"

namespace kqf {

class Platform;

// Receives the accelerometer's samples; the platform's accelerometer calls it
// on the main thread. A sample becomes an accelerometer event (214) for the
// touch controller while the accelerometer is enabled.
class InputDelegate {
public:
    void Accelerate(float x, float y, float z);
};

class InputManager {
public:
    static constexpr int32_t kMouseCount = 5;

    explicit InputManager(Platform* platform);
    virtual ~InputManager();
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Routes the accelerometer's samples to the input delegate at `interval`
    // seconds, or stops routing them.
    virtual void EnableAccelerometer(bool enable, double interval);
    // Starts or stops the device-motion updates of the platform's motion
    // manager; false when the device has no gyroscope.
    virtual bool EnableGyroscope(bool enable, double interval);
    // Per-frame step: while the gyroscope is on, posts its attitude as a
    // gyroscope event (215) for the touch controller.
    virtual void Update();
    virtual void BeginFrame() {}

    // The process-wide input manager (the one of the host's platform part), or null.
    static InputManager* GetInstance();

    Platform* GetPlatform() const { return mPlatform; }
    Keyboard* GetKeyboard() { return &mKeyboard; }
    Mouse* GetMouse(int32_t i) { return i >= 0 && i < kMouseCount ? mMice[i] : nullptr; }
    IPhoneController* GetTouchController() { return &mTouchController; }
    InputDelegate* GetDelegate() { return &mDelegate; }

    bool IsAccelerometerEnabled() const { return mAccelerometerEnabled.load(); }
    double GetAccelerometerInterval() const { return mAccelerometerInterval; }
    bool IsGyroscopeEnabled() const { return mGyroscopeEnabled; }

    // Later attitudes are reported relative to this one; null reports them as measured.
    void SetReferenceAttitude(const platform::Attitude* reference);

    // Posts a sensor event (213 to 215) for the touch controller.
    void PostSensorEvent(uint16_t type, float x, float y, float z);

    // The gyroscope event's x, y, z for an attitude, with the orientation bit
    // of the screen (4: landscape right).
    static SensorSample GyroscopeSample(const platform::Attitude& attitude, int32_t orientation);
    // `attitude` expressed relative to `reference`.
    static platform::Attitude RelativeAttitude(const platform::Attitude& attitude,
                                               const platform::Attitude& reference);

private:
    Platform* mPlatform;
    // Read by the accelerometer's thread.
    std::atomic<bool> mAccelerometerEnabled{false};
    double mAccelerometerInterval = 0.0;
    bool mGyroscopeEnabled = false;
    Keyboard mKeyboard;
    Mouse mMouse0, mMouse1, mMouse2, mMouse3, mMouse4;
    Mouse* mMice[kMouseCount];
    IPhoneController mTouchController;
    InputDelegate mDelegate;
    bool mHasReference = false;
    platform::Attitude mReference{};
    // Exists while the gyroscope is on.
    std::unique_ptr<platform::MotionManager> mMotion;
};

}  // namespace kqf
