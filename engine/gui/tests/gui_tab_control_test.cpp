// The tab control: the first tab's activation, header clicks on the release
// with boundary pixels, the arrows, attaching tabs made elsewhere with their
// numbers, removal, and loading that leaves the last visible tab active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_font.h"
#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/gui/gui_tab_control.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

// Stands above the tab control and counts its change reports. It returns false for whatever
// arrives, so the control's own results aren't hidden by the parent's.
class TabParent : public CGUIElement {
public:
    explicit TabParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 400, 300}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            changes += static_cast<const GUIEvent&>(event).kind == EGEK_TAB_CHANGED;
        }
        return false;
    }
    int changes = 0;
};

class GUITabControlTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        // The font is set before any tab is added, because header widths are measured with it: the
        // tests rely on 6 pixels per character plus 20 extra.
        env_->getSkin()->setFont(font_.get(), EGDF_DEFAULT);
        parent_ = Ref<TabParent>(new TabParent(env_.get()));
        tabs_ = env_->addTabControl({10, 10, 210, 110}, parent_.get(), false, true, 3);
    }
    // Hands the event straight to the control, past the environment's own routing. Coordinates are
    // on the screen, so the first header starts at x 12 for a control placed at x 10.
    bool mouse(uint16_t type, int32_t x, int32_t y) {
        kqf::MouseEvent e{};
        e.type = type;
        e.position = kqf::PackPosition(static_cast<int16_t>(x), static_cast<int16_t>(y));
        return tabs_->OnEvent(e);
    }

    // The environment is built from driver_ and given the address of events_, so both are declared
    // before it and destroyed after it.
    kqf::EventManager events_;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 400, 300)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<TestMonoFont> font_{new TestMonoFont};
    Ref<TabParent> parent_;
    Ref<CGUITabControl> tabs_;
};

TEST_F(GUITabControlTest, TheFirstTabIsActiveAtOnceAndReleasesOnHeadersSelect) {
    Ref<CGUITab> a = tabs_->addTab(L"ab");   // header 12 + 20: x 12..44
    Ref<CGUITab> b = tabs_->addTab(L"cde");  // x 44..82
    EXPECT_EQ(tabs_->getActiveTab(), 0);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // Activating the first tab happens inside addTab and isn't reported as a change.
    EXPECT_EQ(parent_->changes, 0);
    // The press at x 60 is over the second header and is taken, but selection waits for the
    // release.
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, 60, 20));
    EXPECT_EQ(tabs_->getActiveTab(), 0);
    // The boundary pixel belongs to the earlier header.
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 44, 20));
    // Releasing on the header of the tab already active is handled without a report.
    EXPECT_EQ(parent_->changes, 0);
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 45, 20));
    EXPECT_EQ(tabs_->getActiveTab(), 1);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(parent_->changes, 1);
    // The headers end at x 82, so a release at 150 hits none of them and is left unhandled.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_UP, 150, 20));
    EXPECT_FALSE(tabs_->setActiveTab(-1));
    EXPECT_FALSE(tabs_->setActiveTab(2));
}

TEST_F(GUITabControlTest, ArrowsScrollTheHeadersOneAtATime) {
    // The arrows can't be taller than the header row, so the smaller of the two sizes counts. Both
    // arrows and their spacing take 2.5 times that, with the fraction cut off.
    const int32_t s =
        std::min(env_->getSkin()->getSize(EGDS_WINDOW_BUTTON_WIDTH), tabs_->getTabHeight());
    EXPECT_EQ(tabs_->getArrowsWidth(), static_cast<int32_t>(s * 2.5f));
    // At 6 pixels per character plus 20, the headers need 38 + 38 + 50 + 44 + 44 = 214 pixels,
    // more than the control's 200, so the arrows must appear.
    for (const wchar_t* t : {L"one", L"two", L"three", L"four", L"five"}) {
        tabs_->addTab(t);
    }
    ASSERT_TRUE(tabs_->areArrowsShown());
    const auto forward = [&] { sendGUIEvent(tabs_->getForwardButton(), EGEK_BUTTON_CLICKED); };
    std::vector<int32_t> firsts;
    // More clicks than there are tabs to pass, so the last ones show that scrolling has stopped:
    // the final two positions must be equal.
    for (int i = 0; i < 6; ++i) {
        forward();
        firsts.push_back(tabs_->getFirstShownTab());
    }
    // It stops once the rest fits beside the arrows.
    EXPECT_EQ(firsts.front(), 1);
    EXPECT_EQ(firsts.back(), firsts[firsts.size() - 2]);
    EXPECT_TRUE(tabs_->areArrowsShown());
    // Again more clicks than needed, to show that going back stops at the first tab.
    for (int i = 0; i < 8; ++i) {
        sendGUIEvent(tabs_->getBackButton(), EGEK_BUTTON_CLICKED);
    }
    EXPECT_EQ(tabs_->getFirstShownTab(), 0);
    // Negative sizes become 0. The arrows follow, since their size is limited by the header
    // height.
    tabs_->setTabHeight(-4);
    EXPECT_EQ(tabs_->getTabHeight(), 0);
    EXPECT_EQ(tabs_->getArrowsWidth(), 0);
    tabs_->setHeaderExtraWidth(-1);
    EXPECT_EQ(tabs_->getHeaderExtraWidth(), 0);
}

TEST_F(GUITabControlTest, AttachedTabsTakeTheirNumbersAndRemovalRenumbers) {
    Ref<CGUITab> first = tabs_->addTab(L"a");
    // Making a tab with the control as parent doesn't register it: it has no number and isn't
    // counted until it is passed to addTab.
    Ref<CGUITab> loose = env_->addTab({0, 0, 10, 10}, tabs_.get());
    EXPECT_EQ(loose->getNumber(), -1);
    EXPECT_EQ(tabs_->getTabCount(), 1);
    // Attaching at 3 with one tab present stretches the list to four, and the gaps at 1 and 2 stay
    // empty. Code that walks the tabs must expect null entries.
    loose->setNumber(3);
    tabs_->addTab(loose.get());
    EXPECT_EQ(tabs_->getTabCount(), 4);
    EXPECT_FALSE(tabs_->getTab(1));
    EXPECT_FALSE(tabs_->getTab(2));
    // A taken number moves the earlier tab to the end.
    Ref<CGUITab> taker = env_->addTab({0, 0, 10, 10}, tabs_.get());
    taker->setNumber(0);
    tabs_->addTab(taker.get());
    EXPECT_EQ(tabs_->getTab(0), taker);
    EXPECT_EQ(tabs_->getTab(4), first);
    EXPECT_EQ(first->getNumber(), 4);
    // Removing index 3 closes that slot and moves the later ones down, so first goes from 4 to 3.
    // The empty slots 1 and 2 remain, which is why the count is 4 with two tabs left.
    tabs_->removeChild(loose.get());
    EXPECT_EQ(tabs_->getTabCount(), 4);
    EXPECT_EQ(first->getNumber(), 3);
    EXPECT_EQ(tabs_->getTab(3), first);
}

TEST_F(GUITabControlTest, LoadingLeavesTheLastVisibleTabActive) {
    Ref<CGUITab> a = tabs_->addTab(L"a");
    Ref<CGUITab> b = tabs_->addTab(L"b");
    Ref<CGUITab> c = tabs_->addTab(L"c");
    // Shows two more tabs without going through setActiveTab, so three tabs are stored as visible
    // while the control still stores 0 as the active one.
    b->setVisible(true);
    c->setVisible(true);
    std::vector<Ref<io::IAttributes>> stored;
    for (CGUITab* t : {a.get(), b.get(), c.get()}) {
        Ref<io::IAttributes> out = io::createAttributes();
        t->serializeAttributes(out.get(), nullptr);
        stored.push_back(out);
    }
    Ref<io::IAttributes> control = io::createAttributes();
    tabs_->serializeAttributes(control.get(), nullptr);
    EXPECT_EQ(control->getInt("ActiveTab"), 0);

    Ref<CGUITabControl> copy = env_->addTabControl({0, 0, 200, 100}, parent_.get());
    copy->deserializeAttributes(control.get(), nullptr);
    EXPECT_EQ(copy->getActiveTab(), -1);  // no tabs yet
    for (const Ref<io::IAttributes>& in : stored) {
        Ref<CGUITab> t = env_->addTab({0, 0, 10, 10}, copy.get());
        // Loading a tab attaches it to its parent control by its stored number and, if it is
        // visible, makes it the active one. The last of the three therefore wins, at index 2.
        t->deserializeAttributes(in.get(), nullptr);
    }
    EXPECT_EQ(copy->getTabCount(), 3);
    EXPECT_EQ(copy->getActiveTab(), 2);
    // An absurd stored number is no number.
    Ref<io::IAttributes> bad = io::createAttributes();
    // Honouring this number would stretch the list to over a billion slots. The tab goes to the
    // end instead, at index 3, and the count grows by one.
    bad->addInt("TabNumber", 1 << 30, false);
    Ref<CGUITab> t = env_->addTab({0, 0, 10, 10}, copy.get());
    t->deserializeAttributes(bad.get(), nullptr);
    EXPECT_EQ(t->getNumber(), 3);
    EXPECT_EQ(copy->getTabCount(), 4);
}

TEST_F(GUITabControlTest, AnEmptyControlDrawsAndAddTabNeedsASkin) {
    // Must get by without an active tab to look up, since the list is empty.
    tabs_->draw();
    env_->setSkin(nullptr);
    // Without a skin the call returns null and leaves the list as it was, so no half-made tab is
    // counted.
    EXPECT_FALSE(tabs_->addTab(L"x"));
    EXPECT_EQ(tabs_->getTabCount(), 0);
}

}  // namespace
}  // namespace vertix
