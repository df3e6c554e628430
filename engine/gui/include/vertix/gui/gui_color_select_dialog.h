// A fixed-size, draggable window with a hue ring picture and rows of edit
// boxes and scroll bars for A, R, G, B, H, S and L; moving a bar writes its
// value into the row's box. OK reports EGEK_DIALOG_ACCEPTED, Cancel or the
// close button EGEK_DIALOG_CANCELLED, and the dialog leaves the tree. The
// ring texture "#colorring" is made once and shared. Owned by its parent's
// child list (the environment's addColorSelectDialog).
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_edit_box.h"
#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_image.h"
#include "vertix/gui/gui_scroll_bar.h"

namespace vertix {

class CGUIColorSelectDialog : public CGUIElement {
public:
    struct SChannelRow {
        Ref<CGUIEditBox> edit;
        Ref<CGUIScrollBar> bar;
    };

    CGUIColorSelectDialog(const wchar_t* title, CGUIEnvironment* environment, CGUIElement* parent,
                          int32_t id);
    ~CGUIColorSelectDialog() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void draw() override;

    const std::vector<SChannelRow>& getChannelRows() const { return channelRows_; }
    CGUIButton* getOkButton() const { return okButton_.get(); }
    CGUIButton* getCancelButton() const { return cancelButton_.get(); }
    CGUIButton* getCloseButton() const { return closeButton_.get(); }
    video::ITexture* getColorRing() const { return colorRing_.get(); }

    // The hue ring's pixels: hue round the circle between half and all of
    // the radius, soft edges, transparent elsewhere; A8R8G8B8 values.
    static std::vector<uint32_t> colorRingPixels(uint32_t width, uint32_t height);
    // Red, green and blue bytes of a hue in radians, saturation and
    // luminance in 0 to 1.
    static void hslToRgb(float hue, float saturation, float luminance, uint8_t out[3]);

private:
    void buildColorRing();

    core::vector2d<int32_t> dragAnchor_{0, 0};
    bool dragging_ = false;
    Ref<CGUIButton> closeButton_;
    Ref<CGUIButton> okButton_;
    Ref<CGUIButton> cancelButton_;
    std::vector<SChannelRow> channelRows_;
    Ref<CGUIImage> colorRingImage_;
    Ref<video::ITexture> colorRing_;
};

}  // namespace vertix
