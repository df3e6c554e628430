// A vertical list of text items with optional sprite-bank icons and per-item
// colours: one item is selected by a click, the cursor and page keys or by
// typing the start of its text; a vertical scroll bar child and the wheel
// scroll it. Changes go to the parent as EGEK_LIST_BOX_CHANGED, a repeated
// choice as EGEK_LIST_BOX_SELECTED_AGAIN. Owned by its parent's child list
// (the environment's addListBox, or a combo box's drop-down).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_font.h"
#include "vertix/gui/gui_scroll_bar.h"
#include "vertix/gui/gui_sprite_bank.h"
#include "vertix/video/color.h"

namespace vertix {

// The values index an item's colors array and ELIC_COUNT, here 4, is that array's length, so a new
// kind belongs before it and ELIC_COUNT itself is not a valid kind.
enum E_LIST_ITEM_COLOR : int32_t {
    ELIC_TEXT = 0,
    ELIC_TEXT_HIGHLIGHT,
    ELIC_ICON,
    ELIC_ICON_HIGHLIGHT,
    ELIC_COUNT
};

// One row of the list. Its colours are held in the row itself, so moving or swapping whole rows
// takes them along and no second table has to be kept in step with the indices.
struct SListBoxItem {
    std::wstring text;
    int32_t icon = -1;
    struct SColorOverride {
        // Tells a set colour from an unset one. The colour value alone could not, since its
        // default of 0 is also a value a caller may set.
        bool use = false;
        video::SColor color{0};
    };
    SColorOverride colors[ELIC_COUNT];
};

class CGUIListBox : public CGUIElement {
public:
    // Framework key codes the list reacts to.
    static constexpr int32_t kKeyUp = 36;
    static constexpr int32_t kKeyDown = 38;
    static constexpr int32_t kKeyHome = 89;
    static constexpr int32_t kKeyEnd = 90;
    static constexpr int32_t kKeyPageUp = 91;
    static constexpr int32_t kKeyPageDown = 92;

    CGUIListBox(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                const core::rect<int32_t>& rectangle, bool clip, bool drawBack,
                bool moveOverSelect);
    ~CGUIListBox() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void updateAbsoluteRects() override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    virtual uint32_t getItemCount() const { return static_cast<uint32_t>(items_.size()); }
    virtual const wchar_t* getItemText(uint32_t index) const;
    // Forwards with icon -1, the value a fresh SListBoxItem starts with. The call is virtual, so a
    // subclass that overrides the two-argument form also receives the items added through this
    // one.
    virtual uint32_t addItem(const wchar_t* text) { return addItem(text, -1); }
    virtual uint32_t addItem(const wchar_t* text, int32_t icon);
    virtual void removeItem(uint32_t index);
    virtual int32_t getItemIcon(uint32_t index) const;
    // Replaces the held bank and nothing else: the items keep their icon numbers, which from then
    // on refer to the new bank.
    virtual void setSpriteBank(IGUISpriteBank* bank) { iconBank_ = Ref<IGUISpriteBank>(bank); }
    virtual void clear();
    virtual int32_t getSelected() const { return selected_; }
    virtual void setSelected(int32_t index);
    virtual void setAutoScroll(bool scroll) { autoScroll_ = scroll; }
    virtual bool isAutoScroll() const { return autoScroll_; }
    virtual void setItemColor(uint32_t index, video::SColor color);
    virtual void setItemColor(uint32_t index, E_LIST_ITEM_COLOR kind, video::SColor color);
    virtual void clearItemColor(uint32_t index);
    virtual void clearItemColor(uint32_t index, E_LIST_ITEM_COLOR kind);
    // Needed beside getItemColor, whose return value has no room to say whether the colour was
    // ever set.
    virtual bool hasItemColor(uint32_t index, E_LIST_ITEM_COLOR kind) const;
    virtual video::SColor getItemColor(uint32_t index, E_LIST_ITEM_COLOR kind) const;
    virtual video::SColor getDefaultItemColor(E_LIST_ITEM_COLOR kind) const;
    virtual void setItem(uint32_t index, const wchar_t* text, int32_t icon);
    virtual int32_t insertItem(uint32_t index, const wchar_t* text, int32_t icon);
    virtual void swapItems(uint32_t index1, uint32_t index2);

    int32_t getItemHeight() const { return itemHeight_; }
    int32_t getIconWidth() const { return iconWidth_; }
    CGUIScrollBar* getScrollBar() const { return scrollBar_.get(); }
    const std::wstring& getSearchText() const { return searchText_; }
    void setHighlightUnfocused(bool highlight) { highlightUnfocused_ = highlight; }

private:
    uint32_t now() const;
    int32_t scrollBarSize() const;
    void updateItemHeight();
    void updateIconWidth(int32_t icon);
    void scrollToSelected();
    void selectAt(int32_t y);
    void typeAhead(wchar_t c);
    bool selectMatchIn(int32_t from, int32_t to);
    video::SColor effectiveColor(uint32_t index, E_LIST_ITEM_COLOR kind) const;

    std::vector<SListBoxItem> items_;
    // A position in items_, not a handle; -1 means no selection. With 3 selected, erasing row 1
    // leaves the same item at 2, so code that changes the vector has to consider this number too.
    // It is signed while getItemCount is unsigned: compared directly, -1 would become 4294967295.
    int32_t selected_ = -1;
    int32_t itemHeight_ = 0;
    int32_t contentHeight_ = 0;
    int32_t iconWidth_ = 0;
    Ref<IGUIFont> font_;
    Ref<IGUISpriteBank> iconBank_;
    Ref<CGUIScrollBar> scrollBar_;
    bool selecting_ = false;
    // Neither this nor moveOverSelect_ has an initializer here, so the constructor has to set
    // both.
    bool drawBack_;
    bool moveOverSelect_;
    // A 32-bit time like the one now() returns. Unsigned subtraction gives the right gap even
    // across a wrap: 5 - 4294967290 is 11.
    uint32_t lastSelectTime_ = 0;
    bool autoScroll_ = true;
    std::wstring searchText_;
    uint32_t lastTypeTime_ = 0;
    bool highlightUnfocused_ = true;
};

}  // namespace vertix
