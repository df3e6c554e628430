// A square box, sunken, with the skin's check mark when checked, followed by
// its caption. A click inside it or an activation key released over it flips
// the state and reports EGEK_CHECK_BOX_CHANGED to the parent. Owned by its
// parent's child list (the environment's addCheckBox).
#pragma once

#include <cstdint>

#include "vertix/gui/gui_element.h"

namespace vertix {

class IGUICheckBox : public CGUIElement {
public:
    using CGUIElement::CGUIElement;
    virtual void setChecked(bool checked) = 0;
    virtual bool isChecked() const = 0;
};

class CGUICheckBox : public IGUICheckBox {
public:
    CGUICheckBox(bool checked, CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                 const core::rect<int32_t>& rectangle);

    bool OnEvent(kqf::CoreEvent& event) override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    void setChecked(bool checked) override { checked_ = checked; }
    bool isChecked() const override { return checked_; }
    bool isPressed() const { return pressed_; }
    uint32_t getCheckTime() const { return checkTime_; }
    // The box's rectangle for a box width: at the left edge, centred
    // vertically.
    core::rect<int32_t> boxRect(int32_t width) const;

private:
    bool pressed_ = false;
    bool checked_;
    uint32_t checkTime_ = 0;
};

}  // namespace vertix
