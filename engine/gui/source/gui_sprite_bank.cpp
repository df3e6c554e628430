#include "vertix/gui/gui_sprite_bank.h"

#include "vertix/gui/gui_environment.h"
#include "vertix/video/video_driver.h"

namespace vertix {

CGUISpriteBank::CGUISpriteBank(CGUIEnvironment* environment) : environment_(environment) {
    if (environment != nullptr) {
        driver_ = Ref<video::IVideoDriver>(environment->getVideoDriver());
    }
}

CGUISpriteBank::CGUISpriteBank(video::IVideoDriver* driver) : driver_(driver) {}

CGUISpriteBank::~CGUISpriteBank() = default;

Ref<video::ITexture> CGUISpriteBank::getTexture(uint32_t index) const {
    return index < textures_.size() ? textures_[index] : nullptr;
}

void CGUISpriteBank::addTexture(video::ITexture* texture) {
    textures_.emplace_back(texture);
}

void CGUISpriteBank::setTexture(uint32_t index, video::ITexture* texture) {
    if (textures_.size() <= index) {
        textures_.resize(static_cast<size_t>(index) + 1);
    }
    textures_[index] = Ref<video::ITexture>(texture);
}

bool CGUISpriteBank::resolveSprite(uint32_t index, const core::vector2d<int32_t>& position,
                                   uint32_t startTime, uint32_t currentTime, bool loop, bool center,
                                   SResolved& out) const {
    if (index >= sprites_.size() || sprites_[index].frames.empty()) {
        return false;
    }
    const SGUISprite& sprite = sprites_[index];
    const uint32_t count = static_cast<uint32_t>(sprite.frames.size());
    uint32_t frame = 0;
    if (sprite.frameTime != 0) {
        // Unsigned on purpose: a current time before the start wraps round
        // to a large quotient, which a looping sprite takes modulo its frames.
        const uint32_t f = (currentTime - startTime) / sprite.frameTime;
        frame = loop ? f % count : (f < count ? f : count - 1);
    }
    const SGUISpriteFrame& chosen = sprite.frames[frame];
    if (chosen.textureNumber >= textures_.size() || !textures_[chosen.textureNumber] ||
        chosen.rectNumber >= rectangles_.size()) {
        return false;
    }
    out.frame = frame;
    out.textureNumber = chosen.textureNumber;
    out.source = rectangles_[chosen.rectNumber];
    out.destination = position;
    if (center) {
        out.destination.x -= out.source.getWidth() / 2;
        out.destination.y -= out.source.getHeight() / 2;
    }
    return true;
}

void CGUISpriteBank::drawSprite(uint32_t index, const core::vector2d<int32_t>& position,
                                const core::rect<int32_t>* clip, const video::SColor& color,
                                uint32_t startTime, uint32_t currentTime, bool loop, bool center) {
    SResolved resolved;
    if (!driver_ ||
        !resolveSprite(index, position, startTime, currentTime, loop, center, resolved)) {
        return;
    }
    // The bank holds the texture for the length of the call: no count of its own.
    video::ITexture* texture = textures_[resolved.textureNumber].get();
    driver_->draw2DTexturePart(texture, resolved.destination, resolved.source, clip, color, true);
}

}  // namespace vertix
