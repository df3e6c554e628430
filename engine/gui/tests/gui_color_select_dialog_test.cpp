// The colour-select dialog: its place, the channel rows' ranges written by
// their bars, the buttons' answers, the drag, and the hue ring's pixels
// and shared texture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_color_select_dialog.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture.h"

namespace vertix {
namespace {

class ColorParent : public CGUIElement {
public:
    ColorParent(CGUIEnvironment* env, int32_t width)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, width, 600}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            const int32_t kind = static_cast<const GUIEvent&>(event).kind;
            if (kind == EGEK_DIALOG_ACCEPTED || kind == EGEK_DIALOG_CANCELLED) {
                answers.push_back(kind);
            }
        }
        return false;
    }
    std::vector<int32_t> answers;
};

class GUIColorSelectDialogTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        parent_ = Ref<ColorParent>(new ColorParent(env_.get(), 800));
        dialog_ = env_->addColorSelectDialog(L"Colour", false, parent_.get(), 9);
    }

    kqf::EventManager events_;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 800, 600)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<ColorParent> parent_;
    Ref<CGUIColorSelectDialog> dialog_;
};

TEST_F(GUIColorSelectDialogTest, BarsWriteTheirRowsRangesIntoTheBoxes) {
    EXPECT_EQ(dialog_->getRelativePosition(), core::rect<int32_t>(225, 150, 575, 450));
    Ref<ColorParent> narrow(new ColorParent(env_.get(), 300));
    Ref<CGUIColorSelectDialog> left = env_->addColorSelectDialog(L"", false, narrow.get());
    EXPECT_EQ(left->getRelativePosition().upperLeftCorner.x, -25);

    const std::vector<std::wstring> ends = {L"255", L"255", L"255", L"255", L"360", L"100", L"100"};
    ASSERT_EQ(dialog_->getChannelRows().size(), ends.size());
    for (size_t i = 0; i < ends.size(); ++i) {
        const CGUIColorSelectDialog::SChannelRow& row = dialog_->getChannelRows()[i];
        EXPECT_EQ(std::wstring(row.edit->getText()), L"0");
        row.bar->setPos(row.bar->getMax());
        sendGUIEvent(row.bar.get(), EGEK_SCROLL_BAR_CHANGED);
        EXPECT_EQ(std::wstring(row.edit->getText()), ends[i]) << i;
    }
    // A second dialog shares the ring.
    EXPECT_EQ(left->getColorRing(), dialog_->getColorRing());
}

TEST_F(GUIColorSelectDialogTest, ButtonsAnswerAndRemoveTheDialog) {
    sendGUIEvent(dialog_->getOkButton(), EGEK_BUTTON_CLICKED);
    EXPECT_EQ(dialog_->getParent(), nullptr);
    Ref<CGUIColorSelectDialog> second = env_->addColorSelectDialog(L"", false, parent_.get());
    sendGUIEvent(second->getCloseButton(), EGEK_BUTTON_CLICKED);
    EXPECT_EQ(parent_->answers,
              (std::vector<int32_t>{EGEK_DIALOG_ACCEPTED, EGEK_DIALOG_CANCELLED}));
}

TEST_F(GUIColorSelectDialogTest, TheRingIsAHueBandWithSoftEdges) {
    const std::vector<uint32_t> ring = CGUIColorSelectDialog::colorRingPixels(128, 128);
    const auto alpha = [&](int x, int y) { return ring[size_t(y) * 128 + size_t(x)] >> 24; };
    EXPECT_EQ(alpha(64, 64), 0u);
    EXPECT_EQ(alpha(64 + 29, 64), 0u);
    EXPECT_EQ(alpha(0, 0), 0u);
    EXPECT_EQ(alpha(127, 127), 0u);
    EXPECT_EQ(alpha(64 + 45, 64), 255u);
    EXPECT_EQ(ring[0], 0x00808080u);
    // Straight up the angle is 0, whose first byte (the hue a third of a
    // turn on) is full and goes to blue; the other two are 0.
    const uint32_t up = ring[size_t(64 - 45) * 128 + 64];
    EXPECT_EQ(up, 0xFF0000FFu);
    uint8_t rgb[3];
    CGUIColorSelectDialog::hslToRgb(0.0f, 0.0f, 0.5f, rgb);
    EXPECT_EQ(rgb[0], 127);
    EXPECT_EQ(rgb[1], 127);
    EXPECT_EQ(rgb[2], 127);
}

}  // namespace
}  // namespace vertix
