/*
 * Checks how a shard list is parsed, looked up and counted, and how the daily drop boost changes a
 * list of rewards. Most tests share a fixture that loads a small item catalogue and a list with
 * odd rows from strings; the last two read the demo's list, once through the game's file system
 * and once directly. Counts arrive keyed by item id while shards are known by name, so the
 * catalogue has to be loaded before counts are set. The boost draws from the shared random
 * generator, so its tests seed it right before the call they check.
 */
#include "collection_manager.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

#include "game_random.h"
#include "item_manager.h"
#include "mem_stream.h"
#include "memory_level_files.h"

namespace {

// One item for each role the tests need: 10 and 12 are shards, 90 is a daily drop that the boost
// must pass over, and 3 is an ordinary item that may be boosted. Earth_Shard is left out on
// purpose, to give a listed shard without an id.
const char kShardCatalogue[] = R"(<Items>
  <Item name="Shard_Red"><category name="OffLine"/><id name="10"/>
    <effect name="Collectable"/><ui icon="i" title="t" desc="d"/></Item>
  <Item name="Iron_Shard"><category name="OffLine"/><id name="12"/>
    <effect name="Collectable"/><ui icon="i" title="t" desc="d"/></Item>
  <Item name="Daily_Crate"><category name="DailyDrop"/><id name="90"/>
    <effect name="RareItem"/><ui icon="i" title="t" desc="d"/></Item>
  <Item name="Battery"><category name="OffLine"/><id name="3"/>
    <effect name="IncreaseAbility"/><ui icon="i" title="t" desc="d"/></Item>
</Items>)";

// Four of these rows survive. The row without a name and the blank line are dropped, while a
// required count that is no number, a name differing only in case and a repeated target are kept.
const char kShardList[] =
    "name,required,target\r\n"
    "Shard_Red,30,Suit_Red\r\n"
    ",99,Nothing\r\n"
    "\r\n"
    "Iron_Shard,lots,Suit_Iron\r\n"
    "iron_shard,5,Suit_Other\r\n"
    "Earth_Shard,60,Suit_Red\r\n";

class CollectionManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // The length leaves out the literal's terminating null, which is not part of the XML.
        items.LoadItemXml(kShardCatalogue, sizeof kShardCatalogue - 1);
        shards.LoadShardListText(kShardList);
    }

    // Not handed to the shard manager, yet counts and boosts depend on it: both resolve item ids
    // through this catalogue.
    CItemManager items;
    CCollectionManager shards;
};

TEST_F(CollectionManagerTest, ReadsRowsAfterTheHeaderAndMarksTheSpecialShardsExactly) {
    struct Row {
        const char* name;
        int32_t required;
        const char* target;
        bool special;
    };
    // "lots" reads as 0 without losing its row, and iron_shard shows that a special name must
    // match in case as well.
    const Row expected[] = {
        {"Shard_Red", 30, "Suit_Red", false},
        {"Iron_Shard", 0, "Suit_Iron", true},
        {"iron_shard", 5, "Suit_Other", false},
        {"Earth_Shard", 60, "Suit_Red", true},
    };
    // Stops the test on a wrong size, since the loop below indexes the shards by the expected
    // rows.
    ASSERT_EQ(shards.Shards().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ShardInfo& shard = shards.Shards()[i];
        EXPECT_EQ(shard.GetName(), expected[i].name);
        EXPECT_EQ(shard.GetRequired(), expected[i].required) << expected[i].name;
        EXPECT_EQ(shard.GetTarget(), expected[i].target);
        EXPECT_EQ(shard.IsSpecial(), expected[i].special) << expected[i].name;
        EXPECT_EQ(shard.GetCount(), 0);
    }
    const DropTuning tuning = CCollectionManager::GetDropTuning();
    // The two weights add up to 100, so coins win on a draw of 1 to 75 and an item on 76 to 100.
    EXPECT_EQ(tuning.cashWeight, 75);
    EXPECT_EQ(tuning.itemWeight, 25);
    EXPECT_EQ(tuning.cashBonusPercent, 15);
    EXPECT_EQ(tuning.reserved, 1);
}

TEST_F(CollectionManagerTest, LookupsCountsAndASecondLoadThatKeepsThem) {
    // The first row of a target wins; names and targets compare exactly.
    ASSERT_NE(shards.FindCollection("Suit_Red"), nullptr);
    EXPECT_EQ(shards.FindCollection("Suit_Red")->GetName(), "Shard_Red");
    EXPECT_EQ(shards.FindCollection("suit_red"), nullptr);
    EXPECT_EQ(shards.FindByName("Earth_Shard")->GetTarget(), "Suit_Red");
    EXPECT_EQ(shards.FindByName("Nothing"), nullptr);
    EXPECT_EQ(shards.GetTotalCollected(), 0);

    // The total sums over all shards, 4 + 3 = 7, while the last added amount is that of the latest
    // call alone.
    shards.AddShards(*shards.FindByName("Shard_Red"), 4);
    shards.AddShards(*shards.FindByName("Earth_Shard"), 3);
    EXPECT_EQ(shards.GetTotalCollected(), 7);
    EXPECT_EQ(shards.GetLastAdded(), 3);

    // A list that is already filled is not read again: the row Other does not appear and the
    // counts stay, but the last added amount goes back to 0.
    shards.LoadShardListText("name,required,target\r\nOther,1,Suit_X\r\n");
    EXPECT_EQ(shards.Shards().size(), 4u);
    EXPECT_EQ(shards.GetTotalCollected(), 7);
    EXPECT_EQ(shards.GetLastAdded(), 0);

    shards.ResetCounts();
    EXPECT_EQ(shards.GetTotalCollected(), 0);

    CCollectionManager empty;
    EXPECT_EQ(empty.FindCollection("Suit_Red"), nullptr);
    EXPECT_EQ(empty.GetTotalCollected(), 0);
}

TEST_F(CollectionManagerTest, CountsComeFromTheGoodsDocumentByDecimalItemId) {
    // Expected counts after each document. A string counts as 0 even when it holds digits, true
    // counts as 1, 2.75 is cut to 2, a negative number becomes 0 and a number too large for
    // int32_t stops at its maximum. A document that is no object clears the counts like an empty
    // one.
    struct Case {
        const char* document;
        int32_t red;
        int32_t iron;
    };
    // Earth_Shard has no catalogue item: its count is always 0.
    const Case cases[] = {
        {R"({"10": 3})", 3, 0},
        {R"({"10": 3, "12": 8, "81": 500})", 3, 8},
        {R"({"10": "3", "12": true})", 0, 1},
        {R"({"10": -4, "12": 2.75})", 0, 2},
        {R"({"10": 99999999999})", 2147483647, 0},
        {R"({"Shard_Red": 3})", 0, 0},
        {R"([3, 4])", 0, 0},
        {R"({})", 0, 0},
    };
    for (const Case& c : cases) {
        // Gives Earth_Shard a count first, so that the 0 expected below proves that a document
        // replaces old counts, including those it does not mention.
        shards.AddShards(*shards.FindByName("Earth_Shard"), 5);
        Json::Value document;
        std::istringstream text(c.document);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &document, nullptr));
        shards.SetCountsFromDocument(document);
        EXPECT_EQ(shards.FindByName("Shard_Red")->GetCount(), c.red) << c.document;
        EXPECT_EQ(shards.FindByName("Iron_Shard")->GetCount(), c.iron) << c.document;
        EXPECT_EQ(shards.FindByName("Earth_Shard")->GetCount(), 0) << c.document;
    }
    // No save game: the counts of an empty document.
    shards.AddShards(*shards.FindByName("Shard_Red"), 2);
    shards.LoadFromSave();
    EXPECT_EQ(shards.GetTotalCollected(), 0);
}

// A list as plain tuples, so that lists compare and print in a failure.
std::vector<std::tuple<int32_t, int32_t, std::string>> Flat(const RewardList& list) {
    std::vector<std::tuple<int32_t, int32_t, std::string>> flat;
    for (const RewardEntry& entry : list) {
        flat.emplace_back(entry.id, entry.count, entry.name);
    }
    return flat;
}

// The draw the bonus makes with `seed`: the next GameRand() after seeding.
int32_t DrawAfter(uint32_t seed) {
    // This uses up the draw, so a caller must seed again before the call that is to make the same
    // one.
    SeedGameRand(seed);
    return GameRand();
}

TEST_F(CollectionManagerTest, DailyDropBonusBoostsCoinsOrTheFirstEligibleItem) {
    const DropTuning tuning{75, 25, 15, 1};
    // Find one seed whose draw picks the coins and one that picks the item.
    uint32_t coinSeed = 0;
    // 0 stands for not found yet, which is why the search starts at seed 1.
    uint32_t itemSeed = 0;
    for (uint32_t seed = 1; coinSeed == 0 || itemSeed == 0; ++seed) {
        // Repeats the bonus's own roll from 1 to 100: 75 still picks the coins, 76 the item. A
        // later seed of the same kind replaces an earlier one, and either would serve.
        const int32_t r = DrawAfter(seed) % 100 + 1;
        (r <= 75 ? coinSeed : itemSeed) = seed;
    }
    // With the coin seed, 100 coins gain 15 percent and become 115. With the item seed, the daily
    // drop 90 is passed over and 12, the first eligible entry, goes from 2 to 3; 3 comes later and
    // stays.
    const RewardList mixed{{81, 100, ""}, {90, 1, "crate"}, {12, 2, ""}, {3, 5, ""}};
    SeedGameRand(coinSeed);
    EXPECT_EQ(Flat(CCollectionManager::ApplyDailyDropBonus(tuning, mixed)),
              Flat({{81, 115, ""}, {90, 1, "crate"}, {12, 2, ""}, {3, 5, ""}}));
    SeedGameRand(itemSeed);
    EXPECT_EQ(Flat(CCollectionManager::ApplyDailyDropBonus(tuning, mixed)),
              Flat({{81, 100, ""}, {90, 1, "crate"}, {12, 3, ""}, {3, 5, ""}}));
    // The boost returns a new list and leaves its input as it was.
    EXPECT_EQ(Flat(mixed), Flat({{81, 100, ""}, {90, 1, "crate"}, {12, 2, ""}, {3, 5, ""}}));

    struct Case {
        const char* what;
        DropTuning tuning;
        RewardList list;
        RewardList expected;
    };
    // Coin results are cut to whole numbers: 7 gives 8.05 and so 8, 20 gives 23. 2000000000 would
    // give 2300000000 and stops at the largest int32_t.
    const Case cases[] = {
        {"coins truncate", tuning, {{81, 7, ""}}, {{81, 8, ""}}},
        {"every coin entry", tuning, {{81, 7, ""}, {81, 20, ""}}, {{81, 8, ""}, {81, 23, ""}}},
        {"a daily drop is no candidate",
         tuning,
         {{90, 3, ""}, {81, 100, ""}},
         {{90, 3, ""}, {81, 115, ""}}},
        {"unknown ids are no candidates",
         tuning,
         {{81, 100, ""}, {555, 1, ""}, {-3, 1, ""}},
         {{81, 115, ""}, {555, 1, ""}, {-3, 1, ""}}},
        {"no weights take the first candidate",
         DropTuning{0, 0, 15, 1},
         {{81, 100, ""}, {3, 1, ""}, {12, 1, ""}},
         {{81, 100, ""}, {3, 2, ""}, {12, 1, ""}}},
        {"nothing eligible", tuning, {{90, 3, ""}, {0, 4, ""}}, {{90, 3, ""}, {0, 4, ""}}},
        {"empty", tuning, {}, {}},
        {"a huge coin reward does not wrap",
         tuning,
         {{81, 2000000000, ""}},
         {{81, 2147483647, ""}}},
    };
    for (const Case& c : cases) {
        // Each expected list must hold for both seeds: where only coins or only items can be
        // chosen, the roll must not matter.
        for (uint32_t seed : {coinSeed, itemSeed}) {
            SeedGameRand(seed);
            EXPECT_EQ(Flat(CCollectionManager::ApplyDailyDropBonus(c.tuning, c.list)),
                      Flat(c.expected))
                << c.what;
        }
    }

    // Without coins one eligible item is drawn uniformly.
    const RewardList items{{3, 1, ""}, {12, 1, ""}};
    for (uint32_t seed = 1; seed < 5; ++seed) {
        // The draw modulo the two candidates is the index: an even draw raises item 3, an odd one
        // item 12.
        const size_t pick = static_cast<size_t>(DrawAfter(seed)) % 2;
        SeedGameRand(seed);
        RewardList expected = items;
        expected[pick].count = 2;
        EXPECT_EQ(Flat(CCollectionManager::ApplyDailyDropBonus(tuning, items)), Flat(expected));
    }
}

// A file that cannot be opened gives an empty vector; the caller notices when the expected shard
// is not found.
std::vector<uint8_t> FileBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
}

// The game reads the shard list by name through its file system, where the
// archives are mounted; a missing file leaves the list empty.
TEST(CollectionFiles, TheShardListIsReadThroughTheGamesFileSystem) {
    // The file system is set for all streams, so it must outlive the loads below and is taken out
    // again at the end of the test.
    vertix::Ref<CLevelFiles> files{new CLevelFiles()};
    MemStream::SetFileSystem(files.get());
    {
        CCollectionManager none;
        none.LoadShardList();
        EXPECT_TRUE(none.Shards().empty());
        EXPECT_EQ(none.FindCollection("Suit_Red"), nullptr);
    }
    // Added only after the first load, so that load really meets a missing file; a new manager
    // then reads the list.
    files->files["Shards_list.csv"] = FileBytes(KQ_DEMO_SHARDS_LIST);
    CCollectionManager shards;
    shards.LoadShardList();
    ASSERT_NE(shards.FindByName("Earth_Shard"), nullptr);
    EXPECT_TRUE(shards.FindByName("Earth_Shard")->IsSpecial());
    MemStream::SetFileSystem(nullptr);
}

TEST(CollectionContent, TheDemoShardListNamesItsSpecialShards) {
    std::ifstream file(KQ_DEMO_SHARDS_LIST, std::ios::binary);
    ASSERT_TRUE(file) << KQ_DEMO_SHARDS_LIST;
    std::stringstream text;
    text << file.rdbuf();
    CCollectionManager shards;
    shards.LoadShardListText(text.str());
    ASSERT_NE(shards.FindByName("Iron_Shard"), nullptr);
    EXPECT_TRUE(shards.FindByName("Iron_Shard")->IsSpecial());
    EXPECT_TRUE(shards.FindByName("Earth_Shard")->IsSpecial());
    // Special goes by the shard's name, so the first shard of an ordinary suit is not special, and
    // its required count must have been read as a number above 0.
    ASSERT_NE(shards.FindCollection("Suit_Red"), nullptr);
    EXPECT_FALSE(shards.FindCollection("Suit_Red")->IsSpecial());
    EXPECT_GT(shards.FindCollection("Suit_Red")->GetRequired(), 0);
}

}  // namespace
