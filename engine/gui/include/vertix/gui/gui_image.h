// Two passive elements that only draw. The image shows a texture at its own
// size or stretched over the element, tinted by a colour, or a dark
// placeholder without one. The in/out fader covers its rectangle with a
// colour moving linearly between two colours: a fade-in ends uncovered, a
// fade-out keeps covering. Both pass every event to their parent. Owned by
// their parent's child list (the environment's addImage and addInOutFader).
#pragma once

#include <cstdint>

#include "vertix/gui/gui_element.h"
#include "vertix/video/color.h"

namespace vertix {

namespace video {
class ITexture;
}

class CGUIImage : public CGUIElement {
public:
    CGUIImage(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
              const core::rect<int32_t>& rectangle);
    ~CGUIImage() override;

    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    virtual void setTexture(video::ITexture* texture);
    virtual void setColor(video::SColor colour) { color_ = colour; }
    virtual void setScaleImage(bool scale) { scaleImage_ = scale; }
    virtual void setUseAlphaChannel(bool use) { useAlphaChannel_ = use; }
    virtual bool getScaleImage() const { return scaleImage_; }
    virtual bool getUseAlphaChannel() const { return useAlphaChannel_; }

    video::ITexture* getTexture() const { return texture_.get(); }
    video::SColor getColor() const { return color_; }

private:
    video::SColor color_{0xFFFFFFFFu};
    Ref<video::ITexture> texture_;
    bool useAlphaChannel_ = false;
    bool scaleImage_ = false;
};

class CGUIInOutFader : public CGUIElement {
public:
    enum E_FADE_MODE : int32_t { EFM_NOTHING = 0, EFM_FADE_IN, EFM_FADE_OUT };

    CGUIInOutFader(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                   const core::rect<int32_t>& rectangle);

    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    virtual video::SColor getFadeColor() const { return fadeColors_[1]; }
    // The colour opaque to the colour transparent; its own alpha is ignored.
    virtual void setFadeColor(video::SColor colour);
    virtual void setFadeColors(video::SColor source, video::SColor destination);
    virtual void startFadeIn(uint32_t milliseconds);
    virtual void startFadeOut(uint32_t milliseconds);
    // True from the first millisecond after the fade's end.
    virtual bool isFadeFinished() const;

    int32_t getFadeMode() const { return fadeMode_; }
    // The colour the fade covers its rectangle with at `now`.
    video::SColor colourAt(uint32_t now) const;

private:
    uint32_t now() const;
    void start(uint32_t milliseconds, int32_t mode);

    uint32_t fadeStart_ = 0;
    uint32_t fadeEnd_ = 0;
    int32_t fadeMode_ = EFM_NOTHING;
    video::SColor fadeColors_[2] = {video::SColor(0, 0, 0, 255), video::SColor(0)};
    video::SColor fullColor_{0};
    video::SColor transColor_{0};
};

}  // namespace vertix
