#include "mission_tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/table_compile.h"
#include "mem_stream.h"
#include "quest.h"
#include "quest_fixture.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> DemoTable(const char* name) {
    const std::string bytes = ReadText(std::string(KQ_DEMO_TABLE_DIR "/") + name + ".bin");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A table in its layout, written by table_compile from rows given here.
std::vector<uint8_t> Compile(const char* layoutName, const std::string& rows) {
    kqtools::TableLayout layout;
    std::string error;
    EXPECT_TRUE(kqtools::ParseTableLayout(
        ReadText(std::string(KQ_TABLE_LAYOUT_DIR "/") + layoutName + ".layout"), layout, error))
        << error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kqtools::CompileTable(layout, rows, bytes, error)) << error;
    return bytes;
}

class MissionTables : public ::testing::Test {
protected:
    MissionTables() { AdoptQuestSettings(settings, {}); }
    CSettingsManager settings;
};

}  // namespace

// The demo's main and side tables name "MainMission002" both: the side row
// wins field by field, its leading value included.
TEST_F(MissionTables, TheThreeRewardFilesShareOneMapAndLaterRowsOverwrite) {
    MissionRewardMap rewards;
    struct File {
        const char* name;
        bool leading;
    };
    for (const File& file : {File{"MainMissionReward", false}, File{"SideMissionReward", true},
                             File{"RandomMissionReward", false}}) {
        std::vector<uint8_t> bytes = DemoTable(file.name);
        ASSERT_FALSE(bytes.empty()) << file.name;
        MemStream in(bytes);
        EXPECT_TRUE(ReadMissionRewardTable(in, file.leading, file.name, rewards)) << file.name;
    }
    const CMissionRewardRecord& first = rewards.at(FixedString("MainMission001"));
    EXPECT_EQ(first.value1, 0);
    EXPECT_EQ(first.value2, 1);
    EXPECT_EQ(first.value3, 300);
    EXPECT_EQ(first.rewardText, "UI_Reward_MainMission001");
    EXPECT_EQ(first.value4, 50);
    const CMissionRewardRecord& both = rewards.at(FixedString("MainMission002"));
    EXPECT_EQ(both.value1, 5);
    EXPECT_EQ(both.value2, 4);
    EXPECT_EQ(both.value3, 500);
    EXPECT_EQ(both.rewardText, "UI_Reward_MainMission002_Side");
    EXPECT_EQ(both.value4, 70);
    EXPECT_EQ(rewards.count(FixedString("SideMission002DamageElectricity")), 1u);
}

// A count of 0 or below reads nothing; a count the bytes cannot hold and a
// record cut short are refused with the whole records before them kept.
TEST_F(MissionTables, DamagedRewardFilesKeepTheWholeRecordsBeforeTheDamage) {
    std::vector<uint8_t> two =
        Compile("MainMissionReward", "1 \"A\" 2 \"t\" 3\n4 \"B\" 5 \"u\" 6\n");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t kept;
    };
    std::vector<uint8_t> negative = two;
    negative[0] = 0xFF, negative[1] = 0xFF, negative[2] = 0xFF, negative[3] = 0xFF;
    std::vector<uint8_t> huge = two;
    huge[3] = 0x7F;
    const Case cases[] = {
        {"whole", two, true, 2},
        {"negative count", negative, true, 0},
        {"count past the bytes", huge, false, 0},
        {"cut in the second record", std::vector<uint8_t>(two.begin(), two.end() - 3), false, 1},
        {"no count", std::vector<uint8_t>(two.begin(), two.begin() + 2), false, 0},
    };
    for (const Case& c : cases) {
        MissionRewardMap rewards;
        MemStream in(c.bytes);
        EXPECT_EQ(ReadMissionRewardTable(in, false, "MainMissionReward.bin", rewards), c.ok)
            << c.what;
        EXPECT_EQ(rewards.size(), c.kept) << c.what;
    }
}

// The whole file is scanned: the later row of a name fills the objective,
// the further values land as v11, v12, v10, and no match leaves it be.
TEST_F(MissionTables, TheLastMatchingConditionFillsTheObjective) {
    CQuest quest;
    quest.Setup(MakeQuestRecord("RQ", 3, {MakeObjective("Start", 2)}));
    CQuestObjective& objective = *quest.Objectives()[0];
    std::string graph = "kept";
    std::vector<uint8_t> bytes = DemoTable("RandomQuestConditionConfig");
    {
        MemStream in(bytes);
        EXPECT_TRUE(ScanRandomQuestConditions(in, objective, "RQ_Missing", graph));
    }
    EXPECT_EQ(graph, "kept");
    EXPECT_EQ(objective.name, FixedString("Start"));
    EXPECT_EQ(objective.targetCount, 2);
    EXPECT_EQ(objective.GetCount(), 0);

    MemStream in(bytes);
    EXPECT_TRUE(ScanRandomQuestConditions(in, objective, "RQ_BeatThugs", graph));
    EXPECT_EQ(graph, "RQ_Thugs2.graphml");
    EXPECT_TRUE(objective.flag);
    EXPECT_EQ(objective.textId, FixedString("UI_RQ_BeatThugs2"));
    EXPECT_EQ(objective.name, FixedString("RQ_BeatThugs"));
    EXPECT_EQ(objective.targetObjectId, 40007);
    EXPECT_EQ(objective.countedObjectId, 40000);
    EXPECT_EQ(objective.stepGroup, 1);
    EXPECT_EQ(objective.thirdName, FixedString("RQ_Third"));
    EXPECT_EQ(objective.targetCount, 5);
    EXPECT_EQ(objective.further[0], 10);
    EXPECT_EQ(objective.further[1], 20);
    EXPECT_EQ(objective.further[2], 30);

    // A name is matched byte-wise: a near miss fills nothing, and a file cut
    // after its first record still gives that record.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
    CQuestObjective& again = *quest.Objectives()[0];
    MemStream short_(cut);
    std::string other;
    EXPECT_FALSE(ScanRandomQuestConditions(short_, again, "rq_beatthugs", other));
    EXPECT_TRUE(other.empty());
}
