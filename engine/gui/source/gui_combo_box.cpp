/*
 * Shows one chosen string in a label beside a button, and drops down a temporary list box from
 * which another can be picked. The strings live in items_ and the choice in selected_, where -1
 * means none; setSelected range-checks that index and writes the matching label text. A button
 * click reaches OnEvent, which has openCloseList build the list from items_. A pick in that list
 * comes back through OnEvent as well, is copied into selected_, closes the list and is then
 * announced to the outside. Whether listBox_ is set is the whole open or closed state.
 */
#include "vertix/gui/gui_combo_box.h"

#include "gui_stored_count.h"

#include <algorithm>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"

namespace vertix {

namespace {

constexpr int32_t kSkinlessButtonWidth = 15;
constexpr size_t kMaxListRows = 5;

// Numbers count from zero, so i = 3 gives "Item3Text". Saving and loading both build their names
// here, which keeps the two in step.
std::string itemName(size_t i) {
    return "Item" + std::to_string(i) + "Text";
}

}  // namespace

CGUIComboBox::CGUIComboBox(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                           const core::rect<int32_t>& rectangle)
    : IGUIComboBox(EGUIET_COMBO_BOX, environment, parent, id, rectangle) {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    const int32_t b = skin ? skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) : kSkinlessButtonWidth;
    const int32_t w = rectangle.getWidth();
    const int32_t h = rectangle.getHeight();
    // Leaves a margin of two pixels at the top, right and bottom. In a box of 100 by 20 with b =
    // 15 the button spans x 83 to 98 and y 2 to 18.
    listButton_ = environment_->addButton({w - b - 2, 2, w - 2, h - 2}, this, -1, L"");
    if (skin && skin->getSpriteBank()) {
        listButton_->setSpriteBank(skin->getSpriteBank().get());
        const int32_t icon = static_cast<int32_t>(skin->getIcon(EGDI_CURSOR_DOWN));
        const video::SColor colour = skin->getColor(EGDC_WINDOW_SYMBOL);
        listButton_->setSprite(0, icon, colour, false);
        listButton_->setSprite(1, icon, colour, false);
    }
    listButton_->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT,
                              EGUIA_LOWERRIGHT);
    listButton_->setSubElement(true);
    listButton_->setTabStop(false);

    // Uses the width the button really got, so the button has to exist first. With the 100 pixel
    // box and a 15 pixel button the label ends at 100 - 15 - 2 = 83, exactly where the button
    // starts.
    selectedText_ = environment_->addStaticText(
        L"", {2, 2, w - listButton_->getAbsolutePosition().getWidth() - 2, h - 2}, false, false,
        this, -1, false);
    selectedText_->setSubElement(true);
    selectedText_->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT,
                                EGUIA_LOWERRIGHT);
    selectedText_->setTextAlignment(EGUIA_UPPERLEFT, EGUIA_CENTER);
    selectedText_->enableOverrideColor(true);

    // The open list is placed below the box's own rectangle, so clipping to that rectangle is
    // turned off.
    setNotClipped(true);
    setTabStop(true);
    setTabOrder(-1);
}

CGUIComboBox::~CGUIComboBox() = default;

const wchar_t* CGUIComboBox::getText() const {
    return selected_ >= 0 && static_cast<size_t>(selected_) < items_.size()
               ? items_[selected_].c_str()
               : nullptr;
}

const wchar_t* CGUIComboBox::getItem(uint32_t index) const {
    return index < items_.size() ? items_[index].c_str() : nullptr;
}

uint32_t CGUIComboBox::addItem(const wchar_t* text) {
    items_.emplace_back(text != nullptr ? text : L"");
    // Picks item 0, not the item just added. The two are the same for an empty box, but after
    // setSelected(-1) on a filled one the next addItem selects the first entry again.
    if (selected_ == -1) {
        setSelected(0);
    }
    return static_cast<uint32_t>(items_.size() - 1);
}

void CGUIComboBox::removeItem(uint32_t index) {
    if (index >= items_.size()) {
        return;
    }
    // Dropping the selection through setSelected empties the label too, so it does not go on
    // showing a removed string.
    if (static_cast<int64_t>(index) == selected_) {
        setSelected(-1);
    }
    items_.erase(items_.begin() + index);
    // An earlier removal leaves the index naming the next item; once it
    // names none, the selection goes rather than pointing past the end.
    if (selected_ >= 0 && static_cast<size_t>(selected_) >= items_.size()) {
        setSelected(-1);
    }
}

void CGUIComboBox::clear() {
    items_.clear();
    // With no items left, -1 is the one index setSelected still accepts.
    setSelected(-1);
}

void CGUIComboBox::setSelected(int32_t index) {
    // Anything outside -1 to size - 1 is ignored and leaves the earlier selection in place. With
    // three items, 2 is taken and 3 is not.
    if (index < -1 || index >= static_cast<int64_t>(items_.size())) {
        return;
    }
    selected_ = index;
    selectedText_->setText(index == -1 ? L"" : items_[index].c_str());
}

void CGUIComboBox::setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) {
    // The values are kept here as well as in the label because serializeAttributes writes them
    // from these fields.
    horizontalAlignment_ = horizontal;
    verticalAlignment_ = vertical;
    selectedText_->setTextAlignment(horizontal, vertical);
}

bool CGUIComboBox::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled() || !isGUIEvent(event)) {
        return CGUIElement::OnEvent(event);
    }
    const GUIEvent& e = static_cast<const GUIEvent&>(event);
    switch (e.kind) {
        // Picking the row that is already selected also closes the list and reports a change. List
        // box events from other callers are swallowed by the return below without any effect.
        case EGEK_LIST_BOX_CHANGED:
        case EGEK_LIST_BOX_SELECTED_AGAIN:
            if (listBox_ && e.caller == listBox_.get()) {
                setSelected(listBox_->getSelected());
                if (selected_ < 0 || static_cast<size_t>(selected_) >= items_.size()) {
                    setSelected(-1);
                }
                // The list goes only after its row has been read, and listeners hear last, when
                // getText already gives the new string and the list is closed.
                openCloseList();
                sendGUIEvent(this, EGEK_COMBO_BOX_CHANGED);
            }
            return true;
        case EGEK_BUTTON_CLICKED:
            if (e.caller == listButton_.get()) {
                openCloseList();
                return true;
            }
            break;
        case EGEK_FOCUS_LOST:
            // Closes the list when focus moves from it to something unrelated. The arrow button is
            // exempt because its click toggles the list by itself: closing here first would make
            // that click open it again.
            if (listBox_ &&
                (environment_->hasFocus(listBox_.get()) || listBox_->isAncestorOf(e.caller)) &&
                e.element != this && e.element != listButton_.get() &&
                e.element != listBox_.get() && !listBox_->isAncestorOf(e.element)) {
                openCloseList();
            }
            break;
        default:
            break;
    }
    return CGUIElement::OnEvent(event);
}

void CGUIComboBox::openCloseList() {
    if (listBox_) {
        // Focus comes back to the box while listBox_ is still set. A focus loss raised by this
        // names the box as the new element, which OnEvent exempts, so the list is not closed a
        // second time from there.
        environment_->setFocus(this);
        // The list may be what is being handled: it lives until this returns.
        Ref<CGUIListBox> closing = listBox_;
        listBox_ = Ref<CGUIListBox>();
        closing->removeFromParent();
        return;
    }
    if (parent_ != nullptr) {
        parent_->bringToFront(this);
    }
    // An empty box still opens one row high, and eight items open five rows. With a font 12 pixels
    // high a row takes 16, so those five make a list of 80 pixels starting at the box's lower
    // edge.
    const size_t rows = items_.empty() ? 1 : std::min(items_.size(), kMaxListRows);
    Ref<IGUISkin> skin = environment_->getSkin();
    Ref<IGUIFont> font = skin ? skin->getFont(EGDF_DEFAULT) : nullptr;
    const int32_t rowHeight = font ? font->getDimension(L"A").height + 4 : 1;
    const int32_t listHeight = static_cast<int32_t>(rows) * rowHeight;
    const int32_t W = absoluteRect_.getWidth();
    const int32_t H = absoluteRect_.getHeight();
    listBox_ = Ref<CGUIListBox>(
        new CGUIListBox(environment_, this, -1, {0, H, W, H + listHeight}, false, true, true));
    listBox_->setSubElement(true);
    for (const std::wstring& item : items_) {
        listBox_->addItem(item.c_str());
    }
    // Comes after the rows are added, since the index refers to them. Focus follows last, because
    // the closing rule in OnEvent works on focus leaving the list.
    listBox_->setSelected(selected_);
    environment_->setFocus(listBox_.get());
}

void CGUIComboBox::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = environment_->getSkin();
    Ref<CGUIElement> focus = environment_->getFocus();
    // Colours and background are worked out again only when the focused element differs from the
    // one seen at the last drawing. Without a skin lastFocus_ stays as it was, so the update is
    // made up for once a skin is there.
    if (skin && focus.get() != lastFocus_) {
        focusInside_ = focus.get() == this || isAncestorOf(focus.get());
        lastFocus_ = focus.get();
        selectedText_->setBackgroundColor(skin->getColor(EGDC_HIGH_LIGHT));
        selectedText_->setDrawBackground(focusInside_);
        selectedText_->setOverrideColor(
            skin->getColor(focusInside_ ? EGDC_HIGH_LIGHT_TEXT : EGDC_BUTTON_TEXT));
    }
    if (skin) {
        skin->drawSunkenPane(this, skin->getColor(EGDC_3D_HIGH_LIGHT), true, true, absoluteRect_,
                             &absoluteClipRect_);
    }
    CGUIElement::draw();
}

void CGUIComboBox::serializeAttributes(io::IAttributes* out,
                                       io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addEnum("HTextAlign", horizontalAlignment_, GUIAlignmentNames, false);
    out->addEnum("VTextAlign", verticalAlignment_, GUIAlignmentNames, false);
    out->addInt("Selected", selected_, false);
    // The count is stored as a signed 32-bit number, hence the cap.
    out->addInt("ItemCount", static_cast<int32_t>(std::min<size_t>(items_.size(), INT32_MAX)),
                false);
    for (size_t i = 0; i < items_.size(); ++i) {
        out->addStringW(itemName(i).c_str(), items_[i].c_str(), false);
    }
}

void CGUIComboBox::deserializeAttributes(io::IAttributes* in,
                                         io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    setTextAlignment(
        static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("HTextAlign", GUIAlignmentNames)),
        static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("VTextAlign", GUIAlignmentNames)));
    clear();
    // Every item is named in the container, so a count beyond its size
    // cannot be real; it is not allowed to allocate.
    const int64_t n = storedItemCount(in, "comboBox");
    for (int64_t i = 0; i < n; ++i) {
        addItem(in->getStringW(itemName(static_cast<size_t>(i)).c_str()).c_str());
    }
    // Has to follow the loop, because the first addItem selects item 0. A stored -1 clears that
    // again, while an index past the loaded items is ignored and leaves item 0 selected.
    setSelected(in->getInt("Selected"));
}

}  // namespace vertix
