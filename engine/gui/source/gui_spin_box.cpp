#include "vertix/gui/gui_spin_box.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"

namespace vertix {

namespace {

constexpr int32_t kSkinlessSpinButtonWidth = 16;
constexpr int32_t kMostDecimalPlaces = 30;

}  // namespace

CGUISpinBox::CGUISpinBox(const wchar_t* text, CGUIEnvironment* environment, CGUIElement* parent,
                         int32_t id, const core::rect<int32_t>& rectangle)
    : CGUIElement(EGUIET_SPIN_BOX, environment, parent, id, rectangle) {
    const int32_t w = rectangle.getWidth();
    const int32_t h = rectangle.getHeight();
    int32_t bw = kSkinlessSpinButtonWidth;
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    Ref<IGUISpriteBank> bank;
    if (skin) {
        bw = skin->getSize(EGDS_SCROLLBAR_SIZE);
        bank = skin->getSpriteBank();
    }
    decrementButton_ = environment_->addButton({w - bw, h / 2 + 1, w, h}, this, -1);
    decrementButton_->setSubElement(true);
    decrementButton_->setTabStop(false);
    decrementButton_->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_CENTER,
                                   EGUIA_LOWERRIGHT);
    incrementButton_ = environment_->addButton({w - bw, 0, w, h / 2}, this, -1);
    incrementButton_->setSubElement(true);
    incrementButton_->setTabStop(false);
    incrementButton_->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT,
                                   EGUIA_CENTER);
    if (bank) {
        const video::SColor colour = skin->getColor(EGDC_WINDOW_SYMBOL);
        const int32_t down = static_cast<int32_t>(skin->getIcon(EGDI_SMALL_CURSOR_DOWN));
        const int32_t up = static_cast<int32_t>(skin->getIcon(EGDI_SMALL_CURSOR_UP));
        decrementButton_->setSpriteBank(bank.get());
        incrementButton_->setSpriteBank(bank.get());
        for (uint32_t state : {0u, 1u}) {
            decrementButton_->setSprite(state, down, colour, false);
            incrementButton_->setSprite(state, up, colour, false);
        }
    } else {
        decrementButton_->setText(L"-");
        incrementButton_->setText(L"+");
    }
    editField_ = environment_->addEditBox(text, {0, 0, w - bw - 1, h}, true, this, -1);
    editField_->setSubElement(true);
    editField_->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
}

CGUISpinBox::~CGUISpinBox() = default;

void CGUISpinBox::setText(const wchar_t* text) {
    editField_->setText(text);
    setNumber(getNumber());
    clampToLimits();
}

void CGUISpinBox::setText(const std::string& text) {
    editField_->setText(text);
    setNumber(getNumber());
    clampToLimits();
}

const wchar_t* CGUISpinBox::getText() const {
    return editField_->getText();
}

void CGUISpinBox::writeNumber(float value) {
    wchar_t buffer[100];
    if (std::swprintf(buffer, 100, numberFormat_.c_str(), static_cast<double>(value)) < 0) {
        buffer[99] = 0;
    }
    editField_->setText(buffer);
}

void CGUISpinBox::setNumber(float value) {
    writeNumber(value);
    clampToLimits();
}

float CGUISpinBox::getNumber() const {
    const wchar_t* text = editField_->getText();
    if (text == nullptr) {
        return 0.0f;
    }
    std::string narrow;
    for (; *text != 0; ++text) {
        narrow.push_back(static_cast<char>(static_cast<uint32_t>(*text) & 0xFF));
    }
    return static_cast<float>(std::strtod(narrow.c_str(), nullptr));
}

void CGUISpinBox::setLimits(float minimum, float maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    clampToLimits();
}

void CGUISpinBox::setDecimalPlaces(int32_t places) {
    decimalPlaces_ = std::min(places < -1 ? -1 : places, kMostDecimalPlaces);
    if (decimalPlaces_ == -1) {
        numberFormat_ = L"%f";
    } else {
        wchar_t digits[256];
        std::swprintf(digits, 256, L"%d", decimalPlaces_);
        numberFormat_ = std::wstring(L"%.") + digits + L"f";
    }
    setNumber(getNumber());
}

void CGUISpinBox::clampToLimits() {
    // The bound is written without another check: a bound the format
    // cannot show, or crossed limits, would otherwise clamp for ever.
    const float v = getNumber();
    if (v < minimum_) {
        writeNumber(minimum_);
    } else if (v > maximum_) {
        writeNumber(maximum_);
    }
}

bool CGUISpinBox::OnEvent(kqf::CoreEvent& event) {
    if (isEnabled() && isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        bool changed = false;
        if (e.kind == EGEK_BUTTON_CLICKED) {
            if (e.caller == incrementButton_.get()) {
                setNumber(getNumber() + step_);
                changed = true;
            } else if (e.caller == decrementButton_.get()) {
                setNumber(getNumber() - step_);
                changed = true;
            }
        } else if (e.kind == EGEK_EDIT_BOX_ENTER && e.caller == editField_.get()) {
            clampToLimits();
            changed = true;
        }
        if (changed) {
            sendGUIEvent(this, EGEK_SPIN_BOX_CHANGED);
            return true;
        }
    }
    return CGUIElement::OnEvent(event);
}

void CGUISpinBox::serializeAttributes(io::IAttributes* out,
                                      io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addFloat("Min", getMin(), false);
    out->addFloat("Max", getMax(), false);
    out->addFloat("Step", getStep(), false);
    out->addInt("DecimalPlaces", decimalPlaces_, false);
}

void CGUISpinBox::deserializeAttributes(io::IAttributes* in,
                                        io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    setLimits(in->getFloat("Min"), in->getFloat("Max"));
    setStep(in->getFloat("Step"));
    setDecimalPlaces(in->getInt("DecimalPlaces"));
}

}  // namespace vertix
