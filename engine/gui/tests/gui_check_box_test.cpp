// The check box: clicks and activation keys flip it only with a parent and
// report the change, key 52 cancels, the box's place and face colour, and
// its attribute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_check_box.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

using BoxRect = core::rect<int32_t>;

class BoxParent : public CGUIElement {
public:
    explicit BoxParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 300, 200}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            changes += static_cast<const GUIEvent&>(event).kind == EGEK_CHECK_BOX_CHANGED;
        } else {
            ++inputs;
        }
        return false;
    }
    int changes = 0;
    int inputs = 0;
};

// The sunken panes the box asks for: their rectangles and colours.
class BoxSkin : public CGUISkin {
public:
    explicit BoxSkin(video::IVideoDriver* driver) : CGUISkin(0, driver) {}
    void drawSunkenPane(CGUIElement*, video::SColor colour, bool, bool, const BoxRect& r,
                        const BoxRect*) override {
        panes.push_back({r, colour});
    }
    struct SPane {
        BoxRect r;
        video::SColor colour;
    };
    std::vector<SPane> panes;
};

class GUICheckBoxTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
        parent_ = Ref<BoxParent>(new BoxParent(env_.get()));
        box_ = env_->addCheckBox(false, {10, 10, 110, 40}, parent_.get(), 6, L"Sound");
    }
    bool mouse(CGUIElement* target, uint16_t type, int16_t x, int16_t y, int32_t button = 0) {
        kqf::MouseEvent e{};
        e.type = type;
        e.button = button;
        e.position = kqf::PackPosition(x, y);
        return target->OnEvent(e);
    }
    bool key(CGUIElement* target, uint16_t type, int32_t code) {
        kqf::KeyEvent e{};
        e.type = type;
        e.keyCode = code;
        return target->OnEvent(e);
    }

    kqf::EventManager events_;
    uint32_t time_ = 0;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 300, 200)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<BoxParent> parent_;
    Ref<CGUICheckBox> box_;
};

TEST_F(GUICheckBoxTest, AClickInsideFlipsAndReportsOutsideOnlyReleases) {
    EXPECT_TRUE(box_->isTabStop());
    EXPECT_EQ(std::wstring(box_->getText()), L"Sound");
    time_ = 77;
    EXPECT_TRUE(mouse(box_.get(), kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_TRUE(box_->isPressed());
    EXPECT_EQ(box_->getCheckTime(), 77u);
    EXPECT_EQ(env_->getFocus(), box_);
    EXPECT_TRUE(mouse(box_.get(), kqf::IET_MOUSE_BTN_UP, 110, 40));  // edges count
    EXPECT_TRUE(box_->isChecked());
    EXPECT_FALSE(box_->isPressed());
    EXPECT_EQ(env_->getFocus(), nullptr);
    EXPECT_EQ(parent_->changes, 1);
    EXPECT_TRUE(mouse(box_.get(), kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_TRUE(mouse(box_.get(), kqf::IET_MOUSE_BTN_UP, 111, 40));
    EXPECT_TRUE(box_->isChecked());
    EXPECT_FALSE(box_->isPressed());
    EXPECT_EQ(parent_->changes, 1);
    // An up without a press flips nothing; other buttons go on.
    EXPECT_TRUE(mouse(box_.get(), kqf::IET_MOUSE_BTN_UP, 20, 20));
    EXPECT_FALSE(mouse(box_.get(), kqf::IET_MOUSE_BTN_DOWN, 20, 20, 1));
    EXPECT_EQ(parent_->changes, 1);
    EXPECT_EQ(parent_->inputs, 1);
}

TEST_F(GUICheckBoxTest, KeysFlipOnReleaseAndKey52Cancels) {
    for (int32_t code : {73, 55}) {
        EXPECT_TRUE(key(box_.get(), kqf::IET_KEY_PRESSED, code));
        EXPECT_TRUE(box_->isPressed());
        EXPECT_TRUE(key(box_.get(), kqf::IET_KEY_RELEASED, code));
    }
    EXPECT_FALSE(box_->isChecked());  // flipped twice
    EXPECT_EQ(parent_->changes, 2);
    EXPECT_TRUE(key(box_.get(), kqf::IET_KEY_PRESSED, 73));
    EXPECT_TRUE(key(box_.get(), kqf::IET_KEY_PRESSED, 52));
    EXPECT_FALSE(key(box_.get(), kqf::IET_KEY_RELEASED, 73));  // passed on
    EXPECT_FALSE(box_->isChecked());
    EXPECT_FALSE(key(box_.get(), kqf::IET_KEY_PRESSED, 52));  // not pressed
    EXPECT_EQ(parent_->inputs, 2);
    EXPECT_EQ(parent_->changes, 2);
}

TEST_F(GUICheckBoxTest, WithoutAParentNothingFlips) {
    Ref<CGUICheckBox> orphan(new CGUICheckBox(true, env_.get(), nullptr, 1, {0, 0, 50, 20}));
    EXPECT_TRUE(mouse(orphan.get(), kqf::IET_MOUSE_BTN_DOWN, 5, 5));
    EXPECT_TRUE(mouse(orphan.get(), kqf::IET_MOUSE_BTN_UP, 5, 5));
    EXPECT_TRUE(key(orphan.get(), kqf::IET_KEY_PRESSED, 73));
    EXPECT_TRUE(key(orphan.get(), kqf::IET_KEY_RELEASED, 73));
    EXPECT_TRUE(orphan->isChecked());
}

TEST_F(GUICheckBoxTest, TheBoxSitsLeftAndCentredWithItsFaceColour) {
    Ref<BoxSkin> skin(new BoxSkin(driver_.get()));
    env_->setSkin(skin.get());
    const int32_t w = skin->getSize(EGDS_CHECK_BOX_WIDTH);
    // top = 10 + (40 - w - 10) / 2
    const BoxRect expected(10, 10 + (30 - w) / 2, 10 + w, 10 + (30 - w) / 2 + w);
    EXPECT_EQ(box_->boxRect(w), expected);
    EXPECT_EQ(box_->boxRect(7), BoxRect(10, 21, 17, 28));
    env_->drawAll();
    EXPECT_TRUE(mouse(box_.get(), kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    env_->drawAll();
    box_->setEnabled(false);
    env_->drawAll();
    ASSERT_EQ(skin->panes.size(), 3u);
    EXPECT_EQ(skin->panes[0].r, expected);
    EXPECT_EQ(skin->panes[0].colour, skin->getColor(EGDC_ACTIVE_CAPTION));
    EXPECT_EQ(skin->panes[1].colour, skin->getColor(EGDC_3D_FACE));
    EXPECT_EQ(skin->panes[2].colour, skin->getColor(EGDC_3D_FACE));
    // Disabled, every event goes on.
    EXPECT_FALSE(mouse(box_.get(), kqf::IET_MOUSE_BTN_UP, 20, 20));
}

TEST_F(GUICheckBoxTest, CheckedRoundTripsThroughAttributes) {
    box_->setChecked(true);
    Ref<io::IAttributes> out = io::createAttributes();
    box_->serializeAttributes(out.get(), nullptr);
    EXPECT_TRUE(out->getBool("Checked"));
    Ref<CGUICheckBox> copy = env_->addCheckBox(false, {0, 0, 5, 5}, parent_.get());
    copy->deserializeAttributes(out.get(), nullptr);
    EXPECT_TRUE(copy->isChecked());
    EXPECT_EQ(copy->getRelativePosition(), box_->getRelativePosition());
    EXPECT_EQ(parent_->changes, 0);  // setChecked reports nothing
}

}  // namespace
}  // namespace vertix
