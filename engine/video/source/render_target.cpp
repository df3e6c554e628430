#include "vertix/video/render_target.h"

#include <algorithm>

#include "vertix/video/video_driver.h"

namespace vertix::video {

IRenderTarget::IRenderTarget(IVideoDriver* driver, const core::dimension2d<int32_t>& size)
    : driver_(driver),
      size_(size),
      viewport_(0, 0, size.width, size.height),
      scissor_(0, 0, size.width, size.height) {}

void IRenderTarget::clampRectangle(core::rect<int32_t>& r, int32_t width, int32_t height) {
    r.lowerRightCorner.x = std::min(r.lowerRightCorner.x, width);
    r.lowerRightCorner.y = std::min(r.lowerRightCorner.y, height);
    r.upperLeftCorner.x = std::max(r.upperLeftCorner.x, 0);
    r.upperLeftCorner.y = std::max(r.upperLeftCorner.y, 0);
    if (r.lowerRightCorner.y < r.upperLeftCorner.y) {
        r.upperLeftCorner.y = r.lowerRightCorner.y;
    }
    if (r.lowerRightCorner.x < r.upperLeftCorner.x) {
        r.upperLeftCorner.x = r.lowerRightCorner.x;
    }
}

bool IRenderTarget::isCurrent() const {
    return driver_ != nullptr && driver_->getCurrentRenderTarget() == this;
}

bool IRenderTarget::isBound() const {
    return driver_ != nullptr && driver_->getBoundRenderTarget() == this;
}

void IRenderTarget::setViewport(core::rect<int32_t>& viewport) {
    clampRectangle(viewport, size_.width, size_.height);
    if (isCurrent()) {
        driver_->flush(1);
        viewport_ = viewport;
        driver_->setViewport(viewport_);
        return;
    }
    viewport_ = viewport;
}

void IRenderTarget::setScissor(core::rect<int32_t>& scissor) {
    clampRectangle(scissor, size_.width, size_.height);
    if (scissorEnabled_ && isCurrent()) {
        driver_->flush(1);
        scissor_ = scissor;
        if (isBound()) {
            driver_->setScissor(true, scissor_);
        }
        return;
    }
    scissor_ = scissor;
}

void IRenderTarget::enableScissor(bool on) {
    if (on == scissorEnabled_) {
        return;
    }
    const bool current = isCurrent();
    if (current) {
        driver_->flush(1);
    }
    scissorEnabled_ = on;
    if (current && isBound()) {
        driver_->setScissor(on, scissor_);
    }
}

}  // namespace vertix::video
