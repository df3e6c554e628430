/*
 * Implements a scroll bar with two arrow buttons, a draggable thumb and a track that pages while
 * held. Arrow clicks, keys, the wheel and dragging all change the position through setPos(), which
 * clamps it and recomputes the thumb but sends nothing; the callers post the change event.
 * OnEvent() and draw() share state: the mouse handlers record what is held and where the pointer
 * aims, while draw() carries out the timed paging and stores the thumb rectangle that the next
 * mouse event is tested against. Both orientations use the same code through length() and
 * thickness().
 */
#include "vertix/gui/gui_scroll_bar.h"

#include <cmath>

#include "kqf/event.h"
#include "vertix/core/saturating_cast.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"

namespace vertix {

namespace {

// Steps of the keys and the track, added without overflow.
int32_t stepped(int32_t pos, int64_t step) {
    const int64_t v = int64_t(pos) + step;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

}  // namespace

CGUIScrollBar::CGUIScrollBar(bool horizontal, CGUIEnvironment* environment, CGUIElement* parent,
                             int32_t id, const core::rect<int32_t>& rectangle, bool noClip)
    : CGUIElement(EGUIET_SCROLL_BAR, environment, parent, id, rectangle), horizontal_(horizontal) {
    // The arrows are made before the no-clip flag is set, so they clip.
    layoutArrowButtons();
    setNotClipped(noClip);
    setTabStop(true);
    setTabOrder(-1);
    // Besides setting the position, this computes the thumb's first geometry.
    setPos(0);
}

CGUIScrollBar::~CGUIScrollBar() {
    decreaseButton_.reset();
    increaseButton_.reset();
}

int32_t CGUIScrollBar::length() const {
    return horizontal_ ? relativeRect_.getWidth() : relativeRect_.getHeight();
}

int32_t CGUIScrollBar::thickness() const {
    return horizontal_ ? relativeRect_.getHeight() : relativeRect_.getWidth();
}

// Places the thumb's centre relative to the end of the first arrow. The travel is the length less
// two arrows and the thumb, each as long as the bar is thick. A bar 200 long and 20 thick with a
// maximum of 100 has a travel of 140, so position 50 gives 10 + 50 * 1.4 = 80.
void CGUIScrollBar::updateThumb() {
    const float t = float(thickness());
    const float factor = max_ != 0 ? (float(length()) - 3.0f * t) / float(max_) : 0.0f;
    thumbCentre_ = core::truncateToInt32(t * 0.5f + float(pos_) * factor);
    thumbLength_ = thickness();
}

// The inverse of updateThumb(): 1.5 thicknesses are the first arrow plus half the thumb. On a bar
// 200 long and 20 thick with a maximum of 100, a pointer 100 from the start gives (100 - 30) / 140
// * 100 = 50. The result may lie outside 0 to max_, for example -21 at the very start, and relies
// on setPos() to clamp it.
int32_t CGUIScrollBar::posAtPointer(int32_t p) const {
    const float t = float(thickness());
    const float w = float(length()) - 3.0f * t;
    // A bar no longer than its arrows and thumb has no travel.
    if (w == 0.0f) {
        return 0;
    }
    const int32_t start =
        horizontal_ ? absoluteRect_.upperLeftCorner.x : absoluteRect_.upperLeftCorner.y;
    // The subtraction is made in 64 bits so that distant coordinates cannot overflow before the
    // conversion to float.
    const float d = float(int64_t(p) - start) - 1.5f * t;
    return core::truncateToInt32(float(max_) * (d / w));
}

// Keeps pos_ within 0 to max_; with a maximum of 0 the result is 0. No event is sent, so code that
// acts for the user must call postChanged() itself.
void CGUIScrollBar::setPos(int32_t pos) {
    pos_ = pos < 0 ? 0 : (pos < max_ ? pos : max_);
    updateThumb();
}

// Anything below 1 becomes 0, which disables both arrows. The buttons are tested because they may
// not exist yet.
void CGUIScrollBar::setMax(int32_t max) {
    max_ = max >= 1 ? max : 0;
    const bool enable = max_ > 0;
    if (decreaseButton_) {
        decreaseButton_->setEnabled(enable);
    }
    if (increaseButton_) {
        increaseButton_->setEnabled(enable);
    }
    // Applies the new limit to the current position: 80 becomes 50 when the maximum drops to 50.
    // It also refreshes the thumb, whose scale depends on max_.
    setPos(pos_);
}

// Zero and negative steps are replaced by the default, so a step set here is always positive and
// the arrows keep their direction.
void CGUIScrollBar::setSmallStep(int32_t step) {
    smallStep_ = step > 0 ? step : 10;
}

void CGUIScrollBar::setLargeStep(int32_t step) {
    largeStep_ = step > 0 ? step : 50;
}

// The arrows and thumb are derived from the bar's rectangle, so they follow the base update.
void CGUIScrollBar::updateAbsoluteRects() {
    CGUIElement::updateAbsoluteRects();
    layoutArrowButtons();
    updateThumb();
}

// Creates the arrows on the first call and only updates them afterwards, so it can run whenever
// size, skin or orientation may have changed.
void CGUIScrollBar::layoutArrowButtons() {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    Ref<IGUISpriteBank> bank = skin ? skin->getSpriteBank() : nullptr;
    const video::SColor colour =
        skin ? skin->getColor(EGDC_WINDOW_SYMBOL) : video::SColor(0xFFFFFFFFu);
    const int32_t t = thickness();
    const int32_t l = length();
    // One row per arrow, holding the member to fill and its orientation-dependent placement, so
    // that the loop below needs no cases. The pointer lets the loop create the button in the
    // member itself.
    struct SArrow {
        Ref<CGUIButton>* button;
        core::rect<int32_t> r;
        uint32_t icon;
        E_GUI_ALIGNMENT left, right, top, bottom;
    };
    const SArrow arrows[2] = {
        horizontal_ ? SArrow{&decreaseButton_,
                             {0, 0, t, t},
                             EGDI_CURSOR_LEFT,
                             EGUIA_UPPERLEFT,
                             EGUIA_UPPERLEFT,
                             EGUIA_UPPERLEFT,
                             EGUIA_LOWERRIGHT}
                    : SArrow{&decreaseButton_,
                             {0, 0, t, t},
                             EGDI_CURSOR_UP,
                             EGUIA_UPPERLEFT,
                             EGUIA_LOWERRIGHT,
                             EGUIA_UPPERLEFT,
                             EGUIA_UPPERLEFT},
        horizontal_ ? SArrow{&increaseButton_,
                             {l - t, 0, l, t},
                             EGDI_CURSOR_RIGHT,
                             EGUIA_LOWERRIGHT,
                             EGUIA_LOWERRIGHT,
                             EGUIA_UPPERLEFT,
                             EGUIA_LOWERRIGHT}
                    : SArrow{&increaseButton_,
                             {0, l - t, t, l},
                             EGDI_CURSOR_DOWN,
                             EGUIA_UPPERLEFT,
                             EGUIA_LOWERRIGHT,
                             EGUIA_LOWERRIGHT,
                             EGUIA_LOWERRIGHT},
    };
    for (const SArrow& a : arrows) {
        Ref<CGUIButton>& button = *a.button;
        if (!button) {
            button = Ref<CGUIButton>(new CGUIButton(environment_, this, -1, a.r, isNotClipped()));
            button->setSubElement(true);
            button->setTabStop(false);
        }
        // A bank can only have come from a skin, so skin is not null in here. Without a bank the
        // buttons keep the sprites they had.
        if (bank) {
            button->setSpriteBank(bank.get());
            const int32_t icon = int32_t(skin->getIcon(a.icon));
            button->setSprite(0, icon, colour, false);
            button->setSprite(1, icon, colour, false);
        }
        button->setRelativePosition(a.r);
        button->setAlignment(a.left, a.right, a.top, a.bottom);
    }
}

void CGUIScrollBar::postChanged() {
    sendGUIEvent(this, EGEK_SCROLL_BAR_CHANGED);
}

bool CGUIScrollBar::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        // Losing focus ends a drag or a held track click, even if the button release never reaches
        // the bar.
        if (e.kind == EGEK_FOCUS_LOST && e.caller == this) {
            held_ = false;
        } else if (e.kind == EGEK_BUTTON_CLICKED) {
            if (e.caller == decreaseButton_.get()) {
                setPos(stepped(pos_, -int64_t(smallStep_)));
            } else if (e.caller == increaseButton_.get()) {
                setPos(stepped(pos_, smallStep_));
            }
            // Arrow clicks post a change even when the position was already at its limit, unlike
            // dragging and the keys.
            postChanged();
            return true;
        }
        return CGUIElement::OnEvent(event);
    }
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN: {
            const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
            const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
            if (m.button != 0 || !absoluteClipRect_.isPointInside(p)) {
                return CGUIElement::OnEvent(event);
            }
            held_ = true;
            // thumbRect_ is the rectangle stored by the last draw(), so the test matches what is
            // on the screen. A press on the thumb does not move it yet; a press on the track
            // leaves the movement to draw().
            thumbGrabbed_ = thumbRect_.isPointInside(p);
            trackClicked_ = !thumbGrabbed_;
            targetPos_ = posAtPointer(horizontal_ ? p.x : p.y);
            return true;
        }
        case kqf::IET_MOUSE_BTN_UP:
        case kqf::IET_MOUSE_MOVED: {
            if (!held_) {
                return CGUIElement::OnEvent(event);
            }
            const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
            const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
            // The grab state is read before it is updated below, since it decides how this event
            // is treated.
            const bool wasGrabbed = thumbGrabbed_;
            const int32_t oldPos = pos_;
            const bool release = event.type == kqf::IET_MOUSE_BTN_UP;
            // Releasing another button does not end the hold.
            if (release && m.button == 0) {
                held_ = false;
            }
            const int32_t n = posAtPointer(horizontal_ ? p.x : p.y);
            // A grabbed thumb follows the pointer even outside the bar, and the clamp in setPos()
            // stops it at the ends.
            if (wasGrabbed) {
                setPos(n);
                if (pos_ != oldPos) {
                    postChanged();
                }
                return true;
            }
            if (!absoluteClipRect_.isPointInside(p)) {
                // Leaving the bar pauses the paging but keeps the hold, so it resumes when the
                // pointer comes back in.
                trackClicked_ = false;
                if (release) {
                    targetPos_ = n;
                }
                return true;
            }
            // With a track click held, the pointer takes hold of the thumb as soon as it is over
            // it, and from then on the thumb is dragged.
            thumbGrabbed_ = thumbRect_.isPointInside(p);
            trackClicked_ = !thumbGrabbed_;
            if (thumbGrabbed_) {
                setPos(n);
                if (pos_ != oldPos) {
                    postChanged();
                }
            } else {
                targetPos_ = n;
            }
            return true;
        }
        case kqf::IET_MOUSE_WHEEL: {
            if (environment_ == nullptr || !environment_->hasFocus(this)) {
                return CGUIElement::OnEvent(event);
            }
            const float wheel = static_cast<const kqf::MouseEvent&>(event).value;
            // The product of two 32-bit values fits in 64 bits, so nothing overflows before
            // stepped() saturates. A positive wheel value lowers the position: 1 with a small step
            // of 10 goes from 50 to 40.
            const int64_t w = core::truncateToInt32(wheel);
            setPos(stepped(getPos(), -w * smallStep_));
            postChanged();
            return true;
        }
        case kqf::IET_KEY_PRESSED: {
            const int32_t oldPos = pos_;
            switch (static_cast<const kqf::KeyEvent&>(event).keyCode) {
                case 36:  // up
                case 39:  // left
                    setPos(stepped(pos_, -int64_t(smallStep_)));
                    break;
                case 37:  // right
                case 38:  // down
                    setPos(stepped(pos_, smallStep_));
                    break;
                case 89:  // home
                    setPos(0);
                    break;
                case 90:  // end
                    setPos(max_);
                    break;
                case 91:  // page up
                    setPos(stepped(pos_, -int64_t(largeStep_)));
                    break;
                case 92:  // page down
                    setPos(stepped(pos_, largeStep_));
                    break;
                default:
                    return CGUIElement::OnEvent(event);
            }
            // Keys post only a real change, yet the key counts as handled even at the end of the
            // range.
            if (pos_ != oldPos) {
                postChanged();
            }
            return true;
        }
        default:
            return CGUIElement::OnEvent(event);
    }
}

void CGUIScrollBar::draw() {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!isVisible() || !skin) {
        return;
    }
    // A held track click walks toward the pointer a large step at a time.
    if (held_ && trackClicked_ && !thumbGrabbed_) {
        const uint64_t now = environment_->realTime();
        // Allows one step per interval of more than 200 units of realTime(), however often the bar
        // is drawn.
        if (now > lastStepTime_ + 200) {
            lastStepTime_ = now;
            const int32_t old = pos_;
            // Whole steps are taken while the target is at least one away, then the position lands
            // on it exactly: from 0 towards 120 with a large step of 50 it goes 50, 100, 120. The
            // 64-bit sums keep the comparison from overflowing.
            if (int64_t(targetPos_) >= int64_t(old) + largeStep_) {
                setPos(stepped(old, largeStep_));
            } else if (int64_t(targetPos_) <= int64_t(old) - largeStep_) {
                setPos(stepped(old, -int64_t(largeStep_)));
            } else {
                setPos(targetPos_);
            }
            if (pos_ != old) {
                postChanged();
            }
        }
    }
    // Starts as the whole bar, which is painted as the track, and is then narrowed to the thumb.
    // This comes after the paging so that the thumb appears at its new position. With a maximum of
    // 0 it stays the whole bar.
    thumbRect_ = absoluteRect_;
    skin->draw2DRectangle(this, skin->getColor(EGDC_SCROLLBAR), thumbRect_, &absoluteClipRect_);
    if (max_ != 0) {
        // thumbCentre_ counts from the end of the first arrow, hence the added thickness. A centre
        // of 80 on a bar 20 thick starts the thumb at 90 and ends it at 110, measured from the
        // bar's start.
        const int32_t start =
            thumbCentre_ +
            (horizontal_ ? absoluteRect_.upperLeftCorner.x : absoluteRect_.upperLeftCorner.y) +
            thickness() - thumbLength_ / 2;
        if (horizontal_) {
            thumbRect_.upperLeftCorner.x = start;
            thumbRect_.lowerRightCorner.x = start + thumbLength_;
        } else {
            thumbRect_.upperLeftCorner.y = start;
            thumbRect_.lowerRightCorner.y = start + thumbLength_;
        }
        skin->drawButtonPane(this, thumbRect_, &absoluteClipRect_);
    }
    CGUIElement::draw();
}

void CGUIScrollBar::serializeAttributes(io::IAttributes* out,
                                        io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addBool("Horizontal", horizontal_, false);
    out->addInt("Value", pos_, false);
    out->addInt("Max", max_, false);
    out->addInt("SmallStep", smallStep_, false);
    out->addInt("LargeStep", largeStep_, false);
}

void CGUIScrollBar::deserializeAttributes(io::IAttributes* in,
                                          io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    // The orientation is restored before the position because the thumb's geometry depends on it.
    horizontal_ = in->getBool("Horizontal");
    // The maximum first, so that the stored position survives the clamp.
    setMax(in->getInt("Max"));
    setPos(in->getInt("Value"));
    setSmallStep(in->getInt("SmallStep"));
    setLargeStep(in->getInt("LargeStep"));
    // The arrows may have been placed for the former orientation, so their rectangles, icons and
    // alignment are set again.
    layoutArrowButtons();
}

}  // namespace vertix
