// Pop-up menus and the menu bar. A context menu is a vertical list of text
// items with command ids, separators, check marks and sub menus that open
// beside their item; a choice reports EGEK_MENU_ITEM_SELECTED to the parent
// (or, once the menu has left the tree, to the element that was its parent).
// A pop-up from addContextMenu takes the focus and leaves the tree when the
// focus goes elsewhere. The menu bar lays the same items out as a row across
// its parent with sub menus dropping below. Both are owned by their parent's
// child list; sub menus are children of their menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_font.h"

namespace vertix {

class CGUIContextMenu;

class IGUIContextMenu : public CGUIElement {
public:
    using CGUIElement::CGUIElement;
    virtual uint32_t getItemCount() const = 0;
    virtual uint32_t addItem(const wchar_t* text, int32_t commandId = -1, bool enabled = true,
                             bool hasSubMenu = false, bool checked = false) = 0;
    virtual void addSeparator() = 0;
    virtual const wchar_t* getItemText(uint32_t index) const = 0;
    virtual void setItemText(uint32_t index, const wchar_t* text) = 0;
    virtual bool isItemEnabled(uint32_t index) const = 0;
    virtual void setItemEnabled(uint32_t index, bool enabled) = 0;
    virtual void setItemChecked(uint32_t index, bool checked) = 0;
    virtual bool isItemChecked(uint32_t index) const = 0;
    virtual void removeItem(uint32_t index) = 0;
    virtual void removeAllItems() = 0;
    virtual int32_t getHighlightedItem() const = 0;
    virtual int32_t getItemCommandID(uint32_t index) const = 0;
    virtual void setItemCommandID(uint32_t index, int32_t id) = 0;
    virtual Ref<CGUIContextMenu> getSubMenu(uint32_t index) const = 0;
};

class CGUIContextMenu : public IGUIContextMenu {
public:
    CGUIContextMenu(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                    const core::rect<int32_t>& rectangle, bool takeFocus, bool allowFocus);
    ~CGUIContextMenu() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void draw() override;
    void setVisible(bool visible) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    uint32_t getItemCount() const override { return static_cast<uint32_t>(items_.size()); }
    uint32_t addItem(const wchar_t* text, int32_t commandId = -1, bool enabled = true,
                     bool hasSubMenu = false, bool checked = false) override;
    void addSeparator() override;
    const wchar_t* getItemText(uint32_t index) const override;
    void setItemText(uint32_t index, const wchar_t* text) override;
    bool isItemEnabled(uint32_t index) const override;
    void setItemEnabled(uint32_t index, bool enabled) override;
    void setItemChecked(uint32_t index, bool checked) override;
    bool isItemChecked(uint32_t index) const override;
    void removeItem(uint32_t index) override;
    void removeAllItems() override;
    int32_t getHighlightedItem() const override { return highlighted_; }
    int32_t getItemCommandID(uint32_t index) const override;
    void setItemCommandID(uint32_t index, int32_t id) override;
    Ref<CGUIContextMenu> getSubMenu(uint32_t index) const override;

    virtual void setSubMenu(uint32_t index, CGUIContextMenu* menu);
    virtual void layoutItems();
    virtual bool highlightAt(const core::vector2d<int32_t>& point, bool canOpenSubMenu);
    // 0 nothing clicked, 1 an item was chosen, 2 an item that cannot be
    // chosen was clicked.
    virtual int32_t clickAt(const core::vector2d<int32_t>& point);
    virtual core::rect<int32_t> getItemHighlightRect(uint32_t item,
                                                     const core::rect<int32_t>& menu) const;
    virtual core::rect<int32_t> getItemTextRect(uint32_t item,
                                                const core::rect<int32_t>& menu) const;

    bool hasOpenSubMenu() const;
    void closeAllSubMenus();
    CGUIElement* getEventParent() const { return eventParent_; }
    const core::vector2d<int32_t>& getPosition() const { return position_; }
    // The item's laid-out size and offset.
    core::rect<int32_t> getItemLayout(uint32_t index) const;

protected:
    struct SItem {
        std::wstring text;
        bool isSeparator = false;
        bool enabled = true;
        bool checked = false;
        int32_t width = 0;
        int32_t height = 0;
        int32_t posY = 0;
        Ref<CGUIContextMenu> subMenu;
        int32_t commandId = -1;
    };

    uint32_t now() const;
    IGUIFont* menuFont() const;
    void setEventParent(CGUIElement* parent);
    void sendSelected();

    int32_t highlighted_ = -1;
    std::vector<SItem> items_;
    core::vector2d<int32_t> position_;
    uint32_t changeTime_ = 0;
    CGUIElement* eventParent_ = nullptr;
    bool allowFocus_;
    Ref<IGUIFont> lastFont_;
};

class CGUIMenu : public CGUIContextMenu {
public:
    CGUIMenu(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
             const core::rect<int32_t>& rectangle);

    bool OnEvent(kqf::CoreEvent& event) override;
    void updateAbsoluteRects() override;
    void draw() override;
    void layoutItems() override;
    core::rect<int32_t> getItemHighlightRect(uint32_t item,
                                             const core::rect<int32_t>& menu) const override;
    core::rect<int32_t> getItemTextRect(uint32_t item,
                                        const core::rect<int32_t>& menu) const override;
};

}  // namespace vertix
