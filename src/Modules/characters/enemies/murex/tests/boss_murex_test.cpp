// The web boss against recording services: its hit reactions, knock-back,
// skills, ring of ground projectiles, loop clips, swipe events, counter tick,
// conditions and chase-route action, and its ground projectile.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "boss_fixture.h"
#include "class_library.h"
#include "game_random.h"
#include "mem_stream.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

using BossMurex = BossWorld;

HitRecord Hit(int32_t reactionType, float knockBack = 0.0f) {
    HitRecord hit;
    hit.reactionType = reactionType;
    hit.knockBack = knockBack;
    return hit;
}

TEST_F(BossMurex, LineHitVoiceLineWaitsMoreThanTenSecondsAndPlaysNoHurtClip) {
    CBossMurex* boss = MakeBoss();
    const TestLog voice = {"sound.Play EV_VO_MUREX_WEBHIT at (1000,0,0) event '' 1 1"};
    struct Row {
        int64_t atMs;
        bool plays;
    };
    // The quiet time is measured from the last time the line played, and an
    // elapsed time equal to it is still too soon.
    const Row rows[] = {{0, true}, {5000, false}, {10000, false}, {10001, true}, {15000, false}};
    // The refused hit at 5000 does not restart the quiet time, or the one at 10001 would come only
    // 5001 ms after it. The line that plays at 10001 does restart it, so at 15000 just 4999 ms
    // have passed.
    for (const Row& row : rows) {
        gBossTestNowMs = row.atMs;
        Take();
        boss->ReceiveHit(Hit(hit_reaction::kLineHit));
        EXPECT_EQ(Take(), row.plays ? voice : TestLog{}) << "at " << row.atMs;
    }
    // Any Play call would have set the name, so an empty one shows that none of the five hits
    // started a clip.
    EXPECT_EQ(clips->current, "");
}

TEST_F(BossMurex, OrdinaryHitsAlternateTheHurtClipsAndAKnockDownLiesDown) {
    CBossMurex* boss = MakeBoss();
    // The third hit shows that the alternation returns to the first clip instead of staying on the
    // second.
    for (const char* expected : {"combat_hurt", "combat_hurt02", "combat_hurt"}) {
        boss->ReceiveHit(Hit(3));
        EXPECT_EQ(clips->current, expected);
    }
    // The flag is raised beforehand so that the check below proves the knock-down cleared it.
    boss->SetFlags(0x80, true);
    boss->ReceiveHit(Hit(hit_reaction::kKnockDown));
    EXPECT_EQ(clips->current, "combat_hurt_liedown");
    EXPECT_FALSE(boss->HasFlags(0x80));
    EXPECT_EQ(boss->stateFlags & enemy_state::kLyingDown, enemy_state::kLyingDown);
}

TEST_F(BossMurex, ArmouredSkillTakesNoHurtReaction) {
    CBossMurex* boss = MakeBoss();
    BossSkillRecord armoured;
    armoured.skillId = 40;
    armoured.armoured = true;
    boss->legacySkills = {armoured};
    // The current skill is found by its id among the boss's records, so both the record and this
    // id are needed for the armour to count.
    boss->currentSkillId = 40;
    boss->ReceiveHit(Hit(3));
    EXPECT_EQ(clips->current, "");
}

TEST_F(BossMurex, KnockBackSlidesOverTheRestOfTheClipOrWaitsForMovestart) {
    CBossMurex* boss = MakeBoss(Vec3(1000.0f, 0.0f, 0.0f));
    boss->AttachComponent(std::make_unique<CMotionComponent>(boss));
    bossCombatPtr->target = hero;  // the hero at the origin attacks
    world.collision.hasGround = false;
    // The slide lasts for what is left of the clip: 900 - 300 = 600 ms. Covering 300 units in 0.6
    // s needs a speed of 500 units a second.
    clips->durationMs = 900;
    clips->timeInClipMs = 300;

    boss->ReceiveHit(Hit(3, 300.0f));
    EXPECT_FLOAT_EQ(boss->motion->GetSpeed(), 500.0f);  // 300 units over 600 ms
    EXPECT_EQ(boss->knockBackDistance, 0);
    EXPECT_EQ(boss->knockBackTime, 600);
    // The boss stands at x = 1000 and the attacker at 0, so facing is along -x while the push goes
    // along +x.
    EXPECT_EQ(FormatVec(boss->forward), "(-1,0,0)");               // faces the attacker
    EXPECT_NEAR(boss->motion->GetMoveDirection().x, 1.0f, 1e-6f);  // pushed away
    EXPECT_NEAR(boss->motion->GetMoveDirection().y, 0.0f, 1e-6f);

    // With a movestart event in the clip the slide does not begin at the hit: the speed stays 0
    // and the distance is stored for later. The fraction is cut off, not rounded, so 300.9 becomes
    // 300 and the destination is 1000 + 300 = 1300.
    clips->eventTimes["movestart"] = 100;
    boss->ReceiveHit(Hit(3, 300.9f));
    EXPECT_FLOAT_EQ(boss->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(boss->knockBackDistance, 300);
    EXPECT_EQ(FormatVec(boss->moveDestination), "(1300,0,0)");

    // No attacker: no direction to be pushed along, nothing moves.
    bossCombatPtr->target = nullptr;
    // Clearing the destination left by the hit before makes sure that a zero afterwards means this
    // hit set none.
    boss->moveDestination = Vec3();
    boss->ReceiveHit(Hit(3, 300.0f));
    EXPECT_EQ(FormatVec(boss->moveDestination), "(0,0,0)");
}

TEST_F(BossMurex, RingOfFourLeavesOneSlotEmptyAndLandsOneUnderTheHero) {
    CBossMurex* boss = MakeBoss(Vec3(1000.0f, 0.0f, 0.0f));
    BossSkillRecord ring;
    ring.skillId = 8;
    ring.projectileCount = 4;
    ring.range = 600;
    boss->legacySkills = {ring};
    boss->currentSkillId = 8;
    // The seed makes the run repeatable, but the checks below do not depend on which slot stays
    // empty.
    SeedGameRand(3);
    boss->CastSkill();

    const std::vector<CBossMurexProjectile*> projectiles = Projectiles();
    ASSERT_EQ(projectiles.size(), 4u);
    EXPECT_EQ(FormatVec(projectiles[0]->position), "(0,0,0)");
    // The projectile under the hero has no delay. From the second on, the delay is 250 ms times
    // the index plus one: 2 x 250 = 500, 3 x 250 = 750 and 4 x 250 = 1000.
    const int32_t delays[] = {0, 500, 750, 1000};
    std::vector<std::pair<int, int>> slots;
    for (size_t i = 0; i < projectiles.size(); ++i) {
        EXPECT_EQ(projectiles[i]->spawnDelay, delays[i]);
        EXPECT_EQ(projectiles[i]->hit.attackerId, boss->id);
        EXPECT_EQ(FormatVec(projectiles[i]->hit.origin), FormatVec(projectiles[i]->position));
        if (i > 0) {
            const Vec3& p = projectiles[i]->position;
            // The ring's radius is half the skill's range, 600 / 2 = 300, measured from the hero
            // at the origin.
            EXPECT_NEAR(std::hypot(p.x, p.y), 300.0f, 1e-3f);
            slots.emplace_back(static_cast<int>(std::lround(p.x)),
                               static_cast<int>(std::lround(p.y)));
        }
    }
    std::sort(slots.begin(), slots.end());
    // Sorting puts equal slots side by side, so one pass over neighbours finds two projectiles in
    // the same place.
    EXPECT_TRUE(std::adjacent_find(slots.begin(), slots.end()) == slots.end());
    for (const auto& slot : slots) {
        // At radius 300 the two coordinates add up to 300 only on an axis, as at (300, 0) or (0,
        // -300). A diagonal slot would round to 212 + 212 = 424 and fail.
        EXPECT_TRUE(std::abs(slot.first) + std::abs(slot.second) == 300) << slot.first;
    }

    world.manager->DestroyAllObjects();
}

TEST_F(BossMurex, SkillEffectsByIdAndEmptyRings) {
    CBossMurex* boss = MakeBoss();
    BossSkillRecord empty;
    empty.skillId = 94;
    empty.projectileCount = 0;
    BossSkillRecord single;
    single.skillId = 93;
    single.launchValue = 400;
    BossSkillRecord webbing;
    webbing.skillId = 9;
    webbing.launchValue = 0;
    boss->legacySkills = {empty, single, webbing};
    // The hero stands away from the origin so that a projectile aimed at it cannot be confused
    // with one left at the default position.
    hero->position = Vec3(10.0f, 20.0f, 0.0f);

    boss->currentSkillId = 94;
    boss->CastSkill();
    // A count of zero drops even the projectile that a ring otherwise places under the hero.
    EXPECT_TRUE(Projectiles().empty());

    boss->currentSkillId = 93;
    boss->CastSkill();
    ASSERT_EQ(Projectiles().size(), 1u);
    EXPECT_EQ(FormatVec(Projectiles()[0]->position), "(10,20,0)");
    EXPECT_EQ(Projectiles()[0]->attackInterval, 400);

    // Aimed at the hero's root bone; a hero without a model gives its
    // position. The generic boss projectile flies from the boss.
    boss->currentSkillId = 9;
    boss->CastSkill();
    // Skill 9 makes a CSkillCastItem, which Projectiles does not collect, so the test looks
    // through all the objects itself.
    bool generic = false;
    for (const int32_t objectId : world.manager->IterateAll().ids) {
        if (auto* item = dynamic_cast<CSkillCastItem*>(world.manager->GetObject(objectId))) {
            generic = true;
            EXPECT_EQ(FormatVec(item->position), "(1000,0,0)");
            EXPECT_EQ(FormatVec(item->hit.position), "(10,20,0)");
        }
    }
    EXPECT_TRUE(generic);

    // The casts above may have logged entries, and the comparison below expects the plain attack
    // alone. Skills 5, 2, 3 and 17 have no record in the list, so these casts work from the id
    // only.
    Take();
    boss->currentSkillId = 5;
    boss->CastSkill();
    EXPECT_EQ(Take(), TestLog{"combat.PerformAttack"});
    boss->currentSkillId = 2;
    boss->CastSkill();
    EXPECT_EQ(boss->mode, 1);
    boss->currentSkillId = 3;
    boss->CastSkill();
    EXPECT_EQ(boss->mode, 0);
    boss->currentSkillId = 17;
    // The counter is compared with its value before the cast, so the check holds whatever the
    // earlier casts did to it.
    const int32_t stages = boss->stageCounter;
    boss->CastSkill();
    EXPECT_EQ(boss->stageCounter, stages + 1);
    EXPECT_EQ(boss->battleState, 2);
}

TEST_F(BossMurex, SkillsTwoAndThreeAreNeverDrawnAtRandom) {
    CBossMurex* boss = MakeBoss();
    for (const int32_t skillId : {2, 3, 4}) {
        BossSkillRecord skill;
        skill.skillId = skillId;
        boss->legacySkills.push_back(skill);
    }
    boss->ResetActiveBehaviour();
    SeedGameRand(11);
    // One draw could give 4 by luck. If all three skills were equally likely, fifty draws in a row
    // would do so with a chance of (1/3)^50.
    for (int32_t draw = 0; draw < 50; ++draw) {
        EXPECT_EQ(boss->ChooseRandomSkill(), 4);
    }
}

TEST_F(BossMurex, LoopClipsByKind) {
    CBossMurex* boss = MakeBoss();
    struct Row {
        int32_t kind;
        const char* clip;
        int32_t loops;
    };
    // The loops column is a running total over the rows: the first kind 4 brings it to 1, kind 5
    // plays nothing and leaves it there, and the second kind 4 brings it to 2.
    const Row rows[] = {{0, "combat_run_loop", 0},
                        {1, "combat_idle_loop", 0},
                        {3, "combat_idle_loop", 0},
                        {4, "combat_idle_loop", 1},
                        {5, "", 1},
                        {4, "combat_idle_loop", 2}};
    for (const Row& row : rows) {
        // Without this, a kind that plays nothing would still show the clip of the row before.
        clips->current.clear();
        boss->OnCombatPhase(row.kind);
        EXPECT_EQ(clips->current, row.clip) << row.kind;
        EXPECT_EQ(boss->loopCounter, row.loops) << row.kind;
    }
    Take();
    boss->OnCombatPhase(0);
    EXPECT_EQ(Take(), TestLog{"anim.Play combat_run_loop loop restart 0"});
}

TEST_F(BossMurex, VoidHintAnywhereStartsTheSwipeWhileEngaged) {
    CBossMurex* boss = MakeBoss();
    boss->currentSkillId = 6;
    boss->currentSkillStep = 1;
    boss->OnAnimationEvent("swipe_VoidHint_left");
    EXPECT_EQ(boss->lastSwipeQte, "");  // not engaged: nothing

    boss->engaged = 1;
    // Being engaged is not enough: an event whose name lacks VoidHint leaves the last swipe empty.
    boss->OnAnimationEvent("attack");
    EXPECT_EQ(boss->lastSwipeQte, "");
    boss->OnAnimationEvent("swipe_VoidHint_left");
    EXPECT_EQ(boss->lastSwipeQte, "swipe_VoidHint_left");
    // For skill 6 the icon is the skill step plus one, so step 1 shows icon 2. Step 3 further down
    // would give 4, which ends as -1.
    EXPECT_EQ(hero->senseIcon, 2);
    EXPECT_EQ(hero->senseIconTimeMs, -1);

    boss->currentSkillId = 5;
    boss->OnAnimationEvent("VoidHint");
    EXPECT_EQ(hero->senseIcon, 0);
    boss->currentSkillId = 6;
    boss->currentSkillStep = 3;  // icon 4 does not exist: all hidden
    boss->OnAnimationEvent("VoidHint");
    EXPECT_EQ(hero->senseIcon, -1);
}

TEST_F(BossMurex, CounterTickPicksSkillFifteenOnlyAtCloseRange) {
    CBossMurex* boss = MakeBoss();
    // The hero's target and action state are the same for every row, so only the distance, the
    // pending choice and the remaining choice can make the results differ.
    heroCombatPtr->target = boss;
    hero->actionState = 64;
    struct Row {
        float distance;
        int32_t pending;
        int32_t choiceLeft;
        int32_t nextSkill;
    };
    const Row rows[] = {
        {150.0f, -1, 2, 15},  // the last choice left is the counter
        {250.0f, -1, 2, -1},  // too far
        {150.0f, -1, 1, -1},  // another choice
        {150.0f, 0, 2, -1},   // a choice pending: the tick does not run
    };
    // Every field the tick may change is set again for each row, so no row depends on the one
    // before. A list with a single choice also leaves nothing to chance, which is why no seed is
    // needed.
    for (const Row& row : rows) {
        boss->distanceToHero = row.distance;
        boss->counterChoice = row.pending;
        boss->counterChoicesLeft = {row.choiceLeft};
        boss->counterTimer = 0;
        boss->nextSkillId = -1;
        boss->nextSkillFlag = false;
        boss->TickSkillCooldown(16);
        EXPECT_EQ(boss->nextSkillId, row.nextSkill) << row.distance << " " << row.choiceLeft;
        EXPECT_EQ(boss->nextSkillFlag, row.nextSkill == 15);
    }
}

TEST_F(BossMurex, WebbedHeroRaisesTheFollowUpDuringSkillsNineAndEleven) {
    CBossMurex* boss = MakeBoss();
    BossSkillRecord skill;
    skill.skillId = 11;
    skill.followUpChanceId = 7;
    boss->legacySkills = {skill};
    // Id 7 appears twice on purpose: the follow-up must raise both of its entries to 100 and leave
    // id 8 at 20.
    boss->chances = {{7, 20}, {8, 20}, {7, 30}};
    boss->currentSkillId = 11;
    boss->Update(16);
    EXPECT_FALSE(boss->nextSkillFlag);
    // This is the only change between the two updates, so the follow-up flag can come from nothing
    // but the hero's state.
    hero->stateFlags = 0x400;
    boss->Update(16);
    EXPECT_TRUE(boss->nextSkillFlag);
    EXPECT_EQ(boss->chances[0].percent, 100);
    EXPECT_EQ(boss->chances[1].percent, 20);
    EXPECT_EQ(boss->chances[2].percent, 100);
}

TEST_F(BossMurex, ConditionsOfTheBoss) {
    CBossMurex* boss = MakeBoss();
    const std::vector<CVariant> none;
    // 313 asks the first cooldown entry of skill 2.
    boss->legacyCooldowns = {{4, 100}, {2, 0}, {2, 50}};
    EXPECT_EQ(boss->EvaluateCondition(state, 313, none), 1);
    boss->legacyCooldowns = {{2, 50}, {2, 0}};
    EXPECT_EQ(boss->EvaluateCondition(state, 313, none), 0);
    boss->legacyCooldowns = {{4, 100}};
    EXPECT_EQ(boss->EvaluateCondition(state, 313, none), 1);
    EXPECT_EQ(boss->EvaluateCondition(state, 318, none), 1);
    EXPECT_EQ(boss->GetSubGraphName(1), "Enemy_Boss_Murex_ChooseSkill.graphml");
    EXPECT_EQ(boss->GetSubGraphName(2), "");
}

TEST_F(BossMurex, FightStartLoadsTheControlGraphOnlyForANamedRoute) {
    CBossMurex* boss = MakeBoss();
    EXPECT_EQ(boss->graph, nullptr);  // no route
    EXPECT_TRUE(boss->bossBarFlag);

    // The record has a step but an empty route name, which shows that steps alone do not load the
    // graph.
    boss->ApplyTemplateRecord("", {BossTemplateStep{}});
    boss->ResetActiveBehaviour();
    EXPECT_EQ(boss->graph, nullptr);

    boss->ApplyTemplateRecord("Murex_Chase_A", {BossTemplateStep{}});
    boss->ResetActiveBehaviour();
    ASSERT_NE(boss->graph, nullptr);
    EXPECT_EQ(boss->graph->FileName(), "Enemy_Boss_Templet_AI_Control.graphml");
    EXPECT_EQ(boss->GetVariableText(ScriptVarName("EnemyBossChaseAI")), "Murex_Chase_A");
}

TEST_F(BossMurex, BoundHitCountComesFromTheBossTableOrStaysUnset) {
    CSettingsManager settings;
    // The count is looked up while a boss is being made, so each case makes a new one: the first
    // finds no table and keeps -1, the second reads 6.
    EXPECT_EQ(MakeBoss()->boundHitCount, -1);
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("Murex").SetInt(FixedString128("BoundHitCount"), 6);
    settings.AdoptTable("BossParams", std::move(table));
    EXPECT_EQ(MakeBoss()->boundHitCount, 6);
}

TEST_F(BossMurex, ChaseRouteActionEndsTheWaveAndCountsTheStageEvenWithoutEntries) {
    CBossMurex* boss = MakeBoss();
    BossTemplateStep first;
    first.values[0] = 1;
    BossTemplateStep second;
    second.values[0] = 2;
    boss->ApplyTemplateRecord("route", {first, second});
    CInfectionWave* wave = CInfectionWave::GetInstance();
    ASSERT_NE(wave, nullptr);
    // The numbers are set directly and the id list stays empty, so ending the wave touches no
    // bystander. It saves 2 - 1 = 1.
    wave->count = 2;
    wave->infected = 1;

    boss->ExecuteAction(nullptr, 684, 0, 0, 0, "");
    ASSERT_EQ(boss->templateSteps.size(), 1u);
    EXPECT_EQ(boss->templateSteps[0].values[0], 2);
    EXPECT_EQ(boss->stageCounter, 1);
    EXPECT_EQ(wave->savedTotal, 1);
    EXPECT_EQ(wave->count, 0);

    boss->templateSteps.clear();
    // With no steps left to remove, the action must still end the wave and raise the stage counter
    // from 1 to 2.
    boss->ExecuteAction(nullptr, 684, 0, 0, 0, "");
    EXPECT_EQ(boss->stageCounter, 2);
    EXPECT_EQ(Take().back(), "bar.EndWave");
}

TEST_F(BossMurex, ProjectileWaitsOutItsDelayAndHurtsOncePerIntervalWhileAttacking) {
    CBossMurex* boss = MakeBoss();
    BossSkillRecord single;
    single.skillId = 7;
    single.launchValue = 300;
    single.steps = {BossSkillStep{25, 0, 0.0f}};
    boss->legacySkills = {single};
    boss->currentSkillId = 7;
    boss->CastSkill();
    ASSERT_EQ(Projectiles().size(), 1u);
    CBossMurexProjectile* projectile = Projectiles()[0];
    // The delay is set by hand so that 60 ms leave 40 and the next 40 ms leave exactly 0, which
    // already counts as run out.
    projectile->spawnDelay = 100;
    const std::vector<CVariant> none;
    EXPECT_EQ(projectile->EvaluateCondition(state, 326, none), 0);
    projectile->Update(60);
    EXPECT_EQ(projectile->EvaluateCondition(state, 326, none), 0);
    projectile->Update(40);
    EXPECT_EQ(projectile->EvaluateCondition(state, 326, none), 1);

    Take();
    projectile->OnAnimationEvent("attackstart");
    // The damage comes from the skill's step and the origin from the place of launch, here the
    // hero's position.
    const TestLog hurt = {"combat.ApplyAttack at (0,0,0) damage 25"};
    struct Row {
        int32_t dt;
        bool hurts;
    };
    // Hurts at once, then once the 300 ms have run out again.
    const Row rows[] = {{100, true}, {100, false}, {100, false}, {100, true}, {100, false}};
    // An interval of 300 ms in frames of 100 ms leaves two quiet frames between hurts, so the
    // first and fourth rows hurt.
    for (const Row& row : rows) {
        projectile->Update(row.dt);
        EXPECT_EQ(Take(), row.hurts ? hurt : TestLog{});
    }
    projectile->OnAnimationEvent("attackend");
    // Five frames make 500 ms, longer than one interval, so an attack still running would have to
    // show up in the log.
    for (int32_t frame = 0; frame < 5; ++frame) {
        projectile->Update(100);
    }
    EXPECT_EQ(Take(), TestLog{});
    // Only the exact names switch the attack.
    projectile->OnAnimationEvent("attackstart2");
    projectile->Update(100);
    EXPECT_FALSE(projectile->attacking);
}

}  // namespace

// The demo's class library as the build compiled it: the boss gets its chase
// route and its control graph, the bystander its wave record, and the
// ground projectiles are filed in the grid by their class's placement, so
// the manager's frame counts their spawn delays down.
TEST_F(BossWorld, DemoLibraryBuildsTheArena) {
    std::ifstream in(std::string(KQ_DEMO_OBJECTS_DIR) + "/gol.bin", std::ios::binary);
    ASSERT_TRUE(in.good());
    // The extra parentheses round the first iterator keep the line from being parsed as the
    // declaration of a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    MemStream stream(bytes);
    const ClassLibraryLoad load = ReadClassLibrary(stream, world.manager->Library());
    ASSERT_TRUE(load.loaded);
    EXPECT_TRUE(load.errors.empty());

    auto* bystander = dynamic_cast<CInfectableBystander*>(world.manager->CreateObject(170000));
    ASSERT_NE(bystander, nullptr);
    EXPECT_EQ(bystander->uncounted, 0);
    EXPECT_EQ(bystander->infectionTimer, 9000);
    EXPECT_EQ(bystander->secondTimer, 4000);
    EXPECT_EQ(bystander->infectedTexture, "infected.png");
    // A bystander starts hidden, so its countdowns stand still until a wave makes it visible.
    EXPECT_FALSE(bystander->IsVisible());

    auto* boss = dynamic_cast<CBossMurex*>(world.manager->CreateObject(30006));
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->templateName, "Murex_Chase");
    ASSERT_EQ(boss->templateSteps.size(), 2u);
    EXPECT_EQ(boss->templateSteps[0].values[0], 487);
    ASSERT_NE(boss->graph, nullptr);
    EXPECT_EQ(boss->graph->FileName(), CBossMurex::kControlGraph);
    EXPECT_EQ(boss->GetVariableText(ScriptVarName("EnemyBossChaseAI")), "Murex_Chase");

    boss->MoveTo(Vec3(0.0f, 800.0f, 0.0f));
    BossSkillRecord ring;
    ring.skillId = 8;
    ring.projectileCount = 3;
    ring.range = 400;
    boss->legacySkills = {ring};
    boss->currentSkillId = 8;
    boss->CastSkill();
    const std::vector<CBossMurexProjectile*> projectiles = Projectiles();
    ASSERT_EQ(projectiles.size(), 3u);
    // Ten frames of 100 ms take 1000 ms off each delay, and the countdown goes on below zero: 0,
    // 500 and 750 become -1000, -500 and -250. Running whole manager frames, not the projectiles'
    // own Update, shows that the manager reaches them.
    for (int32_t frame = 0; frame < 10; ++frame) {
        Frame(100);
    }
    EXPECT_EQ(projectiles[0]->spawnDelay, -1000);
    EXPECT_EQ(projectiles[1]->spawnDelay, -500);
    EXPECT_EQ(projectiles[2]->spawnDelay, -250);
}
