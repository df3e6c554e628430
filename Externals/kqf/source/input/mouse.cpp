/*
 * Keeps one cursor, the buttons and the wheel movement of the current frame. OnEvent stores
 * positions from move events and writes the stored position into button and wheel events.
 */
#include "kqf/input/mouse.h"

#include "kqf/event.h"

namespace kqf {

Mouse::Mouse(InputManager* manager)
    : InputDevice(manager), mButtonSlots{}, mCursor{}, mWheel(0.0f) {
    mButtons.mNum = kButtonCount;
    mButtons.mData = mButtonSlots;
    mCursors.mNum = 1;
    mCursors.mData = &mCursor;
}

const InputDeviceType& Mouse::GetType() const {
    return input_types::Mouse;
}

// The wheel value is a sum over one frame. This runs only for devices marked as changed, which is
// why a wheel event calls MarkChanged.
void Mouse::EndFrame() {
    InputDevice::EndFrame();
    mWheel = 0.0f;
}

bool Mouse::OnEvent(CoreEvent& event) {
    auto& mouse = static_cast<MouseEvent&>(event);
    switch (event.type) {
        case IET_MOUSE_BTN_DOWN:
        case IET_MOUSE_BTN_UP:
            SetButton(mouse.button, event.type == IET_MOUSE_BTN_DOWN);
            break;
        case IET_MOUSE_MOVED:
            mCursor.flags |= kCursorPresent;
            mCursor.x = PositionX(mouse.position);
            mCursor.y = PositionY(mouse.position);
            MarkChanged();
            return true;
        case IET_MOUSE_WHEEL:
            mWheel += mouse.value;
            MarkChanged();
            break;
        default:
            return true;
    }
    // Move events have returned by now, since they bring their own position.
    mouse.position = PackPosition(mCursor.x, mCursor.y);
    return true;
}

}  // namespace kqf
