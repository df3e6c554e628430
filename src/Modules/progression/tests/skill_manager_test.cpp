/*
 * Builds small binary tables in memory, loads them through CSkillManager and checks what the
 * lookups give back. Compile turns rows of text into bytes with the table compiler and a layout
 * file, BinaryWriter writes the object-skill tables field by field, and DemoTable reads finished
 * ones from disk; all of them end in a MemStream handed to a loader. The cases cover per-level
 * texts, reloads, file order, keyed lookups and damaged input. A record lookup that misses gives
 * the first record, so a caller that must know the difference has to ask first.
 */
#include "skill_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/binary_writer.h"
#include "kqtools/table_compile.h"
#include "mem_stream.h"

namespace {

// Opened as binary so that no byte of a table is translated; a file that cannot be opened gives an
// empty string.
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
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // has to return one; after a failure the test goes on with whatever bytes there are.
    EXPECT_TRUE(kqtools::ParseTableLayout(
        ReadText(std::string(KQ_TABLE_LAYOUT_DIR "/") + layoutName + ".layout"), layout, error))
        << error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kqtools::CompileTable(layout, rows, bytes, error)) << error;
    return bytes;
}

// One hero-skill row: level count, base name, powers, arena levels.
std::string HeroRow(int levels, const char* base, const char* powers, const char* arena = "1") {
    // The text ids 1 to 6 are all different, so two swapped fields show in the test. Powers and
    // arena hold one token per level, split at underscores.
    return "0 7 \"" + std::string(arena) + "\" 1 2 3 4 5 6 \"" + powers + "\" " +
           std::to_string(levels) + " 0 \"0\" 0 \"" + base + "\" 0 0 \"0\"\n";
}

// Levels count from 1 and the arrays from 0, so level 2 of "1.5_2_2.5" is power[1] = 2. A skill
// with one level keeps its bare name, while more levels add _1, _2, _3. The level count is held
// between 1 and 3: 5 becomes 3 and 0 becomes 1.
TEST(SkillManager, HeroSkillsSplitTheirPerLevelTextsAndNameTheirLevels) {
    CSkillManager skills;
    EXPECT_EQ(CSkillManager::GetInstance(), &skills);
    MemStream in(
        Compile("MCSkillData", HeroRow(3, "WebStrike", "1.5_2_2.5") + HeroRow(1, "Dash", "4") +
                                   HeroRow(3, "Gap", "1__3", "1_0") +
                                   HeroRow(3, "Short", "7") +  // missing tokens: 0
                                   HeroRow(5, "Many", "1_2_3_4_5") + HeroRow(0, "None", "9")));
    ASSERT_TRUE(skills.LoadHeroSkills(in, "MCSkillData.bin"));
    const CMCSkill& web = skills.GetSkill(0);
    EXPECT_EQ(web.level, -1);
    EXPECT_EQ(skills.GetLevelName(0, 1), "WebStrike_1");
    EXPECT_EQ(skills.GetLevelName(0, 3), "WebStrike_3");
    EXPECT_FLOAT_EQ(web.power[0], 1.5f);
    EXPECT_FLOAT_EQ(web.power[1], 2.0f);
    EXPECT_FLOAT_EQ(web.power[2], 2.5f);
    // desc1, title1, desc3, title3, desc2, title2 stand in the file as 1-6.
    EXPECT_EQ(skills.GetDescTextId(0, 2), 5);
    EXPECT_EQ(skills.GetTitleTextId(0, 3), 4);
    EXPECT_EQ(skills.GetLevelName(1, 1), "Dash");
    const CMCSkill& gap = skills.GetSkill(2);
    // The empty token between the two underscores keeps its place and reads as 0, so the 3 stays
    // with level 3.
    EXPECT_FLOAT_EQ(gap.power[1], 0.0f);
    EXPECT_FLOAT_EQ(gap.power[2], 3.0f);
    EXPECT_TRUE(gap.arenaAvailable[0]);
    EXPECT_FALSE(gap.arenaAvailable[1]);
    EXPECT_FLOAT_EQ(skills.GetSkill(3).power[2], 0.0f);
    EXPECT_EQ(skills.GetLevelCount(4), 3);  // held to the three places
    EXPECT_EQ(skills.GetLevelName(4, 3), "Many_3");
    EXPECT_EQ(skills.GetLevelCount(5), 1);
    EXPECT_EQ(skills.GetLevelName(5, 1), "None");
    // The places beyond the records stay empty and never match a name.
    EXPECT_EQ(skills.GetLevelCount(22), 0);
    EXPECT_EQ(skills.GetSkill(22).level, 0);
    // Starts at a value no lookup would give, which shows that a miss leaves index as it was; a
    // caller has to set it beforehand.
    int32_t index = 99;
    int32_t level = 98;
    skills.FindLevelByName("", index, level);
    EXPECT_EQ(index, 99);
    skills.FindLevelByName("Gap_2", index, level);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(skills.GetLevelName(0, 0), "");
    EXPECT_EQ(skills.GetLevelName(23, 1), "");
}

// Rows S23 and S24 are passed over and the load still succeeds. The second table has one row, so
// places 1 to 22 must lose what the first load and the test put there; otherwise a skill missing
// from the new table would stay owned.
TEST(SkillManager, AReloadStartsEverySkillOverAndTakesAtMost23) {
    CSkillManager skills;
    std::string rows;
    for (int i = 0; i < 25; ++i) {
        rows += HeroRow(1, ("S" + std::to_string(i)).c_str(), "1");
    }
    MemStream first(Compile("MCSkillData", rows));
    ASSERT_TRUE(skills.LoadHeroSkills(first, "MCSkillData.bin"));
    EXPECT_EQ(skills.GetLevelName(22, 1), "S22");
    skills.GetSkill(3).level = 2;
    skills.GetSkill(3).owned = true;
    skills.GetSkill(3).available = true;
    skills.refreshPending = false;
    MemStream second(Compile("MCSkillData", HeroRow(1, "Only", "1")));
    ASSERT_TRUE(skills.LoadHeroSkills(second, "MCSkillData.bin"));
    EXPECT_TRUE(skills.refreshPending);
    EXPECT_EQ(skills.GetSkill(0).level, -1);
    EXPECT_EQ(skills.GetSkill(3).level, 0);  // no record now: an empty place
    EXPECT_FALSE(skills.GetSkill(3).owned);
    EXPECT_FALSE(skills.GetSkill(3).available);
    EXPECT_EQ(skills.GetLevelName(22, 1), "");
}

// The slots and steps stand in the files in the order 1, 5, 4, 2, 3 and
// 1, 5, 4, 2, 6, 3; a key no record has gives the first record.
TEST(SkillManager, ObjectSkillsAreKeyedAndTheirSlotsStandInFileOrder) {
    CSkillManager skills;
    kqtools::BinaryWriter sequences;
    sequences.Int32(2);
    for (const int32_t id : {40, 41}) {
        sequences.Int32(1);  // mode
        // The last digit is the slot number: record 41 writes 15 + 4100 = 4115 as its second slot,
        // and it has to come out as skills[4].
        for (const int32_t slot : {11, 15, 14, 12, 13}) {
            sequences.Int32(slot + id * 100);
        }
        sequences.Int32(id);
        sequences.LengthString("seq" + std::to_string(id));
        sequences.Int32(id * 10);  // the start delay after the record's fields
    }
    MemStream seqIn(sequences.Take());
    ASSERT_TRUE(skills.LoadObjectSkills(seqIn, "GameObjectSkill.bin"));
    const CGameObjectSkill& second = skills.FindObjectSkill(41);
    EXPECT_EQ(second.name, "seq41");
    EXPECT_EQ(second.startDelay, 410);
    EXPECT_EQ(second.skills[0], 4111);
    EXPECT_EQ(second.skills[1], 4112);
    EXPECT_EQ(second.skills[4], 4115);
    EXPECT_TRUE(skills.HasObjectSkill(40));
    // The lookup alone cannot report a miss, since 42 gives record 40; HasObjectSkill tells the
    // two apart.
    EXPECT_FALSE(skills.HasObjectSkill(42));
    EXPECT_EQ(skills.FindObjectSkill(42).sequenceId, 40);

    kqtools::BinaryWriter groups;
    groups.Int32(1);
    groups.Int32(9);
    for (const int32_t step : {1, 5, 4, 2, 6, 3}) {
        groups.Int32(step);
    }
    for (const int32_t step : {1, 5, 4, 2, 6, 3}) {
        groups.Int32(step * 10);
    }
    MemStream groupIn(groups.Take());
    ASSERT_TRUE(skills.LoadObjectSkillGroups(groupIn, "GameObjectSkillGroup.bin"));
    // 1234 is in no record, so this gets the only one, group 9. A step's parameter is ten times
    // its number, which exposes steps and parameters put in different orders.
    const CGameObjectSkillGroup& group = skills.FindObjectSkillGroup(1234);
    for (int32_t step = 0; step < 6; ++step) {
        EXPECT_EQ(group.skills[step], step + 1);
        EXPECT_EQ(group.params[step], (step + 1) * 10);
    }

    // Empty tables answer an empty record.
    EXPECT_EQ(skills.FindSkillData(5).skillId, 0);
    EXPECT_EQ(skills.FindSolution(5).solutionId, 0);
    EXPECT_EQ(skills.FindSuitInfo(0).suitName, "");
}

TEST(SkillManager, TheDemoTablesLoadAndMissesGiveTheFirstRecord) {
    CSkillManager skills;
    struct Table {
        const char* name;
        bool (CSkillManager::*load)(MemStream&, const char*);
    };
    const Table tables[] = {{"SkillData", &CSkillManager::LoadSkillData},
                            {"SkillSolutionData", &CSkillManager::LoadSolutions},
                            {"GameObjectSkill", &CSkillManager::LoadObjectSkills},
                            {"GameObjectSkillGroup", &CSkillManager::LoadObjectSkillGroups},
                            {"MCSkillData", &CSkillManager::LoadHeroSkills},
                            {"MCSuitInfo", &CSkillManager::LoadSuits}};
    for (const Table& t : tables) {
        MemStream in(DemoTable(t.name));
        EXPECT_TRUE((skills.*t.load)(in, t.name)) << t.name;
        // A loader that reads one field too few could still return true; bytes left over give it
        // away.
        EXPECT_EQ(in.Remaining(), 0u) << t.name;
    }
    EXPECT_EQ(skills.FindSkillData(2).nodeName, "dummy_hand_r");
    EXPECT_EQ(skills.FindSkillData(77).skillId, 1);
    EXPECT_EQ(skills.FindSolution(2).text5, "fx_cast");
    EXPECT_EQ(skills.FindSolution(1).aimMode, 3);
    EXPECT_EQ(skills.FindObjectSkill(40002).name, "Brute_Flurry");
    EXPECT_EQ(skills.FindObjectSkill(1).sequenceId, 40001);
    EXPECT_FALSE(skills.HasObjectSkill(1));
    EXPECT_EQ(skills.FindObjectSkillGroup(7).groupId, 1);
    EXPECT_EQ(skills.GetLevelCount(22), 3);
    // The store sells a level under its name, which says "Skill".
    EXPECT_EQ(skills.GetSkill(5).baseName, "Skill_CoinSense");
    EXPECT_EQ(skills.GetLevelName(5, 2), "Skill_CoinSense_2");
    EXPECT_EQ(skills.suits.size(), 8u);
    EXPECT_EQ(skills.FindSuitInfo(6).suitName, "Suit_Gold");
}

TEST(SkillManager, SuitsAreFoundAmongTheFirstEightByIndexAndAllByName) {
    CSkillManager skills;
    std::string rows;
    for (int i = 0; i < 9; ++i) {
        // The ninth suit has index 5, which the fifth already holds.
        rows += "1 1 1 1 1 1 1 \"m\" 1 \"\" " + std::to_string(i == 8 ? 5 : i) + " \"S" +
                std::to_string(i) + "\" 0 \"\"\n";
    }
    MemStream in(Compile("MCSuitInfo", rows));
    ASSERT_TRUE(skills.LoadSuits(in, "MCSuitInfo.bin"));
    EXPECT_EQ(skills.FindSuitInfo(5).suitName, "S5");
    EXPECT_EQ(skills.FindSuitInfo(9).suitName, "S0");
    EXPECT_EQ(skills.FindSuitInfoByName("S8").suitName, "S8");
    EXPECT_EQ(skills.FindSuitInfoByName("nope").suitName, "S0");

    const struct {
        int32_t suit;
        int32_t id;
    } ids[] = {{0, 160118}, {1, 159432}, {6, 165186}, {7, 167566}, {8, 0}, {-1, 0}};
    // The suit id does not fall back to the first suit as the record lookups do: 8 and -1 give 0.
    for (const auto& c : ids) {
        skills.SetCurrentSuit(c.suit);
        EXPECT_EQ(skills.GetSuitId(), c.id) << c.suit;
    }
    skills.SetCurrentSuit(3);
    MemStream out(16);
    skills.SaveSuit(out);
    CSkillManager loaded;
    MemStream back(std::vector<uint8_t>(out.Data(), out.Data() + out.Size()));
    loaded.LoadSuit(back);
    EXPECT_EQ(loaded.GetCurrentSuit(), 3);
}

// Counts beyond the bytes left are refused before anything is reserved; the
// records before damage stay.
TEST(SkillManager, DamagedTablesKeepTheRecordsBeforeTheDamage) {
    CSkillManager skills;
    std::vector<uint8_t> huge = Compile("SkillData", "0 1 \"\" 0 0 0 0 0\n");
    // Byte 3 is the top byte of the leading count, which turns 1 record into 0x7F000001, over two
    // billion.
    huge[3] = 0x7F;
    MemStream hugeIn(huge);
    EXPECT_FALSE(skills.LoadSkillData(hugeIn, "SkillData.bin"));
    EXPECT_TRUE(skills.skillData.empty());

    std::vector<uint8_t> cut = Compile("SkillData", "0 1 \"\" 0 0 0 0 0\n0 2 \"abcd\" 0 0 0 0 0\n");
    // Takes 3 bytes off the end, inside the numbers behind "abcd". Record 1 is complete and stays,
    // yet the load still reports failure.
    cut.resize(cut.size() - 3);
    MemStream cutIn(cut);
    EXPECT_FALSE(skills.LoadSkillData(cutIn, "SkillData.bin"));
    ASSERT_EQ(skills.skillData.size(), 1u);
    EXPECT_EQ(skills.skillData[0].skillId, 1);

    MemStream empty(std::vector<uint8_t>{});
    EXPECT_FALSE(skills.LoadHeroSkills(empty, "MCSkillData.bin"));
    // Even a hero load that fails leaves a pass pending, so the next Update looks at the skills
    // again.
    EXPECT_TRUE(skills.refreshPending);
}

// A token's position stands for its level, so n underscores give n + 1 tokens, and an empty text
// still gives one.
TEST(SkillLevelText, EverySeparatorSplits) {
    EXPECT_EQ(SplitLevelText("1__3"), (std::vector<std::string>{"1", "", "3"}));
    EXPECT_EQ(SplitLevelText(""), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitLevelText("_"), (std::vector<std::string>{"", ""}));
}

}  // namespace
