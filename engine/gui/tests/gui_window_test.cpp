// The window: its title-bar buttons, closing through the parent, coming to
// the front, and dragging that waits while the pointer is on or beyond the
// parent's edge.
#include <gtest/gtest.h>

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_window.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

using WindowRect = core::rect<int32_t>;

// A parent that answers EGEK_CLOSED as it is told.
class WindowParent : public CGUIElement {
public:
    explicit WindowParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 300, 200}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event) && static_cast<const GUIEvent&>(event).kind == EGEK_CLOSED) {
            ++closes;
            return keep;
        }
        if (!isGUIEvent(event)) {
            ++inputs;
        }
        return false;
    }
    bool keep = false;
    int closes = 0;
    int inputs = 0;
};

class GUIWindowTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        parent_ = Ref<WindowParent>(new WindowParent(env_.get()));
    }
    bool mouse(CGUIElement* target, uint16_t type, int16_t x, int16_t y, int32_t button = 0) {
        kqf::MouseEvent e{};
        e.type = type;
        e.button = button;
        e.position = kqf::PackPosition(x, y);
        return target->OnEvent(e);
    }

    kqf::EventManager events_;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 300, 200)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<WindowParent> parent_;
};

TEST_F(GUIWindowTest, TitleBarButtonsSitAtTheRightEdgeAndOnlyCloseShows) {
    // Without a skin the buttons are 15 wide.
    env_->setSkin(nullptr);
    Ref<CGUIWindow> w = env_->addWindow({0, 0, 200, 100}, false, L"Title", parent_.get(), 4);
    ASSERT_TRUE(w);
    EXPECT_EQ(std::wstring(w->getText()), L"Title");
    EXPECT_TRUE(w->isTabGroup());
    EXPECT_TRUE(w->isTabStop());
    const struct {
        Ref<CGUIButton> button;
        WindowRect r;
        bool visible;
        const wchar_t* tip;
    } cases[] = {{w->getTitleCloseButton(), {181, 3, 196, 18}, true, L"Close"},
                 {w->getTitleRestoreButton(), {164, 3, 179, 18}, false, L"Restore"},
                 {w->getTitleMinimizeButton(), {147, 3, 162, 18}, false, L"Minimize"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.button);
        EXPECT_EQ(c.button->getRelativePosition(), c.r);
        EXPECT_EQ(c.button->isVisible(), c.visible);
        EXPECT_TRUE(c.button->isSubElement());
        EXPECT_FALSE(c.button->isTabStop());
        EXPECT_EQ(c.button->getToolTipText(), c.tip);
    }
    // They keep to the right edge when the window grows.
    w->setRelativePosition({0, 0, 250, 100});
    EXPECT_EQ(w->getTitleCloseButton()->getRelativePosition(), WindowRect(231, 3, 246, 18));
    // A modal window sits in a modal screen over its parent.
    Ref<CGUIWindow> modal = env_->addWindow({0, 0, 50, 50}, true);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->getParent()->getType(), EGUIET_MODAL_SCREEN);
}

TEST_F(GUIWindowTest, CloseAsksTheParentWhichMayKeepTheWindow) {
    Ref<CGUIWindow> w = env_->addWindow({10, 10, 110, 60}, false, nullptr, parent_.get());
    parent_->keep = true;
    sendGUIEvent(w->getTitleCloseButton().get(), EGEK_BUTTON_CLICKED);
    EXPECT_EQ(parent_->closes, 1);
    EXPECT_EQ(w->getParent(), parent_.get());
    parent_->keep = false;
    sendGUIEvent(w->getTitleCloseButton().get(), EGEK_BUTTON_CLICKED);
    EXPECT_EQ(parent_->closes, 2);
    EXPECT_EQ(w->getParent(), nullptr);
    // Other buttons' clicks are passed on.
    Ref<CGUIWindow> v = env_->addWindow({10, 10, 110, 60}, false, nullptr, parent_.get());
    EXPECT_FALSE(sendGUIEvent(v->getTitleRestoreButton().get(), EGEK_BUTTON_CLICKED));
    EXPECT_EQ(v->getParent(), parent_.get());
}

TEST_F(GUIWindowTest, PressOrFocusBringsTheWindowToTheFront) {
    Ref<CGUIWindow> a = env_->addWindow({0, 0, 100, 50}, false, nullptr, parent_.get(), 1);
    Ref<CGUIWindow> b = env_->addWindow({0, 0, 100, 50}, false, nullptr, parent_.get(), 2);
    EXPECT_EQ(parent_->getChildren().back(), b.get());
    EXPECT_TRUE(mouse(a.get(), kqf::IET_MOUSE_BTN_DOWN, 5, 25));
    EXPECT_EQ(parent_->getChildren().back(), a.get());
    // A child's focus brings its window forward too.
    Ref<CGUIButton> inside = env_->addButton({5, 25, 40, 45}, b.get());
    env_->setFocus(inside.get());
    EXPECT_EQ(parent_->getChildren().back(), b.get());
    // The right button reaches the parent and starts no drag.
    EXPECT_FALSE(mouse(a.get(), kqf::IET_MOUSE_BTN_DOWN, 5, 25, 1));
    EXPECT_EQ(parent_->inputs, 1);
}

TEST_F(GUIWindowTest, DragsWaitOnTheParentsEdgeAndThenJumpTheWholeWay) {
    Ref<CGUIWindow> w = env_->addWindow({10, 10, 110, 60}, false, nullptr, parent_.get());
    EXPECT_TRUE(mouse(w.get(), kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_TRUE(mouse(w.get(), kqf::IET_MOUSE_MOVED, 30, 25));
    EXPECT_EQ(w->getRelativePosition(), WindowRect(20, 15, 120, 65));
    // On the edge (x 0) and beyond it nothing moves.
    EXPECT_TRUE(mouse(w.get(), kqf::IET_MOUSE_MOVED, 0, 25));
    EXPECT_TRUE(mouse(w.get(), kqf::IET_MOUSE_MOVED, 30, 200));
    EXPECT_EQ(w->getRelativePosition(), WindowRect(20, 15, 120, 65));
    // Back inside: the whole way from the last accepted point.
    EXPECT_TRUE(mouse(w.get(), kqf::IET_MOUSE_MOVED, 130, 125));
    EXPECT_EQ(w->getRelativePosition(), WindowRect(120, 115, 220, 165));
    EXPECT_TRUE(mouse(w.get(), kqf::IET_MOUSE_BTN_UP, 130, 125));
    EXPECT_FALSE(mouse(w.get(), kqf::IET_MOUSE_MOVED, 140, 125));  // no longer moving
    EXPECT_EQ(w->getRelativePosition(), WindowRect(120, 115, 220, 165));
    // A focus loss ends a drag as well.
    EXPECT_TRUE(mouse(w.get(), kqf::IET_MOUSE_BTN_DOWN, 130, 125));
    GUIEvent lost(&events_);
    lost.kind = EGEK_FOCUS_LOST;
    lost.caller = parent_.get();
    w->OnEvent(lost);
    EXPECT_FALSE(mouse(w.get(), kqf::IET_MOUSE_MOVED, 140, 125));
}

TEST_F(GUIWindowTest, DisabledWindowPassesEventsOn) {
    Ref<CGUIWindow> w = env_->addWindow({10, 10, 110, 60}, false, nullptr, parent_.get());
    w->setEnabled(false);
    EXPECT_FALSE(mouse(w.get(), kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_FALSE(mouse(w.get(), kqf::IET_MOUSE_MOVED, 40, 40));
    EXPECT_EQ(w->getRelativePosition(), WindowRect(10, 10, 110, 60));
    EXPECT_EQ(parent_->inputs, 2);
}

}  // namespace
}  // namespace vertix
