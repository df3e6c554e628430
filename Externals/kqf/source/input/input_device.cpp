/*
 * Holds the state that input devices share: a tree of device types, the touches on a surface,
 * button and cursor flags that remember one frame back, and the posting of input as events.
 * PostInputEvent turns a raw coordinate into a packed position and queues it under its device.
 * Device handlers apply events to the state through SetButton or a TouchSurface. SetButton ends in
 * MarkChanged, which puts the device on the platform's list, and the platform's next Update calls
 * EndFrame on the devices listed there.
 */
#include "kqf/input/inputDevice.h"

#include <cstdint>

#include "kqf/event.h"
#include "kqf/input/input_manager.h"
#include "kqf/platform.h"
#include "kqf/thread.h"

namespace kqf {

// Walks up the parent links and compares addresses, not names. A type counts as its own kind:
// WiiNunchuk matches itself, WiiExtension, Gamepad and InputDevice, but not Keyboard.
bool InputDeviceType::IsA(const InputDeviceType& other) const {
    for (const InputDeviceType* t = this; t; t = t->parent) {
        if (t == &other) {
            return true;
        }
    }
    return false;
}

namespace input_types {
// The identifier doubles as the stored name text, so the two cannot drift apart. Each type must
// exist as one object, because IsA compares addresses.
#define KQF_INPUT_TYPE(name, parent) \
    const InputDeviceType name{InputDeviceType::kTag, parent, #name};
KQF_INPUT_TYPE(InputDevice, nullptr)
KQF_INPUT_TYPE(Keyboard, &InputDevice)
KQF_INPUT_TYPE(Mouse, &InputDevice)
KQF_INPUT_TYPE(Gamepad, &InputDevice)
KQF_INPUT_TYPE(Ps3Controller, &Gamepad)
KQF_INPUT_TYPE(XboxController, &Gamepad)
KQF_INPUT_TYPE(OpenKodeController, &Gamepad)
KQF_INPUT_TYPE(WiiExtension, &Gamepad)
KQF_INPUT_TYPE(WiiRemote, &Gamepad)
KQF_INPUT_TYPE(DsController, &Gamepad)
KQF_INPUT_TYPE(IPhoneController, &Gamepad)
KQF_INPUT_TYPE(AndroidGenericController, &Gamepad)
KQF_INPUT_TYPE(OspController, &Gamepad)
KQF_INPUT_TYPE(GameCubeController, &Gamepad)
KQF_INPUT_TYPE(PlaybookController, &Gamepad)
KQF_INPUT_TYPE(SdlController, &Gamepad)
KQF_INPUT_TYPE(CTRController, &Gamepad)
KQF_INPUT_TYPE(PSP2Controller, &Gamepad)
KQF_INPUT_TYPE(DuoController, &Gamepad)
KQF_INPUT_TYPE(IOSGameController, &Gamepad)
KQF_INPUT_TYPE(WiiNunchuk, &WiiExtension)
KQF_INPUT_TYPE(WiiClassicController, &WiiExtension)
#undef KQF_INPUT_TYPE
}  // namespace input_types

// --- touch surface ---

TouchSurface::TouchSurface() : touches{}, activeCount(0) {
    // order is a permutation of the slot numbers: its first activeCount entries name the slots in
    // use, the rest the free ones. Begin and End rely on no slot appearing twice.
    for (int32_t i = 0; i < kMaxTouches; ++i) {
        order[i] = static_cast<uint8_t>(i);
    }
}

// Returns a position within order, not a slot of touches. Only the active part is searched, so an
// ended touch whose id is still in its slot is not found.
int32_t TouchSurface::FindActive(int64_t id) const {
    for (int32_t i = 0; i < activeCount; ++i) {
        if (touches[order[i]].id == id) {
            return i;
        }
    }
    return -1;
}

// The slot stays put while the touch is active, but a later Begin may reuse it once the touch has
// ended, so the pointer should not be kept across End.
const Touch* TouchSurface::Find(int64_t id) const {
    const int32_t i = FindActive(id);
    return i < 0 ? nullptr : &touches[order[i]];
}

bool TouchSurface::Begin(int64_t id, uint32_t position) {
    if (activeCount >= kMaxTouches) {
        return false;
    }
    // The first entry behind the active part is a free slot. Resetting the two history counters is
    // enough to empty the ring; old positions stay in memory but are no longer counted.
    Touch& t = touches[order[activeCount]];
    t.id = id;
    t.start = position;
    t.historyStart = 0;
    t.historyCount = 0;
    ++activeCount;
    return true;
}

bool TouchSurface::Move(int64_t id, uint32_t position) {
    const int32_t i = FindActive(id);
    if (i < 0) {
        return false;
    }
    Touch& t = touches[order[i]];
    // Once full, the ring drops its oldest entry: with historyStart 0 the new position goes to
    // slot 0 and the start moves to 1, so reading from historyStart still runs from oldest to
    // newest.
    if (t.historyCount == Touch::kHistory) {
        t.history[t.historyStart] = position;  // the oldest slot takes the newest position
        t.historyStart = (t.historyStart + 1) % Touch::kHistory;
    } else {
        t.history[(t.historyStart + t.historyCount) % Touch::kHistory] = position;
        ++t.historyCount;
    }
    return true;
}

bool TouchSurface::End(int64_t id, uint32_t position) {
    const int32_t i = FindActive(id);
    if (i < 0) {
        return false;
    }
    // The final position joins the history first, while the id can still be found among the active
    // touches.
    Move(id, position);
    // Swapping with the last active entry keeps the permutation whole. With order 0, 1, 2 and
    // three active touches, ending the first gives 2, 1, 0 with two active, and slot 0 is the next
    // one Begin hands out. The active touches do not keep their sequence.
    const int32_t last = activeCount - 1;
    const uint8_t slot = order[i];
    order[i] = order[last];
    order[last] = slot;
    --activeCount;
    return true;
}

// --- device base ---

InputDevice::InputDevice(InputManager* manager) : mManager(manager) {}

InputDevice::~InputDevice() = default;

const InputDeviceType& InputDevice::GetType() const {
    return input_types::InputDevice;
}

bool InputDevice::OnEvent(CoreEvent&) {
    return true;
}

void InputDevice::EndFrame() {
    // Starts a new frame: the press count is cleared, a held button becomes down plus was-down,
    // and a released one becomes 0.
    for (uint32_t i = 0; i < mButtons.mNum; ++i) {
        uint32_t& b = mButtons.mData[i];
        b = (b & kButtonDown) ? (kButtonDown | kButtonWasDown) : 0;
    }
    for (uint32_t i = 0; i < mCursors.mNum; ++i) {
        Cursor& c = mCursors.mData[i];
        c.flags = (c.flags & kCursorPresent) ? (kCursorPresent | kCursorWasPresent) : 0;
        c.prevX = c.x;
        c.prevY = c.y;
    }
}

void InputDevice::SetButton(int32_t idx, bool down) {
    // Key events carry -1 for characters the keyboard table lacks; such an
    // index, like any outside the array, names no button.
    if (!mButtons.Contains(idx)) {
        return;
    }
    uint32_t& b = mButtons.mData[idx];
    const bool isDown = (b & kButtonDown) != 0;
    // Only a change of state counts, so a repeated press leaves the count alone. A release keeps
    // the count, which lets a press and release within one frame still be seen; press, release,
    // press gives 2.
    if (down != isDown) {
        if (down) {
            // The count saturates rather than spill into the was-down bit.
            const uint32_t count = b & kButtonPressCount;
            b = (b & ~kButtonPressCount) | kButtonDown |
                (count < kButtonPressCount ? count + 1 : count);
        } else {
            b &= ~static_cast<uint32_t>(kButtonDown);
        }
    }
    MarkChanged();
}

void InputDevice::MarkChanged() {
    if (mManager && mManager->GetPlatform()) {
        mManager->GetPlatform()->MarkChanged(this);
    }
}

// --- posting ---

namespace {

// The integer part of a coordinate; values no screen holds are clamped first,
// since converting them would be undefined.
int32_t TruncateCoordinate(float v) {
    // NaN is the one value that differs from itself.
    if (!(v == v)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31, so anything that passes both range tests fits an
    // int32_t.
    if (v >= 2147483520.0f) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

}  // namespace

void PostInputEvent(InputDevice* device, int32_t index, uint16_t type, int64_t touchId,
                    int32_t conversion, float x, float y) {
    Platform* platform = nullptr;
    if (device && device->GetManager()) {
        platform = device->GetManager()->GetPlatform();
    }
    // The device's own platform goes first and the global one is the fallback. Without an event
    // manager the input is dropped silently.
    if (!platform) {
        platform = GetPlatform();
    }
    EventManager* events = platform ? platform->GetEventManager() : nullptr;
    if (!events) {
        return;
    }
    uint32_t position;
    if (conversion & kConvertToScreen) {
        position = platform->ConvertTouchToScreen(x, y, (conversion & kConvertNoRotate) == 0);
    } else {
        // y fills the upper 16 bits and x the lower. The mask keeps the sign bits of a negative x
        // out of y: x = -1, y = 2 gives 0x0002ffff.
        position = (static_cast<uint32_t>(TruncateCoordinate(y)) << 16) |
                   (static_cast<uint32_t>(TruncateCoordinate(x)) & 0xffffu);
    }
    EventRecord record{};
    // Only touch events carry touchId; for other types the argument is ignored.
    if (type >= IET_TOUCHPAD_BEGAN && type <= IET_TOUCHPAD_ENDED) {
        auto& e = reinterpret_cast<TouchEvent&>(record.event());
        e.type = type;
        e.device = device;
        e.timestamp = GetMilliseconds();
        e.index = index;
        e.touchId = touchId;
        e.position = position;
    } else {
        // Cursor events of gamepads and mice keep their index (or button) and
        // position at the same offsets.
        auto& e = reinterpret_cast<GamepadEvent&>(record.event());
        e.type = type;
        e.device = device;
        e.timestamp = GetMilliseconds();
        e.index = index;
        e.position = position;
    }
    events->PostEvent(record.event());
}

}  // namespace kqf
