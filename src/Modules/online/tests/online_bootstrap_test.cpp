/*
 * Steps the online start-up frame by frame against a scripted host and compares the exact list of
 * calls, prompts and saved values it leaves behind. A test advances the start-up with Update(16)
 * and then plays the server by calling the result callbacks that the host captured, such as
 * configResult, downloadResult and deviceResult. Each callback has to be captured by an earlier
 * step before a test can call it. The crash tests instead run the CRM gift path in forked
 * processes, where one start hands its state to the next through files in a temporary folder.
 */
#include "online_bootstrap.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bootstrap_host_double.h"
#include "gift_crm_services.h"
#include "crm/crm_manager.h"
#include "online_facade.h"
#include "online_json.h"

#include <json/writer.h>

namespace {

// A text that does not parse is reported as a non-fatal failure, so the calling test goes on with
// whatever the parser left in the value.
Json::Value ParseJsonOrNull(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(ParseOnlineJson(text, value, false)) << text;
    return value;
}

// The facade's game as far as a free grant needs it: the key section.
class COnlineFacadeGameStub final : public IOnlineFacadeGame {
public:
    bool ScreenNeedsNetwork() override { return false; }
    bool IsInternetReachable() override { return true; }
    std::string UiText(const std::string& key) override { return key; }
    bool IsConfirmShowing() override { return false; }
    void ShowConfirm(const std::string&, Answer) override {}
    bool IsWaitingShown() override { return false; }
    void ShowWaiting() override {}
    void HideWaiting() override {}
    int32_t TopStateType() override { return 3; }
    int32_t TopStateId() override { return 3; }
    bool IsArenaRunActive() override { return false; }
    bool IsStoreRequested() override { return false; }
    int32_t StoreNoInternetPrompts() override { return 0; }
    void CountStoreNoInternetPrompt() override {}
    void ReportConnectionStatus(const std::string&) override {}
    void OnLobbyLoggedIn() override {}
    int32_t RestartAlertService() override { return 0; }
    bool RefetchProfileOnReconnect() override { return false; }
    void DisconnectLobbyGame() override {}
    void DebugLog(const std::string&) override {}
    // Returned by value, so a grant shows up in `section` only after it is written back through
    // StoreKeySection.
    Json::Value KeySection() override { return section; }
    void StoreKeySection(const Json::Value& document) override { section = document; }
    Json::Value section;
};

class OnlineBootstrapTest : public ::testing::Test {
protected:
    // The CRM starts from an empty configuration, so actions reach the start-up only when a test
    // passes them in directly.
    void SetUp() override {
        host.crm.Initialize(Json::Value(Json::objectValue));
        boot.SetInitialFeedFile("InitialFeed.dat");
    }
    // Frames until the start-up is running (at most 20).
    void RunUntil(int32_t state) {
        // The state is checked before each frame, so no frame is spent when it is already reached.
        // Running out of the 20 frames is not reported here; the caller's next check on the state
        // or the calls has to notice it.
        for (int i = 0; i < 20 && boot.State() != state; ++i)
            boot.Update(16);
    }
    // Declared before `boot`, which keeps its address: members are destroyed in reverse order, so
    // the host outlives the start-up.
    ScriptedBootstrapHost host;
    COnlineBootstrap boot{&host};
};

}  // namespace

TEST_F(OnlineBootstrapTest, TheOnlineStartUpDownloadsAndFallsBackToTheOfflineItems) {
    // The store refresh is refused, which is why "refresh offline items" follows "refresh store"
    // in the expected calls.
    host.refreshAnswer = -1;
    host.storeRequested = true;
    boot.Update(16);  // 0: online
    EXPECT_FALSE(boot.IsOfflineMode());
    boot.Update(16);  // 1: start
    ASSERT_TRUE(host.configResult);
    EXPECT_EQ(host.startHandler, &COnlineBootstrap::CrmActionEntry);
    boot.Update(16);
    EXPECT_EQ(boot.State(), 2) << "waits for the configuration";
    // 6502 is the id the download answers with further down; the configuration callback accepts
    // 6503 alone, so the state stays at 2.
    host.configResult(6502, 0);  // another request's result is ignored
    boot.Update(16);
    EXPECT_EQ(boot.State(), 2);
    host.configResult(6503, 0);
    EXPECT_TRUE(boot.IsConfigReady());
    boot.Update(16);  // 2 -> 3
    boot.Update(16);  // 3: download
    boot.Update(16);
    EXPECT_EQ(boot.State(), 4);
    // A result of 304 lets the start-up go on to running, just as the 0 in the device information
    // test does.
    host.downloadResult(6502, 304);
    RunUntil(COnlineBootstrap::kStateRunning);
    // Whole vectors are compared, so an extra, missing or reordered call fails as well as a wrong
    // one.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"read InitialFeed.dat", "start fr FEED 20 online",
                                        "download", "refresh store", "refresh offline items",
                                        "unwait 11", "hide store popups", "store refresh"}));
    EXPECT_EQ(boot.Language(), "fr");

    // A failed configuration start is restarted from its first step.
    COnlineBootstrap again(&host);
    again.SetInitialFeedFile("Missing.dat");
    again.Update(16);
    again.Update(16);
    // The second start-up's own start has replaced the callback in the shared host, so this result
    // goes to `again` and not to `boot`. The negative value sends it from waiting in state 2 back
    // to state 1.
    host.configResult(6503, -5);
    again.Update(16);
    EXPECT_EQ(again.State(), 1);
    EXPECT_EQ(host.logs.size(), 1u) << "the missing feed is named";
    EXPECT_NE(host.logs[0].find("Missing.dat"), std::string::npos);
}

TEST_F(OnlineBootstrapTest, WithoutANetworkTheOfflineCatalogueIsBuiltAndNothingIsSent) {
    host.reachable = false;
    // Only the "prices" array survives the conversion: it becomes "items" in the catalogue, and
    // the "other" member is dropped.
    host.offlineStore = R"({"prices": [ {"id": "a", "price": 1.5} ], "other": 1})";
    RunUntil(COnlineBootstrap::kStateRunning);
    EXPECT_TRUE(boot.IsOfflineMode());
    EXPECT_FALSE(host.configResult) << "offline, no result callback";
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "read InitialFeed.dat", "start fr FEED 20 offline",
                              "offline store fr", R"(items {"items":[{"id":"a","price":1.5}]})"}));
    // Far beyond the 900 seconds after which an online start-up reports the device, so the empty
    // list below comes from being offline and not from the clock.
    host.now += 10000;
    host.storeRequested = true;
    for (int i = 0; i < 5; ++i)
        boot.Update(16);
    EXPECT_TRUE(host.sentDevice.empty());
    // An offline store that is no JSON gives no catalogue and says so.
    COnlineBootstrap broken(&host);
    broken.SetInitialFeedFile("InitialFeed.dat");
    host.offlineStore = "{";
    host.calls.clear();
    for (int i = 0; i < 6; ++i)
        broken.Update(16);
    // rfind with position 0 matches at the start of the text only, so a call such as "refresh
    // offline items" would not be counted as a catalogue.
    EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(),
                            [](const std::string& c) { return c.rfind("items", 0) == 0; }),
              0);
    EXPECT_FALSE(host.logs.empty());

    // The session's arrival restarts the start-up online.
    host.reachable = true;
    // Cleared first, so that finding it true afterwards proves OnSessionOnline set it.
    host.storeRequested = false;
    host.topState = 6;
    boot.OnSessionOnline();
    EXPECT_TRUE(host.storeRequested);
    EXPECT_EQ(boot.State(), 0);
    EXPECT_EQ(host.calls.back(), "wait 2");
}

TEST_F(OnlineBootstrapTest, TheDeviceInformationGoesOutEvery900SecondsAndReloadsTheStore) {
    host.storeRequested = true;
    // The input covers each conversion in the expected map: the two empty texts become "N/A", the
    // country "FR" is lowered to "fr", and the numbers 1136 and 640 are sent as text.
    host.device = {"", "", "FR", "17.1", 1136, 640};
    // Stops once the configuration start has been made, because only then does the host hold a
    // callback to answer.
    RunUntil(2);
    host.configResult(6503, 0);
    RunUntil(4);
    host.downloadResult(6502, 0);
    RunUntil(COnlineBootstrap::kStateRunning);
    // The clock has stood still during the start-up, so 899 seconds is one short of the interval,
    // and the extra second below reaches exactly 900, which already sends.
    host.now += 899;
    boot.Update(16);
    EXPECT_TRUE(host.sentDevice.empty());
    host.now += 1;
    host.topState = 7;
    boot.Update(16);
    ASSERT_EQ(host.sentDevice.size(), 1u);
    const std::map<std::string, std::string> expected{
        {"model", "N/A"},     {"carrier", "N/A"}, {"country", "fr"}, {"language", "fr"},
        {"firmware", "17.1"}, {"width", "1136"},  {"height", "640"}};
    EXPECT_EQ(host.sentDevice[0], expected);
    // State 10 holds the start-up until the device result arrives.
    EXPECT_EQ(boot.State(), 10);
    EXPECT_EQ(host.calls.back(), "wait 2");
    host.deviceResult(2509, 0);
    // Cleared so that the last call checked below belongs to the second download. That pass goes
    // straight to state 4 with no new configuration result.
    host.calls.clear();
    RunUntil(4);
    host.downloadResult(6502, 0);
    RunUntil(COnlineBootstrap::kStateRunning);
    EXPECT_EQ(host.calls.back(), "catalogue 1") << "the re-download reloads the catalogue";
    // A forced refresh goes out at once; a failed send restarts the start-up.
    boot.ForceRefresh();
    // The clock has not moved since the first report, so this second send can only come from the
    // forced refresh.
    boot.Update(16);
    ASSERT_EQ(host.sentDevice.size(), 2u);
    host.deviceResult(2509, -3);
    // The failure state lasts a single frame; the next update begins again from state 0.
    boot.Update(16);
    EXPECT_EQ(boot.State(), COnlineBootstrap::kStateFailure);
    boot.Update(16);
    EXPECT_EQ(boot.State(), 0);
}

TEST_F(OnlineBootstrapTest, TheLaunchFiresWithin240SecondsAndRegistersTheHandlersOnce) {
    // One launch record and its expected outcome: its age in seconds of server time, its `first`
    // flag, whether "launch" is tracked, and how many handlers each CRM action type ends up with.
    struct Row {
        int64_t age;
        bool first;
        bool fired;
        size_t handlers;
    };
    // The window is open below 240 seconds: 239 fires and 240 does not. Handlers need both a
    // launch that fires and the `first` flag, so the 10-second record with `first` false is
    // tracked but registers none.
    const Row rows[] = {{239, true, true, 1}, {240, true, false, 0}, {10, false, true, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.age);
        ScriptedBootstrapHost world;
        world.crm.Initialize(Json::Value(Json::objectValue));
        COnlineBootstrap start(&world);
        // The second round gives the same start-up another record while it is already running. The
        // handler count must still be 1 and not 2, which shows that registering is not repeated.
        for (int i = 0; i < 2; ++i) {
            start.SetLaunchRecord(world.serverTime - row.age, row.first, false);
            world.reachable = false;
            for (int f = 0; f < 8; ++f)
                start.Update(16);
            ASSERT_EQ(start.State(), COnlineBootstrap::kStateRunning);
            // The record is used up even when it was too old to fire, as in the 240-second row, so
            // it cannot be tried again on a later frame.
            EXPECT_FALSE(start.HasLaunchRecord());
        }
        // The first digit of the tracked text follows the record's `first` flag.
        const bool tracked =
            std::find(world.calls.begin(), world.calls.end(),
                      row.first ? "track launch 10" : "track launch 00") != world.calls.end();
        EXPECT_EQ(tracked, row.fired);
        for (int32_t type : {6, 7, 11, 12})
            EXPECT_EQ(world.crm.HandlersOf(type).size(), row.handlers) << type;
        EXPECT_TRUE(world.crm.HandlersOf(5).empty());
        EXPECT_GT(world.crmUpdates, 0);
    }
}

// The record the boot leaves with the game reaches the running start-up:
// "launch" fires once the store is ready and a screen other than the
// loading screen is on top, and the pop-up and gift handlers are then
// registered, so a pop-up campaign's later pointcut has someone to show it.
TEST_F(OnlineBootstrapTest, TheBootsLaunchRecordFiresLaunchAndRegistersThePopupHandler) {
    ScriptedBootstrapHost world;
    world.crm.Initialize(Json::Value(Json::objectValue));
    // Left with the host instead of being passed through SetLaunchRecord, so the start-up has to
    // fetch it itself. At 5 seconds old it is well inside the 240-second window.
    world.leftLaunch = ScriptedBootstrapHost::LeftLaunch{world.serverTime - 5, true, false};
    COnlineBootstrap start(&world);
    world.reachable = false;
    for (int f = 0; f < 8; ++f)
        start.Update(16);
    ASSERT_EQ(start.State(), COnlineBootstrap::kStateRunning);
    EXPECT_FALSE(world.leftLaunch.has_value()) << "the record is taken";
    EXPECT_FALSE(start.HasLaunchRecord());
    EXPECT_NE(std::find(world.calls.begin(), world.calls.end(), "track launch 10"),
              world.calls.end());
    for (int32_t type : {6, 7, 11, 12})
        EXPECT_EQ(world.crm.HandlersOf(type).size(), 1u) << type;
}

TEST_F(OnlineBootstrapTest, CrmActionsGiveOpenAndShowOnlyWhatTheyMay) {
    // Neither `boot` nor `host` is given this facade, yet the "pack" row's goods land in its
    // game's section, so both objects must stay alive until the rows are done.
    COnlineFacadeGameStub facadeGame;
    COnlineFacade facade(nullptr, &facadeGame);
    struct Row {
        const char* action;
        std::vector<std::string> calls;
        int64_t coins;
        // Zero means the count is not checked for that row; the battery entry itself starts at 1.
        int64_t batteries;
        const char* prompt;
    };
    // Every row starts with 50 coins and 1 battery. Adding 100 gives 150; adding 99999999 would
    // give 100000049, so the wallet stops at 9999999 and the prompt names the remaining 90000050.
    // Two batteries make 3. Zero and negative quantities, unknown items and an action type written
    // as text change nothing. Links open for http and https in either letter case, and for no
    // other scheme tried here.
    const Row rows[] = {
        {R"({"crm_action_type": 7, "item": "coins", "quantity": 100})",
         {},
         150,
         0,
         "You got 100 SHOP.Shop_IAP_Coins !"},
        // A full wallet says what it could not take.
        {R"({"crm_action_type": 7, "item": "coins", "quantity": 99999999})",
         {},
         9999999,
         0,
         "UI.UI_pop_coins_trimmed 90000050"},
        {R"({"crm_action_type": 7, "item": "coins", "quantity": 0})", {}, 50, 0, nullptr},
        {R"({"crm_action_type": 7, "item": "coins", "quantity": -5})", {}, 50, 0, nullptr},
        {R"({"crm_action_type": 7, "item": "Battery", "quantity": 2})",
         {},
         50,
         3,
         "You got 2 SHOP.ITEM_Battery_Title !"},
        {R"({"crm_action_type": 7, "item": "bundle", "quantity": 2})",
         {"grant bundle 2"},
         50,
         1,
         nullptr},
        {R"({"crm_action_type": 7, "item": "pack", "quantity": 4})",
         {"granted pack 4 0"},
         50,
         1,
         nullptr},
        {R"({"crm_action_type": 7, "item": "odd", "quantity": 4})", {}, 50, 1, nullptr},
        {R"({"crm_action_type": 7, "item": "nothing", "quantity": 4})", {}, 50, 1, nullptr},
        {R"({"crm_action_type": 11, "url": "https://example.org/a"})",
         {"open https://example.org/a"},
         50,
         1,
         nullptr},
        {R"({"crm_action_type": 11, "url": "HTTP://example.org"})",
         {"open HTTP://example.org"},
         50,
         1,
         nullptr},
        {R"({"crm_action_type": 11, "url": "file:///etc/passwd"})", {}, 50, 1, nullptr},
        {R"x({"crm_action_type": 11, "url": "javascript:alert(1)"})x", {}, 50, 1, nullptr},
        {R"({"crm_action_type": 6})", {"crm popup"}, 50, 1, nullptr},
        {R"({"crm_action_type": 12})", {}, 50, 1, nullptr},
        {R"({"crm_action_type": "7", "item": "coins", "quantity": 3})", {}, 50, 1, nullptr},
    };
    // Set once, before the loop, so what the facade grants adds up over all the rows; the 4
    // checked at the end is that total.
    facadeGame.section = ParseJsonOrNull(R"({"_inventory": {"coins": 50}, "_go": {}})");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        host.calls.clear();
        host.prompts.clear();
        // Restored for each row, so no row depends on the gifts of the one before.
        host.section = ParseJsonOrNull(R"({"_inventory": {"coins": 50}, "_go": {"3": 1}})");
        // The answer is 1 even for actions that are refused, so it says nothing about whether
        // something was given or opened.
        EXPECT_EQ(boot.HandleCrmAction(ParseJsonOrNull(row.action)), 1);
        EXPECT_EQ(host.calls, row.calls);
        EXPECT_EQ(host.section["_inventory"]["coins"].asInt64(), row.coins);
        if (row.batteries != 0)
            EXPECT_EQ(host.section["_go"]["3"].asInt64(), row.batteries);
        if (row.prompt == nullptr)
            EXPECT_TRUE(host.prompts.empty());
        else
            EXPECT_EQ(host.prompts, std::vector<std::string>{row.prompt});
    }
    // The facade's free grant added the product's goods.
    EXPECT_EQ(facadeGame.section["_go"]["9"].asInt(), 4);
    // Offline, or before the story, links and pop-ups stay closed.
    host.calls.clear();
    host.reachable = false;
    boot.HandleCrmAction(ParseJsonOrNull(R"({"crm_action_type": 11, "url": "https://a"})"));
    // Restored before the chapter is lowered, so that each of the two conditions is shown to block
    // on its own.
    host.reachable = true;
    host.chapter = 0;
    boot.HandleCrmAction(ParseJsonOrNull(R"({"crm_action_type": 6})"));
    EXPECT_TRUE(host.calls.empty());
    // Counted over the whole test, since nothing resets it between the rows and the two blocked
    // actions.
    EXPECT_EQ(host.cooldownResets, 2);
}

TEST_F(OnlineBootstrapTest, AResultAfterTheStartUpIsGoneWritesNothing) {
    IOnlineBootstrapHost::Result late;
    {
        // Destroyed at the closing brace, while `late` still holds the callback it handed out.
        COnlineBootstrap gone(&host);
        late = gone.OnConfigInitialized();
    }
    // Without the weak hold this writes into the freed object (ASan).
    late(6503, 0);
    COnlineBootstrap fresh(&host);
    EXPECT_FALSE(fresh.IsConfigReady());
}

namespace {

// An empty indentation writes the document on one line without spaces, which lets a test compare
// it with a literal.
std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Each start loads this same configuration, so a gift left pending by a killed start still has its
// action when the next one runs.
Json::Value WelcomeGiftConfig() {
    return ParseJsonOrNull(R"({"pointcut_actions": [
        {"id": "welcome_coins", "type": "give_object", "item": "coins", "quantity": 100,
         "frequency": 1, "limit": [{"max": 5, "interval": 3600}],
         "pointcuts": [{"name": "launch"}]}]})");
}

// One start of the game's CRM gift path: the real manager on `folder`
// announcing to the game's listener, the key section read from and written
// to `savePath` (a write that `kill` ends before it reaches the file is
// lost, as a crash loses it).
void RunGiftStart(const std::string& folder, const std::string& savePath, bool trigger,
                  int killAtSave, bool writeBeforeKill) {
    ScriptedBootstrapHost host;
    {
        // A missing or empty save leaves the host's own section in place instead of failing.
        std::ifstream in(savePath);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty())
            ParseOnlineJson(text, host.section, false);
    }
    // The save count is already raised when this runs, so 1 means the first save and 0 matches
    // none. SIGKILL cannot be caught and runs no destructors, which makes it stand for a crash.
    host.afterStore = [&]() {
        if (killAtSave == host.saves && !writeBeforeKill)
            raise(SIGKILL);
        {
            // The inner scope closes the stream, so the text is in the file before the rename and
            // before a kill that may follow.
            std::ofstream out(savePath + ".tmp", std::ios::trunc);
            out << Compact(host.section);
        }
        // Renaming over the old save replaces it in one step, so a reader finds either the old
        // document or the new one and no half-written text.
        std::rename((savePath + ".tmp").c_str(), savePath.c_str());
        if (killAtSave == host.saves)
            raise(SIGKILL);
    };
    COnlineBootstrap boot(&host);
    // The process's manager, as in the game: its server-time answers find it
    // through the instance.
    auto crm = CrmManager::CreateInstance({}, std::make_shared<GiftCrmServices>(folder));
    ASSERT_NE(crm, nullptr);
    // Registered before the manager is initialised and updated, so a gift kept from an earlier
    // start finds its listener whenever it is announced.
    crm->AddActionHandler(7, &COnlineBootstrap::CrmActionEntry, &boot);
    ASSERT_EQ(crm->Initialize(WelcomeGiftConfig()), 0);
    // Without the trigger, coins can come only from a gift the manager kept in its folder.
    if (trigger)
        crm->Trigger("launch", true, Json::Value());
    crm->Update();
    crm->Update();
}

// Gives -1 for a missing, empty or unreadable save, which cannot be mistaken for the 50 or 150 the
// test expects.
int64_t SavedCoins(const std::string& savePath) {
    std::ifstream in(savePath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json::Value document;
    if (text.empty() || !ParseOnlineJson(text, document, false))
        return -1;
    return document["_inventory"]["coins"].asInt64();
}

}  // namespace

// The CRM manager drops an announced gift from its file only after the
// game's listener has credited it: a crash between the two announces it
// again at the next start, with the same pending id, and the listener
// credits it once. A crash before the credit reaches the save announces it
// again and it is credited then.
TEST(OnlineBootstrapGift, ACrmGiftIsCreditedOnceAcrossACrashAtItsSave) {
    const struct {
        const char* name;
        int killAtSave;  // 0: no crash
        bool writeBeforeKill;
    } rows[] = {
        {"no crash", 0, true},
        {"killed right after the gift's save", 1, true},
        {"killed before the gift's save reached the file", 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // mkdtemp writes the final name into this array, so it cannot be a string constant. Each
        // row gets its own folder and shares no state with the others.
        char pattern[] = "/tmp/crmgiftXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string folder = std::string(pattern) + "/";
        const std::string savePath = folder + "key_section.json";
        {
            // Closed before the fork, so the child reads a complete file and inherits no unwritten
            // buffer.
            std::ofstream out(savePath);
            out << R"({"_inventory": {"coins": 50}})";
        }
        // A separate process keeps the kill away from the test runner and gives each start its own
        // CrmManager instance, as a restarted game would have.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RunGiftStart(folder, savePath, true, row.killAtSave, row.writeBeforeKill);
            // _exit skips the exit handlers and buffered output that the child inherited from the
            // test runner.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Also proves that the save was reached: a start that never saved would exit normally and
        // fail here.
        EXPECT_EQ(WIFSIGNALED(status), row.killAtSave != 0);
        // The first start leaves 50 + 100 = 150 coins if its save reached the file, and the old 50
        // if it was lost.
        EXPECT_EQ(SavedCoins(savePath), row.writeBeforeKill ? 150 : 50);
        // The next starts: no new pointcut.
        for (int start = 0; start < 2; ++start) {
            // Two further starts: the first may still credit a lost gift, and the second shows
            // that the gift is not credited again after that.
            const pid_t again = fork();
            ASSERT_GE(again, 0);
            if (again == 0) {
                RunGiftStart(folder, savePath, false, 0, true);
                // Failures recorded in the child's memory never reach the parent, so the exit
                // status carries them.
                _exit(::testing::Test::HasFailure() ? 1 : 0);
            }
            ASSERT_EQ(waitpid(again, &status, 0), again);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(SavedCoins(savePath), 150);
        }
        std::filesystem::remove_all(pattern);
    }
}

// A repeated pending id is credited once, whatever the gift's kind; ids
// of other gifts and gifts without one are credited as before.
TEST(OnlineBootstrapGift, ARepeatedPendingIdIsCreditedOnce) {
    ScriptedBootstrapHost host;
    host.section = ParseJsonOrNull(R"({"_inventory": {"coins": 50}, "_go": {"3": 1}})");
    COnlineBootstrap boot(&host);
    const char* const actions[] = {
        R"({"crm_action_type": 7, "item": "coins", "quantity": 100, "pending_id": "a#1"})",
        R"({"crm_action_type": 7, "item": "coins", "quantity": 100, "pending_id": "a#1"})",
        R"({"crm_action_type": 7, "item": "Battery", "quantity": 2, "pending_id": "b#1"})",
        R"({"crm_action_type": 7, "item": "Battery", "quantity": 2, "pending_id": "b#1"})",
        R"({"crm_action_type": 7, "item": "bundle", "quantity": 2, "pending_id": "c#1"})",
        R"({"crm_action_type": 7, "item": "bundle", "quantity": 2, "pending_id": "c#1"})",
        R"({"crm_action_type": 7, "item": "coins", "quantity": 1})",
        R"({"crm_action_type": 7, "item": "coins", "quantity": 1})",
    };
    for (const char* action : actions)
        boot.HandleCrmAction(ParseJsonOrNull(action));
    // 50 + 100 for the first "a#1", nothing for its repeat, then 1 + 1 for the two gifts without
    // an id: 152.
    EXPECT_EQ(host.section["_inventory"]["coins"].asInt64(), 152);
    EXPECT_EQ(host.section["_go"]["3"].asInt64(), 3);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "grant bundle 2"), 1);
    // The ids are kept in the key section beside the coins, in the order credited, and gifts
    // without an id leave no entry. Saving both in one document means a crash keeps or loses them
    // together.
    EXPECT_EQ(Compact(host.section["_crm_credited"]), R"(["a#1","b#1","c#1"])");
}
