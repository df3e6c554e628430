// The social screen on the demo's compiled movie, against the recording
// online manager answering the fixture's JSON by opcode: the friend pages
// of both lists sorted together, the rows and the tip, the waiting popup's
// count, the failure table and which boxes leave the screen, the close
// button's wait for the movie's "FadeOut", answers for a covered or deleted
// screen, the friend's info box, the avatars and the Facebook log-in.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "shown_name.h"
#include "social_screen.h"
// The menus' fixture needs the menu base first.
#include "menu_screen_fixture.h"
#include "screen_factory.h"
#include "social_test_doubles.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "trophy_manager.h"
#include "ui/player/player.h"

namespace {

// Stands in for the real screen factory: whatever screen is asked for becomes a stub of the same
// type, so a test learns where the social screen went by reading the type on top of the stack. The
// arguments are ignored.
CMenuBase* MakeTarget(int32_t type, const ScreenArguments&) {
    return new menutest::StubState(type);
}

// Runs the real GS_Social on its movie while its requests and its view of the game go to the two
// recording doubles. Tests open the screen, release answers one by one or all together, and then
// read the movie calls, the doubles' logs and the state stack.
class SocialScreen : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        SetUpScreens({"Iphone5_Social"});
        // A fatal failure here ends SetUp and makes gtest skip the test body, so no test runs
        // against a fixture file that did not load.
        ASSERT_TRUE(online.LoadAnswers(std::string(KQ_SOCIAL_FIXTURES) + "/social_answers.json"));
        // The screen reaches its doubles through static pointers, so they have to be in place
        // before the first GS_Social opens. Both point at members of this fixture, which is why
        // TearDown sets them back to null.
        GS_Social::SetRequests(&online);
        GS_Social::SetWorld(&social);
        SetScreenMaker(MakeTarget);
        // Gives the screen something to lie on and to return to. Its type matches the default
        // `from` of Open, so leaving a screen opened that way ends on type 3.
        Push(new menutest::StubState(3));
    }
    void TearDown() override {
        // The hooks are cleared while the fixture's members still exist; left set, they would
        // point into a destroyed fixture when the next test starts.
        SetScreenMaker(nullptr);
        GS_Social::SetRequests(nullptr);
        GS_Social::SetWorld(nullptr);
        MenuScreenFixture::TearDown();
    }
    // The screen goes on both the state machine and the screen trail, and the two must stay in
    // step: a test that removes it by hand pops both. Update(0) applies the queued push, so the
    // entry requests are already out when this returns. The pointer is not owned here and is dead
    // once the screen has been popped and deleted.
    GS_Social* Open(int32_t from = 3) {
        menu = new GS_Social(from);
        CStateMachine::GetGlobal().PushState(menu);
        CMenuBase::ScreenTrail().push_back(menu);
        CStateMachine::GetGlobal().Update(0);
        EXPECT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
        EXPECT_NE(menu->GetMovie(), nullptr);
        return menu;
    }
    // A popup manager that does not exist counts as no popup, so a negative check also passes
    // before the first popup is made.
    bool Waiting() {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        return popups != nullptr && popups->IsWaitingShown();
    }
    bool BoxShown() {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        return popups != nullptr && popups->IsConfirmBoxShown();
    }
    bool Logged(const std::string& line) const {
        return std::find(social.log.begin(), social.log.end(), line) != social.log.end();
    }
    // Cuts the second argument out of each recorded call. In "QJ_PushFriend(facebook:103, Cleo,
    // 400, true)" the first ", " is at 26 and the next at 32, so the name starts at 28 and is 32 -
    // 26 - 2 = 4 characters long. A name containing ", " would be cut there.
    std::vector<std::string> FriendNames() const {
        std::vector<std::string> names;
        for (const std::string& line : Calls("QJ_PushFriend(")) {
            const size_t first = line.find(", ");
            names.push_back(line.substr(first + 2, line.find(", ", first + 2) - first - 2));
        }
        return names;
    }

    socialtest::CRecordingOnlineManager online;
    socialtest::RecordingSocialWorld social;
    GS_Social* menu = nullptr;
};

// Answers are released in an order chosen to catch early drawing: the Game Center page and the
// gift list come back while the other friend page is still out. Sorting needs both pages, so
// nothing may reach the movie until 93 is answered.
TEST_F(SocialScreen, FriendsOfBothListsAreSortedTogetherAndShownOnceTheLastPageIsIn) {
    social.gameCenter = true;
    Open();
    // Game Center was never read: its list comes first, then the refresh.
    EXPECT_EQ(online.log, (std::vector<int32_t>{90}));
    EXPECT_TRUE(Waiting());
    EXPECT_TRUE(CSystemPopupManager::GetInstance()->IsBlocking());
    ASSERT_TRUE(online.Answer(90));
    EXPECT_TRUE(Logged("game center time 100000"));
    EXPECT_EQ(online.log, (std::vector<int32_t>{90, 21, 93, 91, 67}));
    // paramsLog runs parallel to log, so index 2 belongs to request 93 and index 3 to 91. The
    // first list pages by offset and limit, the other by page number.
    EXPECT_EQ(online.paramsLog[2]["offset"].asInt(), 0);
    EXPECT_EQ(online.paramsLog[2]["limit"].asInt(), 8);
    EXPECT_EQ(online.paramsLog[3]["page"].asInt(), 1);
    // Four requests are out but only three hold the waiting popup: 21, 93 and 91. Request 67 is
    // counted apart, so the popup can go while it is still unanswered.
    EXPECT_EQ(menu->PendingRequests(), 3);
    EXPECT_EQ(menu->PendingServiceRequests(), 1);
    // The Game Center page first: nothing is shown while the other is out.
    ASSERT_TRUE(online.Answer(91));
    ASSERT_TRUE(online.Answer(21));
    EXPECT_TRUE(Calls("QJ_PushFriend").empty());
    EXPECT_TRUE(Waiting());
    ASSERT_TRUE(online.Answer(93));
    EXPECT_FALSE(Waiting());
    // Highest score first, across both lists: Cleo has 400, ben 60, eve 30, Ada L 10 and hugo 0.
    // Eight entries and three entries, less the one without a user name, make these ten rows.
    EXPECT_EQ(FriendNames(), (std::vector<std::string>{"Cleo", "gina", "fay", "gus", "ben", "ines",
                                                       "eve", "dan", "Ada L", "hugo"}));
    EXPECT_EQ(Calls("QJ_PushFriend(facebook:103"),
              (std::vector<std::string>{"QJ_PushFriend(facebook:103, Cleo, 400, true)"}));
    EXPECT_EQ(Calls("QJ_ShowFriendList").size(), 1u);
    EXPECT_TRUE(Calls("QJ_ShowFriendTip").empty());
    // Eight entries (one without "Username") leave the list open; three end
    // the Game Center list.
    EXPECT_EQ(menu->FriendsReceived(), 8);
    // A page as long as the limit of 8 may have a successor, so the list stays open. The entry
    // without a name still counts as received, because the next page's offset is taken from that
    // number.
    EXPECT_FALSE(menu->FriendsComplete());
    EXPECT_TRUE(menu->GameCenterFriendsComplete());
    // The movie's rows carry the texts and asked for each avatar; the
    // anonymous account's row asked for none.
    EXPECT_EQ(Text(menu, "LeaderBoard.LeaderBoard_ItemBar.ItemBar.Item_0.txt_name"), "Cleo");
    EXPECT_EQ(Text(menu, "LeaderBoard.LeaderBoard_ItemBar.ItemBar.Item_9.txt_score"), "0");
    // Ten rows less the anonymous one make nine avatar requests.
    EXPECT_EQ(std::count(online.log.begin(), online.log.end(), 81), 9);
    // The next frame fetches the mailbox in the background.
    EXPECT_TRUE(menu->MailboxRefreshDue());
    // The mailbox request joins the separate service count, raising it from 1 to 2 because 67 is
    // still out. The waiting popup does not come back for it.
    CStateMachine::GetGlobal().Update(33);
    EXPECT_TRUE(online.IsWaiting(94));
    EXPECT_EQ(menu->PendingServiceRequests(), 2);
}

// Names come from other players: control characters and direction
// overrides become blanks and a name is cut to 127 characters, never
// inside a character.
TEST(ShownNames, AreBlankedAndCutToTheScreensTexts) {
    using social_detail::ShownName;
    // Each of these letters takes two bytes in UTF-8 and the emoji takes four, so a cut that
    // counted bytes would give a different length from one that counts characters.
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // four letters
    const std::string emoji = "\xF0\x9F\x98\x80";
    // Each control character or direction mark becomes one blank, so "\r\t" leaves two. The cut
    // counts characters: 126 letters and the four-byte emoji are 127 characters in 130 bytes and
    // survive whole. Malformed bytes within the limit pass unchanged. Some literals are split in
    // two because a \x escape takes every hex digit that follows and would swallow the "e" of
    // "evil".
    struct Case {
        std::string raw;
        std::string shown;
    } cases[] = {
        {"Ada", "Ada"},
        {"two\nlines\r\tand\x7F", "two lines  and "},
        {"\xE2\x80\xAE" "evil\xE2\x80\xAC \xE2\x81\xA6" "x\xE2\x81\xA9", " evil   x "},
        {"a\xE2\x80\xA8" "b\xC2\x85" "c", "a b c"},
        {hebrew + " " + emoji + " %s%n {0}", hebrew + " " + emoji + " %s%n {0}"},
        {std::string(300, 'W'), std::string(127, 'W')},
        {std::string(126, 'a') + emoji + "b", std::string(126, 'a') + emoji},
        {std::string(200, 'a') + "\xF0\x9F", std::string(127, 'a')},
        {"bad \xFF\xC3 " "end\xE2\x82", "bad \xFF\xC3 " "end\xE2\x82"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownName(c.raw), c.shown) << c.raw.substr(0, 40);
    std::string hebrewLong;
    // Builds 400 letters in 800 bytes; 127 of them at two bytes each give the expected 254 bytes.
    for (int i = 0; i < 100; ++i)
        hebrewLong += hebrew;
    EXPECT_EQ(ShownName(hebrewLong).size(), 127u * 2);
}

TEST_F(SocialScreen, HostileFriendNamesReachTheRowsBlankedAndCut) {
    // A reference into the fixture's first answer for opcode 93, so the edits change what the
    // double will send. They must be made before that answer is released.
    Json::Value& list = online.answers["93"][0]["response"]["FriendList"];
    list["a"]["SnsUsername"] = std::string(300, 'W');
    list["c"]["SnsUsername"] = "Cleo\nForged: line";
    Open();
    online.AnswerAll();
    EXPECT_EQ(Text(menu, "LeaderBoard.LeaderBoard_ItemBar.ItemBar.Item_0.txt_name"),
              "Cleo Forged: line");
    // The long name is searched for in all rows, not at a fixed index, since its place depends on
    // the score of the friend it was given to.
    const std::vector<std::string> names = FriendNames();
    EXPECT_NE(std::find(names.begin(), names.end(), std::string(127, 'W')), names.end());
}

TEST_F(SocialScreen, MoreFriendsAppendsTheNextPageOnceAndGiftedFriendsGetNoGiftButton) {
    Open();
    // Marked before any answer has arrived, so the test also shows that reading the gift list does
    // not drop a friend already marked. The effect is the final "false" in the row for
    // facebook:101.
    menu->AddGiftedUser("facebook:101");
    online.AnswerAll();
    // From here on the recorded movie calls belong to the second page alone; without the clear,
    // the first drawing would satisfy or spoil the counts below.
    traces.clear();
    menu->OnCommand("", "MoreFriendEvent");
    EXPECT_TRUE(menu->MoreFriendsRequested());
    const size_t queued = online.log.size();
    // A second request while the first is served queues nothing.
    menu->OnCommand("", "MoreFriendEvent");
    EXPECT_EQ(online.log.size(), queued);
    // The next page starts at the number of entries received so far, 8, which includes the one
    // that was not shown.
    EXPECT_EQ(online.paramsLog.back()["offset"].asInt(), 8);
    ASSERT_TRUE(online.Answer(93));
    EXPECT_FALSE(menu->MoreFriendsRequested());
    // A further page must not open the list afresh, only refresh its scroll bar. The row of
    // facebook:101, a friend from the first page, is pushed again with it.
    EXPECT_TRUE(Calls("QJ_ShowFriendList").empty());
    EXPECT_EQ(Calls("QJ_RefreshScrollBar").size(), 1u);
    EXPECT_EQ(Calls("QJ_PushFriend(facebook:101"),
              (std::vector<std::string>{"QJ_PushFriend(facebook:101, Ada L, 10, false)"}));
    EXPECT_EQ(menu->Friends().size(), 14u);
}

TEST_F(SocialScreen, NoFriendsShowsOnlyTheTip) {
    // An object without a friend list is read as a page of no entries. That is below the page
    // limit, so the list counts as complete and the tip replaces it.
    online.answers["93"][0]["response"] = Json::Value(Json::objectValue);
    Open();
    online.AnswerAll();
    EXPECT_TRUE(Calls("QJ_PushFriend").empty());
    EXPECT_TRUE(Calls("QJ_ShowFriendList").empty());
    EXPECT_EQ(Calls("QJ_ShowFriendTip"),
              (std::vector<std::string>{
                  "QJ_ShowFriendTip(No friends yet: invite your Facebook friends!)"}));
    EXPECT_TRUE(menu->FriendsComplete());
}

TEST_F(SocialScreen, TheImportAndTheGameCenterListAreReadOnlyWhenDue) {
    // Each pair of rows sits on either side of a limit, against a clock of 100000. An import aged
    // 3600 is still fresh and 3601 is due. The Game Center list has the same limit when it holds
    // friends, but with none it is due after 1200. When nothing is due, the gift list request 21
    // goes first.
    const struct {
        bool facebook;
        bool gameCenter;
        int64_t lastImport;
        int64_t lastGameCenter;
        size_t gameCenterFriends;
        int32_t first;
    } rows[] = {
        {true, false, 0, 0, 0, 73},
        {true, false, 100000 - 3600, 0, 0, 21},
        {true, false, 100000 - 3601, 0, 0, 73},
        {false, true, 0, 0, 5, 90},
        {false, true, 0, 100000 - 3600, 5, 21},
        {false, true, 0, 100000 - 3601, 5, 90},
        {false, true, 0, 100000 - 1200, 0, 21},
        {false, true, 0, 100000 - 1201, 0, 90},
        {false, false, 0, 0, 0, 21},
    };
    for (const auto& row : rows) {
        social.facebook = row.facebook;
        social.gameCenter = row.gameCenter;
        social.lastImport = row.lastImport;
        social.lastGameCenter = row.lastGameCenter;
        social.gameCenterFriends = row.gameCenterFriends;
        online.log.clear();
        online.paramsLog.clear();
        // The screen lives on the stack and is never pushed: only the choice of the first request
        // matters here. It is destroyed at the end of each round, so the round also drops the
        // waiting requests that belong to it.
        GS_Social screen(2);
        screen.RefreshSocialData();
        // Has to be a fatal check, because front() on an empty vector is undefined.
        ASSERT_FALSE(online.log.empty());
        EXPECT_EQ(online.log.front(), row.first)
            << row.facebook << " " << row.lastImport << " " << row.lastGameCenter;
        if (row.first == 73) {
            EXPECT_EQ(online.paramsLog[0]["from_credential"].asString(), "facebook:900");
            EXPECT_EQ(online.paramsLog[0]["secret"].asString(), "fb-token");
        }
        online.waiting.clear();
    }
}

TEST_F(SocialScreen, FailuresShowTheirBoxAndOnlyTheListedOnesKeepTheScreenOpen) {
    // `box` says whether the player is shown a message, and `leaves` whether closing it takes the
    // screen away. The same code can differ by opcode: the rows with -40004 are silent and stay,
    // while -5 keeps the screen for most opcodes here but not for 15.
    const struct {
        int32_t opcode;
        int32_t result;
        bool box;
        bool leaves;
    } rows[] = {
        {93, -1, true, true},                                  // a friend page: the time-out box
        {94, -1, true, true},                                  // the mailbox
        {21, -10011, true, true},                              // the gift list timed out
        {21, -10007, true, true},   {21, -10006, true, true},  // a server error
        {21, -40004, false, false},                            // silent
        {22, -10008, true, false},                             // a gift send keeps the screen
        {22, -23000, true, false},                             // "You have sent gift to this user"
        {23, -5, true, false},      {64, -5, true, false},      {77, -5, true, false},
        {96, -5, true, false},      {96, -40004, false, false}, {15, -5, true, true},
    };
    for (const auto& row : rows) {
        GS_Social* screen = Open();
        ASSERT_EQ(online.log.front(), 21);
        // The entry's requests are dropped unanswered so that only the hand-made failure reaches
        // the screen. Its pending count stays raised, which makes the check on the waiting popup
        // meaningful: a failure has to take the popup down by itself.
        online.waiting.clear();
        COnlineResponse response;
        response.opcode = row.opcode;
        response.result = row.result;
        response.extra = screen;
        // Handed straight to the screen, bypassing the double's queue, because several of these
        // opcodes were never requested in this round.
        screen->OnOnlineResponse(response);
        // The log-in's silent failure leaves even the waiting popup alone
        // (the entry's list requests still count).
        EXPECT_EQ(Waiting(), row.opcode == 96 && row.result == -40004)
            << row.opcode << " " << row.result;
        EXPECT_EQ(BoxShown(), row.box) << row.opcode << " " << row.result;
        if (BoxShown()) {
            // Closing the box is what starts the leaving, so a box left open would keep even the
            // rows marked as leaving on the screen.
            CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
        }
        // One frame asks for the pop and the next applies it. Type 3 is the stub underneath, and 9
        // is the social screen itself, still on top.
        EXPECT_EQ(TopTypeAfter(2), row.leaves ? 3 : 9) << row.opcode << " " << row.result;
        // A screen that stayed is removed by hand, from the stack and the trail, so that the next
        // row opens over the same stub. The log is emptied for every row, since the next round
        // reads its front.
        if (!row.leaves) {
            CStateMachine::GetGlobal().PopState();
            CMenuBase::ScreenTrail().pop_back();
            CStateMachine::GetGlobal().Update(0);
        }
        online.log.clear();
    }
}

TEST_F(SocialScreen, TheCloseButtonWaitsForTheRewardAndThenForTheHideAnimation) {
    Open(3);
    online.AnswerAll();
    // While a gift is being presented the X must do nothing, not even remember the tap:
    // DeferredAction stays 0 and the player has to press again afterwards.
    menu->SetGiftPresenting(true);
    menu->OnCommand("btnXPressed", "LeaderBoard");
    EXPECT_EQ(menu->DeferredAction(), 0);
    menu->SetGiftPresenting(false);
    menu->OnCommand("_btnXPressed", "LeaderBoard");
    EXPECT_TRUE(Logged("sound ev_sfx_menu_back"));
    menu->OnCommand("btnXPressed", "LeaderBoard");
    // Leaving takes two steps. The tap only stores the action as deferred, and it becomes pending
    // when the movie reports the end of its hide animation; popping at once would cut that
    // animation off.
    EXPECT_EQ(menu->DeferredAction(), GS_Social::kActionLeave);
    EXPECT_EQ(menu->PendingAction(), 0);
    // The panel's own "hide" frames send "FadeOut"; then the screen pops.
    EXPECT_EQ(TopTypeAfter(8), 3);
}

TEST_F(SocialScreen, LeavingGoesBackWhereTheScreenWasOpened) {
    // The fixture's stub is of type 3, so ending on 2 or 4 cannot come from merely uncovering it:
    // the target has to be made through MakeTarget.
    for (int32_t from : {2, 4}) {
        GS_Social* screen = Open(from);
        online.waiting.clear();
        // A "FadeOut" with no stored action behind it must not be taken for a wish to leave.
        screen->OnCommand("FadeOut", "LeaderBoard");
        EXPECT_EQ(screen->PendingAction(), 0);  // nothing was deferred
        COnlineResponse failed;
        failed.opcode = 93;
        failed.result = -1;
        failed.extra = screen;
        screen->OnOnlineResponse(failed);
        CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
        EXPECT_EQ(TopTypeAfter(1), from);
    }
}

TEST_F(SocialScreen, WithoutTheNetworkTheBoxLeavesTheScreen) {
    // Switched off before opening, so the entry itself meets the missing network: it sends no
    // request at all and shows the box instead.
    social.internet = false;
    Open(3);
    EXPECT_TRUE(online.log.empty());
    EXPECT_TRUE(BoxShown());
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    EXPECT_EQ(menu->PendingAction(), GS_Social::kActionLeave);
    // The pop is applied on the frame after the one that asks for it.
    EXPECT_EQ(TopTypeAfter(2), 3);
}

TEST_F(SocialScreen, TheNetworkButtonsWithoutTheNetworkOnlyShowTheBox) {
    Open(3);
    online.AnswerAll();
    // Unlike a missing network on entry, losing it later only blocks the button that was pressed.
    // The screen is already filled and stays on top as type 9.
    social.internet = false;
    online.log.clear();
    for (const char* button :
         {"btnMailPressed", "btnFacebookPressed", "btnlogoutPressed", "btnAddFriendPressed"}) {
        // Each round closes its own box, otherwise the check for the next button would be met by
        // the box still shown from the previous one.
        menu->OnCommand(button, "LeaderBoard");
        EXPECT_TRUE(BoxShown()) << button;
        CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    }
    EXPECT_TRUE(online.log.empty());
    EXPECT_EQ(TopTypeAfter(1), 9);
}

TEST_F(SocialScreen, AnswersForACoveredScreenStillLowerTheCountAndADeletedOneGetsNone) {
    Open(3);
    // Covered: the answers are not applied, but the waiting popup goes.
    Push(new menutest::StubState(6));
    // Covering the screen does not cancel its requests, so the popup has to stay until their
    // answers bring the count to 0. If those answers were simply ignored, the popup would block
    // the covering screen for good.
    EXPECT_TRUE(Waiting());
    online.AnswerAll();
    EXPECT_EQ(menu->PendingRequests(), 0);
    EXPECT_FALSE(Waiting());
    EXPECT_TRUE(Calls("QJ_PushFriend").empty());
    // A screen left with its requests out: their answers reach nothing.
    CStateMachine::GetGlobal().PopState();
    CMenuBase::ScreenTrail().pop_back();
    CStateMachine::GetGlobal().Update(0);
    // Puts fresh requests in the queue before the screen goes, so that there is something whose
    // answer could still reach it.
    menu->OnCommand("FriendInfoEvent", "FriendInfoEvent");
    menu->OnCommand("", "MoreFriendEvent");
    ASSERT_FALSE(online.waiting.empty());
    CStateMachine::GetGlobal().PopState();
    CMenuBase::ScreenTrail().pop_back();
    CStateMachine::GetGlobal().Update(0);
    // The screen is gone and `menu` must not be used any more. The check is that answering its
    // requests completes without a callback reaching the deleted object.
    online.AnswerAll();
}

TEST_F(SocialScreen, TheFriendInfoBoxFormatsTheProgressByLanguageAndChapter) {
    // Languages 8 and 11 pass the chapter before the level. The test text keeps its English order,
    // so the numbers change places: Cleo's level 50 and chapter 7 print as "level 7, chapter 50",
    // and Ada's level 123 and chapter 12 as "level 12, chapter 123". Result -21000 still opens the
    // box, with 0 arena points, and an unknown friend shows an empty name and zeros.
    const struct {
        int32_t language;
        const char* credential;
        int32_t result;
        const char* expected;
    } rows[] = {
        {0, "facebook:103", 0, "QJ_ShowUserInfobox(Cleo, 400, 250, Cleo: level 50, chapter 7)"},
        {8, "facebook:103", 0, "QJ_ShowUserInfobox(Cleo, 400, 250, Cleo: level 7, chapter 50)"},
        {11, "facebook:101", 0, "QJ_ShowUserInfobox(Ada L, 10, 250, Ada L: level 12, chapter 123)"},
        {0, "facebook:102", 0, "QJ_ShowUserInfobox(ben, 60, 250, ben: level -1, prologue)"},
        {0, "facebook:105", -21000, "QJ_ShowUserInfobox(eve, 30, 0, eve: level 8, prologue)"},
        {0, "nobody:1", 0, "QJ_ShowUserInfobox(, 0, 250, : level 0, prologue)"},
    };
    for (const auto& row : rows) {
        UseTexts(menutest::EnglishTexts(), row.language);
        GS_Social* screen = Open();
        online.AnswerAll();
        traces.clear();
        // The movie joins its event arguments with " |:| "; the part before it is the credential
        // that ends up in the request.
        screen->OnCommand((std::string(row.credential) + " |:| Item_0").c_str(), "FriendInfoEvent");
        ASSERT_TRUE(online.IsWaiting(15));
        EXPECT_EQ(online.paramsLog.back()["credential"].asString(), row.credential);
        online.Answer(15, row.result);
        EXPECT_EQ(Calls("QJ_ShowUserInfobox"), (std::vector<std::string>{row.expected}));
        EXPECT_FALSE(BoxShown());
        EXPECT_EQ(Text(screen, "friendInfo.bar.txt_quillion"), "Arena points");
        screen->OnCommand("btnXPressed", "friendInfo");
        EXPECT_EQ(Calls("QJ_HideUserInfobox").size(), 1u);
        CStateMachine::GetGlobal().PopState();
        CMenuBase::ScreenTrail().pop_back();
        CStateMachine::GetGlobal().Update(0);
    }
}

TEST_F(SocialScreen, AvatarsUseTheCacheOrTheDefaultAndAskOnlyForRealAccounts) {
    social.facebook = true;
    // An import made just now is not due, which keeps request 73 out of the entry and leaves only
    // the traffic this test is about.
    social.lastImport = social.now;
    social.cachedFiles = {"facebook_900.jpg", "facebook_7.jpg", "NA_Default_Avatar_Icon.png"};
    Open();
    EXPECT_TRUE(Logged("bitmap NA_FBhead.png <- facebook_900.jpg"));
    EXPECT_EQ(Calls("QJ_SetFBLoginState"), (std::vector<std::string>{"QJ_SetFBLoginState(true)"}));
    online.AnswerAll();
    online.log.clear();
    social.log.clear();
    // `firstLookup` is the file tried first, or null where this test does not check one, and
    // `requested` says whether a download follows. The file name is the credential with ":" and
    // "/" replaced by "_" and ".jpg" added, so "facebook:a/../../b" gives one plain name with no
    // folder part.
    const struct {
        const char* credential;
        const char* firstLookup;
        bool requested;
    } rows[] = {
        {"facebook:7", "facebook_7.jpg", false},  // cached: done
        {"facebook:8", "facebook_8.jpg", true},   // missing: default, then asked
        {"gamecenter:G8", nullptr, true},         // Game Center logged out
        {"iphone:9", nullptr, false},             // anonymous: never asked
        {"..", nullptr, false},                   // no file name: never asked
        {"facebook:a/../../b", "facebook_a_.._.._b.jpg", true},
    };
    for (const auto& row : rows) {
        social.log.clear();
        online.log.clear();
        const std::string command = std::string(row.credential) + " |:| NA_Avatar_Icon_3.png";
        menu->OnCommand(command.c_str(), "AvatarEvent");
        if (row.firstLookup != nullptr) {
            ASSERT_FALSE(social.log.empty()) << row.credential;
            // rfind with position 0 tests for a prefix. The log line of a file that is not there
            // ends in "(missing)", so comparing the whole line would not fit both cached and
            // missing pictures.
            EXPECT_EQ(social.log.front().rfind(
                          std::string("bitmap NA_Avatar_Icon_3.png <- ") + row.firstLookup, 0),
                      0u)
                << social.log.front();
        }
        EXPECT_EQ(online.log.size(), row.requested ? 1u : 0u) << row.credential;
    }
    // These values come from the last row. The request carries the account id as the server knows
    // it, with its slashes; only the local file name is rewritten.
    EXPECT_EQ(online.paramsLog.back()["socialType"].asInt(), 4);
    EXPECT_EQ(online.paramsLog.back()["id"].asString(), "a/../../b");
    EXPECT_EQ(menu->AvatarRequests(), 3);
    // The answer's credentials find their picture whatever is logged in.
    online.answers["81"][0]["response"]["User"] = Json::Value(Json::objectValue);
    // The same answer serves all three open requests and names only facebook:8. The picture is
    // therefore set three times, and each answer lowers the count even though two of the requests
    // were for other accounts.
    online.answers["81"][0]["response"]["User"]["facebook:8"] = Json::Value(Json::objectValue);
    social.cachedFiles.insert("facebook_8.jpg");
    social.log.clear();
    online.AnswerAll();
    EXPECT_EQ(menu->AvatarRequests(), 0);
    EXPECT_EQ(std::count(social.log.begin(), social.log.end(),
                         "bitmap NA_Avatar_Icon_3.png <- facebook_8.jpg"),
              3);
    // A stale answer is dropped.
    COnlineResponse stale;
    // Built by hand and delivered when no avatar request is open. The count must stop at 0, and
    // the picture must not be set although the answer itself is well formed.
    stale.opcode = 81;
    stale.extra = menu;
    stale.response = online.answers["81"][0]["response"];
    social.log.clear();
    menu->OnAvatarResponse(stale);
    EXPECT_TRUE(social.log.empty());
    EXPECT_EQ(menu->AvatarRequests(), 0);
}

// The pictures are looked up in the folder the social back end caches them
// in, under the one file-name mapping, for the log-in head, a row and the
// answer alike.
TEST_F(SocialScreen, AvatarsAreLookedUpInTheWorldsAvatarFolder) {
    social.facebook = true;
    social.lastImport = social.now;
    social.avatarFolder = "/cache";
    // The double compares full paths, so an entry with the folder in front is found only if the
    // screen puts the world's folder before the file name.
    social.cachedFiles = {"/cache/facebook_900.jpg"};
    Open();
    EXPECT_TRUE(Logged("bitmap NA_FBhead.png <- /cache/facebook_900.jpg"));
    online.AnswerAll();
    online.log.clear();
    social.log.clear();
    menu->OnCommand("facebook:a/b |:| NA_Avatar_Icon_2.png", "AvatarEvent");
    ASSERT_FALSE(social.log.empty());
    // A miss is still looked up under the rewritten name, with "/" turned into "_", and is then
    // followed by one download request. Once the file is in the cache, the answer finds it under
    // the very same path.
    EXPECT_EQ(social.log.front(), "bitmap NA_Avatar_Icon_2.png <- /cache/facebook_a_b.jpg (missing)");
    ASSERT_EQ(online.log.size(), 1u);
    online.answers["81"][0]["response"]["User"]["facebook:a/b"] = Json::Value(Json::objectValue);
    social.cachedFiles.insert("/cache/facebook_a_b.jpg");
    social.log.clear();
    online.AnswerAll();
    EXPECT_TRUE(Logged("bitmap NA_Avatar_Icon_2.png <- /cache/facebook_a_b.jpg"));
}

TEST_F(SocialScreen, TheLogInAnswerRewardsRestartsOrRefreshes) {
    // The bonus box, then the list again.
    online.answers["96"][0]["response"]["isFirst"] = true;
    // Both flags together bring up the bonus box: this is the first log-in and a reward comes with
    // it.
    online.answers["96"][0]["response"]["isReward"] = true;
    Open(2);
    online.AnswerAll();
    traces.clear();
    menu->OnCommand("btnFacebookPressed", "LeaderBoard");
    EXPECT_TRUE(Logged("sound ev_sfx_menu_select"));
    EXPECT_TRUE(Logged("social log-in"));
    ASSERT_TRUE(online.IsWaiting(96));
    EXPECT_EQ(menu->PendingRequests(), 1);
    // Compared as a difference, because the number of ended log-ins before this point is not what
    // is being tested; the answer must add exactly one.
    const int32_t ends = online.socialLoginEnds;
    online.Answer(96);
    EXPECT_TRUE(BoxShown());
    EXPECT_EQ(online.socialLoginEnds, ends + 1);
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    EXPECT_EQ(Calls("QJ_ResetFriendList").size(), 1u);
    EXPECT_TRUE(online.IsWaiting(93));
    // The log-in may have brought new friends, so the list is cleared and read from offset 0
    // again, not continued from the last page.
    EXPECT_EQ(online.paramsLog.back()["offset"].asInt(), 0);

    // Another account's save: from the main menu the next frame restarts.
    online.answers["96"][0]["response"]["isFirst"] = false;
    // Makes the double serve its answers for each opcode from the beginning again, so that the
    // edited answer to 96 is the one given next.
    online.usedAnswers.clear();
    online.answers["96"][0]["response"]["isNeedReload"] = true;
    // The screen that the restart will go to. Its type, 0, is what the last check finds on top,
    // one frame after the answer.
    social.loadingScreen = new menutest::StubState(0);
    online.AnswerAll();
    menu->OnCommand("btnFacebookPressed", "LeaderBoard");
    online.Answer(96);
    EXPECT_TRUE(Logged("online reset"));
    EXPECT_TRUE(Logged("take server copy"));
    EXPECT_EQ(menu->PendingAction(), GS_Social::kActionRestart);
    EXPECT_EQ(TopTypeAfter(1), 0);
}

TEST_F(SocialScreen, InvitingWithoutFacebookAsksToLogInFirst) {
    Open(3);
    online.AnswerAll();
    online.log.clear();
    menu->OnCommand("btnAddFriendPressed", "LeaderBoard");
    ASSERT_TRUE(CSystemPopupManager::GetInstance()->IsLogInShown());
    // Button 1 refuses and must send nothing, while button 0 accepts and starts the log-in. The
    // second tap shows that a refusal does not block asking again.
    CSystemPopupManager::GetInstance()->CloseLogIn(1);
    EXPECT_TRUE(online.log.empty());
    menu->OnCommand("btnAddFriendPressed", "LeaderBoard");
    CSystemPopupManager::GetInstance()->CloseLogIn(0);
    EXPECT_EQ(online.log, (std::vector<int32_t>{96}));
    EXPECT_TRUE(Logged("social log-in"));
    // Logged in, the invitation goes out.
    online.AnswerAll();
    // The double does not change its log-in state by itself, so the test sets it here; with it
    // set, the same button sends the invitation, request 84, directly.
    social.facebook = true;
    online.log.clear();
    menu->OnCommand("btnAddFriendPressed", "LeaderBoard");
    EXPECT_EQ(online.log, (std::vector<int32_t>{84}));
}

TEST_F(SocialScreen, TheLogOutForgetsTheImportAndReadsTheListsAgain) {
    social.facebook = true;
    social.lastImport = social.now;
    Open(3);
    online.AnswerAll();
    // Set before the answer to 77 arrives, because the screen reads the log-in state again when it
    // handles that answer.
    social.facebook = false;
    traces.clear();
    menu->OnCommand("btnlogoutPressed", "LeaderBoard");
    ASSERT_TRUE(online.IsWaiting(77));
    online.Answer(77);
    // With the import time at 0, the next log-in finds the import due, however recent the last one
    // was for the account just left.
    EXPECT_TRUE(Logged("import time 0"));
    EXPECT_EQ(Calls("QJ_SetFBLoginState"), (std::vector<std::string>{"QJ_SetFBLoginState(false)"}));
    EXPECT_EQ(Text(menu, "LeaderBoard.txt.txt_Note"),
              "Connect to share your progress with your friends.");
    EXPECT_EQ(Calls("QJ_ResetFriendList").size(), 1u);
    // The old rows go at once, before the new page is in, so friends of the account that was
    // logged out are not kept on the screen.
    EXPECT_TRUE(menu->Friends().empty());
    EXPECT_TRUE(online.IsWaiting(93));

    // Logged in again, the screen no longer asks the player to connect.
    online.AnswerAll();
    menu->OnCommand("btnFacebookPressed", "LeaderBoard");
    ASSERT_TRUE(online.IsWaiting(96));
    social.facebook = true;
    online.Answer(96);
    // Only the last call counts: the traces were not cleared after the log-out, so its "false" is
    // still in the list.
    EXPECT_EQ(Calls("QJ_SetFBLoginState").back(), "QJ_SetFBLoginState(true)");
    EXPECT_EQ(Text(menu, "LeaderBoard.txt.txt_Note"), "");
}

// The entry's lists answered, then the background mailbox fetch of the
// next frame answered too.
class SocialMailbox : public SocialScreen {
protected:
    // The mailbox request does not exist until the frame after the lists are in, which is why the
    // steps come in this order. Traces and the world's log are cleared at the end, so tests see
    // only their own effects; the request log is kept, and tests that count requests clear it
    // themselves.
    GS_Social* OpenWithMailbox() {
        Open(3);
        online.AnswerAll();
        CStateMachine::GetGlobal().Update(33);
        EXPECT_TRUE(online.Answer(94));
        traces.clear();
        social.log.clear();
        return menu;
    }
    static std::string Inventory(const Json::Value& save) { return save.toStyledString(); }
};

TEST_F(SocialMailbox, RowsAreParsedOnceShownWithTheBadgeAndTheTimeCut) {
    OpenWithMailbox();
    ASSERT_EQ(menu->Mailbox().size(), 4u);
    CStateMachine::GetGlobal().Update(33);
    // The badge is brought up to date by a frame, not by the answer itself, so the test runs one
    // before looking at it.
    EXPECT_TRUE(At(menu, "LeaderBoard.btnMail.Icon_1").isVisible());
    EXPECT_EQ(Text(menu, "LeaderBoard.btnMail.Icon_1.AUTOSIZE_txt"), "4");
    const size_t requests = online.log.size();
    menu->OnCommand("btnMailPressed", "LeaderBoard");
    EXPECT_EQ(online.log.size(), requests) << "held rows are shown without a request";
    // A gift row carries the name of its item as well as its text, while the friend request leaves
    // the item empty and differs in the type value that follows the text.
    EXPECT_EQ(Calls("QJ_PushMail"),
              (std::vector<std::string>{
                  "QJ_PushMail(M1, facebook:102, ben, Gift, 2026-12-29, You received: 1 Coin  1 "
                  "Coin , 0, Cash, 1)",
                  "QJ_PushMail(M2, facebook:103, Cleo, Gift, 2026-12, You received: 1 Arena key , "
                  "0, Arena_portoal_key, 1)",
                  "QJ_PushMail(M6, facebook:106, fay, Gift, 2026-12-27, You received: 1 Battery , "
                  "0, Battery, 1)",
                  "QJ_PushMail(R1, facebook:110, ida, Friend request, 2026-12-26, wants to be your "
                  "friend., 1, , 0)"}));
    EXPECT_EQ(Calls("QJ_ShowMailBox").size(), 1u);
    // The same answer again adds nothing; new rows go in front.
    online.answers["94"][0]["response"]["FriendRequestList"].append(
        online.answers["94"][0]["response"]["FriendRequestList"][0]);
    // The appended entry is a copy of the first request, so only this new id tells it apart.
    // Parsing the whole answer again must return that one row and skip the ids already held.
    online.answers["94"][0]["response"]["FriendRequestList"][2]["MessageId"] = "R9";
    menu->SetListsBusy(false);
    CStateMachine::GetGlobal().Update(33);  // nothing due
    EXPECT_FALSE(online.IsWaiting(94));
    COnlineResponse again;
    again.opcode = 94;
    again.extra = menu;
    again.response = online.answers["94"][0]["response"];
    std::vector<MailRecord> rows = menu->ParseMailbox(again.response);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].messageId, "R9");
}

TEST_F(SocialMailbox, AnEmptyMailboxIsFetchedAndShowsItsTip) {
    online.answers["94"][0]["response"] = Json::Value(Json::objectValue);
    OpenWithMailbox();
    CStateMachine::GetGlobal().Update(33);
    EXPECT_FALSE(At(menu, "LeaderBoard.btnMail.Icon_1").isVisible());
    menu->OnCommand("btnMailPressed", "LeaderBoard");
    // With no rows held, the button has to ask the server, whereas held rows are shown without a
    // request. The player is waiting for this fetch, so it raises the popup, unlike the one made
    // in the background.
    ASSERT_TRUE(online.IsWaiting(94));
    EXPECT_TRUE(Waiting());
    online.Answer(94);
    EXPECT_EQ(Calls("QJ_ShowMailBoxTip"),
              (std::vector<std::string>{"QJ_ShowMailBoxTip(Your mailbox is empty.)"}));
}

TEST_F(SocialMailbox, AcceptingCreditsTheRowsGiftOnceThenRemovesEveryRowOfItsId) {
    // Each row starts from 100 coins and 4 keys and shows one way of crediting: M1 raises the
    // coins to 101, M2 raises "s_key" to 5, and M6 goes through the world's grant, which puts one
    // Battery under "items" and is followed by a second write of the save.
    const struct {
        const char* id;
        const char* inventoryAfter;  // "_inventory" after, compact
        const char* goodsAfter;      // "_go" after, compact
        std::vector<std::string> log;
    } rows[] = {
        {"M1",
         R"({"coins":101})",
         R"({"s_key":4})",
         {"save written", "store goods", "store inventory", "collections", "coins 101"}},
        {"M2",
         R"({"coins":100})",
         R"({"s_key":5})",
         {"save written", "store goods", "store inventory", "collections", "coins 100"}},
        {"M6",
         R"({"coins":100,"items":{"Battery":1}})",
         R"({"s_key":4})",
         {"save written", "grant Battery 1", "save written", "store goods", "store inventory",
          "collections", "coins 100"}},
    };
    for (const auto& row : rows) {
        // The save is rebuilt for every row: it also records which gifts were credited, and the
        // balances have to start from the same numbers each time.
        social.save = Json::Value(Json::objectValue);
        social.save["_inventory"]["coins"] = 100;
        social.save["_go"]["s_key"] = 4;
        OpenWithMailbox();
        menu->OnCommand((std::string(row.id) + " |:| 0").c_str(), "MailAcceptEvent");
        ASSERT_TRUE(online.IsWaiting(23)) << row.id;
        EXPECT_EQ(online.paramsLog.back()["msgid"].asString(), row.id);
        online.Answer(23);
        Json::StreamWriterBuilder compact;
        // An empty indentation writes the document on one line without blanks, and JsonCpp orders
        // object members by key, so the text can be compared as a whole.
        compact["indentation"] = "";
        EXPECT_EQ(Json::writeString(compact, social.save["_inventory"]), row.inventoryAfter)
            << row.id;
        EXPECT_EQ(Json::writeString(compact, social.save["_go"]), row.goodsAfter) << row.id;
        EXPECT_EQ(social.log, row.log) << row.id;
        EXPECT_EQ(menu->Mailbox().size(), 3u);
        EXPECT_EQ(Calls("QJ_HideMessage").size(), 1u);
        EXPECT_EQ(Calls("QJ_ResetMailBox").size(), 1u);
        // The same answer delivered twice finds no row to credit again.
        COnlineResponse twice;
        twice.opcode = 23;
        twice.extra = menu;
        // The answer identifies the row by the message id among the request's own parameters. The
        // row left the mailbox with the first answer, so this second one finds nothing to credit.
        twice.params["msgid"] = row.id;
        // A full copy of the document, so later changes to the save do not alter what it is
        // compared with.
        const Json::Value before = social.save;
        menu->OnOnlineResponse(twice);
        EXPECT_EQ(social.save["_inventory"], before["_inventory"]);
        EXPECT_EQ(social.save["_go"], before["_go"]);
        CStateMachine::GetGlobal().PopState();
        CMenuBase::ScreenTrail().pop_back();
        CStateMachine::GetGlobal().Update(0);
    }
}

TEST_F(SocialMailbox, RowActionsByTypeAndTheMessagePopup) {
    // No server gift: its reward box would hold the close buttons.
    online.answers["67"][0]["response"] = Json::Value(Json::objectValue);
    OpenWithMailbox();
    online.log.clear();
    online.paramsLog.clear();
    // The number after the separator selects the request: type 1 accepts with 68 and deletes with
    // 70, type 0 deletes with 64, and the unknown type 7 sends nothing. With the popup's own
    // delete that makes four requests, not five.
    menu->OnCommand("R1 |:| 1", "MailAcceptEvent");
    menu->OnCommand("R1 |:| 1", "MailDeleteEvent");
    menu->OnCommand("M1 |:| 0", "MailDeleteEvent");
    menu->OnCommand("M1 |:| 7", "MailDeleteEvent");
    swf::CharacterHandle message = At(menu, "Message");
    // The message popup keeps the mail it shows in its own movie members, and its delete button
    // reads the id and type from there. Here the type is the word "gift", not a number.
    message.setMember(swf::SwfString("mailId"), swf::ASValue::string("M2"));
    message.setMember(swf::SwfString("mailType"), swf::ASValue::string("gift"));
    menu->OnCommand("btnDeletePressed", "Message");
    EXPECT_EQ(Calls("QJ_HideMessage").size(), 1u);
    EXPECT_EQ(online.log, (std::vector<int32_t>{68, 70, 64, 64}));
    EXPECT_EQ(online.paramsLog[0]["request_id"].asString(), "R1");
    EXPECT_EQ(online.paramsLog[3]["msgid"].asString(), "M2");
    EXPECT_EQ(menu->PendingRequests(), 4);
    online.AnswerAll();
    EXPECT_FALSE(Waiting());
    // Four rows less R1, M1 and M2 leave M6. R1 was both accepted and deleted, so the second of
    // its answers meets a row that is already gone.
    ASSERT_EQ(menu->Mailbox().size(), 1u);
    EXPECT_EQ(menu->Mailbox()[0].messageId, "M6");
    // The mailbox's X empties it and closes the screen like its own X.
    menu->OnCommand("btnXPressed", "MailBox");
    // Emptying the held rows means that the next press of the mail button would have to fetch them
    // again.
    EXPECT_TRUE(menu->Mailbox().empty());
    EXPECT_EQ(menu->DeferredAction(), GS_Social::kActionLeave);
}

TEST_F(SocialMailbox, AnAcceptAnsweredWhileCoveredIsStillCredited) {
    social.save["_inventory"]["coins"] = 7;
    OpenWithMailbox();
    menu->OnCommand("M1 |:| 0", "MailAcceptEvent");
    Push(new menutest::StubState(6));
    online.Answer(23);
    // The server has already accepted the message, so the credit cannot depend on the screen being
    // on top: 7 coins become 8, the row goes and the popup comes down. Only drawing may wait.
    EXPECT_EQ(social.save["_inventory"]["coins"].asInt(), 8);
    EXPECT_EQ(menu->Mailbox().size(), 3u);
    EXPECT_EQ(menu->PendingRequests(), 0);
    EXPECT_FALSE(Waiting());
}

TEST_F(SocialMailbox, AGiftSentWhileCoveredUpdatesItsListsAndRedrawsOnResume) {
    OpenWithMailbox();
    // Item_0 is the top row, Cleo, so the gift goes to facebook:103.
    menu->OnCommand("btnGift_1Pressed", "Item_0");
    swf::CharacterHandle root = menu->GetMovie()->GetPlayer()->getRootHandle();
    swf::ASValue manager = root.getMember(swf::SwfString("global_giftManager"));
    ASSERT_NE(manager.getObject(), nullptr);
    // Does what a tap on a gift does in the movie: the send button reads its choice from this
    // member.
    manager.getObject()->setMemberByName(swf::SwfString("selectGift"),
                                         swf::ASValue::string("Arena_portoal_key"));
    // Lets go of the reference this value holds on the movie's object, before the movie itself can
    // go away.
    manager.dropRefs();
    menu->OnCommand("btnSendPressed", "Gift");
    ASSERT_TRUE(online.IsWaiting(22));
    Push(new menutest::StubState(6));
    traces.clear();
    online.Answer(22);
    // The server sent it: the lists and the push follow while covered,
    // the movie waits.
    ASSERT_EQ(menu->GiftItems().size(), 1u);
    // The gift that was sent has left the list and the Battery remains. The receiver is added
    // after facebook:104, whom the server's own list had already marked.
    EXPECT_EQ(menu->GiftItems()[0].itemId, "13");
    EXPECT_EQ(menu->GiftedUsers(),
              (std::vector<std::string>{"facebook:104", "facebook:103"}));
    EXPECT_TRUE(Logged(R"(push 103 0 {"aps":{"alert":{"body":"Gift message!"}},"type":"gift"})"));
    EXPECT_EQ(menu->PendingRequests(), 0);
    EXPECT_FALSE(Waiting());
    EXPECT_TRUE(Calls("QJ_HideGiftBox").empty());
    CStateMachine::GetGlobal().PopState();
    CMenuBase::ScreenTrail().pop_back();
    // On resume the screen catches up with what it held back: the gift box is hidden and Cleo's
    // row is drawn again, now without a gift button.
    CStateMachine::GetGlobal().Update(0);
    EXPECT_EQ(Calls("QJ_HideGiftBox").size(), 1u);
    EXPECT_EQ(Calls("QJ_PushFriend(facebook:103"),
              (std::vector<std::string>{"QJ_PushFriend(facebook:103, Cleo, 400, false)"}));
    // The gift box offers only what is left.
    traces.clear();
    menu->OnCommand("btnGift_1Pressed", "Item_0");
    EXPECT_EQ(Calls("QJ_PushGift"), std::vector<std::string>{"QJ_PushGift(Battery, Battery, )"});
}

TEST_F(SocialMailbox, ADroppedBackgroundAnswerLeavesTheCloseButtonsWorking) {
    online.answers["67"][0]["response"] = Json::Value(Json::objectValue);
    Open(3);
    online.AnswerAll();
    CStateMachine::GetGlobal().Update(33);
    ASSERT_TRUE(online.IsWaiting(94));
    COnlineResponse stale;
    stale.opcode = 94;
    stale.extra = menu;
    // The first extra answer uses up the count of the mailbox request that is still out. The
    // second would take it below zero, and a count that is not exactly 0 would keep the lists busy
    // and the X button dead.
    menu->OnMailboxResponse(stale);  // the real one is still out
    menu->OnMailboxResponse(stale);  // one too many
    EXPECT_FALSE(menu->ListsBusy());
    menu->OnCommand("btnXPressed", "LeaderBoard");
    EXPECT_EQ(menu->DeferredAction(), GS_Social::kActionLeave);
}

TEST_F(SocialMailbox, GiftsAreListedSentOnceAndPushedToTheReceiversOwnAccount) {
    OpenWithMailbox();
    // "_gil": 17 and 13 counted above 0 and known; "_giu" marks dan.
    ASSERT_EQ(menu->GiftItems().size(), 2u);
    EXPECT_EQ(menu->GiftItems()[0].itemId, "13");
    EXPECT_EQ(menu->GiftItems()[1].title, "Arena key");
    EXPECT_EQ(Calls("QJ_PushFriend"), std::vector<std::string>{});
    EXPECT_EQ(menu->GiftedUsers(), (std::vector<std::string>{"facebook:104"}));
    menu->OnCommand("btnGift_1Pressed", "Item_0");
    EXPECT_EQ(Calls("QJ_PushGift"),
              (std::vector<std::string>{"QJ_PushGift(Battery, Battery, )",
                                        "QJ_PushGift(Arena_portoal_key, Arena key, )"}));
    EXPECT_EQ(Calls("QJ_ShowGiftBox"), (std::vector<std::string>{"QJ_ShowGiftBox(facebook:103)"}));
    // Nothing chosen yet.
    online.log.clear();
    menu->OnCommand("btnSendPressed", "Gift");
    EXPECT_TRUE(online.log.empty());
    // A missing choice is reported in the movie's own small box, not through the system popup, and
    // the gift box stays usable behind it.
    EXPECT_TRUE(At(menu, "ConfirmBox_1").isVisible());
    EXPECT_EQ(Text(menu, "ConfirmBox_1.bar._txt"), "Click to select one gift");
    swf::CharacterHandle root = menu->GetMovie()->GetPlayer()->getRootHandle();
    swf::ASValue manager = root.getMember(swf::SwfString("global_giftManager"));
    ASSERT_NE(manager.getObject(), nullptr);
    manager.getObject()->setMemberByName(swf::SwfString("selectGift"),
                                         swf::ASValue::string("Arena_portoal_key"));
    manager.dropRefs();
    menu->OnCommand("btnSendPressed", "Gift");
    ASSERT_EQ(online.log, (std::vector<int32_t>{22}));
    // A failed send lets the next tap try again.
    online.Answer(22, -10008);
    // The failure has to release the guard against double taps, or the player could not send
    // another gift from this screen.
    menu->OnCommand("btnSendPressed", "Gift");
    ASSERT_EQ(online.log, (std::vector<int32_t>{22, 22}));
    // The tap repeated while the send is out sends nothing more.
    menu->OnCommand("btnSendPressed", "Gift");
    menu->OnCommand("btnSendPressed", "Gift");
    ASSERT_EQ(online.log, (std::vector<int32_t>{22, 22}));
    // Item id 17 belongs to the Arena key, the second of the two gifts. It is sent as an array,
    // and the receiver goes out with the full credential, while the push further down uses only
    // the part after the colon.
    EXPECT_EQ(online.paramsLog.back()["id"][0].asString(), "17");
    EXPECT_EQ(online.paramsLog.back()["credential"].asString(), "facebook:103");
    traces.clear();
    online.Answer(22);
    ASSERT_EQ(menu->GiftItems().size(), 1u);
    EXPECT_EQ(menu->GiftItems()[0].itemId, "13");
    EXPECT_EQ(Calls("QJ_PushFriend(facebook:103"),
              (std::vector<std::string>{"QJ_PushFriend(facebook:103, Cleo, 400, false)"}));
    EXPECT_EQ(Calls("QJ_ResetFriendList").size(), 1u);
    EXPECT_TRUE(Logged(R"(push 103 0 {"aps":{"alert":{"body":"Gift message!"}},"type":"gift"})"));
    // Guards the exact text of the payload: a stray blank or a changed field order in length would
    // show here as a number other than 56.
    EXPECT_EQ(GS_Social::GiftPushPayload().size(), 56u);
}

TEST_F(SocialMailbox, ServerGiftsArePresentedOneAtATimeAndCreditedOnceClaimed) {
    social.save["_inventory"]["coins"] = 10;
    OpenWithMailbox();
    // Types 2 and 3 only, and a message id once.
    ASSERT_EQ(menu->GiftMessages().size(), 2u);
    EXPECT_EQ(menu->GiftMessages()[1].messageId, "S3");
    // The answer only queues the gifts. A frame takes the first of them and opens the reward box,
    // so without this update nothing is being presented yet.
    CStateMachine::GetGlobal().Update(33);
    ASSERT_TRUE(menu->GiftPresenting());
    EXPECT_TRUE(At(menu, "Reward").isVisible());
    EXPECT_EQ(Text(menu, "Reward.Reward_bar.Item._txt"), "0");
    EXPECT_EQ(At(menu, "Reward.Reward_bar.Item.ItemIcon").getCurrentFrame(), 2);
    // The close button waits for the claim.
    menu->OnCommand("btnXPressed", "LeaderBoard");
    EXPECT_EQ(menu->DeferredAction(), 0);
    online.log.clear();
    menu->OnCommand("btnClaimPressed", "Reward");
    EXPECT_FALSE(At(menu, "Reward").isVisible());
    ASSERT_EQ(online.log, (std::vector<int32_t>{52}));
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    EXPECT_EQ(Json::writeString(compact, online.paramsLog.back()["item"]),
              R"({"Hyper_Potion":"12","Tarrow_Points":"81"})");
    // A failed claim keeps the gift for another try.
    online.Answer(52, -10008);
    EXPECT_TRUE(BoxShown());
    // The gift counts as presented until the error box is closed, which keeps the next frame from
    // opening the reward box over it. After that, a frame offers the same gift again.
    EXPECT_TRUE(menu->GiftPresenting());
    EXPECT_EQ(social.save["_inventory"]["coins"].asInt(), 10);
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    EXPECT_FALSE(menu->GiftPresenting());
    CStateMachine::GetGlobal().Update(33);
    menu->OnCommand("btnClaimPressed", "Reward");
    online.Answer(52);
    // 500 coins and 2 potions; the potion of value 0 and the unknown name
    // credit nothing.
    EXPECT_EQ(social.save["_inventory"]["coins"].asInt(), 510);
    // The credit happens on the answer, not on the tap: 10 coins stayed 10 after the failed claim
    // and become 510 now.
    EXPECT_EQ(social.save["_go"]["s_potion"].asInt(), 2);
    EXPECT_TRUE(Logged("track GS_Social::CCGiftOnlineAddCallback"));
    ASSERT_EQ(menu->GiftMessages().size(), 1u);
    CStateMachine::GetGlobal().Update(33);
    EXPECT_TRUE(menu->GiftPresenting());
    EXPECT_EQ(Text(menu, "Reward.Reward_bar.Item._txt"), "1");
}

// A gift credited once is recorded in the save with its credit: listed
// again, by the next screen on the same save (a restart) or a later fetch,
// it is neither shown nor credited again.
TEST_F(SocialMailbox, AGiftCreditedOnceIsNeitherListedNorCreditedAgain) {
    social.save = Json::Value(Json::objectValue);
    social.save["_inventory"]["coins"] = 100;
    OpenWithMailbox();
    ASSERT_FALSE(menu->GiftMessages().empty());
    // Copied as text, because the message leaves the queue once it is claimed and the id is needed
    // for the checks on the second screen.
    const std::string serverGift = menu->GiftMessages()[0].messageId;
    menu->OnCommand("M1 |:| 0", "MailAcceptEvent");
    online.Answer(23);
    EXPECT_EQ(social.save["_inventory"]["coins"].asInt(), 101);
    CStateMachine::GetGlobal().Update(33);
    ASSERT_TRUE(menu->GiftPresenting());
    menu->OnCommand("btnClaimPressed", "Reward");
    online.Answer(52);
    const int32_t coins = social.save["_inventory"]["coins"].asInt();
    EXPECT_EQ(coins, 601);
    // Both kinds of gift, the accepted mail and the claimed server gift, share one record in the
    // save, in the order in which they were credited.
    Json::Value credited(Json::arrayValue);
    credited.append("M1");
    credited.append(serverGift);
    EXPECT_EQ(social.save["_gmc"], credited);
    CStateMachine::GetGlobal().PopState();
    CMenuBase::ScreenTrail().pop_back();
    CStateMachine::GetGlobal().Update(0);

    // A new screen holds no memory of the first one, so only the record in the save can keep M1
    // and the server gift out of its lists.
    OpenWithMailbox();
    for (const MailRecord& row : menu->Mailbox()) {
        EXPECT_NE(row.messageId, "M1");
    }
    EXPECT_EQ(menu->Mailbox().size(), 3u);
    for (const MailRecord& message : menu->GiftMessages()) {
        EXPECT_NE(message.messageId, serverGift);
    }
    // A row held while its id was credited elsewhere (the save says so)
    // gets no credit when the server accepts it.
    social.save["_gmc"].append("M2");
    // The save was changed after the rows were read, so M2 is still shown and its accept is still
    // sent. The record must therefore be checked again at the moment of crediting, not only when
    // the mailbox is parsed.
    const Json::Value before = social.save;
    menu->OnCommand("M2 |:| 0", "MailAcceptEvent");
    ASSERT_TRUE(online.IsWaiting(23));
    online.Answer(23);
    EXPECT_EQ(social.save["_go"], before["_go"]);
    EXPECT_EQ(social.save["_inventory"], before["_inventory"]);
    EXPECT_TRUE(Logged("track GS_Social::GiftAlreadyCredited"));
}

TEST_F(SocialMailbox, ATranslationWithOtherConversionsShowsItsTextId) {
    // A language file is outside input: "%n" or a number where a text goes
    // would write or read through garbage.
    std::vector<kqtools::TextSection> sections = menutest::EnglishTexts();
    // Edited by reference and installed before the screen opens, because a mail's body is
    // formatted once, when its row is parsed.
    for (kqtools::TextSection& section : sections) {
        for (auto& [id, text] : section.strings) {
            if (id == "UI_MailBox_Gift_Tips") {
                // The conversions of a translated text must agree with the arguments the code
                // passes. Where they differ, in kind or in number, the text's id is shown instead
                // and the text is never used as a format.
                text = "%d gifts%n";
            } else if (id == "UI_Social_FriendProgress") {
                text = "%s %s %s";
            }
        }
    }
    UseTexts(sections, 0);
    OpenWithMailbox();
    ASSERT_FALSE(menu->Mailbox().empty());
    EXPECT_EQ(menu->Mailbox()[0].body, "UI_MailBox_Gift_Tips");
    menu->OnCommand("facebook:103 |:| Item_0", "FriendInfoEvent");
    online.Answer(15);
    EXPECT_EQ(
        Calls("QJ_ShowUserInfobox"),
        (std::vector<std::string>{"QJ_ShowUserInfobox(Cleo, 400, 250, UI_Social_FriendProgress)"}));
}

TEST_F(SocialScreen, AnAcknowledgedGiftNotificationOpensTheMailboxOnResume) {
    Open(3);
    online.AnswerAll();
    Push(new menutest::StubState(6));
    // Set while the screen is covered, so it is noticed only on the way back to the top.
    social.giftReceived = true;
    online.log.clear();
    CStateMachine::GetGlobal().PopState();
    CMenuBase::ScreenTrail().pop_back();
    CStateMachine::GetGlobal().Update(0);
    // The resume's own fetch first, then the frame's background one.
    EXPECT_EQ(online.log, (std::vector<int32_t>{94, 94}));
    // Two mailbox requests are out but only the resume's own one counts towards the waiting popup;
    // the background one belongs to the service count.
    EXPECT_EQ(menu->PendingRequests(), 1);
    online.Answer(94);
    EXPECT_EQ(Calls("QJ_PushMail").size(), 4u);
}

TEST(SocialFriendRecord, LevelsChaptersAndTheEventSeparator) {
    // The level is the experience divided by 10, dropping the remainder towards zero: 1234 gives
    // 123 and -15 gives -1. A number in quotes is read as well, 1e12 is first limited to
    // 2147483647 and so gives 214748364, and null or an array counts as 0.
    const struct {
        const char* xp;
        int32_t level;
    } levels[] = {{"1234", 123},       {"-15", -1}, {"9", 0},  {"\"77\"", 7},
                  {"1e12", 214748364}, {"null", 0}, {"[1]", 0}};
    for (const auto& row : levels) {
        Json::Value entry(Json::objectValue);
        Json::CharReaderBuilder builder;
        std::string errors;
        // Parsed from JSON text so that each value arrives with the type the server could send,
        // which the quoted, null and array cases depend on.
        std::istringstream in(row.xp);
        ASSERT_TRUE(Json::parseFromStream(builder, in, &entry["Xp"], &errors)) << row.xp;
        EXPECT_EQ(FriendLevel(entry), row.level) << row.xp;
    }
    // The first two characters are skipped without being checked, which is why "XY-3" gives -3. A
    // code that is too short or has no number after them gives 0.
    const struct {
        const char* chapter;
        int32_t number;
    } chapters[] = {{"CH12", 12}, {"CH", 0}, {"CHx", 0}, {"", 0}, {"XY-3", -3}, {"C", 0}};
    for (const auto& row : chapters) {
        EXPECT_EQ(ChapterNumber(row.chapter), row.number) << row.chapter;
    }
    std::string first;
    std::string second;
    // Splits at the first separator only; a later one stays in the second part as plain text.
    SplitEvent("facebook:1 |:| NA_Avatar_Icon_2.png |:| x", first, second);
    EXPECT_EQ(first, "facebook:1");
    EXPECT_EQ(second, "NA_Avatar_Icon_2.png |:| x");
    // Without its blanks the separator is not recognised: the whole text goes to the first part,
    // and the second is emptied, not left at its value from the previous call.
    SplitEvent("facebook:1|:|x", first, second);
    EXPECT_EQ(first, "facebook:1|:|x");
    EXPECT_EQ(second, "");
}

}  // namespace
