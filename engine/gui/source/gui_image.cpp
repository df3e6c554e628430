/*
 * Draws two elements: a picture stretched or drawn at its own size, and a full-area colour that
 * blends over time. The picture holds a counted texture reference and falls back to a
 * skin-coloured rectangle without one. The fader keeps a start time, an end time and a mode;
 * start() sets them, then picks which stored colour the blend begins and ends with, and draw()
 * asks colourAt() for the mix at the current clock. Both read the driver and skin through the
 * environment, which may be null.
 */
#include "vertix/gui/gui_image.h"

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace vertix {

CGUIImage::CGUIImage(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                     const core::rect<int32_t>& rectangle)
    : CGUIElement(EGUIET_IMAGE, environment, parent, id, rectangle) {}

CGUIImage::~CGUIImage() = default;

// Setting the texture that is already held is harmless, since its count cannot reach zero in
// between.
void CGUIImage::setTexture(video::ITexture* texture) {
    // The new reference is taken before the old one goes.
    Ref<video::ITexture> next(texture);
    texture_ = next;
}

void CGUIImage::draw() {
    if (!isVisible()) {
        return;
    }
    video::IVideoDriver* driver =
        environment_ != nullptr ? environment_->getVideoDriver() : nullptr;
    if (texture_) {
        const core::rect<int32_t> source(0, 0, int32_t(texture_->getWidth()),
                                         int32_t(texture_->getHeight()));
        if (driver != nullptr) {
            // Scaling maps the whole texture onto the element's rectangle. Otherwise only the
            // upper left corner places it, and a texture larger than the element is cut by the
            // clip rectangle alone.
            if (scaleImage_) {
                const video::SColor colours[4] = {color_, color_, color_, color_};
                driver->draw2DTexture(texture_.get(), absoluteRect_, source, &absoluteClipRect_,
                                      colours, useAlphaChannel_);
            } else {
                driver->draw2DTexturePart(texture_.get(), absoluteRect_.upperLeftCorner, source,
                                          &absoluteClipRect_, color_, useAlphaChannel_);
            }
        }
    } else if (Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr) {
        skin->draw2DRectangle(this, skin->getColor(EGDC_3D_DARK_SHADOW), absoluteRect_,
                              &absoluteClipRect_);
    }
    CGUIElement::draw();
}

void CGUIImage::serializeAttributes(io::IAttributes* out,
                                    io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addTexture("Texture", texture_, false);
    out->addBool("UseAlphaChannel", useAlphaChannel_, false);
    out->addColor("Color", color_, false);
    out->addBool("ScaleImage", scaleImage_, false);
}

void CGUIImage::deserializeAttributes(io::IAttributes* in,
                                      io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    // The temporary reference lives until the end of this statement, by which time setTexture()
    // has taken its own.
    setTexture(in->getTexture("Texture").get());
    setUseAlphaChannel(in->getBool("UseAlphaChannel"));
    setColor(in->getColor("Color"));
    setScaleImage(in->getBool("ScaleImage"));
}

CGUIInOutFader::CGUIInOutFader(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                               const core::rect<int32_t>& rectangle)
    : CGUIElement(EGUIET_IN_OUT_FADER, environment, parent, id, rectangle) {}

uint32_t CGUIInOutFader::now() const {
    return environment_ != nullptr ? environment_->now() : 0;
}

void CGUIInOutFader::setFadeColor(video::SColor colour) {
    video::SColor source = colour;
    video::SColor destination = colour;
    source.setAlpha(255);
    destination.setAlpha(0);
    setFadeColors(source, destination);
}

// The pair is stored in any mode, but the blend runs from fullColor_ to transColor_, so the mode
// decides their roles. With the pair from setFadeColor(), a fade in goes from opaque to
// transparent and uncovers what lies behind; a fade out goes the other way.
void CGUIInOutFader::setFadeColors(video::SColor source, video::SColor destination) {
    fadeColors_[0] = source;
    fadeColors_[1] = destination;
    if (fadeMode_ == EFM_FADE_IN) {
        fullColor_ = source;
        transColor_ = destination;
    } else if (fadeMode_ == EFM_FADE_OUT) {
        fullColor_ = destination;
        transColor_ = source;
    }
}

void CGUIInOutFader::start(uint32_t milliseconds, int32_t mode) {
    fadeStart_ = now();
    fadeEnd_ = fadeStart_ + milliseconds;
    // The mode must be set before setFadeColors(), which chooses the blend direction by it.
    fadeMode_ = mode;
    setFadeColors(fadeColors_[0], fadeColors_[1]);
}

void CGUIInOutFader::startFadeIn(uint32_t milliseconds) {
    start(milliseconds, EFM_FADE_IN);
}

void CGUIInOutFader::startFadeOut(uint32_t milliseconds) {
    start(milliseconds, EFM_FADE_OUT);
}

bool CGUIInOutFader::isFadeFinished() const {
    // Strictly greater, so a fade ending at 3000 is still running at 3000 and finished at 3001.
    return now() > fadeEnd_;
}

// Mixes the four channels linearly. With start 1000, end 3000 and now 1500, remaining is 0.75 and
// d is 0.25, so an alpha going from 255 to 0 gives 191. After the end d is 1.
video::SColor CGUIInOutFader::colourAt(uint32_t now) const {
    float d = 1.0f;
    // A fade of no length is over at once.
    if (fadeEnd_ != fadeStart_) {
        const float remaining =
            fadeEnd_ < now ? 0.0f : float(fadeEnd_ - now) / float(fadeEnd_ - fadeStart_);
        // A time before the start makes remaining exceed 1 and yields the starting colour.
        d = remaining > 1.0f ? 0.0f : 1.0f - remaining;
    }
    video::SColor out;
    for (int k = 0; k < 4; ++k) {
        const float f = float(fullColor_.getChannel(k));
        const float t = float(transColor_.getChannel(k));
        const float v = f + d * (t - f);
        out.setChannel(k, v > 255.0f ? 255u : uint32_t(v > 0.0f ? v : 0.0f));
    }
    return out;
}

void CGUIInOutFader::draw() {
    if (!isVisible() || fadeMode_ == EFM_NOTHING) {
        return;
    }
    const uint32_t t = now();
    // A finished fade in switches itself off. A finished fade out keeps drawing its end colour, so
    // the area stays covered until another fade starts.
    if (t > fadeEnd_ && fadeMode_ == EFM_FADE_IN) {
        fadeMode_ = EFM_NOTHING;
        return;
    }
    if (video::IVideoDriver* driver =
            environment_ != nullptr ? environment_->getVideoDriver() : nullptr) {
        driver->draw2DRectangle(colourAt(t), absoluteRect_, &absoluteClipRect_);
    }
    CGUIElement::draw();
}

void CGUIInOutFader::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    // Mode and times are not written, so loading restores colours but starts no fade.
    out->addColor("FullColor", fullColor_, false);
    out->addColor("TransColor", transColor_, false);
}

void CGUIInOutFader::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    fullColor_ = in->getColor("FullColor");
    transColor_ = in->getColor("TransColor");
}

}  // namespace vertix
