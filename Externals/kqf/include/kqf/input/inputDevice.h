// Input devices: the state the application polls each frame (buttons, sticks,
// cursors and touch surfaces). Platform input never changes a device directly;
// it arrives as framework events that the event manager hands to the source
// device before any receiver sees them. Devices are owned by the input manager.
#pragma once

#include <atomic>
#include <cstdint>

#include "kqf/assert.h"

namespace kqf {

struct CoreEvent;
class InputManager;

// A small type record per device class, so that code can test a device's kind
// without the compiler's run-time type information.
struct InputDeviceType {
    static constexpr uint32_t kTag = 0x72747469;  // the bytes "ittr" in memory order

    uint32_t tag;
    const InputDeviceType* parent;
    const char* name;

    // True when this type is `other` or derives from it.
    bool IsA(const InputDeviceType& other) const;
};

// The device type hierarchy. Only "Keyboard", "Mouse" and "IPhoneController"
// have devices on this platform; the other records let shared code test kinds.
namespace input_types {
extern const InputDeviceType InputDevice;
extern const InputDeviceType Keyboard;
extern const InputDeviceType Mouse;
extern const InputDeviceType Gamepad;
extern const InputDeviceType Ps3Controller;
extern const InputDeviceType XboxController;
extern const InputDeviceType OpenKodeController;
extern const InputDeviceType WiiExtension;
extern const InputDeviceType WiiRemote;
extern const InputDeviceType DsController;
extern const InputDeviceType IPhoneController;
extern const InputDeviceType AndroidGenericController;
extern const InputDeviceType OspController;
extern const InputDeviceType GameCubeController;
extern const InputDeviceType PlaybookController;
extern const InputDeviceType SdlController;
extern const InputDeviceType CTRController;
extern const InputDeviceType PSP2Controller;
extern const InputDeviceType DuoController;
extern const InputDeviceType IOSGameController;
extern const InputDeviceType WiiNunchuk;
extern const InputDeviceType WiiClassicController;
}  // namespace input_types

// Button slot bits (the low 16 bits of a 32-bit slot are used).
enum ButtonBits : uint32_t {
    kButtonDown = 0x8000,        // down now
    kButtonWasDown = 0x4000,     // down at the end of the last frame
    kButtonPressCount = 0x3fff,  // presses since the end of the last frame
};

struct Stick {
    float x;
    float y;
};

// Cursor flag bits.
enum CursorBits : uint8_t {
    kCursorPresent = 0x1,     // present now
    kCursorWasPresent = 0x2,  // present at the end of the last frame
};

struct Cursor {
    uint8_t flags;
    int16_t prevX, prevY;
    int16_t x, y;
};

// One finger on a touch surface: where it began and its last positions.
struct Touch {
    static constexpr int32_t kHistory = 60;

    int64_t id;
    uint32_t start;  // packed position where the touch began
    uint32_t history[kHistory];
    int32_t historyStart;
    int32_t historyCount;

    // The i-th position of the history, oldest first (0 <= i < historyCount).
    uint32_t HistoryAt(int32_t i) const { return history[(historyStart + i) % kHistory]; }
    // The latest known position: the last of the history, or the start.
    uint32_t Current() const { return historyCount ? HistoryAt(historyCount - 1) : start; }
};

// Up to ten touches. `order` lists slot indexes; its first `activeCount`
// entries are the active touches, so ending a touch is a swap with the last.
struct TouchSurface {
    static constexpr int32_t kMaxTouches = 10;

    Touch touches[kMaxTouches];
    uint8_t order[kMaxTouches];
    int32_t activeCount;

    TouchSurface();
    // Each answers false when the touch is refused and then changes nothing.
    bool Begin(int64_t id, uint32_t position);
    bool Move(int64_t id, uint32_t position);
    bool End(int64_t id, uint32_t position);
    // The active touch with that id, or null.
    const Touch* Find(int64_t id) const;
    // The i-th active touch (0 <= i < activeCount).
    const Touch& Active(int32_t i) const { return touches[order[i]]; }

private:
    int32_t FindActive(int64_t id) const;
};

// A counted array of device elements. An index at or beyond the count is a bug
// in the caller: it prints the framework assertion once per element kind and
// the access lands on a scratch element instead of the array.
template <typename T>
struct ElementArray {
    uint32_t mNum = 0;
    T* mData = nullptr;

    T& operator[](uint32_t idx) {
        if (idx >= mNum) {
            static std::atomic<bool> site{false};
            AssertFailed(site, "../../include/kqf/input/inputDevice", __LINE__, "operator[]",
                         "idx >= mNum");
            static thread_local T scratch;
            scratch = T{};
            return scratch;
        }
        return mData[idx];
    }
    const T& operator[](uint32_t idx) const { return const_cast<ElementArray&>(*this)[idx]; }
    uint32_t Count() const { return mNum; }
    bool Contains(int64_t idx) const { return idx >= 0 && idx < static_cast<int64_t>(mNum); }
};

class InputDevice {
public:
    explicit InputDevice(InputManager* manager);
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    virtual const InputDeviceType& GetType() const;
    // Closes the frame: held buttons become "down and was down" with no presses,
    // cursors remember their present flag and position.
    virtual void EndFrame();
    // Updates the state from an event of this device and may complete the
    // event's fields; false refuses the event. The base accepts every event.
    virtual bool OnEvent(CoreEvent& event);
    virtual ~InputDevice();

    bool IsA(const InputDeviceType& type) const { return GetType().IsA(type); }
    InputManager* GetManager() const { return mManager; }

    uint32_t GetButtonCount() const { return mButtons.mNum; }
    uint32_t GetStickCount() const { return mSticks.mNum; }
    uint32_t GetCursorCount() const { return mCursors.mNum; }
    uint32_t GetTouchSurfaceCount() const { return mTouchSurfaces.mNum; }

    uint32_t GetButton(uint32_t idx) const { return mButtons[idx]; }
    const Stick& GetStick(uint32_t idx) const { return mSticks[idx]; }
    const Cursor& GetCursor(uint32_t idx) const { return mCursors[idx]; }
    const TouchSurface& GetTouchSurface(uint32_t idx) const { return mTouchSurfaces[idx]; }

    bool IsButtonDown(uint32_t idx) const { return (GetButton(idx) & kButtonDown) != 0; }
    uint32_t GetPressCount(uint32_t idx) const { return GetButton(idx) & kButtonPressCount; }

    // Presses or releases a button. Indexes outside the array (including the
    // -1 that stands for "no key") are ignored. Marks the device changed.
    void SetButton(int32_t idx, bool down);
    // Tells the platform part that this device needs its frame ended.
    void MarkChanged();

protected:
    ElementArray<uint32_t> mButtons;
    ElementArray<Stick> mSticks;
    ElementArray<Cursor> mCursors;
    ElementArray<TouchSurface> mTouchSurfaces;
    InputManager* mManager;
};

// Conversion flags of PostInputEvent.
enum InputConversion : int32_t {
    kConvertToScreen = 0x1,  // map the point through the screen's touch conversion
    kConvertNoRotate = 0x2,  // with bit 0: do not rotate by the orientation
};

// Builds a touch (216 to 218) or cursor event for the device with the current
// time and posts it to the event manager's queue. With kConvertToScreen the
// point goes through the screen's touch conversion, otherwise x and y are
// packed as integers.
void PostInputEvent(InputDevice* device, int32_t index, uint16_t type, int64_t touchId,
                    int32_t conversion, float x, float y);

}  // namespace kqf
