/*
 * Drives the availability, level-state, arena and purchase rules of CSkillManager on skills set up
 * by hand instead of loaded from a table. A recording world stands behind the manager: its queries
 * answer from fields a test sets, and its commands add a line to a log, so a test can compare both
 * the effects and their order. The fixture joins the two and fills the places with skills that
 * stay closed, and the tests then redefine the few they need through Define.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "skill_manager.h"

namespace {

class RecordingSkillWorld : public ISkillWorld {
public:
    bool IsArenaActive() override { return arena; }
    int32_t GetCoins() override { return coins; }
    void SetCoins(int32_t total) override { Log("coins " + std::to_string(total)); }
    void RefreshCombatDerived() override { Log("combat"); }
    void AddTrophyProgress(int32_t trophy, int32_t value, bool accumulate) override {
        Log("trophy " + std::to_string(trophy) + " " + std::to_string(value) +
            (accumulate ? " +" : ""));
    }
    void RefreshSkillTreeIcons() override { Log("icons"); }
    std::string TranslateStoredKey(const std::string& key) override {
        const auto found = names.find(key);
        return found != names.end() ? found->second : std::string();
    }
    void HideWaiting(int32_t reason) override { Log("hide " + std::to_string(reason)); }
    void PlaySound(const char* event) override { Log(std::string("sound ") + event); }
    void SetStoreReady() override { Log("ready"); }
    int32_t ActiveTutorialStep() override { return tutorialStep; }
    void SetTopScreenTutorialStage(int32_t stage) override {
        Log("stage " + std::to_string(stage));
    }
    void Log(const std::string& line) { log.push_back(line); }
    bool arena = false;
    int32_t coins = 0;
    int32_t tutorialStep = -1;
    std::map<std::string, std::string> names;
    std::vector<std::string> log;
};

// A hero skill as a loaded table leaves it: not yet available.
void Define(CSkillManager& skills, int32_t index, int32_t kind, int32_t tier, int32_t levels,
            int32_t condition = 0, bool defaultOwned = false, const char* base = "") {
    CMCSkill& skill = skills.heroSkills[static_cast<size_t>(index)];
    // Replaces the whole skill, so flags and levels from an earlier definition are gone. Power is
    // 1.5 times the level number (1.5, 3, 4.5), and a one-level skill gets the base name without a
    // suffix, as after a table load.
    skill = CMCSkill{};
    skill.kind = kind;
    skill.tier = tier;
    skill.levelCount = levels;
    skill.condition = condition;
    skill.defaultOwned = defaultOwned;
    skill.level = -1;
    skill.baseName = base;
    for (int32_t j = 0; j < levels; ++j) {
        skill.power[j] = 1.5f * static_cast<float>(j + 1);
        skill.levelNames[j] = levels <= 1 ? base : std::string(base) + "_" + std::to_string(j + 1);
    }
}

class SkillProgression : public testing::Test {
protected:
    void SetUp() override {
        skills.SetWorld(&world);
        for (int32_t i = 0; i < CSkillManager::kHeroSkillCount; ++i) {
            Define(skills, i, 3, 9, 1);  // out of the way: tier 9 of kind 3
        }
    }
    CSkillManager skills;
    RecordingSkillWorld world;
};

// Update runs a pass only while refreshPending is set, and clears it. Skill 1 opens in the same
// pass because skill 0 came first and was owned by then; skill 2 stays closed, as skill 1 is
// merely available at level 0 and not owned.
TEST_F(SkillProgression, OnePassMakesSkillsAvailableInIndexOrderSeeingItsOwnChanges) {
    Define(skills, 0, 0, 0, 1, 0, true, "Strike");  // owned from the start
    Define(skills, 1, 0, 1, 3, 0, false, "WebStrike");
    Define(skills, 2, 0, 2, 2);     // needs tier 1 of kind 0 owned
    Define(skills, 3, 1, 0, 1, 1);  // needs 1001 coins
    Define(skills, 4, 1, 0, 1, 2);  // needs skills 3 and 2 at their last level
    Define(skills, 5, 2, 9, 1);
    skills.heroSkills[5].tier = -1;  // a negative tier never passes
    world.coins = 1000;
    skills.Update();
    EXPECT_FALSE(skills.refreshPending);
    EXPECT_EQ(skills.GetSkill(0).level, 1);
    EXPECT_TRUE(skills.GetSkill(0).owned);
    EXPECT_EQ(skills.GetSkill(1).level, 0);  // skill 0 was owned earlier in the pass
    EXPECT_EQ(skills.GetSkill(2).level, -1);
    EXPECT_EQ(skills.GetSkill(3).level, -1);
    EXPECT_EQ(skills.GetSkill(4).level, -1);
    EXPECT_EQ(skills.GetSkill(5).level, -1);

    // A coin change alone runs no pass; the next change does.
    world.coins = 1001;
    skills.Update();
    EXPECT_EQ(skills.GetSkill(3).level, -1);
    skills.RefreshAvailability();
    EXPECT_EQ(skills.GetSkill(3).level, 0);
    // Skill 4 wants last levels: 1 of 1 for skill 3 and 2 of 2 for skill 2. They are written here
    // without setting owned, so the condition looks at the level alone.
    skills.heroSkills[3].level = 1;
    skills.heroSkills[2].level = 2;
    skills.RefreshAvailability();
    EXPECT_EQ(skills.GetSkill(4).level, 0);
}

TEST_F(SkillProgression, ConditionsOnTheFirstTwoSkillsAreNeverMet) {
    Define(skills, 0, 0, 0, 1, 3);
    Define(skills, 1, 0, 0, 1, 7);
    skills.RefreshAvailability();
    EXPECT_EQ(skills.GetSkill(0).level, -1);
    EXPECT_EQ(skills.GetSkill(1).level, -1);
}

// State 2 is a level already held, 1 one that can be bought next and 0 a closed one. Tiers 1 and 2
// of kind 2 take turns: skill 4 reaches level 2 only after skill 5 has level 1, and skill 5 needs
// skill 4 at level 1 before its own first. Tier 3 and kind 6 wait for no partner. Levels carry
// over from row to row, as nothing resets them.
TEST_F(SkillProgression, LevelStatesFollowTheBranchesTurns) {
    Define(skills, 0, 0, 0, 1);
    Define(skills, 4, 2, 1, 3);  // tier 1 of kind 2
    Define(skills, 5, 2, 2, 3);  // tier 2 of kind 2
    Define(skills, 6, 6, 1, 3);  // kind 6
    Define(skills, 7, 2, 3, 3);  // tier 3
    Define(skills, 8, 2, 0, 3);  // tier 0 of kind 2 (first of that tier and kind)
    struct Case {
        int32_t index;
        int32_t level;    // the skill's level
        int32_t partner;  // level of the skill the rule looks at (-2: untouched)
        int32_t partnerIndex;
        int32_t asked;
        int32_t state;
    };
    const Case cases[] = {
        {4, 1, -2, 0, 1, 2}, {4, 1, -2, 0, 3, 0}, {4, 1, 0, 5, 2, 0},   {4, 1, 1, 5, 2, 1},
        {4, 0, -2, 0, 1, 1}, {5, 0, 1, 4, 1, 1},  {5, 0, 0, 4, 1, 0},   {6, 0, -2, 0, 1, 1},
        {6, 0, -2, 0, 2, 0}, {7, 1, -2, 0, 2, 1}, {8, 0, -1, 8, 1, 0},  {8, 0, 0, 8, 1, 1},
        {4, 0, -2, 0, 0, 0}, {4, 0, -2, 0, 4, 0}, {23, 0, -2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        if (c.index < CSkillManager::kHeroSkillCount) {
            skills.heroSkills[static_cast<size_t>(c.index)].level = c.level;
        }
        if (c.partner != -2) {
            // Written after the skill's own level, so the rows where skill 8 is its own partner
            // end at -1 and 0.
            skills.heroSkills[static_cast<size_t>(c.partnerIndex)].level = c.partner;
        }
        EXPECT_EQ(skills.GetLevelState(c.index, c.asked), c.state)
            << c.index << " at " << c.level << " asked " << c.asked;
    }
}

TEST_F(SkillProgression, TheArenaAnswersFromItsOwnFlags) {
    Define(skills, 3, 0, 0, 2);
    CMCSkill& skill = skills.heroSkills[3];
    skill.arenaAvailable[0] = true;
    world.arena = true;
    // In the arena the first flag opens the skill even at level -1, but the power still comes from
    // the bought level: 0 here, and 3 once level 2 is held. Clearing the flag shuts off both while
    // level and owned stay, so leaving the arena brings the 3 back.
    EXPECT_TRUE(skills.IsUnlocked(3));
    EXPECT_FLOAT_EQ(skills.GetPower(3), 0.0f);  // never bought
    EXPECT_EQ(skills.GetLevelState(3, 1), 2);
    EXPECT_EQ(skills.GetLevelState(3, 2), 0);
    skill.level = 2;
    skill.owned = true;
    EXPECT_FLOAT_EQ(skills.GetPower(3), 3.0f);
    skill.arenaAvailable[0] = false;
    EXPECT_FALSE(skills.IsUnlocked(3));
    EXPECT_FLOAT_EQ(skills.GetPower(3), 0.0f);
    world.arena = false;
    EXPECT_TRUE(skills.IsUnlocked(3));
    EXPECT_FLOAT_EQ(skills.GetPower(3), 3.0f);
}

TEST_F(SkillProgression, StoredLevelsAreAppliedOnceAndReportTheirTrophies) {
    Define(skills, 1, 4, 0, 3, 0, false, "WebStrike");
    Define(skills, 3, 5, 0, 1, 0, false, "Dash");
    skills.heroSkills[1].level = 0;
    world.names = {{"iap.webstrike2", "WebStrike_2"}, {"iap.dash", "Dash"}};
    skills.ApplyStoredLevels({{"iap.webstrike2", 1}, {"iap.dash", 1}});
    EXPECT_EQ(skills.GetSkill(1).level, 2);
    EXPECT_TRUE(skills.GetSkill(1).owned);
    EXPECT_TRUE(skills.GetSkill(1).available);
    EXPECT_EQ(world.log, (std::vector<std::string>{"trophy 50 1", "trophy 32 2", "trophy 31 0",
                                                   "trophy 33 1", "trophy 34 3", "icons"}));
    // Applying the same key again leaves level 2 and does not climb to 3.
    skills.ApplyStoredLevels({{"iap.webstrike2", 1}});
    EXPECT_EQ(skills.GetSkill(1).level, 2);

    // A key with no name lands on skill 0 at level 0: -1 becomes 0.
    Define(skills, 0, 0, 0, 1, 0, false, "Strike");
    // SetUp leaves level names empty; with a name in every place the empty name can match no
    // level.
    for (int32_t i = 1; i < CSkillManager::kHeroSkillCount; ++i) {
        skills.heroSkills[static_cast<size_t>(i)].levelNames[0] = "S" + std::to_string(i);
    }
    skills.ApplyLevel(world.TranslateStoredKey("unknown"), 1);
    EXPECT_EQ(skills.GetSkill(0).level, 0);
    EXPECT_FALSE(skills.GetSkill(0).owned);
}

TEST_F(SkillProgression, APurchaseRunsItsStepsInOrder) {
    Define(skills, 11, 0, 0, 1, 0, false, "Armour");
    world.names = {{"k", "Armour"}};
    world.tutorialStep = 49;
    // The amount 150.75 is cut to 150 and accumulates, unlike the other trophy values. "combat"
    // appears for skill 11, while the stored levels of skills 1 and 3 logged none. The coin total
    // follows the skill's own updates, and "ready" comes after the second hide.
    skills.OnSkillPurchased({{"k", 1}}, 420, 150.75);
    EXPECT_EQ(world.log, (std::vector<std::string>{
                             "hide 0", "sound ev_sfx_ui_upgrade_skills", "combat", "trophy 32 0",
                             "trophy 31 0", "trophy 33 0", "trophy 34 1", "icons", "coins 420",
                             "trophy 35 150 +", "hide 9", "ready", "stage 3"}));
    world.log.clear();
    skills.ReportOwnedSuits(2);
    EXPECT_EQ(world.log, (std::vector<std::string>{"trophy 37 2", "trophy 38 2", "trophy 39 2",
                                                   "trophy 40 2", "trophy 41 2"}));
}

}  // namespace
