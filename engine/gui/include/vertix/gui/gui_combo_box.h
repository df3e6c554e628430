// A field showing the selected one of a list of texts, with a drop-down
// button that opens a list box below it; a choice there selects the item,
// closes the list and reports EGEK_COMBO_BOX_CHANGED to the parent. The box
// has no mouse or key handling of its own. Owned by its parent's child list
// (the environment's addComboBox).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_list_box.h"
#include "vertix/gui/gui_static_text.h"

namespace vertix {

class IGUIComboBox : public CGUIElement {
public:
    using CGUIElement::CGUIElement;
    virtual uint32_t getItemCount() const = 0;
    virtual const wchar_t* getItem(uint32_t index) const = 0;
    virtual uint32_t addItem(const wchar_t* text) = 0;
    virtual void removeItem(uint32_t index) = 0;
    virtual void clear() = 0;
    virtual int32_t getSelected() const = 0;
    virtual void setSelected(int32_t index) = 0;
    virtual void setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) = 0;
};

class CGUIComboBox : public IGUIComboBox {
public:
    CGUIComboBox(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                 const core::rect<int32_t>& rectangle);
    ~CGUIComboBox() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void draw() override;
    // The selected item's text; null when nothing is selected.
    const wchar_t* getText() const override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    uint32_t getItemCount() const override { return static_cast<uint32_t>(items_.size()); }
    const wchar_t* getItem(uint32_t index) const override;
    uint32_t addItem(const wchar_t* text) override;
    void removeItem(uint32_t index) override;
    void clear() override;
    int32_t getSelected() const override { return selected_; }
    void setSelected(int32_t index) override;
    void setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) override;

    CGUIButton* getListButton() const { return listButton_.get(); }
    CGUIStaticText* getSelectedText() const { return selectedText_.get(); }
    // The open drop-down list; null while closed.
    CGUIListBox* getListBox() const { return listBox_.get(); }

private:
    void openCloseList();

    Ref<CGUIButton> listButton_;
    Ref<CGUIStaticText> selectedText_;
    Ref<CGUIListBox> listBox_;
    std::vector<std::wstring> items_;
    int32_t selected_ = -1;
    bool focusInside_ = false;
    const CGUIElement* lastFocus_ = nullptr;
    E_GUI_ALIGNMENT horizontalAlignment_ = EGUIA_UPPERLEFT;
    E_GUI_ALIGNMENT verticalAlignment_ = EGUIA_CENTER;
};

}  // namespace vertix
