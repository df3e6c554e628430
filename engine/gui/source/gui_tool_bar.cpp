#include "vertix/gui/gui_tool_bar.h"

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/video/texture.h"

namespace vertix {

namespace {

// The first skin type's menu height, for a bar made without a skin.
constexpr int32_t kSkinlessToolBarHeight = 30;

}  // namespace

CGUIToolBar::CGUIToolBar(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                         const core::rect<int32_t>& rectangle)
    : CGUIElement(EGUIET_TOOL_BAR, environment, parent, id, rectangle) {
    int32_t y = 0;
    int32_t pw = 100;
    if (parent != nullptr) {
        pw = parent->getAbsolutePosition().getWidth();
        for (const CGUIElement* c : parent->getChildren()) {
            const core::rect<int32_t>& r = c->getAbsolutePosition();
            if (r.upperLeftCorner.x == 0 && r.lowerRightCorner.x == pw &&
                r.upperLeftCorner.y <= y) {
                y = r.lowerRightCorner.y;
            }
        }
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    const int32_t h = skin ? skin->getSize(EGDS_MENU_HEIGHT) : kSkinlessToolBarHeight;
    setRelativePosition({0, y, pw, y + h});
}

Ref<CGUIButton> CGUIToolBar::addToolButton(int32_t id, const wchar_t* text,
                                           const wchar_t* toolTipText, video::ITexture* picture,
                                           video::ITexture* pressedPicture, bool pushButton,
                                           bool useAlphaChannel) {
    int32_t w = 0;
    int32_t h = 0;
    if (picture != nullptr) {
        w = static_cast<int32_t>(picture->getWidth());
        h = static_cast<int32_t>(picture->getHeight());
    } else if (text != nullptr && environment_ != nullptr) {
        // A button without a picture would otherwise be empty and restart
        // the row; it takes its caption's size instead.
        Ref<IGUISkin> skin = environment_->getSkin();
        if (Ref<IGUIFont> font = skin ? skin->getFont(EGDF_DEFAULT) : nullptr) {
            const core::dimension2d<int32_t> d = font->getDimension(text);
            w = d.width;
            h = d.height;
        }
    }
    const core::rect<int32_t> r(nextButtonX_ + 3, 2, nextButtonX_ + w + 11, h + 8);
    nextButtonX_ += w + 11;
    Ref<CGUIButton> button(new CGUIButton(environment_, this, id, r, false));
    if (text != nullptr) {
        button->setText(text);
    }
    if (toolTipText != nullptr) {
        button->setToolTipText(toolTipText);
    }
    if (picture != nullptr) {
        button->setImage(picture);
    }
    if (pressedPicture != nullptr) {
        button->setPressedImage(pressedPicture);
    }
    if (pushButton) {
        button->setPushButton(true);
    }
    if (useAlphaChannel) {
        button->setUseAlphaChannel(true);
    }
    return button;
}

void CGUIToolBar::updateAbsoluteRects() {
    if (parent_ != nullptr) {
        desiredRect_.upperLeftCorner.x = 0;
        desiredRect_.lowerRightCorner.x = parent_->getAbsolutePosition().getWidth();
    }
    CGUIElement::updateAbsoluteRects();
}

bool CGUIToolBar::OnEvent(kqf::CoreEvent& event) {
    if (isEnabled() && event.type == kqf::IET_MOUSE_BTN_DOWN) {
        const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
        if (m.button == 0 && absoluteClipRect_.isPointInside(
                                 {kqf::PositionX(m.position), kqf::PositionY(m.position)})) {
            return true;
        }
    }
    return CGUIElement::OnEvent(event);
}

void CGUIToolBar::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin) {
        return;
    }
    skin->drawToolBar(this, absoluteRect_, &absoluteClipRect_);
    CGUIElement::draw();
}

}  // namespace vertix
