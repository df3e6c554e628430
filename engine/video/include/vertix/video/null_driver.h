// The video driver of driver type 0: it keeps the screen's size and rotation
// and makes no graphics call at all, so that code above the driver runs
// unchanged without a GPU. The OpenGL ES drivers share the same factory
// signature; which one the engine device asks for depends on the
// application's graphics flags.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"
#include "vertix/video/video_driver.h"

namespace vertix {
class IDevice;
}

namespace vertix::video {

// The screen's rotation against the device surface, in quarter turns.
class CScreenRotation {
public:
    int32_t get() const { return quarterTurns_; }
    void set(int32_t quarterTurns) { quarterTurns_ = quarterTurns; }

private:
    int32_t quarterTurns_ = 0;
};

class CNullDriver : public IVideoDriver {
public:
    // `device` may be null; the driver keeps it without a reference (the
    // device owns the driver).
    CNullDriver(IDevice* device, int32_t screenWidth, int32_t screenHeight);

    E_DRIVER_TYPE getDriverType() const override { return EDT_NULL; }

    // Adapts the screen to a new window size.
    void setScreenSize(int32_t width, int32_t height);
    int32_t getScreenWidth() const { return screenWidth_; }
    int32_t getScreenHeight() const { return screenHeight_; }
    CScreenRotation& getScreenRotation() { return rotation_; }

    IDevice* getDevice() const { return device_; }
    const char* getName() const { return "NullDriver"; }
    const char* getVendorInfo() const { return "Not available on this driver."; }

private:
    IDevice* device_;
    int32_t screenWidth_;
    int32_t screenHeight_;
    CScreenRotation rotation_;
};

// A new null driver with one reference; the screen starts at the window size
// of the application's creation settings when an application exists.
Ref<IVideoDriver> createNullDriver(IDevice* device);

// The screen operations the engine device needs of any driver. Drivers
// without a screen of their own ignore them (rotation reads as 0).
void setDriverScreenSize(IVideoDriver* driver, int32_t width, int32_t height);
int32_t getDriverScreenRotation(IVideoDriver* driver);
void setDriverScreenRotation(IVideoDriver* driver, int32_t quarterTurns);

}  // namespace vertix::video
