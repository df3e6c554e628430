/*
 * Builds a window with three title-bar buttons, closes and drags it in answer to events, and draws
 * its frame and caption beneath its children. The constructor makes the buttons as children of the
 * window, and OnEvent recognises a close by comparing the caller of a click with the stored close
 * button. A drag lives in two fields: a press of button 0 sets moving_ and grabPoint_, each
 * accepted mouse move shifts the window, and a release or a lost focus ends it. Events the window
 * has no use for go on to CGUIElement::OnEvent.
 */
#include "vertix/gui/gui_window.h"

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"

namespace vertix {

CGUIWindow::CGUIWindow(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                       const core::rect<int32_t>& rectangle)
    : CGUIElement(EGUIET_WINDOW, environment, parent, id, rectangle) {
    // Both the environment and its skin may be missing; the size, colour and tooltip texts then
    // come from the fallbacks here.
    Ref<IGUISkin> skin = environment != nullptr ? environment->getSkin() : nullptr;
    const int32_t bw = skin ? skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) : 15;
    Ref<IGUISpriteBank> bank = skin ? skin->getSpriteBank() : nullptr;
    const video::SColor colour =
        skin ? skin->getColor(EGDC_WINDOW_SYMBOL) : video::SColor(0xFFFFFFFFu);
    const int32_t w = relativeRect_.getWidth();
    const auto text = [&](uint32_t kind, const wchar_t* fallback) {
        return skin ? skin->getDefaultText(kind) : fallback;
    };
    struct SButton {
        Ref<CGUIButton>* button;
        int32_t x1;
        const wchar_t* toolTip;
        uint32_t icon;
        bool visible;
    };
    // The buttons are laid out from the right edge: 4 pixels of margin, then 2 between neighbours.
    // With w = 200 and bw = 15, close starts at 181, restore at 164 and minimize at 147.
    const int32_t closeX = w - bw - 4;
    const int32_t restoreX = closeX - (bw + 2);
    const int32_t minimizeX = restoreX - (bw + 2);
    const SButton buttons[3] = {
        {&closeButton_, closeX, text(EGDT_WINDOW_CLOSE, L"Close"), EGDI_WINDOW_CLOSE, true},
        {&restoreButton_, restoreX, text(EGDT_WINDOW_RESTORE, L"Restore"), EGDI_WINDOW_RESTORE,
         false},
        {&minimizeButton_, minimizeX, text(EGDT_WINDOW_MINIMIZE, L"Minimize"), EGDI_WINDOW_MINIMIZE,
         false},
    };
    for (const SButton& b : buttons) {
        const core::rect<int32_t> r(b.x1, 3, b.x1 + bw, bw + 3);
        // Without an environment the button is constructed directly, so its caption and tooltip
        // are set by hand just below.
        Ref<CGUIButton> button = environment != nullptr
                                     ? environment->addButton(r, this, -1, L"", b.toolTip)
                                     : Ref<CGUIButton>(new CGUIButton(nullptr, this, -1, r));
        if (environment == nullptr) {
            button->setText(L"");
            button->setToolTipText(b.toolTip);
        }
        button->setVisible(b.visible);
        button->setSubElement(true);
        button->setTabStop(false);
        button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        // A bank can only come from a skin, so skin is not null in this block. The bank has to be
        // set before the sprites, because a button without one ignores setSprite. States 0 and 1
        // share one icon.
        if (bank) {
            button->setSpriteBank(bank.get());
            const int32_t icon = int32_t(skin->getIcon(b.icon));
            button->setSprite(0, icon, colour, false);
            button->setSprite(1, icon, colour, false);
        }
        *b.button = button;
    }
    setTabGroup(true);
    setTabStop(true);
    setTabOrder(-1);
}

CGUIWindow::~CGUIWindow() {
    restoreButton_.reset();
    minimizeButton_.reset();
    closeButton_.reset();
}

bool CGUIWindow::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        if (e.kind == EGEK_BUTTON_CLICKED && e.caller == closeButton_.get()) {
            // The parent may keep the window by consuming its close.
            if (parent_ != nullptr && sendGUIEvent(this, EGEK_CLOSED)) {
                return true;
            }
            // Removal may drop the last reference from outside, so this one keeps the window alive
            // until the function returns.
            Ref<CGUIWindow> self(this);
            removeFromParent();
            return true;
        }
        // Focus on the window or on a descendant raises it among its siblings; the event still
        // goes on to the base class.
        if (e.kind == EGEK_FOCUSED && parent_ != nullptr &&
            (e.caller == this || isAncestorOf(e.caller))) {
            parent_->bringToFront(this);
        } else if (e.kind == EGEK_FOCUS_LOST) {
            moving_ = false;
        }
        return CGUIElement::OnEvent(event);
    }
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN:
        case kqf::IET_MOUSE_BTN_UP: {
            const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
            if (m.button != 0) {
                return CGUIElement::OnEvent(event);
            }
            if (event.type == kqf::IET_MOUSE_BTN_UP) {
                // A release of button 0 is consumed even when no drag was under way.
                moving_ = false;
                return true;
            }
            grabPoint_ = {kqf::PositionX(m.position), kqf::PositionY(m.position)};
            moving_ = true;
            if (parent_ != nullptr) {
                parent_->bringToFront(this);
            }
            return true;
        }
        case kqf::IET_MOUSE_MOVED: {
            if (!moving_) {
                return CGUIElement::OnEvent(event);
            }
            const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
            const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
            if (parent_ != nullptr) {
                // Strictly inside the parent, or the drag waits.
                const core::rect<int32_t>& r = parent_->getAbsolutePosition();
                // Points on the parent's edge count as outside. grabPoint_ stays as it was, so
                // when the pointer comes back the window catches up by the whole distance in one
                // step.
                if (p.x <= r.upperLeftCorner.x || p.y <= r.upperLeftCorner.y ||
                    p.x >= r.lowerRightCorner.x || p.y >= r.lowerRightCorner.y) {
                    return true;
                }
            }
            moveBy({p.x - grabPoint_.x, p.y - grabPoint_.y});
            // Each move is measured from the last accepted point. Grabbed at (50, 10), a pointer
            // at (53, 12) shifts the window by (3, 2); without this update the next move would add
            // that distance again.
            grabPoint_ = p;
            return true;
        }
        default:
            return CGUIElement::OnEvent(event);
    }
}

void CGUIWindow::draw() {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    // Without a skin the children are not drawn either, since the base draw at the end is skipped.
    if (!isVisible() || !skin) {
        return;
    }
    core::rect<int32_t> r = skin->drawWindowBackground(
        this, true, skin->getColor(EGDC_ACTIVE_BORDER), absoluteRect_, &absoluteClipRect_);
    if (!text_.empty()) {
        r.upperLeftCorner.x += skin->getSize(EGDS_TEXT_DISTANCE_X);
        r.upperLeftCorner.y += skin->getSize(EGDS_TEXT_DISTANCE_Y);
        // With a button width of 15 the caption's right edge moves in by 10 pixels.
        r.lowerRightCorner.x = r.lowerRightCorner.x + 5 - skin->getSize(EGDS_WINDOW_BUTTON_WIDTH);
        if (Ref<IGUIFont> font = skin->getFont(EGDF_WINDOW)) {
            font->draw(text_.c_str(), r, skin->getColor(EGDC_ACTIVE_CAPTION), false, true,
                       &absoluteClipRect_);
        }
    }
    CGUIElement::draw();
}

}  // namespace vertix
