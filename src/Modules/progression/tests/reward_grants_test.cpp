/*
 * Grants small reward lists against an item shop double and checks where the entries land: coins,
 * shard count, store stock, tally, popup rows and the screens that follow. The fixture installs
 * hooks that write into its own members, so a test sets inputs such as suit and chapter, calls
 * GrantRewards and reads the effects back from those members and the shop's saved documents. Close
 * callbacks are stored and not run, so a test steps through the screens itself.
 */
#include "reward_grants.h"

#include <gtest/gtest.h>

#include "item_doubles.h"

namespace {

// Every catalogue item needs an effect and its screen texts.
#define ITEM_TAIL "<effect name=\"Use\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/>"

// Coins are 81; a shard (collection item 10), a store item, two daily drops
// and item 9.
constexpr const char kGrantCatalogue[] =
    "<Items>"
    "<Item name=\"Iron_Shard\"><category name=\"OffLine\"/><id name=\"10\"/>" ITEM_TAIL
    "</Item>"
    "<Item name=\"Battery\"><category name=\"OffLine\"/><id name=\"3\"/>" ITEM_TAIL
    "</Item>"
    "<Item name=\"Lucky_Box\"><category name=\"DailyDrop\"/><id name=\"30\"/>" ITEM_TAIL
    "</Item>"
    "<Item name=\"Lucky_Bag\"><category name=\"DailyDrop\"/><id name=\"31\"/>" ITEM_TAIL
    "</Item>"
    "<Item name=\"Nine\"><category name=\"OffLine\"/><id name=\"9\"/>" ITEM_TAIL
    "</Item>"
    "</Items>";

class RewardGrants : public ::testing::Test {
protected:
    void SetUp() override {
        wallet_.clear();
        shard_ = 0;
        items_.LoadItemXml(kGrantCatalogue, sizeof kGrantCatalogue - 1);
        shop_.products["Battery"].owned = 0;
        GetRewardTally() = {};
        ShownCoins() = 0;
        SRewardHooks hooks;
        hooks.addShards = [this](const std::string& name, int32_t amount) {
            if (name != "Iron_Shard") {
                return false;
            }
            shard_ += amount;
            return true;
        };
        hooks.setShardCounts = [this](const Json::Value& goods) {
            shard_ = goods.isMember("10") ? goods["10"].asInt() : 0;
        };
        // Works on a copy, so the unboosted counts stay readable beside the boosted ones. Coins
        // multiply before dividing, since whole numbers would turn 115 / 100 into 1: 100 coins
        // give 11500 / 100 = 115. Other items gain one, so 2 becomes 3.
        hooks.applyDailyDropBonus = [this](const RewardList& list) {
            RewardList out = list;
            for (RewardEntry& entry : out) {
                if (entry.id == boostId_) {
                    entry.count = entry.id == 81 ? entry.count * 115 / 100 : entry.count + 1;
                }
            }
            return out;
        };
        hooks.currentSuit = [this] { return suit_; };
        hooks.setCoins = [this](int32_t coins) { wallet_.push_back(coins); };
        hooks.requestUpload = [this] { ++uploads_; };
        hooks.showCoinChange = [this](int32_t amount, int32_t style, int32_t value) {
            coinChange_.push_back({amount, style, value});
        };
        hooks.showRewardPopup = [this](const std::vector<RewardRow>& rows,
                                       std::function<void()> onClose) {
            rows_ = rows;
            popupClose_ = std::move(onClose);
        };
        hooks.showResultScreen = [this](int32_t coins, int32_t chapter, int32_t pending,
                                        std::function<void()> onClose) {
            result_ = {coins, chapter, pending};
            resultClose_ = std::move(onClose);
        };
        hooks.showArenaTips = [this](const std::string& label, const std::string& text,
                                     const char*) { tips_.push_back(label + "|" + text); };
        // An id without a text gives an empty string, which the Brimlar row of the notice test
        // relies on.
        hooks.uiText = [](const std::string& id) {
            if (id == "UI_Arena_BossUnlock") {
                return std::string("%s awaits in the arena");
            }
            if (id == "UI_Arena_Unlock") {
                return std::string("The arena is open");
            }
            return id == "UI_NPC_ULREK" ? std::string("Ulrek") : std::string();
        };
        hooks.setRewardSeen = [this] { ++rewardSeen_; };
        hooks.isHudHidden = [this] { return hudHidden_; };
        hooks.chapter = [this] { return chapter_; };
        hooks.takePendingValue = [this] {
            const int32_t value = pending_;
            pending_ = 0;
            return value;
        };
        hooks.setRewardPending = [this] { ++rewardPending_; };
        SetRewardHooks(std::move(hooks));
    }
    // The lambdas hold this, and the fixture object goes away after the test; empty hooks keep a
    // later call from reaching it.
    void TearDown() override { SetRewardHooks({}); }

    int32_t SavedCoins() { return shop_.keyMap["_inventory"].get("coins", 0).asInt(); }
    int32_t SavedGoods(const char* key) { return shop_.keyMap["_go"].get(key, 0).asInt(); }

    CItemManager items_;
    CItemShopDouble shop_{items_};
    int32_t shard_ = 0;
    int32_t suit_ = 0;
    int32_t boostId_ = 81;
    std::vector<int32_t> wallet_;
    int32_t uploads_ = 0;
    std::vector<std::array<int32_t, 3>> coinChange_;
    std::vector<RewardRow> rows_;
    std::function<void()> popupClose_;
    std::array<int32_t, 3> result_{-1, -1, -1};
    std::function<void()> resultClose_;
    std::vector<std::string> tips_;
    int32_t rewardSeen_ = 0;
    int32_t rewardPending_ = 0;
    bool hudHidden_ = false;
    int32_t chapter_ = 1;
    int32_t pending_ = 0;
};

// Passes no mission context, so the rows show the plain booking rules. Apply decides for coins and
// store items: 50 coins with apply 0 leave the save at 0, while 3 shards with apply 0 still arrive
// as 3.
TEST_F(RewardGrants, EntriesReachTheWalletTheShardsAndTheStockByTheirRules) {
    struct Case {
        const char* what;
        RewardEntry entry;
        int32_t apply;
        int32_t coins;
        int32_t battery;
        int32_t shardGoods;
        int32_t shard;
    };
    const Case cases[] = {
        {"coins with apply", {81, 50, ""}, 1, 50, 0, 0, 0},
        {"mission coins change nothing", {81, 50, ""}, 0, 0, 0, 0, 0},
        {"\"Cash\" by name", {0, 40, "Cash"}, 1, 40, 0, 0, 0},
        {"\"cash\" by name", {0, 40, "cash"}, 1, 40, 0, 0, 0},
        {"\"cash \" is no name", {0, 40, "cash "}, 1, 0, 0, 0, 0},
        {"a store item with apply", {3, 2, ""}, 1, 0, 2, 0, 0},
        {"a store item without apply", {3, 2, ""}, 0, 0, 0, 0, 0},
        {"a name decides the id", {99, 4, "Battery"}, 1, 0, 4, 0, 0},
        {"a daily drop never", {30, 1, ""}, 1, 0, 0, 0, 0},
        {"a shard whatever apply says", {10, 3, ""}, 0, 0, 0, 3, 3},
        {"an id outside the catalogue", {777, 3, ""}, 1, 0, 0, 0, 0},
        {"count 0", {81, 0, ""}, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs by hand for each row, because GoogleTest calls it once per test. The two saved
        // documents are not part of it and need emptying here, or the 50 coins of the first row
        // would still be there in the second.
        SetUp();
        shop_.keyMap["_inventory"] = Json::Value(Json::objectValue);
        shop_.keyMap["_go"] = Json::Value(Json::objectValue);
        RewardList list{c.entry};
        GrantRewards(GetRewardTally(), 1, list, c.apply, nullptr);
        EXPECT_EQ(SavedCoins(), c.coins);
        EXPECT_EQ(SavedGoods("Battery"), c.battery);
        EXPECT_EQ(SavedGoods("10"), c.shardGoods);
        EXPECT_EQ(shard_, c.shard);
        EXPECT_EQ(shop_.GetOwnedCount("Battery"), c.battery);
        EXPECT_EQ(wallet_.empty() ? 0 : wallet_.back(), c.coins);
    }
}

// The same list is granted twice without a reset, so the totals add up. Mode 2 puts the 2 shards
// into the overall count only; mode 3 adds 2 to both, giving 4 and 2. Item 9 has its own counter,
// 5 after the first grant, and stays out of both shard counts.
TEST_F(RewardGrants, TheTallyCountsShardsOutsideRankingModeTwoAndItemNine) {
    RewardList list{{10, 2, ""}, {9, 5, ""}};
    GrantRewards(GetRewardTally(), 2, list, 1, nullptr);
    EXPECT_EQ(GetRewardTally().GetAllCollectionItems(), 2);
    EXPECT_EQ(GetRewardTally().GetCollectionItems(), 0);
    EXPECT_EQ(GetRewardTally().GetItemNineCount(), 5);
    GrantRewards(GetRewardTally(), 3, list, 1, nullptr);
    EXPECT_EQ(GetRewardTally().GetAllCollectionItems(), 4);
    EXPECT_EQ(GetRewardTally().GetCollectionItems(), 2);
    // The store's game-object document follows the stock after every grant.
    EXPECT_EQ(shop_.gameObjects["10"].asInt(), 4);
}

// Without the daily flag item 30 is dropped from the caller's own list, so 4 entries become 3 and
// the rows read Cash, Lucky_Bag, Battery. With it the list keeps 4 entries, but the popup still
// has three rows and Battery gets none. The second drop, item 31, stays either way.
TEST_F(RewardGrants, OnlyTheFirstDailyDropGoesWithoutTheDailyFlag) {
    for (const bool daily : {false, true}) {
        SCOPED_TRACE(daily);
        RewardList list{{81, 100, ""}, {30, 1, ""}, {31, 1, ""}, {3, 2, ""}};
        MissionRewardContext context{1, 0, daily};
        GrantRewards(GetRewardTally(), 0, list, 0, &context);
        ASSERT_EQ(rows_.size(), 3u);
        EXPECT_EQ(rows_[0].name, "Cash");
        EXPECT_EQ(rows_[0].base, 100);
        EXPECT_EQ(rows_[0].boosted, 0);
        EXPECT_EQ(rows_[1].name, daily ? "Lucky_Box" : "Lucky_Bag");
        EXPECT_EQ(rows_[2].name, daily ? "Lucky_Bag" : "Battery");
        EXPECT_EQ(list.size(), daily ? 4u : 3u);
    }
}

TEST_F(RewardGrants, ASingleCoinEntryShowsItsRowAndTwoEmptyOnes) {
    RewardList list{{81, 70, ""}};
    MissionRewardContext context{3, 0, false};
    GrantRewards(GetRewardTally(), 0, list, 0, &context);
    ASSERT_EQ(rows_.size(), 3u);
    EXPECT_EQ(rows_[0].base, 70);
    // The popup gets three rows even for one reward; the unused ones have an empty name and zero
    // counts.
    EXPECT_TRUE(rows_[1].name.empty() && rows_[2].name.empty());
    EXPECT_EQ(rows_[1].base + rows_[2].base, 0);
    // Other kinds than main missions set the reward-seen flag at once, and
    // mission coins (booked by the server) do not raise the stock.
    EXPECT_EQ(rewardSeen_, 1);
    EXPECT_EQ(SavedCoins(), 0);
    EXPECT_EQ(context.shownCoins, 70);
}

// The base 100 coins are in the save already, so only the difference 115 - 100 = 15 may be added;
// adding the whole 115 would save 215. The screens chain through their close callbacks: popup,
// result screen, arena notice, and only then the reward-seen flag.
TEST_F(RewardGrants, TheSuitBoostAddsTheBonusOnceAndTheMainMissionRunsItsScreens) {
    suit_ = 6;
    chapter_ = 3;
    pending_ = 9;
    shop_.keyMap["_inventory"]["coins"] = 100;  // as the server booked it
    RewardList list{{81, 100, ""}};
    MissionRewardContext context{0, 0, false};
    GrantRewards(GetRewardTally(), 0, list, 0, &context);
    EXPECT_EQ(rows_[0].base, 100);
    EXPECT_EQ(rows_[0].boosted, 115);
    EXPECT_EQ(SavedCoins(), 115);
    ASSERT_FALSE(wallet_.empty());
    EXPECT_EQ(wallet_.back(), 115);
    EXPECT_EQ(uploads_, 1);
    ASSERT_EQ(coinChange_.size(), 1u);
    EXPECT_EQ(coinChange_[0], (std::array<int32_t, 3>{115, 7, 3000}));
    EXPECT_EQ(rewardPending_, 1);
    EXPECT_EQ(rewardSeen_, 0);
    ASSERT_TRUE(popupClose_);
    popupClose_();
    EXPECT_EQ(result_, (std::array<int32_t, 3>{115, 2, 9}));
    EXPECT_EQ(pending_, 0);
    ASSERT_TRUE(resultClose_);
    resultClose_();
    ASSERT_EQ(tips_.size(), 1u);
    EXPECT_EQ(tips_[0], "Ulrek|Ulrek awaits in the arena");
    EXPECT_EQ(rewardSeen_, 1);
}

// The mission server books a reply's shards and store items into the save
// before the reward is applied: the grant must not count them a second time.
TEST_F(RewardGrants, AMissionShardIsCountedOnceAndTakesTheStocksValue) {
    shop_.keyMap["_go"]["10"] = 5;  // 3 held before, 2 booked by the server
    shard_ = 3;
    RewardList list{{81, 10, ""}, {10, 2, ""}};
    MissionRewardContext context{1, 0, false};
    GrantRewards(GetRewardTally(), 0, list, 0, &context);
    EXPECT_EQ(SavedGoods("10"), 5);
    EXPECT_EQ(shard_, 5);
}

// The base 2 are in the saved 4 already, so the boosted count of 3 adds just one: 4 + (3 - 2) = 5.
// The stock sits under "Battery" and not under the id; a "3" member beside it would split the
// count in two.
TEST_F(RewardGrants, AStoreItemsBonusGoesToItsServerIndexMember) {
    suit_ = 6;
    boostId_ = 3;
    shop_.keyMap["_go"]["Battery"] = 4;
    shop_.products["Battery"].owned = 4;
    RewardList list{{81, 10, ""}, {3, 2, ""}};
    MissionRewardContext context{1, 0, false};
    GrantRewards(GetRewardTally(), 0, list, 0, &context);
    EXPECT_EQ(rows_[1].boosted, 3);
    EXPECT_EQ(SavedGoods("Battery"), 5);
    EXPECT_FALSE(shop_.keyMap["_go"].isMember("3"));
    EXPECT_EQ(shop_.GetOwnedCount("Battery"), 5);
}

// The seen flag is set once per row, also where no tip appears: on chapters 1 and 7 and under a
// hidden HUD. For chapter 8 the hook has no text for the boss, so the %s turns empty while the
// label still reads Brimlar.
TEST_F(RewardGrants, TheUnlockNoticeFollowsTheChapter) {
    struct Case {
        int32_t chapter;
        bool hudHidden;
        const char* tips;
    };
    const Case cases[] = {{1, false, ""},
                          {2, false, "Arena|The arena is open"},
                          {3, false, "Ulrek|Ulrek awaits in the arena"},
                          {7, false, ""},
                          {8, false, "Brimlar| awaits in the arena"},
                          {8, true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chapter);
        tips_.clear();
        rewardSeen_ = 0;
        chapter_ = c.chapter;
        hudHidden_ = c.hudHidden;
        ShowChapterUnlockNotice();
        EXPECT_EQ(tips_.empty() ? std::string() : tips_[0], c.tips);
        EXPECT_EQ(rewardSeen_, 1);
    }
}

TEST(RewardUnlockText, IsCutAt255BytesOnACharacterBoundary) {
    // 254 bytes, then a two-byte character that the cut would split.
    const std::string format = std::string(254, 'a') + "\xC3\xA9%s";
    // With the name filled in, the text is 254 + 2 + 5 = 261 bytes. A cut at 255 would keep the
    // first byte of the character without its second, so the whole character goes and 254 bytes
    // remain.
    const std::string text = FormatBossUnlockText(format, "Ulrek");
    EXPECT_EQ(text, std::string(254, 'a'));
    EXPECT_EQ(FormatBossUnlockText("%s!", "Murex"), "Murex!");
    // A conversion the caller does not pass is shown as it is.
    EXPECT_EQ(FormatBossUnlockText("%d", "Murex"), "%d");
}

}  // namespace
