#include "vertix/video/gl_driver_factory.h"

#include "vertix/video/gl_programmable_driver.h"

namespace vertix::video {

Ref<IVideoDriver> createOpenGLES3Driver(IDevice* device) {
    return createCommonGLDriver<CProgrammableGLDriverFinal<16>>(device);
}

Ref<IVideoDriver> createOpenGLES2Driver(IDevice* device) {
    return createCommonGLDriver<CProgrammableGLDriverFinal<8>>(device);
}

// This build carries no fixed-function driver: the request fails, so the
// engine device logs the failure and goes on as the driver choice says.
Ref<IVideoDriver> createOpenGLES1Driver(IDevice*) {
    return nullptr;
}

}  // namespace vertix::video
