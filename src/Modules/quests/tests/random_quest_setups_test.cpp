/*
 * Tests how a random quest fills its place when it is activated: which objects are made, where
 * they stand, which codes and targets they get, and what happens when data is absent. The first
 * tests call the free rule functions directly; the rest go through the RandomQuestSetUps fixture,
 * whose Make builds a quest with one objective and whose generator's Activate, or a direct
 * ExecuteRandomAction or Update, runs it. Effects land in SetUpWorld's records, which the tests
 * then compare. SetUpWorld copies placed objects into FakeQuestWorld, so both fakes agree on
 * positions. Random draws are not seeded here, so tests check ranges or use parameters with one
 * outcome.
 */
#include "random_quest_setups.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mem_stream.h"
#include "mission_world.h"
#include "quest_fixture.h"
#include "random_quest.h"
#include "random_quest_generator.h"

namespace {

// Records every object the set-ups make and where they put it.
struct SetUpWorld : IRandomQuestWorld {
    struct Made {
        int32_t type = 0;
        float x = 0, y = 0, z = 0;
    };
    // The id follows from the number of objects made so far, so the first is 700. Clearing `made`
    // between cases restarts the ids at 700; erasing single entries would let an id be given out
    // twice.
    int32_t CreateObject(int32_t type) override {
        const int32_t id = 700 + static_cast<int32_t>(made.size());
        made[id] = {type};
        return id;
    }
    // Placing is what makes an object visible to the quest world; one that is created but never
    // placed stays in `made` alone. An id that was not created here would gain an entry of type 0.
    void PlaceObject(int32_t id, float x, float y, float z, float, float) override {
        made[id].x = x;
        made[id].y = y;
        made[id].z = z;
        if (places != nullptr) {
            places->objects[id] = {x, y, z};
        }
    }
    void StartCountdown(int32_t ms) override { countdowns.push_back(ms); }
    uint32_t ClockSeconds() override { return 33; }
    int32_t Count(int32_t type) const {
        int32_t n = 0;
        for (const auto& [id, m] : made) {
            n += m.type == type ? 1 : 0;
        }
        return n;
    }
    // An id without an entry gets one with command 0, so a test has to set another command
    // beforehand if it needs one.
    int32_t EnemyQuestCommand(int32_t id) override { return commands[id]; }
    void SetEnemyQuestCommand(int32_t id, int32_t command) override { commands[id] = command; }
    // Reading a hit uses it up: erase returns 1 the first time and 0 after that, so one inserted
    // hit is reported on one call only.
    bool TakeEnemyHit(int32_t id) override { return hits.erase(id) != 0; }
    void SetCombatTarget(int32_t id, int32_t target) override { targets[id] = target; }
    // Keeps position and facing but drops the height and the unnamed float. A second order to the
    // same id overwrites the first, so the size of `sent` counts different enemies, not calls.
    void SendEnemyTo(int32_t id, float x, float y, float, float fx, float fy) override {
        sent[id] = {x, y, fx, fy};
    }
    int32_t HeroId() override { return 1000; }
    bool HeroHeading(float& x, float& y) override {
        x = heading[0];
        y = heading[1];
        return true;
    }
    // The wall point is written even when no hit is returned, so a caller has to go by the result,
    // not by the coordinates. The filter is stored as a float to share one array with the
    // direction.
    bool CastRay(int32_t filter, float, float, float, float dx, float dy, float,
                 float& hx, float& hy, float& hz) override {
        rays.push_back({static_cast<float>(filter), dx, dy});
        hx = wall[0];
        hy = wall[1];
        hz = wall[2];
        return hasWall;
    }
    // This call and the next two write to one list, so that a test can check their order against
    // each other and not merely that each took place.
    void ClearEnabledByte(int32_t id) override { waiting.push_back("byte " + std::to_string(id)); }
    void PlayAnimation(int32_t id, const std::string& clip) override {
        waiting.push_back(clip + " " + std::to_string(id));
    }
    void ClearObjectFlags(int32_t id, uint32_t flags) override {
        waiting.push_back("flags " + std::to_string(flags) + " " + std::to_string(id));
    }
    // The hero faces along +y unless a test changes this, which puts "behind" at smaller y.
    std::array<float, 2> heading{0.0f, 1.0f};
    std::array<float, 3> wall{0.0f, 0.0f, 0.0f};
    bool hasWall = false;
    std::vector<std::array<float, 3>> rays;
    std::vector<std::string> waiting;
    // The radius arrives already squared, so a radius of 10000 is recorded as 100000000.
    void SetUpGroupController(int32_t, int64_t radiusSquared,
                              const std::vector<int32_t>&) override {
        radii.push_back(radiusSquared);
    }
    void AddControllerMember(int32_t controller, int32_t member, bool) override {
        members[controller].push_back(member);
    }
    std::vector<int64_t> radii;
    std::map<int32_t, std::vector<int32_t>> members;
    std::map<int32_t, int32_t> commands;
    std::set<int32_t> hits;
    std::map<int32_t, int32_t> targets;
    std::map<int32_t, std::array<float, 4>> sent;
    // Not owned; null switches the copying in PlaceObject off. The fixture points it at its own
    // FakeQuestWorld.
    FakeQuestWorld* places = nullptr;
    std::map<int32_t, Made> made;
    std::vector<int32_t> countdowns;
};

// The quest levels the set-ups load, each with whether its objects start
// active.
struct LevelLog : IMissionWorld {
    // Reports an empty level, so quests under this fake gain no objects from their level file.
    std::vector<int32_t> LoadQuestLevel(const std::string& file, const std::string&,
                                        bool activate) override {
        levels.push_back(file + (activate ? " active" : " waiting"));
        return {};
    }
    std::vector<std::string> levels;
};

// Wires a quest manager to the two recording worlds and a small settings table, in chapter 2, with
// object 1 standing at (5000, 0, 0) as the start place that Make gives each quest.
class RandomQuestSetUps : public ::testing::Test {
protected:
    RandomQuestSetUps() {
        AdoptQuestSettings(settings, {});
        auto random = std::make_unique<CParamGroupSet>();
        random->GetOrCreateGroup("RamdonQuest")
            .SetInt(FixedString128("LimitTimeCorrectionValue"), 30);
        // Mixes both separators on purpose: '|' and ',' each divide the types, giving 40001, 40002
        // and 40003.
        random->GetOrCreateGroup("RamdonQuestLevelData")
            .SetString(FixedString128("EnemyTemplateTypeInLevel002"), "40001|40002,40003");
        // 40009 is not among the level's types above, so a camp drawn from this group must leave
        // it out; the camp test would fail on such an enemy.
        random->GetOrCreateGroup("CampEnemyLevelData")
            .SetString(FixedString128("EnemyGoup0"), "40002|40009|40003");
        random->GetOrCreateGroup("CampEnemyLevelData")
            .SetString(FixedString128("EnemyGoup1"), "40003");
        random->GetOrCreateGroup("CampEnemyLevelData")
            .SetString(FixedString128("EnemyGoup2"), "40001|40002");
        settings.AdoptTable("RandomQuestConfig", std::move(random));
        manager.SetWorld(&world);
        spawns.places = &world;
        manager.RandomQuests().SetWorld(&spawns);
        manager.chapter = 2;
        world.objects[1] = {5000, 0, 0};
    }
    // One quest of the kind and objective, placed at object 1.
    CRandomQuest& Make(const std::string& objective, int32_t kind, int32_t countParameter) {
        // The name comes from the objective alone, so a second call with the same objective makes
        // a quest of the same name. Do not keep using the earlier reference after that.
        auto quest = std::make_unique<CRandomQuest>(&manager.RandomQuests());
        RandomQuestRecord record;
        record.questName = "RQ_" + objective;
        record.objectiveNames[0] = objective;
        record.objectiveCount = 1;
        record.kindNumber = kind;
        record.countParameter = countParameter;
        record.textSection = "RANDOM_QUEST";
        quest->InitFromRecord(record);
        // Set by hand because these tests skip the generator's ChoosePlace; a quest straight from
        // its record has no place yet (-1).
        quest->startPlace = 1;
        // The plain pointer is taken before the move, since `quest` is empty once the manager has
        // adopted it. The pool entry needs the name, which InitFromRecord has filled in by now.
        CRandomQuest* made = quest.get();
        manager.RandomQuests().pool.insert(made->name);
        manager.AdoptQuest(std::move(quest));
        return *made;
    }
    // Declaration order matters: members are destroyed in reverse, so the manager goes first,
    // while the worlds and settings it was given pointers to still exist.
    CSettingsManager settings;
    FakeQuestWorld world;
    SetUpWorld spawns;
    CQuestManager manager;
};

}  // namespace

// Covers the text and number rules that choose enemy types, without any world or manager.
TEST(RandomQuestSetUpRules, ListsChaptersAndCampGroups) {
    EXPECT_EQ(ParseTypeList("7,8|9", true), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(ParseTypeList("7|8", false), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(ParseTypeList("", true), std::vector<int32_t>{});
    // The pairs agree with chapter % 9, where C++ keeps the sign: 9 gives 0, 10 gives 1 and -1
    // stays -1.
    for (const auto& [chapter, n] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {9, 0}, {10, 1}, {2, 2}, {-1, -1}}) {
        EXPECT_EQ(TemplateLevelIndex(chapter), n) << chapter;
    }
    // The three calls reach 0, 1 and 2, the numbers for which the fixture holds an "EnemyGoup"
    // list.
    EXPECT_EQ(CampGroupNumber(1, 2), 0);
    EXPECT_EQ(CampGroupNumber(1, 0), 1);
    EXPECT_EQ(CampGroupNumber(0, 2), 2);
    // The result keeps the order and the repeats of the first list; the second only filters. 9 is
    // dropped, and both 3s stay ahead of the 4.
    EXPECT_EQ(UsableCampTypes({3, 9, 3, 4}, {4, 3}), (std::vector<int32_t>{3, 3, 4}));
}

// Offsets are turned counterclockwise by index * 360 / count about the centre. Turned spots are
// compared with a tolerance because the cosine of 90 degrees is not exactly 0 in floating point.
TEST(RandomQuestSetUpRules, CampAndRingSpots) {
    // Index 0 stands on the centre itself, with no offset.
    const CampSpot centre = CampEnemySpot(0, 4, 10, 20, 5);
    EXPECT_FLOAT_EQ(centre.x, 10);
    EXPECT_FLOAT_EQ(centre.y, 20);
    EXPECT_FLOAT_EQ(centre.faceX, 0);
    const CampSpot second = CampEnemySpot(1, 4, 10, 20, 5);  // 90 degrees, offset (0, 100)
    // Turning (0, 100) by 90 degrees gives (-100, 0), hence 10 - 100 = -90 and y unchanged at 20.
    // Facing +x looks back at the centre.
    EXPECT_NEAR(second.x, -90, 1e-3);
    EXPECT_NEAR(second.y, 20, 1e-3);
    EXPECT_NEAR(second.faceX, 1, 1e-6);
    const CampSpot fourth = CampEnemySpot(3, 4, 0, 0, 0);  // 270 degrees, offset (100, 100)
    // Turning (100, 100) by 270 degrees gives (100, -100).
    EXPECT_NEAR(fourth.x, 100, 1e-3);
    EXPECT_NEAR(fourth.y, -100, 1e-3);
    // A ring leaves its centre free: the same quarter turn at 200 units gives (-200, 0), and the
    // height passes through.
    const CampSpot ring = RingSpot(1, 4, 0, 0, 7);
    EXPECT_NEAR(ring.x, -200, 1e-3);
    EXPECT_NEAR(ring.y, 0, 1e-3);
    EXPECT_FLOAT_EQ(ring.z, 7);
}

// The far point keeps the Part's rule: a new maximum hands the choice to
// the previous holder, so 5, 10, 7 picks the 5.
TEST(RandomQuestSetUpRules, DistancesAndPoints) {
    // The distance is cut down to whole thousands, 4500.9 to 4000, and kind 11 gets a fifth more,
    // 4800. Anything under 1000 becomes 0.
    EXPECT_EQ(DistanceValue(4500.9, 1), 4000);
    EXPECT_EQ(DistanceValue(4500.9, 11), 4800);
    EXPECT_EQ(DistanceValue(999, 1), 0);
    EXPECT_EQ(PickFarIndex({5, 10, 7}), 0);
    // A maximum that comes first has no earlier holder to hand the choice to, so it is picked
    // itself. With {5, 10, 12} the 12 hands it to the 10, and with {0, 0} no value rises above 0,
    // which leaves -1.
    EXPECT_EQ(PickFarIndex({10, 5, 7}), 0);
    EXPECT_EQ(PickFarIndex({5, 10, 12}), 1);
    EXPECT_EQ(PickFarIndex({0, 0}), -1);
    EXPECT_EQ(PickFarIndex({}), -1);
    // The draw chooses within the nearer half. The same draw takes the second nearest of {4, 3, 2,
    // 1}, index 2, but here both near values are 100 and the answer is the first index holding
    // that value.
    EXPECT_EQ(PickNearHalfIndex({300, 100, 100, 200}, 2147483647), 1);
    EXPECT_EQ(PickNearHalfIndex({4, 3, 2, 1}, 0), 3);
    EXPECT_EQ(PickNearHalfIndex({4, 3, 2, 1}, 2147483647), 2);
    EXPECT_EQ(PickNearHalfIndex({}, 5), -1);
}

// The bomb 4500 away counts down 8000 ms (9600 for kind 11) under code
// 12005; action 513 forgets the codes; action 518 scales the start place's
// distance value by P1 (at least 1).
TEST_F(RandomQuestSetUps, TheBombCountsDownByItsDistance) {
    for (const auto& [kind, ms] : std::vector<std::pair<int32_t, int32_t>>{{1, 8000}, {11, 9600}}) {
        world.objects[1] = {4500, 0, 0};
        CRandomQuest& quest = Make("DisarmBomb", kind, 1);
        // Earlier countdowns have to go, as the whole list is compared; this also holds for the
        // second clear, before action 518.
        spawns.countdowns.clear();
        ASSERT_TRUE(manager.RandomQuests().Activate(quest));
        // 4500 is cut to 4000 and doubled to 8000; for kind 11 the 4800 doubles to 9600.
        EXPECT_EQ(spawns.countdowns, std::vector<int32_t>{ms}) << kind;
        const int32_t bomb = quest.GetObjectCode(12005);
        ASSERT_NE(bomb, -1);
        EXPECT_EQ(spawns.made[bomb].type, 120004);
        EXPECT_EQ(quest.GetTargetObjectId(), bomb);
        EXPECT_EQ(quest.objects.back(), bomb);
        EXPECT_TRUE(quest.ExecuteRandomAction(513, 0, 0));
        EXPECT_EQ(quest.GetObjectCode(12005), -1);
        spawns.countdowns.clear();
        // P1 of 0 counts as 1, giving the bare distance value: 4000 for kind 1 and 4800 for kind
        // 11. P1 of 3 gives 12000 and 14400.
        quest.ExecuteRandomAction(518, 0, 0);
        quest.ExecuteRandomAction(518, 3, 0);
        EXPECT_EQ(spawns.countdowns, (std::vector<int32_t>{ms / 2, 3 * (ms / 2)}));
    }
}

// A camp of the chapter's level types: 2 + rand % 3 enemies of the group's
// usable types, the first on the place, the objective counting them.
TEST_F(RandomQuestSetUps, ACampStandsAroundItsPlace) {
    CRandomQuest& quest = Make("DefeatCampEnemy", 2, 3);
    ASSERT_TRUE(manager.RandomQuests().Activate(quest));
    const size_t count = quest.spawnedIds.size();
    EXPECT_GE(count, 2u);
    EXPECT_LE(count, 4u);
    // The group size is drawn, so the objective must take its target from the enemies really made,
    // or it could never be met or would end early.
    EXPECT_EQ(quest.GetObjective(std::string("DefeatCampEnemy"))->targetCount,
              static_cast<int32_t>(count));
    const SetUpWorld::Made& first = spawns.made[quest.spawnedIds[0]];
    EXPECT_FLOAT_EQ(first.x, 5000);
    EXPECT_FLOAT_EQ(first.y, 0);
    for (int32_t id : quest.spawnedIds) {
        const int32_t type = spawns.made[id].type;
        EXPECT_TRUE(type == 40001 || type == 40002 || type == 40003) << type;
    }
    EXPECT_EQ(spawns.Count(130002), 1);
    EXPECT_NE(quest.MarkerObject(), -1);
}

// No count parameter: the camp and the sniper group are set up empty rather
// than dividing by nothing; the marker still stands, and the objective, with
// nothing to do, is reported, so a quest of that one objective completes
// instead of waiting for ever.
TEST_F(RandomQuestSetUps, AZeroCountParameterSetsUpNothing) {
    for (const char* objective : {"DefeatCampEnemy", "SniperAttack2"}) {
        // Both passes expect exactly one marker, so the objects of the first must not be counted
        // in the second.
        spawns.made.clear();
        CRandomQuest& quest = Make(objective, 2, 0);
        ASSERT_TRUE(manager.RandomQuests().Activate(quest));
        EXPECT_TRUE(quest.spawnedIds.empty()) << objective;
        EXPECT_EQ(quest.GetObjective(std::string(objective))->targetCount, 0) << objective;
        EXPECT_EQ(spawns.Count(130002), 1) << objective;
        EXPECT_TRUE(quest.IsFinished()) << objective;
    }
}

// A start place that is gone sets nothing up.
TEST_F(RandomQuestSetUps, AMissingStartPlaceSetsNothingUp) {
    CRandomQuest& quest = Make("DisarmBomb", 1, 1);
    quest.startPlace = 99;
    // Activation still succeeds, so its result does not tell a caller whether anything was set up.
    ASSERT_TRUE(manager.RandomQuests().Activate(quest));
    EXPECT_TRUE(spawns.made.empty());
    EXPECT_EQ(quest.GetObjectCode(12005), -1);
}

// Four enemies waiting 90 degrees apart, 100 units from their civilian and
// facing it; one hit turns all of them on the hero.
TEST_F(RandomQuestSetUps, DefeatEnemyEnemiesRingTheirCivilianUntilOneIsHit) {
    CRandomQuest& quest = Make("DefeatEnemy", 1, 1);
    // The quest is not activated here; the civilian, the enemies and their command 1 are put in by
    // hand so that Update alone is under test.
    quest.npcId = 50;
    world.objects[50] = {1000, 2000, 0};
    quest.spawnedIds = {61, 62, 63, 64};
    for (int32_t id : quest.spawnedIds) {
        world.objects[id] = {0, 0, 0};
        spawns.commands[id] = 1;
    }
    quest.Update(16);
    ASSERT_EQ(spawns.sent.size(), 4u);
    // Each row is x, y and facing. The enemies go counterclockwise from +y, and each facing is the
    // offset from (1000, 2000) reversed and scaled to 1: (900, 2000) faces (1, 0).
    const float expected[4][4] = {
        {1000, 2100, 0, -1}, {900, 2000, 1, 0}, {1000, 1900, 0, 1}, {1100, 2000, -1, 0}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(spawns.sent[61 + i][k], expected[i][k], 1e-3) << i << " " << k;
        }
        // The order to take a place is given once: command 1 is back at 0 afterwards.
        EXPECT_EQ(spawns.commands[61 + i], 0);
        EXPECT_EQ(spawns.targets[61 + i], 50);
    }
    // A gone enemy leaves the list; a hit turns the rest on the hero.
    world.objects.erase(62);
    spawns.hits.insert(63);
    quest.Update(16);
    EXPECT_EQ(quest.spawnedIds, (std::vector<int32_t>{61, 63, 64}));
    for (int32_t id : quest.spawnedIds) {
        // Only 63 was hit, yet 61 and 64 get command 3 and the hero, id 1000, as target too.
        EXPECT_EQ(spawns.commands[id], 3);
        EXPECT_EQ(spawns.targets[id], 1000);
    }
    EXPECT_FALSE(quest.allDefeated);
    // Goes over a written-out list because the next Update shortens spawnedIds; the quest counts
    // as won in the same Update that finds the last enemy gone.
    for (int32_t id : {61, 63, 64}) {
        world.objects.erase(id);
    }
    quest.Update(16);
    EXPECT_TRUE(quest.allDefeated);
}

// Three or four camps 1000 units round the place, 360 / k degrees apart,
// each held by a gang fight of its own; the objective counts every enemy.
TEST_F(RandomQuestSetUps, TheGangWarRingsItsCampsAroundThePlace) {
    CRandomQuest& quest = Make("GangWar", 2, 2);
    ASSERT_TRUE(manager.RandomQuests().Activate(quest));
    std::vector<int32_t> fights;
    // The map runs in id order, which is the order of creation, so fights[j] is the camp at angle
    // j * step.
    for (const auto& [id, made] : spawns.made) {
        if (made.type == 140000) {
            fights.push_back(id);
        }
    }
    ASSERT_TRUE(fights.size() == 3 || fights.size() == 4) << fights.size();
    const double step = 2 * 3.14159265358979 / static_cast<double>(fights.size());
    size_t members = 0;
    for (size_t j = 0; j < fights.size(); ++j) {
        const SetUpWorld::Made& fight = spawns.made[fights[j]];
        // With four camps, j = 1 is a quarter turn: x = 5000 - 1000 = 4000 and y = 0.
        EXPECT_NEAR(fight.x, 5000 - 1000 * std::sin(step * j), 0.5) << j;
        EXPECT_NEAR(fight.y, 1000 * std::cos(step * j), 0.5) << j;
        members += spawns.members[fights[j]].size();
    }
    // Every enemy belongs to exactly as many fights as needed for the sums to match; one left
    // without a fight would make the members too few.
    EXPECT_EQ(members, quest.spawnedIds.size());
    EXPECT_EQ(quest.GetObjective(std::string("GangWar"))->targetCount,
              static_cast<int32_t>(quest.spawnedIds.size()));
    EXPECT_EQ(quest.GetTargetObjectId(), quest.spawnedIds.back());
}

// "UpdateRadius" missing: 10000; not a number: 0.
TEST_F(RandomQuestSetUps, TheGroupCampReadsItsRadius) {
    Make("DefeatGroupCampEnemy", 2, 2);
    ASSERT_TRUE(manager.RandomQuests().Activate(
        *manager.RandomQuests().FindRandomQuest(std::string("RQ_DefeatGroupCampEnemy"))));
    CParamGroupSet* table = settings.FindTable(FixedString128("RandomQuestConfig"));
    ASSERT_NE(table, nullptr);
    // The radius is read from a group named after the quest, which is absent for the first
    // activation and added only now.
    table->GetOrCreateGroup("RQ_DefeatGroupCampEnemy")
        .SetString(FixedString128("UpdateRadius"), "far");
    CRandomQuest& again = Make("DefeatGroupCampEnemy", 2, 2);
    ASSERT_TRUE(manager.RandomQuests().Activate(again));
    EXPECT_EQ(spawns.radii, (std::vector<int64_t>{100000000, 0}));
    // The whole group counts as a single target, whatever its size.
    EXPECT_EQ(again.GetObjective(std::string("DefeatGroupCampEnemy"))->targetCount, 1);
}

// Objects a place does not name skip their steps; the camera reads as 0.
TEST_F(RandomQuestSetUps, MissingPlaceObjectsSkipTheirSteps) {
    CParamGroupSet* table = settings.FindTable(FixedString128("RandomQuestConfig"));
    ASSERT_NE(table, nullptr);
    // The group is named after the start place's id, 1. Object 40 is named but not in the world,
    // while 41 is both named and present, so only 41 can get a code.
    table->GetOrCreateGroup("1").SetString(FixedString128("Car"), "40");
    table->GetOrCreateGroup("1").SetString(FixedString128("Police"), "41");
    world.objects[41] = {0, 0, 0};
    CRandomQuest& carry = Make("CarryToHospital2", 1, 1);
    ASSERT_TRUE(manager.RandomQuests().Activate(carry));
    EXPECT_EQ(carry.GetObjectCode(12002), -1);
    EXPECT_EQ(carry.GetObjectCode(12004), -1);
    EXPECT_EQ(carry.GetObjectCode(12003), 41);
    // An absent camera gives 0, not the -1 of the other codes, so a test for -1 does not detect
    // it.
    EXPECT_EQ(carry.GetObjectCode(12001), 0);
    EXPECT_EQ(carry.GetTargetObjectId(), 41);
    CRandomQuest& helicopter = Make("HelpHelicopter", 1, 1);
    ASSERT_TRUE(manager.RandomQuests().Activate(helicopter));
    EXPECT_EQ(helicopter.GetTargetObjectId(), -1);
    EXPECT_NE(helicopter.MarkerObject(), -1);
}

// A damaged count parameter does not fill the world: a robbery of two
// billion robbers makes a hundred.
TEST_F(RandomQuestSetUps, AHugeCountParameterIsCut) {
    // 0x7FFFFFFF is 2147483647, the largest int32_t, so any addition to it before the cut would
    // overflow.
    CRandomQuest& quest = Make("Robbery", 2, 0x7FFFFFFF);
    ASSERT_TRUE(manager.RandomQuests().Activate(quest));
    int32_t robbers = 0;
    for (const auto& [id, made] : spawns.made) {
        robbers += made.type >= 40001 && made.type <= 40003 ? 1 : 0;
    }
    EXPECT_EQ(robbers, 100);
    EXPECT_EQ(spawns.Count(140003), 1);
}

// Action 510 puts a waiting group 500 units behind the hero, or where the
// look back hits a wall; the whole group waits idle and the last is the
// target under code 12011. Without a count parameter nothing is drawn.
TEST_F(RandomQuestSetUps, TheAmbushWaitsBehindTheHeroOrAtTheWall) {
    struct Case {
        bool wall;
        float hitY;
        float expectedY;
        const char* what;
    };
    // The hero stands at y = 1000, so 500 back is 500 and the first enemy stands 30 nearer to him,
    // at 530. A wall at 800 gives 830. The third case reports a hit, but at (0, 0, 0), and so
    // behaves like the first.
    const Case cases[] = {
        {false, 0.0f, 1000.0f - 500.0f + 30.0f, "500 units back"},
        {true, 800.0f, 800.0f + 30.0f, "stopped by a wall"},
        {true, 0.0f, 1000.0f - 500.0f + 30.0f, "a hit at the origin counts as none"},
    };
    for (const Case& c : cases) {
        spawns.made.clear();
        spawns.waiting.clear();
        spawns.rays.clear();
        spawns.hasWall = c.wall;
        spawns.wall = {0.0f, c.hitY, 0.0f};
        world.hero[0] = 0.0f;
        world.hero[1] = 1000.0f;
        // A count parameter of 1 leaves the group size no room to vary: two enemies each time,
        // which the exact comparisons below rely on.
        CRandomQuest& quest = Make("AutoGraph2", 2, 1);
        quest.spawnedIds.clear();
        ASSERT_TRUE(quest.ExecuteRandomAction(510, 0, 0)) << c.what;
        ASSERT_EQ(spawns.rays.size(), 1u) << c.what;
        EXPECT_EQ(spawns.rays[0][0], 1.0f) << "the start place's collision filter";
        EXPECT_FLOAT_EQ(spawns.rays[0][2], -500.0f) << c.what;
        ASSERT_EQ(quest.spawnedIds.size(), 2u) << c.what;
        const int32_t first = quest.spawnedIds[0];
        const int32_t last = quest.spawnedIds[1];
        EXPECT_NEAR(spawns.made[first].y, c.expectedY, 1e-3) << c.what;
        EXPECT_EQ(quest.GetObjectCode(12011), last) << c.what;
        const std::vector<std::string> expected = {
            "byte " + std::to_string(first), "idle_loop " + std::to_string(first),
            "flags 2 " + std::to_string(first), "byte " + std::to_string(last),
            "idle_loop " + std::to_string(last), "flags 2 " + std::to_string(last)};
        // Only the last six entries are compared, three for each of the two enemies, so calls made
        // before the group is put to wait do not matter.
        std::vector<std::string> tail(spawns.waiting.end() - 6, spawns.waiting.end());
        EXPECT_EQ(tail, expected) << c.what;
    }
    spawns.made.clear();
    CRandomQuest& none = Make("AutoGraph2", 2, 0);
    none.spawnedIds.clear();
    EXPECT_TRUE(none.ExecuteRandomAction(510, 0, 0));
    EXPECT_TRUE(none.spawnedIds.empty());
    EXPECT_TRUE(spawns.made.empty());
}

// "DefeatEnemy" loads its quest level with the objects waiting for its
// graphs; other set-ups activate theirs.
TEST_F(RandomQuestSetUps, QuestLevelsStartActiveExceptTheDefeatEnemysOwn) {
    LevelLog levels;
    manager.SetMissionWorld(&levels);
    CRandomQuest& defeat = Make("DefeatEnemy", 2, 1);
    ASSERT_TRUE(manager.RandomQuests().Activate(defeat));
    CRandomQuest& thief = Make("SpotThief", 10, 1);
    ASSERT_TRUE(manager.RandomQuests().Activate(thief));
    EXPECT_EQ(levels.levels, (std::vector<std::string>{"level_01_RQ_DefeatEnemy_1 waiting",
                                                       "level_01_RQ_SpotThief_1 active"}));
    // The manager belongs to the fixture and outlives this local log, so its pointer is taken back
    // before `levels` goes out of scope.
    manager.SetMissionWorld(nullptr);
}


// "LimitAid" and "CityFire" take the objects of their levels that carry a
// named effect as the quest's effect objects; the others are left out.
TEST_F(RandomQuestSetUps, LimitAidAndCityFireGatherTheirLevelsEffectObjects) {
    struct EffectLevel : IMissionWorld {
        std::vector<int32_t> LoadQuestLevel(const std::string&, const std::string&,
                                            bool) override {
            return {701, 702};
        }
    } levels;
    manager.SetMissionWorld(&levels);
    // The two objects differ only in the named-effect flag, so that flag alone decides which one
    // is gathered.
    world.objects[701] = {0, 0, 0, IQuestWorld::kObjectExists | IQuestWorld::kObjectNamedEffect};
    world.objects[702] = {0, 0, 0, IQuestWorld::kObjectExists};
    for (const char* objective : {"LimitAid", "CityFire"}) {
        CRandomQuest& quest = Make(objective, 4, 1);
        ASSERT_TRUE(manager.RandomQuests().Activate(quest)) << objective;
        EXPECT_EQ(quest.effectObjects, std::vector<int32_t>{701}) << objective;
    }
    manager.SetMissionWorld(nullptr);
}
