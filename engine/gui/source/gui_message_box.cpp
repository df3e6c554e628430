/*
 * Implements a message box window that turns button clicks and shortcut keys into a single answer
 * event, and a modal screen that holds focus and input for its children. The box's
 * layoutContents() builds or rebuilds the text and buttons from buttonFlags_ and messageText_, so
 * it runs after construction and after attributes are read. OnEvent() then matches events against
 * the button slots that layout filled, sends the answer and takes the box out of its parent. The
 * modal screen removes itself once its last child has gone, and draws a brief flash round its
 * children when input tries to go elsewhere.
 */
#include "vertix/gui/gui_message_box.h"

#include <cmath>

#include "kqf/event.h"
#include "vertix/core/saturating_cast.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"

namespace vertix {

namespace {

// Without a skin the layout takes the first skin type's sizes.
constexpr int32_t kSkinlessMessageButtonWidth = 80;
constexpr int32_t kSkinlessButtonHeight = 30;
constexpr int32_t kSkinlessWindowButtonWidth = 15;

}  // namespace

CGUIMessageBox::CGUIMessageBox(CGUIEnvironment* environment, const wchar_t* caption,
                               const wchar_t* message, int32_t flags, CGUIElement* parent,
                               int32_t id, const core::rect<int32_t>& rectangle)
    : CGUIWindow(environment, parent, id, rectangle),
      buttonFlags_(flags),
      messageText_(message != nullptr ? message : L"") {
    type_ = EGUIET_MESSAGE_BOX;
    if (environment_ != nullptr) {
        environment_->setFocus(nullptr);
    }
    if (Ref<CGUIButton> restore = getTitleRestoreButton()) {
        restore->removeFromParent();
    }
    if (Ref<CGUIButton> minimise = getTitleMinimizeButton()) {
        minimise->removeFromParent();
    }
    if (caption != nullptr) {
        setText(caption);
    }
    // Focus must be on the box before layoutContents() runs, because layout hands focus on to the
    // first button only if the box holds it.
    if (environment_ != nullptr) {
        environment_->setFocus(this);
    }
    layoutContents();
}

CGUIMessageBox::~CGUIMessageBox() = default;

// Maps a flag to the member holding its button. Any value other than the first three gets the No
// slot, so the result is never null and can be dereferenced without a test.
Ref<CGUIButton>* CGUIMessageBox::buttonSlot(int32_t flag) {
    switch (flag) {
        case kOkay:
            return &okayButton_;
        case kCancel:
            return &cancelButton_;
        case kYes:
            return &yesButton_;
        default:
            return &noButton_;
    }
}

// Returns null when the box does not show that button, since layoutContents() empties the slots of
// unset flags. The cast only serves to share buttonSlot() between const and non-const callers.
CGUIButton* CGUIMessageBox::getButton(int32_t flag) const {
    return const_cast<CGUIMessageBox*>(this)->buttonSlot(flag)->get();
}

// Can be run repeatedly: existing text and buttons are moved and relabelled, not created again.
// The order matters, because the text height has to be measured before the box height and the
// button row can be computed from it.
void CGUIMessageBox::layoutContents() {
    if (environment_ == nullptr || parent_ == nullptr) {
        return;
    }
    Ref<IGUISkin> skin = environment_->getSkin();
    const int32_t bh = skin ? skin->getSize(EGDS_BUTTON_HEIGHT) : kSkinlessButtonHeight;
    const int32_t bw = skin ? skin->getSize(EGDS_BUTTON_WIDTH) : kSkinlessMessageButtonWidth;
    const int32_t gap = skin ? skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) : kSkinlessWindowButtonWidth;
    const int32_t th = gap + 2;
    const int32_t cw = absoluteClipRect_.getWidth();
    const int32_t ch = absoluteClipRect_.getHeight();
    // With a button height of 30, a button width of 80 and a gap of 15, th is 17, so the text
    // starts at (40, 32) and ends 40 short of the clip width. The bottom edge is provisional and
    // is replaced below by the measured text height.
    const core::rect<int32_t> message(bw / 2, th + bh / 2, cw - bw + bw / 2,
                                      ch - 3 * bh + th + bh / 2);
    if (textElement_) {
        textElement_->setRelativePosition(message);
        textElement_->setText(messageText_.c_str());
    } else {
        textElement_ = environment_->addStaticText(messageText_.c_str(), message, false, false,
                                                   this, -1, false);
        textElement_->setWordWrap(true);
        textElement_->setSubElement(true);
    }
    const int32_t textHeight = textElement_->getTextHeight();
    const core::rect<int32_t>& tr = textElement_->getRelativePosition();
    textElement_->setRelativePosition({tr.upperLeftCorner.x, tr.upperLeftCorner.y,
                                       tr.lowerRightCorner.x, tr.upperLeftCorner.y + textHeight});

    // The 2.5 button heights are half above the text, half below it, one for the buttons and half
    // under them. For a text 20 high and buttons 30 high this gives 20 + 17 + 75 = 112.
    const int32_t height = core::saturateToInt32(
        int64_t(textHeight) + th + core::truncateToInt32(std::floor(2.5f * static_cast<float>(bh))));
    // Centres the box vertically in its parent, while the left and right edges stay as they were.
    // In a parent 600 high, a box of 112 starts at 244. The sums are made in 64 bits and saturated
    // so that extreme sizes cannot overflow.
    const int32_t y1 = core::saturateToInt32(
        (int64_t(parent_->getAbsolutePosition().getHeight()) - height) / 2);
    setRelativePosition(
        {relativeRect_.upperLeftCorner.x, y1, relativeRect_.lowerRightCorner.x,
         core::saturateToInt32(int64_t(y1) + height)});

    int32_t n = 0;
    for (int32_t flag : {kOkay, kCancel, kYes, kNo}) {
        n += (buttonFlags_ & flag) != 0;
    }
    const int32_t step = gap + bw;
    core::rect<int32_t> r;
    // Each shown button takes its width plus one gap. Two buttons of 80 with gaps of 15 in a width
    // of 500 start at (500 - 190) / 2 = 155, and the second at 250.
    r.upperLeftCorner.x = (absoluteClipRect_.getWidth() - n * step) / 2;
    r.upperLeftCorner.y = th + bh / 2 + bh / 2 + textHeight;
    r.lowerRightCorner.x = r.upperLeftCorner.x + bw;
    r.lowerRightCorner.y = r.upperLeftCorner.y + bh;
    CGUIButton* focusTarget = nullptr;
    // Must stay in the same order as the flag list in the loop below, because k indexes it. That
    // is why k also advances for buttons that are not shown.
    const uint32_t texts[] = {EGDT_MSG_BOX_OK, EGDT_MSG_BOX_CANCEL, EGDT_MSG_BOX_YES,
                              EGDT_MSG_BOX_NO};
    int k = 0;
    for (int32_t flag : {kOkay, kCancel, kYes, kNo}) {
        Ref<CGUIButton>& button = *buttonSlot(flag);
        if ((buttonFlags_ & flag) != 0) {
            if (button) {
                button->setRelativePosition(r);
            } else {
                button = environment_->addButton(r, this, -1);
                button->setSubElement(true);
            }
            button->setText(skin ? skin->getDefaultText(texts[k]) : L"");
            r = r + core::vector2d<int32_t>(step, 0);
            if (focusTarget == nullptr) {
                focusTarget = button.get();
            }
        } else if (button) {
            // Emptying the slot as well as detaching the button matters: OnEvent() and getButton()
            // take a filled slot to mean that the button is on offer.
            button->removeFromParent();
            button = Ref<CGUIButton>();
        }
        ++k;
    }
    // A new layout does not take focus from another element; it is passed on only when the box
    // itself has it.
    if (focusTarget != nullptr && environment_->hasFocus(this)) {
        environment_->setFocus(focusTarget);
    }
}

bool CGUIMessageBox::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIWindow::OnEvent(event);
    }
    // Keeps the box alive to the end of the method, since a receiver of the answer or
    // removeFromParent() may drop the last other reference.
    Ref<CGUIMessageBox> self(this);
    E_GUI_EVT_KIND answer = EGEK_NONE;
    Ref<CGUIButton> close = getTitleCloseButton();
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        if (e.kind == EGEK_BUTTON_CLICKED) {
            // The slot is tested before the comparison so that an empty slot cannot match an event
            // whose caller is null.
            if (okayButton_ && e.caller == okayButton_.get()) {
                answer = EGEK_MESSAGE_BOX_OK;
            } else if ((cancelButton_ && e.caller == cancelButton_.get()) ||
                       (close && e.caller == close.get())) {
                answer = EGEK_MESSAGE_BOX_CANCEL;
            } else if (yesButton_ && e.caller == yesButton_.get()) {
                answer = EGEK_MESSAGE_BOX_YES;
            } else if (noButton_ && e.caller == noButton_.get()) {
                answer = EGEK_MESSAGE_BOX_NO;
            }
        }
    } else if (event.type == kqf::IET_KEY_PRESSED) {
        // A key press only shows the button as pressed and sets shortcutDown_; the answer is given
        // on release. This leaves time to back out with Escape.
        const int32_t key = static_cast<const kqf::KeyEvent&>(event).keyCode;
        CGUIButton* press = nullptr;
        if (key == kKeyReturn) {
            press = okayButton_.get();
        } else if (key == kKeyY) {
            press = yesButton_.get();
        } else if (key == kKeyN) {
            press = noButton_.get();
        } else if (key == kKeyEscape) {
            // Escape during a held shortcut withdraws it. After Return then Escape, shortcutDown_
            // is false, so releasing either key gives no answer and the box stays open.
            if (shortcutDown_) {
                for (CGUIButton* b : {okayButton_.get(), yesButton_.get(), noButton_.get()}) {
                    if (b != nullptr) {
                        b->setPressed(false);
                    }
                }
                shortcutDown_ = false;
            } else if (cancelButton_) {
                press = cancelButton_.get();
            } else if (close && close->isVisible()) {
                press = close.get();
            }
        }
        if (press != nullptr) {
            press->setPressed(true);
            shortcutDown_ = true;
        }
    } else if (event.type == kqf::IET_KEY_RELEASED && shortcutDown_) {
        const int32_t key = static_cast<const kqf::KeyEvent&>(event).keyCode;
        if (key == kKeyReturn && okayButton_) {
            answer = EGEK_MESSAGE_BOX_OK;
        } else if (key == kKeyEscape && (cancelButton_ || close)) {
            answer = EGEK_MESSAGE_BOX_CANCEL;
        } else if (key == kKeyY && yesButton_) {
            answer = EGEK_MESSAGE_BOX_YES;
        } else if (key == kKeyN && noButton_) {
            answer = EGEK_MESSAGE_BOX_NO;
        }
    }
    // Key presses that merely set a shortcut also come through here, so the base window still sees
    // them.
    if (answer == EGEK_NONE) {
        return CGUIWindow::OnEvent(event);
    }
    // The answer is sent while the box still has its parent; only afterwards is it detached.
    sendGUIEvent(this, answer);
    removeFromParent();
    return true;
}

void CGUIMessageBox::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    // The flags are written as four named booleans, so stored data does not depend on the numeric
    // values of the flags.
    out->addBool("OkayButton", (buttonFlags_ & kOkay) != 0, false);
    out->addBool("CancelButton", (buttonFlags_ & kCancel) != 0, false);
    out->addBool("YesButton", (buttonFlags_ & kYes) != 0, false);
    out->addBool("NoButton", (buttonFlags_ & kNo) != 0, false);
    out->addStringW("MessageText", messageText_.c_str(), false);
}

void CGUIMessageBox::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options) {
    buttonFlags_ = (in->getBool("OkayButton") ? kOkay : 0) |
                   (in->getBool("CancelButton") ? kCancel : 0) |
                   (in->getBool("YesButton") ? kYes : 0) | (in->getBool("NoButton") ? kNo : 0);
    messageText_ = in->getStringW("MessageText");
    CGUIElement::deserializeAttributes(in, options);
    // Layout comes last because it needs the flags, the text and the rectangle in their restored
    // state.
    layoutContents();
}

// The parent must not be null, as its size is read at once to cover it completely.
CGUIModalScreen::CGUIModalScreen(CGUIEnvironment* environment, CGUIElement* parent, int32_t id)
    : CGUIElement(EGUIET_MODAL_SCREEN, environment, parent, id,
                  {0, 0, parent->getAbsolutePosition().getWidth(),
                   parent->getAbsolutePosition().getHeight()}) {
    // The left and top edges are tied to the parent's upper left and the right and bottom edges to
    // its lower right, so the screen keeps covering a parent that is resized.
    setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    setTabGroup(true);
}

uint32_t CGUIModalScreen::now() const {
    return environment_ != nullptr ? environment_->now() : 0;
}

void CGUIModalScreen::addChild(CGUIElement* child) {
    CGUIElement::addChild(child);
    // The parent is checked because the base call may not have taken the child; focus goes only to
    // one that really belongs to this screen.
    if (environment_ != nullptr && child != nullptr && child->getParent() == this) {
        environment_->setFocus(child);
    }
}

void CGUIModalScreen::removeChild(CGUIElement* child) {
    // Leaving the parent may release the screen's last reference.
    Ref<CGUIModalScreen> self(this);
    CGUIElement::removeChild(child);
    if (children_.empty()) {
        removeFromParent();
    }
}

bool CGUIModalScreen::OnEvent(kqf::CoreEvent& event) {
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        switch (e.kind) {
            case EGEK_FOCUS_LOST:
                // Focus moving to something inside the screen is ordinary and is passed on. Any
                // other move starts the flash and is reported as handled.
                if (isAncestorOf(e.element)) {
                    return CGUIElement::OnEvent(event);
                }
                flashStartTime_ = now();
                return true;
            case EGEK_CLOSED:
                return CGUIElement::OnEvent(event);
            case EGEK_FOCUSED:
                // Focus gained by an element outside the screen is pulled back here.
                if (!isAncestorOf(e.caller) && environment_ != nullptr) {
                    environment_->setFocus(this);
                }
                return false;
            default:
                // The base result is dropped on purpose of the return below: whatever the children
                // made of the event, it is reported as handled, as is the input at the end of this
                // method.
                CGUIElement::OnEvent(event);
                return true;
        }
    }
    if (event.type == kqf::IET_MOUSE_BTN_DOWN &&
        static_cast<const kqf::MouseEvent&>(event).button == 0) {
        flashStartTime_ = now();
    }
    CGUIElement::OnEvent(event);
    return true;
}

void CGUIModalScreen::draw() {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin) {
        return;
    }
    const uint32_t t = now();
    // The unsigned difference stays right when the clock wraps. The on and off phases come from
    // the clock itself, not from the start of the flash: with a start of 1000, time 1055 draws
    // (1055 / 70 = 15, odd) and 1120 does not (16, even).
    if (t - flashStartTime_ <= 299u && (t / 70u) % 2u == 1u) {
        for (CGUIElement* child : children_) {
            if (!child->isVisible()) {
                continue;
            }
            // The rectangle is one pixel larger than the child on each side and is drawn before
            // the base draw, so it can show as a rim.
            core::rect<int32_t> r = child->getAbsolutePosition();
            r.upperLeftCorner.x -= 1;
            r.upperLeftCorner.y -= 1;
            r.lowerRightCorner.x += 1;
            r.lowerRightCorner.y += 1;
            skin->draw2DRectangle(this, skin->getColor(EGDC_3D_HIGH_LIGHT), r, &absoluteClipRect_);
        }
    }
    CGUIElement::draw();
}

}  // namespace vertix
