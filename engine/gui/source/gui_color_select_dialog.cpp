#include "vertix/gui/gui_color_select_dialog.h"

#include <cmath>
#include <string>

#include "gui_dialog_frame.h"
#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/video/image.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace vertix {

namespace {

constexpr int32_t kColorDialogWidth = 350;
constexpr int32_t kColorDialogHeight = 300;
constexpr int32_t kSkinlessColorButtonWidth = 15;
constexpr uint32_t kRingSide = 128;
constexpr const char* kRingName = "#colorring";

constexpr float kThirdPi = 1.0471976f;
constexpr float kTwoThirdsPi = 2.0943952f;
constexpr float kPi = 3.1415927f;
constexpr float kFourThirdsPi = 4.1887903f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

struct SRowSpec {
    const wchar_t* label;
    const wchar_t* unit;
    int32_t x;
    int32_t y;
    int32_t minimum;
    int32_t maximum;
};

constexpr SRowSpec kRows[] = {
    {L"A:", nullptr, 20, 165, 0, 255},    {L"R:", nullptr, 20, 205, 0, 255},
    {L"G:", nullptr, 20, 230, 0, 255},    {L"B:", nullptr, 20, 255, 0, 255},
    {L"H:", L"\u00b0", 180, 205, 0, 360}, {L"S:", L"%", 180, 230, 0, 100},
    {L"L:", L"%", 180, 255, 0, 100},
};

float hueChannel(float h, float t1, float t2) {
    while (h > kTwoPi) {
        h -= kTwoPi;
    }
    while (h < 0.0f) {
        h += kTwoPi;
    }
    if (h < kThirdPi) {
        return t1 + (t2 - t1) * h / kThirdPi;
    }
    if (h < kPi) {
        return t2;
    }
    if (h < kFourThirdsPi) {
        return t1 + (t2 - t1) * (kFourThirdsPi - h) / kThirdPi;
    }
    return t1;
}

// Truncated and kept to a byte; a NaN gives 0.
uint8_t toByte(float v) {
    if (!(v == v) || v <= 0.0f) {
        return 0;
    }
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

core::rect<int32_t> centredDialog(const CGUIElement* parent) {
    const core::rect<int32_t>& p = parent->getAbsolutePosition();
    const int32_t x = (p.getWidth() - kColorDialogWidth) / 2;
    const int32_t y = (p.getHeight() - kColorDialogHeight) / 2;
    return {x, y, x + kColorDialogWidth, y + kColorDialogHeight};
}

}  // namespace

void CGUIColorSelectDialog::hslToRgb(float hue, float saturation, float luminance, uint8_t out[3]) {
    if (saturation == 0.0f) {
        out[0] = out[1] = out[2] = toByte(luminance * 255.0f);
        return;
    }
    const float t2 = luminance <= 0.5f ? luminance + saturation * luminance
                                       : saturation + luminance - saturation * luminance;
    const float t1 = 2.0f * luminance - t2;
    out[0] = toByte(hueChannel(hue + kTwoThirdsPi, t1, t2) * 255.0f);
    out[1] = toByte(hueChannel(hue, t1, t2) * 255.0f);
    out[2] = toByte(hueChannel(hue - kTwoThirdsPi, t1, t2) * 255.0f);
}

std::vector<uint32_t> CGUIColorSelectDialog::colorRingPixels(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * height, 0x00808080u);
    const int32_t half = static_cast<int32_t>(width / 2);
    const int32_t radius = half - 4;
    for (int32_t i = -radius; i <= radius; ++i) {
        for (int32_t j = -radius; j <= radius; ++j) {
            if (i * i + j * j >= radius * radius) {
                continue;
            }
            const int32_t x = half + j;
            const int32_t y = half + i;
            if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) {
                continue;
            }
            const float d = std::sqrt(static_cast<float>(i * i + j * j));
            const float r = d / static_cast<float>(radius);
            if (r < 0.5f) {
                continue;
            }
            const float a = std::acos(static_cast<float>(-j) / d);
            const float theta = i <= 0 ? a - kHalfPi : kTwoPi - a - kHalfPi;
            uint8_t c[3];
            hslToRgb(theta, 1.0f, 0.5f, c);
            uint32_t alpha = 255;
            if (r <= 0.55f) {
                alpha = static_cast<uint32_t>((r - 0.5f) * 5100.0f);
            }
            if (r >= 0.95f) {
                alpha = 255 - static_cast<uint32_t>((r - 0.95f) * 5100.0f);
            }
            // The engine's A8R8G8B8: alpha on top.
            pixels[size_t(y) * width + size_t(x)] =
                (alpha & 0xFFu) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[0]);
        }
    }
    return pixels;
}

void CGUIColorSelectDialog::buildColorRing() {
    video::IVideoDriver* driver = environment_->getVideoDriver();
    if (driver == nullptr || driver->getTextureManager() == nullptr) {
        return;
    }
    Ref<video::CImage> image(new video::CImage(video::EPF_A8R8G8B8, {kRingSide, kRingSide}));
    const std::vector<uint32_t> pixels = colorRingPixels(kRingSide, kRingSide);
    for (uint32_t y = 0; y < kRingSide; ++y) {
        for (uint32_t x = 0; x < kRingSide; ++x) {
            image->setPixel(x, y, video::SColor(pixels[size_t(y) * kRingSide + x]));
        }
    }
    const bool defaultOption = (driver->getOptions() & video::EDO_TEXTURE_DEFAULT) != 0;
    driver->setOption(video::EDO_TEXTURE_DEFAULT, false);
    colorRing_ = driver->getTextureManager()->addTextureFromImage(kRingName, image.get(), true);
    driver->setOption(video::EDO_TEXTURE_DEFAULT, defaultOption);
}

CGUIColorSelectDialog::CGUIColorSelectDialog(const wchar_t* title, CGUIEnvironment* environment,
                                             CGUIElement* parent, int32_t id)
    : CGUIElement(EGUIET_COLOR_SELECT_DIALOG, environment, parent, id, centredDialog(parent)) {
    text_ = title != nullptr ? title : L"";
    Ref<IGUISkin> skin = environment_->getSkin();
    const int32_t b = skin ? skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) : kSkinlessColorButtonWidth;
    const int32_t W = relativeRect_.getWidth();
    closeButton_ =
        environment_->addButton({W - b - 4, 3, W - 4, b + 3}, this, -1, L"",
                                skin ? skin->getDefaultText(EGDT_WINDOW_CLOSE) : L"Close");
    if (skin && skin->getSpriteBank()) {
        const int32_t icon = static_cast<int32_t>(skin->getIcon(EGDI_WINDOW_CLOSE));
        const video::SColor colour = skin->getColor(EGDC_WINDOW_SYMBOL);
        closeButton_->setSpriteBank(skin->getSpriteBank().get());
        closeButton_->setSprite(0, icon, colour, false);
        closeButton_->setSprite(1, icon, colour, false);
    }
    closeButton_->setSubElement(true);
    closeButton_->setTabStop(false);
    okButton_ = environment_->addButton({W - 80, 30, W - 10, 50}, this, -1,
                                        skin ? skin->getDefaultText(EGDT_MSG_BOX_OK) : L"OK");
    okButton_->setSubElement(true);
    cancelButton_ =
        environment_->addButton({W - 80, 55, W - 10, 75}, this, -1,
                                skin ? skin->getDefaultText(EGDT_MSG_BOX_CANCEL) : L"Cancel");
    cancelButton_->setSubElement(true);
    for (CGUIButton* button : {closeButton_.get(), okButton_.get(), cancelButton_.get()}) {
        button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    }
    video::IVideoDriver* driver = environment_->getVideoDriver();
    if (driver != nullptr && driver->getTextureManager() != nullptr) {
        colorRing_ = driver->getTextureManager()->findTextureByName(kRingName);
    }
    if (!colorRing_) {
        buildColorRing();
    }
    colorRingImage_ = environment_->addImage(colorRing_.get(), {20, 20}, true, this, -1);
    colorRingImage_->setSubElement(true);
    for (const SRowSpec& row : kRows) {
        environment_
            ->addStaticText(row.label, {row.x, row.y, row.x + 15, row.y + 20}, false, false, this,
                            -1, false)
            ->setSubElement(true);
        if (row.unit != nullptr) {
            environment_
                ->addStaticText(row.unit, {row.x + 52, row.y, row.x + 67, row.y + 20}, false, false,
                                this, -1, false)
                ->setSubElement(true);
        }
        SChannelRow pair;
        pair.edit =
            environment_->addEditBox(L"0", {row.x + 15, row.y, row.x + 50, row.y + 20}, true, this);
        pair.edit->setSubElement(true);
        pair.bar = environment_->addScrollBar(
            true, {row.x + 70, row.y + 4, row.x + 130, row.y + 16}, this);
        pair.bar->setSubElement(true);
        pair.bar->setMax(row.maximum - row.minimum);
        pair.bar->setSmallStep(1);
        channelRows_.push_back(pair);
    }
    bringToFront(cancelButton_.get());
    bringToFront(okButton_.get());
}

CGUIColorSelectDialog::~CGUIColorSelectDialog() = default;

bool CGUIColorSelectDialog::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    Ref<CGUIColorSelectDialog> self(this);
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        switch (e.kind) {
            case EGEK_FOCUS_LOST:
                dragging_ = false;
                break;
            case EGEK_BUTTON_CLICKED:
                if (e.caller == closeButton_.get() || e.caller == cancelButton_.get() ||
                    e.caller == okButton_.get()) {
                    sendGUIEvent(this, e.caller == okButton_.get() ? EGEK_DIALOG_ACCEPTED
                                                                   : EGEK_DIALOG_CANCELLED);
                    removeFromParent();
                    return true;
                }
                break;
            case EGEK_SCROLL_BAR_CHANGED:
                for (size_t i = 0; i < channelRows_.size(); ++i) {
                    if (e.caller == channelRows_[i].bar.get()) {
                        channelRows_[i].edit->setText(
                            std::to_wstring(channelRows_[i].bar->getPos() + kRows[i].minimum)
                                .c_str());
                    }
                }
                return true;
            default:
                break;
        }
        return CGUIElement::OnEvent(event);
    }
    if (event.type == kqf::IET_MOUSE_BTN_DOWN || event.type == kqf::IET_MOUSE_BTN_UP ||
        event.type == kqf::IET_MOUSE_MOVED) {
        const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
        const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
        if (event.type == kqf::IET_MOUSE_BTN_DOWN && m.button == 0) {
            dragAnchor_ = p;
            dragging_ = true;
            environment_->setFocus(this);
            return true;
        }
        if (event.type == kqf::IET_MOUSE_BTN_UP && m.button == 0) {
            dragging_ = false;
            environment_->removeFocus(this);
            return true;
        }
        if (event.type == kqf::IET_MOUSE_MOVED && dragging_) {
            if (parent_ != nullptr) {
                const core::rect<int32_t>& r = parent_->getAbsolutePosition();
                if (p.x <= r.upperLeftCorner.x || p.y <= r.upperLeftCorner.y ||
                    p.x >= r.lowerRightCorner.x || p.y >= r.lowerRightCorner.y) {
                    return true;
                }
            }
            moveBy(p - dragAnchor_);
            dragAnchor_ = p;
            return true;
        }
    }
    return CGUIElement::OnEvent(event);
}

void CGUIColorSelectDialog::draw() {
    if (!isVisible()) {
        return;
    }
    drawDialogFrame(this, text_);
    CGUIElement::draw();
}

}  // namespace vertix
