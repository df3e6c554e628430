// The spin box: formats and parsing, the limits and their single clamp, the
// buttons and Return reporting, and the tool bar's placement, buttons and
// clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/gui/gui_spin_box.h"
#include "vertix/gui/gui_tool_bar.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

// Stands above the spin box and the tool bar and counts what reaches it: change reports in
// changes, and events that aren't GUI events in inputs, which shows whether a child swallowed
// them.
class SpinParent : public CGUIElement {
public:
    explicit SpinParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 1024, 600}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            // The cast is valid only after isGUIEvent has said yes. The comparison adds 1 or 0, so
            // other GUI events leave the count alone.
            changes += static_cast<const GUIEvent&>(event).kind == EGEK_SPIN_BOX_CHANGED;
        } else {
            ++inputs;
        }
        // Reports the event as not handled, so a child that passes an event up gets false back.
        return false;
    }
    int changes = 0;
    int inputs = 0;
};

class GUISpinBoxTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        parent_ = Ref<SpinParent>(new SpinParent(env_.get()));
        spin_ = env_->addSpinBox(L"1", {10, 10, 110, 30}, parent_.get(), 4);
    }
    // Copied into a string so that the tests compare characters, not pointers.
    std::wstring text() const { return spin_->getText(); }
    // Sends the button's event directly, without mouse input or hit testing.
    void click(CGUIButton* button) { sendGUIEvent(button, EGEK_BUTTON_CLICKED); }

    // The order of these members matters. env_ is built from driver_, so the driver must come
    // first, and events_ is declared before env_ so that it outlives the environment holding its
    // address.
    kqf::EventManager events_;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 1024, 600)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<SpinParent> parent_;
    Ref<CGUISpinBox> spin_;
};

TEST_F(GUISpinBoxTest, DecimalPlacesFormatAndButtonsStepFromTheText) {
    EXPECT_EQ(text(), L"1");
    spin_->setDecimalPlaces(2);
    EXPECT_EQ(text(), L"1.00");
    spin_->setStep(0.125f);
    click(spin_->getIncrementButton());
    EXPECT_EQ(text(), L"1.12");  // 1.125 printed with two places
    click(spin_->getIncrementButton());
    EXPECT_EQ(text(), L"1.25");  // from the rounded 1.12
    click(spin_->getDecrementButton());
    // One report for each of the three clicks. Changing the step or the number of places reports
    // nothing. The last click takes 1.25 to 1.125, shown as 1.12.
    EXPECT_EQ(parent_->changes, 3);
    // -1 means the default float format with six decimals. The zeros after 1.12 show that the
    // value was read back from the rounded text.
    spin_->setDecimalPlaces(-1);
    EXPECT_EQ(text(), L"1.120000");
    struct SCase {
        int32_t asked;
        int32_t kept;
    };
    // Places are kept within -1 to 30, and values outside move to the nearer end.
    for (const SCase& c : {SCase{-7, -1}, SCase{0, 0}, SCase{30, 30}, SCase{1000, 30}}) {
        spin_->setDecimalPlaces(c.asked);
        EXPECT_EQ(spin_->getDecimalPlaces(), c.kept) << c.asked;
    }
    spin_->setDecimalPlaces(0);
    EXPECT_EQ(text(), L"1");
}

TEST_F(GUISpinBoxTest, LimitsClampOnceEvenWhenCrossedOrUnprintable) {
    spin_->setDecimalPlaces(0);
    // The limits are crossed on purpose. 1 is below the minimum 10 and becomes 10, and that result
    // isn't then tested against the maximum 0.
    spin_->setLimits(10, 0);
    EXPECT_EQ(text(), L"10");
    // 20 passes the minimum and exceeds the maximum, so it becomes 0, though 0 is below the
    // minimum.
    spin_->setNumber(20);
    EXPECT_EQ(text(), L"0");
    // 2.5 cannot be shown with no decimals: the printed bound stays.
    spin_->setLimits(2.5f, 9);
    // The tie 2.5 prints as 2, which reads back below the minimum. Clamping until the text fits
    // would never end, which is why it happens once.
    EXPECT_EQ(text(), L"2");
    spin_->setLimits(5, 9);
    spin_->getEditField()->setText(L"abc");
    // Return in the edit field makes the box read and clamp its text: abc reads as 0, which the
    // minimum raises to 5. This is the first report of the test, since setLimits and setNumber
    // send none.
    sendGUIEvent(spin_->getEditField().get(), EGEK_EDIT_BOX_ENTER);
    EXPECT_EQ(text(), L"5");
    EXPECT_EQ(parent_->changes, 1);
    // At a bound a click changes nothing but still reports.
    spin_->setLimits(5, 5);
    click(spin_->getIncrementButton());
    EXPECT_EQ(text(), L"5");
    EXPECT_EQ(parent_->changes, 2);
}

TEST_F(GUISpinBoxTest, TextIsReadOverTheLowEightBits) {
    // 0x100 + '4' is 0x134, whose low eight bits are 0x34, the character 4, so the text reads as
    // 4.5.
    const std::wstring wide{static_cast<wchar_t>(0x100 + '4'), L'.', L'5'};
    spin_->getEditField()->setText(wide.c_str());
    EXPECT_FLOAT_EQ(spin_->getNumber(), 4.5f);
    // Parsing doesn't search for a number further on: a text that starts with a letter is 0, not
    // 9.
    spin_->getEditField()->setText(L"x9");
    EXPECT_EQ(spin_->getNumber(), 0.0f);
}

TEST_F(GUISpinBoxTest, ButtonsAreTheScrollBarSizeWideWithSpritesOrSigns) {
    const int32_t s = env_->getSkin()->getSize(EGDS_SCROLLBAR_SIZE);
    // The box is 100 by 20. Both buttons end at its right edge, and row 10 is left free between
    // them, so the upper one is 10 high and the lower one 9.
    EXPECT_EQ(spin_->getIncrementButton()->getRelativePosition(),
              core::rect<int32_t>(100 - s, 0, 100, 10));
    EXPECT_EQ(spin_->getDecrementButton()->getRelativePosition(),
              core::rect<int32_t>(100 - s, 11, 100, 20));
    // The width and the signs are chosen when a box is made, so a new one is created after the
    // skin is gone. It falls back to 16 pixels and to texts in place of sprites.
    env_->setSkin(nullptr);
    Ref<CGUISpinBox> bare = env_->addSpinBox(L"0", {0, 0, 50, 20}, parent_.get());
    EXPECT_EQ(bare->getIncrementButton()->getRelativePosition().getWidth(), 16);
    EXPECT_EQ(std::wstring(bare->getIncrementButton()->getText()), L"+");
    EXPECT_EQ(std::wstring(bare->getDecrementButton()->getText()), L"-");
}

TEST_F(GUISpinBoxTest, AttributesRoundTrip) {
    spin_->setLimits(-2, 8);
    spin_->setStep(0.5f);
    spin_->setDecimalPlaces(3);
    Ref<io::IAttributes> out = io::createAttributes();
    spin_->serializeAttributes(out.get(), nullptr);
    Ref<CGUISpinBox> copy = env_->addSpinBox(L"0", {0, 0, 50, 20}, parent_.get());
    copy->deserializeAttributes(out.get(), nullptr);
    // These values are exact in binary, so they can be compared without a tolerance after the
    // round trip.
    EXPECT_EQ(copy->getMin(), -2.0f);
    EXPECT_EQ(copy->getMax(), 8.0f);
    EXPECT_EQ(copy->getStep(), 0.5f);
    EXPECT_EQ(copy->getDecimalPlaces(), 3);
    // Its own text takes the stored format.
    EXPECT_EQ(std::wstring(copy->getText()), L"0.000");
}

TEST_F(GUISpinBoxTest, ToolBarsSitBelowFullWidthBarsAndSwallowLeftClicks) {
    const int32_t menuHeight = env_->getSkin()->getSize(EGDS_MENU_HEIGHT);
    // Spans the full width of the parent at its top, so the tool bar added next has to start at
    // its lower edge, y 30.
    Ref<CGUIElement> bar(
        new CGUIElement(EGUIET_ELEMENT, env_.get(), parent_.get(), 7, {0, 0, 1024, 30}));
    Ref<CGUIToolBar> tools = env_->addToolBar(parent_.get(), 8);
    EXPECT_EQ(tools->getRelativePosition(), core::rect<int32_t>(0, 30, 1024, 30 + menuHeight));
    // Without a parent there is no width to take, so 100 is used. The rectangle passed in is
    // ignored in both cases.
    Ref<CGUIToolBar> orphan(new CGUIToolBar(env_.get(), nullptr, 9, {0, 0, 5, 5}));
    EXPECT_EQ(orphan->getRelativePosition(), core::rect<int32_t>(0, 0, 100, menuHeight));

    // A caption-only button takes its text's size in the default font.
    Ref<IGUIFont> font = env_->getSkin()->getFont(EGDF_DEFAULT);
    const core::dimension2d<int32_t> d = font->getDimension(L"Go");
    Ref<CGUIButton> first = tools->addToolButton(1, L"Go");
    Ref<CGUIButton> second = tools->addToolButton(2, L"Go");
    // The text gets 8 more pixels in width and 6 in height, starting at 8,2. The next button
    // starts 3 pixels after this one ends.
    EXPECT_EQ(first->getRelativePosition(), core::rect<int32_t>(8, 2, d.width + 16, d.height + 8));
    EXPECT_EQ(second->getRelativePosition().upperLeftCorner.x, d.width + 16 + 3);

    kqf::MouseEvent e{};
    // The zeroed event has button 0, the left one. The bar keeps that press, while button 1 goes
    // up to the parent, whose false is returned. One input in total proves that the first press
    // never got there.
    e.type = kqf::IET_MOUSE_BTN_DOWN;
    e.position = kqf::PackPosition(500, 35);
    EXPECT_TRUE(tools->OnEvent(e));
    e.button = 1;
    EXPECT_FALSE(tools->OnEvent(e));
    EXPECT_EQ(parent_->inputs, 1);
}

}  // namespace
}  // namespace vertix
