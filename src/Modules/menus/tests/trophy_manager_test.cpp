// The trophy manager on tables written by table_compile's writer in the
// game's layout: the demo's table, tiers credited in order with their tips,
// rewards and reports, the meta trophies, the gates before the save and the
// story, the save section's body, refused records, saves and reports, and
// the friends' points.
#include <gtest/gtest.h>

#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_trace.h"
#include "kqtools/table_compile.h"
#include "later_managers.h"
#include "later_screens.h"
#include "mem_stream.h"
#include "save_game.h"
#include "trophy_manager.h"

namespace {

// A file that cannot be opened gives an empty string here; the helper itself reports nothing.
std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A row of the table in file order, thresholds first.
std::string Row(int32_t id, int32_t group, int32_t t1, int32_t t2, int32_t t3,
                const char* achievement = "", int32_t report = 0, int32_t saveAtOnce = 0) {
    std::ostringstream row;
    // The columns are positional, so their order must match the layout file. Thresholds run 1, 3,
    // 2 and so do the rewards: trophy 6 pays 106 for tier 1, 206 for tier 2 and 306 for tier 3,
    // sums the coin tests rely on.
    row << t1 << " 0 " << t3 << " 1 0 " << 100 + id << " " << 300 + id << " " << 200 + id << " "
        << t2 << " " << group << " " << id << " " << saveAtOnce << " 0 \"\" \"" << achievement
        << "\" " << report << " 0\n";
    return row.str();
}

// Ids 0..83 in six groups of 14 with thresholds 10, 50, 100, unless `rows`
// replaces some.
std::string FullTable(const std::vector<std::pair<int32_t, std::string>>& rows = {}) {
    // Each id's group is id / 14, so trophy 25 falls into group 1 and trophy 83 into group 5. A
    // replacement is matched by the pair's first number only, so its row text must carry the same
    // id itself, and of two replacements for one id the later wins.
    std::string text;
    for (int32_t id = 0; id < CTrophyManager::kTrophyCount; ++id) {
        std::string row = Row(id, id / 14, 10, 50, 100);
        for (const auto& [replaced, replacement] : rows) {
            if (replaced == id) {
                row = replacement;
            }
        }
        text += row;
    }
    return text;
}

// The checks are EXPECT and not ASSERT because gtest's fatal assertions can only be used in
// functions returning void. A failed compile is recorded, and the test goes on with whatever bytes
// were produced.
std::vector<uint8_t> Compile(const std::string& rows) {
    kqtools::TableLayout layout;
    std::string error;
    EXPECT_TRUE(kqtools::ParseTableLayout(ReadText(KQ_TROPHY_LAYOUT), layout, error)) << error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kqtools::CompileTable(layout, rows, bytes, error)) << error;
    return bytes;
}

// Gives each test its own managers, a wallet of 1000 coins and the full table, and collects the
// game's trace lines, which the tests read to see tips and reports. Tests that need other rows
// call Load again before they report progress.
class Trophies : public ::testing::Test {
protected:
    void SetUp() override {
        SetGameTraceSink([this](const std::string& line) { trace.push_back(line); });
        // Chapter 2 is far enough in the story for progress to count; the gate test sets it back
        // to 1 to close the gate.
        quests.chapter = 2;
        economy.SetCoins(1000);
        Load(FullTable());
    }
    void TearDown() override {
        // The sink holds this fixture's address, so it must go before the fixture does, or a later
        // trace line would be pushed into a destroyed vector. The save hooks are static and would
        // otherwise carry over into the next test.
        SetGameTraceSink(nullptr);
        CTrophyManager::SetSaveHooks({});
    }
    void Load(const std::string& rows) {
        std::vector<uint8_t> bytes = Compile(rows);
        MemStream stream(bytes);
        trophies.LoadTrophyData(stream);
        // Lines traced while loading are dropped, so expectations on the trace cover just the
        // calls the test makes itself.
        trace.clear();
    }
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : trace) {
            // A match at position 0 is a starts-with test, so a short prefix such as "Popup"
            // catches every popup line whatever its function or arguments.
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    std::vector<std::string> trace;
    CQuestManager quests;
    CEconomy economy;
    CSystemPopupManager popups;
    CTrophyManager trophies;
};

TEST(TrophyTable, TheDemosTableHasEightyFourTrophiesInContiguousGroups) {
    // Binary mode and the stream buffer iterator keep every byte as stored, with no newline
    // translation and no skipped white space.
    std::ifstream in(KQ_DEMO_TROPHY_TABLE, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    MemStream stream(bytes);
    CTrophyManager trophies;
    trophies.LoadTrophyData(stream);
    ASSERT_EQ(trophies.GetRecords().size(), 84u);
    int32_t total = 0;
    for (int32_t group = 0; group < CTrophyManager::kGroupCount; ++group) {
        // The sizes must add up to 84 while each slot's record names the group it was reached
        // through, so no trophy is left out and none is listed under a wrong group.
        total += trophies.GetGroupSize(group);
        for (int32_t i = 0; i < trophies.GetGroupSize(group); ++i) {
            const int32_t id = trophies.GetTrophyInGroup(group, i);
            EXPECT_EQ(trophies.FindRecord(id)->group, group) << id;
        }
    }
    EXPECT_EQ(total, 84);
    EXPECT_TRUE(trophies.IsSingleTier(62));
    // A single-tier trophy reads as having its first two tiers done before any progress; just the
    // third is still open.
    EXPECT_TRUE(trophies.IsTier1Done(62) && trophies.IsTier2Done(62));
    EXPECT_FALSE(trophies.IsTier3Done(62));
}

TEST_F(Trophies, ACountdownTrophyCreditsTwoTiersInOneReportAndTheThirdLater) {
    // Falling thresholds make a lower result better. 150 is within 300 and 200 but not 100, so one
    // report credits tiers 1 and 2; 90 then meets the third.
    Load(FullTable({{25, Row(25, 1, 300, 200, 100)}}));
    trophies.AddProgress(25, 150, false);
    EXPECT_TRUE(trophies.IsTier1Done(25) && trophies.IsTier2Done(25));
    EXPECT_FALSE(trophies.IsTier3Done(25));
    EXPECT_EQ(trophies.GetEntry(25).progress, 0);  // a best result is not stored
    trophies.AddProgress(25, 90, false);
    EXPECT_TRUE(trophies.IsTier3Done(25));
    // The three tiers are worth 10, 20 and 50 points, 80 together.
    EXPECT_EQ(trophies.GetPoints(), 80);
    EXPECT_EQ(Lines("Popup.QueueTrophyTip"),
              (std::vector<std::string>{"Popup.QueueTrophyTip(25,0)", "Popup.QueueTrophyTip(25,1)",
                                        "Popup.QueueTrophyTip(25,2)"}));
    EXPECT_EQ(Lines("TrackUnlockAchievement"),
              std::vector<std::string>{"TrackUnlockAchievement(25,1)"});
    // Rewards 125, 225 and 325 on the wallet of 1000 (no save: the wallet
    // is the total).
    EXPECT_EQ(economy.GetCoins(), 1675);
}

// The save holds 5000 coins and the wallet 1000. Trophy 6's first tier pays 106 into the save's
// total, and the wallet is then set to that total, 5106, instead of growing to 1106.
TEST_F(Trophies, ATiersRewardGoesIntoTheSavesCoinTotalAndTheWalletFollowsIt) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        std::filesystem::path(tmp != nullptr ? tmp : ".") / "trophy_coins";
    std::filesystem::create_directories(folder);
    CSaveManager save(folder.string());
    // The cast is unchecked and relies on the SAVE_JSON section being a CSaveJsonSection.
    auto& json = static_cast<CSaveJsonSection&>(save.Section(SAVE_JSON));
    Json::Value inventory(Json::objectValue);
    inventory["coins"] = 5000;  // the save is the balance's master copy
    json.SetValue("_inventory", inventory);
    trophies.AddProgress(6, 10, true);
    EXPECT_EQ(json.GetValue("_inventory")["coins"].asInt(), 5106);
    EXPECT_EQ(economy.GetCoins(), 5106);
    // Failed EXPECTs do not leave the test, so the folder is removed after those as well.
    std::filesystem::remove_all(folder);
}

TEST_F(Trophies, AccumulatedProgressCreditsTheRemainingTiersOnceAndReportsGameCenter) {
    Load(FullTable({{9, Row(9, 0, 10, 50, 100, "veld2.nine", 1)}}));
    CSnsServerManager sns;
    sns.SetLoggedIn(5, true);
    trophies.AddProgress(9, 45, true);
    EXPECT_TRUE(trophies.IsTier1Done(9));
    // Clearing here drops the tier 1 tip from the report of 45, so the next lists show what the
    // second report causes: 45 + 60 = 105 passes both 50 and 100.
    trace.clear();
    trophies.AddProgress(9, 60, true);
    EXPECT_EQ(trophies.GetEntry(9).progress, 105);
    EXPECT_EQ(Lines("Popup.QueueTrophyTip"),
              (std::vector<std::string>{"Popup.QueueTrophyTip(9,1)", "Popup.QueueTrophyTip(9,2)"}));
    EXPECT_EQ(Lines("ReportAchievement"),
              std::vector<std::string>{"ReportAchievement(veld2.nine)"});
    trace.clear();
    // With all three tiers credited, further progress queues no tip.
    trophies.AddProgress(9, 60, true);
    EXPECT_TRUE(Lines("Popup.QueueTrophyTip").empty());
}

TEST_F(Trophies, ASingleTierTrophyCountsOnlyItsThirdTier) {
    // Zero for the first two thresholds is what makes a row single tier. 9 stays below 10, and 9 +
    // 1 reaches it.
    Load(FullTable({{4, Row(4, 0, 0, 0, 10)}}));
    EXPECT_TRUE(trophies.IsSingleTier(4));
    EXPECT_TRUE(trophies.IsTier1Done(4) && trophies.IsTier2Done(4));
    trophies.AddProgress(4, 9, true);
    EXPECT_FALSE(trophies.IsTier3Done(4));
    trophies.AddProgress(4, 1, true);
    EXPECT_TRUE(trophies.IsTier3Done(4));
    // Just the third tier's 50 points count; the two preset tiers add nothing, and they queue no
    // tips either.
    EXPECT_EQ(trophies.GetPoints(), 50);
    EXPECT_EQ(Lines("Popup.QueueTrophyTip"), std::vector<std::string>{"Popup.QueueTrophyTip(4,2)"});
}

TEST_F(Trophies, TheLastFirstTierAdvancesTheFirstMetaTrophy) {
    Load(FullTable(
        {{62, Row(62, 4, 0, 0, 1)}, {63, Row(63, 4, 0, 0, 1)}, {64, Row(64, 4, 0, 0, 1)}}));
    for (int32_t id = 0; id < 84; ++id) {
        // Trophy 17 is held back so that its grant is the last one missing. The single-tier rows
        // 62 to 64 are skipped because their first tier already reads as done.
        if (id != 17 && !trophies.IsSingleTier(id)) {
            trophies.GrantTier1(id);
        }
    }
    EXPECT_EQ(trophies.GetEntry(62).progress, 0);
    trophies.GrantTier1(17);
    // The last grant moves trophy 62 from 0 to 1, which meets its threshold of 1 and completes it
    // in the same call. Trophy 63 does not move with first tiers alone.
    EXPECT_EQ(trophies.GetEntry(62).progress, 1);
    EXPECT_TRUE(trophies.IsTier3Done(62));
    EXPECT_EQ(trophies.GetEntry(63).progress, 0);
}

TEST_F(Trophies, ProgressWaitsForTheSaveAndTheStoryButForThreeTrophies) {
    // The hook lambda captures nothing, so the flag it reads has to be static.
    static bool loaded = false;
    CTrophyManager::SaveHooks hooks;
    hooks.loaded = [] { return loaded; };
    CTrophyManager::SetSaveHooks(hooks);
    // Progress reported before the save is loaded is dropped, not queued: after the gates open,
    // trophy 1 ends at 10 and not 110.
    trophies.AddProgress(1, 100, true);
    EXPECT_EQ(trophies.GetEntry(1).progress, 0);  // lost
    loaded = true;
    quests.chapter = 1;
    economy.SetXP(499);
    // In chapter 1 with 499 XP trophy 1 is still blocked, while 7, 42 and 56 count regardless of
    // the story.
    for (int32_t id : {1, 7, 42, 56}) {
        trophies.AddProgress(id, 10, true);
    }
    EXPECT_EQ(trophies.GetEntry(1).progress, 0);
    EXPECT_EQ(trophies.GetEntry(7).progress, 10);
    EXPECT_EQ(trophies.GetEntry(42).progress, 10);
    EXPECT_EQ(trophies.GetEntry(56).progress, 10);
    // 500 XP opens the gate by itself; the chapter is still 1.
    economy.SetXP(500);
    trophies.AddProgress(1, 10, true);
    EXPECT_EQ(trophies.GetEntry(1).progress, 10);
}

TEST_F(Trophies, ASaveAtOnceTrophySavesAtTheNextTickATierAtOnceAndOtherProgressAfterTwenty) {
    static int saves = 0;
    CTrophyManager::SaveHooks hooks;
    hooks.save = [] { ++saves; };
    CTrophyManager::SetSaveHooks(hooks);
    Load(FullTable({{3, Row(3, 0, 10, 50, 100, "", 0, 1)}}));
    trophies.AddProgress(1, 1, true);
    // One millisecond short of the 20,000 interval. Whether a save is due is decided when progress
    // is reported, so Tick(1) completes the interval without saving, and the next report followed
    // by a tick does save.
    trophies.Tick(19999);
    EXPECT_EQ(saves, 0);
    trophies.AddProgress(1, 1, true);
    trophies.Tick(1);
    EXPECT_EQ(saves, 0);  // the interval had not passed at the report
    trophies.AddProgress(1, 1, true);
    trophies.Tick(16);
    EXPECT_EQ(saves, 1);
    // Row 3 sets the save-at-once flag, so 16 ms after the last save is enough.
    trophies.AddProgress(3, 1, true);
    trophies.Tick(16);
    EXPECT_EQ(saves, 2);
    // 1 + 1 + 1 + 7 = 10 reaches tier 1. The save happens inside AddProgress, and the following
    // tick must not repeat it.
    trophies.AddProgress(1, 7, true);  // tier 1 reached: saved with its coins
    EXPECT_EQ(saves, 3);
    trophies.Tick(16);
    EXPECT_EQ(saves, 3);
}

// A tier's coins go into the save with the tier's receipt, and the trophy
// section is written in the same frame. A game killed before the section
// held the tier reaches it again on the next start and is not paid twice.
TEST_F(Trophies, ATiersCoinsArePaidOnceWhenTheGameEndedBeforeItsSectionWasStored) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        std::filesystem::path(tmp != nullptr ? tmp : ".") / "trophy_receipt";
    std::filesystem::create_directories(folder);
    {
        CSaveManager save(folder.string());
        auto& json = static_cast<CSaveJsonSection&>(save.Section(SAVE_JSON));
        Json::Value inventory(Json::objectValue);
        inventory["coins"] = 5000;
        json.SetValue("_inventory", inventory);
        static int saves = 0;
        // A static is initialised once per process, so the count is set back by hand.
        saves = 0;
        CTrophyManager::SaveHooks hooks;
        hooks.save = [] { ++saves; };
        CTrophyManager::SetSaveHooks(hooks);
        trophies.AddProgress(6, 10, true);
        EXPECT_EQ(saves, 1) << "the tier's section is written with its coins";
        EXPECT_EQ(json.GetValue("_inventory")["coins"].asInt(), 5106);
        // The receipt's key is the trophy id and the tier counted from 1, whereas the tip trace
        // counts tiers from 0.
        EXPECT_TRUE(json.GetValue("_trr").isMember("6:1"));

        // The next start: the trophy section never held the tier.
        CTrophyManager again;
        std::vector<uint8_t> table = Compile(FullTable());
        MemStream tableStream(table);
        again.LoadTrophyData(tableStream);
        // This must hold for the test to mean anything: the new manager has to reach the tier
        // again. The tier is then credited, but the receipt keeps the coins at 5106.
        ASSERT_FALSE(again.IsTier1Done(6));
        again.AddProgress(6, 10, true);
        EXPECT_TRUE(again.IsTier1Done(6));
        EXPECT_EQ(json.GetValue("_inventory")["coins"].asInt(), 5106);
        // Its second tier is new and pays.
        again.AddProgress(6, 40, true);
        EXPECT_EQ(json.GetValue("_inventory")["coins"].asInt(), 5106 + 206);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Trophies, TheSaveRoundTripsAndItsPointsFollowTheTiers) {
    Load(FullTable({{4, Row(4, 0, 0, 0, 10)}}));
    trophies.AddProgress(2, 60, true);  // tiers 1 and 2
    trophies.AddProgress(4, 10, true);  // single tier
    MemStream out(64);
    trophies.WriteSave(out);
    // The header is two 32-bit integers, points and count. Each of the 84 entries takes two
    // integers and three tier bytes, 11 bytes, so the body is 8 + 924 = 932.
    ASSERT_EQ(out.Size(), 8u + 84u * 11u);
    // A stored points value is not trusted.
    MemStream bytes(64);
    bytes.WriteInt32(999999);
    // Everything after the first four bytes is copied unchanged, so only the points differ from
    // what was written.
    bytes.WriteBytes(out.Data() + 4, out.Size() - 4);

    CTrophyManager again;
    std::vector<uint8_t> table = Compile(FullTable({{4, Row(4, 0, 0, 0, 10)}}));
    MemStream tableStream(table);
    again.LoadTrophyData(tableStream);
    const std::vector<uint8_t> saved(bytes.Data(), bytes.Data() + bytes.Size());
    MemStream in(saved);
    ASSERT_TRUE(again.ReadSave(in, 0));
    // Recounted from the tiers: 10 + 20 for trophy 2 and 50 for the single-tier trophy 4.
    EXPECT_EQ(again.GetPoints(), 80);
    EXPECT_EQ(again.GetEntry(2).progress, 60);
    EXPECT_TRUE(again.IsTier2Done(2) && !again.IsTier3Done(2));
    EXPECT_TRUE(again.IsTier3Done(4));

    // Another version reads nothing and zeroes the points.
    MemStream other(saved);
    EXPECT_FALSE(again.ReadSave(other, 1));
    EXPECT_EQ(again.GetPoints(), 0);
    // A new game: tiers cleared, the single tier's first two preset.
    again.ResetProgress();
    EXPECT_FALSE(again.IsTier1Done(2) || again.IsTier3Done(4));
    EXPECT_TRUE(again.IsTier2Done(4));
}

TEST_F(Trophies, RecordsSavesAndReportsOutsideTheEightyFourAreRefused) {
    // Ids 84 and -1, group 6: skipped; the rest load.
    Load(Row(0, 0, 1, 2, 3) + Row(84, 0, 1, 2, 3) + Row(-1, 0, 1, 2, 3) + Row(1, 6, 1, 2, 3) +
         Row(2, 1, 1, 2, 3));
    // Ids 0 and 2 are the ones kept. Group 0 still counts two, the number of ids before group 1's
    // first id, 2.
    ASSERT_EQ(trophies.GetRecords().size(), 2u);
    EXPECT_EQ(trophies.GetGroupSize(0), 2);
    EXPECT_EQ(trophies.GetTrophyInGroup(1, 0), 2);
    for (int32_t id : {84, -1, 1000000}) {
        trophies.AddProgress(id, 5, true);
    }
    EXPECT_TRUE(Lines("Popup").empty());
    // An id without a record is tested against the first record.
    trophies.AddProgress(50, 1, false);
    EXPECT_TRUE(trophies.IsTier1Done(50));

    // A saved count above 84: the first 84 entries are read, no further.
    MemStream save(64);
    save.WriteInt32(0);
    // 100 entries are announced and present. Reading stops after 84, which leaves 16 entries of 11
    // bytes in the stream.
    save.WriteInt32(100);
    for (int32_t i = 0; i < 100; ++i) {
        save.WriteInt32(i);
        save.WriteInt32(i);
        save.WriteU8(1);
        save.WriteU8(0);
        save.WriteU8(0);
    }
    const std::vector<uint8_t> saved(save.Data(), save.Data() + save.Size());
    MemStream in(saved);
    EXPECT_TRUE(trophies.ReadSave(in, 0));
    EXPECT_EQ(trophies.GetEntry(83).progress, 83);
    EXPECT_EQ(in.Remaining(), 16u * 11u);
    // A count the section cannot hold changes nothing.
    const int32_t points = trophies.GetPoints();
    // The header promises 84 entries but only eight bytes follow. The read is refused before the
    // 77 reaches entry 0, and the points stay, unlike after a wrong version, which zeroes them.
    MemStream shortSave(64);
    shortSave.WriteInt32(0);
    shortSave.WriteInt32(84);
    shortSave.WriteInt32(0);
    shortSave.WriteInt32(77);
    const std::vector<uint8_t> cutSave(shortSave.Data(), shortSave.Data() + shortSave.Size());
    MemStream cut(cutSave);
    EXPECT_FALSE(trophies.ReadSave(cut, 0));
    EXPECT_EQ(trophies.GetEntry(0).progress, 0);
    EXPECT_EQ(trophies.GetPoints(), points);
}

TEST_F(Trophies, AMissingOrDamagedFileLeavesNoTrophies) {
    // A load that finds no file also empties the table SetUp had loaded, so lookups give null and
    // progress credits nothing.
    trophies.LoadTrophyData();  // no file system
    EXPECT_TRUE(trophies.GetRecords().empty());
    EXPECT_EQ(trophies.FindRecord(0), nullptr);
    trophies.AddProgress(3, 100, true);
    EXPECT_FALSE(trophies.IsTier1Done(3));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut = Compile(Row(0, 0, 1, 2, 3) + Row(1, 0, 1, 2, 3));
    // Ten bytes off the end leave the second record incomplete, so at most the first may load; the
    // other cases must give no records.
    cut.resize(cut.size() - 10);
    const Case cases[] = {
        {"huge count", {0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0}},
        {"negative count", {0xff, 0xff, 0xff, 0xff}},
        {"empty", {}},
        {"cut in a record", cut},
    };
    for (const Case& c : cases) {
        MemStream stream(c.bytes);
        trophies.LoadTrophyData(stream);
        EXPECT_LE(trophies.GetRecords().size(), c.name == std::string("cut in a record") ? 1u : 0u)
            << c.name;
    }
}

// Levels are cumulative: 1 is worth 10, 2 is worth 30 and 3 is worth 80, so t1 at 3 and t84 at 1
// give 90. Keys run from t1 to t84, and a level counts only as the sole integer, 1 to 3, in an
// array; anything else adds 0 without spoiling the other members.
TEST(TrophyFriends, PointsComeFromIntegerLevelsOfTheEightyFourMembers) {
    struct Case {
        const char* json;
        int32_t points;
    };
    const Case cases[] = {
        {R"({"t1":[3],"t84":[1]})", 90},
        {R"({"t0":[3],"t85":[3],"t2":[2]})", 30},
        {R"({"t3":[4],"t4":[0],"t5":[-1]})", 0},
        {R"({"t1":"3","t2":[3.5],"t3":{"a":3},"t4":[],"t5":[3,"x"],"t6":[true]})", 0},
        {R"({"x1":[3],"t":[3],"t1a":[3],"t99999999999":[3]})", 0},
        {R"([1,2,3])", 0},
    };
    for (const Case& c : cases) {
        Json::Value value;
        Json::Reader reader;
        ASSERT_TRUE(reader.parse(c.json, value)) << c.json;
        EXPECT_EQ(CTrophyManager::ComputeFriendPoints(value, nullptr), c.points) << c.json;
    }
}

}  // namespace
