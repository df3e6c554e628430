// A movable frame with a title bar, a caption in the skin's window font and
// three title-bar buttons: close (visible; asks the parent with EGEK_CLOSED
// and otherwise removes the window), restore and minimise (invisible, for
// the application). A left press starts a drag and brings the window to the
// front. Owned by its parent's child list (the environment's addWindow).
#pragma once

#include <cstdint>

#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_element.h"

namespace vertix {

class CGUIWindow : public CGUIElement {
public:
    CGUIWindow(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
               const core::rect<int32_t>& rectangle);
    ~CGUIWindow() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void draw() override;

    virtual Ref<CGUIButton> getTitleCloseButton() const { return closeButton_; }
    virtual Ref<CGUIButton> getTitleMinimizeButton() const { return minimizeButton_; }
    virtual Ref<CGUIButton> getTitleRestoreButton() const { return restoreButton_; }

private:
    core::vector2d<int32_t> grabPoint_{0, 0};
    bool moving_ = false;
    Ref<CGUIButton> closeButton_;
    Ref<CGUIButton> minimizeButton_;
    Ref<CGUIButton> restoreButton_;
};

}  // namespace vertix
