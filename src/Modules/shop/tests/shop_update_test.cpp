#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "shop_test_support.h"

namespace {

constexpr uint32_t Bit(int32_t reason) {
    return 1u << reason;
}

// A store on the shop screen with the refresh finished: state 7, running,
// 100 coins in the save, and the catalogue of one coin pack the store can
// sell.
// The English text of a failed purchase (text.en.txt), which every bundled
// language holds.
#define FAILED_TEXT "The purchase did not go through."

class ShopUpdate : public ShopTest {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        host.texts["UI_pop_purchase_failed"] = FAILED_TEXT;
        store->catalogue =
            CatalogueText({{"Coins_500_1", "coins", 500, "com.veld2.coins_500", 4.99}});
        host.save["_inventory"] = shopjson::Parse(R"({"coins":100})");
        Make();
        manager->StartStore(true);
        manager->Update();  // 1: asks for the token
        host.AnswerToken("token", true);
        RunUntil(7);
        ASSERT_EQ(manager->GetState(), 7);
        host.events.clear();
        store->calls.clear();
    }
    // Starts the App Store purchase of the coin pack: its content id is the
    // pending one.
    void BuyCoins() {
        ASSERT_EQ(manager->BuyStoreProduct("Coins_500_1"), 0);
        ASSERT_EQ(manager->GetPendingContentId(), "com.veld2.coins_500");
        ASSERT_TRUE(host.waiting & Bit(4));
        store->calls.clear();
    }
    std::vector<std::string> Popups() const {
        std::vector<std::string> popups;
        for (const std::string& event : host.events) {
            if (event.compare(0, 6, "popup ") == 0)
                popups.push_back(event.substr(6));
        }
        return popups;
    }
};

// --- The refresh ---

TEST_F(ShopTest, RefreshRunsOneToSevenWithItsBusyReasons) {
    store->catalogue = CatalogueText({{"Coins_500_1", "coins", 500, "com.veld2.coins_500", 4.99}});
    CIAPManager& shop = Make();
    shop.StartStore(true);
    EXPECT_EQ(shop.GetState(), 1);
    EXPECT_EQ(host.waiting, Bit(2));

    struct Step {
        int32_t state;
        uint32_t waiting;
        bool ready;
    };
    shop.Update();
    EXPECT_TRUE(host.HasEvent("authorize config storage 20 2503"));
    const Step waitingForToken{2, Bit(2) | Bit(3), false};
    for (int32_t frame = 0; frame < 3; ++frame) {
        shop.Update();
        EXPECT_EQ(shop.GetState(), waitingForToken.state);
        EXPECT_EQ(host.waiting, waitingForToken.waiting);
        EXPECT_EQ(shop.IsReady(), waitingForToken.ready);
    }
    host.AnswerToken("token", true);
    const Step steps[] = {
        {3, Bit(2) | Bit(3), false},
        {4, Bit(2) | Bit(3), false},
        {5, Bit(2) | Bit(3), false},
        {6, Bit(2) | Bit(3), false},
        {7, 0, true},
    };
    for (const Step& step : steps) {
        shop.Update();
        EXPECT_EQ(shop.GetState(), step.state);
        EXPECT_EQ(host.waiting, step.waiting) << step.state;
        EXPECT_EQ(shop.IsReady(), step.ready) << step.state;
    }
    EXPECT_EQ(store->settings,
              (std::vector<std::string>{"access_token=token", "federation_dc=mdc"}));
    EXPECT_TRUE(host.HasEvent("offers restart"));
    EXPECT_TRUE(host.HasEvent("screen shop.storeRefresh"));
    EXPECT_TRUE(shop.IsCatalogueParsed());
    EXPECT_NE(shop.FindShopItem("Coins_500"), nullptr);
    EXPECT_TRUE(shop.IsStoreReady());
    // Every frame steps the store by 33 ms, whatever the state.
    for (int32_t elapsed : store->updates)
        EXPECT_EQ(elapsed, 33);
    EXPECT_EQ(store->updates.size(), 9u);
}

TEST_F(ShopTest, RefreshWaitsWhileTheStoreRefreshesOrTheOffersBuild) {
    store->catalogue = CatalogueText({{"Coins_500_1", "coins", 500, "com.veld2.coins_500", 4.99}});
    CIAPManager& shop = Make();
    shop.StartStore(true);
    shop.SetState(4);
    store->refreshing = true;
    shop.Update();
    shop.Update();
    EXPECT_EQ(shop.GetState(), 4);
    store->refreshing = false;
    host.offersBuilt = false;
    RunUntil(7, 6);
    EXPECT_EQ(shop.GetState(), 6);
    host.offersBuilt = true;
    shop.Update();
    EXPECT_EQ(shop.GetState(), 7);
}

TEST_F(ShopTest, LocalCatalogueModeOfflineStartsAtTheResetAndReadsTheLocalText) {
    host.localMode = true;
    host.online = false;
    store->dataStatus = iap::kStoreNoCatalogue;
    CIAPManager& shop = Make();
    shop.SetLocalCatalogueText(
        CatalogueText({{"Suit_Fea_1", "Suit_Fea", 1, "com.veld2.x_suit_fea", 1.99}}));
    shop.StartStore(true);
    EXPECT_EQ(shop.GetState(), 3);
    RunUntil(7);
    EXPECT_EQ(shop.GetState(), 7);
    EXPECT_NE(shop.FindShopItem("Suit_Fea"), nullptr);
    EXPECT_FALSE(host.HasEvent("authorize config storage 20 2503"));
}

TEST_F(ShopTest, TokenAndCatalogueFailuresEndInTheUnavailableState) {
    enum Fault { EmptyToken, RefusedToken, RefusedSetting, NoCatalogue };
    for (Fault fault : {EmptyToken, RefusedToken, RefusedSetting, NoCatalogue}) {
        SCOPED_TRACE(static_cast<int>(fault));
        g_ShopCategories.clear();
        host = RecordingHost();
        store = std::make_shared<ScriptedStore>();
        iap::Store::SetInstanceForTest(store);
        store->failSettings = fault == RefusedSetting;
        store->dataStatus = fault == NoCatalogue ? iap::kStoreNoCatalogue : 0;
        CIAPManager& shop = Make();
        shop.StartStore(true);
        shop.Update();
        host.AnswerToken(fault == EmptyToken ? "" : "token", fault != RefusedToken);
        RunUntil(-3);
        ASSERT_EQ(shop.GetState(), -3);
        EXPECT_TRUE(shop.IsResultPending());
        shop.Update();
        EXPECT_FALSE(shop.IsResultPending());
        EXPECT_TRUE(shop.IsReady());
        EXPECT_EQ(host.waiting, 0u);
        EXPECT_TRUE(host.HasEvent("popup UI_Tarrow_Package_Tip (callback)"));
        shop.Update();
        EXPECT_EQ(shop.GetState(), -3);
        EXPECT_EQ(host.CountEvents("popup "), 1);
    }
}

TEST_F(ShopTest, LoginWaitTimesOutAfterMoreThanTenSecondsOnlyWhileTheLoginIsIdle) {
    const struct {
        int32_t login;
        int64_t elapsed;
        bool timedOut;
    } rows[] = {{0, 10000, false}, {0, 10001, true}, {1, 50000, false}, {5, 50000, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.elapsed);
        host = RecordingHost();
        host.loginState = 0;
        host.clockMs = 1000;
        CIAPManager& shop = Make();
        shop.OpenStore(true, false, false);
        ASSERT_TRUE(shop.IsRunning());
        ASSERT_EQ(host.waiting, Bit(3));
        host.loginState = row.login;
        host.clockMs = 1000 + row.elapsed;
        shop.Update();
        EXPECT_EQ(shop.GetState(), 0);
        EXPECT_EQ(shop.IsRunning(), !row.timedOut);
        EXPECT_EQ(host.HasEvent("popup UI_Network_Error (callback)"), row.timedOut);
        EXPECT_EQ(host.waiting, row.timedOut ? 0u : Bit(3));
    }
}

TEST_F(ShopTest, MessageStatesShowTheirTextOnlyOnScreensThatHaveOne) {
    const struct {
        int32_t state;
        int32_t screen;
        const char* popup;  // null: none
    } rows[] = {
        {-1, 6, "popup UI_Network_Error (callback)"}, {-1, 3, nullptr}, {-1, -1, nullptr},
        {-5, 2, "popup UI_purchase_processed"},       {-5, 1, nullptr}, {-5, 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state * 100 + row.screen);
        host = RecordingHost();
        host.screen = row.screen;
        CIAPManager& shop = Make();
        shop.StartStore(true);
        host.events.clear();
        shop.SetState(row.state);
        shop.Update();  // no result pending: nothing
        EXPECT_EQ(shop.GetState(), row.state);
        // A crediting that failed leaves its result pending.
        shop.OnInventoryUpdated(row.state == -5 ? 1 : 0, Json::Value(Json::objectValue));
        ASSERT_EQ(shop.GetState(), row.state);
        host.events.clear();
        shop.Update();
        EXPECT_EQ(shop.GetState(), 7);
        EXPECT_EQ(host.CountEvents("popup "), row.popup != nullptr ? 1 : 0);
        if (row.popup != nullptr)
            EXPECT_TRUE(host.HasEvent(row.popup));
    }
}

TEST_F(ShopTest, ScreensAreToldInTheirOrder) {
    const struct {
        int32_t screen;
        const char* refresh;   // NotifyStoreScreens
        const char* onClosed;  // OnMessageClosed
    } rows[] = {
        {6, "screen shop.storeRefresh", "screen shop.refresh"},
        {10, "screen store.refresh", "screen store.refresh"},
        {7, "screen skills.refresh", "screen skills.refresh"},
        {2, "screen menu.refresh", nullptr},
        {3, "screen hud.refresh", nullptr},
        {8, "screen arena.storeReady", nullptr},
        {0, nullptr, nullptr},
        {-1, nullptr, nullptr},
    };
    CIAPManager& shop = Make();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screen);
        host.screen = row.screen;
        host.events.clear();
        shop.NotifyStoreScreens();
        EXPECT_EQ(host.events.size(), row.refresh != nullptr ? 1u : 0u);
        if (row.refresh != nullptr)
            EXPECT_TRUE(host.HasEvent(row.refresh));
        host.events.clear();
        shop.OnMessageClosed();
        EXPECT_EQ(host.events.size(), row.onClosed != nullptr ? 1u : 0u);
        if (row.onClosed != nullptr)
            EXPECT_TRUE(host.HasEvent(row.onClosed));
    }
    // The shop screen is not refreshed under the tutorial's purchase step.
    host.screen = 6;
    host.tutorialStep = 39;
    host.events.clear();
    shop.OnMessageClosed();
    EXPECT_TRUE(host.events.empty());
}

TEST_F(ShopTest, BusyIndicatorsClearByReadinessStateAndLogin) {
    const uint32_t all = Bit(1) | Bit(2) | Bit(3) | Bit(4) | Bit(9) | Bit(11);
    const struct {
        bool ready;
        int32_t state;
        int32_t login;
        uint32_t left;
    } rows[] = {
        {true, 7, 5, Bit(11)},
        {false, 7, 5, Bit(4) | Bit(9) | Bit(11)},
        {false, 6, 5, Bit(4) | Bit(9)},
        {true, -3, 5, 0},
        {true, 7, -1, 0},
        {false, 2, -1, Bit(4) | Bit(9)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state * 10 + row.login);
        host = RecordingHost();
        CIAPManager& shop = Make();
        if (!row.ready) {
            shop.StartStore(true);
            shop.Update();  // the token request clears readiness
            ASSERT_FALSE(shop.IsReady());
        }
        shop.SetState(row.state);
        host.loginState = row.login;
        host.waiting = all;
        shop.ClearBusyIndicators();
        EXPECT_EQ(host.waiting, row.left);
    }
}

// --- Buying ---

TEST_F(ShopUpdate, StorePurchaseSetsThePendingContentAndHandsTheItemToTheStore) {
    EXPECT_EQ(manager->BuyItem("Coins_500"), 0);
    EXPECT_FALSE(manager->IsReady());
    EXPECT_EQ(manager->GetPendingContentId(), "com.veld2.coins_500");
    EXPECT_EQ(store->calls, (std::vector<std::string>{"BuyProduct {\"location\":\"Direct\"}"}));
    ASSERT_EQ(store->boughtItems.size(), 1u);
    const Json::Value bought = shopjson::Parse(store->boughtItems[0]);
    EXPECT_EQ(bought["entry_id"].asString(), "Coins_500_1");
    EXPECT_TRUE(host.waiting & Bit(4));
    EXPECT_EQ(manager->BuyItem("NoSuchItem"), -10000);
}

TEST_F(ShopUpdate, StorePurchaseFailsWithoutConnectionOrEntry) {
    const struct {
        bool online;
        int32_t screen;
        const char* entry;
        const char* popup;
        bool relogin;
    } rows[] = {
        {false, 6, "Coins_500_1", "popup UI_No_Internet", false},
        {false, 7, "Coins_500_1", nullptr, false},
        {true, 3, "Gone_1", "popup " FAILED_TEXT, true},
        {true, 2, "Gone_1", nullptr, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        host.events.clear();
        host.online = row.online;
        host.screen = row.screen;
        const int32_t noInternet = manager->GetNoInternetCount();
        EXPECT_EQ(manager->BuyStoreProduct(row.entry), -10000);
        EXPECT_EQ(host.CountEvents("popup "), row.popup != nullptr ? 1 : 0);
        if (row.popup != nullptr)
            EXPECT_TRUE(host.HasEvent(row.popup));
        EXPECT_EQ(host.HasEvent("relogin"), row.relogin);
        EXPECT_EQ(manager->GetNoInternetCount(),
                  noInternet + (!row.online && row.popup != nullptr ? 1 : 0));
        EXPECT_TRUE(manager->GetPendingContentId().empty());
        EXPECT_TRUE(store->boughtItems.empty());
    }
    // Bought by name, the refusal is the answer and the store is not left
    // busy waiting for a result that never comes.
    host.online = false;
    host.screen = 6;
    EXPECT_EQ(manager->BuyItem("Coins_500"), -10000);
    EXPECT_TRUE(manager->IsReady());
    EXPECT_TRUE(store->boughtItems.empty());
}

// A coin pack the wallet cannot hold whole is refused before the App Store
// charges it; one that fills the wallet exactly is bought.
TEST_F(ShopUpdate, ACoinPackPastTheWalletsCapIsRefusedBeforeItIsCharged) {
    const struct {
        int32_t held;
        bool bought;
    } rows[] = {
        {kWalletCoinCap, false},
        {kWalletCoinCap - 499, false},
        {kWalletCoinCap - 500, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.held);
        host.screen = 6;
        host.events.clear();
        host.logs.clear();
        host.save["_inventory"]["coins"] = row.held;
        EXPECT_EQ(manager->BuyItem("Coins_500"), row.bought ? 0 : -10000);
        EXPECT_EQ(store->boughtItems.size(), row.bought ? 1u : 0u);
        EXPECT_EQ(manager->IsReady(), !row.bought);
        EXPECT_EQ(Popups(), row.bought ? std::vector<std::string>{}
                                       : std::vector<std::string>{"UI_Purchase_limit"});
        EXPECT_EQ(host.logs.size(), row.bought ? 0u : 1u);
        EXPECT_EQ(manager->GetPendingContentId(), row.bought ? "com.veld2.coins_500" : "");
    }
}

// A coin pack the App Store offers from its own pages is screened like a
// tapped one, before the billing layer adds its payment: refused (and the
// player told) when the wallet, with the coins it holds beyond its cap,
// cannot take it whole; asked again later while the save is not settled.
// The manager's gate is the one the store asks.
TEST_F(ShopUpdate, APromotedCoinPackPastTheWalletsCapIsRefusedBeforeItsPayment) {
    const struct {
        int32_t wallet;
        int32_t held;
        bool settled;
        int32_t verdict;
    } rows[] = {
        {kWalletCoinCap - 200, 0, true, iap::Store::kPromotedRefuse},
        {kWalletCoinCap - 500, 0, true, iap::Store::kPromotedGo},
        {kWalletCoinCap - 500, 1, true, iap::Store::kPromotedRefuse},
        {kWalletCoinCap - 200, 0, false, iap::Store::kPromotedWait},
        {700, 0, true, iap::Store::kPromotedGo},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.wallet) + " held " + std::to_string(row.held));
        host.events.clear();
        host.save["_inventory"]["coins"] = row.wallet;
        host.save[kHeldCoinsKey] = row.held;
        host.settled = row.settled;
        EXPECT_EQ(store->ScreenPromotedPurchase("com.veld2.coins_500"), row.verdict);
        EXPECT_EQ(Popups(), row.verdict == iap::Store::kPromotedRefuse
                                ? std::vector<std::string>{"UI_Purchase_limit"}
                                : std::vector<std::string>{});
        EXPECT_TRUE(store->boughtItems.empty());
    }
    host.settled = true;
    EXPECT_EQ(store->ScreenPromotedPurchase("com.veld2.unknown"), iap::Store::kPromotedGo)
        << "what the catalogue does not sell is left to the credit's hold";
}

TEST_F(ShopUpdate, RestoreAsksTheStoreOnlyWithAConnection) {
    host.online = false;
    host.screen = 2;
    manager->RestorePurchases();
    EXPECT_TRUE(host.HasEvent("popup UI_No_Internet"));
    EXPECT_EQ(manager->GetNoInternetCount(), 1);
    EXPECT_TRUE(store->calls.empty());
    host.online = true;
    manager->RestorePurchases();
    EXPECT_EQ(store->calls, (std::vector<std::string>{"RestorePurchases"}));
}

// --- Transaction results ---

struct RowCase {
    const char* name;
    TransactionSpec spec;
    bool pending;  // the player waits for this purchase
    std::vector<std::string> calls;
    std::vector<std::string> popups;
    bool stops;  // the record behind it waits for the next frame
    int32_t coins;
    int32_t state;
    // The record was handled without ending the player's wait (a later pass
    // of a retried record, a new refresh).
    bool keepsPending = false;
};

void PrintTo(const RowCase& row, std::ostream* out) {
    *out << row.name;
}

TransactionSpec Spec(int32_t state, int32_t payment, int32_t error, uint32_t processCount,
                     int64_t age = 0) {
    TransactionSpec spec;
    spec.state = state;
    spec.payment = payment;
    spec.error = error;
    spec.processCount = processCount;
    spec.age = age;
    spec.errorMessage = "from the server";
    return spec;
}

TransactionSpec WithoutItem(TransactionSpec spec) {
    spec.itemKey.clear();
    return spec;
}

const char* const kSucceed = "UI_pop_purchase_succeed";
const char* const kProcessed = "UI_purchase_processed";

const RowCase kRows[] = {
    {"Row1ServerMessage", Spec(-1, 0, -44, 1), true, {}, {"from the server"}, false, 100, 7},
    {"Row1OnAFailedState", Spec(-7, 0, -45, 1), false, {}, {"from the server"}, false, 100, 7},
    {"Row2StaleCatalogueThenRow6",
     Spec(-1, 0, -26, 2, 0),
     true,
     {"RefreshCRMStore", "Push"},
     {},
     false,
     100,
     7,
     true},
    {"Row3Credit", Spec(1, 0, 0, 1), true, {"Complete"}, {kSucceed}, false, 600, 7},
    {"Row3CreditNotPending", Spec(2, 0, 0, 1), false, {"Complete"}, {kSucceed}, false, 600, 7},
    {"Row4CreditAndStop", Spec(-1, 0, -19, 1), true, {"Complete"}, {kSucceed}, true, 600, 7},
    {"Row4ProcessCountZero", Spec(-1, 0, -19, 0), false, {"Complete"}, {kSucceed}, true, 600, 7},
    {"Row5FailedPayment",
     Spec(-1, -2, -7, 1),
     true,
     {"Complete"},
     {FAILED_TEXT " -7"},
     false,
     100,
     7},
    {"Row5NoConnection",
     Spec(-1, -1, static_cast<int32_t>(0x80000104u), 1),
     true,
     {"Complete"},
     {"UI_No_Internet"},
     false,
     100,
     7},
    {"Row5NotPending", Spec(-1, -1, -7, 1), false, {"Complete"}, {}, false, 100, 7},
    {"Row6FirstPassReprocessed",
     Spec(-1, 0, 0, 1),
     true,
     {"Reprocess"},
     {kProcessed},
     false,
     100,
     7},
    {"Row6YoungRecordQueuedAgain", Spec(-1, 0, 0, 2, 3), true, {"Push"}, {}, false, 100, 7, true},
    {"Row6Error19PastItsFirstPass",
     Spec(-1, 0, -19, 2, 3),
     true,
     {"Push"},
     {},
     false,
     100,
     7,
     true},
    {"Row7CreditAndStop", Spec(0, 0, -19, 4), true, {"Complete"}, {kSucceed}, true, 600, 7},
    {"Row7BelowMinusOne", Spec(-2, -3, -19, 4), false, {"Complete"}, {kSucceed}, true, 600, 7},
    {"Row8Cancelled", Spec(-2, -3, -5, 1), true, {"Complete"}, {FAILED_TEXT " -5"}, false, 100, 7},
    {"Row8CancelledNotPending", Spec(0, -3, -5, 1), false, {"Complete"}, {}, false, 100, 7},
    {"Row9Retry", Spec(0, 0, -66, 1), true, {"Reprocess"}, {kProcessed}, false, 100, 7},
    {"Row9RetryYoung", Spec(-2, 0, -4, 3, 5), true, {"Push"}, {}, false, 100, 7, true},
    {"Row10Reprocess", Spec(0, 0, -39, 1), true, {"Reprocess"}, {kProcessed}, false, 100, 7},
    {"Row10LaterPass", Spec(0, 0, -7, 3, 0), true, {"Reprocess"}, {}, false, 100, 7, true},
    {"Row11NewRefresh", Spec(0, 0, -26, 1), true, {}, {}, true, 100, 1, true},
    {"Row11AfterRow2", Spec(-2, 0, -26, 1), true, {"RefreshCRMStore"}, {}, true, 100, 1, true},
    // A verification answer the client could not read is no verdict: a
    // paid record is verified again, an unpaid one ends as before.
    {"UnreadableAnswerOfAPaidRecordIsVerifiedAgain",
     Spec(-3, 1, -11006, 1),
     true,
     {"Reprocess"},
     {kProcessed},
     false,
     100,
     7},
    {"UnreadableAnswerOfARestoredRecordWaitsItsTurn",
     Spec(-3, 2, -11006, 3, 5),
     true,
     {"Push"},
     {},
     false,
     100,
     7,
     true},
    {"UnreadableAnswerOfAnUnpaidRecordEnds",
     Spec(-3, -2, -11006, 1),
     true,
     {"Complete"},
     {FAILED_TEXT " -11006"},
     false,
     100,
     7},
    {"Row12Other", Spec(0, 0, -99, 1), true, {"Complete"}, {FAILED_TEXT " -99"}, false, 100, 7},
    {"Row12NotPending", Spec(-5, 0, 5, 1), false, {"Complete"}, {}, false, 100, 7},
};

class TransactionRows : public ShopUpdate, public ::testing::WithParamInterface<RowCase> {
protected:
    void SetUp() override { ShopUpdate::SetUp(); }
};

TEST_P(TransactionRows, HandleTheRecordByTheFirstMatchingRow) {
    const RowCase& row = GetParam();
    if (row.pending)
        BuyCoins();
    // Behind the record waits one whose only effect is its message.
    TransactionSpec behind = Spec(-1, 0, -43, 1);
    behind.errorMessage = "behind";
    behind.contentId = "com.veld2.other";
    behind.transactionId = "t-behind";
    store->queue.push_back(TransactionText(row.spec));
    store->queue.push_back(TransactionText(behind));
    host.events.clear();
    manager->Update();

    EXPECT_EQ(store->calls, row.calls);
    std::vector<std::string> popups = row.popups;
    if (!row.stops)
        popups.push_back("behind");
    EXPECT_EQ(Popups(), popups);
    EXPECT_EQ(manager->GetState(), row.state);
    EXPECT_EQ(shopjson::ToInt(host.save["_inventory"]["coins"]), row.coins);
    // A record handed back is the record's own text, which parses again.
    for (const std::string& text : store->completed)
        EXPECT_EQ(shopjson::Parse(text)["transaction_id"].asString(), "t1");
    // The queue holds the record behind when the row stopped, and a record
    // queued again.
    const size_t requeued = std::count(row.calls.begin(), row.calls.end(), "Push");
    EXPECT_EQ(store->queue.size(), (row.stops ? 1u : 0u) + requeued);
    // The busy reason of the purchase ends when its record is handled and
    // the pending content with it; a later pass of a retried record keeps
    // it.
    if (row.pending) {
        EXPECT_EQ(manager->GetPendingContentId().empty(), !row.keepsPending);
    }
    if (row.state == 1)
        EXPECT_TRUE(host.waiting & Bit(2));  // the new refresh's login reason
}

INSTANTIATE_TEST_SUITE_P(Table, TransactionRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                             return std::string(info.param.name);
                         });

// The store's requests go one at a time, so a tapped purchase's own may wait
// behind older purchases verified again against a slow server: whatever
// holds the store, the player's wait ends one deadline (store.requestTimeoutS,
// 20 s) after the tap with the failure box, and the charged payment, when
// its verification comes later, is credited once.
TEST_F(ShopUpdate, ATappedPurchaseEndsOneDeadlineAfterItsTapWhateverHoldsTheStore) {
    host.clockMs = 5000;
    BuyCoins();
    host.events.clear();
    host.clockMs = 5000 + 19999;
    manager->Update();
    EXPECT_TRUE(host.waiting & Bit(4));
    EXPECT_TRUE(Popups().empty());
    host.clockMs = 5000 + 20000;
    manager->Update();
    EXPECT_FALSE(host.waiting & Bit(4));
    EXPECT_EQ(Popups(), (std::vector<std::string>{FAILED_TEXT " -100008"}));
    EXPECT_TRUE(manager->GetPendingContentId().empty());
    host.clockMs += 60000;
    manager->Update();
    EXPECT_EQ(Popups().size(), 1u) << "told once";
    // The verification arrives later: credited once, as any purchase.
    host.events.clear();
    store->queue.push_back(TransactionText(Spec(1, 0, 0, 1)));
    manager->Update();
    EXPECT_EQ(shopjson::ToInt(host.save["_inventory"]["coins"]), 600);
    EXPECT_EQ(Popups(), (std::vector<std::string>{kSucceed}));
}

TEST_F(ShopUpdate, RevivePurchaseCancelledWithoutAnItemTellsTheReviveFlow) {
    for (bool withItem : {false, true}) {
        host.events.clear();
        TransactionSpec spec = Spec(0, -3, -5, 1);
        if (!withItem)
            spec = WithoutItem(spec);
        store->queue.push_back(TransactionText(spec));
        manager->Update();
        EXPECT_EQ(host.HasEvent("BuyRevive_Failed"), !withItem);
    }
    EXPECT_EQ(manager->GetCreditedKind(), 0);
}

TEST_F(ShopUpdate, AVerifiedRecordWithoutItsCatalogueItemIsCreditedFromItsContentId) {
    // The e-commerce service hands back a null item when the pending-items
    // cache lost the purchase's entry (a deferred payment approved later, a
    // damaged cache): the content id still names what was bought. No item
    // at all reads the same way.
    TransactionSpec bare = WithoutItem(Spec(3, 1, 0, 1));
    bare.quantity = 0;
    Json::Value nullItem = shopjson::Parse(TransactionText(bare));
    nullItem["item"] = Json::Value();
    const std::string texts[] = {shopjson::Compact(nullItem), TransactionText(bare)};
    int32_t coins = 100;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        store->calls.clear();
        host.save.erase(kCreditedTransactionsKey);
        store->queue.push_back(text);
        manager->Update();
        coins += 500;
        EXPECT_EQ(shopjson::ToInt(host.save["_inventory"]["coins"]), coins);
        EXPECT_EQ(store->calls, (std::vector<std::string>{"Complete"}));
    }
    // Delivered again, it is closed without a second credit.
    store->calls.clear();
    store->queue.push_back(texts[0]);
    manager->Update();
    EXPECT_EQ(shopjson::ToInt(host.save["_inventory"]["coins"]), coins);
    EXPECT_EQ(store->calls, (std::vector<std::string>{"Complete"}));
    // A content id the catalogue does not sell stays with the billing layer.
    bare.contentId = "com.veld2.unsold";
    bare.transactionId = "t2";
    store->calls.clear();
    store->queue.push_back(TransactionText(bare));
    manager->Update();
    EXPECT_EQ(shopjson::ToInt(host.save["_inventory"]["coins"]), coins);
    EXPECT_TRUE(store->calls.empty());
}

TEST_F(ShopUpdate, RetryWaitsByProcessCount) {
    // Seconds below each schedule entry are queued again; from the entry on
    // the record is sent for verification. The "below" ages leave a
    // margin for a clock tick during the test.
    const struct {
        uint32_t processCount;
        int64_t age;
        const char* call;
    } rows[] = {
        {0, 0, "Reprocess"}, {1, 0, "Reprocess"},   {2, 58, "Push"},  {2, 60, "Reprocess"},
        {3, 118, "Push"},    {3, 120, "Reprocess"}, {4, 298, "Push"}, {4, 300, "Reprocess"},
        {5, 898, "Push"},    {5, 900, "Reprocess"}, {6, 898, "Push"}, {40, 900, "Reprocess"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.processCount) + " " + std::to_string(row.age));
        store->calls.clear();
        store->queue.clear();
        store->queue.push_back(TransactionText(Spec(-1, 0, 0, row.processCount, row.age)));
        manager->Update();
        EXPECT_EQ(store->calls, (std::vector<std::string>{row.call}));
    }
}

TEST_F(ShopUpdate, RecordsQueuedAgainWaitForTheNextFrame) {
    store->queue.push_back(TransactionText(Spec(-1, 0, 0, 3, 1)));
    manager->Update();
    EXPECT_EQ(store->calls, (std::vector<std::string>{"Push"}));
    EXPECT_EQ(store->queue.size(), 1u);
    manager->Update();
    EXPECT_EQ(store->calls, (std::vector<std::string>{"Push", "Push"}));
}

TEST_F(ShopUpdate, UnreadableRecordsAreSkipped) {
    store->queue.push_back("not json");
    store->queue.push_back("{\"transaction_state\":\"x\"");
    store->queue.push_back(std::string("\0\0\0", 3));
    store->queue.push_back(TransactionText(Spec(1, 0, 0, 1)));
    manager->Update();
    EXPECT_EQ(store->calls, (std::vector<std::string>{"Complete"}));
    EXPECT_EQ(shopjson::ToInt(host.save["_inventory"]["coins"]), 600);
    EXPECT_TRUE(store->queue.empty());
}

}  // namespace

namespace {

// The accounts service may answer a token request late: after a new
// request began, or after the manager is gone (shutdown during a refresh).
TEST_F(ShopTest, ALateTokenAnswerIsDropped) {
    CIAPManager& shop = Make();
    shop.StartStore(true);
    shop.Update();
    std::function<void(int32_t, bool)> first = host.tokenDone;
    std::string* firstToken = host.tokenOut;
    shop.SetState(1);
    shop.Update();  // a second request
    ASSERT_EQ(shop.GetState(), 2);
    *firstToken = "stale";
    first(2503, true);
    shop.Update();
    EXPECT_EQ(shop.GetState(), 2);
    EXPECT_TRUE(shop.GetAccessToken().empty());
    host.AnswerToken("fresh", true);
    shop.Update();
    EXPECT_EQ(shop.GetState(), 3);
    EXPECT_EQ(shop.GetAccessToken(), "fresh");

    shop.SetState(1);
    shop.Update();
    manager.reset();
    host.AnswerToken("after the end", true);  // must touch nothing of the manager
    EXPECT_EQ(CIAPManager::GetInstance(), nullptr);
}

}  // namespace

namespace {

std::string RunPython(const std::string& script, const std::string& input) {
    const std::string dir = ::testing::TempDir();
    const std::string base = dir + "/shop_python_" + std::to_string(getpid());
    std::ofstream(base + ".py") << script;
    std::ofstream(base + ".json", std::ios::binary) << input;
    FILE* pipe = popen(("python3 " + base + ".py " + base + ".json").c_str(), "r");
    std::string out;
    if (pipe != nullptr) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    std::remove((base + ".py").c_str());
    std::remove((base + ".json").c_str());
    return out;
}

// The record the manager hands back to the store is the store library's own
// writing of it; Python's json reads every member the manager read.
TEST_F(ShopUpdate, RecordsHandedBackReadWithPython) {
    TransactionSpec spec = Spec(-4, 0, -99, 3, 7);
    spec.identifier = "apple-7";
    spec.errorMessage = "caf\xc3\xa9 \"quoted\"";
    store->queue.push_back(TransactionText(spec));
    TransactionSpec bare = WithoutItem(Spec(-4, 0, -98, 2));
    bare.transactionId = "t2";
    store->queue.push_back(TransactionText(bare));
    manager->Update();
    ASSERT_EQ(store->completed.size(), 2u);
    const std::string script =
        "import json,sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    if not line.strip():\n"
        "        continue\n"
        "    r = json.loads(line)\n"
        "    item = r.get('item') or {}\n"
        "    bm = (item.get('billing_methods') or [{}])[0]\n"
        "    print(r['transaction_state'], r['payment_state'], r['error'], r['process_count'],\n"
        "          r['error_message'], r['transaction_id'], r.get('transaction_identifier'),\n"
        "          int(r['timestamp']) > 0, item.get('entry_id'), item.get('quantity'),\n"
        "          bm.get('content_id'), r.get('item_id'), r.get('quantity'), sep='|')\n";
    const std::string out =
        RunPython(script, store->completed[0] + "\n" + store->completed[1] + "\n");
    EXPECT_EQ(out,
              "-4|0|-99|3|caf\xc3\xa9 \"quoted\"|t1|apple-7|True|Entry_coins_1|500|"
              "com.veld2.coins_500|None|None\n"
              "-4|0|-98|2|from the server|t2|None|True|None|None|None|com.veld2.coins_500|500\n");
}

}  // namespace
