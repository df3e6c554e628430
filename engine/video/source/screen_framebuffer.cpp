#include "vertix/video/screen_framebuffer.h"

#include <utility>

namespace vertix::video {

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
    if (orientation_ == 1 || orientation_ == 2) {
        std::swap(out.upperLeftCorner.y, out.lowerRightCorner.y);
    }
    if (orientation_ == 2 || orientation_ == 3) {
        std::swap(out.upperLeftCorner.x, out.lowerRightCorner.x);
    }
    r = out;
}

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

}  // namespace vertix::video
