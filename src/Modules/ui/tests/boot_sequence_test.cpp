// The boot as the player meets it: which notices each kind of install sees
// and in what order, the unsupported device, the splash and the percentage,
// the preload's pace, the second pass of a run and the hand-over's
// bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot_sequence.h"

namespace {

// The game as the boot sees it; notices are recorded and closed by the
// test's driver one frame later.
struct FakeHost : IBootHost {
    // Advanced by the tests alone, 16 ms before each boot update, so timings are exact and need no
    // real waiting.
    int64_t clock = 0;
    bool online = true;
    // 0 offers no update, 1 a required one and 2 an optional one.
    int32_t updateState = 0;
    bool loginFinished = true;
    bool sectionsReady = true;
    // Off by default, so a plain FakeHost is a fresh install.
    bool saveExisted = false;
    bool cloudCheckDone = false;
    std::string storedVersion;
    int32_t language = 0;
    int64_t lastLaunch = 0;
    // Shows up again in the expected "record 1700000000" entries.
    int64_t serverTime = 1'700'000'000;
    bool firstTimeSection = true;
    int32_t pendingTime = 0;
    bool gameFirstTime = false;
    bool firstLaunchToday = false;
    bool reachable = true;
    // Raised by ShowDeviceLimitAlert and lowered only by a test, which stands in for the player
    // closing the alert.
    bool deviceAlertShowing = false;
    // Raised by the update prompt and lowered by RunBoot when it answers.
    bool popupBusy = false;
    // The log the tests compare against. RunBoot also reads it to learn which notice to close, so
    // renaming an entry means changing both.
    std::vector<std::string> events;
    std::vector<int32_t> preloadSteps;
    std::string text;
    // Counts the frames in which the boot advanced its movie; it has to stay 0 during the splash.
    int32_t baseUpdates = 0;

    int64_t PauseCorrectedClockMs() override { return clock; }
    void BaseUpdate(int32_t) override { ++baseUpdates; }
    bool HasOnlineManager() override { return online; }
    int32_t UpdateState() override { return updateState; }
    bool IsLoginFinished() override { return loginFinished; }
    int64_t ServerTime() override { return serverTime; }
    bool AllSectionsReady() override { return sectionsReady; }
    bool SaveFileExistedAtStart() override { return saveExisted; }
    bool CloudCheckDone() override { return cloudCheckDone; }
    std::string StoredVersion() override { return storedVersion; }
    void StoreVersion(const char* version) override { storedVersion = version; }
    int32_t LanguageIndex() override { return language; }
    int64_t LastLaunchTime() override { return lastLaunch; }
    void SetLastLaunchTime(int64_t t) override { lastLaunch = t; }
    bool FirstTimeSectionFlag() override { return firstTimeSection; }
    void ClearFirstTimeSectionFlag() override { firstTimeSection = false; }
    void ReloadOptions() override {}
    int32_t PendingTime() override { return pendingTime; }
    void SendPendingTime(int32_t v) override { events.push_back("time " + std::to_string(v)); }
    bool GameFirstTime() override { return gameFirstTime; }
    void SetGameFirstTime(bool f) override { gameFirstTime = f; }
    void SetFirstLaunchToday(bool f) override { firstLaunchToday = f; }
    bool LowStorageWarningShowing() override { return false; }
    bool IsInternetReachable() override { return reachable; }
    bool IsDeviceLimitAlertShowing() override { return deviceAlertShowing; }
    bool IsInGameBrowserShowing() override { return false; }
    bool IsGiftAlertShowing() override { return false; }
    void ShowDeviceLimitAlert() override {
        deviceAlertShowing = true;
        events.push_back("device limit");
    }
    bool PopupBusy() override { return popupBusy; }
    void ShowUpdatePrompt(bool required) override {
        popupBusy = true;
        events.push_back(required ? "update required" : "update optional");
    }
    // The age gate, the notes and the reminder leave popupBusy alone; the boot learns of their
    // closing through its own callbacks.
    void ShowAgeGate() override { events.push_back("age"); }
    void ShowVersionNotes() override { events.push_back("notes"); }
    void ShowCloudReminder() override { events.push_back("reminder"); }
    void OpenStorePage() override { events.push_back("store"); }
    void RunPreloadStep(int32_t s) override { preloadSteps.push_back(s); }
    void UpdateStreaming() override {}
    void SendPromotionGameInfo() override {}
    void SetPendingLaunchRecord(int64_t t, bool first) override {
        events.push_back("record " + std::to_string(t) + (first ? " first" : ""));
    }
    void RefreshDailyQuests() override {}
    void TrackLaunch(bool first) override {
        events.push_back(std::string("track") + (first ? " first" : ""));
    }
    void LoadDailyQuestTable() override {}
    void DropPendingLanguageTracking() override {}
    void ChangeToMainMenu() override { events.push_back("menu"); }
    void RestartLogin() override { events.push_back("restart login"); }
    void SetCloudUploadPending() override { events.push_back("upload pending"); }
    void SetProgressText(const char* t) override { text = t; }
};

// Runs frames of 16 ms until the main menu or `frames` ran out; closes the
// notices as a player would, answering the update prompt with `answer`.
int32_t RunBoot(FakeHost& host, CBootSequence& boot, int32_t answer, int32_t frames = 2000) {
    boot.Enter();
    // Step 16 is the main menu. With the default 2000 frames the boot gets 32 seconds of fake time
    // before the driver gives up, and the returned step tells where it stopped.
    for (int32_t i = 0; i < frames && boot.Step() < 16; ++i) {
        host.clock += 16;
        // Marks where this frame's events begin, so a notice is answered once and not again in
        // later frames.
        const size_t before = host.events.size();
        boot.Update(16);
        // The size is read again on each pass because an answer can log more, such as "store"
        // after an accepted update.
        for (size_t e = before; e < host.events.size(); ++e) {
            // This reference must not be read after an answer below has run, since a new event can
            // make the vector reallocate.
            const std::string& shown = host.events[e];
            if (shown == "age" || shown == "notes") {
                boot.OnNoticeClosed();
            } else if (shown == "reminder") {
                // The reminder reports its closing through a callback of its own, not the one
                // shared by the age gate and the notes.
                boot.OnCloudReminderClosed();
            } else if (shown.rfind("update", 0) == 0) {
                // The prefix test catches both the required and the optional prompt. The popup is
                // marked as gone before the answer is delivered, as it would be after a press.
                host.popupBusy = false;
                boot.OnUpdatePromptResult(answer);
            }
        }
    }
    return boot.Step();
}

// One kind of install and the exact event log it must produce. The rows are filled by position, so
// the order of these members matters.
struct Install {
    const char* name;
    bool saveExisted;
    const char* storedVersion;
    bool reachable;
    bool online;
    int32_t updateState;
    // What RunBoot replies to an update prompt: 0 accepts and 1 declines. Rows without a prompt
    // never use it.
    int32_t answer;
    std::vector<std::string> expected;
};

class BootInstalls : public testing::TestWithParam<Install> {
protected:
    // The launched flag and its companions belong to the process, not to a boot object. They are
    // reset on both sides, so a test neither inherits a finished first pass nor leaves one behind.
    void SetUp() override { CBootSequence::ResetProcessFlags(); }
    void TearDown() override { CBootSequence::ResetProcessFlags(); }
};

TEST_P(BootInstalls, ShowTheirNoticesInOrderThenTheMainMenu) {
    const Install& row = GetParam();
    FakeHost host;
    host.saveExisted = row.saveExisted;
    host.storedVersion = row.storedVersion;
    host.reachable = row.reachable;
    host.online = row.online;
    host.updateState = row.updateState;
    // The first-time section follows from the save, so a row cannot describe a fresh install with
    // a used save or the reverse.
    host.firstTimeSection = !row.saveExisted;
    CBootSequence boot(host, "iPhone 5 (GSM)");
    EXPECT_EQ(RunBoot(host, boot, row.answer), 16) << row.name;
    EXPECT_EQ(host.events, row.expected) << row.name;
    // Holds for every row, including the one that starts with the newer "1.3.1f": the boot stores
    // the game's own version over it.
    EXPECT_EQ(host.storedVersion, CBootSequence::kGameVersion);
    EXPECT_TRUE(CBootSequence::LaunchedFlag());
}

// The fresh rows end in "track first" without a "record" entry, while rows with a save log both
// "record" and a plain "track". The notes appear for a fresh install and for an older stored
// version, but not for an empty version beside an existing save.
const Install kInstalls[] = {
    {"fresh_online", false, "", true, true, 0, 1, {"age", "notes", "track first", "menu"}},
    {"fresh_offline",
     false,
     "",
     false,
     true,
     0,
     1,
     {"age", "notes", "reminder", "track first", "menu"}},
    // Without an online manager the update check and the age notice go.
    {"fresh_no_online_manager", false, "", true, false, 0, 1, {"notes", "track first", "menu"}},
    {"older_version",
     true,
     "1.3.0",
     true,
     true,
     0,
     1,
     {"notes", "record 1700000000", "track", "menu"}},
    {"equal_version", true, "1.3.1e", true, true, 0, 1, {"record 1700000000", "track", "menu"}},
    // strcmp: "1.3.1f" is newer than the game, so no notes either.
    {"newer_version", true, "1.3.1f", true, true, 0, 1, {"record 1700000000", "track", "menu"}},
    {"empty_version_with_save", true, "", true, true, 0, 1, {"record 1700000000", "track", "menu"}},
    // Result 1 is NO: the optional update is declined without the store.
    {"optional_declined",
     true,
     "1.3.1e",
     true,
     true,
     2,
     1,
     {"update optional", "record 1700000000", "track", "menu"}},
    {"optional_accepted",
     true,
     "1.3.1e",
     true,
     true,
     2,
     0,
     {"update optional", "store", "record 1700000000", "track", "menu"}},
};
INSTANTIATE_TEST_SUITE_P(Installs, BootInstalls, testing::ValuesIn(kInstalls),
                         [](const auto& info) { return std::string(info.param.name); });

class Boot : public testing::Test {
protected:
    void SetUp() override { CBootSequence::ResetProcessFlags(); }
    void TearDown() override { CBootSequence::ResetProcessFlags(); }
};

// The prompt is accepted with 0 each time, so the log alternates between the prompt and the store
// page while the boot stays at step 6 for all 600 frames.
TEST_F(Boot, ARequiredUpdateComesBackAfterEveryPressAndTheGameIsNeverEntered) {
    FakeHost host;
    host.updateState = 1;
    CBootSequence boot(host, "iPhone 5");
    EXPECT_EQ(RunBoot(host, boot, 0, 600), 6);
    // At least two full rounds are needed to prove the prompt returns. This has to be an ASSERT,
    // because the loop below indexes the first four entries.
    ASSERT_GE(host.events.size(), 4u);
    for (size_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(host.events[i], "update required");
        EXPECT_EQ(host.events[i + 1], "store");
    }
}

TEST_F(Boot, OnlyTheExactIphone4StopsAtStepSixWithItsNotice) {
    // Letter case, the space and a bracketed suffix make no difference to the match, but the "S"
    // of a 4S does, and so does a name without a number.
    EXPECT_TRUE(CBootSequence::IsUnsupportedModel("iPhone 4"));
    EXPECT_TRUE(CBootSequence::IsUnsupportedModel("iphone4 (GSM)"));
    EXPECT_FALSE(CBootSequence::IsUnsupportedModel("iPhone 4S"));
    EXPECT_FALSE(CBootSequence::IsUnsupportedModel("iphone"));

    FakeHost four;
    CBootSequence stopped(four, "iPhone 4");
    // An unsupported device gets no splash time, so the alert is not held back by it.
    EXPECT_EQ(stopped.SplashTimeMs(), 0);
    EXPECT_EQ(RunBoot(four, stopped, 1, 300), 6);
    // The boot never reaches the preload, so no step may have run.
    EXPECT_TRUE(four.preloadSteps.empty());
    // Shown at step 4, then again whenever the player closes it.
    ASSERT_EQ(four.events, std::vector<std::string>{"device limit"});
    // One frame with the alert closed is enough to bring it back, and the step does not move.
    four.deviceAlertShowing = false;
    four.clock += 16;
    stopped.Update(16);
    EXPECT_EQ(four.events.size(), 2u);
    EXPECT_EQ(stopped.Step(), 6);

    // The first boot ran in the same process; without this reset the second could count as a later
    // pass rather than a fresh start.
    CBootSequence::ResetProcessFlags();
    FakeHost fourS;
    CBootSequence boots(fourS, "iPhone 4S");
    EXPECT_EQ(RunBoot(fourS, boots, 1), 16);
}

// The login and the sections are both held back, so the test can stop the boot at its wait and
// look at the percentage before and after they arrive.
TEST_F(Boot, TheSplashHoldsTheProgressAtOneAndThePercentageIsHalvedUntilReady) {
    FakeHost host;
    host.loginFinished = false;
    host.sectionsReady = false;
    host.saveExisted = true;
    host.storedVersion = CBootSequence::kGameVersion;
    CBootSequence boot(host, "iPhone 5");
    boot.Enter();
    // 1500 ms of splash: the movie is not advanced and the text shows 0.
    for (int i = 0; i < 90; ++i) {
        host.clock += 16;
        // 90 frames of 16 ms make 1440 ms, just short of the 1500 ms splash, so the checks below
        // still fall inside it.
        boot.Update(16);
    }
    EXPECT_TRUE(boot.IsSplashShowing());
    EXPECT_EQ(boot.Progress(), 1.0f);
    EXPECT_EQ(host.text, "0 %");
    EXPECT_EQ(host.baseUpdates, 0);
    // Without the login the boot waits at step 13 and shows no more than 45.
    for (int i = 0; i < 600; ++i) {
        host.clock += 16;
        // 600 frames are 9.6 seconds, which stays below the fifteen-second limit on the online
        // wait; a much longer loop would test that limit instead.
        boot.Update(16);
    }
    EXPECT_EQ(boot.Step(), 13);
    // The progress itself stands at 90 and only the text is halved, to 45. Once everything is
    // ready the same 90 is shown whole.
    EXPECT_EQ(boot.Progress(), 90.0f);
    EXPECT_EQ(host.text, "45 %");
    // Ready and not a first time: the whole value, floored at 70 after the
    // login, capped at 99.
    host.sectionsReady = true;
    host.loginFinished = true;
    host.clock += 16;
    boot.Update(16);
    EXPECT_EQ(host.text, "90 %");
    // The remaining steps need some more frames after the wait ends; 100 is an upper bound, not a
    // measured count.
    for (int i = 0; i < 100; ++i) {
        host.clock += 16;
        boot.Update(16);
    }
    EXPECT_EQ(boot.Step(), 16);
}

TEST_F(Boot, TheOnlineWaitEndsAfterFifteenSecondsButTheSaveIsAwaitedForEver) {
    FakeHost host;
    host.loginFinished = false;
    host.sectionsReady = false;
    CBootSequence boot(host, "iPhone 5");
    // 32 seconds is well past the login's fifteen, so by now only the missing sections can be
    // holding the boot at step 13.
    EXPECT_EQ(RunBoot(host, boot, 1, 2000), 13);  // 32 s
    // The login stays unfinished on purpose: moving on to step 14 in a single frame shows that the
    // boot no longer waits for it.
    host.sectionsReady = true;
    host.clock += 16;
    boot.Update(16);
    EXPECT_EQ(boot.Step(), 14);
}

TEST_F(Boot, APassLaterInTheRunSkipsSplashPreloadWorkAndPromptButCountsThroughTheSubSteps) {
    FakeHost host;
    host.saveExisted = true;
    host.storedVersion = "1.3.1e";
    host.firstTimeSection = false;
    {
        // Scoped so that the first boot is gone before the second is made; what carries over is
        // the process flags and the host.
        CBootSequence first(host, "iPhone 5");
        ASSERT_EQ(RunBoot(host, first, 1), 16);
    }
    // The first pass does the real work: steps 6 and 7 are never requested from the host, and the
    // rest come in ascending order.
    EXPECT_EQ(host.preloadSteps, (std::vector<int32_t>{1, 2, 3, 4, 5, 8, 9}));
    // Both logs are emptied so that the checks below see the second pass alone.
    host.preloadSteps.clear();
    host.events.clear();
    host.updateState = 2;  // the prompt is not asked again
    host.firstTimeSection = true;
    // Left over so that the hand-over has something to send; it is expected as "time 12".
    host.pendingTime = 12;
    CBootSequence second(host, "iPhone 5");
    EXPECT_EQ(second.SplashTimeMs(), 0);
    second.Enter();
    int frames = 0;
    // Driven by hand instead of through RunBoot in order to count frames. Nothing here answers a
    // notice, and one that did appear would fail the comparison of events below. The 500 frames
    // guard against an endless loop.
    while (second.Step() < 16 && frames < 500) {
        host.clock += 16;
        second.Update(16);
        ++frames;
    }
    // Only the mission-progress start does work; the sub-steps wait for
    // 1001 ms of elapsed time, then count through one a frame.
    EXPECT_EQ(host.preloadSteps, std::vector<int32_t>{9});
    // Integer division gives 62 frames for the wait, plus 11 for the sub-steps, so at least 73.
    EXPECT_GE(frames, 1001 / 16 + 11);
    // No "record" or "track" entry is expected: a later pass restarts the login and flags an
    // upload, but does not log another launch.
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"restart login", "upload pending", "time 12", "menu"}));
    EXPECT_FALSE(host.firstTimeSection);  // the short bookkeeping clears it
}

TEST_F(Boot, TheHandOverSetsFirstLaunchTodayFromTheCalendarDay) {
    struct Row {
        int64_t lastLaunch;
        int64_t now;
        bool firstToday;
    };
    // A minute later is the same day, and three days later is another one whatever the time zone.
    // A last launch of 0 means there was none, which also counts as the first today.
    const Row rows[] = {
        {1'700'000'000, 1'700'000'060, false},
        {1'700'000'000, 1'700'000'000 + 3 * 86400, true},
        {0, 1'700'000'000, true},
    };
    for (const Row& row : rows) {
        // The rows share one test body, so the fixture's reset does not run between them; without
        // this, the second row would be a later pass.
        CBootSequence::ResetProcessFlags();
        FakeHost host;
        host.lastLaunch = row.lastLaunch;
        host.serverTime = row.now;
        CBootSequence boot(host, "iPhone 5");
        ASSERT_EQ(RunBoot(host, boot, 1), 16);
        EXPECT_EQ(host.firstLaunchToday, row.firstToday) << row.now;
        // The hand-over also stores the server's time as the new last launch, which the next day's
        // comparison depends on.
        EXPECT_EQ(host.lastLaunch, row.now);
    }
}

// Command and region both have to match exactly. An unknown region, a similar command with a
// leading underscore and a null command all give null, meaning no choice was made.
TEST(BootCommands, OnlyTheRegionChooserPicksADataCentre) {
    EXPECT_STREQ(CBootSequence::SelectedDataCenter("server_Selected", "China"), "chn");
    EXPECT_STREQ(CBootSequence::SelectedDataCenter("server_Selected", "World"), "mdc");
    EXPECT_EQ(CBootSequence::SelectedDataCenter("server_Selected", "Mars"), nullptr);
    EXPECT_EQ(CBootSequence::SelectedDataCenter("_server_Selected", "China"), nullptr);
    EXPECT_EQ(CBootSequence::SelectedDataCenter(nullptr, "China"), nullptr);
}

TEST(BootPictures, LogosFallBackToEnglishAndTheSplashIsScaledToTheWidth) {
    EXPECT_EQ(CBootSequence::LoadingLogoName(1), "NA_LoadingLogo_EN.png");   // fr
    EXPECT_EQ(CBootSequence::LoadingLogoName(12), "NA_LoadingLogo_EN.png");  // ar
    EXPECT_EQ(CBootSequence::LoadingLogoName(11), "NA_LoadingLogo_TH.png");
    EXPECT_EQ(CBootSequence::LoadingLogoName(14), "NA_LoadingLogo_TC.png");
    // An index outside the table also falls back to English instead of reading past it.
    EXPECT_EQ(CBootSequence::LoadingLogoName(-1), "NA_LoadingLogo_EN.png");
    // The picture is scaled to the full width, 1136 / 512 = 2.21875, and centred vertically. It is
    // taller than the screen, so it runs from -13.5 to 653.5 and loses 13.5 units at the top and
    // at the bottom.
    const CBootSequence::Rect r = CBootSequence::SplashRect(1136, 640, 512, 301);
    // 301 × 2.21875 = 667.84, cut to 667 before halving.
    EXPECT_FLOAT_EQ(r.x0, 0.0f);
    EXPECT_FLOAT_EQ(r.x1, 1136.0f);
    EXPECT_FLOAT_EQ(r.y0, 320.0f - 333.5f);
    EXPECT_FLOAT_EQ(r.y1, 320.0f + 333.5f);
}

}  // namespace
