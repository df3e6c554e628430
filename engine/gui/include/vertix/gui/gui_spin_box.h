// A number field: an edit box showing the value in a printf format, with
// buttons at the right edge that add or subtract a step; the value lives in
// the text, is read back whenever it is needed and kept within limits.
// Button clicks and Return report EGEK_SPIN_BOX_CHANGED to the parent.
// Owned by its parent's child list (the environment's addSpinBox).
#pragma once

#include <cstdint>
#include <string>

#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_edit_box.h"
#include "vertix/gui/gui_element.h"

namespace vertix {

class CGUISpinBox : public CGUIElement {
public:
    CGUISpinBox(const wchar_t* text, CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                const core::rect<int32_t>& rectangle);
    ~CGUISpinBox() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void setText(const wchar_t* text) override;
    void setText(const std::string& text) override;
    const wchar_t* getText() const override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    virtual Ref<CGUIEditBox> getEditField() const { return editField_; }
    virtual void setNumber(float value);
    virtual float getNumber() const;
    virtual void setLimits(float minimum, float maximum);
    virtual float getMin() const { return minimum_; }
    virtual float getMax() const { return maximum_; }
    virtual void setStep(float step) { step_ = step; }
    // -1 the plain "%f"; other values below -1 count as -1 and above 30 as
    // 30, the most a field of 100 characters shows.
    virtual void setDecimalPlaces(int32_t places);
    virtual float getStep() const { return step_; }
    virtual void clampToLimits();

    CGUIButton* getIncrementButton() const { return incrementButton_.get(); }
    CGUIButton* getDecrementButton() const { return decrementButton_.get(); }
    int32_t getDecimalPlaces() const { return decimalPlaces_; }

private:
    // Formats the value into the text without checking the limits.
    void writeNumber(float value);

    Ref<CGUIEditBox> editField_;
    Ref<CGUIButton> incrementButton_;
    Ref<CGUIButton> decrementButton_;
    float step_ = 1.0f;
    float minimum_ = -3.4028235e38f;
    float maximum_ = 3.4028235e38f;
    std::wstring numberFormat_ = L"%f";
    int32_t decimalPlaces_ = -1;
};

}  // namespace vertix
