// The frame the two dialogs draw under their children: the window
// background with a title bar in the active border's colour and the caption
// left of the close button. Nothing without a skin.
#pragma once

#include <string>

#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_skin.h"

namespace vertix {

inline void drawDialogFrame(CGUIElement* dialog, const std::wstring& caption) {
    CGUIEnvironment* environment = dialog->getEnvironment();
    Ref<IGUISkin> skin = environment != nullptr ? environment->getSkin() : nullptr;
    if (!skin) {
        return;
    }
    const core::rect<int32_t>* clip = &dialog->getAbsoluteClippingRect();
    core::rect<int32_t> title = skin->drawWindowBackground(
        dialog, true, skin->getColor(EGDC_ACTIVE_BORDER), dialog->getAbsolutePosition(), clip);
    if (caption.empty()) {
        return;
    }
    title.upperLeftCorner.x += 2;
    title.lowerRightCorner.x -= skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) + 5;
    if (Ref<IGUIFont> font = skin->getFont(EGDF_WINDOW)) {
        font->draw(caption.c_str(), title, skin->getColor(EGDC_ACTIVE_CAPTION), false, true, clip);
    }
}

}  // namespace vertix
