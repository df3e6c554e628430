// The destination of drawing: the driver's screen framebuffer or an
// off-screen target. The base keeps what every target has (size, viewport,
// scissor, antialiasing mode, front-face flag, dirty mark); the graphics-API
// classes supply `bind` and `unbind`, which only the driver calls when the
// current target changes. Counted; targets keep a plain pointer to their
// driver, which outlives them.
#pragma once

#include <cstdint>

#include "vertix/core/dimension2d.h"
#include "vertix/core/rect.h"
#include "vertix/ref_counted.h"

namespace vertix::video {

class IVideoDriver;

enum E_ANTIALIASING_MODE : uint8_t {
    EAAM_NONE = 0,
    EAAM_2X = 1,
    EAAM_4X = 2,
    EAAM_4XR = 3,
    EAAM_8X = 4,
    EAAM_16X = 5,
    EAAM_INHERITED = 6,
};

class IRenderTarget : public IRefCounted {
public:
    // A target of known size: viewport and scissor cover it.
    IRenderTarget(IVideoDriver* driver, const core::dimension2d<int32_t>& size);
    IRenderTarget(const IRenderTarget&) = delete;
    IRenderTarget& operator=(const IRenderTarget&) = delete;

    // Makes this target the one the graphics API draws into.
    virtual void bind() = 0;
    // Called on the bound target when another becomes current: `discard` is
    // true when this target was popped off the driver's stack (its contents
    // are no longer needed); `next` is the coming target, null for the screen.
    virtual void unbind(bool discard, IRenderTarget* next) = 0;

    IVideoDriver* getDriver() const { return driver_; }
    const core::dimension2d<int32_t>& getSize() const { return size_; }
    const core::rect<int32_t>& getViewport() const { return viewport_; }
    const core::rect<int32_t>& getScissor() const { return scissor_; }
    bool isScissorEnabled() const { return scissorEnabled_; }
    uint8_t getAntialiasingMode() const { return antialiasingMode_; }
    bool keepsFrontFace() const { return keepFrontFace_; }
    bool isDirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }

    // Clamps the rectangle to the target (written back), stores it and, when
    // this target is the driver's current one, ends the pending 2D batch and
    // applies it.
    void setViewport(core::rect<int32_t>& viewport);
    // Clamps and stores the scissor rectangle; applied when scissoring is on
    // and the target is current and bound.
    void setScissor(core::rect<int32_t>& scissor);
    void enableScissor(bool on);

    // Clamping of viewport and scissor rectangles to a width × height target.
    static void clampRectangle(core::rect<int32_t>& r, int32_t width, int32_t height);

protected:
    ~IRenderTarget() override = default;

    bool isCurrent() const;
    bool isBound() const;

    IVideoDriver* driver_;
    core::dimension2d<int32_t> size_;
    core::rect<int32_t> viewport_;
    core::rect<int32_t> scissor_;
    uint8_t antialiasingMode_ = EAAM_NONE;
    // False reverses the driver's front-face winding while bound.
    bool keepFrontFace_ = false;
    bool scissorEnabled_ = false;
    bool dirty_ = true;
};

}  // namespace vertix::video
