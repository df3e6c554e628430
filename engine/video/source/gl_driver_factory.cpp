/*
 * Picks the driver class for each ES version: programmable drivers for ES 3 and ES 2, the
 * fixed-function one for ES 1, all built through the same creation template.
 */
#include "vertix/video/gl_driver_factory.h"

#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_programmable_driver.h"

namespace vertix::video {

Ref<IVideoDriver> createOpenGLES3Driver(IDevice* device) {
    return createCommonGLDriver<CProgrammableGLDriverFinal<16>>(device);
}

Ref<IVideoDriver> createOpenGLES2Driver(IDevice* device) {
    return createCommonGLDriver<CProgrammableGLDriverFinal<8>>(device);
}

Ref<IVideoDriver> createOpenGLES1Driver(IDevice* device) {
    return createCommonGLDriver<CFixedGLDriverFinal<2>>(device);
}

}  // namespace vertix::video
