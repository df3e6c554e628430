// The render target of a screen: the view's framebuffer, with the relation
// between the game's logical screen and the device surface (an offset, the
// margins outside the logical screen and the quarter turns between the two).
// Viewports, scissors and reads are given in screen coordinates; GL wants
// device coordinates, and screen2Device converts them.
#pragma once

#include <cstdint>

#include "vertix/core/dimension2d.h"
#include "vertix/core/rect.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

class IVideoDriver::IFramebuffer : public IRenderTarget {
public:
    IFramebuffer(IVideoDriver* driver, const core::dimension2d<int32_t>& size)
        : IRenderTarget(driver, size) {}

    // Quarter turns (0 to 3) between the screen and the device. The
    // viewport and scissor keep covering the same device pixels, and the
    // logical screen the same device area, seen from the new orientation.
    virtual void setOrientation(int32_t orientation);
    // The view was resized to width × height (device surface, screen
    // orientation): margins shrink to what is left outside the logical
    // screen, a full-screen viewport follows the new size, any other is
    // clamped.
    void resize(int32_t width, int32_t height);

    void screen2Device(core::rect<int32_t>& r) const;
    void device2Screen(core::rect<int32_t>& r) const;

    int32_t getOrientation() const { return orientation_; }
    const core::dimension2d<int32_t>& getOffset() const { return offset_; }
    const core::dimension2d<int32_t>& getMargin() const { return margin_; }
    void setOffset(const core::dimension2d<int32_t>& offset) { offset_ = offset; }
    void setMargin(const core::dimension2d<int32_t>& margin) { margin_ = margin; }
    // The device surface: the size plus the margins.
    int32_t getDeviceWidth() const { return size_.width + margin_.width; }
    int32_t getDeviceHeight() const { return size_.height + margin_.height; }

protected:
    ~IFramebuffer() override = default;

    core::dimension2d<int32_t> offset_{0, 0};
    core::dimension2d<int32_t> margin_{0, 0};
    int32_t orientation_ = 0;
};

}  // namespace vertix::video
