// A strip across the top of its parent, below the full-width bars already
// there, one menu height tall, holding picture buttons from left to right;
// it swallows left clicks on its empty parts. Owned by its parent's child
// list (the environment's addToolBar).
#pragma once

#include <cstdint>

#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_element.h"

namespace vertix {

class CGUIToolBar : public CGUIElement {
public:
    CGUIToolBar(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                const core::rect<int32_t>& rectangle);

    bool OnEvent(kqf::CoreEvent& event) override;
    void updateAbsoluteRects() override;
    void draw() override;

    // A button of the picture's size plus 8 by 6; without a picture it
    // takes its caption's size in the skin's default font.
    virtual Ref<CGUIButton> addToolButton(int32_t id, const wchar_t* text = nullptr,
                                          const wchar_t* toolTipText = nullptr,
                                          video::ITexture* picture = nullptr,
                                          video::ITexture* pressedPicture = nullptr,
                                          bool pushButton = false, bool useAlphaChannel = false);

private:
    int32_t nextButtonX_ = 5;
};

}  // namespace vertix
