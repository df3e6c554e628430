// Tab controls: pages (tabs) sharing one rectangle, with a row of headers
// along the top or bottom edge; releasing the left button on a header makes
// its tab the active one, shown alone, and reports EGEK_TAB_CHANGED to the
// parent. Arrow buttons scroll the header row when it is wider than the
// control. A tab is a page: its widgets are its children. Tabs are owned by
// their control's child list, the control by its parent's (the
// environment's addTabControl and addTab).
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_element.h"
#include "vertix/video/color.h"

namespace vertix {

// Splits both the page and its control into an abstract interface and a class that implements it,
// though the control's interface already speaks of the concrete CGUITab. A page stores its own
// number, colours and background switch. The control keeps its pages in one vector; the active tab
// and the first shown tab are indexes into that vector, so adding or removing pages can change
// which page each index means. The arrow state sits beside these indexes and depends on the
// captions and the control's width as well as on the list of tabs.
class IGUITab : public CGUIElement {
public:
    using CGUIElement::CGUIElement;
    virtual int32_t getNumber() const = 0;
    virtual void setDrawBackground(bool draw) = 0;
    virtual void setBackColor(video::SColor colour) = 0;
    virtual bool getDrawBackground() const = 0;
    virtual video::SColor getBackColor() const = 0;
    virtual void setTextColor(video::SColor colour) = 0;
    virtual video::SColor getTextColor() const = 0;
};

class CGUITab : public IGUITab {
public:
    CGUITab(int32_t number, CGUIEnvironment* environment, CGUIElement* parent,
            const core::rect<int32_t>& rectangle, int32_t id);

    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    int32_t getNumber() const override { return number_; }
    void setDrawBackground(bool draw) override { drawBackground_ = draw; }
    // Stores the colour and leaves drawBackground_ as it was. That switch starts false, so a
    // caller who wants a coloured background must also call setDrawBackground(true).
    void setBackColor(video::SColor colour) override { backColor_ = colour; }
    bool getDrawBackground() const override { return drawBackground_; }
    video::SColor getBackColor() const override { return backColor_; }
    void setTextColor(video::SColor colour) override { textColor_ = colour; }
    video::SColor getTextColor() const override { return textColor_; }
    // Not part of IGUITab, so a caller needs a CGUITab to renumber a page. The number is a stored
    // value and does not follow the page's place in the control's vector by itself.
    virtual void setNumber(int32_t number) { number_ = number; }

private:
    int32_t number_;
    bool drawBackground_ = false;
    video::SColor backColor_{0};
    video::SColor textColor_{0xFF000000};
};

class IGUITabControl : public CGUIElement {
public:
    using CGUIElement::CGUIElement;
    // The default id is repeated in CGUITabControl because a default argument comes from the
    // static type at the call, not from the override that runs. The two must stay equal, or the id
    // would depend on the pointer's type.
    virtual Ref<CGUITab> addTab(const wchar_t* caption, int32_t id = -1) = 0;
    virtual int32_t getTabCount() const = 0;
    virtual Ref<CGUITab> getTab(int32_t index) const = 0;
    virtual bool setActiveTab(int32_t index) = 0;
    virtual bool setActiveTab(CGUITab* tab) = 0;
    virtual int32_t getActiveTab() const = 0;
    virtual void setTabHeight(int32_t height) = 0;
    virtual int32_t getTabHeight() const = 0;
    virtual void setTabVerticalAlignment(E_GUI_ALIGNMENT alignment) = 0;
    virtual E_GUI_ALIGNMENT getTabVerticalAlignment() const = 0;
    virtual void setHeaderExtraWidth(int32_t width) = 0;
    virtual int32_t getHeaderExtraWidth() const = 0;
};

class CGUITabControl : public IGUITabControl {
public:
    CGUITabControl(CGUIEnvironment* environment, CGUIElement* parent,
                   const core::rect<int32_t>& rectangle, bool fillBackground, bool border,
                   int32_t id);
    ~CGUITabControl() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void updateAbsoluteRects() override;
    void removeChild(CGUIElement* child) override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    Ref<CGUITab> addTab(const wchar_t* caption, int32_t id = -1) override;
    int32_t getTabCount() const override { return static_cast<int32_t>(tabs_.size()); }
    // Hands out a counted reference, so a page stays alive for as long as the caller keeps it,
    // even if the control drops it meanwhile.
    Ref<CGUITab> getTab(int32_t index) const override;
    // A literal 0 is an exact match for this overload and means the first index, while nullptr
    // picks the pointer overload below.
    bool setActiveTab(int32_t index) override;
    bool setActiveTab(CGUITab* tab) override;
    int32_t getActiveTab() const override { return activeTab_; }
    void setTabHeight(int32_t height) override;
    int32_t getTabHeight() const override { return tabHeight_; }
    void setTabVerticalAlignment(E_GUI_ALIGNMENT alignment) override;
    E_GUI_ALIGNMENT getTabVerticalAlignment() const override { return verticalAlignment_; }
    void setHeaderExtraWidth(int32_t width) override;
    int32_t getHeaderExtraWidth() const override { return headerExtraWidth_; }
    // Shares its name with the caption version, so a bare addTab(nullptr) on a CGUITabControl is
    // ambiguous and does not compile; a null argument needs a typed pointer.
    virtual void addTab(CGUITab* tab);

    CGUIButton* getBackButton() const { return backButton_.get(); }
    CGUIButton* getForwardButton() const { return forwardButton_.get(); }
    int32_t getFirstShownTab() const { return firstShownTab_; }
    int32_t getArrowsWidth() const { return arrowsWidth_; }
    bool areArrowsShown() const { return arrowsShown_; }

private:
    void updateArrows();
    bool headersOverflow(int32_t startIndex, bool besideArrows) const;
    bool selectTabAt(const core::vector2d<int32_t>& point);
    // The index is a size_t, unlike the int32_t indexes elsewhere. Passing activeTab_ while it is
    // -1 would convert to a huge number, so -1 must be ruled out before the call.
    int32_t captionWidth(size_t index) const;

    // Holds a reference of its own to each page, besides the one in the child list. An entry left
    // here after the child is gone would keep the page alive and still count in getTabCount.
    std::vector<Ref<CGUITab>> tabs_;
    // An index into tabs_, with -1 while no tab is active. Removing a page in front of the active
    // one moves that page down by one: with 2 active, removing page 0 puts the same page at 1.
    int32_t activeTab_ = -1;
    bool border_;
    bool fillBackground_;
    bool arrowsShown_ = false;
    int32_t tabHeight_ = 32;
    E_GUI_ALIGNMENT verticalAlignment_ = EGUIA_UPPERLEFT;
    Ref<CGUIButton> backButton_;
    Ref<CGUIButton> forwardButton_;
    int32_t arrowsWidth_ = 0;
    int32_t firstShownTab_ = 0;
    int32_t headerExtraWidth_ = 20;
};

}  // namespace vertix
