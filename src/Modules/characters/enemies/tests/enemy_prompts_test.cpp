// What an enemy shows and sounds on the demo tables and the demo's
// "EnemyForm": the attack prompt's target gate and the missile's hold, the
// outcome prompts, the global aim-tip cool-down, the bind sounds, the
// special-hurt entry and the enemy's own values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "combat.h"
#include "enemy_objects.h"
#include "enemy_table_fixture.h"
#include "enemy_tables.h"
#include "graph_instance.h"
#include "hero_doubles.h"
#include "kqtools/graph_source.h"
#include "main_character.h"
#include "object_doubles.h"
#include "vertix/io/file_system.h"
#include "vertix/timer.h"

namespace {

// The tests edit and read this type's row through Row(), which gives null without a match, so the
// demo's EnemyData table must keep a row for it.
constexpr int32_t kPromptStreetType = 40000;
constexpr const char* kPromptEffect = "vfx_combat_enemy_attack_prompt.bdae";
constexpr const char* kFailEffect = "vfx_combat_enemy_attack_prompt_fail.bdae";

// A hero at the origin of an object world over the demo tables. The world's doubles write each
// call they record as a line of world_.log, and most checks here count those lines.
class EnemyPrompts : public DemoEnemyTables {
protected:
    void SetUp() override {
        DemoEnemyTables::SetUp();
        hero_ = world_.Create(object_type::kPlayer, Vec3());
        // The aim tip's last showing is shared by all enemies and outlives a test, so it is
        // cleared on both sides; otherwise the order of the tests would decide whether a tip
        // shows.
        CEnemy::ResetAimTip();
    }
    void TearDown() override {
        CEnemy::ResetAimTip();
        // The objects go first: the base TearDown frees the tables and takes the file system away,
        // and the enemies should not outlive them.
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        DemoEnemyTables::TearDown();
    }
    // Builds an enemy by hand, 300 units from the hero, with just a combat component and a model
    // node. It has no animation, motion or graph, so a test that needs one adds it. Null when the
    // type does not create a CEnemy.
    CEnemy* Enemy(int32_t typeId, float hp = 100.0f) {
        auto* enemy = dynamic_cast<CEnemy*>(world_.Create(typeId, Vec3(300, 0, 0)));
        if (enemy == nullptr) {
            return nullptr;
        }
        auto combat = std::make_unique<CCharacterCombat>(enemy, nullptr);
        combat->hp = hp;
        combat->maxHp = 100.0f;
        combat->maxHitPoints = 100;
        enemy->combat = std::move(combat);
        enemy->sceneNode = MakeNode("model");
        return enemy;
    }
    // Counts the log lines that begin with `prefix`; rfind with position 0 looks only at the
    // start. The count runs from the last clear of the log, so a test compares totals or takes a
    // difference.
    int32_t Count(const std::string& prefix) const {
        return static_cast<int32_t>(
            std::count_if(world_.log.begin(), world_.log.end(),
                          [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }

    ObjectWorld world_;
    CGameObject* hero_ = nullptr;
};

TEST_F(EnemyPrompts, TheAttackPromptShowsOnlyAgainstTheHeroAndTheMissileKeepsIt) {
    CEnemy* enemy = Enemy(kPromptStreetType);
    ASSERT_NE(enemy, nullptr);
    CEnemy* other = Enemy(kPromptStreetType);
    // Against another object: nothing, and the bit stays as it was.
    enemy->combat->SetTarget(other);
    // Set by hand, so that a call which cleared the bit on a foreign target would be noticed, not
    // just one that set it.
    enemy->stateFlags |= enemy_state::kCounterOpen;
    enemy->ShowAttackPrompt();
    EXPECT_FALSE(HasModelEffect(*enemy, kPromptEffect));
    EXPECT_NE(enemy->stateFlags & enemy_state::kCounterOpen, 0u);

    enemy->combat->SetTarget(hero_);
    enemy->ShowAttackPrompt();
    EXPECT_TRUE(HasModelEffect(*enemy, kPromptEffect));
    EXPECT_NE(enemy->stateFlags & enemy_state::kCounterOpen, 0u);
    // The missile state keeps everything, the prompt style included.
    enemy->stateFlags |= enemy_state::kAirMissileHurt;
    // 2 and 50 differ from the 4 and 0 that clearing leaves, so a reset during the missile state
    // could not pass unseen.
    enemy->promptStyle = 2;
    enemy->attackMoveSpeed = 50.0f;
    enemy->ClearAttackPrompts();
    EXPECT_EQ(enemy->promptStyle, 2);
    EXPECT_EQ(enemy->attackMoveSpeed, 50.0f);
    EXPECT_NE(enemy->stateFlags & enemy_state::kCounterOpen, 0u);
    // Cleared, a pending attack move is dropped.
    enemy->stateFlags &= ~enemy_state::kAirMissileHurt;
    enemy->ClearAttackPrompts();
    EXPECT_EQ(enemy->promptStyle, 4);
    EXPECT_EQ(enemy->attackMoveSpeed, 0.0f);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kCounterOpen, 0u);
}

TEST_F(EnemyPrompts, TheFailPromptClearsThePromptAndPlaysOnceUnlessSuppressed) {
    for (const bool suppressed : {false, true}) {
        // The second round checks absolute counts too, so the lines of the first must be gone.
        world_.log.clear();
        CEnemy* enemy = Enemy(kPromptStreetType);
        ASSERT_NE(enemy, nullptr);
        enemy->combat->SetTarget(hero_);
        enemy->ShowAttackPrompt();
        enemy->noFailPrompt = suppressed;
        // Taken after ShowAttackPrompt, whose own effect would otherwise be counted as the fail
        // prompt's.
        const int32_t before = Count("effects.Spawn");
        enemy->ShowAttackPromptFail();
        EXPECT_EQ(enemy->stateFlags & enemy_state::kCounterOpen, 0u);
        EXPECT_EQ(Count("effects.Spawn") - before, suppressed ? 0 : 1) << suppressed;
        // Played once, not looped.
        EXPECT_EQ(Count(std::string("effects.Spawn model ") + kFailEffect + " on model"),
                  suppressed ? 0 : 1);
        // The line without "loop" is a prefix of the looped one, so the count above would accept a
        // looped effect as well; this check rules that out.
        EXPECT_EQ(Count(std::string("effects.Spawn model ") + kFailEffect + " on model loop"), 0);
    }
}

TEST_F(EnemyPrompts, TheAimTipWaitsItsCoolDownForAllEnemiesTogether) {
    // The demo's cool-down is 5000 ms; the first call sets last := -5000.
    struct Step {
        uint64_t now;
        bool shows;
    };
    // The gap must be greater than 5000. At 1 it is 1 + 5000 = 5001, so the tip shows and last
    // becomes 1; at 5001 it is exactly 5000 and nothing shows; at 5002 it is 5001. From there
    // 10002 is again one short. A refused call must not move last, or 5002 would fail.
    const Step steps[] = {{1, true},    {2000, false},  {5001, false},
                          {5002, true}, {10002, false}, {10003, true}};
    int32_t shown = 0;
    for (const Step& step : steps) {
        vertix::CTimer::setTime(step.now);
        CEnemy::ShowAimTip();
        const int32_t now = Count("hud.Show");
        EXPECT_EQ(now - shown, step.shows ? 1 : 0) << "at " << step.now;
        shown = now;
    }
    // The timer is global, so its time is put back for the tests that follow.
    vertix::CTimer::setTime(0);
}

TEST_F(EnemyPrompts, TheAimTipAtTimeZeroWaitsTheFirstCoolDown) {
    // now - last = T exactly: not greater, so nothing.
    vertix::CTimer::setTime(0);
    // Relies on the reset in SetUp, which makes this the first call: 0 + 5000 = 5000. One
    // millisecond later the tip would show, as the first step of the test above proves.
    CEnemy::ShowAimTip();
    EXPECT_EQ(Count("hud.Show"), 0);
}

TEST_F(EnemyPrompts, BindClipsStartAndStopTheLoopSoundAndTheOffClipsPlayTheirOwn) {
    CEnemy* enemy = Enemy(kPromptStreetType);
    ASSERT_NE(enemy, nullptr);
    enemy->OnHurtAnimation("combat_hurt_bind_loop");
    EXPECT_EQ(Count("sound.Play ev_mc_bind_lp"), 1);
    // Again while it runs: one emitter only.
    enemy->OnHurtAnimation("combat_hurt_bind_loop");
    EXPECT_EQ(Count("sound.Play ev_mc_bind_lp"), 1);
    enemy->OnHurtAnimation("combat_hurt_bind_off");
    EXPECT_EQ(Count("sound.Stop"), 1);
    // The whole line is matched here to pin the place: the sound plays at the enemy's position,
    // not at the hero's.
    EXPECT_EQ(Count("sound.Play ev_mc_bind_off at (300,0,0) event '' 1 1"), 1);
    // The floating variant shares the off sound, so the total rises to 2, while the stop count has
    // to stay at 1.
    enemy->OnHurtAnimation("combat_float_hurt_bind_off");
    EXPECT_EQ(Count("sound.Play ev_mc_bind_off"), 2);
    // Nothing runs any more: nothing to stop.
    EXPECT_EQ(Count("sound.Stop"), 1);
}

TEST_F(EnemyPrompts, SpecialHurtStacksItsGraphUnlessBlockedAndAlwaysKeepsTheMode) {
    CEnemy* blocked = Enemy(kPromptStreetType);
    ASSERT_NE(blocked, nullptr);
    // Blocking holds back only the graph. The mode is stored all the same, and since Enemy() loads
    // no graph, a null one proves that none was stacked.
    blocked->specialHurtBlocked = true;
    blocked->EnterSpecialHurt(3);
    EXPECT_EQ(blocked->specialHurt, 3);
    EXPECT_EQ(blocked->graph, nullptr);

    CEnemy* enemy = Enemy(kPromptStreetType);
    enemy->EnterSpecialHurt(0);
    EXPECT_EQ(enemy->specialHurt, 0);
    ASSERT_NE(enemy->graph, nullptr);
    // The memory file system is empty in this test, so only the name of the stacked graph is
    // checked; the next test runs its content.
    EXPECT_EQ(enemy->graph->FileName(), "Enemy_SpecialHurt_State.graphml");
}

// The authored special-hurt graph, stacked over the enemy's own: it throws
// the enemy down, lets it lie and get up, and then hands back to the graph
// below.
TEST_F(EnemyPrompts, TheSpecialHurtGraphPlaysItsClipsAndHandsBack) {
    // Turns a graph's text source into the bytes of a graph file, so the test runs the demo's
    // current source and needs no built file.
    auto compile = [](const std::string& text) {
        kqtools::GraphSource graph;
        std::string error;
        EXPECT_TRUE(kqtools::CompileGraphSource(text, graph, error)) << error;
        return kqtools::WriteGraphFile(graph);
    };
    files_->add("Enemy_SpecialHurt_State.graphml",
                compile(ReadEnemySource("content/demo/graphs/Enemy_SpecialHurt_State.graph")));
    // A single looping state with no way out: once control is handed back, the enemy stays in this
    // graph until the check.
    files_->add("own.graphml", compile("state wait\n    clip idle loop\nend\n"));
    CEnemy* enemy = Enemy(kPromptStreetType);
    ASSERT_NE(enemy, nullptr);
    auto clips = std::make_unique<ReadyClips>(enemy);
    // The enemy takes ownership of the clips below; this plain pointer stays valid for as long as
    // the enemy keeps them.
    ReadyClips* played = clips.get();
    enemy->animation = std::move(clips);
    enemy->flags |= object_flags::kRunGraph;
    enemy->LoadGraph("own.graphml");
    // One frame in its own graph first, so that the special-hurt graph is stacked over one that is
    // already running.
    enemy->UpdateGraph(16);
    enemy->EnterSpecialHurt(0);
    ASSERT_NE(enemy->graph, nullptr);
    EXPECT_EQ(enemy->graph->FileName(), "Enemy_SpecialHurt_State.graphml");
    // 250 frames of 16 ms are 4000 ms, which must cover the fall, the lying and the getting up.
    for (int frame = 0; frame < 250; ++frame) {
        enemy->UpdateGraph(16);
    }
    ASSERT_NE(enemy->graph, nullptr);
    EXPECT_EQ(enemy->graph->FileName(), "own.graphml");
    const std::vector<std::string> hurt = {"combat_hurt_new_f6", "combat_hurt_liedown_loop",
                                           "combat_hurt_liedown_up"};
    // Clips of the enemy's own graph may stand before the fall, so the comparison starts at the
    // first hurt clip; from there the three must follow one another with nothing in between.
    auto first = std::find(played->played.begin(), played->played.end(), hurt[0]);
    ASSERT_NE(first, played->played.end());
    EXPECT_TRUE(std::equal(hurt.begin(), hurt.end(), first));
}

TEST_F(EnemyPrompts, TheEnemysOwnValues) {
    Row(kPromptStreetType)->SetInt(enemy_field::kWaveValue, 7);
    CEnemy* enemy = Enemy(kPromptStreetType, 20.0f);
    ASSERT_NE(enemy, nullptr);
    // Only a positive override counts. 0 and negative values fall back to the record's 7.
    for (const int32_t override : {0, -3}) {
        enemy->SetWaveValue(override);
        EXPECT_EQ(enemy->GetWaveValue(), 7) << override;
    }
    enemy->SetWaveValue(12);
    EXPECT_EQ(enemy->GetWaveValue(), 12);

    // The enemy starts with 20 of 100 hit points. Raising the maximum also fills it up, so both
    // values become 500.
    enemy->SetMaxHitPoints(500);
    auto& combat = dynamic_cast<CCharacterCombat&>(*enemy->combat);
    EXPECT_EQ(combat.hp, 500.0f);
    EXPECT_EQ(combat.maxHp, 500.0f);
    EXPECT_EQ(enemy->combat->GetCombatValue(), 500);

    EXPECT_EQ(enemy->GetAttackId(), -1);
    // An attack power of 0 means that none is set: the getter then scales the record's value by
    // the enemy's chapter. A set value such as 90 is returned unscaled.
    enemy->SetAttackPower(0);
    const int32_t computed = enemy->GetAttackPower();
    EXPECT_EQ(computed, tables_->ScaleAttackPower(*Row(kPromptStreetType), enemy->chapter));
    enemy->SetAttackPower(90);
    EXPECT_EQ(enemy->GetAttackPower(), 90);

    enemy->SetGroupEngaged(true);
    enemy->SetKeepTarget(true);
    EXPECT_EQ(enemy->stateFlags & (enemy_state::kGroupEngaged | enemy_state::kKeepTarget),
              enemy_state::kGroupEngaged | enemy_state::kKeepTarget);
    enemy->SetGroupEngaged(false);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kGroupEngaged, 0u);
    EXPECT_NE(enemy->stateFlags & enemy_state::kKeepTarget, 0u);
}

TEST_F(EnemyPrompts, AStrongBatonEnemysChargedAttackOnlyAboveItsThreshold) {
    // A copy, so the street row keeps its own values. It is added before the enemy is made, and
    // since push_back may move the rows, no pointer from Row() may be kept across it.
    EnemyDataRecord baton = *Row(kPromptStreetType);
    baton.SetInt(enemy_field::kTypeId, enemy_baton::kType);
    baton.SetInt(enemy_field::kChargedAttackId, 61);
    baton.SetInt(enemy_field::kChargedAttackPower, 333);
    baton.SetInt(enemy_field::kChargeThreshold, 10);
    tables_->enemies.push_back(baton);
    CEnemy* enemy = Enemy(enemy_baton::kType);
    ASSERT_NE(enemy, nullptr);
    enemy->SetAttackPower(5);
    struct Case {
        int32_t marker;
        int32_t id;
        int32_t power;
    };
    // The marker must be strictly above the threshold of 10: at 10 the enemy still has no attack
    // id and its own power of 5, at 11 it takes the charged 61 and 333. The counter-strike marker
    // counts as charged too.
    for (const Case& c :
         {Case{10, -1, 5}, Case{11, 61, 333}, Case{CEnemy::kCounterStrikeMarker, 61, 333}}) {
        enemy->counterStrikeMarker = c.marker;
        EXPECT_EQ(enemy->GetAttackId(), c.id) << c.marker;
        EXPECT_EQ(enemy->GetAttackPower(), c.power) << c.marker;
    }
}

TEST_F(EnemyPrompts, ThePiercingTypesAttackIdNeedsItsSecondAttackPlaying) {
    // Enemy() gives it neither a graph nor an animation, so no second attack can be playing and
    // the id stays -1.
    CEnemy* enemy = Enemy(80000);
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->GetAttackId(), -1);
}

}  // namespace
