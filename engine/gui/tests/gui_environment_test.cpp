// The environment: hover and focus from pointer and touch input, routing to
// the focus or the hovered element, the re-entrancy guard, tab navigation,
// searches, factories and following a framebuffer resize.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

using Rect = core::rect<int32_t>;

// Writes what it receives into a shared log; consumes the GUI event kinds and
// input types it is told to, and passes the rest up as widgets do.
class Probe : public CGUIElement {
public:
    Probe(CGUIElement* parent, int32_t id, const Rect& r, std::vector<std::string>* log)
        : CGUIElement(EGUIET_ELEMENT, nullptr, parent, id, r), log_(log) {}

    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            const GUIEvent& e = static_cast<const GUIEvent&>(event);
            // GUI events climb from child to parent, so a probe also sees those of its
            // descendants; the caller check keeps each event in the log once, under the element it
            // concerns.
            if (e.caller == this) {
                log_->push_back(std::to_string(getId()) + " gui " + std::to_string(e.kind));
            }
            if (e.caller == this && e.kind == consumeKind) {
                return true;
            }
        } else {
            log_->push_back(std::to_string(getId()) + " input " + std::to_string(event.type));
            if (event.type == consumeInput) {
                return true;
            }
            if (dropFocusOnInput) {
                Ref<CGUIElement> self(this);
                // Runs only for input the probe did not consume. The cast holds because the probes
                // hang under env_, directly or through another probe, which makes getRoot() the
                // environment. The event still goes up unconsumed afterwards, so routing can go on
                // to the hovered element.
                static_cast<CGUIEnvironment*>(getRoot())->removeFocus(this);
            }
        }
        return CGUIElement::OnEvent(event);
    }

    // Values that match none of the kinds and input types sent here, so a new probe passes
    // everything up until a test sets them.
    int32_t consumeKind = -2;
    int32_t consumeInput = -1;
    bool dropFocusOnInput = false;

private:
    std::vector<std::string>* log_;
};

// Sits behind the environment in the event manager and counts the GUI events that no element
// consumed. Returning false keeps the count from changing any result, such as a focus change that
// a consumed event would veto.
class GUIEventRecorder : public kqf::EventReceiver {
public:
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            ++count;
        }
        return false;
    }
    int count = 0;
};

class GUIEnvironmentTest : public testing::Test {
protected:
    void SetUp() override {
        driver_ = Ref<video::IVideoDriver>(new video::CNullDriver(nullptr, 200, 100));
        env_ = Ref<CGUIEnvironment>(new CGUIEnvironment(nullptr, driver_.get(), nullptr));
        env_->setEventManager(&events_);
        env_->setClock([](void* time) { return *static_cast<uint32_t*>(time); }, &time_);
        events_.AddEventReceiver(&recorder_, 0);
    }
    void TearDown() override { events_.RemoveEventReceiver(&recorder_); }

    // A null parent means the root. The caller's reference keeps the probe alive once it leaves
    // the tree, which the check of a->getParent() after clear() needs.
    Ref<Probe> probe(CGUIElement* parent, int32_t id, const Rect& r) {
        return Ref<Probe>(new Probe(parent != nullptr ? parent : env_.get(), id, r, &log_));
    }
    bool mouse(uint16_t type, int16_t x, int16_t y, int32_t button = 0) {
        kqf::MouseEvent event{};
        event.type = type;
        event.button = button;
        event.position = kqf::PackPosition(x, y);
        return env_->OnEvent(event);
    }
    bool touch(uint16_t type, int16_t x, int16_t y) {
        kqf::TouchEvent event{};
        event.type = type;
        event.position = kqf::PackPosition(x, y);
        return env_->OnEvent(event);
    }
    // Modifiers 0 steps forward, 4 steps back and 1 moves between tab groups. The result is false
    // when there is no other stop to go to and the focus does not take the key.
    bool tab(int32_t modifiers) {
        kqf::KeyEvent event{};
        event.type = kqf::IET_KEY_PRESSED;
        event.keyCode = 53;
        event.modifiers = modifiers;
        return env_->OnEvent(event);
    }
    std::vector<std::string> takeLog() { return std::exchange(log_, {}); }

    // Members are destroyed from the last to the first, so env_ lets go of its objects while
    // driver_ and events_ still exist.
    kqf::EventManager events_;
    GUIEventRecorder recorder_;
    Ref<video::IVideoDriver> driver_;
    Ref<CGUIEnvironment> env_;
    uint32_t time_ = 0;
    std::vector<std::string> log_;
};

TEST_F(GUIEnvironmentTest, RootCoversTheFramebufferAndIsATabGroup) {
    EXPECT_EQ(env_->getAbsolutePosition(), Rect(0, 0, 200, 100));
    EXPECT_EQ(env_->getType(), EGUIET_ELEMENT);
    EXPECT_EQ(env_->getEnvironment(), env_.get());
    EXPECT_TRUE(env_->isTabGroup());
    EXPECT_EQ(env_->getRootElement(), env_);
    Ref<CGUIEnvironment> bare(new CGUIEnvironment(nullptr, nullptr, nullptr));
    EXPECT_EQ(bare->getAbsolutePosition(), Rect(0, 0, 0, 0));
}

TEST_F(GUIEnvironmentTest, ButtonZeroMovesTheFocusBeforeRoutingAndEmptySpaceClearsIt) {
    Ref<Probe> a = probe(nullptr, 1, {10, 10, 50, 50});
    // The press moves the focus, yet the result is false: it tells only whether an element took
    // the click, and the probe passes it up.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_EQ(env_->getFocus(), a);
    // Hovered, focused, then the click itself reaches the new focus.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"1 gui 2", "1 gui 1", "1 input 200"}));
    // Button 1 does not move the focus; outside the root nothing changes.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 100, 80, 1));
    EXPECT_EQ(env_->getFocus(), a);
    // Drops the button 1 lines, the probe's loss of the hover among them, so the next check holds
    // the outside click alone. That click still reaches the focus although (300, 300) hits no
    // element.
    takeLog();
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 300, 300));
    EXPECT_EQ(env_->getFocus(), a);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"1 input 200"}));
    // Empty space of the root: the focus is cleared.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 100, 80));
    EXPECT_EQ(env_->getFocus(), nullptr);
    // The focus goes before routing, so the probe logs its loss but not the click.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"1 gui 0"}));
    // Every GUI event above climbed to the framework once: hovered, focused,
    // left, the root hovered twice (the pointer left the root between), lost.
    EXPECT_EQ(recorder_.count, 6);
}

TEST_F(GUIEnvironmentTest, ConsumedFocusEventsVeto) {
    Ref<Probe> a = probe(nullptr, 1, {10, 10, 50, 50});
    Ref<Probe> b = probe(nullptr, 2, {60, 10, 90, 50});
    b->consumeKind = EGEK_FOCUSED;
    EXPECT_FALSE(env_->setFocus(b.get()));
    EXPECT_EQ(env_->getFocus(), nullptr);
    EXPECT_TRUE(env_->setFocus(a.get()));
    // Focusing the element that has the focus already also gives false, so false alone does not
    // prove a veto.
    EXPECT_FALSE(env_->setFocus(a.get()));
    a->consumeKind = EGEK_FOCUS_LOST;
    b->consumeKind = -2;
    EXPECT_FALSE(env_->setFocus(b.get()));
    EXPECT_FALSE(env_->removeFocus(a.get()));
    EXPECT_EQ(env_->getFocus(), a);
    // Another element's removal clears the focus without asking.
    EXPECT_TRUE(env_->removeFocus(b.get()));
    EXPECT_EQ(env_->getFocus(), nullptr);
    // Probe a would still refuse to lose the focus, but it has none, so there is nothing to veto.
    EXPECT_TRUE(env_->removeFocus(a.get()));
}

TEST_F(GUIEnvironmentTest, FocusKeepsPointerEventsFromTheHoveredElementUnlessItDropsItself) {
    Ref<Probe> a = probe(nullptr, 1, {10, 10, 50, 50});
    Ref<Probe> b = probe(nullptr, 2, {60, 10, 90, 50});
    ASSERT_TRUE(env_->setFocus(a.get()));
    takeLog();
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_MOVED, 70, 20));
    // The pointer is over b, which gets the hover event, while the move itself goes to the focus.
    // Probe a passes it up and b still does not see it.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"2 gui 2", "1 input 202"}));
    a->consumeInput = kqf::IET_MOUSE_MOVED;
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_MOVED, 71, 20));
    takeLog();
    a->consumeInput = -1;
    a->dropFocusOnInput = true;
    b->consumeInput = kqf::IET_MOUSE_MOVED;
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_MOVED, 72, 20));
    // Probe a logs the move, drops the focus and passes the move up. With no focus left the
    // routing goes on to the hovered b, whose consuming makes the result true.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"1 input 202", "1 gui 0", "2 input 202"}));
}

TEST_F(GUIEnvironmentTest, AnEventPassedBackUpIsNotRoutedAgain) {
    Ref<Probe> a = probe(nullptr, 1, {10, 10, 50, 50});
    // The probe passes the click to the root, which is routing that record.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_EQ(takeLog().size(), 3u);
    EXPECT_EQ(env_->getEventCount(), 1u);
}

TEST_F(GUIEnvironmentTest, TouchesBecomeMouseEvents) {
    Ref<Probe> a = probe(nullptr, 1, {10, 10, 50, 50});
    a->consumeInput = kqf::IET_MOUSE_BTN_UP;
    EXPECT_FALSE(touch(kqf::IET_TOUCHPAD_BEGAN, 20, 20));
    EXPECT_EQ(env_->getFocus(), a);
    EXPECT_FALSE(touch(kqf::IET_TOUCHPAD_MOVED, 21, 20));
    EXPECT_TRUE(touch(kqf::IET_TOUCHPAD_ENDED, 21, 20));
    const std::vector<std::string> log = takeLog();
    std::vector<std::string> input;
    for (const std::string& line : log) {
        // Equal lines in a row are folded into one, so the check covers the order of the mouse
        // events and not how many each touch makes.
        if (line.find("input") != std::string::npos && (input.empty() || input.back() != line)) {
            input.push_back(line);
        }
    }
    EXPECT_EQ(input, (std::vector<std::string>{"1 input 200", "1 input 202", "1 input 201"}));
    EXPECT_EQ(env_->getLastPointerPosition(), core::vector2d<int32_t>(21, 20));
}

TEST_F(GUIEnvironmentTest, TabMovesThroughTheGroupForwardBackAndByGroups) {
    Ref<Probe> stops[3] = {probe(nullptr, 1, {0, 0, 10, 10}), probe(nullptr, 2, {0, 0, 10, 10}),
                           probe(nullptr, 3, {0, 0, 10, 10})};
    for (const Ref<Probe>& stop : stops) {
        stop->setTabStop(true);
        // An order of -1 asks for the next one after the highest in the scope, so the order of
        // these calls is the order in which Tab visits the stops.
        stop->setTabOrder(-1);
    }
    Ref<Probe> group = probe(nullptr, 4, {0, 0, 10, 10});
    group->setTabGroup(true);
    group->setTabStop(true);
    group->setTabOrder(-1);
    Ref<Probe> inner = probe(group.get(), 5, {0, 0, 10, 10});
    inner->setTabStop(true);
    inner->setTabOrder(-1);

    EXPECT_TRUE(tab(0));
    EXPECT_EQ(env_->getFocus(), stops[0]);
    EXPECT_TRUE(tab(0));
    EXPECT_EQ(env_->getFocus(), stops[1]);
    EXPECT_TRUE(tab(4));
    EXPECT_EQ(env_->getFocus(), stops[0]);
    // Reverse from the first wraps to the highest order.
    EXPECT_TRUE(tab(4));
    // The group was added last and is a stop too, but it does not take part in this walk; Control
    // reaches it below.
    EXPECT_EQ(env_->getFocus(), stops[2]);
    // Control moves between groups.
    EXPECT_TRUE(tab(1));
    EXPECT_EQ(env_->getFocus(), group);
    EXPECT_TRUE(tab(0));
    EXPECT_EQ(env_->getFocus(), inner);
    // Alone in its group: the key goes to the focus, which does not take it.
    EXPECT_FALSE(tab(0));
    EXPECT_EQ(env_->getFocus(), inner);
}

TEST_F(GUIEnvironmentTest, HoverChangesMoveTheToolTipStamp) {
    Ref<Probe> a = probe(nullptr, 1, {10, 10, 50, 50});
    Ref<Probe> b = probe(nullptr, 2, {60, 10, 90, 50});
    time_ = 5000;
    mouse(kqf::IET_MOUSE_MOVED, 20, 20);
    EXPECT_EQ(env_->getToolTipLaunchTime(), 5000u);
    // (now - stamp) < stamp: the stamp moves 500 later instead of to now.
    time_ = 5100;
    mouse(kqf::IET_MOUSE_MOVED, 70, 20);
    // At 5100 the difference is 100, below the stamp of 5000, which gives 5000 + 500. At 20000 it
    // is 14500, not below 5500, so the stamp becomes the current time.
    EXPECT_EQ(env_->getToolTipLaunchTime(), 5500u);
    time_ = 20000;
    mouse(kqf::IET_MOUSE_MOVED, 20, 20);
    EXPECT_EQ(env_->getToolTipLaunchTime(), 20000u);
    // No change of element, no change of stamp; nothing hovered, nothing happens.
    time_ = 30000;
    mouse(kqf::IET_MOUSE_MOVED, 21, 20);
    mouse(kqf::IET_MOUSE_MOVED, 500, 20);
    EXPECT_EQ(env_->getToolTipLaunchTime(), 20000u);
    EXPECT_EQ(env_->getHovered(), nullptr);
}

TEST_F(GUIEnvironmentTest, SearchesClearAndFactories) {
    Ref<Probe> a = probe(nullptr, 1, {10, 10, 50, 50});
    Ref<Probe> deep = probe(a.get(), 7, {0, 0, 5, 5});
    deep->setName("deep");
    Ref<Probe> later = probe(nullptr, 7, {0, 0, 5, 5});
    // Two elements have the id 7. The search goes depth first, so deep, inside the first child, is
    // found before later, which sits higher in the tree but comes after it.
    EXPECT_EQ(env_->findElementById(7), deep);
    EXPECT_EQ(env_->findElementById(0), env_);
    EXPECT_EQ(env_->findElementById(7, later.get()), later);
    EXPECT_EQ(env_->findElementByName("deep"), deep);
    EXPECT_EQ(env_->findElementByName("none"), nullptr);

    // The default factory is factory 0; a null one is not registered.
    ASSERT_NE(env_->getDefaultElementFactory(), nullptr);
    EXPECT_EQ(env_->getElementFactory(0), env_->getDefaultElementFactory());
    EXPECT_EQ(env_->getElementFactory(1), nullptr);
    Ref<CGUIElement> button = env_->createElementByName("button", nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getParent(), env_.get());
    button->removeFromParent();
    EXPECT_EQ(env_->createElementByName("none", nullptr), nullptr);
    env_->registerElementFactory(nullptr);
    EXPECT_EQ(env_->getElementFactoryCount(), 1u);

    // Hovering the root keeps no reference on the environment itself.
    mouse(kqf::IET_MOUSE_MOVED, 150, 80);
    EXPECT_EQ(env_->getHovered(), env_);
    // The count is the fixture's env_ alone. A reference held by the root on itself would keep it
    // alive after its last user let go.
    EXPECT_EQ(env_->getReferenceCount(), 1);
    ASSERT_TRUE(env_->setFocus(a.get()));
    env_->clear();
    EXPECT_TRUE(env_->getChildren().empty());
    EXPECT_EQ(env_->getFocus(), nullptr);
    EXPECT_EQ(a->getParent(), nullptr);
}

TEST_F(GUIEnvironmentTest, DrawAllFollowsAFramebufferResize) {
    Ref<Probe> right = probe(nullptr, 1, {150, 10, 190, 50});
    right->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_CENTER, EGUIA_CENTER);
    driver_->setScreenSize({300, 120});
    env_->drawAll();
    EXPECT_EQ(env_->getAbsolutePosition(), Rect(0, 0, 300, 120));
    // The root grows by 100 and 20. The left and right edges follow the right side: 150 to 250 and
    // 190 to 290. The top and bottom follow the centre, which moves by 10: 10 to 20 and 50 to 60.
    EXPECT_EQ(right->getAbsolutePosition(), Rect(250, 20, 290, 60));
}

}  // namespace
}  // namespace vertix
