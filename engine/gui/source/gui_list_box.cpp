/*
 * Keeps a list of text rows with optional icons and colours, lets the user pick one by mouse,
 * arrow keys or typing, and draws the rows in view. Changes to the items go through
 * updateItemHeight(), which derives the content height and sets up the scroll bar; rows have one
 * common height, so positions and indices convert by multiplying or dividing. The selection is an
 * index, with -1 for none. OnEvent() moves it, scrolls it into view if autoScroll_ is set, and
 * reports it to the parent through GUI events. Drawing reads the same selection, scroll position
 * and row height.
 */
#include "vertix/gui/gui_list_box.h"

#include "gui_stored_count.h"

#include <algorithm>
#include <cwctype>

#include "kqf/event.h"
#include "vertix/core/saturating_cast.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"

namespace vertix {

namespace {

// Without a skin the scroll bar still needs a thickness.
constexpr int32_t kSkinlessScrollBarSize = 14;

struct SColorLabels {
    const char* use;
    const char* color;
    E_GUI_SKIN_COLOR skinColor;
};

// Indexed by E_LIST_ITEM_COLOR, so the rows must stay in the order of that enum. The two strings
// are key prefixes for stored attributes; changing one makes earlier saved colours unreadable.
constexpr SColorLabels kColorLabels[ELIC_COUNT] = {
    {"UseColText", "ColText", EGDC_BUTTON_TEXT},
    {"UseColTextHl", "ColTextHl", EGDC_HIGH_LIGHT_TEXT},
    {"UseColIcon", "ColIcon", EGDC_ICON},
    {"UseColIconHl", "ColIconHl", EGDC_ICON_HIGH_LIGHT},
};

// Builds the numbered key shared by saving and loading, for example "text" and 3 give "text3".
std::string listBoxItemKey(const char* prefix, size_t i) {
    return prefix + std::to_string(i);
}

// The type-ahead compares letters without their case; identical characters
// always match.
bool startsWith(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (text[i] != prefix[i] && std::towlower(static_cast<wint_t>(text[i])) !=
                                        std::towlower(static_cast<wint_t>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Row arithmetic is done in 64 bits and narrowed here, so a product such as 3000000000 becomes
// 2147483647 instead of wrapping to a negative number.
int32_t clampedToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

CGUIListBox::CGUIListBox(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                         const core::rect<int32_t>& rectangle, bool clip, bool drawBack,
                         bool moveOverSelect)
    : CGUIElement(EGUIET_LIST_BOX, environment, parent, id, rectangle),
      drawBack_(drawBack),
      moveOverSelect_(moveOverSelect) {
    const int32_t s = scrollBarSize();
    const int32_t w = relativeRect_.getWidth();
    const int32_t h = relativeRect_.getHeight();
    // The bar sits on the right edge inside the box: with a width of 200 and a bar size of 14 it
    // spans 186 to 200. It starts hidden, and updateItemHeight() shows it once the rows no longer
    // fit.
    scrollBar_ =
        Ref<CGUIScrollBar>(new CGUIScrollBar(false, environment, this, 0, {w - s, 0, w, h}, !clip));
    scrollBar_->setSubElement(true);
    scrollBar_->setTabStop(false);
    scrollBar_->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    scrollBar_->setVisible(false);
    scrollBar_->setPos(0);
    setNotClipped(!clip);
    setTabStop(true);
    setTabOrder(-1);
    // Comes last because it reaches updateItemHeight(), which configures the scroll bar made
    // above.
    updateAbsoluteRects();
}

CGUIListBox::~CGUIListBox() = default;

uint32_t CGUIListBox::now() const {
    return environment_ != nullptr ? environment_->now() : 0;
}

int32_t CGUIListBox::scrollBarSize() const {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    return skin ? skin->getSize(EGDS_SCROLLBAR_SIZE) : kSkinlessScrollBarSize;
}

// The pointer leads into the stored item, so it is valid only until that item's text changes or
// the list is modified. An index out of range gives null.
const wchar_t* CGUIListBox::getItemText(uint32_t index) const {
    return index < items_.size() ? items_[index].text.c_str() : nullptr;
}

int32_t CGUIListBox::getItemIcon(uint32_t index) const {
    return index < items_.size() ? items_[index].icon : -1;
}

uint32_t CGUIListBox::addItem(const wchar_t* text, int32_t icon) {
    SListBoxItem item;
    item.text = text != nullptr ? text : L"";
    item.icon = icon;
    items_.push_back(std::move(item));
    updateItemHeight();
    // Widens the shared icon column if this icon needs it; an icon of -1 leaves it as it is.
    updateIconWidth(icon);
    return static_cast<uint32_t>(items_.size() - 1);
}

void CGUIListBox::removeItem(uint32_t index) {
    if (index >= items_.size()) {
        return;
    }
    if (static_cast<int64_t>(index) == selected_) {
        selected_ = -1;
    } else if (selected_ >= 0 && static_cast<int64_t>(index) < selected_) {
        // Removing a row above the selection shifts the chosen item up by one, so the index
        // follows it: with 5 selected, removing row 2 leaves 4 selected. Removing a row below
        // changes nothing.
        --selected_;
        lastSelectTime_ = now();
    }
    items_.erase(items_.begin() + index);
    updateItemHeight();
}

void CGUIListBox::clear() {
    items_.clear();
    // updateIconWidth() only ever widens the column, so this is the one place where it shrinks
    // again.
    iconWidth_ = 0;
    selected_ = -1;
    scrollBar_->setPos(0);
    updateItemHeight();
}

// An index out of range, negative ones included, clears the selection. No event is sent from here,
// so callers that must tell the parent do it themselves. The time stamp also feeds the repeat test
// in selectAt().
void CGUIListBox::setSelected(int32_t index) {
    selected_ = index >= 0 && static_cast<uint32_t>(index) < items_.size() ? index : -1;
    lastSelectTime_ = now();
    if (autoScroll_) {
        scrollToSelected();
    }
}

void CGUIListBox::setItemColor(uint32_t index, video::SColor color) {
    if (index >= items_.size()) {
        return;
    }
    for (SListBoxItem::SColorOverride& c : items_[index].colors) {
        c.use = true;
        c.color = color;
    }
}

void CGUIListBox::setItemColor(uint32_t index, E_LIST_ITEM_COLOR kind, video::SColor color) {
    // The cast to unsigned turns a negative kind into a huge value, so one comparison rejects both
    // ends of the range.
    if (index >= items_.size() || static_cast<uint32_t>(kind) >= ELIC_COUNT) {
        return;
    }
    items_[index].colors[kind] = {true, color};
}

void CGUIListBox::clearItemColor(uint32_t index) {
    if (index >= items_.size()) {
        return;
    }
    for (SListBoxItem::SColorOverride& c : items_[index].colors) {
        // Only the flag is dropped. The colour stays stored, and getItemColor() still returns it,
        // so hasItemColor() must be asked to learn whether it applies.
        c.use = false;
    }
}

void CGUIListBox::clearItemColor(uint32_t index, E_LIST_ITEM_COLOR kind) {
    if (index >= items_.size() || static_cast<uint32_t>(kind) >= ELIC_COUNT) {
        return;
    }
    items_[index].colors[kind].use = false;
}

bool CGUIListBox::hasItemColor(uint32_t index, E_LIST_ITEM_COLOR kind) const {
    return index < items_.size() && static_cast<uint32_t>(kind) < ELIC_COUNT &&
           items_[index].colors[kind].use;
}

video::SColor CGUIListBox::getItemColor(uint32_t index, E_LIST_ITEM_COLOR kind) const {
    if (index >= items_.size() || static_cast<uint32_t>(kind) >= ELIC_COUNT) {
        return video::SColor(0);
    }
    return items_[index].colors[kind].color;
}

video::SColor CGUIListBox::getDefaultItemColor(E_LIST_ITEM_COLOR kind) const {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin || static_cast<uint32_t>(kind) >= ELIC_COUNT) {
        return video::SColor(0);
    }
    return skin->getColor(kColorLabels[kind].skinColor);
}

// The item's own colour wins if its flag is set; otherwise the skin supplies the colour, or
// SColor(0) if there is no skin.
video::SColor CGUIListBox::effectiveColor(uint32_t index, E_LIST_ITEM_COLOR kind) const {
    return hasItemColor(index, kind) ? getItemColor(index, kind) : getDefaultItemColor(kind);
}

void CGUIListBox::setItem(uint32_t index, const wchar_t* text, int32_t icon) {
    if (index >= items_.size()) {
        return;
    }
    items_[index].text = text != nullptr ? text : L"";
    items_[index].icon = icon;
    updateItemHeight();
    updateIconWidth(icon);
}

// An index equal to the item count appends: with three items, 3 is accepted and 4 returns -1.
int32_t CGUIListBox::insertItem(uint32_t index, const wchar_t* text, int32_t icon) {
    // Past the end there is no place to insert at.
    if (index > items_.size()) {
        return -1;
    }
    SListBoxItem item;
    item.text = text != nullptr ? text : L"";
    item.icon = icon;
    items_.insert(items_.begin() + index, std::move(item));
    updateItemHeight();
    updateIconWidth(icon);
    return static_cast<int32_t>(index);
}

void CGUIListBox::swapItems(uint32_t index1, uint32_t index2) {
    if (index1 >= items_.size() || index2 >= items_.size()) {
        return;
    }
    std::swap(items_[index1], items_[index2]);
}

// The box height decides the scroll range, so it is worked out again after the rectangles change.
void CGUIListBox::updateAbsoluteRects() {
    CGUIElement::updateAbsoluteRects();
    updateItemHeight();
}

// Brings row height, content height and scroll bar in line with the current font, items and box.
// With rows of 20, 12 items and a box 100 high, the content is 240, the scroll maximum 140, and
// the bar is shown.
void CGUIListBox::updateItemHeight() {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    Ref<IGUIFont> font = skin ? skin->getFont(EGDF_DEFAULT) : nullptr;
    // The font is measured only when the skin hands out a different one. If the font goes away the
    // row height becomes 0, which is why code dividing by it tests for zero.
    if (font.get() != font_.get()) {
        font_ = font;
        itemHeight_ = 0;
        if (font_) {
            itemHeight_ = font_->getDimension(L"A").height + 4;
        }
    }
    contentHeight_ = clampedToInt(int64_t(itemHeight_) * int64_t(items_.size()));
    // The constructor creates the bar in its body, so a call before that finds none.
    if (scrollBar_) {
        const int32_t h = absoluteRect_.getHeight();
        scrollBar_->setMax(clampedToInt(int64_t(contentHeight_) - h));
        scrollBar_->setVisible(h < contentHeight_);
    }
}

// Measures the first frame of the sprite. An icon that is negative, unknown to the bank, without
// frames or with a bad rectangle number leaves the width unchanged.
void CGUIListBox::updateIconWidth(int32_t icon) {
    if (icon < 0 || !iconBank_) {
        return;
    }
    std::vector<SGUISprite>& sprites = iconBank_->getSprites();
    if (static_cast<size_t>(icon) >= sprites.size() || sprites[icon].frames.empty()) {
        return;
    }
    const uint32_t rectNumber = sprites[icon].frames[0].rectNumber;
    std::vector<core::rect<int32_t>>& rects = iconBank_->getRectangles();
    if (rectNumber >= rects.size()) {
        return;
    }
    iconWidth_ = std::max(iconWidth_, rects[rectNumber].getWidth());
}

// Scrolls by the least amount that brings the selected row fully into view. With rows of 20, a box
// 100 high, position 0 and row 7 selected, selPos is 140, beyond 80, so the position becomes 60
// and the row ends at the lower edge. Without a selection the end of the content is the target.
void CGUIListBox::scrollToSelected() {
    if (!autoScroll_) {
        return;
    }
    const int32_t pos = scrollBar_->getPos();
    const int64_t selPos =
        (selected_ == -1 ? int64_t(contentHeight_) : int64_t(selected_) * itemHeight_) - pos;
    const int32_t h = absoluteRect_.getHeight();
    if (selPos < 0) {
        scrollBar_->setPos(clampedToInt(pos + selPos));
    } else if (selPos > int64_t(h) - itemHeight_) {
        scrollBar_->setPos(clampedToInt(pos + selPos - h + itemHeight_));
    }
}

// Turns a screen height into a row. With the box top at 100, a scroll position of 30 and rows of
// 20, y 145 gives 74 / 20, which is row 3. A point beyond the last row picks the last row, and an
// empty list ends up with -1.
void CGUIListBox::selectAt(int32_t y) {
    const uint32_t t = now();
    const int32_t old = selected_;
    if (itemHeight_ != 0) {
        selected_ =
            clampedToInt((int64_t(y) - absoluteRect_.upperLeftCorner.y - 1 + scrollBar_->getPos()) /
                         itemHeight_);
    }
    const int32_t count = static_cast<int32_t>(std::min<size_t>(items_.size(), INT32_MAX));
    if (selected_ >= count) {
        selected_ = count - 1;
    } else if (selected_ < 0 && count > 0) {
        selected_ = 0;
    }
    if (autoScroll_) {
        scrollToSelected();
    }
    if (parent_ != nullptr) {
        // Picking the same row within 500 time units counts as choosing it again; after a pick at
        // 1000, one at 1400 does and one at 1500 does not. The unsigned difference stays right
        // when the clock wraps around.
        const bool again = selected_ == old && t - lastSelectTime_ < 500u;
        sendGUIEvent(this, again ? EGEK_LIST_BOX_SELECTED_AGAIN : EGEK_LIST_BOX_CHANGED);
    }
    // Stamped after the test above, which needs the previous time. The parent has already been
    // told by now, so this write relies on the reference held in OnEvent().
    lastSelectTime_ = t;
}

// Selects the first row from `from` to `to`, both included, that begins with the typed text, and
// returns whether there was one. The bound on the item count is tested too, so `to` may lie past
// the end.
bool CGUIListBox::selectMatchIn(int32_t from, int32_t to) {
    for (int32_t i = from; i <= to && static_cast<size_t>(i) < items_.size(); ++i) {
        if (!startsWith(items_[i].text, searchText_)) {
            continue;
        }
        if (parent_ != nullptr && i != selected_ && !selecting_ && !moveOverSelect_) {
            // The selection is stored before the event goes out, so a handler that asks for it
            // sees the new row. setSelected() then checks the index afresh, which matters if the
            // handler changed the items.
            selected_ = i;
            sendGUIEvent(this, EGEK_LIST_BOX_CHANGED);
        }
        setSelected(i);
        return true;
    }
    return false;
}

// Collects letters typed within 499 time units of each other into one search text; a longer pause
// begins a new one.
void CGUIListBox::typeAhead(wchar_t c) {
    const uint32_t t = now();
    if (t - lastTypeTime_ > 499u) {
        // Repeating a single letter does not extend the text, so pressing "b" twice steps to the
        // next row starting with "b" instead of looking for "bb".
        searchText_.assign(1, c);
    } else if (!(searchText_.size() == 1 && searchText_[0] == c)) {
        searchText_.push_back(c);
    }
    lastTypeTime_ = t;
    // While a longer text is being typed the current row is kept as long as it still matches;
    // otherwise each letter would jump to the next match.
    if (selected_ >= 0 && searchText_.size() > 1 &&
        static_cast<size_t>(selected_) < items_.size() &&
        startsWith(items_[selected_].text, searchText_)) {
        return;
    }
    const int32_t last = static_cast<int32_t>(std::min<size_t>(items_.size(), INT32_MAX)) - 1;
    // Looks below the selection first, then wraps to the top. With nothing selected the first pass
    // has already covered the whole list. The second pass includes the current row, so a lone
    // match stays selected.
    if (selectMatchIn(selected_ + 1, last) || selected_ == -1) {
        return;
    }
    selectMatchIn(0, selected_);
}

bool CGUIListBox::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    // A parent may drop the list while it hears of a choice (a combo box
    // closes its drop-down), so the list outlives its own handling.
    Ref<CGUIListBox> self(this);
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        if (e.kind == EGEK_FOCUS_LOST && e.caller == this) {
            // Losing focus ends a press whose release may never arrive here. While selecting_ is
            // set, keyboard choices send no change event.
            selecting_ = false;
        } else if (e.kind == EGEK_SCROLL_BAR_CHANGED && e.caller == scrollBar_.get()) {
            // Drawing reads the bar's position directly, so its change event needs no handling and
            // stops here.
            return true;
        }
        return CGUIElement::OnEvent(event);
    }
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN:
        case kqf::IET_MOUSE_BTN_UP:
        case kqf::IET_MOUSE_MOVED:
        case kqf::IET_MOUSE_WHEEL: {
            const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
            const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
            if (event.type == kqf::IET_MOUSE_WHEEL) {
                // One wheel step of 1.0 lowers the position by 10. The value is truncated first,
                // so a step smaller than 1 does not scroll.
                scrollBar_->setPos(clampedToInt(scrollBar_->getPos() +
                                                int64_t(core::truncateToInt32(m.value)) * -10));
                return true;
            }
            if (event.type == kqf::IET_MOUSE_MOVED) {
                if ((selecting_ || moveOverSelect_) && containsPoint(p)) {
                    return true;
                }
                break;
            }
            if (m.button != 0) {
                break;
            }
            if (event.type == kqf::IET_MOUSE_BTN_DOWN) {
                // The press only marks the start; the row is chosen on release, and only if the
                // pointer is still inside the list.
                selecting_ = true;
                return true;
            }
            selecting_ = false;
            if (containsPoint(p)) {
                selectAt(p.y);
            }
            return true;
        }
        case kqf::IET_KEY_PRESSED: {
            const kqf::KeyEvent& k = static_cast<const kqf::KeyEvent&>(event);
            const int32_t code = k.keyCode;
            if (code == kKeyUp || code == kKeyDown || code == kKeyHome || code == kKeyEnd ||
                code == kKeyPageUp || code == kKeyPageDown) {
                const int32_t old = selected_;
                // A page is the number of whole rows that fit, such as 5 for a height of 100 and
                // rows of 20. Without a row height it is 0, and the page keys do not move the
                // selection.
                const int64_t page = itemHeight_ == 0 ? 0 : absoluteRect_.getHeight() / itemHeight_;
                const int64_t count = static_cast<int64_t>(items_.size());
                int64_t next = old;
                switch (code) {
                    case kKeyUp:
                        next = int64_t(old) - 1;
                        break;
                    case kKeyDown:
                        next = int64_t(old) + 1;
                        break;
                    case kKeyHome:
                        next = 0;
                        break;
                    case kKeyEnd:
                        next = count - 1;
                        break;
                    case kKeyPageUp:
                        next = old - page;
                        break;
                    default:
                        next = old + page;
                        break;
                }
                // An empty list is handled apart because std::clamp needs a lower bound no greater
                // than the upper one, and count - 1 would be -1. For other lists the clamp stops
                // at both ends, so Up from -1 or from row 0 gives row 0.
                if (count == 0) {
                    next = -1;
                } else {
                    next = std::clamp<int64_t>(next, 0, count - 1);
                }
                selected_ = clampedToInt(next);
                if (autoScroll_) {
                    scrollToSelected();
                }
                if (selected_ != old && parent_ != nullptr && !selecting_ && !moveOverSelect_) {
                    sendGUIEvent(this, EGEK_LIST_BOX_CHANGED);
                }
                return true;
            }
            // A key without a character cannot extend the search and goes on to the base class.
            if (k.character == 0) {
                break;
            }
            typeAhead(static_cast<wchar_t>(k.character));
            return true;
        }
        case kqf::IET_KEY_RELEASED: {
            const int32_t code = static_cast<const kqf::KeyEvent&>(event).keyCode;
            if (code == 55 || code == 73) {
                // Reports the current row as chosen again regardless of the time window that
                // selectAt() applies.
                sendGUIEvent(this, EGEK_LIST_BOX_SELECTED_AGAIN);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return CGUIElement::OnEvent(event);
}

void CGUIListBox::draw() {
    if (!isVisible()) {
        return;
    }
    // The skin or its font may have changed since the last frame, so the row height is checked
    // before it is used.
    updateItemHeight();
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin) {
        return;
    }
    const int32_t barSize = skin->getSize(EGDS_SCROLLBAR_SIZE);
    const bool barShown = scrollBar_->isVisible();
    core::rect<int32_t> clientClip = absoluteRect_;
    clientClip.upperLeftCorner.x += 1;
    clientClip.upperLeftCorner.y += 1;
    if (barShown) {
        clientClip.lowerRightCorner.x = absoluteRect_.lowerRightCorner.x - barSize;
    }
    clientClip.lowerRightCorner.y -= 1;
    // Narrows the inner area, less border and scroll bar, to the inherited clip.
    clientClip.upperLeftCorner.x =
        std::max(clientClip.upperLeftCorner.x, absoluteClipRect_.upperLeftCorner.x);
    clientClip.upperLeftCorner.y =
        std::max(clientClip.upperLeftCorner.y, absoluteClipRect_.upperLeftCorner.y);
    clientClip.lowerRightCorner.x =
        std::min(clientClip.lowerRightCorner.x, absoluteClipRect_.lowerRightCorner.x);
    clientClip.lowerRightCorner.y =
        std::min(clientClip.lowerRightCorner.y, absoluteClipRect_.lowerRightCorner.y);
    // If the two areas do not overlap, the result collapses to zero size instead of having its
    // corners in reverse order.
    clientClip.lowerRightCorner.x =
        std::max(clientClip.lowerRightCorner.x, clientClip.upperLeftCorner.x);
    clientClip.lowerRightCorner.y =
        std::max(clientClip.lowerRightCorner.y, clientClip.upperLeftCorner.y);

    skin->drawSunkenPane(this, skin->getColor(EGDC_3D_HIGH_LIGHT), true, drawBack_, absoluteRect_,
                         &clientClip);
    core::rect<int32_t> frameRect = absoluteRect_;
    frameRect.upperLeftCorner.x += 1;
    if (barShown) {
        frameRect.lowerRightCorner.x = absoluteRect_.lowerRightCorner.x - barSize;
    }
    // The lower edge is taken from the unscrolled top; both edges then move up by the scroll
    // position, which keeps the row height intact.
    frameRect.lowerRightCorner.y = frameRect.upperLeftCorner.y + itemHeight_;
    frameRect.upperLeftCorner.y -= scrollBar_->getPos();
    frameRect.lowerRightCorner.y -= scrollBar_->getPos();
    // The environment needs no null test here, because the skin obtained above came from it. Focus
    // on the scroll bar counts as focus on the list.
    const bool hl = highlightUnfocused_ || environment_->hasFocus(this) ||
                    environment_->hasFocus(scrollBar_.get());
    const uint32_t t = now();
    for (size_t i = 0; i < items_.size(); ++i) {
        // Rows entirely outside the box are skipped. Those partly inside are drawn and cut by
        // clientClip.
        if (frameRect.lowerRightCorner.y >= absoluteRect_.upperLeftCorner.y &&
            frameRect.upperLeftCorner.y <= absoluteRect_.lowerRightCorner.y) {
            const uint32_t index = static_cast<uint32_t>(i);
            const bool chosen = static_cast<int64_t>(i) == selected_;
            if (chosen && hl) {
                skin->draw2DRectangle(this, skin->getColor(EGDC_HIGH_LIGHT), frameRect,
                                      &clientClip);
            }
            if (font_) {
                core::rect<int32_t> textRect = frameRect;
                textRect.upperLeftCorner.x += 3;
                if (iconBank_ && items_[i].icon >= 0) {
                    const core::vector2d<int32_t> at(
                        textRect.upperLeftCorner.x + iconWidth_ / 2,
                        textRect.upperLeftCorner.y + textRect.getHeight() / 2);
                    if (chosen && hl) {
                        iconBank_->drawSprite(static_cast<uint32_t>(items_[i].icon), at,
                                              &clientClip,
                                              effectiveColor(index, ELIC_ICON_HIGHLIGHT),
                                              lastSelectTime_, t, false, true);
                    } else {
                        iconBank_->drawSprite(static_cast<uint32_t>(items_[i].icon), at,
                                              &clientClip, effectiveColor(index, ELIC_ICON), 0,
                                              chosen ? t : 0, false, true);
                    }
                }
                // The icon column is reserved for rows without an icon too, so the texts line up.
                // With an icon width of 16 the text starts 23 to the right of the box edge: 1 + 3
                // + 16 + 3.
                textRect.upperLeftCorner.x += iconWidth_ + 3;
                font_->draw(items_[i].text.c_str(), textRect,
                            effectiveColor(index, chosen && hl ? ELIC_TEXT_HIGHLIGHT : ELIC_TEXT),
                            false, true, &clientClip);
            }
        }
        // Moves on for skipped rows as well, since the frame's position stands for the index.
        frameRect.upperLeftCorner.y += itemHeight_;
        frameRect.lowerRightCorner.y += itemHeight_;
    }
    CGUIElement::draw();
}

void CGUIListBox::serializeAttributes(io::IAttributes* out,
                                      io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addBool("DrawBack", drawBack_, false);
    out->addBool("MoveOverSelect", moveOverSelect_, false);
    out->addBool("AutoScroll", autoScroll_, false);
    out->addInt("ItemCount", static_cast<int32_t>(std::min<size_t>(items_.size(), INT32_MAX)),
                false);
    for (size_t i = 0; i < items_.size(); ++i) {
        out->addStringW(listBoxItemKey("text", i).c_str(), items_[i].text.c_str(), false);
        for (int32_t k = 0; k < ELIC_COUNT; ++k) {
            const SListBoxItem::SColorOverride& c = items_[i].colors[k];
            out->addBool(listBoxItemKey(kColorLabels[k].use, i).c_str(), c.use, false);
            // A colour is written only if its flag is set; loading reads the flag first and
            // follows the same rule. Icons and the selection are not stored.
            if (c.use) {
                out->addColor(listBoxItemKey(kColorLabels[k].color, i).c_str(), c.color, false);
            }
        }
    }
}

void CGUIListBox::deserializeAttributes(io::IAttributes* in,
                                        io::SAttributeReadWriteOptions* options) {
    // Loaded items are appended through addItem(), so the old ones must go first. This also resets
    // the selection and the scroll position.
    clear();
    drawBack_ = in->getBool("DrawBack");
    moveOverSelect_ = in->getBool("MoveOverSelect");
    autoScroll_ = in->getBool("AutoScroll");
    CGUIElement::deserializeAttributes(in, options);
    // Every item is named in the container, so a count beyond its size
    // cannot be real; it is not allowed to allocate.
    const int32_t n = static_cast<int32_t>(storedItemCount(in, "listBox"));
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t index = addItem(
            in->getStringW(listBoxItemKey("text", static_cast<size_t>(i)).c_str()).c_str(), -1);
        for (int32_t k = 0; k < ELIC_COUNT; ++k) {
            // The reference stays valid through the inner loop because no item is added until the
            // next round.
            SListBoxItem::SColorOverride& c = items_[index].colors[k];
            c.use =
                in->getBool(listBoxItemKey(kColorLabels[k].use, static_cast<size_t>(i)).c_str());
            if (c.use) {
                c.color = in->getColor(
                    listBoxItemKey(kColorLabels[k].color, static_cast<size_t>(i)).c_str());
            }
        }
    }
}

}  // namespace vertix
