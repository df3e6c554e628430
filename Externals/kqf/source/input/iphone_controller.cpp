/*
 * Keeps the state of the touch device: buttons, cursors, sticks, one touch surface and the latest
 * motion readings. OnEvent applies an event to that state, while PostTouch works in the other
 * direction and only queues a touch through PostInputEvent, leaving the surface untouched until
 * the event reaches OnEvent. The constructor points the base class's array views at the members,
 * which is how InputDevice can age and change them.
 */
#include "kqf/input/iphone_controller.h"

#include "kqf/event.h"

namespace kqf {

// The views hold addresses of this object's own members, so a memberwise copy would still point
// into the original.
IPhoneController::IPhoneController(InputManager* manager)
    : InputDevice(manager), mButtonSlots{}, mCursorSlots{}, mAccelerometer{}, mGyroscope{} {
    mButtons.mNum = kButtonCount;
    mButtons.mData = mButtonSlots;
    mCursors.mNum = kCursorCount;
    mCursors.mData = mCursorSlots;
    mTouchSurfaces.mNum = 1;
    mTouchSurfaces.mData = &mSurface;
}

const InputDeviceType& IPhoneController::GetType() const {
    return input_types::IPhoneController;
}

// Answers false only for touches: when the surface index is out of range, when Begin finds no free
// slot, or when Move or End meets an id that is not active.
bool IPhoneController::OnEvent(CoreEvent& event) {
    switch (event.type) {
        case IET_GAMEPAD_BUTTON_PRESSED:
        case IET_GAMEPAD_BUTTON_RELEASED: {
            auto& e = static_cast<GamepadEvent&>(event);
            SetButton(e.index, event.type == IET_GAMEPAD_BUTTON_PRESSED);
            return true;
        }
        case IET_GAMEPAD_CURSOR_IN:
        case IET_GAMEPAD_CURSOR_MOVED: {
            auto& e = static_cast<GamepadEvent&>(event);
            Cursor& c = mCursors[static_cast<uint32_t>(e.index)];
            // Only the present bit is set. The was-present bit is left to EndFrame, so a cursor
            // that has just entered can be told from one that was already there.
            c.flags |= kCursorPresent;
            c.x = PositionX(e.position);
            c.y = PositionY(e.position);
            MarkChanged();
            return true;
        }
        case IET_GAMEPAD_CURSOR_OUT: {
            auto& e = static_cast<GamepadEvent&>(event);
            Cursor& c = mCursors[static_cast<uint32_t>(e.index)];
            // The event is rewritten with the last stored position, so whoever reads it afterwards
            // sees where the cursor was, not what the sender filled in.
            e.position = PackPosition(c.x, c.y);
            c.flags &= static_cast<uint8_t>(~kCursorPresent);
            MarkChanged();
            return true;
        }
        // Sticks and motion readings just keep the latest value. InputDevice::EndFrame ages
        // buttons and cursors only, so there is no MarkChanged here.
        case IET_GAMEPAD_SENSOR_STICK_CHANGED: {
            auto& e = static_cast<GamepadSensorEvent&>(event);
            Stick& s = mSticks[static_cast<uint32_t>(e.index)];
            s.x = e.x;
            s.y = e.y;
            return true;
        }
        case IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED: {
            auto& e = static_cast<GamepadSensorEvent&>(event);
            mAccelerometer = {e.x, e.y, e.z};
            return true;
        }
        case IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED: {
            auto& e = static_cast<GamepadSensorEvent&>(event);
            mGyroscope = {e.x, e.y, e.z};
            return true;
        }
        case IET_TOUCHPAD_BEGAN:
        case IET_TOUCHPAD_MOVED:
        case IET_TOUCHPAD_ENDED: {
            auto& e = static_cast<TouchEvent&>(event);
            if (!mTouchSurfaces.Contains(e.index)) {
                mTouchSurfaces[static_cast<uint32_t>(e.index)];  // reports the bad index
                return false;
            }
            TouchSurface& surface = mTouchSurfaces.mData[e.index];
            if (event.type == IET_TOUCHPAD_BEGAN) {
                return surface.Begin(e.touchId, e.position);
            }
            if (event.type == IET_TOUCHPAD_MOVED) {
                return surface.Move(e.touchId, e.position);
            }
            return surface.End(e.touchId, e.position);
        }
        default:
            return true;
    }
}

void IPhoneController::PostTouch(int32_t surface, uint16_t type, int64_t touchId,
                                 int32_t conversion, float x, float y) {
    // The surface count is 1, so only index 0 passes; others are dropped before an event is built.
    if (surface < 0 || static_cast<uint32_t>(surface) >= mTouchSurfaces.mNum) {
        return;
    }
    PostInputEvent(this, surface, type, touchId, conversion, x, y);
}

}  // namespace kqf
