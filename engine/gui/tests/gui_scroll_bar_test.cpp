// The scroll bar: clamping and steps, the thumb's geometry, arrows, keys,
// the wheel with the focus, dragging the thumb, holding the track (a large
// step at most every 200 ms of real time, only while drawn) and attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_scroll_bar.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

using BarRect = core::rect<int32_t>;

// Counts the change events that reach the bar's parent.
class BarParent : public CGUIElement {
public:
    explicit BarParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 300, 200}) {}
    // Change events are consumed here. Input events are counted as ones the bar passed on, and
    // stay unconsumed so that the bar's own return value shows it.
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event) &&
            static_cast<const GUIEvent&>(event).kind == EGEK_SCROLL_BAR_CHANGED) {
            ++changes;
            return true;
        }
        if (!isGUIEvent(event)) {
            ++inputs;
        }
        return false;
    }
    int changes = 0;
    int inputs = 0;
};

// Runs on two clocks, both read through the address of a field: time_ is the environment's clock
// and real_ the one that paces a held track. Advancing one leaves the other alone.
class GUIScrollBarTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
        env_->setRealClock([](void* t) { return *static_cast<uint64_t*>(t); }, &real_);
        parent_ = Ref<BarParent>(new BarParent(env_.get()));
        // 100 wide, 20 high at (10, 10): arrows 20 wide at each end.
        bar_ = env_->addScrollBar(true, {10, 10, 110, 30}, parent_.get(), 3);
    }
    // Hands the event straight to the bar, so a position outside it still arrives, as the dragging
    // test needs.
    bool mouse(uint16_t type, int16_t x, int16_t y, float value = 0.0f) {
        kqf::MouseEvent e{};
        e.type = type;
        e.position = kqf::PackPosition(x, y);
        e.value = value;
        return bar_->OnEvent(e);
    }
    bool key(int32_t code, uint16_t type = kqf::IET_KEY_PRESSED) {
        kqf::KeyEvent e{};
        e.type = type;
        e.keyCode = code;
        return bar_->OnEvent(e);
    }
    // Reads and clears the count, so each check covers only the changes since the last one.
    int takeChanges() { return std::exchange(parent_->changes, 0); }

    kqf::EventManager events_;
    uint32_t time_ = 0;
    uint64_t real_ = 1000;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 300, 200)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<BarParent> parent_;
    Ref<CGUIScrollBar> bar_;
};

TEST_F(GUIScrollBarTest, ValuesClampAndStepsFallBackToTheirDefaults) {
    EXPECT_EQ(bar_->getMax(), 100);
    EXPECT_EQ(bar_->getPos(), 0);
    EXPECT_TRUE(bar_->isTabStop());
    bar_->setPos(-5);
    EXPECT_EQ(bar_->getPos(), 0);
    bar_->setPos(101);
    EXPECT_EQ(bar_->getPos(), 100);
    // A step of zero or less selects the default, which is 10 for the small and 50 for the large
    // step at a maximum of 100.
    bar_->setSmallStep(0);
    EXPECT_EQ(bar_->getSmallStep(), 10);
    bar_->setLargeStep(-1);
    EXPECT_EQ(bar_->getLargeStep(), 50);
    bar_->setSmallStep(3);
    EXPECT_EQ(bar_->getSmallStep(), 3);
    // Lowering the maximum pulls the position down with it, here from 100 to 0, and a bar with no
    // range disables both arrows. A negative maximum counts as 0.
    bar_->setMax(0);
    EXPECT_EQ(bar_->getPos(), 0);
    EXPECT_FALSE(bar_->getDecreaseButton()->isEnabled());
    EXPECT_FALSE(bar_->getIncreaseButton()->isEnabled());
    bar_->setMax(-7);
    EXPECT_EQ(bar_->getMax(), 0);
    bar_->setMax(40);
    EXPECT_TRUE(bar_->getIncreaseButton()->isEnabled());
    EXPECT_EQ(takeChanges(), 0);  // none of these posts
}

TEST_F(GUIScrollBarTest, ArrowsAreSubElementsAtTheEndsAndTheThumbFollowsThePosition) {
    CGUIButton* less = bar_->getDecreaseButton();
    CGUIButton* more = bar_->getIncreaseButton();
    EXPECT_TRUE(less->isSubElement());
    EXPECT_FALSE(less->isTabStop());
    EXPECT_EQ(less->getAbsolutePosition(), BarRect(10, 10, 30, 30));
    EXPECT_EQ(more->getAbsolutePosition(), BarRect(90, 10, 110, 30));
    const struct {
        int32_t pos;
        int32_t centre;
        int32_t x1;
    } cases[] = {{0, 10, 30}, {1, 10, 30}, {3, 11, 31}, {50, 30, 50}, {100, 50, 70}};
    // Of the 100 pixels, the arrows and the thumb take 20 each, leaving a travel of 40. The
    // centre, counted from the end of the first arrow, is 10 + pos x 40 / 100 rounded down: 1
    // gives 10, 3 gives 11. The thumb's left edge is then the centre + 20.
    for (const auto& c : cases) {
        bar_->setPos(c.pos);
        EXPECT_EQ(bar_->getThumbCentre(), c.centre) << c.pos;
        // The thumb's rectangle is checked after a draw, while the centre above already follows
        // setPos.
        env_->drawAll();
        EXPECT_EQ(bar_->getThumbRect(), BarRect(c.x1, 10, c.x1 + 20, 30)) << c.pos;
    }
    // A vertical bar puts its arrows at the top and bottom.
    Ref<CGUIScrollBar> v = env_->addScrollBar(false, {200, 0, 220, 150}, parent_.get());
    EXPECT_EQ(v->getDecreaseButton()->getAbsolutePosition(), BarRect(200, 0, 220, 20));
    EXPECT_EQ(v->getIncreaseButton()->getAbsolutePosition(), BarRect(200, 130, 220, 150));
}

TEST_F(GUIScrollBarTest, ArrowClicksStepAndAlwaysPost) {
    sendGUIEvent(bar_->getDecreaseButton(), EGEK_BUTTON_CLICKED);
    EXPECT_EQ(bar_->getPos(), 0);
    EXPECT_EQ(takeChanges(), 1);  // posted although nothing moved
    sendGUIEvent(bar_->getIncreaseButton(), EGEK_BUTTON_CLICKED);
    sendGUIEvent(bar_->getIncreaseButton(), EGEK_BUTTON_CLICKED);
    EXPECT_EQ(bar_->getPos(), 20);
    EXPECT_EQ(takeChanges(), 2);
}

TEST_F(GUIScrollBarTest, KeysMoveByTheirStepsAndPostOnlyChanges) {
    const struct {
        int32_t code;
        int32_t from, to;
    } cases[] = {{37, 0, 10},   {38, 0, 10},  {36, 20, 10},  {39, 20, 10}, {89, 40, 0},
                 {90, 40, 100}, {91, 70, 20}, {92, 70, 100}, {91, 30, 0}};
    // Codes 37 and 38 add the small step, 36 and 39 take it off, 91 and 92 take off and add the
    // large one, and 89 and 90 go to the ends. Results are clamped: 70 + 50 stops at 100 and 30 -
    // 50 at 0. Each row starts where its key still moves the bar, so each posts once.
    for (const auto& c : cases) {
        bar_->setPos(c.from);
        EXPECT_TRUE(key(c.code)) << c.code;
        EXPECT_EQ(bar_->getPos(), c.to) << c.code;
        EXPECT_EQ(takeChanges(), 1) << c.code;
    }
    bar_->setPos(0);
    EXPECT_TRUE(key(36));  // consumed, unchanged, not posted
    EXPECT_EQ(takeChanges(), 0);
    EXPECT_FALSE(key(10));
    EXPECT_FALSE(key(37, kqf::IET_KEY_RELEASED));
    // The unknown code and the key release are the two events passed on; the consumed keys never
    // reach the parent.
    EXPECT_EQ(parent_->inputs, 2);
}

TEST_F(GUIScrollBarTest, TheWheelNeedsTheFocusAndTruncatesBeforeTheStep) {
    bar_->setPos(50);
    // The pointer is over the bar, but without the focus the wheel is passed on and moves nothing.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_WHEEL, 50, 20, 1.0f));
    EXPECT_EQ(bar_->getPos(), 50);
    env_->setFocus(bar_.get());
    const struct {
        float value;
        int32_t to;
    } cases[] = {{2.7f, 30}, {-2.7f, 50}, {-0.5f, 50}, {std::nanf(""), 50}, {1e30f, 0}};
    // Each row continues from the one before. 2.7 is cut to 2 notches, 50 - 2 x 10 = 30, and -2.7
    // goes back to 50. -0.5 and NaN count as no notch, and 1e30 must end at 0 without overflowing
    // on the way.
    for (const auto& c : cases) {
        EXPECT_TRUE(mouse(kqf::IET_MOUSE_WHEEL, 50, 20, c.value));
        EXPECT_EQ(bar_->getPos(), c.to) << c.value;
        EXPECT_EQ(takeChanges(), 1) << c.value;  // posted even when unmoved
    }
}

TEST_F(GUIScrollBarTest, DraggingTheThumbFollowsThePointer) {
    // The press is tested against the thumb's rectangle, so a draw has to place it first.
    env_->drawAll();  // the thumb from 30 to 50
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, 40, 20));
    // posAtPointer: max x (p - 10 - 30) / 40.
    EXPECT_EQ(bar_->posAtPointer(60), 50);
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_MOVED, 60, 20));
    EXPECT_EQ(bar_->getPos(), 50);
    EXPECT_EQ(takeChanges(), 1);
    // The pointer's x is unchanged, so the position stays at 50 and nothing is posted.
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_MOVED, 60, 90));  // outside: the drag goes on
    EXPECT_EQ(takeChanges(), 0);
    // The release applies its own position before ending the drag: 100 x (200 - 40) / 40 = 400,
    // clamped to 100.
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 200, 20));
    EXPECT_EQ(bar_->getPos(), 100);
    EXPECT_EQ(takeChanges(), 1);
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_MOVED, 40, 20));  // released: passed on
}

TEST_F(GUIScrollBarTest, HoldingTheTrackStepsALargeStepPer200MsOfDrawing) {
    env_->drawAll();
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, 70, 20));  // target 100 x 30 / 40 = 75
    EXPECT_EQ(bar_->getPos(), 0);
    // The press itself moves nothing. Steps are taken while drawing, so each one below needs both
    // an advance of real_ and a draw.
    real_ += 1;
    env_->drawAll();  // the first frame after the press
    EXPECT_EQ(bar_->getPos(), 50);
    real_ += 200;
    env_->drawAll();  // not more than 200 ms yet
    EXPECT_EQ(bar_->getPos(), 50);
    real_ += 1;
    // 201 ms have passed. A full step would reach 100 and overshoot the target of 75, so the bar
    // stops there.
    env_->drawAll();  // onto the pointer's position, short of a large step
    EXPECT_EQ(bar_->getPos(), 75);
    EXPECT_EQ(takeChanges(), 2);
    // Once on the target, holding on neither moves the bar nor posts.
    real_ += 500;
    env_->drawAll();
    EXPECT_EQ(bar_->getPos(), 75);
    EXPECT_EQ(takeChanges(), 0);
    // The focus loss of the bar ends the hold.
    env_->setFocus(bar_.get());
    // The focus is given first so that there is one to lose. The move after it comes back
    // unconsumed, as after a button release.
    env_->removeFocus(bar_.get());
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_MOVED, 70, 20));
}

TEST_F(GUIScrollBarTest, ABarWithoutTravelAnswersPositionZero) {
    // L = 3T: no room between the arrows beyond the thumb.
    Ref<CGUIScrollBar> stub = env_->addScrollBar(true, {0, 100, 60, 120}, parent_.get());
    // The travel is 60 - 3 x 20 = 0, and the position formula divides by it, so this case needs an
    // answer of its own.
    EXPECT_EQ(stub->posAtPointer(30), 0);
    EXPECT_EQ(stub->posAtPointer(-1000000), 0);
}

TEST_F(GUIScrollBarTest, AttributesReadTheMaximumBeforeTheValue) {
    bar_->setMax(500);
    bar_->setPos(300);
    bar_->setSmallStep(7);
    bar_->setLargeStep(70);
    Ref<io::IAttributes> out = io::createAttributes();
    bar_->serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(out->getInt("Value"), 300);
    Ref<CGUIScrollBar> copy = env_->addScrollBar(false, {0, 0, 10, 10}, parent_.get());
    // The copy starts with a maximum of 100. Were the value read first, 300 would be clamped to
    // 100 and stay there after the maximum rose to 500.
    copy->deserializeAttributes(out.get(), nullptr);
    EXPECT_TRUE(copy->isHorizontal());
    EXPECT_EQ(copy->getMax(), 500);
    EXPECT_EQ(copy->getPos(), 300);
    EXPECT_EQ(copy->getSmallStep(), 7);
    EXPECT_EQ(copy->getLargeStep(), 70);
    // The copy began as a vertical 10 x 10 bar, so its arrows have to be laid out again for the
    // rectangle and direction it read.
    EXPECT_EQ(copy->getIncreaseButton()->getAbsolutePosition(), BarRect(90, 10, 110, 30));
}

TEST_F(GUIScrollBarTest, DisabledBarPassesEveryEventOn) {
    bar_->setEnabled(false);
    // The same key moves an enabled bar from 0 to 10. Here it and the press both go on to the
    // parent, which counts two inputs.
    EXPECT_FALSE(key(37));
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 50, 20));
    EXPECT_EQ(bar_->getPos(), 0);
    EXPECT_EQ(parent_->inputs, 2);
}

}  // namespace
}  // namespace vertix
