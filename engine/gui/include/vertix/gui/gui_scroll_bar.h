// A horizontal or vertical bar with an arrow button at each end and a square
// thumb: an integer position from 0 to a maximum, moved by small steps
// (arrows, arrow keys, wheel), large steps (page keys, holding the track) or
// by dragging the thumb; every change is reported to the parent as
// EGEK_SCROLL_BAR_CHANGED. Owned by its parent's child list.
#pragma once

#include <cstdint>

#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_element.h"

namespace vertix {

class CGUIScrollBar : public CGUIElement {
public:
    CGUIScrollBar(bool horizontal, CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                  const core::rect<int32_t>& rectangle, bool noClip = false);
    ~CGUIScrollBar() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void updateAbsoluteRects() override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    virtual int32_t getMax() const { return max_; }
    // Below 1 the maximum is 0: the arrows are disabled and the thumb hidden.
    virtual void setMax(int32_t max);
    virtual int32_t getSmallStep() const { return smallStep_; }
    // 0 or less gives 10.
    virtual void setSmallStep(int32_t step);
    virtual int32_t getLargeStep() const { return largeStep_; }
    // 0 or less gives 50.
    virtual void setLargeStep(int32_t step);
    virtual int32_t getPos() const { return pos_; }
    // Clamped to 0..max; posts nothing.
    virtual void setPos(int32_t pos);

    bool isHorizontal() const { return horizontal_; }
    CGUIButton* getDecreaseButton() const { return decreaseButton_.get(); }
    CGUIButton* getIncreaseButton() const { return increaseButton_.get(); }
    const core::rect<int32_t>& getThumbRect() const { return thumbRect_; }
    int32_t getThumbCentre() const { return thumbCentre_; }
    // The position under a pointer coordinate along the axis, not clamped.
    int32_t posAtPointer(int32_t p) const;

private:
    int32_t length() const;
    int32_t thickness() const;
    void updateThumb();
    void layoutArrowButtons();
    void postChanged();

    Ref<CGUIButton> decreaseButton_;
    Ref<CGUIButton> increaseButton_;
    core::rect<int32_t> thumbRect_{0, 0, 0, 0};
    bool held_ = false;
    bool horizontal_;
    bool thumbGrabbed_ = false;
    bool trackClicked_ = false;
    int32_t pos_ = 0;
    int32_t thumbCentre_ = 0;
    int32_t thumbLength_ = 0;
    int32_t max_ = 100;
    int32_t smallStep_ = 10;
    int32_t largeStep_ = 50;
    int32_t targetPos_ = 0;
    uint64_t lastStepTime_ = 0;
};

}  // namespace vertix
