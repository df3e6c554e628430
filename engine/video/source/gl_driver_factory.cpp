#include "vertix/video/gl_driver_factory.h"

namespace vertix::video {

// This build carries no OpenGL ES driver yet: every request fails, so the
// engine device logs the failure and goes on as the driver choice says.
Ref<IVideoDriver> createOpenGLES3Driver(IDevice*) {
    return nullptr;
}

Ref<IVideoDriver> createOpenGLES2Driver(IDevice*) {
    return nullptr;
}

Ref<IVideoDriver> createOpenGLES1Driver(IDevice*) {
    return nullptr;
}

}  // namespace vertix::video
