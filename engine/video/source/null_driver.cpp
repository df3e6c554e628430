#include "vertix/video/null_driver.h"

#include "kqf/app.h"
#include "vertix/logger.h"

namespace vertix::video {

CNullDriver::CNullDriver(IDevice* device, int32_t screenWidth, int32_t screenHeight)
    : device_(device), screenWidth_(screenWidth), screenHeight_(screenHeight) {
    log("    Driver : Null", ELL_INFORMATION);
    log("    Renderer : NullDriver", ELL_INFORMATION);
}

void CNullDriver::setScreenSize(int32_t width, int32_t height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

Ref<IVideoDriver> createNullDriver(IDevice* device) {
    int32_t width = 0;
    int32_t height = 0;
    if (kqf::App* app = kqf::App::GetInstance()) {
        const kqf::CreationSettings* settings = app->GetCreationSettings();
        width = settings->width;
        height = settings->height;
    }
    return Ref<IVideoDriver>(new CNullDriver(device, width, height));
}

// Only the null driver has a screen of its own in this build; the OpenGL ES
// drivers bring theirs.
namespace {
CNullDriver* asNullDriver(IVideoDriver* driver) {
    return driver != nullptr && driver->getDriverType() == EDT_NULL
               ? static_cast<CNullDriver*>(driver)
               : nullptr;
}
}  // namespace

void setDriverScreenSize(IVideoDriver* driver, int32_t width, int32_t height) {
    if (CNullDriver* null = asNullDriver(driver)) {
        null->setScreenSize(width, height);
    }
}

int32_t getDriverScreenRotation(IVideoDriver* driver) {
    CNullDriver* null = asNullDriver(driver);
    return null ? null->getScreenRotation().get() : 0;
}

void setDriverScreenRotation(IVideoDriver* driver, int32_t quarterTurns) {
    if (CNullDriver* null = asNullDriver(driver)) {
        null->getScreenRotation().set(quarterTurns);
    }
}

}  // namespace vertix::video
