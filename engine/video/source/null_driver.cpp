#include "vertix/video/null_driver.h"

#include <algorithm>

#include "kqf/app.h"
#include "vertix/logger.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/screen_framebuffer.h"
#include "vertix/video/shader_manager.h"

namespace vertix::video {

CNullDriver::CNullDriver(IDevice* device, int32_t screenWidth, int32_t screenHeight)
    : IVideoDriver(device, new CShaderManager()),
      screenWidth_(screenWidth),
      screenHeight_(screenHeight) {
    driverName = "NullDriver";
    vendorName = "Not available on this driver.";
    log("    Driver : Null", ELL_INFORMATION);
    log("    Renderer : NullDriver", ELL_INFORMATION);
    // No GPU stands behind these textures, so no GPU's limit on their shape
    // applies: a texture of any size an OpenGL ES 2.0 driver takes is made
    // here too, and the game above runs as it does on a real driver.
    features.set(EDF_TEXTURE_NON_SQUARE, true);
    features.set(EDF_TEXTURE_NPOT_LIMITED, true);
    // Nor a limit on how they wrap: a texture of any size repeats and
    // mirrors as on OpenGL ES 3.0, instead of refusing the game's modes.
    features.set(EDF_TEXTURE_NPOT_WRAP, true);
    features.set(EDF_TEXTURE_MIRRORED_REPEAT, true);
    // The render-target stack, the screen size and the viewport work as on
    // the GL drivers, on a screen that draws nowhere.
    Ref<IRenderTarget> screen(new CNullFramebuffer(
        this, core::dimension2d<int32_t>(std::max(screenWidth, 0), std::max(screenHeight, 0))));
    initDriver(screen.get(), SDriverLimits());
}

CNullDriver::~CNullDriver() {
    releaseDriverResources();
}

Ref<IBuffer> CNullDriver::createBufferImpl(const IBuffer::SDescription& description) {
    return Ref<IBuffer>(new CNullBuffer(this, description));
}

boost::intrusive_ptr<ITexture> CNullDriver::createTextureImpl(
    const char* name, const STextureDescription& description) {
    return boost::intrusive_ptr<ITexture>(new CNullTexture(name, this, description));
}

bool CNullDriver::flush(uint32_t what) {
    return (what & 1u) != 0 && (flags & EDFL_COMMITTING) == 0 && flushBatch();
}

void CNullDriver::setScreenSize(const core::dimension2d<uint32_t>& size) {
    screenWidth_ = static_cast<int32_t>(size.width);
    screenHeight_ = static_cast<int32_t>(size.height);
    IVideoDriver::setScreenSize(size);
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

// The null driver keeps the screen rotation itself; the OpenGL ES drivers
// keep it as the orientation of their screen framebuffer, which maps
// viewports, scissors, reads and the projection onto the device surface.
namespace {
CNullDriver* asNullDriver(IVideoDriver* driver) {
    return driver != nullptr && driver->getDriverType() == EDT_NULL
               ? static_cast<CNullDriver*>(driver)
               : nullptr;
}

IVideoDriver::IFramebuffer* rotatedScreenOf(IVideoDriver* driver) {
    if (driver == nullptr || (driver->getDriverType() & 0x1Au) == 0) {
        return nullptr;
    }
    return static_cast<IVideoDriver::IFramebuffer*>(driver->getScreenRenderTarget(0));
}
}  // namespace

void setDriverScreenSize(IVideoDriver* driver, int32_t width, int32_t height) {
    // Every driver hears of a new window size; negative sides mean none.
    if (driver != nullptr && width >= 0 && height >= 0) {
        driver->setScreenSize(core::dimension2d<uint32_t>(static_cast<uint32_t>(width),
                                                          static_cast<uint32_t>(height)));
    }
}

int32_t getDriverScreenRotation(IVideoDriver* driver) {
    if (CNullDriver* null = asNullDriver(driver)) {
        return null->getScreenRotation().get();
    }
    const IVideoDriver::IFramebuffer* screen = rotatedScreenOf(driver);
    return screen != nullptr ? screen->getOrientation() : 0;
}

void setDriverScreenRotation(IVideoDriver* driver, int32_t quarterTurns) {
    if (CNullDriver* null = asNullDriver(driver)) {
        null->getScreenRotation().set(quarterTurns);
    } else if (IVideoDriver::IFramebuffer* screen = rotatedScreenOf(driver)) {
        screen->setOrientation(quarterTurns & 3);
    }
}

}  // namespace vertix::video
