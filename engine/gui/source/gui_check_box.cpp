#include "vertix/gui/gui_check_box.h"

#include "kqf/event.h"
#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"

namespace vertix {

namespace {

bool isCheckBoxActivationKey(int32_t key) {
    return key == CGUIButton::kActivateKey || key == CGUIButton::kReturnKey;
}

}  // namespace

CGUICheckBox::CGUICheckBox(bool checked, CGUIEnvironment* environment, CGUIElement* parent,
                           int32_t id, const core::rect<int32_t>& rectangle)
    : IGUICheckBox(EGUIET_CHECK_BOX, environment, parent, id, rectangle), checked_(checked) {
    setTabStop(true);
    setTabOrder(-1);
}

core::rect<int32_t> CGUICheckBox::boxRect(int32_t width) const {
    const int32_t left = absoluteRect_.upperLeftCorner.x;
    const int32_t top =
        absoluteRect_.upperLeftCorner.y +
        (absoluteRect_.lowerRightCorner.y - width - absoluteRect_.upperLeftCorner.y) / 2;
    return {left, top, left + width, top + width};
}

bool CGUICheckBox::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        if (e.kind == EGEK_FOCUS_LOST && e.caller == this) {
            pressed_ = false;
        }
        return CGUIElement::OnEvent(event);
    }
    switch (event.type) {
        case kqf::IET_KEY_PRESSED:
        case kqf::IET_KEY_RELEASED: {
            const int32_t key = static_cast<const kqf::KeyEvent&>(event).keyCode;
            const bool press = event.type == kqf::IET_KEY_PRESSED;
            if (press && isCheckBoxActivationKey(key)) {
                pressed_ = true;
                return true;
            }
            if (pressed_ && press && key == CGUIButton::kCancelKey) {
                pressed_ = false;
                return true;
            }
            if (pressed_ && !press && isCheckBoxActivationKey(key)) {
                pressed_ = false;
                if (parent_ != nullptr) {
                    checked_ = !checked_;
                    sendGUIEvent(this, EGEK_CHECK_BOX_CHANGED);
                }
                return true;
            }
            return CGUIElement::OnEvent(event);
        }
        case kqf::IET_MOUSE_BTN_DOWN:
        case kqf::IET_MOUSE_BTN_UP: {
            const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
            if (m.button != 0) {
                return CGUIElement::OnEvent(event);
            }
            if (event.type == kqf::IET_MOUSE_BTN_DOWN) {
                pressed_ = true;
                checkTime_ = environment_ != nullptr ? environment_->now() : 0;
                if (environment_ != nullptr) {
                    environment_->setFocus(this);
                }
                return true;
            }
            const bool wasPressed = pressed_;
            Ref<CGUICheckBox> self(this);
            if (environment_ != nullptr) {
                environment_->removeFocus(this);
            }
            pressed_ = false;
            const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
            if (wasPressed && parent_ != nullptr && absoluteClipRect_.isPointInside(p)) {
                checked_ = !checked_;
                sendGUIEvent(this, EGEK_CHECK_BOX_CHANGED);
            }
            return true;
        }
        default:
            return CGUIElement::OnEvent(event);
    }
}

void CGUICheckBox::draw() {
    if (!isVisible()) {
        return;
    }
    if (Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr) {
        const int32_t w = skin->getSize(EGDS_CHECK_BOX_WIDTH);
        const core::rect<int32_t> box = boxRect(w);
        skin->drawSunkenPane(
            this, skin->getColor(pressed_ || !isEnabled() ? EGDC_3D_FACE : EGDC_ACTIVE_CAPTION),
            false, true, box, &absoluteClipRect_);
        if (checked_) {
            const core::vector2d<int32_t> centre(
                (box.upperLeftCorner.x + box.lowerRightCorner.x) / 2,
                (box.upperLeftCorner.y + box.lowerRightCorner.y) / 2);
            skin->drawIcon(this, EGDI_CHECK_BOX_CHECKED, centre, checkTime_, environment_->now(),
                           false, &absoluteClipRect_);
        }
        if (!text_.empty()) {
            core::rect<int32_t> r = absoluteRect_;
            r.upperLeftCorner.x += w + 5;
            if (Ref<IGUIFont> font = skin->getFont(EGDF_DEFAULT)) {
                font->draw(text_.c_str(), r, skin->getColor(EGDC_BUTTON_TEXT), false, true,
                           &absoluteClipRect_);
            }
        }
    }
    CGUIElement::draw();
}

void CGUICheckBox::serializeAttributes(io::IAttributes* out,
                                       io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addBool("Checked", checked_, false);
}

void CGUICheckBox::deserializeAttributes(io::IAttributes* in,
                                         io::SAttributeReadWriteOptions* options) {
    checked_ = in->getBool("Checked");
    CGUIElement::deserializeAttributes(in, options);
}

}  // namespace vertix
