#include "vertix/gui/gui_button.h"

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace vertix {

namespace {

core::rect<int32_t> wholeTexture(const video::ITexture* texture) {
    return {0, 0, int32_t(texture->getWidth()), int32_t(texture->getHeight())};
}

bool isActivationKey(int32_t key) {
    return key == CGUIButton::kActivateKey || key == CGUIButton::kReturnKey;
}

}  // namespace

CGUIButton::CGUIButton(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                       const core::rect<int32_t>& rectangle, bool noClip)
    : IGUIButton(EGUIET_BUTTON, environment, parent, id, rectangle) {
    setNotClipped(noClip);
    setTabStop(true);
    setTabOrder(-1);
}

CGUIButton::~CGUIButton() = default;

uint32_t CGUIButton::now() const {
    return environment_ != nullptr ? environment_->now() : 0;
}

void CGUIButton::setImage(video::ITexture* texture) {
    image_ = Ref<video::ITexture>(texture);
    if (texture != nullptr) {
        imageRect_ = wholeTexture(texture);
    }
    if (!pressedImage_) {
        setPressedImage(texture);
    }
}

void CGUIButton::setImage(video::ITexture* texture, const core::rect<int32_t>& sourceRect) {
    image_ = Ref<video::ITexture>(texture);
    imageRect_ = sourceRect;
    if (!pressedImage_) {
        setPressedImage(texture, sourceRect);
    }
}

void CGUIButton::setPressedImage(video::ITexture* texture) {
    pressedImage_ = Ref<video::ITexture>(texture);
    if (texture != nullptr) {
        pressedImageRect_ = wholeTexture(texture);
    }
}

void CGUIButton::setPressedImage(video::ITexture* texture, const core::rect<int32_t>& sourceRect) {
    pressedImage_ = Ref<video::ITexture>(texture);
    pressedImageRect_ = sourceRect;
}

void CGUIButton::setSprite(uint32_t state, int32_t index, video::SColor colour, bool loop) {
    if (state >= kStateCount) {
        return;
    }
    if (!spriteBank_) {
        sprites_[state].index = -1;
        return;
    }
    sprites_[state] = {index, colour, loop};
}

void CGUIButton::setPressed(bool pressed) {
    if (pressed != pressed_) {
        pressTime_ = now();
        pressed_ = pressed;
    }
}

bool CGUIButton::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return passOn(event);
    }
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        if (e.kind == EGEK_FOCUS_LOST && e.caller == this && !pushButton_) {
            setPressed(false);
        }
        return passOn(event);
    }
    switch (event.type) {
        case kqf::IET_KEY_PRESSED: {
            const int32_t key = static_cast<const kqf::KeyEvent&>(event).keyCode;
            if (isActivationKey(key)) {
                setPressed(pushButton_ ? !pressed_ : true);
                return true;
            }
            if (key == kCancelKey && pressed_ && !pushButton_) {
                setPressed(false);
                return true;
            }
            return passOn(event);
        }
        case kqf::IET_KEY_RELEASED: {
            const int32_t key = static_cast<const kqf::KeyEvent&>(event).keyCode;
            if (isActivationKey(key) && pressed_) {
                if (!pushButton_) {
                    setPressed(false);
                }
                sendGUIEvent(this, EGEK_BUTTON_CLICKED);
                return true;
            }
            return passOn(event);
        }
        case kqf::IET_MOUSE_BTN_DOWN:
        case kqf::IET_MOUSE_BTN_UP: {
            const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
            if (m.button != 0) {
                return passOn(event);
            }
            const core::vector2d<int32_t> point(kqf::PositionX(m.position),
                                                kqf::PositionY(m.position));
            const bool inside = absoluteClipRect_.isPointInside(point);
            if (event.type == kqf::IET_MOUSE_BTN_DOWN) {
                if (environment_ != nullptr && environment_->getFocus().get() == this && !inside) {
                    environment_->removeFocus(this);
                    return false;
                }
                if (!pushButton_) {
                    setPressed(true);
                }
                if (environment_ != nullptr) {
                    environment_->setFocus(this);
                }
                return true;
            }
            const bool wasPressed = pressed_;
            if (!inside) {
                if (!pushButton_) {
                    setPressed(false);
                }
                return true;
            }
            setPressed(pushButton_ ? !pressed_ : false);
            if ((!pushButton_ && wasPressed) || (pushButton_ && wasPressed != pressed_)) {
                sendGUIEvent(this, EGEK_BUTTON_CLICKED);
            }
            return true;
        }
        default:
            return passOn(event);
    }
}

void CGUIButton::drawLook(bool pressedLook, const core::vector2d<int32_t>& centre) {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    video::IVideoDriver* driver =
        environment_ != nullptr ? environment_->getVideoDriver() : nullptr;
    if (border_ && skin) {
        if (pressedLook) {
            skin->drawPressedButtonPane(this, absoluteRect_, &absoluteClipRect_);
        } else {
            skin->drawButtonPane(this, absoluteRect_, &absoluteClipRect_);
        }
    }
    video::ITexture* texture = pressedLook ? pressedImage_.get() : image_.get();
    const core::rect<int32_t>& source = pressedLook ? pressedImageRect_ : imageRect_;
    if (texture != nullptr && driver != nullptr) {
        core::vector2d<int32_t> at(centre.x - source.getWidth() / 2,
                                   centre.y - source.getHeight() / 2);
        // One image for both looks: the pressed one sinks by a pixel.
        if (pressedLook && pressedImage_ == image_ && pressedImageRect_ == imageRect_) {
            at.x += 1;
            at.y += 1;
        }
        driver->draw2DTexturePart(texture, at, source, &absoluteClipRect_,
                                  video::SColor(255, 255, 255, 255), useAlphaChannel_);
    }
    const SSpriteEntry& sprite = sprites_[pressedLook ? 1 : 0];
    if (spriteBank_ && sprite.index != -1) {
        spriteBank_->drawSprite(uint32_t(sprite.index), centre, &absoluteClipRect_, sprite.colour,
                                pressTime_, now(), sprite.loop, true);
    }
}

void CGUIButton::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    Ref<IGUIFont> font = overrideFont_;
    if (!font && skin) {
        font = skin->getFont(EGDF_BUTTON);
    }
    const core::vector2d<int32_t> centre(
        (absoluteRect_.upperLeftCorner.x + absoluteRect_.lowerRightCorner.x) / 2,
        (absoluteRect_.upperLeftCorner.y + absoluteRect_.lowerRightCorner.y) / 2);
    drawLook(pressed_, centre);
    if (!text_.empty() && font && skin) {
        core::rect<int32_t> r = absoluteRect_;
        if (pressed_) {
            r.upperLeftCorner.y += 2;
        }
        font->draw(text_.c_str(), r,
                   skin->getColor(isEnabled() ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT), true, true,
                   &absoluteClipRect_);
    }
    CGUIElement::draw();
}

void CGUIButton::serializeAttributes(io::IAttributes* out,
                                     io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addBool("PushButton", pushButton_, false);
    if (pushButton_) {
        out->addBool("Pressed", pressed_, false);
    }
    out->addTexture("Image", image_, false);
    out->addRect("ImageRect", imageRect_, false);
    out->addTexture("PressedImage", pressedImage_, false);
    out->addRect("PressedImageRect", pressedImageRect_, false);
    out->addBool("Border", border_, false);
    out->addBool("UseAlphaChannel", useAlphaChannel_, false);
}

void CGUIButton::deserializeAttributes(io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    pushButton_ = in->getBool("PushButton");
    pressed_ = pushButton_ ? in->getBool("Pressed") : false;
    // A source rectangle counts only when it encloses something.
    const auto valid = [](const core::rect<int32_t>& r) {
        return r.upperLeftCorner.x < r.lowerRightCorner.x &&
               r.upperLeftCorner.y < r.lowerRightCorner.y;
    };
    const core::rect<int32_t> imageRect = in->getRect("ImageRect");
    io::TexturePtr image = in->getTexture("Image");
    if (valid(imageRect)) {
        setImage(image.get(), imageRect);
    } else {
        setImage(image.get());
    }
    const core::rect<int32_t> pressedRect = in->getRect("PressedImageRect");
    io::TexturePtr pressedImage = in->getTexture("PressedImage");
    if (valid(pressedRect)) {
        setPressedImage(pressedImage.get(), pressedRect);
    } else {
        setPressedImage(pressedImage.get());
    }
    setBorder(in->getBool("Border"));
    useAlphaChannel_ = in->getBool("UseAlphaChannel");
    updateAbsoluteRects();
}

}  // namespace vertix
