/*
 * Keeps the driver pointer; a null driver counts as not fixed-function.
 */
#include "vertix/video/renderer_2d.h"

namespace vertix::video {

C2DRenderer::C2DRenderer(IVideoDriver* driver)
    : driver_(driver), fixedFunction_(driver != nullptr && driver->getDriverType() == EDT_OGLES1) {}

}  // namespace vertix::video
