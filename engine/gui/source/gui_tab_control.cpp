/*
 * Shows one page at a time out of a list of tabs, with a row of captions above or below the page
 * and two arrows to scroll that row. An entry's place in the control's list is its tab number, and
 * entries may be empty, so code that walks the list checks for null. A mouse release is matched to
 * a caption, and the chosen index then decides which page is visible. Drawing, hit testing and the
 * overflow check add up the same caption widths, so a change to one of them must be made in all
 * three. Whatever changes sizes or the list ends by working out again whether the arrows are
 * needed.
 */
#include "vertix/gui/gui_tab_control.h"

#include <algorithm>

#include "kqf/event.h"
#include "vertix/core/saturating_cast.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/logger.h"
#include "vertix/video/video_driver.h"

namespace vertix {

namespace {

constexpr int32_t kSkinlessArrowSize = 16;
// A stored tab number beyond this names no real tab; it would otherwise
// make the control grow empty entries up to it.
constexpr int32_t kMostTabNumber = 1023;

}  // namespace

CGUITab::CGUITab(int32_t number, CGUIEnvironment* environment, CGUIElement* parent,
                 const core::rect<int32_t>& rectangle, int32_t id)
    : IGUITab(EGUIET_TAB, environment, parent, id, rectangle), number_(number) {
    // The text colour is copied from the skin once, here. Without an environment or a skin the
    // member keeps its initial value.
    if (Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr) {
        textColor_ = skin->getColor(EGDC_BUTTON_TEXT);
    }
}

void CGUITab::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    // The background goes down first, so that whatever the base class draws lies on top of it.
    if (skin && drawBackground_) {
        skin->draw2DRectangle(this, backColor_, absoluteRect_, &absoluteClipRect_);
    }
    CGUIElement::draw();
}

void CGUITab::serializeAttributes(io::IAttributes* out,
                                  io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addInt("TabNumber", number_, false);
    out->addBool("DrawBackground", drawBackground_, false);
    out->addColor("BackColor", backColor_, false);
    out->addColor("TextColor", textColor_, false);
}

// Reads the tab and then enters it in its parent's list. The number must be set before that,
// because addTab uses it to choose the slot.
void CGUITab::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    const int32_t number = in->getInt("TabNumber");
    // A number outside -1..1023 turns into -1, which addTab takes as a request for the next number
    // at the end. A stored 5000 in a control with three tabs therefore becomes 3.
    setNumber(number < -1 || number > kMostTabNumber ? -1 : number);
    setDrawBackground(in->getBool("DrawBackground"));
    setBackColor(in->getColor("BackColor"));
    setTextColor(in->getColor("TextColor"));
    // The type tag is checked before the cast, as a tab may have some other kind of parent.
    if (parent_ != nullptr && parent_->getType() == EGUIET_TAB_CONTROL) {
        CGUITabControl* control = static_cast<CGUITabControl*>(parent_);
        control->addTab(this);
        // The first tab to be entered becomes active and is shown even if it was stored hidden. A
        // later one that was stored visible takes over from it here.
        if (isVisible()) {
            control->setActiveTab(this);
        }
    }
}

CGUITabControl::CGUITabControl(CGUIEnvironment* environment, CGUIElement* parent,
                               const core::rect<int32_t>& rectangle, bool fillBackground,
                               bool border, int32_t id)
    : IGUITabControl(EGUIET_TAB_CONTROL, environment, parent, id, rectangle),
      border_(border),
      fillBackground_(fillBackground) {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    // Without a skin the arrows are plain white, with no sprite bank and icon -1, and the tab
    // height keeps its initial value.
    video::SColor colour(0xFFFFFFFF);
    Ref<IGUISpriteBank> bank;
    if (skin) {
        tabHeight_ = skin->getSize(EGDS_BUTTON_HEIGHT) + 2;
        colour = skin->getColor(EGDC_WINDOW_SYMBOL);
        bank = skin->getSpriteBank();
    }
    // The first pass makes the back arrow and the second the forward one. Their 10 by 10 rectangle
    // only holds the place until setTabVerticalAlignment sets the real one.
    for (int k = 0; k < 2; ++k) {
        Ref<CGUIButton> arrow = environment_->addButton({0, 0, 10, 10}, this, -1);
        arrow->setSpriteBank(bank.get());
        const int32_t icon =
            skin
                ? static_cast<int32_t>(skin->getIcon(k == 0 ? EGDI_CURSOR_LEFT : EGDI_CURSOR_RIGHT))
                : -1;
        arrow->setSprite(0, icon, colour, false);
        arrow->setSprite(1, icon, colour, false);
        arrow->setVisible(false);
        arrow->setSubElement(true);
        arrow->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        arrow->setOverrideFont(environment_->getBuiltInFont().get());
        (k == 0 ? backButton_ : forwardButton_) = arrow;
    }
    // Must come after the loop, because it positions both arrows through their pointers without a
    // null check.
    setTabVerticalAlignment(EGUIA_UPPERLEFT);
}

CGUITabControl::~CGUITabControl() = default;

Ref<CGUITab> CGUITabControl::getTab(int32_t index) const {
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    // An index in range can still give a null reference, when the entry is empty.
    return static_cast<uint32_t>(index) < tabs_.size() ? tabs_[index] : Ref<CGUITab>();
}

// Width of the caption text alone; callers add headerExtraWidth_. It is 0 without a font, and an
// empty entry is measured as empty text.
int32_t CGUITabControl::captionWidth(size_t index) const {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    Ref<IGUIFont> font = skin ? skin->getFont(EGDF_DEFAULT) : nullptr;
    if (!font) {
        return 0;
    }
    const wchar_t* text = index < tabs_.size() && tabs_[index] ? tabs_[index]->getText() : L"";
    return font->getDimension(text).width;
}

// Tells whether the headers from startIndex on run past the right edge, or past the space kept for
// the arrows. With the control at 0..200, captions of 50 and an extra width of 20, the ends fall
// at 72, 142 and 212, so the third header overflows.
bool CGUITabControl::headersOverflow(int32_t startIndex, bool besideArrows) const {
    const int32_t count = getTabCount();
    // A start just past the end steps back by one, so that the last header is still measured after
    // the list has shrunk by one.
    int32_t first = startIndex >= count ? startIndex - 1 : startIndex;
    first = std::max(first, 0);
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin || !skin->getFont(EGDF_DEFAULT) || tabs_.empty() || first >= count) {
        return false;
    }
    // Summed in 64 bits, so a long row of wide headers cannot wrap round and seem to fit.
    int64_t pos = int64_t(absoluteRect_.upperLeftCorner.x) + 2;
    const int64_t limit = besideArrows ? int64_t(absoluteRect_.lowerRightCorner.x) - arrowsWidth_
                                       : absoluteRect_.lowerRightCorner.x;
    for (int32_t i = first; i < count; ++i) {
        pos += headerExtraWidth_ + captionWidth(size_t(i));
        if (pos > limit) {
            return true;
        }
    }
    return false;
}

void CGUITabControl::updateArrows() {
    if (!backButton_ || !forwardButton_) {
        return;
    }
    // Once the row is scrolled the arrows stay, even if all the headers would fit. Otherwise there
    // would be no way back to the first tab.
    arrowsShown_ = headersOverflow(0, false) || firstShownTab_ > 0;
    backButton_->setVisible(arrowsShown_);
    forwardButton_->setVisible(arrowsShown_);
    // Raised again on each update, since pages added after the arrows are children of the same
    // control and could cover them.
    bringToFront(backButton_.get());
    bringToFront(forwardButton_.get());
}

void CGUITabControl::setTabHeight(int32_t height) {
    tabHeight_ = std::max(height, 0);
    // Doubled in 64 bits and then capped, so a height of 1,500,000,000 gives INT32_MAX and not a
    // negative width. This value holds until setTabVerticalAlignment replaces it with one based on
    // the arrow size.
    arrowsWidth_ = static_cast<int32_t>(std::min<int64_t>(2 * int64_t(tabHeight_), INT32_MAX));
    updateArrows();
}

void CGUITabControl::setHeaderExtraWidth(int32_t width) {
    headerExtraWidth_ = std::max(width, 0);
    updateArrows();
}

// Places the arrows for a header row at the top or the bottom. Any value other than
// EGUIA_UPPERLEFT counts as bottom.
void CGUITabControl::setTabVerticalAlignment(E_GUI_ALIGNMENT alignment) {
    verticalAlignment_ = alignment;
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    // The arrows are no taller than the header row they sit in.
    const int32_t s =
        skin ? std::min(skin->getSize(EGDS_WINDOW_BUTTON_WIDTH), tabHeight_) : kSkinlessArrowSize;
    // Room for two arrows and half of one to spare. With s = 16 and a control 200 wide, this is
    // 40: the back arrow covers 159..175 and the forward arrow 176..192.
    arrowsWidth_ = core::truncateToInt32(static_cast<float>(s) * 2.5f);
    const int32_t w = relativeRect_.getWidth();
    const int32_t h = relativeRect_.getHeight();
    const int32_t x = w - arrowsWidth_ - 1;
    int32_t y;
    if (alignment != EGUIA_UPPERLEFT) {
        // Centres the arrow in the bottom row. For h = 100, a tab height of 30 and s = 16, y is
        // 77, so the middle lies at 85, halfway down the row 70..100.
        y = h - s / 2 - tabHeight_ / 2;
        for (CGUIButton* b : {backButton_.get(), forwardButton_.get()}) {
            b->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT);
        }
    } else {
        y = tabHeight_ / 2 - s / 2;
        for (CGUIButton* b : {backButton_.get(), forwardButton_.get()}) {
            b->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        }
    }
    backButton_->setRelativePosition({x, y, x + s, y + s});
    forwardButton_->setRelativePosition({w - arrowsWidth_ + s, y, w - arrowsWidth_ + 2 * s, y + s});
    updateArrows();
}

Ref<CGUITab> CGUITabControl::addTab(const wchar_t* caption, int32_t id) {
    if (environment_ == nullptr || !environment_->getSkin()) {
        return Ref<CGUITab>();
    }
    const int32_t W = absoluteRect_.getWidth();
    const int32_t H = absoluteRect_.getHeight();
    // The page leaves the header row free and a pixel on the other sides. In a 200 by 100 control
    // with a tab height of 30 it is (1, 30, 199, 99) at the top and (1, 1, 199, 70) at the bottom.
    const core::rect<int32_t> page = verticalAlignment_ == EGUIA_UPPERLEFT
                                         ? core::rect<int32_t>(1, tabHeight_, W - 1, H - 1)
                                         : core::rect<int32_t>(1, 1, W - 1, H - tabHeight_);
    // The count is taken before the tab is appended, so the number equals the index it is about to
    // get.
    Ref<CGUITab> tab(new CGUITab(getTabCount(), environment_, this, page, id));
    tab->setText(caption);
    // Each edge of the page is tied to the matching edge of the control, so the page grows and
    // shrinks with it.
    tab->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    tab->setVisible(false);
    tabs_.push_back(tab);
    if (activeTab_ == -1) {
        activeTab_ = 0;
        tab->setVisible(true);
    }
    updateArrows();
    return tab;
}

// Enters an existing tab under the number it carries. Null and a tab already in the list are
// ignored, so calling it twice does no harm.
void CGUITabControl::addTab(CGUITab* tab) {
    if (tab == nullptr || std::any_of(tabs_.begin(), tabs_.end(),
                                      [&](const Ref<CGUITab>& t) { return t.get() == tab; })) {
        return;
    }
    if (tab->getNumber() == -1) {
        tab->setNumber(getTabCount());
    }
    // A number from a file is bounded when read; one set from outside is
    // kept within the same bound here.
    if (tab->getNumber() < 0 || tab->getNumber() > kMostTabNumber) {
        tab->setNumber(getTabCount());
    }
    // Tabs may arrive in any order, so the gap is filled with empty entries. Number 4 in a list of
    // two adds entries 2, 3 and 4, and the tab then goes into the last.
    while (static_cast<size_t>(tab->getNumber()) >= tabs_.size()) {
        tabs_.push_back(Ref<CGUITab>());
    }
    const size_t at = static_cast<size_t>(tab->getNumber());
    // A tab already in the slot gives way: it goes to the end and is renumbered to match. With
    // three tabs, a newcomer with number 1 makes the old tab 1 number 3.
    if (tabs_[at] && tabs_[at].get() != tab) {
        Ref<CGUITab> moved = tabs_[at];
        tabs_.push_back(moved);
        moved->setNumber(getTabCount() - 1);
    }
    tabs_[at] = Ref<CGUITab>(tab);
    if (activeTab_ == -1) {
        activeTab_ = tab->getNumber();
    }
    // activeTab_ is an index, so a newcomer that lands in the active slot is shown and a tab it
    // displaced is hidden. No event goes out, as the index stays the same.
    if (tab->getNumber() == activeTab_) {
        setActiveTab(activeTab_);
    }
}

// Returns false and changes nothing for an index outside the list, -1 included.
bool CGUITabControl::setActiveTab(int32_t index) {
    if (static_cast<uint32_t>(index) >= tabs_.size()) {
        return false;
    }
    const int32_t previous = activeTab_;
    activeTab_ = index;
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i]) {
            tabs_[i]->setVisible(static_cast<int32_t>(i) == index);
        }
    }
    // Sent last, when the index and the visibility of the pages already agree, so a listener sees
    // the finished state.
    if (index != previous) {
        sendGUIEvent(this, EGEK_TAB_CHANGED);
    }
    return true;
}

bool CGUITabControl::setActiveTab(CGUITab* tab) {
    for (size_t i = 0; i < tabs_.size(); ++i) {
        // Empty entries are null as well, so without the null test a null argument would match the
        // first of them.
        if (tabs_[i].get() == tab && tab != nullptr) {
            return setActiveTab(static_cast<int32_t>(i));
        }
    }
    return false;
}

void CGUITabControl::updateAbsoluteRects() {
    // The overflow check reads the absolute rectangle, so the base class must refresh that first.
    CGUIElement::updateAbsoluteRects();
    updateArrows();
}

void CGUITabControl::removeChild(CGUIElement* child) {
    // Holds the control alive until the end of the method, which still uses it after the child has
    // gone.
    Ref<CGUITabControl> self(this);
    const size_t before = tabs_.size();
    tabs_.erase(std::remove_if(tabs_.begin(), tabs_.end(),
                               [&](const Ref<CGUITab>& t) { return t.get() == child; }),
                tabs_.end());
    // Numbers must equal positions again once an entry is gone. After tab 1 of 0..3 is removed,
    // the old 2 and 3 become 1 and 2.
    if (tabs_.size() != before) {
        for (size_t i = 0; i < tabs_.size(); ++i) {
            if (tabs_[i]) {
                tabs_[i]->setNumber(static_cast<int32_t>(i));
            }
        }
    }
    CGUIElement::removeChild(child);
    updateArrows();
}

bool CGUITabControl::selectTabAt(const core::vector2d<int32_t>& p) {
    const core::rect<int32_t>& a = absoluteRect_;
    int32_t y1;
    int32_t y2;
    if (verticalAlignment_ == EGUIA_UPPERLEFT) {
        y1 = a.upperLeftCorner.y + 2;
        y2 = y1 + tabHeight_;
    } else {
        y2 = a.lowerRightCorner.y;
        y1 = y2 - tabHeight_;
    }
    if (p.x < a.upperLeftCorner.x || p.x > a.lowerRightCorner.x || p.y < y1 || p.y > y2) {
        return false;
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin || !skin->getFont(EGDF_DEFAULT) || firstShownTab_ >= getTabCount()) {
        return false;
    }
    // The walk starts at the first shown tab and 2 pixels in, just as draw does, so a click meets
    // the header seen there.
    int64_t start = int64_t(a.upperLeftCorner.x) + 2;
    for (int32_t i = firstShownTab_; i < getTabCount(); ++i) {
        if (arrowsShown_ && start > a.lowerRightCorner.x) {
            return false;
        }
        const int64_t end = start + captionWidth(size_t(i)) + headerExtraWidth_;
        // Both ends count as inside, so a pixel shared by two headers goes to the left one: with
        // headers 2..72 and 72..142, x = 72 picks the first.
        if (start <= p.x && p.x <= end) {
            setActiveTab(i);
            return true;
        }
        start = end;
    }
    return false;
}

bool CGUITabControl::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        if (e.kind == EGEK_BUTTON_CLICKED &&
            (e.caller == backButton_.get() || e.caller == forwardButton_.get())) {
            if (e.caller == backButton_.get()) {
                if (firstShownTab_ - 1 >= 0) {
                    // The first shown index stops at 0 going back. Going forward it stops at the
                    // last tab, or sooner, once the rest fits beside the arrows.
                    --firstShownTab_;
                }
            } else if (firstShownTab_ < getTabCount() - 1 &&
                       headersOverflow(firstShownTab_, true)) {
                ++firstShownTab_;
            }
            updateArrows();
            return true;
        }
        return CGUIElement::OnEvent(event);
    }
    if (event.type == kqf::IET_MOUSE_BTN_UP || event.type == kqf::IET_MOUSE_BTN_DOWN) {
        const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
        if (m.button == 0) {
            // The press is only taken; the tab changes on release.
            if (event.type == kqf::IET_MOUSE_BTN_DOWN) {
                return true;
            }
            if (selectTabAt({kqf::PositionX(m.position), kqf::PositionY(m.position)})) {
                return true;
            }
        }
    }
    return CGUIElement::OnEvent(event);
}

void CGUITabControl::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin) {
        return;
    }
    video::IVideoDriver* driver = environment_->getVideoDriver();
    Ref<IGUIFont> font = skin->getFont(EGDF_DEFAULT);
    const core::rect<int32_t>& a = absoluteRect_;
    // With no tabs at all the whole area is filled in one colour.
    if (tabs_.empty() && driver != nullptr) {
        driver->draw2DRectangle(skin->getColor(EGDC_3D_HIGH_LIGHT), a, &absoluteClipRect_);
    }
    if (!font) {
        return;
    }
    core::rect<int32_t> row = a;
    if (verticalAlignment_ == EGUIA_UPPERLEFT) {
        row.upperLeftCorner.y = a.upperLeftCorner.y + 2;
        row.lowerRightCorner.y = row.upperLeftCorner.y + tabHeight_;
    } else {
        row.upperLeftCorner.y = a.lowerRightCorner.y - 1 - tabHeight_;
        row.lowerRightCorner.y = a.lowerRightCorner.y - 2;
    }
    int32_t start = a.upperLeftCorner.x + 2;
    bool activeLaid = false;
    int32_t activeStart = 0;
    int32_t activeEnd = 0;
    CGUITab* active = nullptr;
    for (int32_t i = firstShownTab_; i < getTabCount(); ++i) {
        const int32_t end = start + captionWidth(size_t(i)) + headerExtraWidth_;
        CGUITab* tab = tabs_[size_t(i)].get();
        // The active header is only measured here and drawn after the loop, because it is 2 pixels
        // wider on each side and must overlap its neighbours.
        if (i == activeTab_) {
            activeLaid = true;
            activeStart = start;
            activeEnd = end;
            active = tab;
        } else {
            const core::rect<int32_t> header(start, row.upperLeftCorner.y, end,
                                             row.lowerRightCorner.y);
            skin->drawTabButton(this, false, header, &absoluteClipRect_, verticalAlignment_);
            if (tab != nullptr) {
                font->draw(tab->getText(), header, tab->getTextColor(), true, true,
                           &absoluteClipRect_);
            }
        }
        start = end;
    }
    const bool top = verticalAlignment_ == EGUIA_UPPERLEFT;
    const video::SColor lineColour = skin->getColor(top ? EGDC_3D_HIGH_LIGHT : EGDC_3D_DARK_SHADOW);
    const int32_t y1 = row.upperLeftCorner.y;
    const int32_t y2 = row.lowerRightCorner.y;
    // A flag and not the pointer decides, as the active entry may be empty. It stays false when
    // the active tab is scrolled out to the left or when there is none.
    if (activeLaid) {
        core::rect<int32_t> header(activeStart - 2, y1, activeEnd + 2, y2);
        if (top) {
            header.upperLeftCorner.y -= 2;
        } else {
            header.lowerRightCorner.y += 2;
        }
        skin->drawTabButton(this, true, header, &absoluteClipRect_, verticalAlignment_);
        if (active != nullptr) {
            font->draw(active->getText(), header, active->getTextColor(), true, true,
                       &absoluteClipRect_);
        }
        if (driver != nullptr) {
            const int32_t ly1 = top ? y2 - 1 : y1 - 1;
            const int32_t ly2 = top ? y2 : y1;
            // The line between headers and page is drawn in two pieces, leaving a gap under the
            // active header so that it joins its page.
            driver->draw2DRectangle(lineColour, {a.upperLeftCorner.x, ly1, activeStart - 1, ly2},
                                    &absoluteClipRect_);
            driver->draw2DRectangle(lineColour, {activeEnd, ly1, a.lowerRightCorner.x, ly2},
                                    &absoluteClipRect_);
        }
    } else if (driver != nullptr) {
        driver->draw2DRectangle(
            lineColour,
            top ? core::rect<int32_t>(a.upperLeftCorner.x, y2 - 1, a.lowerRightCorner.x, y2)
                : core::rect<int32_t>(a.upperLeftCorner.x, y1 - 1, a.lowerRightCorner.x, y1),
            &absoluteClipRect_);
    }
    skin->drawTabBody(this, border_, fillBackground_, a, &absoluteClipRect_, tabHeight_,
                      verticalAlignment_);
    CGUIElement::draw();
}

void CGUITabControl::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addInt("ActiveTab", activeTab_, false);
    out->addBool("Border", border_, false);
    out->addBool("FillBackground", fillBackground_, false);
    out->addInt("TabHeight", tabHeight_, false);
    out->addEnum("TabVerticalAlignment", verticalAlignment_, GUIAlignmentNames, false);
}

void CGUITabControl::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options) {
    border_ = in->getBool("Border");
    fillBackground_ = in->getBool("FillBackground");
    // Forgets the old index, which belonged to the state before the read.
    activeTab_ = -1;
    // A height from a file is held to 0..65535, as the skin's sizes are.
    const int32_t tabHeight = in->getInt("TabHeight");
    setTabHeight(std::clamp(tabHeight, 0, 65535));
    // The setter clamps silently, so comparing the kept height with the stored one shows whether
    // to log: 70000 is kept as 65535.
    if (tabHeight_ != tabHeight) {
        logWithHint("Tab height out of range, held to 0..65535", "TabHeight", ELL_WARNING);
    }
    CGUIElement::deserializeAttributes(in, options);
    // An index without an entry is refused, and activeTab_ stays as it is.
    setActiveTab(in->getInt("ActiveTab"));
    // Comes last because it places the arrows from the rectangle and tab height just read, and
    // replaces the arrow width set by setTabHeight.
    setTabVerticalAlignment(
        static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("TabVerticalAlignment", GUIAlignmentNames)));
}

}  // namespace vertix
