// The list box: clicks by row and the 500 ms repeat, removal and the
// selection, keys, type-ahead and its 500 ms window, the wheel, drawing,
// attributes of many items, and the index checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_font.h"
#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_list_box.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

using ListRect = core::rect<int32_t>;

// Drives a list box by handing it mouse and key events directly and checks what it selects,
// reports and draws. The parent element collects the kinds of the GUI events the list sends up,
// the skin collects the highlight rectangles and the test font the drawn texts. The clock reads a
// member of the fixture, which the tests set before an event, because repeated clicks and
// type-ahead depend on the time between events. Positions follow from a list 200 pixels high at y
// = 10 with rows of 14.
class ListParent : public CGUIElement {
public:
    explicit ListParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 300, 300}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        // The check has to come before the cast, since the list also passes on input events that
        // it does not handle, such as keys without a character.
        if (isGUIEvent(event)) {
            kinds.push_back(static_cast<const GUIEvent&>(event).kind);
        }
        // Returning false leaves events unhandled, so a false from the list's OnEvent shows that
        // the list did not take the event itself.
        return false;
    }
    std::vector<int32_t> kinds;
};

class ListSkin : public CGUISkin {
public:
    explicit ListSkin(video::IVideoDriver* driver) : CGUISkin(0, driver) {}
    // Only the selection's rectangles, not the panes' own fills.
    void draw2DRectangle(CGUIElement*, video::SColor colour, const ListRect& r,
                         const ListRect*) override {
        // Compares the packed colour, so a fill in another colour is not recorded.
        if (colour.color == getColor(EGDC_HIGH_LIGHT).color) {
            highlights.push_back(r);
        }
    }
    std::vector<ListRect> highlights;
};

class GUIListBoxTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
        // The font goes into the skin and the skin into the environment before the list is added,
        // because row height and bar width come from them.
        skin_->setFont(font_.get(), EGDF_DEFAULT);
        env_->setSkin(skin_.get());
        parent_ = Ref<ListParent>(new ListParent(env_.get()));
        // The parent starts at 0, 0, so these numbers are screen positions too, and the mouse
        // helpers can use them directly.
        list_ = env_->addListBox({10, 10, 130, 210}, parent_.get(), 4);
    }
    void fill(std::initializer_list<const wchar_t*> texts) {
        for (const wchar_t* t : texts) {
            list_->addItem(t);
        }
    }
    bool mouse(uint16_t type, int32_t y, float value = 0) {
        kqf::MouseEvent e{};
        e.type = type;
        // x stays at 50, inside the list's 10 to 130; the tests vary just the row.
        e.position = kqf::PackPosition(50, static_cast<int16_t>(y));
        e.value = value;
        return list_->OnEvent(e);
    }
    // A click needs both halves; together they lead to one report, as the lists of kinds below
    // show.
    void click(int32_t y) {
        mouse(kqf::IET_MOUSE_BTN_DOWN, y);
        mouse(kqf::IET_MOUSE_BTN_UP, y);
    }
    bool key(uint16_t type, int32_t code, wchar_t c = 0) {
        kqf::KeyEvent e{};
        e.type = type;
        e.keyCode = code;
        e.character = c;
        return list_->OnEvent(e);
    }
    void typeAt(uint32_t t, wchar_t c) {
        // The clock is set first, because the list reads it while it handles the key.
        time_ = t;
        key(kqf::IET_KEY_PRESSED, 1000, c);
    }

    // The event manager and the clock value come before env_, which is given pointers to both.
    // Members are destroyed in reverse order, so these two outlive it.
    kqf::EventManager events_;
    uint32_t time_ = 0;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 300, 300)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<ListSkin> skin_{new ListSkin(driver_.get())};
    Ref<TestMonoFont> font_{new TestMonoFont};
    Ref<ListParent> parent_;
    Ref<CGUIListBox> list_;
};

TEST_F(GUIListBoxTest, ClicksSelectByRowAndARepeatWithin500MsIsSelectedAgain) {
    fill({L"a", L"b", L"c", L"d", L"e", L"f", L"g"});
    ASSERT_EQ(list_->getItemHeight(), 14);  // "A" is 10 high
    time_ = 1000;
    // The rows start one pixel inside the frame, at y = 11, so row 5 covers 81 to 94.
    click(10 + 1 + 14 * 5);
    EXPECT_EQ(list_->getSelected(), 5);
    time_ = 1499;
    // The last pixel of the same row, 499 ms after the first click: a repeat.
    click(10 + 1 + 14 * 5 + 13);
    // Exactly 500 ms after the second click, which is no longer a repeat, so the same row reports
    // a change.
    time_ = 1999;
    click(10 + 1 + 14 * 5);
    EXPECT_EQ(parent_->kinds,
              (std::vector<int32_t>{EGEK_LIST_BOX_CHANGED, EGEK_LIST_BOX_SELECTED_AGAIN,
                                    EGEK_LIST_BOX_CHANGED}));
    // Below the last item selects the last one; the row edge is exact.
    click(200);
    EXPECT_EQ(list_->getSelected(), 6);
    // 24 - 11 = 13 is still row 0, while one pixel further down, 14 / 14 gives row 1.
    click(10 + 14);
    EXPECT_EQ(list_->getSelected(), 0);
    click(10 + 15);
    EXPECT_EQ(list_->getSelected(), 1);
}

TEST_F(GUIListBoxTest, AClickOnAnEmptyListStillReports) {
    time_ = 5000;
    click(50);
    EXPECT_EQ(list_->getSelected(), -1);
    // The mouse reports even though the selection stays at -1; the keys stay silent in the same
    // situation.
    EXPECT_EQ(parent_->kinds, std::vector<int32_t>{EGEK_LIST_BOX_CHANGED});
}

TEST_F(GUIListBoxTest, RemovingItemsKeepsTheSelectionOnItsItem) {
    struct SCase {
        int32_t selected;
        uint32_t removed;
        int32_t expected;
    };
    for (const SCase& c :
         {SCase{5, 2, 4}, SCase{5, 5, -1}, SCase{-1, 3, -1}, SCase{2, 6, 2}, SCase{2, 99, 2}}) {
        list_->clear();
        fill({L"0", L"1", L"2", L"3", L"4", L"5", L"6"});
        list_->setSelected(c.selected);
        list_->removeItem(c.removed);
        EXPECT_EQ(list_->getSelected(), c.expected) << c.selected << " " << c.removed;
    }
}

TEST_F(GUIListBoxTest, KeysMoveTheSelectionAndReportOnlyChanges) {
    // On an empty list the key is still consumed, but there is nothing to select and nothing to
    // report.
    EXPECT_TRUE(key(kqf::IET_KEY_PRESSED, CGUIListBox::kKeyEnd));
    EXPECT_EQ(list_->getSelected(), -1);
    EXPECT_TRUE(parent_->kinds.empty());
    for (int i = 0; i < 40; ++i) {
        list_->addItem(std::to_wstring(i).c_str());
    }
    // With nothing selected, Down goes to the first item.
    key(kqf::IET_KEY_PRESSED, CGUIListBox::kKeyDown);
    EXPECT_EQ(list_->getSelected(), 0);
    key(kqf::IET_KEY_PRESSED, CGUIListBox::kKeyPageDown);
    EXPECT_EQ(list_->getSelected(), 14);  // 200 / 14 rows a page
    key(kqf::IET_KEY_PRESSED, CGUIListBox::kKeyEnd);
    EXPECT_EQ(list_->getSelected(), 39);
    key(kqf::IET_KEY_PRESSED, CGUIListBox::kKeyDown);
    // Down, Page Down and End made one report each; the last Down, already at 39, made none.
    EXPECT_EQ(parent_->kinds.size(), 3u);
    // The last row sits at the bottom: 40 x 14 - 200.
    EXPECT_EQ(list_->getScrollBar()->getPos(), 360);
    key(kqf::IET_KEY_PRESSED, CGUIListBox::kKeyHome);
    EXPECT_EQ(list_->getScrollBar()->getPos(), 0);
    // The list takes the releases of 55 and 73 itself and leaves 36 unhandled. The last event it
    // reported is a repeated selection, not a change.
    EXPECT_TRUE(key(kqf::IET_KEY_RELEASED, 55));
    EXPECT_TRUE(key(kqf::IET_KEY_RELEASED, 73));
    EXPECT_FALSE(key(kqf::IET_KEY_RELEASED, 36));
    EXPECT_EQ(parent_->kinds.back(), EGEK_LIST_BOX_SELECTED_AGAIN);
    // A character-less key goes on to the parent.
    EXPECT_FALSE(key(kqf::IET_KEY_PRESSED, 70));
}

TEST_F(GUIListBoxTest, TypeAheadGrowsWithin500MsAndAHeldKeyStepsThroughTheList) {
    fill({L"apple", L"Banana", L"bread", L"blue", L"cherry", L"bee"});
    // Case is ignored: a small b finds "Banana".
    typeAt(1000, L'b');
    EXPECT_EQ(list_->getSelected(), 1);
    // 499 ms after the first letter the text grows, and "br" moves on to "bread".
    typeAt(1499, L'r');
    EXPECT_EQ(list_->getSearchText(), L"br");
    EXPECT_EQ(list_->getSelected(), 2);
    // After a full 500 ms the text starts afresh, and the search goes on behind the selected
    // "bread" to "blue".
    typeAt(1999, L'b');
    EXPECT_EQ(list_->getSearchText(), L"b");
    EXPECT_EQ(list_->getSelected(), 3);
    // The same letter again does not make "bb" but steps to the next match: first "bee", then
    // round to the front.
    typeAt(2100, L'b');
    typeAt(2200, L'b');
    EXPECT_EQ(list_->getSearchText(), L"b");
    EXPECT_EQ(list_->getSelected(), 1);  // past "bee", round to "Banana"
    EXPECT_EQ(parent_->kinds.size(), 5u);
    // Typing that still matches the selected item changes nothing.
    typeAt(2300, L'a');
    EXPECT_EQ(list_->getSelected(), 1);
    EXPECT_EQ(parent_->kinds.size(), 5u);
}

TEST_F(GUIListBoxTest, TheWheelMovesTenPixelsAWholeStep) {
    for (int i = 0; i < 40; ++i) {
        list_->addItem(L"x");
    }
    struct SCase {
        float value;
        int32_t pos;
    };
    // The value is cut towards zero before it is multiplied by ten, and a positive one scrolls up:
    // 2.9 gives two steps and 80, -0.5 gives none, -1.5 gives one and 110. NaN must not move the
    // bar; converting it to an integer is undefined in C++.
    for (const SCase& c : {SCase{1.0f, 90}, SCase{2.9f, 80}, SCase{-0.5f, 100}, SCase{-1.5f, 110},
                           SCase{std::nanf(""), 100}}) {
        // 40 rows of 14 in 200 pixels leave a range of 0 to 360, so no case runs into an end of
        // the bar.
        list_->getScrollBar()->setPos(100);
        EXPECT_TRUE(mouse(kqf::IET_MOUSE_WHEEL, 50, c.value));
        EXPECT_EQ(list_->getScrollBar()->getPos(), c.pos) << c.value;
    }
}

TEST_F(GUIListBoxTest, DrawsTheVisibleRowsWithTheSelectionHighlighted) {
    for (int i = 0; i < 40; ++i) {
        list_->addItem(std::to_wstring(i).c_str());
    }
    list_->setSelected(3);
    list_->getScrollBar()->setPos(30);
    list_->draw();
    ASSERT_EQ(skin_->highlights.size(), 1u);
    const int32_t barSize = skin_->getSize(EGDS_SCROLLBAR_SIZE);
    // Row 3 covers 42 to 56 of the content; scrolled by 30 from the list's top at 10 that is 22 to
    // 36. On the right it stops where the bar begins.
    EXPECT_EQ(skin_->highlights[0], ListRect(11, 10 + 42 - 30, 130 - barSize, 10 + 56 - 30));
    // Rows 2 (half above the top) to 16 (just below the bottom) are drawn.
    std::vector<std::wstring> texts;
    for (const TestMonoFont::SDraw& d : font_->drawn) {
        texts.push_back(d.text);
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), L"2");
    EXPECT_EQ(texts.back(), L"16");
    EXPECT_EQ(font_->drawn[1].rect.upperLeftCorner.x, 11 + 3 + 3);
}

TEST_F(GUIListBoxTest, ManyItemsAndTheirColoursRoundTripThroughAttributes) {
    for (int i = 0; i < 300; ++i) {
        list_->addItem((L"item " + std::to_wstring(i)).c_str());
    }
    // Without a kind the colour applies to text and icon, highlighted or not, as the highlight
    // checks on the copy show; the next call sets one kind alone.
    list_->setItemColor(7, video::SColor(0xFF102030));
    list_->setItemColor(299, ELIC_ICON, video::SColor(0x80FFFFFF));
    Ref<io::IAttributes> out = io::createAttributes();
    list_->serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(out->getInt("ItemCount"), 300);
    EXPECT_GE(out->findAttribute("ColText7"), 0);
    // The flag is written even for an item without its own colour, but the colour itself is left
    // out.
    EXPECT_LT(out->findAttribute("ColText8"), 0);
    EXPECT_GE(out->findAttribute("UseColText8"), 0);

    Ref<CGUIListBox> copy = env_->addListBox({0, 0, 50, 50}, parent_.get());
    // Reading replaces the items already there, so the count below is 300 and not 301.
    copy->addItem(L"dropped");
    copy->deserializeAttributes(out.get(), nullptr);
    ASSERT_EQ(copy->getItemCount(), 300u);
    for (uint32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(std::wstring(copy->getItemText(i)), L"item " + std::to_wstring(i));
    }
    EXPECT_TRUE(copy->hasItemColor(7, ELIC_TEXT_HIGHLIGHT));
    EXPECT_EQ(copy->getItemColor(7, ELIC_ICON_HIGHLIGHT).color, 0xFF102030u);
    EXPECT_TRUE(copy->hasItemColor(299, ELIC_ICON));
    EXPECT_FALSE(copy->hasItemColor(299, ELIC_TEXT));
    EXPECT_EQ(copy->getItemColor(299, ELIC_ICON).color, 0x80FFFFFFu);

    // A count far beyond what the container holds makes no items of air.
    Ref<io::IAttributes> huge = io::createAttributes();
    huge->addInt("ItemCount", INT32_MAX, false);
    copy->deserializeAttributes(huge.get(), nullptr);
    // The number of attributes bounds the count, so a damaged value cannot lead to a huge
    // allocation.
    EXPECT_LE(copy->getItemCount(), huge->getAttributeCount());
}

TEST_F(GUIListBoxTest, IndexesPastTheEndChangeNothing) {
    fill({L"a", L"b"});
    // An index equal to the count appends, anything above is refused with -1: with two items, 2
    // works and 3 does not.
    EXPECT_EQ(list_->insertItem(3, L"x", -1), -1);
    EXPECT_EQ(list_->insertItem(2, L"c", -1), 2);
    EXPECT_EQ(list_->getItemCount(), 3u);
    // Three items make 2 the last valid index, so 3 is the first that must be ignored.
    list_->setItemColor(3, video::SColor(1));
    list_->clearItemColor(3);
    list_->setItem(9, L"y", -1);
    list_->swapItems(0, 9);
    // The swap with 9 did nothing, so this one brings "c" to the front.
    list_->swapItems(0, 2);
    EXPECT_EQ(std::wstring(list_->getItemText(0)), L"c");
    // Null, not an empty string, so a caller has to check the result before building a string from
    // it.
    EXPECT_EQ(list_->getItemText(3), nullptr);
    EXPECT_EQ(list_->getItemIcon(3), -1);
    EXPECT_FALSE(list_->hasItemColor(0, static_cast<E_LIST_ITEM_COLOR>(4)));
    EXPECT_EQ(list_->getDefaultItemColor(ELIC_TEXT).color, skin_->getColor(EGDC_BUTTON_TEXT).color);
}

TEST_F(GUIListBoxTest, WithoutASkinTheListTakesADefaultBarAndDrawsNothing) {
    env_->setSkin(nullptr);
    // Added after the skin is gone, since the list in the fixture already has a bar made with the
    // skin's size.
    Ref<CGUIListBox> bare = env_->addListBox({0, 0, 100, 100}, parent_.get());
    EXPECT_EQ(bare->getScrollBar()->getRelativePosition().getWidth(), 14);
    bare->addItem(L"a");
    bare->draw();
    EXPECT_TRUE(font_->drawn.empty());
}

}  // namespace
}  // namespace vertix
