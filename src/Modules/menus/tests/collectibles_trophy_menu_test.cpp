// The collectibles list and the trophy list on the demo's compiled screens,
// whose root functions trace what they are given: the list's pages with
// their end flags, the offset kept inside the list, the reward box and its
// argument, the close through the hide animation; the trophy list's
// requests split at every "_" and checked before they reach the screen,
// the score and the return targets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "collectibles_menu.h"
#include "kqtools/table_compile.h"
#include "later_managers.h"
#include "mem_stream.h"
#include "menu_screen_fixture.h"
#include "screen_factory.h"
#include "trophy_manager.h"
#include "trophy_menu.h"

namespace {

// Gives a stub of whatever type is asked for, so a test can read from the top state's type which
// screen was requested.
CMenuBase* MakeListTarget(int32_t type, const ScreenArguments&) {
    return new menutest::StubState(type);
}

// A stub of type 4 lies under the menu, so finding type 4 on top means that the menu was popped.
class CollectiblesMenu : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        SetUpScreens({"Iphone5_Collectibles"});
        Push(new menutest::StubState(4));
    }
    // Entries and items are matched by index. Only item 1 has its flag set, and the groups repeat
    // every three: entries 1 and 4 both get "Group1". Earlier content is replaced.
    void Fill(int32_t count) {
        world.entries.clear();
        world.items.clear();
        for (int32_t i = 0; i < count; ++i) {
            world.entries.push_back({"Crate_" + std::to_string(i), i, 10});
            world.items.push_back({"UI_Request_TimeOut", "Group" + std::to_string(i % 3), i == 1});
        }
    }
    CCollectiblesMenu* Open() {
        menu = new CCollectiblesMenu();
        Push(menu);
        EXPECT_NE(menu->GetMovie(), nullptr);
        return menu;
    }
    // Clears the traces after reading them, so a call returns only what the screen was sent since
    // the last clearing.
    std::vector<std::string> ListCalls() {
        std::vector<std::string> calls = Calls("QJ_");
        traces.clear();
        return calls;
    }

    CCollectiblesMenu* menu = nullptr;
};

// Even without entries the begin, hide and end calls are made, with both end flags false.
TEST_F(CollectiblesMenu, AnEmptyListFillsNoRow) {
    Open();
    EXPECT_EQ(ListCalls(), (std::vector<std::string>{"QJ_UpdateLBItemBegin()", "QJ_HideAllItem()",
                                                     "QJ_UpdateLBItemEnd(0, 0, false, false)"}));
}

TEST_F(CollectiblesMenu, PagesOfEightWithTheirEndFlagsAndTheOffsetKeptInsideTheList) {
    Fill(9);
    Open();
    std::vector<std::string> calls = ListCalls();
    // Begin, hide, eight rows and end make 11, so the ninth entry waits for another page.
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[2],
              "QJ_UpdateItemData(0, The request timed out. Please try again., Crate_0, Group0, 0, "
              "10, true)");
    // The row's last argument is the opposite of the item's flag: true for row 0, false for row 1.
    EXPECT_EQ(calls[3].rfind("QJ_UpdateItemData(1, ", 0), 0u);
    EXPECT_NE(calls[3].find(", false)"), std::string::npos) << "entry 1's item is done";
    EXPECT_EQ(calls[10], "QJ_UpdateLBItemEnd(0, 9, false, true)");

    // The steps are relative and build on each other, so their order matters. The sum is kept
    // within 0 to 9: 1 - 5 gives 0, 8 + 100 gives 9, and "junk" moves by nothing. Rows are the
    // smaller of 8 and 9 minus the offset. The end flags tell whether entries lie before and after
    // the page: offset 0 has one after it, offset 1 has one before it and none after.
    const struct {
        const char* step;
        int32_t offset;
        size_t rows;
        const char* end;
    } steps[] = {
        {"1", 1, 8, "QJ_UpdateLBItemEnd(1, 9, true, false)"},
        {"-5", 0, 8, "QJ_UpdateLBItemEnd(0, 9, false, true)"},
        {"8", 8, 1, "QJ_UpdateLBItemEnd(8, 9, true, false)"},
        {"+100", 9, 0, "QJ_UpdateLBItemEnd(9, 9, true, false)"},
        {"junk", 9, 0, "QJ_UpdateLBItemEnd(9, 9, true, false)"},
        {"-2147483648", 0, 8, "QJ_UpdateLBItemEnd(0, 9, false, true)"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        menu->OnCommand("LBItemIndexChange", s.step);
        calls = ListCalls();
        EXPECT_EQ(menu->PageOffset(), s.offset);
        // The 3 are the begin, hide and end calls around the rows.
        ASSERT_EQ(calls.size(), s.rows + 3);
        EXPECT_EQ(calls.back(), s.end);
        if (s.rows > 0) {
            EXPECT_EQ(calls[2].rfind("QJ_UpdateItemData(0, ", 0), 0u);
            EXPECT_NE(calls[2].find("Crate_" + std::to_string(s.offset) + ","), std::string::npos)
                << calls[2];
        }
    }
    // The movie's other paging command, and each resume goes back to the
    // first page.
    menu->OnCommand("DoReleseItem", "3");
    EXPECT_EQ(menu->PageOffset(), 3);
    menu->OnResume();
    EXPECT_EQ(menu->PageOffset(), 0);
}

TEST_F(CollectiblesMenu, AnEntryWhoseItemIsMissingShowsAnEmptyRow) {
    Fill(2);
    // Entry 1 loses its item: the title and group come out empty, the entry's own name and numbers
    // stay, and the last argument is true as for an item without the flag.
    world.items.resize(1);
    Open();
    const std::vector<std::string> calls = ListCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3], "QJ_UpdateItemData(1, , Crate_1, , 1, 10, true)");
}

TEST_F(CollectiblesMenu, TheRewardBoxTakesItsSetFromTheSixthCharacter) {
    CollectionSetView set;
    set.key = "Group1";
    set.titleId = "UI_Share_Success";
    set.rewardNames[0] = "Coins";
    set.rewardNames[1] = "Tarrow_gene";
    set.rewardNames[2] = "Battery";
    set.rewardAmounts[0] = 12500;
    set.rewardAmounts[1] = 2;
    set.rewardAmounts[2] = 1;
    // The wanted set is second and an empty one comes first, so "Group1" shows its title only if
    // the '1' is used as an index from 0.
    world.sets = {CollectionSetView(), set};
    Fill(3);
    Open();
    traces.clear();
    // Too short, an index without a set, a character below '0'.
    for (const char* argument : {"Group", "Group7", "Group/", ""}) {
        menu->OnCommand("btnRewardPressed", argument);
    }
    // "Group" has no sixth character, 7 is past the two sets, and '/' is the character just before
    // '0'.
    EXPECT_TRUE(ListCalls().empty());
    menu->OnCommand("btnRewardPressed", "Group1");
    EXPECT_EQ(ListCalls(), (std::vector<std::string>{
                               "QJ_ShowRewardBox(Group1, Your results were shared., false, Coins, "
                               "12,500, Tarrow_gene, 2, Battery, 1)"}));
    EXPECT_EQ(world.log.back(), "sound ev_sfx_menu_select");

    // The box's own close keeps the list; a claim reloads it from page 0;
    // the box's commands need their argument.
    menu->OnCommand("LBItemIndexChange", "1");
    traces.clear();
    menu->OnCommand("btnXPressed", "Reward");
    EXPECT_EQ(ListCalls(), (std::vector<std::string>{"QJ_HideRewardBox()"}));
    menu->OnCommand("btnClaimPressed", "Other");
    EXPECT_TRUE(ListCalls().empty());
    EXPECT_EQ(menu->PageOffset(), 1);
    menu->OnCommand("btnClaimPressed", "Reward");
    EXPECT_EQ(menu->PageOffset(), 0);
    // Three rows plus begin, hide and end: the claim sent the whole list again.
    EXPECT_EQ(ListCalls().size(), 6u);
    EXPECT_EQ(TopTypeAfter(20), CCollectiblesMenu::kScreenType);
}

TEST_F(CollectiblesMenu, TheCloseButtonPopsAfterTheHideAnimation) {
    Open();
    // A FadeOut pops the menu only once a close was asked for, so one that comes early must leave
    // it on top.
    menu->OnCommand("FadeOut", "");
    EXPECT_EQ(TopTypeAfter(2), CCollectiblesMenu::kScreenType) << "nothing was asked";
    menu->OnCommand("_btnXPressed", "");
    EXPECT_EQ(world.log.back(), "sound ev_sfx_menu_back");
    menu->OnCommand("btnXPressed", "");
    EXPECT_EQ(TopTypeAfter(20), 4);
}

// One line of table source. The id fills the second and eleventh columns and the group the tenth;
// the line break at the end lets rows be joined into one text.
std::string TrophyRow(int32_t id, int32_t group) {
    // Every trophy is named by the demo's text 200.
    return "10 " + std::to_string(id) + " 100 0 200 100 300 200 50 " + std::to_string(group) + " " +
           std::to_string(id) + " 0 0 \"\" \"\" 0 0\n";
}

// Compiles a small trophy table with three trophies in category 0 and one in category 1, which
// decide the row counts the tests expect. The table is loaded before a menu opens, and the state
// below the menu is of type 5.
class TrophyMenu : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        SetUpScreens({"Iphone5_Trophy"});
        SetScreenMaker(MakeListTarget);
        kqtools::TableLayout layout;
        std::string error;
        std::ifstream in(KQ_TROPHY_LAYOUT);
        std::stringstream text;
        text << in.rdbuf();
        // A fatal check in SetUp keeps the test body from running without its table.
        ASSERT_TRUE(kqtools::ParseTableLayout(text.str(), layout, error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::CompileTable(
            layout, TrophyRow(0, 0) + TrophyRow(1, 0) + TrophyRow(2, 0) + TrophyRow(3, 1), bytes,
            error))
            << error;
        MemStream stream(bytes);
        trophies.LoadTrophyData(stream);
        quests.chapter = 3;
        Push(new menutest::StubState(5));
    }
    void TearDown() override {
        // The maker is global, so it is taken out before the next test.
        SetScreenMaker(nullptr);
        MenuScreenFixture::TearDown();
    }
    // The traces of the opening are thrown away, so tests see only what their own commands cause.
    CTrophyMenu* Open(int32_t target = 2) {
        menu = new CTrophyMenu(target, 9);
        Push(menu);
        EXPECT_NE(menu->GetMovie(), nullptr);
        traces.clear();
        return menu;
    }

    CQuestManager quests;
    CTrophyManager trophies;
    CTrophyMenu* menu = nullptr;
};

// The number of parts is the number of "_" plus one, so "0__5" keeps its empty middle part. Null
// counts as an empty text and gives one empty part.
TEST(TrophyMenuSplit, EmptyPartsAreKept) {
    const struct {
        const char* argument;
        std::vector<std::string> parts;
    } cases[] = {
        {"0_1_5", {"0", "1", "5"}}, {"0__5", {"0", "", "5"}}, {"_", {"", ""}}, {"", {""}},
        {"3_", {"3", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTrophyMenu::SplitParts(c.argument), c.parts) << c.argument;
    }
    EXPECT_EQ(CTrophyMenu::SplitParts(nullptr), (std::vector<std::string>{""}));
}

TEST_F(TrophyMenu, RowRequestsFillTheirRowsAndBadRequestsAreRefused) {
    // Comes before Open because the score text is compared right after opening, with no command in
    // between.
    trophies.AddProgress(0, 20, true);
    Open();
    EXPECT_EQ(Text(menu, "Trophy.blackBar.txt_num"), std::to_string(trophies.GetPoints()));
    menu->OnCommand("SyncTrophyItemData", "0_0_5");
    const std::vector<std::string> rows = Calls("SyncItemBarData");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "SyncItemBarData(3, 0, Runner, 1)") << rows[0];
    // Category 0 ends at row 2, yet a request for five rows is answered in full, with empty fields
    // past the end.
    EXPECT_EQ(rows[4], "SyncItemBarData(3, 4, , )");
    EXPECT_EQ(world.log.back(), "sound ev_sfx_menu_select");
    traces.clear();
    world.log.clear();
    // A count of 0 and every refused request play the sound and fill
    // nothing: too few parts, a category outside the table, more rows than
    // there are trophies, a reward row past its category.
    for (const char* argument : {"0_0_0", "0_0", "6_0_5", "-1_0_5", "0_0_85", ""}) {
        menu->OnCommand("SyncTrophyItemData", argument);
    }
    for (const char* argument : {"0", "7_0", "0_3", "0_-1"}) {
        menu->OnCommand("TransAwardData", argument);
    }
    // The trace is streamed only when the check fails, which is when a first one exists.
    EXPECT_TRUE(traces.empty()) << traces[0];
    // Six row requests and four reward requests, one sound for each.
    EXPECT_EQ(world.log.size(), 10u);
    // An empty part is a 0: the first row of category 1.
    menu->OnCommand("TransAwardData", "1_");
    // "1_" splits into "1" and "", and category 1 holds a single trophy, so row 0 is the only one
    // it has.
    EXPECT_EQ(Calls("SyncRewardData").size(), 1u);
}

TEST_F(TrophyMenu, OtherCommandsReachTheBaseAndTheCloseFollowsTheReturnTarget) {
    Open();
    // The part before "|" names the text field and the part after it is the number to be written
    // with thousands separators.
    menu->OnCommand("transFormatNumber", "Trophy.blackBar.txt_num|1234567");
    EXPECT_EQ(Text(menu, "Trophy.blackBar.txt_num"), "1,234,567");
    menu->OnCommand("FadeOut", "");
    EXPECT_EQ(TopTypeAfter(2), CTrophyMenu::kScreenType) << "nothing was asked";
    menu->OnCommand("btnXPressed", "");
    // The state under the menu is of type 5, so a 2 on top comes from the return target and not
    // from a plain pop.
    EXPECT_EQ(TopTypeAfter(20), 2);

    // Any other target keeps the list open.
    Open(7);
    // MakeListTarget would build a type 7 too, so the menu staying on top isn't due to a screen
    // that couldn't be made.
    menu->OnCommand("btnXPressed", "");
    EXPECT_EQ(TopTypeAfter(20), CTrophyMenu::kScreenType);
    EXPECT_EQ(menu->Second(), 9);
}

}  // namespace
