// The factories of the OpenGL ES drivers. Each answers a driver initialised
// for the application's platform information and window size, with one
// reference, or an empty reference when the driver can't be made.
#pragma once

#include "vertix/ref_counted.h"
#include "vertix/video/video_driver.h"

namespace vertix {
class IDevice;
}

namespace vertix::video {

Ref<IVideoDriver> createOpenGLES3Driver(IDevice* device);
Ref<IVideoDriver> createOpenGLES2Driver(IDevice* device);
Ref<IVideoDriver> createOpenGLES1Driver(IDevice* device);

}  // namespace vertix::video
