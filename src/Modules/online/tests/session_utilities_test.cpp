// The session utilities: device facts and language tags as tables, the
// date text, the server clock on a clock the test moves, the CRM pointcuts'
// arguments and the file logger's lines.
#include "session_utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "crm/crm_manager.h"
#include "kqf/thread.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

// The class follows from the larger side divided by the smaller. 1024x768 is 1.33 and an Ipad,
// 960x640 is 1.5 and an Iphone4, 1136x640 is 1.775 and an Iphone5. The rows over 100 pin the
// limits: 1.34 is still an Ipad and 1.35 no longer is, while 1.51 is already past the Iphone4. A
// smaller side of zero has no ratio and must still give Ipad.
TEST(SessionUtilities, DeviceClassesAndLanguageIndices) {
    const struct {
        int32_t larger;
        int32_t smaller;
        const char* name;
    } screens[] = {{1136, 640, "Iphone5"}, {960, 640, "Iphone4"}, {1024, 768, "Ipad"},
                   {134, 100, "Ipad"},     {135, 100, "Iphone4"}, {151, 100, "Iphone5"},
                   {640, 0, "Ipad"}};
    for (const auto& row : screens) {
        SCOPED_TRACE(std::to_string(row.larger) + "x" + std::to_string(row.smaller));
        EXPECT_EQ(DeviceClassForScreen(row.larger, row.smaller), row.name);
    }
    // Two letters choose the language in either case, so "EN" is 0 and "pt-BR" is 5. Chinese needs
    // more of the tag: "zh-Hant" in any case is 14, and the shorter "zh-Han" falls back to 8 like
    // "zh-Hans". Words such as "none", languages outside the table, a single letter and the empty
    // tag give -1.
    const struct {
        const char* tag;
        int32_t index;
    } tags[] = {{"zh-Hant-TW", 14}, {"zh-Hans", 8}, {"zh-hant", 14}, {"zh-Han", 8},
                {"pt-BR", 5},       {"none", -1},   {"NONE", -1},    {"nl", -1},
                {"EN", 0},          {"e", -1},      {"", -1},        {"id-ID", 13}};
    for (const auto& row : tags) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(LanguageIndexForTag(row.tag), row.index);
    }
    // The setting holds two tags parted by a space. Reading the second would give 0, and losing
    // the script part of the first would give 8.
    platform::SetSetting("locale.preferredLanguages", "zh-Hant-TW en");
    EXPECT_EQ(GetDeviceLanguageIndex(), 14) << "the whole first tag, not its two letters";
    // Settings outlive a test, so the language set here has to be taken back before another test
    // reads it.
    platform::ResetSettings();
}

// std::tm counts years from 1900 and months from 0, so 114 and 4 must come out as 2014 and 05. The
// single-digit day, hour, minute and second each get a leading zero.
TEST(SessionUtilities, DatesArePaddedAndYearsWhole) {
    std::tm time{};
    time.tm_year = 114;
    time.tm_mon = 4;
    time.tm_mday = 3;
    time.tm_hour = 7;
    time.tm_min = 5;
    time.tm_sec = 9;
    EXPECT_EQ(FormatDateTime(time), "20140503 07:05:09");
    time.tm_hour = time.tm_min = time.tm_sec = 0;
    // 10445 years after 1900 is the year 12345. All five digits must be written, followed by 12
    // and 31, which gives "123451231" for the date.
    time.tm_year = 12345 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 31;
    EXPECT_EQ(FormatDateTime(time), "123451231 00:00:00");
}

// The clock is handed over as a plain function pointer, which can carry no state, so the time it
// reports lives in this variable.
int64_t gSessionClockMs = 0;
int64_t SessionClock() {
    return gSessionClockMs;
}

// The time since the sync is taken in milliseconds and only then cut to seconds. The sync falls at
// 5999, so 6998 is 999 ms later and adds nothing, and 8000 is 2001 ms later and adds 2. Cutting
// both clock values to seconds first would give 1 and 3 instead.
TEST(SessionUtilities, ServerTimeCountsFromTheLastSync) {
    kqf::SetMillisecondSource(&SessionClock);
    gSessionClockMs = 5999;
    EXPECT_EQ(GetServerTime(), 5) << "before a sync, the seconds since start";
    RecordServerTimeSync(1400000000);
    gSessionClockMs = 6998;
    EXPECT_EQ(GetServerTime(), 1400000000);
    gSessionClockMs = 8000;
    EXPECT_EQ(GetServerTime(), 1400000002);
    // The recorded time and the clock are shared by the whole program, so both are put back for
    // the tests that follow.
    RecordServerTimeSync(0);
    kqf::SetMillisecondSource(nullptr);
}

// The calls run through three states in order: no manager, a manager not yet initialised, and a
// working one. Only calls made in the last state may leave a trigger in the manager's record.
TEST(SessionUtilities, PointcutsCarryTheirRowsArguments) {
    TrackItemUse("medkit");  // no manager: nothing happens
    auto crm = std::make_shared<CrmManager>();
    CrmManager::SetInstance(crm);
    TrackLaunch(true, false);  // refused before the manager is initialised
    ASSERT_EQ(crm->Initialize(Json::Value(Json::objectValue)), 0);
    TrackLaunch(false, true);
    TrackPause();
    TrackPurchase("Coins", 3, false);
    TrackPurchase("Gems", 1, true);
    TrackResourceEmpty("Coins");
    TrackNotEnoughResources("coins", "pistol");
    TrackAcquire("pistol");
    TrackItemUse("medkit");
    TrackUnlockAchievement(7, true);
    TrackEnterSection("social");
    TrackExitSection("offline_store");
    TrackStartMission("m1");
    TrackFinishMission("m1", false);
    TrackAbortMission("m2");
    TrackUnlockMission("m3");
    std::vector<std::string> triggers;
    // The record holds other calls besides the triggers. The prefix with its trailing space is 19
    // characters long, so substr(19) leaves the trigger's name and its arguments.
    for (const std::string& call : crm->Record())
        if (call.rfind("CrmManager.Trigger ", 0) == 0)
            triggers.push_back(call.substr(19));
    // The list starts with the second launch, which shows that the refused one was not kept for
    // later. Members stand in alphabetical order because the JSON library sorts them, so
    // "first_time" comes before "trophy" although the call passes the number first. A pointcut
    // without arguments is written as null.
    EXPECT_EQ(triggers, (std::vector<std::string>{
                            R"(launch {"first_time":false,"resumed":true})",
                            "pause null",
                            R"(purchase {"item":"Coins","quantity":3,"store":"offline"})",
                            R"(purchase {"item":"Gems","quantity":1,"store":"online"})",
                            R"(resource_empty {"item":"Coins"})",
                            R"(not_enough_resources {"item":"coins","tobuy":"pistol"})",
                            R"(acquire {"item":"pistol"})",
                            R"(use {"item":"medkit"})",
                            R"(unlock_achievement {"first_time":true,"trophy":7})",
                            R"(enter_section {"section":"social"})",
                            R"(exit_section {"section":"offline_store"})",
                            R"(start_mission {"mission":"m1"})",
                            R"(finish_mission {"mission":"m1","success":false})",
                            R"(abort_mission {"mission":"m2"})",
                            R"(unlock_mission {"mission":"m3"})",
                        }));
    CrmManager::SetInstance(nullptr);
}

// A fixed frame number makes the front part of a log line predictable enough to search for.
int32_t SessionFrameCount() {
    return 42;
}

TEST(SessionUtilities, TheFileLoggerAppendsCutLinesToLogsInTheDocuments) {
    const char* tmp = std::getenv("TMPDIR");
    // The logger appends, so the folder is emptied first. Lines left by an earlier run would
    // otherwise be the first ones read below.
    const std::string root = std::string(tmp != nullptr ? tmp : "/tmp") + "/session_logger";
    (void)std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/Documents'").c_str());
    platform::SetSandboxRoot(root);
    SetLogFrameSource(&SessionFrameCount);
    // The debug variant hands back the format string itself with its placeholder unfilled.
    EXPECT_STREQ(DebugLogFormat("ignored %d", 1), "ignored %d");
    LogToFile("effects %d KB", 512);
    // This text is longer than a line may be. It is cut to 2047 characters and still ends in a
    // line of its own.
    LogToFile("%s", std::string(5000, 'x').c_str());
    std::ifstream file(GetSaveFolder() + "logs.txt");
    EXPECT_EQ(GetSaveFolder(), root + "/Documents/");
    std::string first;
    std::string second;
    ASSERT_TRUE(std::getline(file, first));
    ASSERT_TRUE(std::getline(file, second));
    // The searched text is the frame number 42 followed by the error number. It is 14 characters
    // long, so the message starts at mark + 14.
    const size_t mark = first.find(".42 errno:(0) ");
    ASSERT_NE(mark, std::string::npos) << first;
    EXPECT_EQ(first.substr(mark + 14), "effects 512 KB");
    // Without the frame number the searched text is 11 characters long, and what follows it must
    // be exactly the 2047 characters that were kept.
    EXPECT_EQ(second.substr(second.find(" errno:(0) ") + 11), std::string(2047, 'x'));
    SetLogFrameSource(nullptr);
}

// The game's answers as a test sets them.
struct FakeSessionGame final : ISessionGame {
    bool arena = false;
    int32_t screen = -1;  // -1: no current screen
    bool storeOnline = false;
    bool gangWarWanted = false;
    int32_t language = 0;
    int32_t promotionHooks = 0;

    bool IsArenaModeRunning() const override { return arena; }
    bool HasCurrentScreen() const override { return screen >= 0; }
    // Without a current screen no type matches, not even a question about type -1.
    bool IsCurrentScreenOfType(int32_t type) const override {
        return screen >= 0 && type == screen;
    }
    bool IsStoreOnline() const override { return storeOnline; }
    bool IsGangWarNotificationWanted() const override { return gangWarWanted; }
    int32_t GetCurrentLanguage() const override { return language; }
    void NotifyCurrentScreenOfPromotion() override { ++promotionHooks; }
};

// Screens 8 and 9 need the network even with the store online, so the store is not their reason.
// Screens 6 and 10 need it only while the store is offline. The arena mode decides by itself, with
// or without a screen.
TEST(SessionUtilities, TheScreensThatNeedTheNetwork) {
    struct Row {
        bool arena;
        int32_t screen;
        bool storeOnline;
        bool needed;
    };
    const Row rows[] = {
        {false, -1, false, false},                            // no current screen
        {true, -1, false, true},                              // the arena, whatever is on screen
        {true, 2, true, true},     {false, 8, true, true},    // leaderboard and arena
        {false, 9, true, true},                               // social
        {false, 6, false, true},                              // shop while the store is offline
        {false, 6, true, false},   {false, 10, false, true},  // online store
        {false, 10, true, false},  {false, 2, false, false},  // the main menu
        {false, 7, false, false},  // the skill tree sells too but needs nothing
    };
    // The session keeps using this one object, so changing its fields between rows is enough and
    // it need not be set again.
    FakeSessionGame game;
    SetSessionGame(&game);
    for (const Row& row : rows) {
        game.arena = row.arena;
        game.screen = row.screen;
        game.storeOnline = row.storeOnline;
        EXPECT_EQ(CurrentScreenNeedsNetwork(), row.needed)
            << row.arena << " " << row.screen << " " << row.storeOnline;
    }
    // The game is a local variable, so the session has to let go of it before the test ends.
    SetSessionGame(nullptr);
    EXPECT_FALSE(CurrentScreenNeedsNetwork());
}

TEST(SessionUtilities, GameAnswersFallBackWithoutTheGame) {
    SetSessionGame(nullptr);
    EXPECT_EQ(GetCurrentLanguage(), 0);
    EXPECT_FALSE(IsGangWarNotificationWanted());
    // The flag is cleared first, so that finding it set afterwards can only come from the
    // notification.
    SetPromotionPending(false);
    OnPromotionNotification("promo", "coins");
    EXPECT_TRUE(IsPromotionPending());

    FakeSessionGame game;
    game.language = 14;
    game.gangWarWanted = true;
    SetSessionGame(&game);
    EXPECT_EQ(GetCurrentLanguage(), 14);
    EXPECT_TRUE(IsGangWarNotificationWanted());
    // Without a current screen the flag is set and no hook is called.
    SetPromotionPending(false);
    // Empty strings count as a notification too: the flag is set whatever the texts hold.
    OnPromotionNotification("", "");
    EXPECT_TRUE(IsPromotionPending());
    EXPECT_EQ(game.promotionHooks, 0);
    game.screen = 6;
    // The flag is still set from the call before, and the hook must be called all the same.
    OnPromotionNotification("", "");
    EXPECT_EQ(game.promotionHooks, 1);
    SetSessionGame(nullptr);
    SetPromotionPending(false);

    // The resident set of a running test is well above a megabyte.
    EXPECT_GT(GetMemoryUsageKB(), 1024);
}

}  // namespace
