/*
 * Keeps a list of menu items and turns mouse events into a highlighted item, open sub menus and a
 * selection event. The layout gives each item its offset and size, highlightAt uses these to set
 * highlighted_, and clickAt then acts on that highlight, so a highlight has to come before a
 * click. Both go down into an open sub menu first, which lets the menu holding the focus drive the
 * whole chain. The popup stacks its items downwards and removes itself when it loses focus. The
 * bar derived from it overrides the layout to run sideways, and on losing focus closes only its
 * sub menus.
 */
#include "vertix/gui/gui_context_menu.h"

#include "gui_stored_count.h"

#include <algorithm>

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"

namespace vertix {

namespace {

std::string indexed(const char* prefix, size_t i) {
    return prefix + std::to_string(i);
}

bool isMenuType(const CGUIElement* e) {
    return e != nullptr && (e->getType() == EGUIET_CONTEXT_MENU || e->getType() == EGUIET_MENU);
}

}  // namespace

CGUIContextMenu::CGUIContextMenu(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                                 const core::rect<int32_t>& rectangle, bool takeFocus,
                                 bool allowFocus)
    : IGUIContextMenu(EGUIET_CONTEXT_MENU, environment, parent, id, rectangle),
      position_(rectangle.upperLeftCorner),
      allowFocus_(allowFocus) {
    // During construction this runs the popup layout even when a bar is being built, since
    // overrides of a derived class are not yet in effect. With a font and no items it yields a
    // menu of 100 by 10 pixels.
    layoutItems();
    if (takeFocus && environment_ != nullptr) {
        environment_->setFocus(this);
    }
    setNotClipped(true);
}

CGUIContextMenu::~CGUIContextMenu() = default;

uint32_t CGUIContextMenu::now() const {
    return environment_ != nullptr ? environment_->now() : 0;
}

IGUIFont* CGUIContextMenu::menuFont() const {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    return skin ? skin->getFont(EGDF_MENU).get() : nullptr;
}

uint32_t CGUIContextMenu::addItem(const wchar_t* text, int32_t commandId, bool enabled,
                                  bool hasSubMenu, bool checked) {
    SItem item;
    // A null text is what makes a separator. An empty string gives an ordinary item with a blank
    // label.
    item.isSeparator = text == nullptr;
    item.text = text != nullptr ? text : L"";
    item.enabled = enabled;
    item.checked = checked;
    item.commandId = commandId;
    if (hasSubMenu) {
        // The rectangle is a placeholder, as the sub menu sizes itself from its own items. It is
        // created without the right to take focus, so focus stays with the outer menu, which
        // passes pointer positions down to it.
        item.subMenu = Ref<CGUIContextMenu>(
            new CGUIContextMenu(environment_, this, commandId, {0, 0, 100, 100}, false, false));
        item.subMenu->setVisible(false);
    }
    items_.push_back(std::move(item));
    // The new item has no usable offset until the layout has run, and the menu's own size grows
    // with it.
    layoutItems();
    return static_cast<uint32_t>(items_.size() - 1);
}

void CGUIContextMenu::addSeparator() {
    addItem(nullptr, -1, true, false, false);
}

const wchar_t* CGUIContextMenu::getItemText(uint32_t index) const {
    return index < items_.size() ? items_[index].text.c_str() : nullptr;
}

void CGUIContextMenu::setItemText(uint32_t index, const wchar_t* text) {
    if (index >= items_.size()) {
        return;
    }
    // A null text only blanks the label here: isSeparator keeps its value, so the item does not
    // turn into a separator.
    items_[index].text = text != nullptr ? text : L"";
    layoutItems();
}

bool CGUIContextMenu::isItemEnabled(uint32_t index) const {
    return index < items_.size() && items_[index].enabled;
}

void CGUIContextMenu::setItemEnabled(uint32_t index, bool enabled) {
    if (index < items_.size()) {
        items_[index].enabled = enabled;
    }
}

void CGUIContextMenu::setItemChecked(uint32_t index, bool checked) {
    if (index < items_.size()) {
        items_[index].checked = checked;
    }
}

bool CGUIContextMenu::isItemChecked(uint32_t index) const {
    return index < items_.size() && items_[index].checked;
}

void CGUIContextMenu::removeItem(uint32_t index) {
    if (index >= items_.size()) {
        return;
    }
    items_.erase(items_.begin() + index);
    // The highlight never names an item that is gone.
    if (highlighted_ >= static_cast<int64_t>(items_.size())) {
        highlighted_ = -1;
    }
    layoutItems();
}

void CGUIContextMenu::removeAllItems() {
    items_.clear();
    highlighted_ = -1;
    layoutItems();
}

// Gives -1 for an index past the end, which is also the id that addSeparator stores.
int32_t CGUIContextMenu::getItemCommandID(uint32_t index) const {
    return index < items_.size() ? items_[index].commandId : -1;
}

void CGUIContextMenu::setItemCommandID(uint32_t index, int32_t id) {
    if (index < items_.size()) {
        items_[index].commandId = id;
    }
}

Ref<CGUIContextMenu> CGUIContextMenu::getSubMenu(uint32_t index) const {
    return index < items_.size() ? items_[index].subMenu : Ref<CGUIContextMenu>();
}

// The rectangle is relative to the menu's upper left corner, unlike those of getItemHighlightRect,
// which are shifted by the rectangle passed in.
core::rect<int32_t> CGUIContextMenu::getItemLayout(uint32_t index) const {
    if (index >= items_.size()) {
        return {0, 0, 0, 0};
    }
    const SItem& item = items_[index];
    return {0, item.posY, item.width, item.posY + item.height};
}

// Attaches an existing menu to an item, or detaches the present one when menu is null. The item
// shares ownership through its Ref, while the parent of the menu is left as it is.
void CGUIContextMenu::setSubMenu(uint32_t index, CGUIContextMenu* menu) {
    if (index >= items_.size()) {
        return;
    }
    items_[index].subMenu = Ref<CGUIContextMenu>(menu);
    if (menu != nullptr) {
        menu->setVisible(false);
        // Must be cleared before the focus is moved below. A menu with allowFocus_ set that loses
        // focus to an element outside itself removes itself from its parent, and would do so here
        // while being attached.
        menu->allowFocus_ = false;
        if (environment_ != nullptr && environment_->hasFocus(menu)) {
            environment_->setFocus(this);
        }
    }
    layoutItems();
}

// Showing and hiding both start afresh, with no highlight and the sub menus closed. Hiding
// recurses through this same method, so a whole chain of nested menus closes at once.
void CGUIContextMenu::setVisible(bool visible) {
    highlighted_ = -1;
    changeTime_ = now();
    for (SItem& item : items_) {
        if (item.subMenu) {
            item.subMenu->setVisible(false);
        }
    }
    CGUIElement::setVisible(visible);
}

bool CGUIContextMenu::hasOpenSubMenu() const {
    return std::any_of(items_.begin(), items_.end(),
                       [](const SItem& i) { return i.subMenu && i.subMenu->isVisible(); });
}

void CGUIContextMenu::closeAllSubMenus() {
    for (SItem& item : items_) {
        if (item.subMenu) {
            item.subMenu->setVisible(false);
        }
    }
}

core::rect<int32_t> CGUIContextMenu::getItemHighlightRect(uint32_t item,
                                                          const core::rect<int32_t>& r) const {
    // The index is not checked here, so callers must pass one below the item count. The rectangle
    // covers the full width of r, which lets the whole row react to the pointer.
    const SItem& i = items_[item];
    return {r.upperLeftCorner.x, r.upperLeftCorner.y + i.posY, r.lowerRightCorner.x,
            r.upperLeftCorner.y + i.posY + i.height};
}

core::rect<int32_t> CGUIContextMenu::getItemTextRect(uint32_t item,
                                                     const core::rect<int32_t>& r) const {
    const SItem& i = items_[item];
    // The 20 pixels on the left are the column in which draw puts the check mark.
    return {r.upperLeftCorner.x + 20, r.upperLeftCorner.y + i.posY, r.lowerRightCorner.x,
            r.upperLeftCorner.y + i.posY + i.height};
}

// Stacks the items from top to bottom and fits the menu around them. With a 12 pixel font, an item
// 80 pixels wide and then a separator get posY 3 and 15; the separator adds 10 and the lower
// margin 5, so the menu is 30 high and 80 + 40 = 120 wide.
void CGUIContextMenu::layoutItems() {
    IGUIFont* font = menuFont();
    // Without a font nothing can be measured and the old layout stays. The draw method lays out
    // again as soon as the font it gets differs from lastFont_.
    if (font == nullptr) {
        return;
    }
    int32_t width = 100;
    int32_t y = 8;
    if (!items_.empty()) {
        y = 3;
        for (SItem& item : items_) {
            if (item.isSeparator) {
                item.width = 100;
                item.height = 10;
            } else {
                const core::dimension2d<int32_t> d = font->getDimension(item.text.c_str());
                item.width = d.width + 40;
                item.height = d.height;
                width = std::max(width, item.width);
            }
            item.posY = y;
            y += item.height;
        }
        y += 5;
    }
    // The upper left corner is kept, so a change of items resizes the menu without moving it.
    const core::vector2d<int32_t> at = relativeRect_.upperLeftCorner;
    setRelativePosition({at.x, at.y, at.x + width, at.y + std::max(y, 10)});
    for (SItem& item : items_) {
        if (item.subMenu) {
            // Only the sub menu's position is set here and its size is carried over. It overlaps
            // the menu by five pixels: beside a menu 120 wide it starts at x 115, level with the
            // top of its item.
            const core::rect<int32_t>& sub = item.subMenu->getAbsolutePosition();
            item.subMenu->setRelativePosition(
                {width - 5, item.posY, width - 5 + sub.getWidth(), item.posY + sub.getHeight()});
        }
    }
}

// Moves the highlight to the item under the point, and returns whether this menu or an open sub
// menu has one there. With canOpenSubMenu set it also opens that item's sub menu; without it sub
// menus can only be closed.
bool CGUIContextMenu::highlightAt(const core::vector2d<int32_t>& point, bool canOpenSubMenu) {
    int32_t fallback = -1;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].subMenu && items_[i].subMenu->isVisible()) {
            fallback = static_cast<int32_t>(i);
            // The open sub menu is asked first because it overlaps this menu's right edge. When it
            // takes the point, the item it hangs from stays lit, so the path to the pointer
            // remains visible.
            if (items_[i].subMenu->highlightAt(point, canOpenSubMenu)) {
                highlighted_ = fallback;
                changeTime_ = now();
                return true;
            }
            break;
        }
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!getItemHighlightRect(static_cast<uint32_t>(i), absoluteRect_).isPointInside(point)) {
            continue;
        }
        highlighted_ = static_cast<int32_t>(i);
        changeTime_ = now();
        for (size_t j = 0; j < items_.size(); ++j) {
            if (!items_[j].subMenu) {
                continue;
            }
            if (canOpenSubMenu) {
                // Calling this for every sub menu keeps at most one of them open. Showing one that
                // is already open also resets its highlight and closes its nested menus, because
                // setVisible starts afresh.
                items_[j].subMenu->setVisible(j == i);
            } else if (j != i) {
                items_[j].subMenu->setVisible(false);
            }
        }
        return true;
    }
    // The pointer is over no item. An item whose sub menu is open stays lit, otherwise fallback is
    // still -1 and the highlight goes.
    highlighted_ = fallback;
    return false;
}

void CGUIContextMenu::sendSelected() {
    // A menu that has left its parent reports to eventParent_ instead, which OnEvent records just
    // before the removal.
    CGUIElement* target = parent_ != nullptr ? parent_ : eventParent_;
    if (target == nullptr) {
        return;
    }
    GUIEvent event(environment_ != nullptr ? environment_->getEventManager() : nullptr);
    // The caller is the menu that holds the chosen item, which for a nested choice is the sub menu
    // and not the outermost one. The item itself is not named in the event.
    event.caller = this;
    event.element = nullptr;
    event.kind = EGEK_MENU_ITEM_SELECTED;
    target->OnEvent(event);
}

// Returns 0 when the point hit nothing, 1 when an item was chosen and 2 when it hit an item that
// cannot be chosen. Callers give up the focus on 0 and 1, while 2 leaves the menu open.
int32_t CGUIContextMenu::clickAt(const core::vector2d<int32_t>& point) {
    for (SItem& item : items_) {
        if (item.subMenu && item.subMenu->isVisible()) {
            // The sub menu may be dropped by what hears of the choice.
            Ref<CGUIContextMenu> sub = item.subMenu;
            const int32_t r = sub->clickAt(point);
            if (r != 0) {
                // A result other than 0 has to leave the loop at once: listeners may have changed
                // items_ while the choice was being reported.
                return r;
            }
            break;
        }
    }
    // The item comes from highlighted_ and the point is only tested against the menu as a whole.
    // The highlight from the last pointer move therefore decides what is chosen.
    if (containsPoint(point) && highlighted_ >= 0 &&
        static_cast<size_t>(highlighted_) < items_.size()) {
        const SItem& item = items_[highlighted_];
        // An item with a sub menu counts as not choosable, so clicking it keeps the menus open and
        // sends nothing.
        if (!item.enabled || item.isSeparator || item.subMenu) {
            return 2;
        }
        // The reference to the item must not be used after this call, because a listener may add
        // or remove items and so move or destroy it.
        sendSelected();
        return 1;
    }
    return 0;
}

// Passed down the whole tree, so that a nested menu also knows where to report once its chain has
// been detached.
void CGUIContextMenu::setEventParent(CGUIElement* parent) {
    eventParent_ = parent;
    for (SItem& item : items_) {
        if (item.subMenu) {
            item.subMenu->setEventParent(parent);
        }
    }
}

bool CGUIContextMenu::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    // Holds the menu until the handler returns. Removing it from its parent, or a listener
    // reacting to a choice, may otherwise drop the last reference while this code is still
    // running.
    Ref<CGUIContextMenu> self(this);
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        // A menu that may not take focus ends the event here as handled, without passing it to the
        // base class.
        if (e.kind == EGEK_FOCUSED && e.caller == this && !allowFocus_) {
            return true;
        }
        // Focus moving to an element inside the menu does not count as leaving it. Menus without
        // allowFocus_ are skipped, since their outer menu controls when they close.
        if (e.kind == EGEK_FOCUS_LOST && e.caller == this && !isAncestorOf(e.element) &&
            allowFocus_) {
            // Must run before the removal, while parent_ still names the element that is to hear
            // of a later choice.
            setEventParent(parent_);
            removeFromParent();
            return false;
        }
        return CGUIElement::OnEvent(event);
    }
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN:
        case kqf::IET_MOUSE_BTN_UP:
        case kqf::IET_MOUSE_MOVED: {
            const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
            const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
            const bool focused = environment_ != nullptr && environment_->hasFocus(this);
            if (event.type == kqf::IET_MOUSE_MOVED) {
                if (focused) {
                    highlightAt(p, true);
                }
                // Pointer moves are consumed even without the focus, though the highlight then
                // stays where it was.
                return true;
            }
            if (m.button != 0) {
                break;
            }
            if (event.type == kqf::IET_MOUSE_BTN_DOWN) {
                // The press is only consumed; the choice is made when the button is released.
                return true;
            }
            const int32_t r = clickAt(p);
            // Focus is tested after the click because a listener may already have moved it. For a
            // menu with allowFocus_ set, giving it up is what leads to the removal above.
            if ((r == 0 || r == 1) && environment_ != nullptr && environment_->hasFocus(this)) {
                environment_->removeFocus(this);
            }
            return true;
        }
        default:
            break;
    }
    return CGUIElement::OnEvent(event);
}

void CGUIContextMenu::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin) {
        return;
    }
    Ref<IGUIFont> font = skin->getFont(EGDF_MENU);
    // A new font changes the item sizes, so the layout has to follow before anything is drawn.
    // Holding the old font in a Ref keeps it alive, so a new font cannot turn up at the same
    // address and be missed.
    if (font.get() != lastFont_.get()) {
        lastFont_ = font;
        layoutItems();
    }
    Ref<IGUISpriteBank> bank = skin->getSpriteBank();
    skin->drawMenuPane(this, absoluteRect_, nullptr);
    const core::rect<int32_t>& a = absoluteRect_;
    const uint32_t t = now();
    for (size_t i = 0; i < items_.size(); ++i) {
        const SItem& item = items_[i];
        const uint32_t index = static_cast<uint32_t>(i);
        if (item.isSeparator) {
            core::rect<int32_t> r(a.upperLeftCorner.x + 5, a.upperLeftCorner.y + item.posY + 3,
                                  a.lowerRightCorner.x - 5, a.upperLeftCorner.y + item.posY + 4);
            skin->draw2DRectangle(this, skin->getColor(EGDC_3D_SHADOW), r, nullptr);
            r = r + core::vector2d<int32_t>(1, 0);
            skin->draw2DRectangle(this, skin->getColor(EGDC_3D_HIGH_LIGHT), r, nullptr);
            continue;
        }
        const bool lit = static_cast<int64_t>(i) == highlighted_;
        const core::rect<int32_t> tr = getItemTextRect(index, a);
        // A disabled item gets neither the bar nor the highlighted text colour, even though
        // highlighted_ may name it.
        if (lit && item.enabled) {
            skin->draw2DRectangle(this, skin->getColor(EGDC_HIGH_LIGHT),
                                  {a.upperLeftCorner.x + 5, tr.upperLeftCorner.y,
                                   a.lowerRightCorner.x - 5, tr.lowerRightCorner.y},
                                  nullptr);
        }
        const video::SColor c = skin->getColor(!item.enabled ? EGDC_GRAY_TEXT
                                               : lit         ? EGDC_HIGH_LIGHT_TEXT
                                                             : EGDC_BUTTON_TEXT);
        if (font) {
            font->draw(item.text.c_str(), tr, c, false, true, nullptr);
        }
        const int32_t cy = (tr.upperLeftCorner.y + tr.lowerRightCorner.y) / 2;
        if (item.subMenu && bank) {
            // The arrow is centred about 7.5 pixels in from the right edge: with the edge at 220
            // it lands at (440 - 15) / 2 = 212. Only the lit item passes real times; the others
            // pass zero for both.
            bank->drawSprite(skin->getIcon(EGDI_CURSOR_RIGHT),
                             {(2 * tr.lowerRightCorner.x - 15) / 2, cy}, nullptr, c,
                             lit ? changeTime_ : 0, lit ? t : 0, lit, true);
        }
        if (item.checked && bank) {
            // Centred in the column left of the text. If the text starts at 120 and the menu at
            // 100, the mark lies at (240 - 15) / 2 = 112.
            bank->drawSprite(skin->getIcon(EGDI_CHECK_BOX_CHECKED),
                             {(2 * tr.upperLeftCorner.x - 15) / 2, cy}, nullptr, c,
                             lit ? changeTime_ : 0, lit ? t : 0, lit, true);
        }
    }
    CGUIElement::draw();
}

void CGUIContextMenu::serializeAttributes(io::IAttributes* out,
                                          io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addVector2di("Position", position_, false);
    if (isMenuType(parent_)) {
        const CGUIContextMenu* menu = static_cast<const CGUIContextMenu*>(parent_);
        // Starts at the item count, which names no item. If this menu hangs from none of the
        // parent's items, that value is stored, and setSubMenu ignores it on loading.
        uint32_t parentItem = menu->getItemCount();
        for (uint32_t i = 0; i < menu->getItemCount(); ++i) {
            if (menu->items_[i].subMenu.get() == this) {
                parentItem = i;
                break;
            }
        }
        out->addInt("ParentItem", static_cast<int32_t>(parentItem), false);
    }
    out->addInt("ItemCount", static_cast<int32_t>(std::min<size_t>(items_.size(), INT32_MAX)),
                false);
    for (size_t i = 0; i < items_.size(); ++i) {
        const SItem& item = items_[i];
        out->addBool(indexed("IsSeparator", i).c_str(), item.isSeparator, false);
        // A separator is fully described by its flag, so its other fields are not written. Loading
        // makes the same split and does not ask for them.
        if (!item.isSeparator) {
            out->addStringW(indexed("Text", i).c_str(), item.text.c_str(), false);
            out->addInt(indexed("CommandID", i).c_str(), item.commandId, false);
            out->addBool(indexed("Enabled", i).c_str(), item.enabled, false);
            out->addBool(indexed("Checked", i).c_str(), item.checked, false);
        }
    }
}

void CGUIContextMenu::deserializeAttributes(io::IAttributes* in,
                                            io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    position_ = in->getVector2di("Position");
    if (isMenuType(parent_)) {
        // An unsigned index: a negative one lies past the count and is
        // ignored there.
        static_cast<CGUIContextMenu*>(parent_)->setSubMenu(
            static_cast<uint32_t>(in->getInt("ParentItem")), this);
    }
    removeAllItems();
    // Every item is named in the container, so a count beyond its size
    // cannot be real; it is not allowed to allocate.
    const int64_t n = storedItemCount(in, getTypeName());
    for (int64_t k = 0; k < n; ++k) {
        const size_t i = static_cast<size_t>(k);
        if (in->getBool(indexed("IsSeparator", i).c_str())) {
            addSeparator();
        } else {
            // No sub menu is created here, even for an item that had one when it was saved. The
            // child menu puts itself in place when its own attributes are read.
            addItem(in->getStringW(indexed("Text", i).c_str()).c_str(),
                    in->getInt(indexed("CommandID", i).c_str()),
                    in->getBool(indexed("Enabled", i).c_str()), false,
                    in->getBool(indexed("Checked", i).c_str()));
        }
    }
    layoutItems();
}

CGUIMenu::CGUIMenu(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                   const core::rect<int32_t>& rectangle)
    : CGUIContextMenu(environment, parent, id, rectangle, false, true) {
    // Set after the base constructor, which registers the popup type. isMenuType accepts both
    // types, so sub menus of a bar save and restore their parent item in the same way.
    type_ = EGUIET_MENU;
    setNotClipped(false);
    // Replaces the downward layout made by the base constructor, as the override is in effect from
    // here on.
    layoutItems();
}

void CGUIMenu::updateAbsoluteRects() {
    if (parent_ != nullptr) {
        // Stretches the bar to its parent's width before the base class works out the absolute
        // rectangle. Setting it afterwards would take effect one update late.
        desiredRect_.lowerRightCorner.x = parent_->getAbsolutePosition().getWidth();
    }
    CGUIElement::updateAbsoluteRects();
}

core::rect<int32_t> CGUIMenu::getItemHighlightRect(uint32_t item,
                                                   const core::rect<int32_t>& r) const {
    const SItem& i = items_[item];
    // In a bar posY holds the horizontal offset. Items 50 and 60 wide get 0 and 50, so the second
    // covers x 50 to 110 over the full height of the bar. The inherited highlightAt tests the
    // pointer against this rectangle.
    return {r.upperLeftCorner.x + i.posY, r.upperLeftCorner.y,
            r.upperLeftCorner.x + i.posY + i.width, r.lowerRightCorner.y};
}

core::rect<int32_t> CGUIMenu::getItemTextRect(uint32_t item, const core::rect<int32_t>& r) const {
    return getItemHighlightRect(item, r);
}

void CGUIMenu::layoutItems() {
    IGUIFont* font = menuFont();
    if (font == nullptr) {
        Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
        if (parent_ != nullptr && skin) {
            // Without a font the skin's menu height serves for the bar, and the items keep their
            // old offsets until a font is there.
            relativeRect_ = {0, 0, parent_->getAbsolutePosition().lowerRightCorner.x,
                             skin->getSize(EGDS_MENU_HEIGHT)};
        }
        return;
    }
    const int32_t h = font->getDimension(L"A").height + 5;
    int32_t x = 0;
    for (SItem& item : items_) {
        if (item.isSeparator) {
            // Takes no room in a bar, and draw skips it, but the entry still counts in the item
            // indices.
            item.width = 0;
            item.height = h;
        } else {
            const core::dimension2d<int32_t> d = font->getDimension(item.text.c_str());
            // Adds 20 pixels to the text, which draw centres, so a text 30 wide gives an item of
            // 50 with 10 on each side.
            item.width = d.width + 20;
            item.height = d.height;
        }
        item.posY = x;
        x += item.width;
    }
    // The bar spans its parent however little its items need. Only without a parent does the sum
    // of the item widths decide.
    const int32_t width = parent_ != nullptr ? parent_->getAbsolutePosition().getWidth() : x;
    setRelativePosition({0, 0, width, h});
    for (SItem& item : items_) {
        if (item.subMenu) {
            const core::rect<int32_t>& sub = item.subMenu->getAbsolutePosition();
            // Sub menus hang from the lower edge of the bar, flush with the left side of their
            // item.
            item.subMenu->setRelativePosition(
                {item.posY, h, item.posY + sub.getWidth(), h + sub.getHeight()});
        }
    }
}

bool CGUIMenu::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    // Listeners told of a choice may release the bar, so it is held until the handler returns.
    Ref<CGUIMenu> self(this);
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        if (e.kind == EGEK_FOCUSED && e.caller == this) {
            if (parent_ != nullptr) {
                parent_->bringToFront(this);
            }
        } else if (e.kind == EGEK_FOCUS_LOST && e.caller == this && !isAncestorOf(e.element)) {
            // Unlike a popup, the bar stays with its parent and only returns to its resting state.
            closeAllSubMenus();
            highlighted_ = -1;
        }
        return CGUIElement::OnEvent(event);
    }
    if (event.type == kqf::IET_MOUSE_MOVED) {
        const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
        if (environment_ != nullptr && environment_->hasFocus(this)) {
            // Hovering opens a sub menu only while another is already open. The first one needs a
            // click, after which moving along the bar switches from one to the next.
            highlightAt({kqf::PositionX(m.position), kqf::PositionY(m.position)}, hasOpenSubMenu());
        }
        return true;
    }
    if (event.type == kqf::IET_MOUSE_BTN_UP &&
        static_cast<const kqf::MouseEvent&>(event).button == 0) {
        const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
        const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
        if (environment_ != nullptr && !environment_->hasFocus(this)) {
            environment_->setFocus(this);
            if (parent_ != nullptr) {
                parent_->bringToFront(this);
            }
        }
        // Read before highlightAt, which may open a sub menu itself. A first click on an item
        // finds false and leaves its menu open; a second finds true and closes it again.
        bool wasOpen = hasOpenSubMenu();
        // A point outside the bar can only be meant for an open sub menu or for nothing. Clearing
        // wasOpen keeps the last step from closing the menus when clickAt returned 2, as for a
        // disabled item.
        if (!absoluteClipRect_.isPointInside(p)) {
            wasOpen = false;
            const int32_t r = clickAt(p);
            if ((r == 0 || r == 1) && environment_ != nullptr && environment_->hasFocus(this)) {
                environment_->removeFocus(this);
            }
        }
        // After a choice the lost focus has already closed the sub menus, so this finds nothing
        // under a point off the bar and clears the highlight.
        highlightAt(p, true);
        if (wasOpen) {
            closeAllSubMenus();
        }
        return true;
    }
    return CGUIElement::OnEvent(event);
}

void CGUIMenu::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin) {
        return;
    }
    Ref<IGUIFont> font = skin->getFont(EGDF_MENU);
    // The same font check as in the popup: item widths depend on the font, so the layout must be
    // renewed before the rectangles below are used.
    if (font.get() != lastFont_.get()) {
        lastFont_ = font;
        layoutItems();
    }
    skin->drawToolBar(this, absoluteRect_, &absoluteClipRect_);
    for (size_t i = 0; i < items_.size(); ++i) {
        const SItem& item = items_[i];
        if (item.isSeparator) {
            continue;
        }
        const bool lit = static_cast<int64_t>(i) == highlighted_;
        const core::rect<int32_t> r = getItemTextRect(static_cast<uint32_t>(i), absoluteRect_);
        if (lit && item.enabled) {
            skin->drawSunkenPane(this, skin->getColor(EGDC_3D_DARK_SHADOW), true, true, r,
                                 &absoluteClipRect_);
        }
        if (font) {
            font->draw(item.text.c_str(), r,
                       skin->getColor(!item.enabled ? EGDC_GRAY_TEXT
                                      : lit         ? EGDC_HIGH_LIGHT_TEXT
                                                    : EGDC_BUTTON_TEXT),
                       true, true, &absoluteClipRect_);
        }
    }
    CGUIElement::draw();
}

}  // namespace vertix
