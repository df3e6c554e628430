#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

#include "shop_test_support.h"

namespace {

// A running store in state 7 whose save holds 100 coins, with the data
// files of a small shop: goods keys, inventory keys and a skill.
class ShopCredit : public ShopTest {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        host.files["ServerIndexMap.json"] =
            R"({"3":"Battery","2001":"Skill_Dash","1073":"Suit_Goods"})";
        host.files["IapProfileMap.json"] =
            R"({"Iap_hp":"Nano_Structure","Iap_item":"Tarrow_gene","coins":"Coins"})";
        host.save["_inventory"] = shopjson::Parse(R"({"coins":100,"Suit_Iro":0})");
        host.save["_go"] = shopjson::Parse(R"({"3":1})");
        host.save["_sk"] = shopjson::Parse(R"({"2002":1})");
        Start();
    }
    void Start() {
        Make();
        manager->LoadCatalogueFiles();
        manager->StartStore(true);
        manager->SetState(7);
        host.events.clear();
        host.waiting = 0;
    }
    // Hands the store's queue to the manager as one frame would.
    void Deliver(const TransactionSpec& spec) {
        store->queue.push_back(TransactionText(spec));
        manager->Update();
    }
    std::string Save(const char* key) { return shopjson::Compact(host.save[key]); }
    int32_t Coins() { return shopjson::ToInt(host.save["_inventory"]["coins"]); }

    // The crash cases' files: a save of 100 coins at `path` and an empty
    // journal beside it.
    void WriteFirstFiles(const std::string& path, const std::string& journalPath) {
        host.savePath = path;
        host.journalPath = journalPath;
        host.journal = Json::Value(Json::arrayValue);
        RecordingHost::WriteJsonFile(journalPath, host.journal);
        host.save.clear();
        host.save["_inventory"] = shopjson::Parse(R"({"coins":100})");
        host.WriteSaveFile();
    }
    // Runs `run` in a child process that reads the save and ends at step
    // `crashAt` (the closing of a record is a step); the child's exit code
    // (0 for the crash, else what `run` returned), -1 when it did not exit.
    int RunUntilCrash(int32_t crashAt, const std::function<int()>& run) {
        const pid_t child = fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return -1;
        }
        if (child == 0) {
            host.ReadSaveFile();
            host.steps = 0;
            host.crashAtStep = crashAt;
            store->beforeComplete = [&]() { host.Step("complete"); };
            _exit(run());
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            ADD_FAILURE() << "the child did not exit";
            return -1;
        }
        return WEXITSTATUS(status);
    }
    // The next start: a new store that delivers what is handed to it again.
    void Restart() {
        store = std::make_shared<ScriptedStore>();
        iap::Store::SetInstanceForTest(store);
        Start();
    }
};

TEST_F(ShopCredit, StorePurchaseLandsInTheInventoryWithItsIdInOneSave) {
    const std::string goodsBefore = Save("_go");
    Deliver(TransactionSpec{});
    EXPECT_EQ(Save("_inventory"), R"({"Suit_Iro":0,"coins":600})");
    EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t1"])");
    EXPECT_EQ(Save("_go"), goodsBefore);
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(store->calls, (std::vector<std::string>{"Complete"}));
    EXPECT_EQ(host.trophies[57], 1);
    EXPECT_EQ(host.currency, 600);
    EXPECT_TRUE(host.HasEvent("cooldown restart"));
    EXPECT_TRUE(host.HasEvent("popup UI_pop_purchase_succeed"));
    EXPECT_TRUE(host.HasEvent("track unknown 0 online"));  // no catalogue group holds it
    EXPECT_TRUE(host.payingUser);
    EXPECT_TRUE(manager->IsReady());
    EXPECT_EQ(host.waiting, 0u);
}

TEST_F(ShopCredit, CreditedKindsAndKeysByItem) {
    const struct {
        const char* itemKey;
        int32_t quantity;
        const char* inventory;
    } rows[] = {
        {"coins", 500, R"({"Suit_Iro":0,"coins":600})"},
        {"Suit_Iro", 1, R"({"Suit_Iro":1,"coins":100})"},
        // The package owns every suit the save names, and the first suit.
        {"Package_BA", 1, R"({"Package_BA":1,"Suit_Fea":1,"Suit_Iro":1,"coins":100})"},
        // A key the profile map names is created.
        {"Iap_hp", 3, R"({"Iap_hp":3,"Suit_Iro":0,"coins":100})"},
        {"Iap_item", 2, R"({"Iap_item":2,"Suit_Iro":0,"coins":100})"},
        // The two suits every save can hold.
        {"Suit_End", 1, R"({"Suit_End":1,"Suit_Iro":0,"coins":100})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.itemKey);
        host.save["_inventory"] = shopjson::Parse(R"({"coins":100,"Suit_Iro":0})");
        ASSERT_TRUE(manager->CreditPurchase(row.quantity, row.itemKey, "id"));
        EXPECT_EQ(Save("_inventory"), row.inventory);
    }
    // A revive bought through the store tells the revive flow once.
    EXPECT_EQ(host.CountEvents("BuyRevive_Success"), 1);
    EXPECT_EQ(manager->GetCreditedKind(), 0);
}

TEST_F(ShopCredit, BoosterOnlySetsTheArenaRecommendation) {
    const struct {
        const char* itemKey;
        const char* event;
    } rows[] = {{"Booster_ATK", "booster 0"},
                {"Booster_DEF", "booster 1"},
                {"Booster_TEN", "booster 2"},
                {"Booster", "booster 0"}};
    uint32_t id = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.itemKey);
        host.events.clear();
        const std::string before = Save("_inventory");
        TransactionSpec spec;
        spec.itemKey = row.itemKey;
        spec.transactionId = "b" + std::to_string(++id);
        Deliver(spec);
        EXPECT_EQ(Save("_inventory"), before);
        EXPECT_TRUE(host.HasEvent(row.event));
        EXPECT_TRUE(host.HasEvent("popup UI_pop_purchase_succeed"));
        EXPECT_TRUE(manager->IsTransactionCredited(spec.transactionId));
    }
    EXPECT_EQ(store->completed.size(), 4u);
    EXPECT_EQ(host.trophies[57], 0);
}

TEST_F(ShopCredit, ARecordDeliveredAgainIsClosedWithoutASecondCredit) {
    // The billing layer's identifier wins over the service's id: the same
    // purchase under two service ids is still one purchase.
    TransactionSpec first;
    first.identifier = "apple-1";
    first.transactionId = "t1";
    TransactionSpec again = first;
    again.transactionId = "t2";
    TransactionSpec other;
    other.transactionId = "t3";
    Deliver(first);
    Deliver(again);
    Deliver(first);
    Deliver(other);
    Deliver(other);
    EXPECT_EQ(Coins(), 100 + 500 + 500);
    EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["apple-1","t3"])");
    EXPECT_EQ(store->completed.size(), 5u);
    EXPECT_EQ(host.CountEvents("popup UI_pop_purchase_succeed"), 2);
    EXPECT_EQ(host.trophies[57], 2);
}

TEST_F(ShopCredit, ThePendingPurchaseEndsWhenItsCreditedRecordComesAgain) {
    store->catalogue = CatalogueText({{"Coins_500_1", "coins", 500, "com.veld2.coins_500", 4.99}});
    Deliver(TransactionSpec{});
    ASSERT_EQ(manager->BuyStoreProduct("Coins_500_1"), 0);
    ASSERT_TRUE(host.waiting & (1u << 4));
    Deliver(TransactionSpec{});
    EXPECT_TRUE(manager->GetPendingContentId().empty());
    EXPECT_EQ(host.waiting & (1u << 4), 0u);
    EXPECT_EQ(Coins(), 600);
}

// A restore hands back each past purchase under a new identifier: it is
// credited only when the purchase it restores was not, and once.
TEST_F(ShopCredit, ARestoredPurchaseIsCreditedOnlyWhenItsOriginalWasNot) {
    auto restored = [](const char* identifier, const char* original, int32_t payment,
                       bool restoreFlag) {
        TransactionSpec spec;
        spec.state = 3;
        spec.payment = payment;
        spec.identifier = identifier;
        spec.transactionId = std::string("ec-") + identifier;
        Json::Value record = shopjson::Parse(TransactionText(spec));
        record["original_transaction_identifier"] = original;
        if (restoreFlag)
            record["restore"] = true;
        return shopjson::Compact(record);
    };
    TransactionSpec bought;
    bought.payment = 1;
    bought.identifier = "1000000001";
    Deliver(bought);
    ASSERT_EQ(Coins(), 600);
    const struct {
        std::string text;
        int32_t coins;
    } rows[] = {
        // The restore of the purchase credited above.
        {restored("1000000005", "1000000001", 2, false), 600},
        {restored("1000000006", "1000000001", 1, true), 600},
        // A purchase credited on another device: credited here once.
        {restored("1000000007", "9000000001", 2, false), 1100},
        {restored("1000000008", "9000000001", 2, false), 1100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        store->calls.clear();
        store->queue.push_back(row.text);
        manager->Update();
        EXPECT_EQ(Coins(), row.coins);
        EXPECT_EQ(store->calls, (std::vector<std::string>{"Complete"}));
    }
}

TEST_F(ShopCredit, AKeyKnownNowhereIsNeitherCreditedNorClosed) {
    TransactionSpec unknown;
    unknown.itemKey = "Mystery_Box";
    TransactionSpec noId;
    noId.transactionId.clear();
    for (const TransactionSpec& spec : {unknown, noId}) {
        SCOPED_TRACE(spec.itemKey);
        host.events.clear();
        host.logs.clear();
        const std::string before = Save("_inventory");
        Deliver(spec);
        EXPECT_EQ(Save("_inventory"), before);
        EXPECT_TRUE(host.save[kCreditedTransactionsKey].isNull());
        EXPECT_EQ(host.saves, 0);
        EXPECT_TRUE(store->calls.empty());  // left with the billing layer
        EXPECT_TRUE(store->queue.empty());
        EXPECT_FALSE(host.HasEvent("popup UI_pop_purchase_succeed"));
        EXPECT_EQ(host.logs.size(), 1u);
        EXPECT_EQ(manager->GetState(), 7);
    }
    EXPECT_FALSE(manager->CreditPurchase(1, "Mystery_Box"));
    EXPECT_FALSE(manager->CreditInventory(1, "Mystery_Box"));
    EXPECT_TRUE(manager->IsReady());
}

TEST_F(ShopCredit, TheCreditedListKeepsTheNewestHundred) {
    for (int32_t n = 0; n < 130; ++n) {
        TransactionSpec spec;
        spec.quantity = 1;
        spec.transactionId = "t" + std::to_string(n);
        Deliver(spec);
    }
    const Json::Value list = host.save[kCreditedTransactionsKey];
    ASSERT_EQ(list.size(), kCreditedTransactionsKept);
    EXPECT_EQ(list[0].asString(), "t30");
    EXPECT_EQ(list[99].asString(), "t129");
    EXPECT_EQ(Coins(), 230);
    // The journal follows the list: an id the list let go is never replayed.
    ASSERT_EQ(host.journal.size(), kCreditedTransactionsKept);
    EXPECT_EQ(host.journal[0]["tx"].asString(), "t30");
    manager->Update();
    EXPECT_EQ(Coins(), 230);
    // A damaged list in the save is replaced, not trusted, and nothing is
    // replayed onto it.
    host.save[kCreditedTransactionsKey] = shopjson::Parse(R"({"t1":1})");
    TransactionSpec spec;
    spec.transactionId = "t1";
    Deliver(spec);
    EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t1"])");
    EXPECT_EQ(Coins(), 730);
    manager->Update();
    EXPECT_EQ(Coins(), 730);
    EXPECT_EQ(shopjson::Compact(host.journal),
              R"([{"account":"","item":"coins","quantity":500,"tx":"t1"}])");
}

// A booster's credit adds only its id, but that may push a credit out of
// the list: the credit leaves the journal with it and is never replayed.
TEST_F(ShopCredit, ABoosterThatPushesACreditOutOfTheListTakesItOutOfTheJournal) {
    TransactionSpec coins;
    coins.transactionId = "t0";
    Deliver(coins);
    EXPECT_EQ(Coins(), 600);
    ASSERT_EQ(host.journal.size(), 1u);
    for (uint32_t n = 1; n <= kCreditedTransactionsKept; ++n) {
        TransactionSpec booster;
        booster.itemKey = "Booster_ATK_Tier";
        booster.transactionId = "b" + std::to_string(n);
        Deliver(booster);
    }
    EXPECT_FALSE(manager->IsTransactionCredited("t0"));
    EXPECT_TRUE(host.journal.empty());
    manager->Update();
    EXPECT_EQ(Coins(), 600);
}

// The process ends between two steps of a crediting (the journal's write,
// each change of a save value, the write of the save, the closing of the
// record); at the next start the billing layer delivers the record again,
// and the player ends up with exactly one credit whatever the step. A record
// delivered twice after a finished crediting is the last case.
TEST_F(ShopCredit, ACrashBetweenAnyTwoStepsCreditsOnce) {
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "/shop_credit_crash_" + std::to_string(getpid()) + ".json";
    const std::string journalPath = path + ".journal";
    for (int32_t crashAt = 1; crashAt <= 6; ++crashAt) {
        SCOPED_TRACE(crashAt);
        WriteFirstFiles(path, journalPath);
        // The fifth step is the closing of the record.
        const int code = RunUntilCrash(crashAt, [&]() {
            Deliver(TransactionSpec{});
            return 3;  // ran to the end
        });
        ASSERT_GE(code, 0);
        EXPECT_EQ(code, crashAt <= 5 ? 0 : 3);

        // The next start reads the save and the journal and is handed the
        // record again.
        host.save.clear();
        host.ReadSaveFile();
        host.journal = RecordingHost::ReadJsonFile(journalPath);
        host.saves = 0;
        Restart();
        Deliver(TransactionSpec{});
        EXPECT_EQ(Coins(), 600);
        EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t1"])");
        EXPECT_EQ(store->calls, (std::vector<std::string>{"Complete"}));
        // A second credit would have written the save again.
        EXPECT_EQ(host.saves, crashAt <= 4 ? 1 : 0);
    }
    std::remove(path.c_str());
    std::remove(journalPath.c_str());
}

// A purchase restored, the process ending between any two steps of its
// crediting, then restored again at the next start: each restore hands it
// back under a new identifier, and the player ends up with one credit.
TEST_F(ShopCredit, ARestoreAgainAfterARestartCreditsOnceWhateverTheCrash) {
    const auto restored = [](const char* identifier) {
        TransactionSpec spec;
        spec.state = 3;
        spec.payment = 2;
        spec.identifier = identifier;
        spec.transactionId = std::string("ec-") + identifier;
        Json::Value record = shopjson::Parse(TransactionText(spec));
        record["original_transaction_identifier"] = "9000000001";
        return shopjson::Compact(record);
    };
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "/shop_credit_restore_" + std::to_string(getpid()) + ".json";
    const std::string journalPath = path + ".journal";
    for (int32_t crashAt = 1; crashAt <= 6; ++crashAt) {
        SCOPED_TRACE(crashAt);
        WriteFirstFiles(path, journalPath);
        const int code = RunUntilCrash(crashAt, [&]() {
            store->queue.push_back(restored("1000000011"));
            manager->Update();
            return 3;  // ran to the end
        });
        ASSERT_GE(code, 0);
        EXPECT_EQ(code, crashAt <= 5 ? 0 : 3);

        // The next start restores again: the first restore's record is
        // still unfinished below a crash, and the second comes anew.
        host.save.clear();
        host.ReadSaveFile();
        host.journal = RecordingHost::ReadJsonFile(journalPath);
        Restart();
        if (crashAt <= 5)
            store->queue.push_back(restored("1000000011"));
        store->queue.push_back(restored("1000000012"));
        manager->Update();
        store->queue.push_back(restored("1000000013"));
        manager->Update();
        EXPECT_EQ(Coins(), 600);
        EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["9000000001"])");
        EXPECT_EQ(store->completed.size(), crashAt <= 5 ? 3u : 2u);
    }
    std::remove(path.c_str());
    std::remove(journalPath.c_str());
}

// A credit made online and not yet uploaded, then a profile from elsewhere
// (the account's copy from another device) replacing the save, delivered
// twice: the journal beside the save brings the credit onto the profile
// that ends up current, once. The process ends between any two steps (the journal's write, the
// credit's values and save, the closing, each replacement and each replay's
// values and save); the next start reads the files, the store hands the
// record over again and, in one row, the session's check delivers the
// replacing profile once more.
TEST_F(ShopCredit, ACreditSurvivesAProfileFromElsewhereReplacingTheSaveWhateverTheCrash) {
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "/shop_credit_replaced_" + std::to_string(getpid()) + ".json";
    const std::string journalPath = path + ".journal";
    const auto replace = [this]() {
        host.save.clear();
        host.save["_inventory"] = shopjson::Parse(R"({"coins":300})");
        host.save["_owner"] = "other";
        host.Step("replace");
        host.WriteSaveFile();
    };
    constexpr int32_t kSteps = 13;
    host.account = "facebook:100001";
    for (const bool replacedAgain : {true, false}) {
        for (int32_t crashAt = 1; crashAt <= kSteps + 1; ++crashAt) {
            SCOPED_TRACE(std::to_string(crashAt) + (replacedAgain ? " replaced again" : ""));
            WriteFirstFiles(path, journalPath);
            ASSERT_EQ(RunUntilCrash(crashAt,
                                    [&]() {
                                        Deliver(TransactionSpec{});  // steps 1-5
                                        replace();                   // 6
                                        manager->Update();           // 7-9: the replay
                                        replace();                   // 10: delivered twice
                                        manager->Update();           // 11-13
                                        manager->Update();           // nothing left to replay
                                        return host.steps == kSteps ? 3 : 4;
                                    }),
                      crashAt <= kSteps ? 0 : 3);

            host.save.clear();
            host.ReadSaveFile();
            host.journal = RecordingHost::ReadJsonFile(journalPath);
            host.steps = 0;
            host.crashAtStep = 0;
            if (replacedAgain)
                replace();
            const bool other = host.save.count("_owner") != 0;
            host.saves = 0;
            Restart();
            Deliver(TransactionSpec{});
            manager->Update();
            EXPECT_EQ(Coins(), other ? 800 : 600);
            EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t1"])");
            EXPECT_EQ(store->calls, (std::vector<std::string>{"Complete"}));
            EXPECT_LE(host.saves, 1);
            // Journalled once, whatever was replayed.
            ASSERT_EQ(host.journal.size(), 1u);
            EXPECT_EQ(host.journal[0]["tx"].asString(), "t1");
            EXPECT_EQ(host.journal[0]["quantity"].asInt(), 500);
            EXPECT_EQ(host.journal[0]["account"].asString(), "facebook:100001");
        }
    }
    std::remove(path.c_str());
    std::remove(journalPath.c_str());
}

// A purchase journalled under one account is not replayed onto another
// account's profile loaded after a log-in: it waits until its own account's
// copy is current again, and lands there once. A journal written before
// credits named their account replays onto the current save, as it did.
TEST_F(ShopCredit, AJournalledCreditReplaysOnlyOntoTheAccountItWasMadeUnder) {
    const auto load = [this](const char* account, const char* inventory) {
        host.account = account;
        host.save.clear();
        host.save["_inventory"] = shopjson::Parse(inventory);
        host.logs.clear();
        manager->Update();
    };
    host.account = "anonymous:A";
    Deliver(TransactionSpec{});
    EXPECT_EQ(Coins(), 600);
    ASSERT_EQ(host.journal.size(), 1u);
    EXPECT_EQ(host.journal[0]["account"].asString(), "anonymous:A");

    load("facebook:B", R"({"coins":300})");
    EXPECT_EQ(Coins(), 300);
    EXPECT_TRUE(host.save[kCreditedTransactionsKey].isNull());
    EXPECT_TRUE(host.logs.empty());
    ASSERT_EQ(host.journal.size(), 1u);  // kept for its account
    load("", R"({"coins":300})");        // signed in to none: nobody's profile
    EXPECT_EQ(Coins(), 300);

    load("anonymous:A", R"({"coins":100})");  // A's cloud copy, without it
    EXPECT_EQ(Coins(), 600);
    EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t1"])");
    manager->Update();
    EXPECT_EQ(Coins(), 600);

    // The journal file of an earlier version: entries without an account.
    host.journal = shopjson::Parse(R"([{"item":"coins","quantity":500,"tx":"t9"}])");
    load("facebook:B", R"({"coins":300})");
    EXPECT_EQ(Coins(), 800);
    EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t9"])");
}

// A paid credit the wallet cannot take whole (a payment approved later, a
// journal replayed onto a fuller copy from elsewhere) is never cut at the
// cap: the rest is held in the same save as the credit and its id, the
// player is told, and it moves into the wallet as the wallet makes room.
TEST_F(ShopCredit, PaidCoinsPastTheWalletsCapAreHeldAndMoveInAsTheWalletMakesRoom) {
    host.texts["UI_pop_coins_held"] = "held %s";
    host.texts["UI_pop_held_coins_added"] = "added %s";
    host.save["_inventory"]["coins"] = kWalletCoinCap - 199;
    Deliver(TransactionSpec{});
    EXPECT_EQ(Coins(), kWalletCoinCap);
    EXPECT_EQ(Save(kHeldCoinsKey), "301");
    EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t1"])");
    EXPECT_EQ(host.saves, 1) << "the credit, the hold and the id in one save";
    EXPECT_TRUE(host.HasEvent("popup held 301"));
    EXPECT_FALSE(host.HasEvent("popup UI_pop_purchase_succeed"));
    EXPECT_FALSE(manager->FitsWallet("coins", 1));
    manager->Update();
    EXPECT_EQ(Save(kHeldCoinsKey), "301") << "no room yet";

    // Coins spent elsewhere: the held ones move in, in one save.
    host.save["_inventory"]["coins"] = kWalletCoinCap - 100;
    host.saves = 0;
    manager->Update();
    EXPECT_EQ(Coins(), kWalletCoinCap);
    EXPECT_EQ(Save(kHeldCoinsKey), "201");
    host.save["_inventory"]["coins"] = 1000;
    manager->Update();
    EXPECT_EQ(Coins(), 1201);
    EXPECT_EQ(Save(kHeldCoinsKey), "0");
    EXPECT_EQ(host.saves, 2);
    EXPECT_TRUE(host.HasEvent("popup added 201"));
    manager->Update();
    EXPECT_EQ(Coins(), 1201);

    // Bought at 9,999,000 under an account, then its copy from elsewhere
    // holding 9,999,800 loads before an upload carried the credit.
    host.account = "anonymous:A";
    host.events.clear();
    host.save.clear();
    host.save["_inventory"] = shopjson::Parse(R"({"coins":9999000})");
    Deliver(TransactionSpec{.transactionId = "t2"});
    EXPECT_EQ(Coins(), 9999500);
    host.save.clear();
    host.save["_inventory"] = shopjson::Parse(R"({"coins":9999800})");
    manager->Update();
    EXPECT_EQ(Coins(), kWalletCoinCap);
    EXPECT_EQ(Save(kHeldCoinsKey), "301");
    EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t2"])");
    EXPECT_TRUE(host.HasEvent("popup held 301"));
}

// Held coins are the save's, written with the credit that held them: they
// move into the wallet once it has room whatever the store is doing (never
// started, stopped, waiting for its login or token, refused, ready), never
// while a profile from elsewhere may still replace the save, and a kill at
// any step of the move leaves them either held or moved, never both: the
// next start moves what is still held, once.
TEST_F(ShopCredit, HeldCoinsMoveInWhateverTheStoreIsDoingAndOnceAcrossAKill) {
    host.texts["UI_pop_held_coins_added"] = "added %s";
    const std::string path =
        ::testing::TempDir() + "/shop_held_" + std::to_string(getpid()) + ".json";
    const struct {
        const char* what;
        bool started;
        bool running;
        int32_t state;
    } rows[] = {
        {"never started", false, false, 0},
        {"stopped", true, false, 1},
        {"waiting for its login", true, true, 0},
        {"waiting for its token", true, true, 2},
        {"refused", true, true, -5},
        {"ready", true, true, 7},
    };
    for (const auto& row : rows) {
        for (int32_t crashAt = 1; crashAt <= 4; ++crashAt) {
            SCOPED_TRACE(std::string(row.what) + ", killed at step " + std::to_string(crashAt));
            host.savePath = path;
            host.save.clear();
            host.save["_inventory"]["coins"] = kWalletCoinCap - 100;
            host.save[kHeldCoinsKey] = 250;
            host.WriteSaveFile();
            auto startManager = [&] {
                Make();
                if (row.started) {
                    manager->LoadCatalogueFiles();
                    manager->StartStore(row.running);
                    manager->SetState(row.state);
                }
            };
            // The save is the one read at the start; the move's steps are
            // its two values and the save's write.
            const int code = RunUntilCrash(crashAt, [&] {
                startManager();
                host.settled = false;
                manager->Update();
                if (shopjson::ToInt(host.save[kHeldCoinsKey]) != 250)
                    return 4;  // moved under a save that may still be replaced
                host.settled = true;
                manager->Update();
                return 3;
            });
            ASSERT_EQ(code, crashAt <= 3 ? 0 : 3);

            // The next start, on the file the kill left.
            host.save.clear();
            host.ReadSaveFile();
            const int32_t held = shopjson::ToInt(host.save[kHeldCoinsKey]);
            EXPECT_EQ(Coins() + held, kWalletCoinCap + 150);
            EXPECT_EQ(held, crashAt <= 3 ? 250 : 150);
            host.events.clear();
            host.saves = 0;
            startManager();
            manager->Update();
            manager->Update();
            EXPECT_EQ(Coins(), kWalletCoinCap);
            EXPECT_EQ(Save(kHeldCoinsKey), "150");
            EXPECT_EQ(host.saves, crashAt <= 3 ? 1 : 0);
            EXPECT_EQ(host.HasEvent("popup added 100"), crashAt <= 3);
        }
    }
    host.savePath.clear();
    std::remove(path.c_str());
}

// A credit journalled while signed in to no account waits for a profile
// loaded so: it never lands on an account's copy.
TEST_F(ShopCredit, ACreditJournalledWithoutAnAccountReplaysOntoNoAccountsProfile) {
    host.account = "";
    Deliver(TransactionSpec{});
    ASSERT_EQ(host.journal.size(), 1u);
    EXPECT_TRUE(host.journal[0].isMember("account"));
    host.account = "facebook:B";
    host.save.clear();
    host.save["_inventory"] = shopjson::Parse(R"({"coins":300})");
    manager->Update();
    EXPECT_EQ(Coins(), 300);
    host.account = "";
    manager->Update();
    EXPECT_EQ(Coins(), 800);
    EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t1"])");
}

// A purchase finished in the store before the server's profile replaced
// the save would lose its credit and its record with the replaced save. It
// waits in the store's queue, unfinished, until the save is settled; a
// restart in between hands it over again. The replacing profile decides:
// without the record the purchase is credited into it once, with the record
// (credited on another run and uploaded) it is only closed.
TEST_F(ShopCredit, APurchaseWaitsUnfinishedUntilTheServersProfileHasReplacedTheSave) {
    const struct {
        const char* name;
        const char* serverInventory;
        const char* serverCredited;  // null: the profile has no record
        int32_t coins;
        int32_t saves;
    } rows[] = {
        {"profile without the credit", R"({"coins":300})", nullptr, 800, 1},
        {"profile with the credit", R"({"coins":900})", R"(["t1"])", 900, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host.save.clear();
        host.save["_inventory"] = shopjson::Parse(R"({"coins":100})");
        host.saves = 0;
        host.settled = false;
        store->calls.clear();
        Deliver(TransactionSpec{});
        manager->Update();
        EXPECT_EQ(Coins(), 100);
        EXPECT_TRUE(host.save[kCreditedTransactionsKey].isNull());
        EXPECT_TRUE(store->calls.empty());
        ASSERT_EQ(store->queue.size(), 1u);

        // The server's profile replaces the save; the game restarts before
        // the session's check is over, and the store delivers again what it
        // was never told is finished.
        host.save.clear();
        host.save["_inventory"] = shopjson::Parse(row.serverInventory);
        if (row.serverCredited != nullptr)
            host.save[kCreditedTransactionsKey] = shopjson::Parse(row.serverCredited);
        const std::deque<std::string> kept = store->queue;
        store = std::make_shared<ScriptedStore>();
        store->queue = kept;
        iap::Store::SetInstanceForTest(store);
        Start();
        manager->Update();
        EXPECT_EQ(store->queue.size(), 1u);
        EXPECT_TRUE(store->calls.empty());

        host.settled = true;
        manager->Update();
        EXPECT_EQ(Coins(), row.coins);
        EXPECT_EQ(Save(kCreditedTransactionsKey), R"(["t1"])");
        EXPECT_EQ(host.saves, row.saves);
        EXPECT_EQ(store->calls, (std::vector<std::string>{"Complete"}));
        EXPECT_TRUE(store->queue.empty());

        // Delivered again: closed, never counted twice.
        store->calls.clear();
        Deliver(TransactionSpec{});
        EXPECT_EQ(Coins(), row.coins);
        EXPECT_EQ(store->calls, (std::vector<std::string>{"Complete"}));
    }
}

// --- Coin purchases ---

TEST_F(ShopCredit, SkillForCoinsWritesSkillAndBalanceInOneSaveOrNothing) {
    const struct {
        int32_t balance;
        double price;
        const char* skills;
        int32_t coins;
        int32_t saves;
    } rows[] = {
        {500, 300, R"({"2001":1,"2002":1})", 200, 1},
        {300, 300, R"({"2001":1,"2002":1})", 0, 1},
        {299, 300, R"({"2002":1})", 299, 0},  // the shop should not have offered it
        // A price no 32-bit balance holds is no price, never the free one.
        {100, 3e9, R"({"2002":1})", 100, 0},
        {100, 2147483648.0, R"({"2002":1})", 100, 0},
        {100, 1e300, R"({"2002":1})", 100, 0},
        {100, std::numeric_limits<double>::quiet_NaN(), R"({"2002":1})", 100, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.balance);
        host.save["_inventory"]["coins"] = row.balance;
        host.save["_sk"] = shopjson::Parse(R"({"2002":1})");
        host.saves = 0;
        host.waiting = 0;
        ShopItem skill;
        skill.baseName = "Skill_Dash";
        skill.entryId = "Skill_Dash_1";
        skill.category = 4;
        skill.paymentKind = 1;
        skill.coinPrice = row.price;
        manager->AddShopItem("Skill_Dash", skill);
        EXPECT_EQ(manager->BuyItem("Skill_Dash"), 0);
        EXPECT_EQ(Save("_sk"), row.skills);
        EXPECT_EQ(Coins(), row.coins);
        EXPECT_EQ(host.saves, row.saves);
        // Either the skill screen ends the wait or, with nothing bought, the
        // manager does; the store is usable again either way.
        EXPECT_EQ(host.waiting, 0u);
        EXPECT_TRUE(manager->IsReady());
    }
    EXPECT_TRUE(host.HasEvent("cooldown keep"));
}

TEST_F(ShopCredit, GoodsPricedBeyondAnyBalanceAreNotBought) {
    const struct {
        double price;
        bool onSale;
        double salePrice;
    } rows[] = {
        {2147483648.0, false, 0},
        {1e300, false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {40, true, 4294967296.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.price);
        host.events.clear();
        ShopItem battery;
        battery.baseName = "Battery";
        battery.entryId = "Battery_1";
        battery.paymentKind = 1;
        battery.quantity = 3;
        battery.coinPrice = row.price;
        battery.onSale = row.onSale;
        battery.salePrice = row.salePrice;
        manager->AddShopItem("Battery", battery);
        manager->BuyItem("Battery");
        for (const std::string& event : host.events)
            EXPECT_NE(event.rfind("buygoods", 0), 0u) << event;
        EXPECT_TRUE(manager->IsReady());
        EXPECT_EQ(host.waiting, 0u);
        EXPECT_EQ(Coins(), 100);
    }
}

TEST_F(ShopCredit, GoodsForCoinsAskTheCoinServiceAndShowTheNewBalance) {
    ShopItem battery;
    battery.baseName = "Battery";
    battery.entryId = "Battery_1";
    battery.paymentKind = 1;
    battery.quantity = 3;
    battery.coinPrice = 40;
    manager->AddShopItem("Battery", battery);
    ShopItem gift = battery;
    gift.baseName = "Suit_Goods";
    gift.entryId = "Suit_Goods_1";
    gift.coinPrice = 0;
    gift.hasQuantityPromotion = true;
    gift.promotionQuantity = 5;
    manager->AddShopItem("Suit_Goods", gift);

    manager->BuyItem("Battery");
    EXPECT_TRUE(host.HasEvent("buygoods 40 3x3"));
    EXPECT_FALSE(manager->IsReady());
    host.goodsDone(0, shopjson::Parse(R"({"goods":{"3":4},"cash":60})"));
    EXPECT_EQ(host.trophies[35], 40);
    EXPECT_EQ(host.trophies[36], 3);
    EXPECT_EQ(host.trophies[57], 1);
    EXPECT_EQ(host.currency, 60);
    EXPECT_EQ(manager->FindShopItem("Battery")->ownedCount, 4);
    EXPECT_TRUE(host.HasEvent("acquire Battery_1"));
    EXPECT_TRUE(host.HasEvent("screen shop.purchaseRefresh"));
    EXPECT_TRUE(manager->IsReady());

    // A free item is paid with the service's "free" price.
    host.events.clear();
    manager->BuyItem("Suit_Goods");
    EXPECT_TRUE(host.HasEvent("buygoods -201404 1073x5"));
    // Too poor: only the balance the service reports is shown.
    host.goodsDone(-20003, shopjson::Parse(R"({"cash":12})"));
    EXPECT_EQ(host.currency, 12);
    EXPECT_EQ(host.trophies[57], 1);
    EXPECT_EQ(manager->GetState(), 7);

    // A success without a goods document asks for the network message.
    host.events.clear();
    manager->BuyItem("Battery");
    host.goodsDone(0, shopjson::Parse(R"({"cash":0})"));
    EXPECT_TRUE(host.HasEvent("empty Coins"));
    EXPECT_EQ(manager->GetState(), -1);
    EXPECT_TRUE(manager->IsResultPending());
}

// --- Gifts ---

TEST_F(ShopCredit, GiftCreditsTheInventoryKeyAndShowsAPaddedText) {
    host.texts["UI_MailBox_Gift_Tips"] = "You received%sfrom a friend.";
    host.texts["ITEM_Nano_Title"] = "Nano structure";
    host.titles["Nano_Structure"] = "ITEM_Nano_Title";
    ShopItem nano;
    nano.baseName = "Nano_Structure";
    int32_t called = 0;
    auto* context = new CIAPManager::GiftContext{nano, 3};
    manager->GrantInventoryItem(
        nano, 3,
        [&](int32_t code, const Json::Value& document, void* passed) {
            ++called;
            EXPECT_EQ(code, 0);
            EXPECT_EQ(passed, context);
            manager->OnGiftDelivered(code, document,
                                     static_cast<CIAPManager::GiftContext*>(passed));
        },
        context);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(Save("_inventory"), R"({"Iap_hp":3,"Suit_Iro":0,"coins":100})");
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(host.HasEvent("confirm [You received 3 Nano structure from a friend.]"));
    EXPECT_TRUE(host.HasEvent("collections"));
    EXPECT_EQ(host.currency, 100);

    // A gift of an item no inventory key names changes nothing in the save
    // but is still answered.
    host.events.clear();
    ShopItem stranger;
    stranger.baseName = "Stranger";
    manager->GrantInventoryItem(
        stranger, 1,
        [&](int32_t code, const Json::Value& document, void* passed) {
            ++called;
            manager->OnGiftDelivered(code, document,
                                     static_cast<CIAPManager::GiftContext*>(passed));
        },
        nullptr);
    EXPECT_EQ(called, 2);
    EXPECT_EQ(Save("_inventory"), R"({"Iap_hp":3,"Suit_Iro":0,"coins":100})");
    EXPECT_EQ(host.CountEvents("confirm"), 0);
}

TEST_F(ShopCredit, ReloadedCountsComeFromTheSave) {
    ShopItem battery;
    battery.baseName = "Battery";
    battery.paymentKind = 1;
    manager->AddShopItem("Battery", battery);
    ShopItem nano;
    nano.baseName = "Nano_Structure";
    manager->AddShopItem("Nano_Structure", nano);
    host.save["_inventory"]["Iap_hp"] = 7;
    manager->ReloadSavedCounts();
    EXPECT_EQ(manager->FindShopItem("Battery")->ownedCount, 1);
    EXPECT_EQ(manager->FindShopItem("Nano_Structure")->ownedCount, 7);
    EXPECT_EQ(host.waiting, 0u);
    EXPECT_TRUE(manager->IsReady());
}

}  // namespace

namespace {

// The coin service and the popups answer after the player left the shop;
// at shutdown the manager may be gone by then.
TEST_F(ShopCredit, AnswersAfterTheManagersEndTouchNothing) {
    ShopItem battery;
    battery.baseName = "Battery";
    battery.paymentKind = 1;
    battery.quantity = 1;
    battery.coinPrice = 10;
    manager->AddShopItem("Battery", battery);
    manager->BuyItem("Battery");
    ASSERT_TRUE(host.goodsDone);
    manager->SetState(-1);
    manager->OnInventoryUpdated(0, Json::Value(Json::objectValue));  // network message pending
    manager->Update();
    ASSERT_TRUE(host.lastClosed);
    manager.reset();
    host.events.clear();
    host.goodsDone(0, shopjson::Parse(R"({"goods":{"3":2},"cash":90})"));
    host.lastClosed();
    EXPECT_TRUE(host.events.empty());
}

}  // namespace
