// The boss template on a test boss of its own: skills and steps from tables
// written by table_compile, the priority pick, hurt codes, binding, the
// attack record, step endings, phases, and a fight driven by the authored
// control graph, its sub-graphs and the chase graph in a headless world.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "animation_component.h"
#include "boss_graph_fixture.h"
#include "bosses/boss.h"
#include "class_library.h"
#include "combat.h"
#include "enemy_table_fixture.h"
#include "enemy_tables.h"
#include "game_random.h"
#include "graph_instance.h"
#include "hero_doubles.h"
#include "hit_info.h"
#include "kqtools/graph_source.h"
#include "kqtools/objlib_source.h"
#include "main_character.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "object_tables.h"
#include "param_group_set.h"

namespace {

constexpr int32_t kTestBoss = 49901;
constexpr int32_t kOtherBoss = 49902;
constexpr int32_t kSwipe = 901;
constexpr int32_t kCast = 902;
constexpr int32_t kSpecial = 903;

// Skills: 901 a melee swipe that moves first, recovers after and may be
// followed by 902; 902 a cast of cast item 5 that counts exhaustion only in
// phase 0; 903 the test boss's special skill; 904 a skill of another boss.
constexpr const char* kSkillRows = R"(
30 "Enemy_Boss_Templet_Skill_Steps.graphml" 0 101 1 "" 800 2000 49901 -1 1 600 100 "Enemy_Boss_Templet_Skill_Move.graphml" 111 1 902 50 "combat_taunt" 0 "Enemy_Boss_Templet_Skill_Recover.graphml" 111 1 901 1 0 "" 0 "" 1 0
40 "Enemy_Boss_Templet_Skill_Steps.graphml" 0 10 1 "" 0 3000 49901 0 1 2000 0 "" 0 0 -1 0 "combat_roar" 0 "" 0 0 902 2 5 "combat_roar2" -1 "" 1 0
0 "" 0 111 1 "" 0 9000 49901 -1 0 0 0 "" 0 0 -1 0 "" 0 "" 0 0 903 1 0 "" 0 "" 0 0
0 "" 0 111 1 "" 0 0 49902 -1 0 0 0 "" 0 0 -1 0 "" 0 "" 0 0 904 1 0 "" 0 "" 0 0
)";
// Steps: wait, S1, clips, S2, S3, S4, S5, S6, hero tags, S7, S8, S9, skill,
// order, S11.
constexpr const char* kStepRows = R"(
500 60 "combat_attack03" 100 2 0 200 1 "" 4 1 20 901 2 0
0 90 "combat_attack01|combat_attack02" 150 3 0 250 6 "hero_hurt_a;hero_shake" 11 0 35 901 1 7
0 0 "combat_cast" 0 0 0 0 0 "" 4 0 50 902 1 0
)";
constexpr const char* kBossRows = "49901 100 50\n";

constexpr const char* kGraphs[] = {
    "Enemy_Boss_Templet_AI_Control",  "Enemy_Boss_Templet_Active_SubAS",
    "Enemy_Boss_Templet_Chase",       "Enemy_Boss_Templet_Skill_Move",
    "Enemy_Boss_Templet_Skill_Steps", "Enemy_Boss_Templet_Skill_Recover"};

// Clips of 300 ms that end on their own unless looping; events are absent.
class TimedClips : public CAnimationComponent {
public:
    explicit TimedClips(CGameObject* owner) : CAnimationComponent(owner) {}
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        if (clip != current || restart) {
            elapsed = 0;
        }
        current = clip;
        looping = loop;
        played.push_back(clip);
        CAnimationComponent::Play(clip, loop, restart, value);
    }
    void Update(int32_t ms) override { elapsed += ms; }
    bool IsAnimationDone() override { return !looping && elapsed >= kLength; }
    std::string GetCurrentAnimationName() const override { return current; }
    int32_t GetClipDuration() const override { return kLength; }
    int32_t GetTimeInClip() const override { return elapsed; }
    int32_t GetEventTime(const std::string&) override { return -1; }

    static constexpr int32_t kLength = 300;
    std::string current;
    bool looping = false;
    int32_t elapsed = 0;
    std::vector<std::string> played;
};

// A boss class as every boss is written: it starts the control graph when
// its phase list has a chase graph, keeps 903 as its special skill, reads its
// bound-hit count, ticks the counter timer and reacts to hurts in the
// standard way. Phase condition 900 answers `phaseFlag`.
class TestBoss : public CBoss {
public:
    using CBoss::CBoss;
    void InitBossTemplate() override {
        StartControlGraph();
        CBoss::InitBossTemplate();
    }
    void Update(int32_t dt) override {
        CBoss::Update(dt);
        TickCounterTimer(dt);
    }
    using CBoss::OnHurt;
    void OnHurt(const CHitInfo& hit) override { ReactToHurt(hit, "combat_hurt01"); }
    bool IsSpecialSkillReady() const override { return CooldownLeft(kSpecial) == 0; }
    bool IsSpecialSkill(int32_t skillId) const override { return skillId == kSpecial; }
    void LoadBossParams() override { LoadBoundHitCount("TestBoss"); }
    bool CheckPhaseCondition(int32_t conditionId) override {
        return conditionId == 900 && phaseFlag;
    }
    void OnPhaseStarted() override { ++phasesStarted; }
    // Every behaviour the control graph enters asks for its sub-graph here.
    std::string LoadActiveSubGraph(int32_t behaviour) const override {
        behavioursEntered.push_back(behaviour);
        return CBoss::LoadActiveSubGraph(behaviour);
    }
    mutable std::vector<int32_t> behavioursEntered;
    bool phaseFlag = false;
    int32_t phasesStarted = 0;
};

template <class Reader, class Record>
void AppendRows(const char* table, const char* rows, Reader reader, std::vector<Record>& out) {
    std::vector<Record> read;
    MemStream stream(WriteEnemyTable(table, rows));
    std::string error;
    ASSERT_TRUE(reader(stream, table, read, error)) << error;
    out.insert(out.end(), read.begin(), read.end());
}

class BossTemplate : public DemoEnemyTables {
protected:
    void SetUp() override {
        DemoEnemyTables::SetUp();
        settings_.LoadTable("BossTempletData", false);
        AppendRows("EnemyBossSkill", kSkillRows, ReadBossSkillRecords, tables_->bossSkills);
        AppendRows("EnemySkillData", kStepRows, ReadBossStepRecords, tables_->steps);
        AppendRows("BossData", kBossRows, ReadBossDataRecords, tables_->bosses);
        tables_->SortSteps();
        hero_ = world_.Create(object_type::kPlayer, Vec3(0, 0, 0));
        SeedGameRand(7);
        CBoss::ResetMissingKeyReports();
    }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        DemoEnemyTables::TearDown();
    }
    // A test boss 500 away with 1000 hit points, clips and (optionally) a
    // phase list, initialised and registered.
    TestBoss* Boss(const CBossPhaseList* phases = nullptr) {
        auto made = std::make_unique<TestBoss>(kTestBoss);
        made->id = nextId_++;
        made->position = Vec3(500, 0, 0);
        auto combat = std::make_unique<CCharacterCombat>(made.get(), nullptr);
        combat->hp = 1000.0f;
        combat->maxHp = 1000.0f;
        combat->maxHitPoints = 1000;
        made->combat = std::move(combat);
        made->motion = std::make_unique<CMotionComponent>(made.get());
        auto clips = std::make_unique<TimedClips>(made.get());
        clips_ = clips.get();
        made->animation = std::move(clips);
        if (phases != nullptr) {
            made->SetPhaseList(*phases);
        }
        made->Init();
        return static_cast<TestBoss*>(world_.manager->RegisterObject(std::move(made)));
    }
    CCharacterCombat& Combat(CBoss& boss) {
        return *static_cast<CCharacterCombat*>(boss.combat.get());
    }
    int32_t Ask(CBoss& boss, int32_t conditionId, std::vector<CVariant> arguments = {}) {
        return boss.EvaluateCondition(state_, conditionId, arguments);
    }
    void Act(CBoss& boss, int32_t actionId, int32_t a = 0) {
        boss.ExecuteAction(nullptr, actionId, a, 0, 0, std::string());
    }
    void AddGraphs() {
        for (const char* name : kGraphs) {
            AddDemoGraph(*files_, name);
        }
    }

    ObjectWorld world_;
    CGameObject* hero_ = nullptr;
    TimedClips* clips_ = nullptr;
    int32_t nextId_ = 900001;
    CGraphState state_{nullptr};
};

TEST_F(BossTemplate, InitReadsTheBossesSkillsDataAndBehaviourKeys) {
    TestBoss* boss = Boss();
    ASSERT_EQ(boss->skills.size(), 3u);
    // Field 9 picks the boss; 24, 25 and 26 are id, priority and cast item.
    EXPECT_EQ(boss->skills[0]->SkillId(), kSwipe);
    EXPECT_EQ(boss->skills[1]->Int(boss_skill_field::kPriority), 2);
    EXPECT_EQ(boss->skills[1]->Int(boss_skill_field::kCastItem), 5);
    EXPECT_EQ(boss->FindSkill(904), nullptr);
    ASSERT_EQ(boss->cooldowns.size(), 3u);
    EXPECT_EQ(boss->cooldowns[2].first, boss->skills[2]);
    EXPECT_EQ(boss->cooldowns[2].second, 0);
    ASSERT_NE(boss->bossData, nullptr);
    EXPECT_EQ(boss->bossData->PriorityChance(), 50);
    EXPECT_EQ(boss->behaviourKeys,
              (std::vector<std::string>{"BossActive_None", "BossActive_ChooseSkill",
                                        "BossActive_MoveToTarget", "BossActive_Attack",
                                        "BossActive_PostAttack", "BossActive_Weak"}));
    EXPECT_EQ(boss->engagement, 1);
    EXPECT_EQ(boss->phaseStartHp, 1000.0f);
    EXPECT_EQ(boss->phaseStartPosition, Vec3(500, 0, 0));
    EXPECT_EQ(boss->defaultHurtDamage + boss->defaultHurtOrdinary + boss->defaultHurtWeb, 3);
    // Without a phase list no control graph is loaded.
    EXPECT_EQ(boss->graph, nullptr);
    // Selecting a skill another boss owns changes nothing.
    Act(*boss, 479, 904);
    EXPECT_EQ(boss->currentSkill, -1);
    Act(*boss, 479, kSwipe);
    EXPECT_EQ(boss->currentSkill, kSwipe);
    // The steps in step order.
    ASSERT_EQ(boss->steps.size(), 2u);
    EXPECT_EQ(boss->GetStep(0)->Int(boss_step_field::kS7), 11);
    EXPECT_EQ(boss->GetStep(2), nullptr);
    EXPECT_EQ(boss->GetStep(-1), nullptr);
}

// A key a boss asks for and a table lacks is reported once; the numbered
// values still answer their first entry for it, as other callers expect.
TEST_F(BossTemplate, MissingKeysAreLoggedOnceAndTheNumbersKeepTheirFallback) {
    settings_.AdoptTable("BossTempletData", std::make_unique<CParamGroupSet>());
    Boss();
    Boss();
    int32_t reports = 0;
    for (const std::string& line : logger_->lines()) {
        reports += line.find("Boss_Active_Behaviour_Weak is missing") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(reports, 1);
    // The test boss's "BossParams" group does not exist either.
    EXPECT_TRUE(Logged("BossParams/TestBoss/BoundHitCount is missing"));

    ObjectNumber first;
    first.id = 13;
    first.value = 4000;
    ObjectNumber other;
    other.id = 38;
    other.value = 5000;
    world_.manager->Numbers() = {first, other};
    EXPECT_EQ(CBoss::NumberValue(38), 5000);
    EXPECT_FALSE(Logged("GameObjectAttributeNum entry 38"));
    EXPECT_EQ(CBoss::NumberValue(34), 4000);
    EXPECT_EQ(CBoss::NumberValue(34), 4000);
    reports = 0;
    for (const std::string& line : logger_->lines()) {
        reports += line.find("GameObjectAttributeNum entry 34 is missing") != std::string::npos;
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(world_.manager->FindByKey(34)->id, 13);
}

// Chance 50 and priorities 1, 1, 2, 5: per pass the first group wins with
// 50 %, the second with 25 %, the last with 12.5 %, and 12.5 % of passes
// choose nothing and start again. The number of rolls a pick takes tells
// which pass and group chose: 2 (group 1 in the first pass), 3 (group 2),
// 4 (group 3), more (a later pass).
TEST_F(BossTemplate, PriorityPickChoosesEachGroupWithTheChancePerPass) {
    CBossSkillRecord records[4];
    const int32_t priorities[4] = {5, 1, 2, 1};
    std::vector<const CBossSkillRecord*> candidates;
    for (int32_t i = 0; i < 4; ++i) {
        records[i].SetInt(boss_skill_field::kSkillId, 10 + i);
        records[i].SetInt(boss_skill_field::kPriority, priorities[i]);
        candidates.push_back(&records[i]);
    }
    SeedGameRand(12345);
    constexpr int kPicks = 40000;
    std::map<int32_t, int> chosen;
    std::map<int, int> rollsTaken;
    for (int pick = 0; pick < kPicks; ++pick) {
        int rolls = 0;
        const int32_t id = CBoss::PickByPriority(candidates, 50, [&rolls] {
            ++rolls;
            return GameRand();
        });
        ++chosen[id];
        ++rollsTaken[std::min(rolls, 5)];
    }
    auto share = [&](int count) { return static_cast<double>(count) / kPicks; };
    constexpr double kBound = 0.015;
    EXPECT_NEAR(share(rollsTaken[2]), 0.5, kBound);
    EXPECT_NEAR(share(rollsTaken[3]), 0.25, kBound);
    EXPECT_NEAR(share(rollsTaken[4]), 0.125, kBound);
    EXPECT_NEAR(share(rollsTaken[5]), 0.125, kBound);
    // Over all passes: 4/7, 2/7 and 1/7, the two priority-1 skills alike.
    EXPECT_NEAR(share(chosen[11]), 2.0 / 7.0, kBound);
    EXPECT_NEAR(share(chosen[13]), 2.0 / 7.0, kBound);
    EXPECT_NEAR(share(chosen[12]), 2.0 / 7.0, kBound);
    EXPECT_NEAR(share(chosen[10]), 1.0 / 7.0, kBound);
    EXPECT_EQ(chosen.count(-1), 0u);
    // Nothing to choose from, or a chance no roll can meet: no pick and no
    // endless passes.
    EXPECT_EQ(CBoss::PickByPriority({}, 50, GameRand), -1);
    EXPECT_EQ(CBoss::PickByPriority(candidates, 0, GameRand), -1);
}

TEST_F(BossTemplate, ListEntriesComeFromTheListOrNoneWhenItIsEmpty) {
    EXPECT_EQ(CBoss::PickListEntry({}, true), -1);
    EXPECT_EQ(CBoss::PickListEntry({}, false), -1);
    EXPECT_EQ(CBoss::PickListEntry({38, 40}, false), 38);
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        seen.insert(CBoss::PickListEntry({38, 40, 41}, true));
    }
    EXPECT_EQ(seen, (std::set<int32_t>{38, 40, 41}));
}

TEST_F(BossTemplate, ChoiceKeepsToCandidatesAndLeavesTheSkillWithoutOne) {
    TestBoss* boss = Boss();
    // Priority chance 0: uniform over the candidates, whatever their
    // priority; the special skill 903 is never one.
    BossDataRecord uniform;
    uniform.SetInt(1, kTestBoss);
    uniform.SetInt(3, 0);
    boss->bossData = &uniform;
    std::map<int32_t, int> chosen;
    // 902 has phase 0, so both are candidates in mode 0.
    for (int i = 0; i < 2000; ++i) {
        boss->currentSkill = -1;
        Act(*boss, 485);
        ++chosen[boss->currentSkill];
    }
    EXPECT_EQ(chosen.count(kSpecial), 0u);
    EXPECT_NEAR(chosen[kSwipe] / 2000.0, 0.5, 0.05);
    EXPECT_NEAR(chosen[kCast] / 2000.0, 0.5, 0.05);

    // Phase fit: 901 (-1) always, 902 (0) only in mode 0, in mode 1 skills of
    // another phase; cooldowns and priority 0 exclude.
    struct Case {
        int32_t mode;
        int32_t phaseOf902;
        int32_t cooldownOf901;
        bool swipe;
        bool cast;
    };
    const Case cases[] = {{0, 0, 0, true, true},  {1, 0, 0, true, false}, {1, 2, 0, true, true},
                          {0, 2, 0, true, false}, {7, 2, 0, true, true},  {0, 0, 16, false, true}};
    CBossSkillRecord* cast = const_cast<CBossSkillRecord*>(boss->FindSkill(kCast));
    for (const Case& c : cases) {
        boss->phaseMode = c.mode;
        cast->SetInt(boss_skill_field::kPhase, c.phaseOf902);
        boss->cooldowns[0].second = c.cooldownOf901;
        EXPECT_EQ(boss->IsCandidate(*boss->skills[0]), c.swipe) << c.mode << " " << c.phaseOf902;
        EXPECT_EQ(boss->IsCandidate(*cast), c.cast) << c.mode << " " << c.phaseOf902;
    }
    cast->SetInt(boss_skill_field::kPhase, 0);
    // No candidate at all: no skill is current, and starting the current
    // skill restarts no cooldown and plays no step.
    boss->phaseMode = 0;
    boss->currentSkill = kCast;
    boss->stepIndex = 1;
    for (auto& entry : boss->cooldowns) {
        entry.second = 5000;
    }
    Act(*boss, 485);
    EXPECT_EQ(boss->currentSkill, -1);
    EXPECT_EQ(boss->CurrentSkill(), nullptr);
    EXPECT_EQ(boss->stepIndex, 0);
    Act(*boss, 483);
    for (const auto& entry : boss->cooldowns) {
        EXPECT_EQ(entry.second, 5000) << entry.first->SkillId();
    }
    EXPECT_TRUE(boss->steps.empty());
}

TEST_F(BossTemplate, CooldownsCountDownOnlyWhileActiveAndStopAtZero) {
    TestBoss* boss = Boss();
    boss->cooldowns[0].second = 1;
    boss->cooldowns[1].second = 40;
    boss->Update(16);
    EXPECT_EQ(boss->cooldowns[0].second, 0);
    EXPECT_EQ(boss->cooldowns[1].second, 24);
    EXPECT_EQ(Ask(*boss, 53, {CVariant(kCast)}), 1);
    EXPECT_EQ(Ask(*boss, 53, {CVariant(kSwipe)}), 0);
    boss->active = 0;
    boss->Update(16);
    EXPECT_EQ(boss->cooldowns[1].second, 24);
    EXPECT_EQ(boss->timeInPhase, 16);
    // The hero became the target.
    EXPECT_EQ(boss->combat->GetTarget(), hero_);
}

TEST_F(BossTemplate, StartingASkillSetsCooldownFollowUpExhaustionAndSteps) {
    TestBoss* boss = Boss();
    Act(*boss, 479, kSwipe);
    Act(*boss, 483);
    EXPECT_EQ(boss->cooldowns[0].second, 2000);
    ASSERT_EQ(boss->followUps.size(), 1u);
    EXPECT_EQ(boss->followUps[0], std::make_pair(kCast, 50));
    EXPECT_EQ(boss->exhaustion, 30);
    EXPECT_EQ(Ask(*boss, 320), 1);
    // 317 rolls the first pair's chance; 486 takes it.
    boss->SetFollowUpChance(kCast, 100);
    EXPECT_EQ(Ask(*boss, 317), 1);
    boss->QueueFollowUp(kCast, 10);
    Act(*boss, 486);
    EXPECT_EQ(boss->currentSkill, kCast);
    EXPECT_TRUE(boss->followUps.empty());
    // Weak play counts no exhaustion and clears it.
    Act(*boss, 480);
    EXPECT_EQ(boss->exhaustion, 0);
    Act(*boss, 483);
    EXPECT_EQ(boss->exhaustion, 0);
    Act(*boss, 481);
    for (int i = 0; i < 2; ++i) {
        Act(*boss, 483);
    }
    EXPECT_EQ(boss->exhaustion, 80);
    EXPECT_EQ(Ask(*boss, 314), 0);
    Act(*boss, 483);
    Act(*boss, 483);
    EXPECT_EQ(Ask(*boss, 314), 1) << "120 of a limit of 100";
    Act(*boss, 484);
    EXPECT_EQ(Ask(*boss, 320), 0);
    // A forced skill: 124 stores it, 123 selects it with its steps.
    Act(*boss, 124, kSwipe);
    EXPECT_EQ(Ask(*boss, 64), 1);
    boss->QueueFollowUp(kCast, 100);
    Act(*boss, 123);
    EXPECT_EQ(boss->currentSkill, kSwipe);
    EXPECT_EQ(boss->steps.size(), 2u);
    EXPECT_TRUE(boss->followUps.empty());
    EXPECT_EQ(boss->counterTimer, CBoss::kForcedSkillTimerMs);
    Act(*boss, 121);
    EXPECT_EQ(Ask(*boss, 64), 0);
    EXPECT_EQ(boss->counterTimer, 0);
    // Follow-up removal by id and in full.
    boss->QueueFollowUp(1, 1);
    boss->QueueFollowUp(2, 1);
    boss->QueueFollowUp(1, 1);
    Act(*boss, 487, 1);
    EXPECT_EQ(boss->followUps.size(), 1u);
    Act(*boss, 487, -1);
    EXPECT_TRUE(boss->followUps.empty());
}

// Hurt codes by behaviour: hundreds damage, tens ordinary, units line.
TEST_F(BossTemplate, HurtCodesDecideDamageAndReaction) {
    struct Case {
        int32_t attackCode;
        int32_t behaviour;
        int32_t hitKind;
        bool reacts;
        float hpAfter;
    };
    const Case cases[] = {
        {101, CBoss::kBehaviourAttack, 4, false, 900.0f},  // absorbed: damage kept
        {101, CBoss::kBehaviourAttack, hit_kind::kWeb, true, 900.0f},
        {10, CBoss::kBehaviourAttack, 4, true, 1000.0f},  // damage undone
        {10, CBoss::kBehaviourAttack, hit_kind::kWeb, false, 1000.0f},
        {0, CBoss::kBehaviourChooseSkill, 4, true, 900.0f},  // defaults: 111
        {-5, CBoss::kBehaviourAttack, 4, false, 1000.0f},    // no digit counts
    };
    for (const Case& c : cases) {
        TestBoss* boss = Boss();
        CBossSkillRecord* skill = const_cast<CBossSkillRecord*>(boss->FindSkill(kCast));
        skill->SetInt(boss_skill_field::kAttackHurtCode, c.attackCode);
        Act(*boss, 479, kCast);
        Act(*boss, 478, c.behaviour);
        boss->combat->SetHurtKind(3);
        Combat(*boss).AddHp(-100.0f);
        CHitInfo hit;
        hit.kind = c.hitKind;
        hit.damage = 100.0f;
        EXPECT_EQ(boss->AcceptHurt(hit), c.reacts) << c.attackCode << " kind " << c.hitKind;
        EXPECT_EQ(Combat(*boss).hp, c.hpAfter) << c.attackCode << " kind " << c.hitKind;
        EXPECT_EQ(boss->combat->hurtKind, c.reacts ? 3 : 0) << c.attackCode;
    }
    // Weak play: only line hits.
    TestBoss* boss = Boss();
    boss->SetPhaseMode(1);
    const BossHurtFlags weak = boss->GetHurtFlags();
    EXPECT_TRUE(weak.line);
    EXPECT_FALSE(weak.ordinary);
    EXPECT_FALSE(weak.damage);
}

TEST_F(BossTemplate, BoundHitCountComesFromTheBossesParamsGroup) {
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("TestBoss").SetInt(FixedString128("BoundHitCount"), 3);
    settings_.AdoptTable(CBoss::kParamsTable, std::move(table));
    EXPECT_EQ(Boss()->boundHitCount, 3);
}

TEST_F(BossTemplate, LineHitsBindTheBossOnlyAtTheBoundHitCount) {
    for (const int32_t count : {3, 0, -1}) {
        TestBoss* boss = Boss();
        boss->boundHitCount = count;
        CHitInfo line;
        line.kind = hit_kind::kWeb;
        for (int hit = 1; hit <= 4; ++hit) {
            boss->combat->SetHurtKind(5);
            boss->OnHurt(line);
            const bool bound = (boss->stateFlags & enemy_state::kBound) != 0;
            EXPECT_EQ(bound, count == 3 && hit >= 3) << count << " hit " << hit;
            if (!bound) {
                EXPECT_EQ(boss->combat->hurtKind, 0) << "absorbed";
            }
        }
        if (count == 3) {
            EXPECT_EQ(clips_->current, CBoss::kBindAnimation);
            EXPECT_EQ(boss->lineHitCount, 0) << "the fourth hit counts no more while bound";
        }
    }
    // Any other hit empties the follow-ups; the standard reaction turns to
    // the target and plays the hurt clip.
    TestBoss* boss = Boss();
    boss->combat->SetTarget(hero_);
    boss->QueueFollowUp(kCast, 100);
    CHitInfo blow;
    blow.kind = 4;
    blow.hurtDistance = 150.0f;
    boss->OnHurt(blow);
    EXPECT_TRUE(boss->followUps.empty());
    EXPECT_EQ(clips_->current, "combat_hurt01");
    EXPECT_EQ(boss->hurtTimer, TimedClips::kLength);
    EXPECT_EQ(boss->knockBackDistance, 0) << "no movestart: the slide runs at once";
    ASSERT_NE(boss->motion, nullptr);
    EXPECT_FLOAT_EQ(boss->motion->GetSpeed(), 500.0f);
}

TEST_F(BossTemplate, AttackInfoCarriesTheStepValues) {
    TestBoss* boss = Boss();
    boss->combat->SetTarget(hero_);
    boss->forward = Vec3(0, -2, 1);
    Act(*boss, 479, kSwipe);
    Act(*boss, 483);
    CHitInfo hit;
    boss->FillAttackInfo(hit);
    // Step 1 of 901: S1 90, S2 150, S3 3, S5 250, S6 6, S7 11, S8 0, S9 35,
    // S11 7.
    EXPECT_EQ(hit.category, 6);
    EXPECT_EQ(hit.kind, 11);
    EXPECT_EQ(hit.soundClass, 3);
    EXPECT_EQ(hit.damage, 35.0f);
    EXPECT_EQ(hit.targetId, hero_->id);
    EXPECT_EQ(hit.singleTarget, 1);
    EXPECT_EQ(hit.attackerId, boss->id);
    EXPECT_EQ(hit.range, 250.0f);
    EXPECT_EQ(hit.arc, 90.0f);
    EXPECT_EQ(hit.height, 150.0f);
    EXPECT_EQ(hit.reactionCode, 7);
    EXPECT_EQ(hit.direction, Vec3(0, -1, 0));
    Act(*boss, 489);
    boss->FillAttackInfo(hit);
    EXPECT_EQ(hit.singleTarget, 0) << "S8 1";
}

// The attack moment of a skill with a cast item launches a cast item from
// the boss with the step's hit; a boss's own attack aims it at a point with
// a delay.
TEST_F(BossTemplate, AttackMomentLaunchesTheSkillsCastItemWithTheStepsHit) {
    TestBoss* boss = Boss();
    boss->combat->SetTarget(hero_);
    // Animation tags reach only an engaged boss.
    boss->engaged = 1;
    Act(*boss, 479, kCast);
    Act(*boss, 483);
    const int32_t next = world_.manager->NextId();
    boss->OnAnimationEvent("attack");
    auto* item = dynamic_cast<CSkillCastItem*>(world_.manager->GetObject(next));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->typeId, CBoss::kCastItemType);
    EXPECT_EQ(item->position, boss->position);
    EXPECT_EQ(item->targetPoint, Vec3(0, 0, 0));
    EXPECT_EQ(item->castId, 5);
    EXPECT_EQ(item->appearDelay, 0);
    EXPECT_EQ(item->hit.attackerId, boss->id);
    EXPECT_EQ(item->hit.targetId, hero_->id);
    EXPECT_EQ(item->hit.damage, 50.0f);

    CGameObject* aimed = boss->LaunchCastItem(*boss->FindSkill(kCast), 250, Vec3(7, 8, 9));
    auto* delayed = dynamic_cast<CSkillCastItem*>(aimed);
    ASSERT_NE(delayed, nullptr);
    EXPECT_EQ(delayed->targetPoint, Vec3(7, 8, 9));
    EXPECT_EQ(delayed->appearDelay, 250);
    // Without a current skill the attack moment makes nothing.
    boss->currentSkill = -1;
    const int32_t after = world_.manager->NextId();
    boss->OnAnimationEvent("attack");
    EXPECT_EQ(world_.manager->GetObject(after), nullptr);
}

TEST_F(BossTemplate, StepWaitModesEndStepsByClipTimeOrNever) {
    TestBoss* boss = Boss();
    Act(*boss, 479, kSwipe);
    Act(*boss, 483);
    Act(*boss, 488);
    // Wait mode 0: played once, over when the clip ends.
    EXPECT_EQ(boss->stepWaitMode, 0);
    EXPECT_TRUE(clips_->current == "combat_attack01" || clips_->current == "combat_attack02");
    EXPECT_FALSE(clips_->looping);
    EXPECT_EQ(Ask(*boss, 319), 0);
    clips_->Update(300);
    EXPECT_EQ(Ask(*boss, 322), 1);
    // Wait mode 500: looped, over after 500 ms in the graph's state.
    Act(*boss, 489);
    Act(*boss, 488);
    EXPECT_EQ(boss->stepWaitMode, 500);
    EXPECT_TRUE(clips_->looping);
    files_->add("wait.graphml", [] {
        kqtools::GraphSource graph;
        std::string error;
        EXPECT_TRUE(kqtools::CompileGraphSource("state hold\nend\n", graph, error));
        return kqtools::WriteGraphFile(graph);
    }());
    boss->flags |= object_flags::kRunGraph;
    boss->LoadGraph("wait.graphml");
    boss->UpdateGraph(16);
    boss->UpdateGraph(400);
    EXPECT_EQ(Ask(*boss, 324), 0);
    boss->UpdateGraph(100);
    EXPECT_EQ(Ask(*boss, 324), 1);
    // Animation B of 902 waits for ever.
    Act(*boss, 479, kCast);
    Act(*boss, 501);
    EXPECT_EQ(clips_->current, "combat_roar2");
    boss->UpdateGraph(100000);
    EXPECT_EQ(Ask(*boss, 319), 0);
}

TEST_F(BossTemplate, PhaseListBreaksPhasesAndTheNextPhaseOpens) {
    CBossPhaseList phases;
    phases.chaseGraph = "Enemy_Boss_Templet_Chase.graphml";
    PhaseEntry first;
    first.hpBelow = 50;
    first.anchorObject = 77777;
    first.combatValue = 12.9f;
    PhaseEntry second;
    second.conditionId = 900;
    second.hpLost = 20;
    second.time = 5000;
    phases.entries = {first, second};
    AddGraphs();
    TestBoss* boss = Boss(&phases);
    ASSERT_NE(boss->graph, nullptr);
    EXPECT_EQ(boss->graph->FileName(), CBoss::kControlGraph);
    EXPECT_EQ(boss->GetVariableText(ScriptVarName(CBoss::kChaseVariable)), phases.chaseGraph);

    EXPECT_EQ(Ask(*boss, 327), 0);
    Combat(*boss).hp = 499.0f;
    EXPECT_EQ(Ask(*boss, 327), 1);
    Act(*boss, 107);
    EXPECT_EQ(boss->combat->graphValueA, 12);
    Act(*boss, 102, 2);
    EXPECT_EQ(Ask(*boss, 328), 1);
    EXPECT_EQ(Ask(*boss, 486), 1);
    boss->position = Vec3(900, 0, 0);
    Act(*boss, 102, 1);
    EXPECT_EQ(Ask(*boss, 329), 1);
    EXPECT_EQ(boss->phasesStarted, 1);
    ASSERT_EQ(boss->phaseList->entries.size(), 1u);
    EXPECT_EQ(boss->phaseStartHp, 499.0f);
    // The second entry: its condition, the hit points lost since the phase
    // began, the time in the phase, in that order.
    EXPECT_EQ(Ask(*boss, 327), 0);
    boss->phaseFlag = true;
    EXPECT_EQ(Ask(*boss, 327), 1);
    boss->phaseFlag = false;
    Combat(*boss).hp = 298.0f;
    EXPECT_EQ(Ask(*boss, 327), 1);
    Combat(*boss).hp = 499.0f;
    boss->timeInPhase = 5001;
    EXPECT_EQ(Ask(*boss, 327), 1);
    // Action 105 without an anchor heads for the origin.
    boss->timeInPhase = 0;
    boss->moveDestination = Vec3(1, 2, 3);
    Act(*boss, 105);
    EXPECT_EQ(boss->moveDestination, Vec3(0, 0, 0));
    // No entries left, or an empty chase-graph text: no break, no value.
    Act(*boss, 102, 1);
    EXPECT_EQ(Ask(*boss, 327), 0);
    boss->phaseList->entries = {first};
    boss->phaseList->chaseGraph.clear();
    EXPECT_EQ(Ask(*boss, 327), 0);
}

// The phase list as objlib_compile writes it from a readable class source
// and the class library gives it to a new boss: chase graph, then rows of
// seven integers and a float.
TEST_F(BossTemplate, PhaseListArrivesFromTheClassLibrary) {
    constexpr const char* kLibrary = R"(
class PhasedBoss 40013
  attribute CBossTemplateRecord class {
    name: Enemy_Boss_Templet_Chase.graphml
    rows: [ { values: 900 50 -1 -1 -1 3000 77 factor: 2.5 }
            { values: -1 -1 30 -1 -1 -1 -1 factor: 0 } ]
  }
end
)";
    kqtools::ObjlibSource source;
    std::string error;
    ASSERT_TRUE(kqtools::ParseObjlibSource(kLibrary, source, error)) << error;
    std::vector<uint8_t> bytes = kqtools::WriteClassLibrary(source);
    MemStream stream(bytes.data(), bytes.size(), false);
    ASSERT_TRUE(ReadClassLibrary(stream, world_.manager->Library()).loaded);
    auto* boss = dynamic_cast<CBoss*>(world_.manager->CreateObject(40013));
    ASSERT_NE(boss, nullptr);
    ASSERT_NE(boss->phaseList, nullptr);
    EXPECT_EQ(boss->phaseList->chaseGraph, "Enemy_Boss_Templet_Chase.graphml");
    ASSERT_EQ(boss->phaseList->entries.size(), 2u);
    const PhaseEntry& first = boss->phaseList->entries[0];
    EXPECT_EQ(first.conditionId, 900);
    EXPECT_EQ(first.hpBelow, 50);
    EXPECT_EQ(first.hpLost, -1);
    EXPECT_EQ(first.distanceToHero, 3000);
    EXPECT_EQ(first.anchorObject, 77);
    EXPECT_EQ(first.combatValue, 2.5f);
    EXPECT_EQ(boss->phaseList->entries[1].hpLost, 30);
}

TEST_F(BossTemplate, ActionFiveOThreeCopiesThePreviousLinkedBossesEntryClamped) {
    CBossPhaseList own;
    own.chaseGraph = "own.graphml";
    own.entries.resize(2);
    own.entries[0].time = 1;
    own.entries[1].time = 2;
    CBossPhaseList theirs;
    theirs.chaseGraph = "theirs.graphml";
    theirs.entries.resize(1);
    theirs.entries[0].time = 99;
    TestBoss* other = Boss(&theirs);
    TestBoss* boss = Boss(&own);
    boss->SetLinkedObject(other->id);
    boss->SetLinkedObject(5);
    EXPECT_EQ(Ask(*boss, 332), other->id);
    Act(*boss, 503, 40);
    ASSERT_EQ(boss->phaseList->entries.size(), 3u);
    EXPECT_EQ(boss->phaseList->entries[2].time, 99);
    Act(*boss, 503, -3);
    EXPECT_EQ(boss->phaseList->entries[0].time, 99);
    // A missing previous object changes nothing.
    boss->previousLinkedObject = 123456;
    Act(*boss, 503, 0);
    EXPECT_EQ(boss->phaseList->entries.size(), 4u);
}

TEST_F(BossTemplate, CounterTimerReChecksWithoutReRollingWhileTheHeroIsNotAttacking) {
    TestBoss* boss = Boss();
    boss->counterVariant = 2;
    boss->counterTimer = 20;
    boss->TickCounterTimer(16);
    EXPECT_EQ(boss->counterTimer, 4);
    for (int i = 0; i < 5; ++i) {
        boss->TickCounterTimer(16);
    }
    EXPECT_LE(boss->counterTimer, 0);
    EXPECT_EQ(boss->counterVariant, 2);
    EXPECT_EQ(Ask(*boss, 67), 0) << "the hero is not attacking";
}

TEST_F(BossTemplate, CameraPartPlacesTheViewAroundThePivot) {
    TestBoss* boss = Boss();
    boss->cameraPivot = Vec3(10, 20, 30);
    boss->cameraOffset = Vec3(1, 50, 2);
    boss->cameraDistance = 100.0f;
    CameraPlacement output;
    output.rotation = Vec3(0, 0, 0);
    boss->UpdateCamera(output);
    vertix::core::vector3df right;
    vertix::core::vector3df ahead;
    vertix::core::vector3df up;
    boss->ComputeAxes(output, right, ahead, up);
    const Vec3 expected = Vec3(10, 20, 30) + right * 1.0f + up * 2.0f + ahead * -50.0f;
    EXPECT_NEAR(output.position.x, expected.x, 1e-3f);
    EXPECT_NEAR(output.position.y, expected.y, 1e-3f);
    EXPECT_NEAR(output.position.z, expected.z, 1e-3f);
    EXPECT_EQ(output.rotation, Vec3(0, 0, 0)) << "only the position is written";
}

// A fight of 30 seconds driven by the authored graphs: both skills run
// through their behaviours, the swipe's steps play, hit points below half
// break the phase into the chase graph, and the next phase opens.
TEST_F(BossTemplate, AuthoredGraphsRunSkillsAndAPhaseChange) {
    CBossPhaseList phases;
    phases.chaseGraph = "Enemy_Boss_Templet_Chase.graphml";
    PhaseEntry half;
    half.hpBelow = 50;
    PhaseEntry never;
    phases.entries = {half, never};
    AddGraphs();
    TestBoss* boss = Boss(&phases);
    ASSERT_NE(boss->graph, nullptr);
    boss->flags |= object_flags::kRunGraph;
    // Beyond the swipe's ideal distance: its approach runs until it gives up.
    boss->position = Vec3(2000, 0, 0);

    std::set<int32_t> skillsRun;
    const std::vector<int32_t>& behaviours = boss->behavioursEntered;
    int32_t phaseBrokeAt = -1;
    int32_t chaseSeenAt = -1;
    for (int32_t t = 0; t < 30000; t += 16) {
        if (t == 12000) {
            Combat(*boss).hp = 400.0f;
        }
        boss->Update(16);
        if (boss->currentSkill >= 0) {
            skillsRun.insert(boss->currentSkill);
        }
        if (phaseBrokeAt < 0 && boss->engagement == 2) {
            phaseBrokeAt = t;
        }
        if (chaseSeenAt < 0 && clips_->current == "combat_run_loop" && boss->engagement == 2) {
            chaseSeenAt = t;
        }
    }
    EXPECT_EQ(skillsRun, (std::set<int32_t>{kSwipe, kCast}));
    // Choose, move, attack and recover all happened.
    for (int32_t behaviour : {1, 2, 3, 4}) {
        EXPECT_NE(std::find(behaviours.begin(), behaviours.end(), behaviour), behaviours.end())
            << behaviour;
    }
    const auto swipeClip =
        std::find_if(clips_->played.begin(), clips_->played.end(), [](const std::string& clip) {
            return clip == "combat_attack01" || clip == "combat_attack02";
        });
    EXPECT_NE(swipeClip, clips_->played.end());
    EXPECT_NE(std::find(clips_->played.begin(), clips_->played.end(), "combat_attack03"),
              clips_->played.end());
    EXPECT_GE(phaseBrokeAt, 12000);
    EXPECT_GE(chaseSeenAt, phaseBrokeAt);
    EXPECT_EQ(boss->disengageCount, 1);
    EXPECT_EQ(boss->engagement, 1);
    EXPECT_EQ(boss->phasesStarted, 1);
    EXPECT_EQ(boss->phaseList->entries.size(), 1u);
}

}  // namespace
