// The 2D renderer: the driver's 2D drawing (textured quads, rectangles)
// reaches it through the engine device, which creates, holds and releases it.
#pragma once

#include "vertix/ref_counted.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

class C2DRenderer : public IRefCounted {
public:
    // Holds a reference to the driver.
    explicit C2DRenderer(IVideoDriver* driver);

    IVideoDriver* getDriver() const { return driver_.get(); }
    // True on the fixed-function driver (OpenGL ES 1.1).
    bool isFixedFunction() const { return fixedFunction_; }

private:
    Ref<IVideoDriver> driver_;
    bool fixedFunction_;
};

}  // namespace vertix::video
