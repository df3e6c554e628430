// The host's input part: owns the input manager with this platform's devices,
// keeps the set of devices whose frame must be ended, and runs the per-frame
// input step. It is an event receiver of the host's event manager.
#pragma once

#include <cstdint>
#include <vector>

#include "kqf/event.h"
#include "kqf/input/input_manager.h"
#include "kqf/lock.h"

namespace kqf {

// What the input part needs of the application object: the current
// orientation bit and the conversion of a touch point to screen pixels. The
// application installs one; without one the orientation is 0 and points map
// one to one.
class InputScreen {
public:
    virtual ~InputScreen() = default;
    virtual int32_t GetOrientation() = 0;
    // Packs the converted point: x low, y high.
    virtual uint32_t ConvertTouchToScreen(float x, float y, bool rotate) = 0;
};

class Platform : public EventReceiver {
public:
    // `events` may point at an event manager that is not constructed yet (the
    // host builds the platform part first); it is used only after construction.
    explicit Platform(EventManager* events);
    ~Platform() override;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // The input part handles device state in preprocessing; it consumes nothing.
    bool OnEvent(CoreEvent& event) override;

    Keyboard* GetKeyboard() { return mInput->GetKeyboard(); }
    Mouse* GetMouse(int32_t i) { return mInput->GetMouse(i); }
    IPhoneController* GetTouchController() { return mInput->GetTouchController(); }
    // The index of a mouse among the five; 0 for a device that is no mouse.
    int32_t GetMouseIndex(const InputDevice* device) const;
    int32_t GetKeyboardIndex(const InputDevice*) const { return 0; }
    int32_t GetTouchControllerIndex(const InputDevice*) const { return 0; }

    InputManager* GetInputManager() const { return mInput; }
    // The type record of the platform's first input device: the touch
    // screen on a phone. Settable, so that a host can present itself as a
    // device with a mouse (or a test as either).
    const InputDeviceType& GetFirstDeviceType() const { return *mFirstDeviceType; }
    void SetFirstDeviceType(const InputDeviceType& type) { mFirstDeviceType = &type; }
    EventManager* GetEventManager() const { return mEvents; }

    // Adds the device to the set whose frame ends at the next Update.
    void MarkChanged(InputDevice* device);
    // The per-frame input step: ends the frame of every changed device, then
    // steps the input manager.
    void Update();

    void SetScreen(InputScreen* screen) { mScreen = screen; }
    InputScreen* GetScreen() const { return mScreen; }
    int32_t GetOrientation() const;
    uint32_t ConvertTouchToScreen(float x, float y, bool rotate) const;

private:
    Mutex mMutex;
    std::vector<InputDevice*> mChanged;
    InputManager* mInput;
    EventManager* mEvents;
    InputScreen* mScreen = nullptr;
    const InputDeviceType* mFirstDeviceType = &input_types::IPhoneController;
};

// The host's platform part (the latest one constructed), or null.
Platform* GetPlatform();
// The platform part's event manager, or null.
EventManager* GetEventManager();

}  // namespace kqf
