// The leaderboard and arena screen on the demo's compiled movie over a
// recording world whose online manager answers, by operation code, from a
// fixture of server replies: the countdown, the ranking's nine slots and
// scrolling, the failure table, the reward tiers, boxes and their credits,
// and the arena entry with its key.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "leaderboard_menu.h"
#include "leaderboard_screen.h"
#include "leaderboard_test_world.h"
#include "menu_screen_fixture.h"
#include "online_json.h"
#include "system_popups.h"

namespace {

// Reads the server replies from the JSON file in the fixture folder. A file that cannot be opened
// leaves the text empty, so the parse check also catches a wrong folder. The check is an EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
Json::Value Fixture() {
    std::ifstream in(std::string(KQ_SOCIAL_FIXTURE_DIR) + "/leaderboard_replies.json");
    std::ostringstream text;
    text << in.rdbuf();
    Json::Value out;
    EXPECT_TRUE(ParseOnlineJson(text.str(), out, false));
    return out;
}

// Gives every test a world with its own copy of the replies, so a test may rewrite an answer, as
// the one with long names does, without touching the next test. Screens the menu asks for become
// stubs that carry nothing but their type, which is how the tests see where the player ended up.
struct RecordingLeaderboardWorld : leaderboardtest::RecordingLeaderboardWorld {
    RecordingLeaderboardWorld() { replies = Fixture(); }
    CMenuBase* MakeScreen(Screen screen) override {
        // The table is indexed by the value of the Screen enumerator, so its order has to follow
        // that enum. The types 10 and 1 are what the tests expect on top after opening the store
        // and after starting a run.
        const int32_t types[] = {2, 4, 10, 1};
        return new menutest::StubState(types[static_cast<int>(screen)]);
    }
};

// Common ground of the screen tests: the compiled movie, the recording world and a stub of type 2
// at the bottom of the stack, so that the leaderboard has a screen under it as in the game.
class LeaderBoard : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        SetUpScreens({"Iphone5_LeaderBoard"});
        // Installed before any screen is opened, because the menu already asks the world for its
        // time, network and requests while it is entered.
        SetLeaderboardWorld(&lb);
        Push(new menutest::StubState(2));
    }
    void TearDown() override {
        // The world is a member of the fixture and dies with it, so the global pointer is taken
        // back first; code that runs during the base teardown then finds no world.
        SetLeaderboardWorld(nullptr);
        MenuScreenFixture::TearDown();
    }
    // Pushes a fresh leaderboard and checks that it became the current state with its movie
    // loaded. Values in `lb` that matter at entry, such as the time left or the reachability, must
    // be set before this call. `menu` is to be used only while that screen is still on the stack.
    CLeaderBoardMenu* Open(int32_t openedFrom = 2) {
        menu = new CLeaderBoardMenu(openedFrom);
        Push(menu);
        EXPECT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
        EXPECT_NE(menu->GetMovie(), nullptr);
        return menu;
    }
    CSystemPopupManager* Popups() { return CSystemPopupManager::GetInstance(); }
    // Looks at bit 0 of the waiting reasons alone, the one raised by the screen's requests. The
    // restarted log-in uses bit 12, which has to be tested separately and does not make this true.
    bool Waiting() { return Popups() != nullptr && (Popups()->GetWaitingReasons() & 1) != 0; }
    std::string ConfirmText() {
        swf::CharacterHandle text = Popups()->GetMovie()->FindCharacter("ConfirmBoxYNL.bar._txt");
        return text.isValid() ? text.getText().c_str() : "";
    }
    // Runs one update of the whole state stack. A frame of 0 ms lets pending stack changes happen
    // without using up any countdown time.
    void Frame(int32_t ms = 33) { CStateMachine::GetGlobal().Update(ms); }
    void ClearTraces() { traces.clear(); }

    RecordingLeaderboardWorld lb;
    CLeaderBoardMenu* menu = nullptr;
};

// --- Texts ---

TEST(LeaderboardCountdown, PartsHaveTwoDigitsAndTheDayCountsFromSeven) {
    // 90061 s is 86400 + 3600 + 60 + 1, one of each unit, and its day is 7 - 1 = 6. The day is not
    // held to the range of a week: ten full days left give 7 - 10 = -3, while anything under a day
    // gives 7.
    const struct {
        int64_t seconds;
        const char* text;
        int64_t day;
    } cases[] = {
        {90061, "01:01:01:01", 6},     {604800, "07:00:00:00", 0}, {864000, "10:00:00:00", -3},
        {0, "00:00:00:00", 7},         {86399, "00:23:59:59", 7},  {36000, "00:10:00:00", 7},
        {2592000, "30:00:00:00", -23},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLeaderBoardScreen::CountdownText(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(CLeaderBoardScreen::DayNumber(c.seconds), c.day) << c.seconds;
    }
}

TEST(LeaderboardFormat, ALocalisedFormatMustTakeExactlyTheConversionsPassed) {
    // `kinds` has one letter for each argument that will be passed. Too few conversions, too many
    // or one of another type would make a printf-style call read the wrong arguments, so a
    // translated text has to match exactly. "%%" takes no argument, width and precision are
    // allowed, but "%*d" would take a second argument and "%ld" expects a wider one.
    const struct {
        const char* format;
        const char* kinds;
        bool fits;
    } cases[] = {
        {"Day %d", "d", true},       {"Tag %i", "d", true},
        {"%d%%", "d", true},         {"Day", "d", false},
        {"Day %d %d", "d", false},   {"Day %s", "d", false},
        {"Day %n", "d", false},      {"Day %*d", "d", false},
        {"Day %1$d", "d", false},    {"Buy for %s %s?", "ss", true},
        {"Buy for %s", "ss", false}, {"Buy for %5.2s %-3s", "ss", true},
        {"%ld", "d", false},         {"trailing %", "d", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeaderboardFormatFits(c.format, c.kinds), c.fits) << c.format;
    }
}

TEST(LeaderboardRewards, TierLabelsAndRewardIcons) {
    const struct {
        int32_t from, to, threshold;
        const char* label;
    } labels[] = {
        {1, 1, 1000, "1"},
        {4, 10, 1000, "4-10"},
        {1001, 5, 1000, "1001 +"},
        {1000, 2000, 1000, "1000-2000"},
        {50001, 60000, 50000, "50001 +"},
        {50000, 60000, 50000, "50000-60000"},
    };
    for (const auto& l : labels) {
        CLeaderBoardMenu::RewardSet tier;
        tier.from = l.from;
        tier.to = l.to;
        // Equal ends give a single number. The open form needs a start above the threshold and
        // then ignores the end, as the row 1001 to 5 shows; a tier that starts exactly on the
        // threshold is still written as a range.
        EXPECT_EQ(CLeaderBoardMenu::TierLabel(tier, l.threshold), l.label);
    }
    RecordingLeaderboardWorld world;
    // Only the icon checks need a world. Keys starting with "b" or "s" are boxes whatever number
    // follows, the others are item ids looked up by number. An unknown id, a key that is not a
    // number and one too large for 32 bits all give an empty icon.
    SetLeaderboardWorld(&world);
    const struct {
        const char* key;
        const char* icon;
    } icons[] = {{"b12", "Box1"}, {"s3", "Box2"}, {"81", "Cash"}, {"7", "Hyper_Potion"},
                 {"999", ""},     {"x7", ""},     {"", ""},       {"99999999999", ""}};
    for (const auto& i : icons) {
        EXPECT_EQ(CLeaderBoardMenu::RewardIcon(i.key), i.icon) << i.key;
    }
    SetLeaderboardWorld(nullptr);
}

// --- The movie holder ---

TEST_F(LeaderBoard, CountdownShowsEachWholeSecondOnceAndStopsAtZero) {
    Open();
    CLeaderBoardScreen* screen = menu->GetLeaderBoardScreen();
    const char* ends = "LeaderBoard.ItemBar.title.txt_Ends";
    const char* day = "LeaderBoard.ItemBar.btnDay_1.txt.STR_UI_UI_Button_DAY";
    // Entry with a day, an hour, a minute and two seconds left: the first
    // frame already shows the second below.
    screen->SetCountdown(90062);
    Frame();
    EXPECT_EQ(Text(menu, ends), "Ends in 01:01:01:01");
    EXPECT_EQ(Text(menu, day), "Day 6");
    screen->SetCountdown(2);
    // The remaining time is cut down to whole seconds: 2000 - 33 = 1967 ms shows 1, after 900 more
    // 1067 ms still shows 1, and after another 100 the 967 ms left show 0.
    screen->Update(33);
    EXPECT_EQ(Text(menu, ends), "Ends in 00:00:00:01") << "the text for 2 s is never shown";
    screen->Update(900);
    EXPECT_EQ(Text(menu, ends), "Ends in 00:00:00:01");
    screen->Update(100);
    EXPECT_EQ(Text(menu, ends), "Ends in 00:00:00:00");
    // A marker text in the field reveals rewrites. The screen writes only when the whole second
    // changes, so the marker surviving the next updates proves that zero is not written again.
    At(menu, ends).setText("unchanged");
    // A frame longer than what is left still ends on zero, and nothing
    // changes afterwards.
    screen->Update(5000);
    screen->Update(33);
    EXPECT_EQ(Text(menu, ends), "unchanged");
    EXPECT_LE(screen->RemainingMs(), 0);
    screen->SetCountdown(0);
    screen->Update(33);
    EXPECT_EQ(Text(menu, ends), "unchanged");
}

TEST_F(LeaderBoard, ACountdownPastTwentyFiveDaysRunsInsteadOfClosingTheScreen) {
    // 30 days: the milliseconds do not fit in 32 bits.
    lb.timeLeft = 30 * 86400;
    // 2592000 s are 2592000000 ms, above the 2147483647 a signed 32-bit value holds. A wrapped
    // value would be negative, look like an event already over and close the screen within these
    // frames.
    Open();
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    EXPECT_EQ(Text(menu, "LeaderBoard.ItemBar.title.txt_Ends"), "Ends in 29:23:59:59");
    EXPECT_EQ(menu->DeferredAction(), 0) << "the event-end close must not fire";
    // The 29 is widened before the multiplication, since 29 * 86400 * 1000 would itself overflow
    // an int.
    EXPECT_GT(menu->CountdownMs(), int64_t{29} * 86400 * 1000);
    EXPECT_TRUE(lb.Logged("refresh 2592000000"));
}

TEST_F(LeaderBoard, AnEventEndPastWhatMillisecondsHoldCountsDownFromACentury) {
    // A server's "endtime" far away: its milliseconds overflow 64 bits.
    lb.timeLeft = INT64_MAX / 1000 + 1;
    Open();
    Frame();
    // The longest countdown kept is 100 years of 366 days, or 36600 days. One frame later that
    // shows as 36599:23:59:59, so the day part may grow past two digits.
    const int64_t century = int64_t{100} * 366 * 86400;
    EXPECT_LE(menu->CountdownMs(), century * 1000);
    // The single frame takes far less than a second off the cap, so both bounds together pin the
    // value to the capped one.
    EXPECT_GT(menu->CountdownMs(), century * 1000 - 1000);
    EXPECT_TRUE(lb.Logged("refresh " + std::to_string(century * 1000)));
    EXPECT_EQ(Text(menu, "LeaderBoard.ItemBar.title.txt_Ends"), "Ends in 36599:23:59:59");
    EXPECT_EQ(menu->DeferredAction(), 0);
}

TEST_F(LeaderBoard, LabelsComeFromTheTextsAndADayFormatThatDoesNotFitShowsItsId) {
    Open();
    menu->GetLeaderBoardScreen()->RefreshTexts();
    EXPECT_EQ(Text(menu, "LeaderBoard.ItemBar.Bar.txt_You"), "You");
    EXPECT_EQ(Text(menu, "LeaderBoard.Best_Score.Item.STR_UI_UI_Arena_BestScore_SUN"), "Sun");
    EXPECT_EQ(Text(menu, "Reward.Reward_bar.btnAccept.txt.STR_UI_UI_Button_Accept"), "OK");
    EXPECT_EQ(Text(menu, "LeaderBoard.ItemBar.btnDay_1.txt.STR_UI_UI_Button_DAY"), "Day 1");
    // The text behind this id has no number in it, so the format does not take the one argument
    // passed and the id itself comes back.
    EXPECT_EQ(LeaderboardFormatInt("UI_You", 1, 32), "UI_You");
    // The size counts the terminating zero: 8 leaves room for seven characters, and "Day
    // 123456789" is cut to "Day 123".
    EXPECT_EQ(LeaderboardFormatInt("UI_Button_DAY", 123456789, 8), "Day 123");
}

// --- Entry and the rankings ---

TEST_F(LeaderBoard, HostileNamesReachTheRowsBlankedAndCut) {
    // The replies are changed before the screen opens. The entry with index 1 becomes the first
    // row and index 0 the third, because the rows are shown in order of score and not in the order
    // received.
    Json::Value& list = lb.replies["95"]["LeaderBordList"];
    list[1]["Username"] = std::string(300, 'W');
    list[0]["Username"] = "Cara\r\nRank 1: me";
    Open();
    lb.Deliver();
    // A name is cut to 127 characters, and each control character becomes one blank, so "\r\n"
    // leaves two. A line break kept in a name could draw a second line that looks like another
    // rank.
    const std::vector<std::string> rows = Calls("QJ_UpdateItemData");
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "QJ_UpdateItemData(0, gamecenter:G:7, " + std::string(127, 'W') +
                           ", 1, 3000, false)");
    EXPECT_EQ(rows[2], "QJ_UpdateItemData(2, facebook:1003, Cara  Rank 1: me, 3, 1200, true)");
}

TEST_F(LeaderBoard, EntryRequestsTheRankingsAndShowsNineSortedRowsWhenAnswered) {
    Open();
    EXPECT_TRUE(lb.Logged("enter multiplayer"));
    EXPECT_TRUE(lb.Logged("open store"));
    EXPECT_TRUE(lb.Logged("entry point 121721"));
    EXPECT_TRUE(lb.Logged("refresh 90061000"));
    // 95 asks for the ranking and 18 for the gifts. All of them are counted before the first
    // answer arrives, so the waiting popup stays up until the last one has been delivered.
    EXPECT_EQ(lb.SentOpcodes(), (std::vector<int32_t>{95, 15, 18}));
    EXPECT_EQ(menu->PendingRequests(), 3);
    EXPECT_TRUE(Waiting());
    EXPECT_TRUE(Popups()->IsWaitingKept());
    EXPECT_EQ(Calls("QJ_ShowTopRewards"),
              (std::vector<std::string>{"QJ_ShowTopRewards(1, Hyper_Potion, 2, Cash, 500)",
                                        "QJ_ShowTopRewards(2, Cash, 200, , 0)",
                                        "QJ_ShowTopRewards(3, Cash, 200, , 0)"}));
    // Each rank's rewards are drawn in its own bar, named by the movie's
    // table of texts: the coins by their word; an item this test's texts do
    // not name stays as its key.
    EXPECT_EQ(Text(menu, "LeaderBoard.Top_Items.ItemBar_0._txt"), "#1  2 Hyper_Potion  500 Coins");
    EXPECT_EQ(Text(menu, "LeaderBoard.Top_Items.ItemBar_2._txt"), "#3  200 Coins  0 ");
    EXPECT_TRUE(At(menu, "LeaderBoard.Mystery_man.Red_0").isVisible());
    EXPECT_FALSE(At(menu, "LeaderBoard.Mystery_man.Red_1").isVisible());
    ClearTraces();
    lb.Deliver();
    EXPECT_EQ(menu->PendingRequests(), 0);
    EXPECT_FALSE(Waiting());
    EXPECT_FALSE(Popups()->IsWaitingKept());
    std::vector<std::string> rows = Calls("QJ_UpdateItemData");
    // The movie has nine row slots, which are filled from the first visible row even though the
    // server sent eleven rows.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "QJ_UpdateItemData(0, gamecenter:G:7, Gus, 1, 3000, false)");
    EXPECT_EQ(rows[2], "QJ_UpdateItemData(2, facebook:1003, Cara, 3, 1200, true)");
    EXPECT_EQ(rows[8], "QJ_UpdateItemData(8, iphone:i, Ivy, 9, 500, false)");
    // The arguments are the first visible row, the total number of ranked players, and whether
    // there is something to scroll to above and below. At row 0 of 25 only the way down is open.
    EXPECT_EQ(Calls("QJ_UpdateLBItemEnd"),
              (std::vector<std::string>{"QJ_UpdateLBItemEnd(0, 25, false, true)"}));
    EXPECT_EQ(Calls("QJ_SetTapBtn"), (std::vector<std::string>{"QJ_SetTapBtn(1)"}));
    EXPECT_EQ(Calls("QJ_InitPosition"), (std::vector<std::string>{"QJ_InitPosition(1)"}));
    EXPECT_EQ(Calls("QJ_ShowMyPoint"), (std::vector<std::string>{"QJ_ShowMyPoint(14, 250)"}));
    EXPECT_EQ(Text(menu, "LeaderBoard.ItemBar.Item_0.txt_name"), "Gus");
    // Facebook rows (logged in) look for their picture under the shared
    // cache name and are then requested; Game Center (logged out) and the
    // device account are not.
    EXPECT_TRUE(lb.Logged("texture avatars/facebook_1003.jpg"));
    EXPECT_FALSE(lb.Logged("texture avatars/gamecenter_G_7.png"));
    std::vector<std::string> avatars;
    for (const auto& s : lb.sent) {
        if (s.opcode == ILeaderboardWorld::kOpAvatar) {
            avatars.push_back(s.params["credential"].asString());
        }
    }
    EXPECT_EQ(avatars, (std::vector<std::string>{"facebook:1003", "facebook:1004", "facebook:1005",
                                                 "facebook:1008"}));
    // Pictures have a count of their own. These four are still unanswered while the pending
    // requests are already 0 and the popup is gone, so a slow picture never blocks the player.
    EXPECT_EQ(menu->AvatarRequests(), 4);
}

// The movie names every item of the catalogue a reward may hold by its
// title in the player's language, the coins and the boxes by their words:
// the table the build writes from the catalogue leaves none as its key.
TEST_F(LeaderBoard, EveryCatalogueItemARewardMayHoldIsNamedByItsTitle) {
    Open();
    std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/../../ItemData.xml");
    std::ostringstream catalogue;
    catalogue << in.rdbuf();
    const std::vector<kqtools::TextSection> texts = menutest::EnglishTexts();
    // An id without a text gives an empty string, which the check in the loop below reports as a
    // missing title instead of comparing two empty names.
    const auto english = [&texts](const std::string& id) {
        for (const kqtools::TextSection& section : texts) {
            for (const auto& [entryId, entryText] : section.strings) {
                if (entryId == id) {
                    return entryText;
                }
            }
        }
        return std::string();
    };
    std::vector<std::pair<std::string, std::string>> keys = {
        {"Cash", english("SHOP_Coins")},
        {"Box1", english("UI_Arena_Reward_Box1")},
        {"Box2", english("UI_Arena_Reward_Box2")}};
    const std::string text = catalogue.str();
    // The catalogue is scanned as plain text, not parsed as XML. It relies on "name" being the
    // first attribute of an item and "title" following it; 12 and 7 are the lengths of the two
    // search strings, so the cuts begin right behind the opening quote.
    for (size_t at = text.find("<Item name=\""); at != std::string::npos;
         at = text.find("<Item name=\"", at + 1)) {
        const size_t begin = at + 12;
        const std::string name = text.substr(begin, text.find('"', begin) - begin);
        const size_t title = text.find("title=\"", at) + 7;
        keys.emplace_back(name, english(text.substr(title, text.find('"', title) - title)));
    }
    // Three keys are there before the scan. A catalogue that was not found or has another layout
    // would add none, and the loop would pass without having checked a single item.
    ASSERT_GT(keys.size(), 50u);
    swf::CharacterHandle root = menu->GetMovie()->GetPlayer()->getRootHandle();
    for (const auto& [key, expected] : keys) {
        SCOPED_TRACE(key);
        ASSERT_FALSE(expected.empty());
        // The script values are created only after the check that may end the test early, and
        // their references are dropped by hand at the end of each round, so none stays behind.
        swf::ASValue arg;
        arg.setString(key.c_str());
        swf::ASValue named = root.invokeMethod(swf::SwfString("RewardName"), &arg, 1);
        EXPECT_EQ(std::string(named.toString().c_str()), expected);
        named.dropRefs();
        arg.dropRefs();
    }
}

TEST_F(LeaderBoard, SlotsFollowTheFirstVisibleRowAndOutOfRangeScrollsAreIgnored) {
    Open();
    lb.Deliver();
    lb.sent.clear();
    // Every offset is added to the row reached by the step before, so the order of the steps
    // matters: 0 + 16, 16 - 16, 0 + 2, then 2 + 5 = 7. From there -100 gives -93 and 26 gives 33,
    // both outside the 25 rows; they are ignored and leave the position at 7. Eleven rows were
    // received, so from row 7 only rows 7 to 10 fill slots.
    const struct {
        const char* offset;
        const char* end;
        size_t slots;
    } steps[] = {
        {"16", "QJ_UpdateLBItemEnd(16, 25, true, false)", 0},  // rows 16+ were not received
        {"-16", "QJ_UpdateLBItemEnd(0, 25, false, true)", 9},
        {"2", "QJ_UpdateLBItemEnd(2, 25, true, true)", 9},  // rows 2..10 of 11
        {"5", "QJ_UpdateLBItemEnd(7, 25, true, true)", 4},
        {"-100", nullptr, 0},
        {"26", nullptr, 0},
        {"99999999999", "QJ_UpdateLBItemEnd(7, 25, true, true)", 4},  // no number: 0
        {"abc", "QJ_UpdateLBItemEnd(7, 25, true, true)", 4},
    };
    for (const auto& step : steps) {
        ClearTraces();
        menu->OnCommand("LBItemIndexChange", step.offset);
        if (step.end == nullptr) {
            EXPECT_TRUE(Calls("QJ_UpdateLBItemEnd").empty()) << step.offset;
            continue;
        }
        EXPECT_EQ(Calls("QJ_UpdateLBItemEnd"), (std::vector<std::string>{step.end})) << step.offset;
        EXPECT_EQ(Calls("QJ_UpdateItemData").size(), step.slots) << step.offset;
    }
}

TEST_F(LeaderBoard, RowInvitationsTakeTheSlotAfterTheLastUnderscore) {
    Open();
    lb.Deliver();
    lb.sent.clear();
    menu->OnCommand("LBItemIndexChange", "2");
    // The slot is counted from the first visible row: 2 + 3 = 5. Slots run from 0 to 8, so
    // "Item_9" is refused just like a missing, negative or non-numeric one.
    menu->OnCommand("btnAddPressed", "Item_3");  // row 5 of the sorted list
    for (const char* bad : {"Item_x", "Item_9", "Item_", "Item_-1", ""}) {
        menu->OnCommand("btnAddPressed", bad);
    }
    ASSERT_EQ(lb.SentOpcodes(), (std::vector<int32_t>{72}));
    // SentOpcodes leaves the picture requests out, but `sent` still holds those the scroll caused.
    // Dropping all but the last entry leaves the invitation alone to be checked and answered.
    lb.sent.erase(lb.sent.begin(), lb.sent.end() - 1);
    EXPECT_EQ(lb.sent[0].opcode, 72);
    EXPECT_EQ(lb.sent[0].params["target_credential"].asString(), "iphone:f");
    EXPECT_TRUE(Waiting());
    // An invitation refused with 409 is reported to the player as sent, not as an error.
    lb.failures[72] = 409;
    lb.Deliver();
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(ConfirmText(), "Your invitation was sent.");
    // From the coin balance, the same button opens the store next frame.
    menu->OnCommand("btnAddPressed", "Add");
    EXPECT_EQ(menu->PendingAction(), CLeaderBoardMenu::kActionStore);
    EXPECT_EQ(TopTypeAfter(2), 10);
}

TEST_F(LeaderBoard, FailuresFollowTheTableAndOnlyDailyAndInvitationKeepTheScreen) {
    Open();
    // For the ranking, -21000 means an empty list: the screen dims the rows and shows dashes for
    // the player's own rank and points. It opens no box, and neither do the failures of the two
    // other entry requests.
    lb.failures = {{95, -21000}, {15, -10009}, {18, -10009}};
    ClearTraces();
    lb.Deliver();
    EXPECT_TRUE(At(menu, "LeaderBoard.ItemBar.Dark").isVisible());
    EXPECT_EQ(Text(menu, "LeaderBoard.ItemBar.Dark._txt"), "No one is ranked yet this week.");
    EXPECT_FALSE(At(menu, "LeaderBoard.ItemBar.ScorllBar").isVisible());
    EXPECT_EQ(Calls("QJ_ShowMyPoint"), (std::vector<std::string>{"QJ_ShowMyPoint(--, --)"}));
    EXPECT_FALSE(Popups()->IsConfirmBoxShown());
    // Daily scores fail: the message, and the screen stays after OK.
    lb.failures = {{16, -10009}};
    menu->OnCommand("btnDay_1Pressed", "btnDay_1");
    lb.Deliver();
    EXPECT_EQ(ConfirmText(), "The request timed out. Please try again.");
    Popups()->CloseConfirmBox(0);
    EXPECT_EQ(menu->PendingAction(), 0);
    // The daily scores themselves: three numbers and four dashes.
    lb.failures.clear();
    ClearTraces();
    menu->OnCommand("btnDay_1Pressed", "btnDay_1");
    lb.Deliver();
    EXPECT_EQ(Calls("QJ_ShowDaily"),
              (std::vector<std::string>{"QJ_ShowDaily(120, 340, 560, --, --, --, --)"}));
    // Any other failure closes the screen on OK.
    lb.failures = {{95, -10009}};
    menu->OnCommand("LBItemIndexChange", "0");
    // Scrolling does not ask the server again, so the ranking request is sent by hand, with the
    // menu as its context, to bring in a failure that closes the screen.
    lb.Send(95, Json::Value(), &CLeaderBoardMenu::OnReply, menu);
    lb.Deliver();
    EXPECT_EQ(menu->LastFailureOpcode(), 95);
    Popups()->CloseConfirmBox(0);
    EXPECT_EQ(menu->PendingAction(), CLeaderBoardMenu::kActionLeave);
    EXPECT_EQ(TopTypeAfter(1), 2);
}

TEST_F(LeaderBoard, TheEventsEndClosesTheScreenOnceUnlessAScreenCoveredIt) {
    lb.timeLeft = 1;
    Open();
    lb.Deliver();
    // 1000 - 600 leaves 400 ms, and the next 600 bring the countdown below zero. The close is only
    // noted as a deferred action; the screen goes when the movie reports the end of its fade-out.
    Frame(600);
    EXPECT_EQ(menu->DeferredAction(), 0);
    Frame(600);  // 1000 ms are used up: the next frame fires
    Frame(33);
    EXPECT_EQ(menu->DeferredAction(), CLeaderBoardMenu::kActionLeave);
    // Once fired, the countdown rests on a marker value instead of zero, so later frames do not
    // fire it again. The tolerance of 100 leaves room for frame time taken off the marker.
    EXPECT_GT(menu->CountdownMs(), CLeaderBoardMenu::kCountdownFired - 100);
    menu->OnCommand("FadeOut", "LeaderBoard");
    EXPECT_EQ(TopTypeAfter(1), 2);

    // Covered by the coin store and back: the end no longer closes it.
    lb.timeLeft = 1;
    Open();
    menu->OnCommand("btnAddPressed", "Add");
    EXPECT_EQ(TopTypeAfter(2), 10);
    // The store is closed by hand here. The trail of opened screens is kept apart from the state
    // stack, so its last entry has to be removed as well or the two would disagree.
    CStateMachine::GetGlobal().PopState();
    CMenuBase::ScreenTrail().pop_back();
    Frame(0);
    EXPECT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
    EXPECT_EQ(menu->CountdownMs(), CLeaderBoardMenu::kCountdownFired);
    // This frame is longer than the whole second the event had left, so a countdown still running
    // would have closed the screen.
    Frame(2000);
    EXPECT_EQ(menu->DeferredAction(), 0);
}

TEST_F(LeaderBoard, LeavingReleasesTheMovie) {
    // Other movies, such as the popups', may be loaded already, so the count is compared with its
    // value before opening and not with zero.
    const int32_t before = CSwfMovie::LoadedCount();
    Open();
    EXPECT_EQ(CSwfMovie::LoadedCount(), before + 1);
    menu->OnCommand("btnXPressed", "LeaderBoard");
    menu->OnCommand("FadeOut", "LeaderBoard");
    EXPECT_EQ(TopTypeAfter(2), 2);
    EXPECT_EQ(CSwfMovie::LoadedCount(), before);
}

TEST_F(LeaderBoard, EntryWithoutNetworkShowsTheMessageAndLeavesOnOk) {
    lb.reachable = false;
    // The stack holds only a stub of type 2, so the type 4 found at the end shows that leaving
    // makes the screen the menu was opened from, not merely whatever lay beneath.
    Open(4);
    EXPECT_TRUE(lb.sent.empty());
    EXPECT_EQ(ConfirmText(), texts->GetString("UI", "UI_No_Internet"));
    Popups()->CloseConfirmBox(0);
    EXPECT_EQ(TopTypeAfter(1), 4);
}

TEST_F(LeaderBoard, AnswersForACoveredScreenStillLowerTheWaitingCount) {
    Open();
    Push(new menutest::StubState(10));
    ClearTraces();
    // The answers must be counted even while covered, or the waiting popup would stay up over the
    // store with nothing left to close it.
    lb.Deliver();
    EXPECT_EQ(menu->PendingRequests(), 0);
    EXPECT_FALSE(Waiting());
    EXPECT_TRUE(Calls("QJ_").empty()) << "a covered screen's movie is not driven";
    // The boxes the server sent meanwhile are kept.
    EXPECT_EQ(menu->RewardQueue().size(), 3u);
    // An answer naming no screen, or one already gone, touches nothing.
    COnlineResponse orphan;
    orphan.opcode = 95;
    CLeaderBoardMenu::OnReply(orphan);
    int gone = 0;
    // The context is the address of an int, so the callback has to find out that it belongs to no
    // open screen before using it as one.
    orphan.extra = &gone;
    CLeaderBoardMenu::OnReply(orphan);
}

TEST_F(LeaderBoard, TheFriendListComesFirstWhenTheCacheIsEmpty) {
    lb.friendCacheEmpty = true;
    lb.syncPending = true;
    Open();
    // The ranking waits for the friend list; its request goes out only when that answer has
    // arrived.
    EXPECT_EQ(lb.SentOpcodes(), (std::vector<int32_t>{71}));
    EXPECT_TRUE(Waiting());
    lb.Deliver();
    // A pending save sync holds the gift request back.
    EXPECT_EQ(lb.SentOpcodes(), (std::vector<int32_t>{95, 15}));
    EXPECT_EQ(menu->PendingRequests(), 2);
}

// --- Rewards ---

TEST_F(LeaderBoard, RewardBoxesShowOneAtATimeAndAreCreditedWhenShown) {
    lb.pendingGifts.push_back(Json::Value());

    // A document left over from an earlier visit is queued as soon as the screen opens, ahead of
    // the reply's boxes. Its entry with the amount -1 is dropped, which is why the box below shows
    // only the cash and the box key.
    ParseOnlineJson(R"({"gifts": {"81": 25, "b3": 1, "9": -1}})", lb.pendingGifts[0], false);
    Open();
    ASSERT_EQ(menu->RewardQueue().size(), 1u);
    // Nothing is shown while requests are in flight.
    Frame();
    EXPECT_TRUE(Calls("QJ_ShowReward").empty());
    lb.Deliver();
    ASSERT_EQ(menu->RewardQueue().size(), 4u);
    // The reply's three boxes went to the world's saved queue first, in one
    // call, and came back from it.
    EXPECT_EQ(std::count(lb.log.begin(), lb.log.end(), "gift boxes kept 3"), 1);
    EXPECT_TRUE(lb.pendingGifts.empty());
    ClearTraces();
    Frame();
    EXPECT_EQ(Calls("QJ_ShowReward"),
              (std::vector<std::string>{"QJ_ShowReward(Cash, 25, Box1, 1, , 0, , 0, , 0, 0)"}));
    EXPECT_EQ(Text(menu, "Reward.Reward_bar.bewrite.txt_Bewrite"),
              "Your reward for the run's score.");
    // The box key is shown but is no item id: only the cash is credited.
    ASSERT_EQ(lb.credits.size(), 1u);
    EXPECT_EQ(lb.credits[0].first, 3);
    EXPECT_EQ(lb.credits[0].second, (LeaderboardCredit{{81, 25}}));
    EXPECT_EQ(lb.pendingCredited, 1) << "the queued document is let go of with its credit";
    Frame();
    // Credits are given when a box is shown, not when it is accepted, so further frames with the
    // same box open must not credit it again.
    EXPECT_EQ(lb.credits.size(), 1u) << "the next box waits for the accept";
    menu->OnCommand("btnAcceptPressed", "Reward_bar");
    // The bonus suit doubles the last reward and the box shows where.
    lb.suit = 6;
    ClearTraces();
    Frame();
    // The last argument is the slot with the doubled reward, counted from 0. Slot 2 is item 12,
    // which has no icon name here; the box shows its plain amount of 1 while the credit below
    // holds 2.
    EXPECT_EQ(Calls("QJ_ShowReward"),
              (std::vector<std::string>{"QJ_ShowReward(Hyper_Potion, 1, Cash, 30, , 1, , 0, "
                                        "Box1, 3, 2)"}));
    ASSERT_EQ(lb.credits.size(), 2u);
    EXPECT_EQ(lb.credits[1].first, 2);
    EXPECT_EQ(lb.credits[1].second, (LeaderboardCredit{{7, 1}, {81, 30}, {12, 2}}));
    EXPECT_EQ(Text(menu, "Reward.Reward_bar.bewrite.txt_Bewrite"),
              "Your reward for last week's rank.");
    // The two boxes left are credited when the screen goes; the one that
    // holds only a box key has nothing to credit.
    menu->OnCommand("btnXPressed", "LeaderBoard");
    menu->OnCommand("FadeOut", "LeaderBoard");
    EXPECT_EQ(TopTypeAfter(1), 2);
    // Destroying the stack makes sure the menu itself is gone, and with it the boxes never shown.
    // The trail is cleared too, as it would otherwise still list the screens destroyed.
    CStateMachine::DestroyGlobal();
    CMenuBase::ScreenTrail().clear();
    ASSERT_EQ(lb.credits.size(), 3u);
    EXPECT_EQ(lb.credits[2].first, 2);
    EXPECT_EQ(lb.credits[2].second, (LeaderboardCredit{{9, 2}}));
    // Four boxes were released but only three credits made, because a box holding just a box key
    // produces no credit.
    EXPECT_EQ(lb.pendingCredited, 4) << "every box is let go of from the queue with its credit";
}

// A queued document with nothing to credit is still let go of, whether it
// is shown or the screen leaves first; otherwise it would come back at
// every entry.
TEST_F(LeaderBoard, AQueuedDocumentWithNothingToCreditIsStillLetGoOf) {
    for (bool shown : {true, false}) {
        // Both rounds share one world, so the counters and the queue are reset by hand. Amounts of
        // 0 and below credit nothing, which leaves the release as the only trace of the document.
        lb.pendingCredited = 0;
        lb.credits.clear();
        lb.pendingGifts.assign(1, Json::Value());
        ParseOnlineJson(R"({"gifts": {"81": 0, "b1": -2}})", lb.pendingGifts[0], false);
        Open();
        ASSERT_EQ(menu->RewardQueue().size(), 1u);
        if (shown) {
            // The gift reply is emptied so that the queued document is the only box, and the
            // single frame shows exactly that one.
            lb.replies["18"] = Json::Value(Json::objectValue);
            lb.Deliver();
            Frame();
            EXPECT_EQ(lb.pendingCredited, 1);
        }
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        // Still 1 in the round where the box was shown: destroying the screen must not release the
        // same document a second time.
        EXPECT_EQ(lb.pendingCredited, 1) << shown;
        EXPECT_TRUE(lb.credits.empty()) << shown;
        // The bottom screen went with the destroyed stack, so the next round needs a new one under
        // its leaderboard.
        Push(new menutest::StubState(2));
    }
}

TEST_F(LeaderBoard, RewardTablesListEveryTierUnderItsHeadings) {
    Open();
    ClearTraces();
    menu->OnCommand("btnMorePressed", "btnMore");
    const std::vector<std::string> lines = Calls("QJ_PushReward");
    // Each of the two tables opens with a title line and a line of column heads, which leaves six
    // lines for tiers. The title stands in the last argument and the rank label in the first. The
    // open tiers differ by table: "1001 +" for weekly ranks and "50001 +" for single runs.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "QJ_PushReward(, , 0, , 0, , 0, , 0, Weekly rewards)");
    EXPECT_EQ(lines[1], "QJ_PushReward(Rank, , 0, , 0, , 0, , 0, Reward)");
    EXPECT_EQ(lines[2], "QJ_PushReward(1, Hyper_Potion, 2, Cash, 500, , 0, , 0, )");
    EXPECT_EQ(lines[4], "QJ_PushReward(6-1000, Cash, 50, , 0, , 0, , 0, )");
    EXPECT_EQ(lines[5], "QJ_PushReward(1001 +, Cash, 10, , 0, , 0, , 0, )");
    EXPECT_EQ(lines[6], "QJ_PushReward(, , 0, , 0, , 0, , 0, Single run rewards)");
    EXPECT_EQ(lines[9], "QJ_PushReward(50001 +, Cash, 100, Box1, 1, , 0, , 0, )");
    EXPECT_EQ(Calls("QJ_ShowRewardList").size(), 1u);
    EXPECT_TRUE(At(menu, "Rewards").isVisible());
    menu->OnCommand("btnXPressed", "Rewards_bar");
    EXPECT_FALSE(At(menu, "Rewards").isVisible());
}

// --- Arena entry ---

TEST_F(LeaderBoard, AnEntryWithAKeySpendsOneAndStartsTheRunAfterTheHide) {
    Open(2);
    lb.Deliver();
    // Drops what is left from entry, above all the unanswered picture requests, so that only the
    // arena requests follow.
    lb.sent.clear();
    menu->OnCommand("btnPlayPressed", "btnPlay");
    EXPECT_TRUE(lb.Logged("upload cooldown"));
    // No booster has a shop item: straight to the entry request.
    EXPECT_EQ(lb.SentOpcodes(), (std::vector<int32_t>{46}));
    lb.Deliver();
    // The world started with two keys. The run itself is only deferred at this point and begins
    // when the fade-out is reported.
    EXPECT_EQ(lb.owned["Arena_portoal_key"], 1);
    EXPECT_TRUE(lb.Logged("key spent 1"));
    EXPECT_TRUE(lb.Logged("first arena entry saved"));
    EXPECT_EQ(menu->DeferredAction(), CLeaderBoardMenu::kActionStartRun);
    menu->OnCommand("FadeOut", "LeaderBoard");
    EXPECT_EQ(TopTypeAfter(1), 1);
    EXPECT_TRUE(lb.Logged("start pending"));
}

TEST_F(LeaderBoard, WithoutAKeyTheOfferShowsTheSalePriceAndAnEqualBalanceBuys) {
    // Without a key the same entry leads to the purchase offer, and no run is started.
    lb.owned.clear();
    LeaderboardShopItem key;
    key.baseName = "Arena_portoal_key";
    key.paymentKind = 1;
    key.coinPrice = 30;
    key.onSale = true;
    key.salePrice = 20;
    lb.shop["Arena_portoal_key"] = key;
    lb.coins = 20;
    Open();
    lb.Deliver();
    menu->OnCommand("btnGoPressed", "Recommend");
    lb.Deliver();
    EXPECT_EQ(menu->DeferredAction(), 0);
    EXPECT_TRUE(At(menu, "PurchasePop").isVisible());
    // The sale price of 20 has to appear. The regular price of 30 would not contain "20", so the
    // search tells the two apart.
    EXPECT_NE(Text(menu, "PurchasePop.Reward_bar.txt_Bewrite").find("20"), std::string::npos);
    menu->OnCommand("btnYesPressed", "PurchasePop");
    EXPECT_FALSE(At(menu, "PurchasePop").isVisible());
    EXPECT_TRUE(lb.Logged("buy Arena_portoal_key"));
    // One coin short: the not-enough box, whose YES opens the store.
    lb.coins = 19;
    // The command goes straight to the screen, although the offer was hidden by the first YES. A
    // balance of 20 was enough for the price of 20, while 19 is refused and leads to the store.
    menu->OnCommand("btnYesPressed", "PurchasePop");
    EXPECT_TRUE(lb.Logged("short coins Arena_portoal_key"));
    EXPECT_TRUE(lb.Logged("store state 123359 111830 1"));
    Popups()->CloseConfirmBox(0);
    EXPECT_EQ(menu->PendingAction(), CLeaderBoardMenu::kActionStore);
}

TEST_F(LeaderBoard, BoosterSlotsAreReadFromTheTwelfthCharacterOnly) {
    // With boosters in the shop the play button first opens the recommendation box; without them
    // it goes directly to the entry request, as in the key test above.
    LeaderboardShopItem booster;
    booster.paymentKind = 2;
    booster.priceText = "75";
    lb.shop["Tenacity_Stimulants"] = booster;
    lb.shop["DEF_Booster"] = booster;
    Open();
    lb.Deliver();
    menu->OnCommand("btnPlayPressed", "btnPlay");
    // The boosters offered show their prices.
    ASSERT_TRUE(At(menu, "Recommend").isVisible());
    EXPECT_EQ(Text(menu, "Recommend.Recommendbar1.Recommendbar2.txt_price"), "75");
    // "Recommendbar" has twelve letters, so the slot digit stands at index 12. Names that are
    // empty, end before it, or carry a letter or another slot's digit there must not buy this
    // booster.
    for (const char* bad :
         {"", "Recommendbar", "Recommendbarx", "Recommendbar7", "Recommendbar3"}) {
        menu->OnCommand("btnRecommendPressed", bad);
    }
    EXPECT_FALSE(lb.Logged("buy Tenacity_Stimulants"));
    menu->OnCommand("btnRecommendPressed", "Recommendbar2");
    EXPECT_TRUE(lb.Logged("buy Tenacity_Stimulants"));
}

TEST_F(LeaderBoard, ANotReadyPlayStatusRestartsTheLogInOrExplains) {
    Open();
    lb.Deliver();
    // Status 2 restarts the log-in and raises its own waiting reason, status 1 only explains with
    // the network error. In neither case is an arena request sent.
    lb.playStatus = 2;
    menu->OnCommand("btnPlayPressed", "btnPlay");
    EXPECT_TRUE(lb.Logged("restart login"));
    EXPECT_TRUE((Popups()->GetWaitingReasons() & (1u << 12)) != 0);
    lb.playStatus = 1;
    menu->OnCommand("btnPlayPressed", "btnPlay");
    EXPECT_EQ(ConfirmText(), texts->GetString("UI", "UI_Network_Error"));
    EXPECT_TRUE(lb.SentOpcodes().empty());
    // Leaving drops the log-in's Waiting reason.
    menu->OnCommand("btnXPressed", "LeaderBoard");
    menu->OnCommand("FadeOut", "LeaderBoard");
    TopTypeAfter(1);
    EXPECT_EQ(Popups()->GetWaitingReasons() & (1u << 12), 0u);
    EXPECT_TRUE(lb.Logged("exit multiplayer"));
}

}  // namespace
