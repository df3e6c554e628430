#include "online_bootstrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bootstrap_host_double.h"
#include "crm/crm_manager.h"
#include "online_facade.h"
#include "online_json.h"

namespace {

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
    Json::Value KeySection() override { return section; }
    void StoreKeySection(const Json::Value& document) override { section = document; }
    Json::Value section;
};

class OnlineBootstrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.crm.Initialize(Json::Value(Json::objectValue));
        boot.SetInitialFeedFile("InitialFeed.dat");
    }
    // Frames until the start-up is running (at most 20).
    void RunUntil(int32_t state) {
        for (int i = 0; i < 20 && boot.State() != state; ++i)
            boot.Update(16);
    }
    ScriptedBootstrapHost host;
    COnlineBootstrap boot{&host};
};

}  // namespace

TEST_F(OnlineBootstrapTest, TheOnlineStartUpDownloadsAndFallsBackToTheOfflineItems) {
    host.refreshAnswer = -1;
    host.storeRequested = true;
    boot.Update(16);  // 0: online
    EXPECT_FALSE(boot.IsOfflineMode());
    boot.Update(16);  // 1: start
    ASSERT_TRUE(host.configResult);
    EXPECT_EQ(host.startHandler, &COnlineBootstrap::CrmActionEntry);
    boot.Update(16);
    EXPECT_EQ(boot.State(), 2) << "waits for the configuration";
    host.configResult(6502, 0);  // another request's result is ignored
    boot.Update(16);
    EXPECT_EQ(boot.State(), 2);
    host.configResult(6503, 0);
    EXPECT_TRUE(boot.IsConfigReady());
    boot.Update(16);  // 2 -> 3
    boot.Update(16);  // 3: download
    boot.Update(16);
    EXPECT_EQ(boot.State(), 4);
    host.downloadResult(6502, 304);
    RunUntil(COnlineBootstrap::kStateRunning);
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
    host.configResult(6503, -5);
    again.Update(16);
    EXPECT_EQ(again.State(), 1);
    EXPECT_EQ(host.logs.size(), 1u) << "the missing feed is named";
    EXPECT_NE(host.logs[0].find("Missing.dat"), std::string::npos);
}

TEST_F(OnlineBootstrapTest, WithoutANetworkTheOfflineCatalogueIsBuiltAndNothingIsSent) {
    host.reachable = false;
    host.offlineStore = R"({"prices": [ {"id": "a", "price": 1.5} ], "other": 1})";
    RunUntil(COnlineBootstrap::kStateRunning);
    EXPECT_TRUE(boot.IsOfflineMode());
    EXPECT_FALSE(host.configResult) << "offline, no result callback";
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "read InitialFeed.dat", "start fr FEED 20 offline",
                              "offline store fr", R"(items {"items":[{"id":"a","price":1.5}]})"}));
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
    EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(),
                            [](const std::string& c) { return c.rfind("items", 0) == 0; }),
              0);
    EXPECT_FALSE(host.logs.empty());

    // The session's arrival restarts the start-up online.
    host.reachable = true;
    host.storeRequested = false;
    host.topState = 6;
    boot.OnSessionOnline();
    EXPECT_TRUE(host.storeRequested);
    EXPECT_EQ(boot.State(), 0);
    EXPECT_EQ(host.calls.back(), "wait 2");
}

TEST_F(OnlineBootstrapTest, TheDeviceInformationGoesOutEvery900SecondsAndReloadsTheStore) {
    host.storeRequested = true;
    host.device = {"", "", "FR", "17.1", 1136, 640};
    RunUntil(2);
    host.configResult(6503, 0);
    RunUntil(4);
    host.downloadResult(6502, 0);
    RunUntil(COnlineBootstrap::kStateRunning);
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
    EXPECT_EQ(boot.State(), 10);
    EXPECT_EQ(host.calls.back(), "wait 2");
    host.deviceResult(2509, 0);
    host.calls.clear();
    RunUntil(4);
    host.downloadResult(6502, 0);
    RunUntil(COnlineBootstrap::kStateRunning);
    EXPECT_EQ(host.calls.back(), "catalogue 1") << "the re-download reloads the catalogue";
    // A forced refresh goes out at once; a failed send restarts the start-up.
    boot.ForceRefresh();
    boot.Update(16);
    ASSERT_EQ(host.sentDevice.size(), 2u);
    host.deviceResult(2509, -3);
    boot.Update(16);
    EXPECT_EQ(boot.State(), COnlineBootstrap::kStateFailure);
    boot.Update(16);
    EXPECT_EQ(boot.State(), 0);
}

TEST_F(OnlineBootstrapTest, TheLaunchFiresWithin240SecondsAndRegistersTheHandlersOnce) {
    struct Row {
        int64_t age;
        bool first;
        bool fired;
        size_t handlers;
    };
    const Row rows[] = {{239, true, true, 1}, {240, true, false, 0}, {10, false, true, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.age);
        ScriptedBootstrapHost world;
        world.crm.Initialize(Json::Value(Json::objectValue));
        COnlineBootstrap start(&world);
        for (int i = 0; i < 2; ++i) {
            start.SetLaunchRecord(world.serverTime - row.age, row.first, false);
            world.reachable = false;
            for (int f = 0; f < 8; ++f)
                start.Update(16);
            ASSERT_EQ(start.State(), COnlineBootstrap::kStateRunning);
            EXPECT_FALSE(start.HasLaunchRecord());
        }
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
    COnlineFacadeGameStub facadeGame;
    COnlineFacade facade(nullptr, &facadeGame);
    struct Row {
        const char* action;
        std::vector<std::string> calls;
        int64_t coins;
        int64_t batteries;
        const char* prompt;
    };
    const Row rows[] = {
        {R"({"crm_action_type": 7, "item": "coins", "quantity": 100})",
         {},
         150,
         0,
         "You got 100 SHOP.Shop_IAP_Coins !"},
        {R"({"crm_action_type": 7, "item": "coins", "quantity": 99999999})",
         {},
         9999999,
         0,
         "You got 99999999 SHOP.Shop_IAP_Coins !"},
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
    facadeGame.section = ParseJsonOrNull(R"({"_inventory": {"coins": 50}, "_go": {}})");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        host.calls.clear();
        host.prompts.clear();
        host.section = ParseJsonOrNull(R"({"_inventory": {"coins": 50}, "_go": {"3": 1}})");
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
    host.reachable = true;
    host.chapter = 0;
    boot.HandleCrmAction(ParseJsonOrNull(R"({"crm_action_type": 6})"));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.cooldownResets, 2);
}

TEST_F(OnlineBootstrapTest, AResultAfterTheStartUpIsGoneWritesNothing) {
    IOnlineBootstrapHost::Result late;
    {
        COnlineBootstrap gone(&host);
        late = gone.OnConfigInitialized();
    }
    // Without the weak hold this writes into the freed object (ASan).
    late(6503, 0);
    COnlineBootstrap fresh(&host);
    EXPECT_FALSE(fresh.IsConfigReady());
}
