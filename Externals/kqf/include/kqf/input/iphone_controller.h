// The touch controller: a gamepad-like device with four buttons, four cursors,
// one touch surface, the accelerometer and the gyroscope.
#pragma once

#include "kqf/input/inputDevice.h"

namespace kqf {

struct SensorSample {
    float x, y, z;
};

class IPhoneController : public InputDevice {
public:
    static constexpr int32_t kButtonCount = 4;
    static constexpr int32_t kCursorCount = 4;

    explicit IPhoneController(InputManager* manager);

    const InputDeviceType& GetType() const override;
    // Buttons (208/209), cursors (210 to 212), stick, accelerometer and
    // gyroscope (213 to 215) and touches (216 to 218). A touch that cannot be
    // placed is refused.
    bool OnEvent(CoreEvent& event) override;

    // Posts a touch event for a surface of this device; other surface indexes
    // are ignored.
    void PostTouch(int32_t surface, uint16_t type, int64_t touchId, int32_t conversion, float x,
                   float y);

    const SensorSample& GetAccelerometer() const { return mAccelerometer; }
    const SensorSample& GetGyroscope() const { return mGyroscope; }

private:
    uint32_t mButtonSlots[kButtonCount];
    Cursor mCursorSlots[kCursorCount];
    TouchSurface mSurface;
    SensorSample mAccelerometer;
    SensorSample mGyroscope;
};

}  // namespace kqf
