// The small objects the engine device builds on the framework: the system
// information, the cursor over the App's first mouse, and the timer that
// forwards to the engine's process-wide timer.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/core/vector2d.h"
#include "vertix/gui/os_operator.h"
#include "vertix/ref_counted.h"

namespace kqf {
class InputDevice;
}

namespace vertix {

class IDevice;

class CKqfSystemInfo : public IOSOperator {
public:
    explicit CKqfSystemInfo(const wchar_t* name) : name_(name ? name : L"") {}

    const wchar_t* getSystemName() const override { return name_.c_str(); }
    uint32_t getTextLength(const char* text) const override;
    // The kernel's clock ticks per second.
    bool getClockRate(int32_t* ticksPerSecond) const override;
    // The platform's installed clipboard; the device has none, so by default
    // the text is dropped and reading answers null.
    void setClipboardText(const char* text) override;
    const char* getClipboardText() const override;

private:
    std::wstring name_;
};

class CKqfCursor : public IRefCounted {
public:
    // `input` may be null: the cursor then stays at (0, 0).
    CKqfCursor(kqf::InputDevice* input, IDevice* device, uint32_t width, uint32_t height)
        : input_(input), device_(device), width_(width), height_(height) {}

    virtual void setVisible(bool) {}
    virtual bool isVisible() const { return visible_; }
    // Moving the pointer is not possible on this platform; the forms forward
    // to the two-integer one, which does nothing.
    virtual void setPosition(const core::vector2d<float>& position) {
        setPosition(position.x, position.y);
    }
    virtual void setPosition(float x, float y) {
        setPosition(static_cast<int32_t>(x * static_cast<float>(width_)),
                    static_cast<int32_t>(y * static_cast<float>(height_)));
    }
    virtual void setPosition(const core::vector2d<int32_t>& position) {
        setPosition(position.x, position.y);
    }
    virtual void setPosition(int32_t, int32_t) {}
    // The first pointer of the input device.
    virtual core::vector2d<int32_t> getPosition() const;
    // The position divided by the window size.
    virtual core::vector2d<float> getRelativePosition() const;
    virtual void reserved() {}

    IDevice* getDevice() const { return device_; }

private:
    kqf::InputDevice* input_;
    IDevice* device_;
    uint32_t width_;
    uint32_t height_;
    bool visible_ = true;
};

// Forwards one to one to vertix::CTimer.
class CKqfDeviceTimer : public IRefCounted {
public:
    virtual uint64_t getRealTime() const;
    virtual uint64_t getTime() const;
    virtual void setTime(uint64_t time);
    virtual void stop();
    virtual void start();
    virtual void setSpeed(float speed);
    virtual float getSpeed() const;
    virtual bool isStopped() const;
    virtual void tick();
};

}  // namespace vertix
