// A mouse: nine buttons, one cursor and a wheel summed over the frame.
#pragma once

#include "kqf/input/inputDevice.h"

namespace kqf {

class Mouse : public InputDevice {
public:
    static constexpr int32_t kButtonCount = 9;

    explicit Mouse(InputManager* manager);

    const InputDeviceType& GetType() const override;
    void EndFrame() override;
    // 200/201 set a button, 202 moves the cursor, 203 turns the wheel; button
    // and wheel events receive the cursor's current position.
    bool OnEvent(CoreEvent& event) override;

    float GetWheel() const { return mWheel; }

private:
    uint32_t mButtonSlots[kButtonCount];
    Cursor mCursor;
    float mWheel;
};

}  // namespace kqf
