// Context menus and the menu bar: layout, sub menus beside and below their
// items, highlighting, clicks and their three answers, pop-ups closing with
// the focus, choices after a menu left the tree, and the attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_font.h"
#include "kqf/event.h"
#include "vertix/gui/gui_context_menu.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

using MenuRect = core::rect<int32_t>;

class MenuParent : public CGUIElement {
public:
    explicit MenuParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 300, 300}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            const GUIEvent& e = static_cast<const GUIEvent&>(event);
            if (e.kind == EGEK_MENU_ITEM_SELECTED) {
                const CGUIContextMenu* menu = static_cast<const CGUIContextMenu*>(e.caller);
                chosen.push_back(
                    menu->getItemCommandID(static_cast<uint32_t>(menu->getHighlightedItem())));
            }
        }
        return false;
    }
    std::vector<int32_t> chosen;
};

class GUIContextMenuTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
        env_->getSkin()->setFont(font_.get(), EGDF_MENU);
        parent_ = Ref<MenuParent>(new MenuParent(env_.get()));
        other_ = env_->addButton({250, 250, 290, 290}, parent_.get(), 3, L"x");
    }
    static bool mouse(CGUIElement* target, uint16_t type, int32_t x, int32_t y) {
        kqf::MouseEvent e{};
        e.type = type;
        e.position = kqf::PackPosition(static_cast<int16_t>(x), static_cast<int16_t>(y));
        return target->OnEvent(e);
    }
    // A pop-up at (10, 10): "Open" (1), a separator, "Off" (2, disabled),
    // "More" with a sub menu holding "Deep" (4).
    Ref<CGUIContextMenu> popup() {
        Ref<CGUIContextMenu> menu = env_->addContextMenu({10, 10, 20, 20}, parent_.get());
        menu->addItem(L"Open", 1);
        menu->addSeparator();
        menu->addItem(L"Off", 2, false);
        menu->addItem(L"More", 3, true, true);
        menu->getSubMenu(3)->addItem(L"Deep", 4);
        return menu;
    }

    kqf::EventManager events_;
    uint32_t time_ = 0;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 300, 300)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<TestMonoFont> font_{new TestMonoFont};
    Ref<MenuParent> parent_;
    Ref<CGUIButton> other_;
};

TEST_F(GUIContextMenuTest, ItemsLayOutDownwardAndSeparatorsNeverWiden) {
    struct SCase {
        std::vector<const wchar_t*> items;  // null a separator
        MenuRect expected;
    };
    const std::vector<SCase> cases = {
        {{}, {0, 0, 100, 10}},
        {{L"File"}, {0, 0, 100, 18}},
        {{nullptr}, {0, 0, 100, 18}},
        {{L"abcdefghijklmnopqrst", nullptr}, {0, 0, 160, 28}},
    };
    for (const SCase& c : cases) {
        Ref<CGUIContextMenu> menu(
            new CGUIContextMenu(env_.get(), parent_.get(), -1, {0, 0, 5, 5}, false, true));
        for (const wchar_t* t : c.items) {
            menu->addItem(t);
        }
        EXPECT_EQ(menu->getRelativePosition(), c.expected) << c.items.size();
        menu->removeFromParent();
    }
    Ref<CGUIContextMenu> menu = popup();
    EXPECT_EQ(menu->getItemLayout(0), MenuRect(0, 3, 64, 13));
    EXPECT_EQ(menu->getItemLayout(1), MenuRect(0, 13, 100, 23));
    EXPECT_EQ(menu->getItemLayout(3).upperLeftCorner.y, 33);
    // The sub menu sits at the menu's width less 5, level with its item.
    EXPECT_EQ(menu->getSubMenu(3)->getRelativePosition(), MenuRect(95, 33, 195, 51));
    EXPECT_EQ(menu->getItemCommandID(9), -1);
    EXPECT_EQ(menu->getItemText(9), nullptr);
    EXPECT_EQ(menu->getSubMenu(9).get(), nullptr);
}

TEST_F(GUIContextMenuTest, ClicksChooseOnlyEnabledPlainItems) {
    Ref<CGUIContextMenu> menu = popup();
    ASSERT_TRUE(env_->hasFocus(menu.get()));
    struct SCase {
        int32_t y;  // absolute, inside the item
        int32_t answer;
    };
    for (const SCase& c :
         {SCase{10 + 15, 2}, SCase{10 + 26, 2}, SCase{10 + 36, 2}, SCase{400, 0}}) {
        menu->highlightAt({40, c.y}, false);
        EXPECT_EQ(menu->clickAt({40, c.y}), c.answer) << c.y;
    }
    EXPECT_TRUE(parent_->chosen.empty());
    // A choice reports and, by giving up the focus, closes the pop-up.
    EXPECT_TRUE(mouse(menu.get(), kqf::IET_MOUSE_MOVED, 40, 15));
    EXPECT_EQ(menu->getHighlightedItem(), 0);
    EXPECT_TRUE(mouse(menu.get(), kqf::IET_MOUSE_BTN_UP, 40, 15));
    EXPECT_EQ(parent_->chosen, std::vector<int32_t>{1});
    EXPECT_EQ(menu->getParent(), nullptr);
    EXPECT_EQ(menu->getEventParent(), parent_.get());
}

TEST_F(GUIContextMenuTest, SubMenusOpenOnHoverRefuseTheFocusAndReportAfterTheMenuLeft) {
    Ref<CGUIContextMenu> menu = popup();
    Ref<CGUIContextMenu> sub = menu->getSubMenu(3);
    EXPECT_FALSE(sub->isVisible());
    mouse(menu.get(), kqf::IET_MOUSE_MOVED, 40, 10 + 36);
    EXPECT_TRUE(sub->isVisible());
    // Off every item: the item of the open sub menu stays highlighted.
    mouse(menu.get(), kqf::IET_MOUSE_MOVED, 40, 280);
    EXPECT_EQ(menu->getHighlightedItem(), 3);
    EXPECT_TRUE(sub->isVisible());
    env_->setFocus(sub.get());
    EXPECT_TRUE(env_->hasFocus(menu.get()));
    // Into the sub menu and a click on its item, which reports the sub
    // menu's choice to its parent menu.
    mouse(menu.get(), kqf::IET_MOUSE_MOVED, 10 + 95 + 30, 10 + 33 + 5);
    EXPECT_EQ(sub->getHighlightedItem(), 0);
    EXPECT_EQ(menu->getHighlightedItem(), 3);
    // Once the pop-up has left the tree its choices still reach the
    // element it left.
    env_->setFocus(other_.get());
    ASSERT_EQ(menu->getParent(), nullptr);
    EXPECT_EQ(sub->getEventParent(), parent_.get());
    menu->highlightAt({40, 15}, false);
    EXPECT_EQ(menu->clickAt({40, 15}), 1);
    EXPECT_EQ(parent_->chosen, std::vector<int32_t>{1});
}

TEST_F(GUIContextMenuTest, ItemsAndCheckMarksRoundTripAndABadParentItemIsIgnored) {
    Ref<CGUIContextMenu> menu = popup();
    menu->setItemChecked(0, true);
    Ref<io::IAttributes> out = io::createAttributes();
    menu->serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(out->getVector2di("Position"), core::vector2d<int32_t>(10, 10));
    EXPECT_LT(out->findAttribute("ParentItem"), 0);
    EXPECT_LT(out->findAttribute("Text1"), 0);
    Ref<CGUIContextMenu> copy(
        new CGUIContextMenu(env_.get(), parent_.get(), -1, {0, 0, 5, 5}, false, true));
    copy->deserializeAttributes(out.get(), nullptr);
    ASSERT_EQ(copy->getItemCount(), 4u);
    EXPECT_TRUE(copy->isItemChecked(0));
    EXPECT_FALSE(copy->isItemChecked(3));
    EXPECT_FALSE(copy->isItemEnabled(2));
    EXPECT_EQ(copy->getItemText(1), std::wstring());
    EXPECT_EQ(std::wstring(copy->getItemText(3)), L"More");
    EXPECT_EQ(copy->getItemCommandID(3), 3);

    // A sub menu names its item; a file's negative item is past the count.
    Ref<io::IAttributes> subOut = io::createAttributes();
    menu->getSubMenu(3)->serializeAttributes(subOut.get(), nullptr);
    EXPECT_EQ(subOut->getInt("ParentItem"), 3);
    subOut->setInt("ParentItem", -5);
    Ref<CGUIContextMenu> stray(
        new CGUIContextMenu(env_.get(), copy.get(), -1, {0, 0, 5, 5}, false, false));
    stray->deserializeAttributes(subOut.get(), nullptr);
    for (uint32_t i = 0; i < copy->getItemCount(); ++i) {
        EXPECT_EQ(copy->getSubMenu(i).get(), nullptr) << i;
    }
}

class GUIMenuBarTest : public GUIContextMenuTest {};

TEST_F(GUIMenuBarTest, TheBarSpansItsParentAndItemsSitInARow) {
    Ref<CGUIMenu> bar = env_->addMenu(parent_.get());
    bar->addItem(L"File", 1, true, true);
    bar->addItem(L"Help", 2, true, true);
    bar->getSubMenu(0)->addItem(L"Quit", 10);
    EXPECT_EQ(bar->getRelativePosition(), MenuRect(0, 0, 300, 15));
    EXPECT_EQ(bar->getItemLayout(1).upperLeftCorner.y, 44);  // "File" 24 + 20
    // The sub menu hangs below its item and keeps its size.
    bar->layoutItems();
    EXPECT_EQ(bar->getSubMenu(0)->getRelativePosition(), MenuRect(0, 15, 100, 33));
    parent_->setRelativePosition({0, 0, 220, 300});
    bar->layoutItems();
    EXPECT_EQ(bar->getAbsolutePosition().getWidth(), 220);
    EXPECT_EQ(bar->getSubMenu(0)->getRelativePosition(), MenuRect(0, 15, 100, 33));
}

TEST_F(GUIMenuBarTest, AClickOpensASecondClosesAndMovesSwitchOnlyWhileOpen) {
    Ref<CGUIMenu> bar = env_->addMenu(parent_.get());
    bar->addItem(L"File", 1, true, true);
    bar->addItem(L"Help", 2, true, true);
    Ref<CGUIContextMenu> file = bar->getSubMenu(0);
    Ref<CGUIContextMenu> help = bar->getSubMenu(1);
    EXPECT_FALSE(mouse(bar.get(), kqf::IET_MOUSE_BTN_DOWN, 5, 5));
    EXPECT_TRUE(mouse(bar.get(), kqf::IET_MOUSE_BTN_UP, 5, 5));
    EXPECT_TRUE(env_->hasFocus(bar.get()));
    EXPECT_TRUE(file->isVisible());
    EXPECT_TRUE(mouse(bar.get(), kqf::IET_MOUSE_MOVED, 50, 5));
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(file->isVisible());
    mouse(bar.get(), kqf::IET_MOUSE_BTN_UP, 50, 5);
    EXPECT_FALSE(help->isVisible());
    mouse(bar.get(), kqf::IET_MOUSE_MOVED, 5, 5);
    EXPECT_EQ(bar->getHighlightedItem(), 0);
    EXPECT_FALSE(file->isVisible());
    // Losing the focus closes and clears the highlight.
    mouse(bar.get(), kqf::IET_MOUSE_BTN_UP, 5, 5);
    env_->setFocus(other_.get());
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(bar->getHighlightedItem(), -1);
}

}  // namespace
}  // namespace vertix
