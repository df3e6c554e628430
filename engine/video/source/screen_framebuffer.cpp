/*
 * Maps rectangles between a logical screen, which may be turned in quarter steps and inset in its
 * surface, and device coordinates, and carries the viewport and scissor through changes of
 * rotation or size. offset_, size_ and margin_ hold where the visible area starts, its extent and
 * how much of the surface lies outside it. Both mapping methods read this state and orientation_,
 * so setOrientation converts out under the old state and back under the new one. resize works in
 * logical coordinates alone.
 */
#include "vertix/video/screen_framebuffer.h"

#include <algorithm>
#include <utility>

namespace vertix::video {

// Adds the offset before rotating, so the offset is in logical axes. With orientation 1, no offset
// and a device size of 100 by 50, (10,5)-(30,20) maps to corners (5,90) and (20,70), which the
// swap turns into (5,70)-(20,90).
void IVideoDriver::IFramebuffer::screen2Device(core::rect<int32_t>& r) const {
    if (orientation_ == 0 && margin_.width == 0 && margin_.height == 0) {
        return;
    }
    const int32_t w = getDeviceWidth();
    const int32_t h = getDeviceHeight();
    auto map = [&](int32_t x, int32_t y, int32_t& outX, int32_t& outY) {
        x += offset_.width;
        y += offset_.height;
        switch (orientation_) {
            case 1:
                outX = y;
                outY = w - x;
                break;
            case 2:
                outX = w - x;
                outY = h - y;
                break;
            case 3:
                outX = h - y;
                outY = x;
                break;
            default:
                outX = x;
                outY = y;
                break;
        }
    };
    core::rect<int32_t> out;
    map(r.upperLeftCorner.x, r.upperLeftCorner.y, out.upperLeftCorner.x, out.upperLeftCorner.y);
    map(r.lowerRightCorner.x, r.lowerRightCorner.y, out.lowerRightCorner.x, out.lowerRightCorner.y);
    // A mirrored axis leaves the upper-left corner with the larger value, so the two are
    // exchanged. Orientation 1 mirrors y, 3 mirrors x and 2 mirrors both.
    if (orientation_ == 1 || orientation_ == 2) {
        std::swap(out.upperLeftCorner.y, out.lowerRightCorner.y);
    }
    if (orientation_ == 2 || orientation_ == 3) {
        std::swap(out.upperLeftCorner.x, out.lowerRightCorner.x);
    }
    r = out;
}

// Undoes the rotation first and subtracts the offset last. (5,70)-(20,90) from the example above
// returns as (10,5)-(30,20); in this direction orientation 1 mirrors x and 3 mirrors y.
void IVideoDriver::IFramebuffer::device2Screen(core::rect<int32_t>& r) const {
    if (orientation_ == 0 && margin_.width == 0 && margin_.height == 0) {
        return;
    }
    const int32_t w = getDeviceWidth();
    const int32_t h = getDeviceHeight();
    auto map = [&](int32_t x, int32_t y, int32_t& outX, int32_t& outY) {
        switch (orientation_) {
            case 1:
                outX = w - y - offset_.width;
                outY = x - offset_.height;
                break;
            case 2:
                outX = w - x - offset_.width;
                outY = h - y - offset_.height;
                break;
            case 3:
                outX = y - offset_.width;
                outY = h - x - offset_.height;
                break;
            default:
                outX = x - offset_.width;
                outY = y - offset_.height;
                break;
        }
    };
    core::rect<int32_t> out;
    map(r.upperLeftCorner.x, r.upperLeftCorner.y, out.upperLeftCorner.x, out.upperLeftCorner.y);
    map(r.lowerRightCorner.x, r.lowerRightCorner.y, out.lowerRightCorner.x, out.lowerRightCorner.y);
    if (orientation_ == 1 || orientation_ == 2) {
        std::swap(out.upperLeftCorner.x, out.lowerRightCorner.x);
    }
    if (orientation_ == 2 || orientation_ == 3) {
        std::swap(out.upperLeftCorner.y, out.lowerRightCorner.y);
    }
    r = out;
}

void IVideoDriver::IFramebuffer::setOrientation(int32_t orientation) {
    // Keeps the two low bits, so 5 becomes 1 and -1 becomes 3.
    orientation &= 3;
    // These must reach device coordinates while the old orientation and inset are still in place.
    core::rect<int32_t> viewport = viewport_;
    core::rect<int32_t> scissor = scissor_;
    screen2Device(viewport);
    screen2Device(scissor);
    core::rect<int32_t> screen(offset_.width, offset_.height, offset_.width + size_.width,
                               offset_.height + size_.height);

    // Flattened: the logical screen is the whole surface, so that only the
    // rotation remains in the mapping.
    const int32_t surfaceWidth = getDeviceWidth();
    const int32_t surfaceHeight = getDeviceHeight();
    offset_ = core::dimension2d<int32_t>(std::min(surfaceWidth, 0), std::min(surfaceHeight, 0));
    size_ =
        core::dimension2d<int32_t>(surfaceWidth - offset_.width, surfaceHeight - offset_.height);
    margin_ = core::dimension2d<int32_t>(0, 0);
    // The corners of the visible area already include the old offset, which is why the offset had
    // to be flattened before this mapping.
    screen2Device(screen);
    // Width and height trade places only between an even and an odd orientation; going from 0 to 2
    // keeps them.
    if (((orientation ^ orientation_) & 1) != 0) {
        std::swap(size_.width, size_.height);
    }
    orientation_ = orientation;
    device2Screen(screen);

    const int32_t w = size_.width;
    const int32_t h = size_.height;
    screen.lowerRightCorner.x = std::min(screen.lowerRightCorner.x, w);
    screen.lowerRightCorner.y = std::min(screen.lowerRightCorner.y, h);
    screen.upperLeftCorner.x = std::max(screen.upperLeftCorner.x, 0);
    screen.upperLeftCorner.y = std::max(screen.upperLeftCorner.y, 0);
    // Stops the size from going negative: an area wholly outside the surface collapses to zero
    // extent.
    screen.upperLeftCorner.x = std::min(screen.upperLeftCorner.x, screen.lowerRightCorner.x);
    screen.upperLeftCorner.y = std::min(screen.upperLeftCorner.y, screen.lowerRightCorner.y);
    offset_ = core::dimension2d<int32_t>(screen.upperLeftCorner.x, screen.upperLeftCorner.y);
    size_ = core::dimension2d<int32_t>(screen.getWidth(), screen.getHeight());
    margin_ = core::dimension2d<int32_t>(w - size_.width, h - size_.height);

    device2Screen(viewport);
    device2Screen(scissor);
    setViewport(viewport);
    setScissor(scissor);
}

void IVideoDriver::IFramebuffer::resize(int32_t width, int32_t height) {
    int32_t a = 0;
    int32_t b = 0;
    if (margin_.width != 0 || margin_.height != 0) {
        // x1 is the visible area's right edge cut to the new width, and a adds up the gaps on both
        // sides. With offset 10 and size 80, width 60 gives x1 60, a 10 and size 50, while width
        // 120 gives x1 90, a 40 and size 80.
        const int32_t x1 = std::min(width, offset_.width + size_.width);
        offset_.width = std::min(std::max(offset_.width, 0), x1);
        const int32_t y1 = std::min(height, offset_.height + size_.height);
        offset_.height = std::min(std::max(offset_.height, 0), y1);
        a = offset_.width + width - x1;
        b = offset_.height + height - y1;
    }
    margin_ = core::dimension2d<int32_t>(a, b);
    const core::dimension2d<int32_t> old = size_;
    size_ = core::dimension2d<int32_t>(width - a, height - b);
    // Compares extents with the size before the change and ignores position. What covered the old
    // area is stretched to the new one.
    const bool viewportWasFull =
        viewport_.getWidth() == old.width && viewport_.getHeight() == old.height;
    const bool scissorWasFull =
        scissor_.getWidth() == old.width && scissor_.getHeight() == old.height;
    core::rect<int32_t> full(0, 0, size_.width, size_.height);
    if (viewportWasFull) {
        setViewport(full);
        if (scissorWasFull) {
            core::rect<int32_t> scissor = full;
            setScissor(scissor);
        }
    } else {
        core::rect<int32_t> viewport = viewport_;
        setViewport(viewport);
        if (scissorWasFull) {
            core::rect<int32_t> scissor(0, 0, size_.width, size_.height);
            setScissor(scissor);
        }
    }
}

}  // namespace vertix::video
