// The enemy's frame and its hurt reactions on the demo tables and the demo's
// "EnemyForm": the far-away and no-target gates, the token expiry, the baton
// phases, lie-down times, stuns (standing and lying), the bind, the stun
// table walk, the stepped-on escape rays, joining the hero's formation, the
// launched flight and the missile state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "battle_form.h"
#include "combat.h"
#include "enemy_objects.h"
#include "enemy_table_fixture.h"
#include "enemy_tables.h"
#include "enemy_world_fixture.h"
#include "game_random.h"
#include "hero_doubles.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "vertix/io/file_system.h"

namespace {

constexpr int32_t kStreetType = 40000;
constexpr int32_t kBatonType = 150001;
// Unlike the other times used here, so a hurtTimer of 600 shows that the length of the clip was
// taken.
constexpr int32_t kClipMs = 600;

// Horizontal rays hit until `freeAfter` of them were cast (-1: always).
class RayWalls : public RecordingCollision {
public:
    explicit RayWalls(TestLog& log) : RecordingCollision(log) {}
    // Only level rays count. One whose ends differ in height reports no hit and leaves the counter
    // alone, so probes up or down do not disturb the number of tries.
    bool RayTestIgnoring(const Vec3& from, const Vec3& to, int32_t, int32_t, Vec3& hit,
                         Vec3& normal, const void*, const void*) override {
        if (from.z != to.z) {
            return false;
        }
        ++horizontalRays;
        // The ray is counted before the test, so freeAfter = 3 blocks rays 1 to 3 and lets the
        // fourth through.
        if (freeAfter >= 0 && horizontalRays > freeAfter) {
            return false;
        }
        hit = to;
        normal = Vec3(1.0f, 0.0f, 0.0f);
        return true;
    }
    int32_t freeAfter = -1;
    int32_t horizontalRays = 0;
};

// Adds a baton enemy's row and fully equipped enemies to the world fixture. The tests set state
// directly, run Update with chosen frame lengths and read the fields afterwards.
class EnemyUpdate : public EnemyWorld {
protected:
    void SetUp() override {
        EnemyWorld::SetUp();
        // A baton enemy is the street enemy under another type id.
        EnemyDataRecord baton = *Row(kStreetType);
        // Changed on a copy and added at the end, so Row(kStreetType) still finds the street row
        // first.
        baton.SetInt(enemy_field::kTypeId, kBatonType);
        tables_->enemies.push_back(baton);
    }
    // An enemy with clips of kClipMs and a body of 60 x 60 x 180.
    CEnemy* Enemy(int32_t typeId, const Vec3& where, float hp = 100.0f) {
        auto* enemy = dynamic_cast<CEnemy*>(Fighter(typeId, where, 2, hp));
        if (enemy == nullptr) {
            return nullptr;
        }
        auto clips = std::make_unique<ReadyClips>(enemy);
        // Points at the clips of the enemy made last. A test with several enemies reads the newest
        // one's through it.
        clips_ = clips.get();
        for (const char* clip :
             {"combat_hurt_liedown", "combat_hurt_liedown_loop", "combat_hurt_liedown_up",
              "combat_hurt_crawldown_loop", "combat_hurt_crawldown_up", "combat_hurt_bind_loop",
              "combat_hurt_bind_off", "combat_hurt_new_02"}) {
            clips->lengths[clip] = kClipMs;
        }
        enemy->animation = std::move(clips);
        enemy->motion = std::make_unique<CMotionComponent>(enemy);
        // The height of 180 is what the stepped-on test measures the hero's place against.
        enemy->motion->size = Vec3(60.0f, 60.0f, 180.0f);
        return enemy;
    }
    // A hurt reaction of `kind` whose timer runs out on the next frame.
    static void Hurt(CEnemy& enemy, int32_t kind, int32_t posture) {
        // Sets the three fields of a reaction directly and plays no clip. With 1 ms left, the next
        // Update ends the current phase and picks the following one, provided the enemy has a
        // target.
        enemy.combat->SetHurtKind(kind);
        enemy.hurtPosture = posture;
        enemy.hurtTimer = 1;
    }

    ReadyClips* clips_ = nullptr;
};

TEST_F(EnemyUpdate, PlainEnemiesFarFromTheHeroSkipTheirFrameButBossesDoNot) {
    struct Case {
        int32_t typeId;
        float distance;
        bool runs;
    };
    // The limit itself is still inside: 50000 runs and 50001 does not. The boss is farther away
    // than both and runs all the same.
    const Case cases[] = {
        {kStreetType, 50000.0f, true}, {kStreetType, 50001.0f, false}, {40013, 60000.0f, true}};
    for (const Case& c : cases) {
        auto* enemy = dynamic_cast<CEnemy*>(world_.Create(c.typeId, Vec3(c.distance, 0, 0)));
        ASSERT_NE(enemy, nullptr);
        // The frame records the enemy's home once it is past the distance gate, so homeRecorded
        // tells whether the frame ran.
        enemy->engaged = 1;
        enemy->Update(16);
        EXPECT_EQ(enemy->homeRecorded, c.runs) << c.typeId << " at " << c.distance;
    }
}

TEST_F(EnemyUpdate, AnEnemyTheHerosFinishingMoveHoldsDoesNotWalkItsFormation) {
    constexpr uint32_t kFinishingMove = 128;
    CEnemy* held = Enemy(kStreetType, Vec3(100, 0, 0));
    CEnemy* other = Enemy(kStreetType, Vec3(-100, 0, 0));
    for (CEnemy* enemy : {held, other}) {
        enemy->moveDestination = enemy->position + Vec3(0, 500, 0);
        enemy->SetKeyPointMoveState(key_point_move::kToKeyPoint);
        enemy->motion->SetSpeed(200.0f);  // a walk under way
    }
    // The hold needs both the hero's finishing-move flag and this enemy as the hero's target. The
    // other enemy has the same walk under way and differs only in not being the target.
    hero_->combat->SetTarget(held);
    hero_->stateFlags |= kFinishingMove;
    held->WalkToDestination(100, 300.0f);
    other->WalkToDestination(100, 300.0f);
    // Both walked at 200 before the call, so 0 means that the held enemy was actively stopped, and
    // 300 that the other one took the new speed.
    EXPECT_FLOAT_EQ(held->motion->GetSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(other->motion->GetSpeed(), 300.0f);
    // Between the parts of the move, and once it is over, it walks again.
    hero_->stateFlags &= ~kFinishingMove;
    held->WalkToDestination(100, 300.0f);
    EXPECT_FLOAT_EQ(held->motion->GetSpeed(), 300.0f);
}

TEST_F(EnemyUpdate, AHurtReactionAdvancesOnlyWhileTheEnemyHasATarget) {
    CEnemy* enemy = Enemy(kStreetType, Vec3(300, 0, 0));
    enemy->combat->SetHurtKind(9);
    enemy->hurtTimer = 500;
    // The enemy is not engaged and is hurt, so it finds no target by itself in this frame. The
    // reaction is frozen, not lost: with a target it goes on from 500 to 400.
    enemy->Update(100);
    EXPECT_EQ(enemy->hurtTimer, 500);
    enemy->combat->SetTarget(hero_);
    enemy->Update(100);
    EXPECT_EQ(enemy->hurtTimer, 400);
}

TEST_F(EnemyUpdate, AnUnusedAttackTokenReturnsAfterTheFormationsLifetimeButABossKeepsIt) {
    auto* form = dynamic_cast<CBattleForm*>(hero_->formation.get());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->tokenLifetime, 8000);  // the demo's "TokenExpireTime"
    CEnemy* enemy = Enemy(kStreetType, Vec3(300, 0, 0));
    auto* boss = dynamic_cast<CEnemy*>(Fighter(40013, Vec3(-300, 0, 0), 2));
    ASSERT_NE(boss, nullptr);
    for (CEnemy* e : {enemy, boss}) {
        e->combat->SetTarget(hero_);
        e->battleRole = battle_role::kAttack;
        // Set by hand to show that the expiry closes the counter window along with taking the
        // role.
        e->stateFlags |= enemy_state::kCounterOpen;
    }
    // 79 frames of 100 ms use up 7900 of the 8000 ms, the first frame included, which leaves the
    // 100 checked below. The 80th frame brings the timer to 0 and the token goes back.
    for (int frame = 1; frame < 80; ++frame) {
        enemy->Update(100);
        boss->Update(100);
    }
    EXPECT_EQ(enemy->battleRole, battle_role::kAttack);
    EXPECT_EQ(enemy->tokenTimer, 100);
    enemy->Update(100);
    EXPECT_EQ(enemy->battleRole, battle_role::kHold);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kCounterOpen, 0u);
    // The boss has now run the same 80 frames, so it is exempt and not merely a frame behind.
    boss->Update(100);
    EXPECT_EQ(boss->battleRole, battle_role::kAttack);
}

TEST_F(EnemyUpdate, BatonPhasesTurnOnTheFirstFramePastTwelveThenTenSeconds) {
    CEnemy* enemy = Enemy(kBatonType, Vec3(300, 0, 0));
    ASSERT_NE(enemy, nullptr);
    ASSERT_TRUE(enemy->guardUp);
    // 4000 ms frames: 4000, 8000, 12000 (still not past), 16000, then the turn.
    for (int frame = 0; frame < 4; ++frame) {
        // The frame compares the time gathered before it and adds its own afterwards: the fourth
        // sees 12000, which is not greater than 12000, and only the fifth sees 16000 and turns.
        enemy->Update(4000);
    }
    EXPECT_TRUE(enemy->guardUp);
    enemy->Update(4000);
    EXPECT_FALSE(enemy->guardUp);
    EXPECT_EQ(enemy->batonCharge, 0);
    EXPECT_TRUE(HasModelEffect(*enemy, "vfx_electric_baton_weak.bdae"));
    EXPECT_FALSE(HasModelEffect(*enemy, "vfx_electric_baton_strong.bdae"));
    // The weak phase: 4000, 8000, 12000 (8000 was not past 10000), then the turn.
    for (int frame = 0; frame < 3; ++frame) {
        // The time starts again at the turn. The third frame sees 8000 and stays weak, the fourth
        // sees 12000, past the 10000 of this phase, and puts the guard up again.
        enemy->Update(4000);
    }
    EXPECT_FALSE(enemy->guardUp);
    enemy->Update(4000);
    EXPECT_TRUE(enemy->guardUp);
    EXPECT_TRUE(HasModelEffect(*enemy, "vfx_electric_baton_strong.bdae"));
    EXPECT_FALSE(HasModelEffect(*enemy, "vfx_electric_baton_weak.bdae"));
}

// One pair of lie times for the record and the bounds the drawn time has to keep.
struct LieCase {
    int32_t least;
    int32_t most;
    int32_t low;  // the lie time lies in [low, high]
    int32_t high;
};

class EnemyLieTime : public EnemyUpdate, public ::testing::WithParamInterface<LieCase> {};

TEST_P(EnemyLieTime, ALieDownLastsTheRecordsRangeOrTheClip) {
    const LieCase c = GetParam();
    Row(kStreetType)->SetInt(enemy_field::kLieTimeMin, c.least);
    Row(kStreetType)->SetInt(enemy_field::kLieTimeMax, c.most);
    // The time is drawn at random, so a single draw could hide a wrong bound. Fixed seeds keep the
    // twenty draws the same on each run.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SeedGameRand(seed);
        CEnemy* enemy = Enemy(kStreetType, Vec3(300, 0, 0));
        enemy->combat->SetTarget(hero_);
        // Posture 3 is the fall. When its timer ends the enemy goes over to lying, posture 4, and
        // that is when the lie time is chosen.
        Hurt(*enemy, 9, 3);
        enemy->Update(16);
        EXPECT_EQ(enemy->hurtPosture, 4);
        EXPECT_NE(enemy->stateFlags & enemy_state::kLyingDown, 0u);
        EXPECT_EQ(clips_->current, "combat_hurt_liedown_loop");
        EXPECT_GE(enemy->hurtTimer, c.low);
        EXPECT_LE(enemy->hurtTimer, c.high);
        enemy->SetSleepTime(0);
    }
}

// Equal bounds give that value; 500 to 1500 excludes the upper end, hence 1499; 0 and 0 fall back
// to the length of the clip; and a maximum below the minimum, 700 and 300, gives the minimum.
INSTANTIATE_TEST_SUITE_P(Ranges, EnemyLieTime,
                         ::testing::Values(LieCase{500, 500, 500, 500},
                                           LieCase{500, 1500, 500, 1499},
                                           LieCase{0, 0, kClipMs, kClipMs},
                                           LieCase{700, 300, 700, 700}));

TEST_F(EnemyUpdate, AStunWhileStandingKnocksDownFirstThenStunsThenGetsUp) {
    Row(kStreetType)->SetText(enemy_field::kStunThresholds, "30,60");
    Row(kStreetType)->SetText(enemy_field::kStunValues, "2000,4000");
    CEnemy* enemy = Enemy(kStreetType, Vec3(300, 0, 0));
    enemy->combat->SetTarget(hero_);
    // 45 is above the threshold of 30 but not above 60, so the first entry applies: level 0 and a
    // stun of 2000 ms.
    enemy->stunPoints = 45;
    // The hit's code hangs the stun effect of the level it found on the head.
    ASSERT_EQ(enemy->EvaluateStun(), 2000);
    ASSERT_EQ(enemy->stunLevel, 0);
    enemy->AttachModelEffect(CEnemy::StunEffectName(0), true, "head", true, Vec3());
    ASSERT_TRUE(HasModelEffect(*enemy, "vfx_stun01.bdae"));

    // Posture 0 is standing. A stun is served lying down, so the first frame only starts the fall,
    // with the clip's 600 ms on the timer, and leaves the stunned bit for the landing.
    Hurt(*enemy, 9, 0);
    enemy->Update(16);
    EXPECT_EQ(clips_->current, "combat_hurt_liedown");
    EXPECT_EQ(enemy->hurtPosture, 3);
    EXPECT_EQ(enemy->hurtTimer, kClipMs);
    EXPECT_NE(enemy->stateFlags & enemy_state::kKeepFacing, 0u);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kStunned, 0u);

    // Exactly the length of the fall, so the timer reaches 0 in this frame and the stun begins.
    enemy->Update(kClipMs);
    EXPECT_EQ(enemy->hurtPosture, 4);
    EXPECT_NE(enemy->stateFlags & enemy_state::kStunned, 0u);
    EXPECT_EQ(enemy->hurtTimer, 2000);  // the stun time replaces the lie time
    // The points are spent when the stun starts; left standing, they would be there for the next
    // evaluation to stun the enemy again.
    EXPECT_EQ(enemy->stunPoints, 0);

    enemy->Update(2000);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kStunned, 0u);
    EXPECT_FALSE(HasModelEffect(*enemy, "vfx_stun01.bdae"));
    EXPECT_EQ(enemy->stunLevel, -1);
    EXPECT_EQ(clips_->current, "combat_hurt_liedown_up");
    // The posture and the lying bit are cleared as soon as the enemy starts to rise, but the hurt
    // kind lasts until the clip for getting up has run, one more kClipMs.
    EXPECT_EQ(enemy->hurtPosture, 0);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kLyingDown, 0u);

    enemy->Update(kClipMs);
    EXPECT_EQ(enemy->HurtKind(), 0);
    EXPECT_EQ(enemy->hurtTimer, 0);
    EXPECT_EQ(enemy->stateFlags & (enemy_state::kKeepFacing | enemy_state::kBound), 0u);
    EXPECT_TRUE(enemy->HasFlags(64) && enemy->HasFlags(128));
}

struct UpdateStunCase {
    const char* thresholds;
    const char* values;
    int32_t points;
    int32_t time;
    int32_t level;  // -5: left as it was
};

class EnemyStunTable : public EnemyUpdate, public ::testing::WithParamInterface<UpdateStunCase> {};

TEST_P(EnemyStunTable, ThresholdsWalkFromTheEndStrictlyBelow) {
    const UpdateStunCase c = GetParam();
    Row(kStreetType)->SetText(enemy_field::kStunThresholds, c.thresholds);
    Row(kStreetType)->SetText(enemy_field::kStunValues, c.values);
    CEnemy* enemy = Enemy(kStreetType, Vec3(300, 0, 0));
    // A level that no case here produces, so finding -5 afterwards proves that EvaluateStun did
    // not write the field.
    enemy->stunLevel = -5;
    enemy->stunPoints = c.points;
    EXPECT_EQ(enemy->EvaluateStun(), c.time);
    EXPECT_EQ(enemy->stunLevel, c.level);
}

// With 61 points the walk passes 90 and stops at 60, index 1, for 2000 ms; 60 points are not above
// 60 and drop to index 0. A single value limits the walk to index 0 even at 95 points. A leading
// threshold of -1 turns stuns off. In "30,,90" the empty entry reads as 0, so 50 points stop there
// with a time of 0 and level 1.
INSTANTIATE_TEST_SUITE_P(
    Lists, EnemyStunTable,
    ::testing::Values(UpdateStunCase{"30,60,90", "1000,2000,3000", 61, 2000, 1},
                      UpdateStunCase{"30,60,90", "1000,2000,3000", 60, 1000, 0},
                      UpdateStunCase{"30,60,90", "1000,2000,3000", 30, -1, -5},
                      UpdateStunCase{"30,60,90", "1000", 95, 1000, 0},
                      // No stun values at all: no stun, never level -1.
                      UpdateStunCase{"30,60,90", "", 95, -1, -5},
                      UpdateStunCase{"-1,60", "1000,2000", 95, -1, -5},
                      UpdateStunCase{"", "1000", 95, -1, -5},
                      UpdateStunCase{"30,,90", "1000,,3000", 50, 0, 1}));

TEST_F(EnemyUpdate, ABindLoopsThenReleasesAndOnlyALivingEnemyIsBound) {
    CEnemy* enemy = Enemy(kStreetType, Vec3(300, 0, 0));
    enemy->combat->SetTarget(hero_);
    // The enemy holds an attack token, so the test can show that being bound gives it up.
    enemy->battleRole = battle_role::kAttack;
    // Kind 26 asks for the bind. Once the loop plays, the kind becomes 27, which stays until the
    // release clip has ended.
    Hurt(*enemy, 26, 1);
    enemy->Update(16);
    EXPECT_EQ(clips_->current, "combat_hurt_bind_loop");
    EXPECT_EQ(enemy->HurtKind(), 27);
    EXPECT_NE(enemy->stateFlags & enemy_state::kBound, 0u);
    EXPECT_EQ(enemy->battleRole, battle_role::kHold);
    EXPECT_FALSE(enemy->CanFight());
    enemy->Update(kClipMs);
    EXPECT_EQ(clips_->current, "combat_hurt_bind_off");
    enemy->Update(kClipMs);
    EXPECT_EQ(enemy->HurtKind(), 0);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kBound, 0u);

    // Hit points of 0.5 truncate to 0: no bind, the reaction just ends.
    CEnemy* dying = Enemy(kStreetType, Vec3(-300, 0, 0), 0.5f);
    dying->combat->SetTarget(hero_);
    Hurt(*dying, 26, 1);
    dying->Update(16);
    EXPECT_EQ(dying->HurtKind(), 0);
    EXPECT_EQ(dying->stateFlags & enemy_state::kBound, 0u);
    // Making the second enemy moved clips_ to its clips, so this looks at the dying one and not at
    // the clip left over from the first.
    EXPECT_NE(clips_->current, "combat_hurt_bind_loop");
}

TEST_F(EnemyUpdate, TheHeroOnTopKnocksTheEnemyDownAlongTheFirstFreeRay) {
    RayWalls walls(world_.log);
    // A local object is lent to the world here. The last line of the test puts the world's own
    // collision back, before `walls` goes out of scope.
    world_.manager->Services().collision = &walls;
    CEnemy* enemy = Enemy(kStreetType, Vec3(300, 0, 0));
    // 10 units to the side and as high as the body, 180, so the hero stands on the enemy's head.
    hero_->position = Vec3(310, 0, 180);
    // Every ray blocked: 72 tries and no knock-down.
    enemy->CheckSteppedOn();
    // The rays turn in steps of 5 degrees, so 72 of them make the full circle before the search
    // gives up.
    EXPECT_EQ(walls.horizontalRays, 72);
    EXPECT_EQ(enemy->HurtKind(), 0);
    // The fourth ray, 15 degrees round from straight away from the hero.
    walls.horizontalRays = 0;
    walls.freeAfter = 3;
    enemy->CheckSteppedOn();
    EXPECT_EQ(walls.horizontalRays, 4);
    EXPECT_EQ(enemy->HurtKind(), 4);
    EXPECT_EQ(enemy->hurtPosture, 3);
    EXPECT_EQ(enemy->hurtTimer, kClipMs);
    EXPECT_EQ(clips_->current, "combat_hurt_liedown");
    const Vec3 velocity = enemy->motion->GetVelocity();
    const float angle = std::atan2(velocity.y, velocity.x) * 180.0f / 3.14159265f;
    // The hero is on the +x side, so straight away from it is 180 degrees. Three steps of 5 make
    // 180 - 15 = 165; the absolute value leaves open which way the search turns.
    EXPECT_NEAR(std::fabs(angle), 165.0f, 0.01f);
    // Above the band (or long in the air) nothing happens.
    Hurt(*enemy, 0, 0);
    enemy->hurtTimer = 0;
    hero_->position = Vec3(310, 0, 190);
    enemy->CheckSteppedOn();
    EXPECT_EQ(enemy->HurtKind(), 0);
    // Back at a height that worked before, so that only the hero's 101 ms in the air can be the
    // reason for the refusal.
    hero_->position = Vec3(310, 0, 180);
    hero_->motion->fallTimeMs = 101;
    enemy->CheckSteppedOn();
    EXPECT_EQ(enemy->HurtKind(), 0);
    world_.manager->Services().collision = &world_.collision;
}

TEST_F(EnemyUpdate, AnEngagedEnemyNearTheHeroTakesAKeyPointInTheHerosFormation) {
    auto* form = dynamic_cast<CBattleForm*>(hero_->formation.get());
    ASSERT_NE(form, nullptr);
    CEnemy* enemy = Enemy(kStreetType, Vec3(300, 0, 0));
    CEnemy* other = Enemy(kStreetType, Vec3(-300, 0, 0));
    // Both enemies are engaged and equally near, so the faction alone separates them.
    enemy->engaged = 1;
    other->engaged = 1;
    // A faction enemy looks at the hero only while the hero carries flag 1.
    other->faction = 1;
    enemy->Update(16);
    other->Update(16);
    EXPECT_EQ(enemy->combat->GetTarget(), hero_);
    // Exactly one entry: the enemy joins the formation once and takes no second place. The move
    // state shows that it also sets out for its point in the same frame.
    EXPECT_EQ(std::count(form->memberIds.begin(), form->memberIds.end(), enemy->id), 1);
    EXPECT_EQ(enemy->keyPointMoveState, key_point_move::kToKeyPoint);
    EXPECT_EQ(other->combat->GetTarget(), nullptr);
    EXPECT_EQ(std::count(form->memberIds.begin(), form->memberIds.end(), other->id), 0);
    // A hurt enemy does not look.
    CEnemy* hurt = Enemy(kStreetType, Vec3(0, 300, 0));
    hurt->engaged = 1;
    hurt->combat->SetHurtKind(9);
    hurt->Update(16);
    EXPECT_EQ(hurt->combat->GetTarget(), nullptr);
}

TEST_F(EnemyUpdate, ALaunchedEnemyStopsAtTheFirstFighterItsPathCrossesButNeverTheHero) {
    // Launched along +x at 1000/s: this 100 ms frame's path is x 0 to 100.
    CEnemy* launched = Enemy(kStreetType, Vec3());
    launched->stateFlags |= enemy_state::kLaunched;
    // A real id, so that the -1 at the end shows the field being cleared and not its starting
    // value.
    launched->counteringObjectId = hero_->id;
    launched->motion->SetVelocity(Vec3(1000.0f, 0.0f, 0.0f));
    // The hero on the enemies' side right in the path, one beside the path
    // and one past this frame's reach: none of them stops the flight.
    hero_->position = Vec3(50, 0, 0);
    // On the same team as the fighters that can stop the flight, so the hero is spared for being
    // the hero and not for its side.
    static_cast<CCharacterCombat&>(*hero_->combat).team = 2;
    Enemy(kStreetType, Vec3(50, 5, 0));
    Enemy(kStreetType, Vec3(120, 0, 0));
    launched->UpdateLaunchedFlight(100);
    EXPECT_NE(launched->stateFlags & enemy_state::kLaunched, 0u);
    EXPECT_FLOAT_EQ(launched->motion->GetSpeed(), 1000.0f);
    // A fighter whose box the path crosses ends it.
    Enemy(kStreetType, Vec3(80, 0, 0));
    launched->UpdateLaunchedFlight(100);
    EXPECT_EQ(launched->stateFlags & enemy_state::kLaunched, 0u);
    EXPECT_EQ(launched->counteringObjectId, -1);
    EXPECT_FLOAT_EQ(launched->motion->GetSpeed(), 0.0f);
}

// The boss bar as the baton captain drives it.
class BossBarHud : public RecordingHud {
public:
    explicit BossBarHud(TestLog& log) : RecordingHud(log) {}
    void ShowBossBar(int32_t style, int32_t percent) override {
        // Packs both arguments into one number: style 3 at 37 percent becomes 3037. A percentage
        // below 1000 keeps the two apart.
        shown.push_back(style * 1000 + percent);
    }
    void HideBossBar() override { ++hidden; }
    bool IsCutscenePlaying() const override { return cutscene; }
    std::vector<int32_t> shown;
    int32_t hidden = 0;
    bool cutscene = false;
};

TEST_F(EnemyUpdate, TheBatonCaptainShowsItsHealthOnTheBossBarOutsideCutScenes) {
    EnemyDataRecord captain = *Row(kStreetType);
    captain.SetInt(enemy_field::kTypeId, enemy_baton::kCaptainType);
    tables_->enemies.push_back(captain);
    BossBarHud hud(world_.log);
    world_.manager->Services().hud = &hud;
    // 37.9 must show as 37: the fraction is cut off, not rounded up.
    CEnemy* enemy = Enemy(enemy_baton::kCaptainType, Vec3(300, 0, 0), 37.9f);
    ASSERT_NE(enemy, nullptr);
    enemy->Update(16);
    EXPECT_EQ(hud.shown, std::vector<int32_t>{3037});
    hud.cutscene = true;
    // During a cut scene the frame hides the bar instead of showing it, so the list stays at one
    // entry while the hide count rises to 1.
    enemy->Update(16);
    EXPECT_EQ(hud.hidden, 1);
    EXPECT_EQ(hud.shown.size(), 1u);
    // The world outlives the local `hud`, so its own one is put back before the test returns.
    world_.manager->Services().hud = &world_.hud;
}

TEST_F(EnemyUpdate, TheMissileStateHoldsItsPromptAndEndsAfterTheRecordsDuration) {
    Row(kStreetType)->SetInt(enemy_field::kMissileDuration, 1000);
    Row(kStreetType)->SetInt(enemy_field::kMissileCooldown, 3000);
    // Out of its own strike's reach of the hero.
    CEnemy* enemy = Enemy(kStreetType, Vec3(3000, 0, 0));
    enemy->combat->SetTarget(hero_);
    enemy->StartMissileHurt();
    EXPECT_EQ(enemy->battleRole, battle_role::kAttack);
    EXPECT_NE(enemy->stateFlags & enemy_state::kCounterOpen, 0u);
    // Without effect while the missile state lasts. The counter window stays open until the state
    // itself ends.
    enemy->ClearAttackPrompts();
    EXPECT_NE(enemy->stateFlags & enemy_state::kCounterOpen, 0u);
    // 999 of the 1000 ms leave the state on, and the next single millisecond ends it: reaching the
    // duration is enough, it need not be exceeded.
    enemy->Update(999);
    EXPECT_NE(enemy->stateFlags & enemy_state::kAirMissileHurt, 0u);
    enemy->Update(1);
    EXPECT_EQ(enemy->stateFlags & (enemy_state::kMissileHurt | enemy_state::kAirMissileHurt), 0u);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kCounterOpen, 0u);
    EXPECT_EQ(enemy->battleRole, battle_role::kHold);
    // The cool-down starts at its full length in the frame that ends the state and is first
    // reduced by the next one, 3000 - 100 = 2900.
    EXPECT_EQ(enemy->missileTimer, 3000);
    enemy->Update(100);
    EXPECT_EQ(enemy->missileTimer, 2900);
}

}  // namespace
