// A named collection of small pictures cut out of textures, each optionally
// animated: the skin's icons, a bitmap font's glyphs, a button's sprites. The
// environment keeps banks by name; fonts and skins hold references too.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/rect.h"
#include "vertix/core/vector2d.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"

namespace vertix::video {
class ITexture;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix {

class CGUIEnvironment;

struct SGUISpriteFrame {
    uint32_t textureNumber = 0;
    uint32_t rectNumber = 0;
};

struct SGUISprite {
    std::vector<SGUISpriteFrame> frames;
    // Milliseconds per frame; 0 is not animated.
    uint32_t frameTime = 0;
};

class IGUISpriteBank : public IRefCounted {
public:
    // The lists themselves: fonts append their glyphs directly.
    virtual std::vector<core::rect<int32_t>>& getRectangles() = 0;
    virtual std::vector<SGUISprite>& getSprites() = 0;
    virtual uint32_t getTextureCount() const = 0;
    virtual Ref<video::ITexture> getTexture(uint32_t index) const = 0;
    virtual void addTexture(video::ITexture* texture) = 0;
    // Grows the slot list with empty slots as far as needed.
    virtual void setTexture(uint32_t index, video::ITexture* texture) = 0;
    virtual void drawSprite(uint32_t index, const core::vector2d<int32_t>& position,
                            const core::rect<int32_t>* clip, const video::SColor& color,
                            uint32_t startTime, uint32_t currentTime, bool loop, bool center) = 0;
};

class CGUISpriteBank : public IGUISpriteBank {
public:
    // The bank draws on the environment's driver (nothing without one).
    explicit CGUISpriteBank(CGUIEnvironment* environment);
    // A bank of no environment, drawing on the driver (may be null).
    explicit CGUISpriteBank(video::IVideoDriver* driver);

    std::vector<core::rect<int32_t>>& getRectangles() override { return rectangles_; }
    std::vector<SGUISprite>& getSprites() override { return sprites_; }
    uint32_t getTextureCount() const override { return static_cast<uint32_t>(textures_.size()); }
    Ref<video::ITexture> getTexture(uint32_t index) const override;
    void addTexture(video::ITexture* texture) override;
    void setTexture(uint32_t index, video::ITexture* texture) override;
    void drawSprite(uint32_t index, const core::vector2d<int32_t>& position,
                    const core::rect<int32_t>* clip, const video::SColor& color, uint32_t startTime,
                    uint32_t currentTime, bool loop, bool center) override;

    // What drawSprite would draw: the frame's texture slot, its source
    // rectangle and the destination; false when nothing is drawn.
    struct SResolved {
        uint32_t frame = 0;
        uint32_t textureNumber = 0;
        core::rect<int32_t> source;
        core::vector2d<int32_t> destination;
    };
    bool resolveSprite(uint32_t index, const core::vector2d<int32_t>& position, uint32_t startTime,
                       uint32_t currentTime, bool loop, bool center, SResolved& out) const;

protected:
    ~CGUISpriteBank() override;

private:
    std::vector<SGUISprite> sprites_;
    std::vector<core::rect<int32_t>> rectangles_;
    std::vector<Ref<video::ITexture>> textures_;
    CGUIEnvironment* environment_ = nullptr;
    Ref<video::IVideoDriver> driver_;
};

}  // namespace vertix
