// The electric boss's attacks and the graph states that drive them: where
// the sweeping laser starts and how it turns, the thunder state's strikes
// and the chasing beam, with their battle-role signals; the beams' ends and
// hurt tests, the thunderbolts, the thrown balls; and a top-down picture of
// a double sweep (laser_sweep.png in the test's folder).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bosses/boss_brimlar.h"
#include "bosses/boss_objects.h"
#include "enemy_ai_states.h"
#include "enemy_table_fixture.h"
#include "fixed_string128.h"
#include "game_random.h"
#include "graph_node_records.h"
#include "hit_info.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "platform/image.h"
#include "states/hero_state.h"
#include "world/missile.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The hero's combat component: keeps the electric hits it gets.
class ElectricHitLog : public CCombat {
public:
    using CCombat::ApplyHit;
    using CCombat::CCombat;
    void ApplyHit(const CHitInfo& hit) override { hits.push_back(hit); }
    std::vector<CHitInfo> hits;
};

Vec3 Turned(const Vec3& p, const Vec3& centre, float degrees) {
    const float r = degrees * kPi / 180.0f;
    const float x = p.x - centre.x;
    const float y = p.y - centre.y;
    return Vec3(centre.x + x * std::cos(r) - y * std::sin(r),
                centre.y + x * std::sin(r) + y * std::cos(r), p.z);
}

void ExpectNearVec(const Vec3& got, const Vec3& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

class BrimlarAttacks : public EnemyTableFiles {
protected:
    static constexpr int32_t kBattleRange = 1000;
    static constexpr int32_t kFallDelay = 500;
    static constexpr int32_t kCooldown = 800;
    static constexpr int32_t kFlyT1 = 300;
    static constexpr float kSideOffset = 150.0f;
    // The boss's hands are where it stands: it stands 200 above the ground
    // so that its beams come down onto the ground as they do from a hand.
    const Vec3 kBossAt{0.0f, 0.0f, 200.0f};

    void SetUp() override {
        EnemyTableFiles::SetUp();
        auto table = std::make_unique<CParamGroupSet>();
        CParamBlock& params = table->GetOrCreateGroup("Params");
        params.SetInt(FixedString128("ExplodeRange"), 2000);
        CParamBlock& balls = table->GetOrCreateGroup("EBall");
        balls.SetInt(FixedString128("P1_EBallNum"), 3);
        balls.SetInt(FixedString128("P2_EBallNum"), 5);
        balls.SetInt(FixedString128("Damage"), 30);
        settings_.AdoptTable(CBossBrimlar::kSettingsTable, std::move(table));
        SeedGameRand(7);
        hero_ = world_.Create(object_type::kPlayer, Vec3(1000, 0, 0));
        hero_->motion = std::make_unique<CMotionComponent>(hero_);
        auto log = std::make_unique<ElectricHitLog>(hero_);
        heroHits_ = log.get();
        hero_->combat = std::move(log);
        hero_->flags |= object_flags::kVisible | object_flags::kPlayerTarget;
        boss_ = MakeBoss();
    }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        EnemyTableFiles::TearDown();
    }
    CBossBrimlar* MakeBoss() {
        auto made = std::make_unique<CBossBrimlar>(CBossBrimlar::kTypeId);
        made->id = nextId_++;
        made->position = kBossAt;
        made->motion = std::make_unique<CMotionComponent>(made.get());
        made->combat = std::make_unique<CCombat>(made.get());
        made->Init();
        auto* boss = static_cast<CBossBrimlar*>(world_.manager->RegisterObject(std::move(made)));
        // The values the attacks read, whatever the demo's settings say.
        boss->battleRange = kBattleRange;
        boss->laserDurations = {3000, 2500, 2000};
        boss->doubleLaserDurations = {2000, 1500};
        boss->laserSpeeds = {1000, 1200, 1400, 1600, 1800};
        boss->fallDelay = kFallDelay;
        boss->laserAttackRadius = 100;
        boss->thunderAttackRadius = 200;
        boss->laserDamage = 15;
        boss->thunderDamage = 25;
        boss->damageZoneCooldown = kCooldown;
        boss->ballFlyTime1 = kFlyT1;
        boss->ballFlyTime2 = 2 * kFlyT1;
        boss->ballFlySpeed = 1000.0f;
        boss->ballSideOffset = kSideOffset;
        boss->ballDamageRadius = 120.0f;
        boss->battleRole = 5;
        return boss;
    }
    // The hero standing `height` above the ground at a point of the ground.
    void PutHero(const Vec3& ground, float height) {
        hero_->position = Vec3(ground.x, ground.y, ground.z + height);
    }
    int32_t EffectsAt(const std::string& name, const Vec3& at) {
        int32_t count = 0;
        const std::string wanted = "effects.Spawn visual " + name;
        for (const std::string& line : world_.log) {
            count += line.rfind(wanted, 0) == 0 && line.find(FormatVec(at)) != std::string::npos;
        }
        return count;
    }

    ObjectWorld world_;
    CGameObject* hero_ = nullptr;
    ElectricHitLog* heroHits_ = nullptr;
    CBossBrimlar* boss_ = nullptr;
    int32_t nextId_ = 920001;
};

// --- The laser sweep state ---

TEST_F(BrimlarAttacks, SweepStartsBesideTheHeroOnTheGroundAndTurnsEachModeItsWay) {
    struct Case {
        int32_t mode;
        Vec3 a, b;  // zero: the mode has no such end
        int32_t remaining;
        float speed;
        float turnA, turnB;  // in units of the frame's angle
    };
    const float s = kBattleRange * std::sqrt(3.0f) / 2.0f;
    const Case cases[] = {
        {1, Vec3(500, -s, 0), Vec3(), 3000, 1000.0f, 1.0f, 0.0f},
        {2, Vec3(), Vec3(500, s, 0), 3000, 1000.0f, 0.0f, -1.0f},
        // Both beams square to the hero, twice the double-beam time, the
        // double-beam speed, and both turn the same way.
        {3, Vec3(0, 1000, 0), Vec3(0, -1000, 0), 4000, 1600.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode);
        boss_->laserMode = c.mode;
        boss_->battleRole = 5;
        CStateLaserSweep sweep(nullptr);
        sweep.Enter(*boss_, true);
        ExpectNearVec(sweep.beamEndA, c.a, 0.01f, what);
        ExpectNearVec(sweep.beamEndB, c.b, 0.01f, what);
        EXPECT_EQ(sweep.remaining, c.remaining) << what;
        EXPECT_EQ(sweep.laserSpeed, c.speed) << what;
        EXPECT_NEAR(sweep.circumference, 2.0f * kPi * kBattleRange, 0.01f) << what;

        const float angle = 100 * 0.36f * c.speed / (2.0f * kPi * kBattleRange);
        sweep.Update(100, *boss_);
        ExpectNearVec(sweep.beamEndA, Turned(c.a, kBossAt, c.turnA * angle), 0.01f, what);
        ExpectNearVec(sweep.beamEndB, Turned(c.b, kBossAt, c.turnB * angle), 0.01f, what);
        EXPECT_EQ(boss_->battleRole, 5) << what;

        // Time up: the beams go out and the graph is told by role 0, on
        // every frame from then on (the state never finishes itself).
        sweep.Update(c.remaining, *boss_);
        EXPECT_EQ(boss_->battleRole, 0) << what;
        EXPECT_EQ(boss_->previousBeamEnds[1], Vec3()) << what;
        EXPECT_FALSE(HasModelEffect(*boss_, "vfx_brimlar_strafing_rilgun.bdae")) << what;
        EXPECT_FALSE(boss_->HasEffect("brimlar_current_hand")) << what;
        EXPECT_FALSE(sweep.IsFinished(*boss_)) << what;
        sweep.Exit(*boss_, false);
        EXPECT_EQ(sweep.remaining, 0) << what;
        EXPECT_EQ(sweep.laserSpeed, 0.0f) << what;
        EXPECT_EQ(sweep.mode, 0) << what;
    }
}

TEST_F(BrimlarAttacks, SweepAngleIsTheArcTheSpeedCoversAndNoneOnACircleOfNoSize) {
    struct Case {
        int32_t dt;
        float speed, circumference, degrees;
    } const cases[] = {
        {100, 1000.0f, 36000.0f, 1.0f},
        {16, 1800.0f, 2.0f * kPi * 2500.0f, 16 * 0.36f * 1800.0f / (2.0f * kPi * 2500.0f)},
        {100, 1000.0f, 0.0f, 0.0f},
        {100, 1000.0f, -5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CStateLaserSweep::SweepAngle(c.dt, c.speed, c.circumference), c.degrees, 1e-5f)
            << c.circumference;
    }
}

TEST_F(BrimlarAttacks, SweepingEndsKeepToTheCircleOverAWholeSweep) {
    boss_->laserMode = 3;
    CStateLaserSweep sweep(nullptr);
    sweep.Enter(*boss_, true);
    float turned = 0.0f;
    while (sweep.remaining > 16) {
        turned += CStateLaserSweep::SweepAngle(16, sweep.laserSpeed, sweep.circumference);
        sweep.Update(16, *boss_);
        for (const Vec3& end : {sweep.beamEndA, sweep.beamEndB}) {
            EXPECT_NEAR(Vec3(end.x, end.y, 0).getLength(), kBattleRange, 0.5f);
        }
    }
    // 4000 ms at 1600 cm/s is 6400 cm: just over a turn of the circle.
    EXPECT_NEAR(turned, 4000 * 0.36f * 1600 / (2.0f * kPi * kBattleRange), 2.0f);
    ExpectNearVec(sweep.beamEndA, Turned(Vec3(0, 1000, 0), kBossAt, turned), 1.0f, "A");
}

// --- The thunder state ---

TEST_F(BrimlarAttacks, ThunderMarksTheHerosGroundPointStrikesAfterTheDelayAndCountsDown) {
    // A count of 0 ends on the first frame, with no strike.
    CStateThunderStrikes none(nullptr, 0);
    none.Enter(*boss_, true);
    none.Update(16, *boss_);
    EXPECT_EQ(boss_->battleRole, 0);
    EXPECT_EQ(EffectsAt("brimlar_thunderbolt", Vec3()), 0);

    boss_->battleRole = 5;
    boss_->thunderPromptEnabled = true;
    CStateThunderStrikes thunder(nullptr, 2);
    thunder.Enter(*boss_, true);
    EXPECT_EQ(thunder.strikesLeft, 2);
    // Nothing happens until the boss's cue.
    thunder.Update(100, *boss_);
    EXPECT_EQ(boss_->thunderTarget, Vec3());
    for (int strike = 0; strike < 2; ++strike) {
        const Vec3 ground(300.0f + 500.0f * strike, 0, 0);
        PutHero(ground, 40.0f);
        boss_->thunderCue = true;
        thunder.Update(100, *boss_);
        EXPECT_EQ(thunder.strikePoint, ground);
        EXPECT_EQ(boss_->thunderTarget, ground);
        EXPECT_EQ(thunder.aimTimer, kFallDelay - 100);
        EXPECT_EQ(EffectsAt("brimlar_thunder_prompt", ground), 1);
        // The hero runs off; the bolt falls where it was marked.
        PutHero(Vec3(5000, 0, 0), 0.0f);
        for (int t = 100; t < kFallDelay - 100; t += 100) {
            thunder.Update(100, *boss_);
        }
        EXPECT_EQ(EffectsAt("brimlar_thunderbolt", ground), 0);
        PutHero(ground, 40.0f);
        boss_->damageCooldown = 0;
        thunder.Update(100, *boss_);
        EXPECT_EQ(EffectsAt("brimlar_thunderbolt", ground), 1);
        EXPECT_FALSE(boss_->thunderCue);
        EXPECT_EQ(boss_->thunderTarget, Vec3());
        EXPECT_EQ(thunder.strikesLeft, 1 - strike);
        EXPECT_EQ(boss_->battleRole, strike == 0 ? 5 : 0);
    }
    // Both strikes found the hero 40 above the ground, next to the point.
    ASSERT_EQ(heroHits_->hits.size(), 2u);
    EXPECT_EQ(heroHits_->hits[0].damage, 25.0f);
}

TEST_F(BrimlarAttacks, ThunderWithAFallDelayOf0StillStrikes) {
    boss_->fallDelay = 0;
    CStateThunderStrikes thunder(nullptr, 1);
    thunder.Enter(*boss_, true);
    boss_->thunderCue = true;
    thunder.Update(16, *boss_);
    thunder.Update(16, *boss_);
    EXPECT_EQ(thunder.strikesLeft, 0);
    EXPECT_EQ(boss_->battleRole, 0);
}

// --- The chasing laser ---

TEST_F(BrimlarAttacks, ChaseBeamCrawlsFromTheThunderPointToTheHeroThenSignals) {
    boss_->laserMode = 1;
    boss_->thunderTarget = Vec3(500, 0, 0);
    PutHero(Vec3(500, 1000, 0), 0.0f);
    CStateLaserChase chase(nullptr);
    chase.Enter(*boss_, true);
    EXPECT_EQ(chase.laserSpeed, 1000);
    EXPECT_EQ(chase.remaining, 3000);
    EXPECT_EQ(chase.beamEnd, Vec3(500, 0, 0));
    EXPECT_EQ(boss_->beamNodes[1]->getName(), std::string("RightHandLight"));
    chase.Update(100, *boss_);
    ExpectNearVec(chase.beamEnd, Vec3(500, 100, 0), 1e-3f, "after 100 ms");
    EXPECT_EQ(boss_->battleRole, 5);
    chase.Update(2900, *boss_);
    EXPECT_EQ(boss_->battleRole, 0);
    EXPECT_FALSE(boss_->HasEffect("brimlar_strafing_rilgun_spark"));
    chase.Exit(*boss_, false);
    EXPECT_EQ(chase.remaining, 0);
}

TEST_F(BrimlarAttacks, GraphNodesOfTypes9To11MakeTheElectricStates) {
    CGraphNodeCommon node;
    node.actionParam1 = 4;
    node.nodeType = 9;
    EXPECT_NE(dynamic_cast<CStateLaserSweep*>(boss_->CreateState(node).get()), nullptr);
    node.nodeType = 10;
    auto thunder = boss_->CreateState(node);
    ASSERT_NE(dynamic_cast<CStateThunderStrikes*>(thunder.get()), nullptr);
    EXPECT_EQ(static_cast<CStateThunderStrikes*>(thunder.get())->strikeCount, 4);
    node.nodeType = 11;
    EXPECT_NE(dynamic_cast<CStateLaserChase*>(boss_->CreateState(node).get()), nullptr);
    node.nodeType = 12;
    EXPECT_NE(dynamic_cast<CStateEnemyRush*>(boss_->CreateState(node).get()), nullptr);
    // A state on a host that is not the electric boss does nothing.
    CStateLaserSweep sweep(nullptr);
    sweep.Enter(*hero_, true);
    sweep.Update(16, *hero_);
    EXPECT_EQ(sweep.remaining, 0);
}

// --- Beams ---

TEST_F(BrimlarAttacks, EachModeAimsItsBeamsAndEndsThemShortOfWhatTheyHit) {
    const Vec3 a(700, 300, 0);
    const Vec3 b(-400, 600, 0);
    struct Case {
        int32_t mode;
        bool left;
        Vec3 rightAim;
    } const cases[] = {{1, false, a}, {2, false, b}, {3, true, b}};
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode);
        boss_ = MakeBoss();
        boss_->laserMode = c.mode;
        boss_->StartLaser(a, b);
        EXPECT_EQ(boss_->beamNodes[0]->getName() == std::string("LeftHandLight"), c.left) << what;
        EXPECT_EQ(boss_->beamNodes[1]->getName(), std::string("RightHandLight")) << what;
        // A beam comes down onto the ground at its aim point; its end is
        // pulled back 25 along the boss's heading, which now faces it.
        auto pulledBack = [](const Vec3& aim) {
            return aim - UnitOrZero(Vec3(aim.x, aim.y, 0)) * 25.0f;
        };
        const Vec3 right = boss_->beamEndNodes[1]->getPosition();
        ExpectNearVec(right, pulledBack(c.rightAim), 0.01f, what);
        ExpectNearVec(boss_->previousBeamEnds[1], right, 1e-3f, what);
        ExpectNearVec(boss_->previousBeamEnds[0], c.left ? pulledBack(a) : Vec3(), 0.01f, what);
        // One beam leaves the boss facing it; two leave it facing away from
        // its side, a quarter turn on from the right beam.
        const Vec3 toRight = UnitOrZero(Vec3(c.rightAim.x, c.rightAim.y, 0));
        ExpectNearVec(boss_->GetPlanarHeading(), c.left ? Vec3(-toRight.y, toRight.x, 0) : toRight,
                      1e-3f, what);
        const Vec3 beamScale = boss_->beamNodes[1]->getScale();
        EXPECT_NEAR(beamScale.y, (right - kBossAt).getLength() / 680.0f, 1e-3f) << what;
        world_.manager->DestroyObject(boss_->id);
        world_.manager->FlushDeadObjects();
    }
}

TEST_F(BrimlarAttacks, BeamThatHitsNothingReachesTenThousandBeyondItsAim) {
    world_.collision.hasGround = false;
    boss_->laserMode = 1;
    const Vec3 aim(600, 0, 0);
    boss_->StartLaser(aim, Vec3());
    const Vec3 far = aim + UnitOrZero(aim - kBossAt) * 10000.0f;
    ExpectNearVec(boss_->beamEndNodes[1]->getPosition(), far - Vec3(25, 0, 0), 0.05f, "end");
}

TEST_F(BrimlarAttacks, BeamHurtsOnlyALowHeroAndTheCooldownHoldsOffEveryElectricHurt) {
    boss_->laserMode = 1;
    const Vec3 aim(800, 0, 0);
    const Vec3 end = aim - Vec3(25, 0, 0);
    struct Case {
        float height;
        bool hurt;
    } const cases[] = {{40.0f, true}, {50.0f, true}, {60.0f, false}};
    for (const Case& c : cases) {
        heroHits_->hits.clear();
        boss_->damageCooldown = 0;
        boss_->StopLaserEffects();
        PutHero(end, c.height);
        boss_->StartLaser(aim, Vec3());
        EXPECT_EQ(heroHits_->hits.size(), c.hurt ? 1u : 0u) << c.height;
    }
    // The last hurt started the cooldown: neither the beam nor a bolt lands.
    PutHero(end, 0.0f);
    heroHits_->hits.clear();
    boss_->damageCooldown = 0;
    boss_->UpdateLaser(aim, Vec3());
    ASSERT_EQ(heroHits_->hits.size(), 1u);
    const CHitInfo& hit = heroHits_->hits[0];
    EXPECT_EQ(hit.damage, 15.0f);
    EXPECT_EQ(hit.targetId, hero_->id);
    EXPECT_EQ(hit.attackerId, boss_->id);
    EXPECT_EQ(hit.range, 100.0f);
    EXPECT_EQ(hit.arc, 360.0f);
    EXPECT_EQ(hit.position, boss_->position);
    EXPECT_EQ(boss_->damageCooldown, kCooldown);
    EXPECT_TRUE(boss_->poolHit);
    boss_->UpdateLaser(aim, Vec3());
    boss_->StrikeThunder(end);
    EXPECT_EQ(heroHits_->hits.size(), 1u);
}

TEST_F(BrimlarAttacks, AFastSweepHurtsTheHeroItPassesOverBetweenTwoFrames) {
    boss_->laserMode = 1;
    boss_->laserAttackRadius = 60;
    // The hero stands on the circle halfway between two frames' ends.
    PutHero(Vec3(1000, 0, 0), 0.0f);
    const Vec3 before = Turned(Vec3(1025, 0, 0), Vec3(), -20.0f);
    const Vec3 after = Turned(Vec3(1025, 0, 0), Vec3(), 20.0f);
    boss_->StartLaser(before, Vec3());
    EXPECT_TRUE(heroHits_->hits.empty());
    boss_->UpdateLaser(after, Vec3());
    EXPECT_EQ(heroHits_->hits.size(), 1u);

    struct Case {
        float degrees;
        int32_t range, radius, samples;
    } const cases[] = {
        {0.0f, 1000, 100, 1},
        // 1000 × π/180 × floor(180 × (1 − cos 60°)) / 100 = 15.7.
        {60.0f, 1000, 100, 16},
        {60.0f, 1000, 0, 1},
        {180.0f, 100000, 1, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CBossBrimlar::LaserSweepSamples(c.degrees * kPi / 180.0f, c.range, c.radius),
                  c.samples)
            << c.degrees << " " << c.radius;
    }
}

// --- Thunderbolts ---

TEST_F(BrimlarAttacks, BoltFallsOnTheMarkOrThePointButHurtsByThePoint) {
    const Vec3 point(400, 0, 0);
    PutHero(point, 0.0f);
    boss_->StrikeThunder(point);
    EXPECT_EQ(EffectsAt("brimlar_thunderbolt", point), 1);
    EXPECT_EQ(heroHits_->hits.size(), 1u);

    boss_->damageCooldown = 0;
    const Vec3 mark(-900, 0, 0);
    boss_->MarkThunderTarget(mark);
    boss_->StrikeThunder(point);
    EXPECT_EQ(EffectsAt("brimlar_thunderbolt", mark), 1);
    EXPECT_EQ(heroHits_->hits.size(), 2u);
    EXPECT_EQ(boss_->thunderTarget, Vec3());
}

TEST_F(BrimlarAttacks, ActionBoltsStrikeOnlyNearMarkersThatCanBeHit) {
    struct Placed {
        Vec3 at;
        int32_t type;
        uint32_t flags;
        bool struck;
    } const placed[] = {
        {Vec3(500, 0, 0), CMarkerObject::kType,
         object_flags::kVisible | object_flags::kPlayerTarget, true},
        {Vec3(0, 2500, 0), CMarkerObject::kType,
         object_flags::kVisible | object_flags::kPlayerTarget, false},  // beyond the range
        {Vec3(0, -500, 1500), CMarkerObject::kType,
         object_flags::kVisible | object_flags::kPlayerTarget, false},            // too high
        {Vec3(-500, 0, 0), CMarkerObject::kType, object_flags::kVisible, false},  // not hittable
    };
    std::vector<ElectricHitLog*> logs;
    for (const Placed& p : placed) {
        CGameObject* marker = world_.Create(p.type, p.at);
        ASSERT_NE(marker, nullptr);
        marker->sceneNode = MakeNode("marker");
        auto log = std::make_unique<ElectricHitLog>(marker);
        logs.push_back(log.get());
        marker->combat = std::move(log);
        marker->flags =
            (marker->flags & ~(object_flags::kVisible | object_flags::kPlayerTarget)) | p.flags;
    }
    boss_->rageStarted = true;
    boss_->StrikeThunderOnObjects();
    for (size_t i = 0; i < logs.size(); ++i) {
        EXPECT_EQ(logs[i]->hits.size(), placed[i].struck ? 1u : 0u) << i;
    }
    // The bolt comes down on the ground under the marker.
    EXPECT_EQ(EffectsAt("brimlar_thunderbolt", Vec3(500, 0, 0)), 1);
    EXPECT_FALSE(boss_->rageStarted);
}

// --- Electric balls ---

TEST_F(BrimlarAttacks, BallsSpawnPerTokenUpToTheStagesCountAndLaunchInTurn) {
    boss_->SpawnElectricBalls("geball_1");
    EXPECT_EQ(boss_->heldBalls, 1);
    boss_->SpawnElectricBalls("geball__2_3");
    EXPECT_EQ(boss_->heldBalls, 3);
    boss_->SpawnElectricBalls("geball_2_3");
    EXPECT_EQ(boss_->heldBalls, 3);
    ASSERT_EQ(boss_->thrownBallIds.size(), 3u);
    std::vector<CElectricBall*> balls;
    for (size_t i = 0; i < 3; ++i) {
        auto* ball =
            dynamic_cast<CElectricBall*>(world_.manager->GetObject(boss_->thrownBallIds[i]));
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->sceneNode->getName(), "Bullet_EBall_" + std::to_string(i));
        EXPECT_EQ(ball->hitRecord.damage, 30);
        EXPECT_EQ(ball->hitRecord.areaRadius, 120.0f);
        EXPECT_EQ(ball->hitRecord.targetId, hero_->id);
        EXPECT_EQ(ball->explosionRadius, 120.0f);
        EXPECT_EQ(ball->impactEffect, "brimlar_electic_ball_spark");
        EXPECT_FALSE(ball->HasFlags(object_flags::kOwnCollisionGroup));
        // The world has no class library to give the ball its motion.
        if (ball->motion == nullptr) {
            ball->motion = std::make_unique<CMotionComponent>(ball);
        }
        balls.push_back(ball);
    }
    boss_->LaunchHeldBalls();
    EXPECT_EQ(boss_->heldBalls, 0);
    ASSERT_EQ(boss_->thrownBallSideOffsets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(balls[i]->startDelayMs, static_cast<int32_t>(i) * kFlyT1);
        EXPECT_EQ(balls[i]->lifetimeMs, 10000);
        EXPECT_EQ(std::fabs(boss_->thrownBallSideOffsets[i]), kSideOffset);
    }
    EXPECT_EQ(boss_->thrownBallSideOffsets[0], -boss_->thrownBallSideOffsets[1]);
    EXPECT_EQ(boss_->thrownBallSideOffsets[1], -boss_->thrownBallSideOffsets[2]);

    // Only the first ball flies at once: toward the hero's side, then at
    // the hero with its collision group on, then on its own.
    boss_->SteerThrownBalls(100);
    EXPECT_EQ(boss_->thrownBallFlightTimes, (std::vector<int32_t>{100, 0, 0}));
    // The side step is taken across the 3-D direction to the hero, which
    // here falls from the boss's height: it is a little short of the offset.
    const Vec3 u = UnitOrZero(hero_->position - kBossAt);
    const Vec3 target = hero_->position + Vec3(-u.y, u.x, 0) * boss_->thrownBallSideOffsets[0];
    ExpectNearVec(balls[0]->motion->GetVelocity(),
                  UnitOrZero(target - balls[0]->position) * 1000.0f, 0.5f, "first steer");
    boss_->SteerThrownBalls(kFlyT1);
    EXPECT_TRUE(balls[0]->HasFlags(object_flags::kOwnCollisionGroup));

    // A new spawn with no held balls clears the thrown ones that never flew.
    boss_->SpawnElectricBalls("geball_1");
    EXPECT_EQ(balls[1]->timeBeforeSleep, 0);
    EXPECT_NE(balls[0]->timeBeforeSleep, 0);
    EXPECT_EQ(boss_->thrownBallIds.size(), 1u);
}

// --- The picture ---

// Draws a double sweep seen from above into laser_sweep.png: the arena
// circle grey, the boss black, the hero green, beam A red and beam B blue.
TEST_F(BrimlarAttacks, DoubleSweepPathPlot) {
    constexpr int kSize = 320;
    platform::Image image;
    image.width = kSize;
    image.height = kSize;
    image.rgba.assign(static_cast<size_t>(kSize * kSize) * 4, 255);
    auto pixelOf = [&](const Vec3& p, int& x, int& y) {
        x = kSize / 2 + static_cast<int>(std::lround(p.x / (2.4f * kBattleRange) * kSize));
        y = kSize / 2 - static_cast<int>(std::lround(p.y / (2.4f * kBattleRange) * kSize));
        return x >= 0 && x < kSize && y >= 0 && y < kSize;
    };
    // A 3 × 3 dot round the point's pixel.
    auto plot = [&](const Vec3& p, uint8_t r, uint8_t g, uint8_t b) {
        int cx = 0;
        int cy = 0;
        pixelOf(p, cx, cy);
        for (int y = cy - 1; y <= cy + 1; ++y) {
            for (int x = cx - 1; x <= cx + 1; ++x) {
                if (x >= 0 && x < kSize && y >= 0 && y < kSize) {
                    uint8_t* pixel = &image.rgba[(static_cast<size_t>(y) * kSize + x) * 4];
                    pixel[0] = r;
                    pixel[1] = g;
                    pixel[2] = b;
                }
            }
        }
    };
    for (int degree = 0; degree < 360; ++degree) {
        plot(Turned(Vec3(kBattleRange, 0, 0), Vec3(), static_cast<float>(degree)), 170, 170, 170);
    }
    boss_->laserMode = 3;
    // 400 cm/s for 4000 ms: a quarter of the circle for each beam.
    boss_->laserSpeeds[3] = 400;
    CStateLaserSweep sweep(nullptr);
    sweep.Enter(*boss_, true);
    std::vector<Vec3> pathA;
    while (boss_->battleRole != 0) {
        plot(sweep.beamEndA, 220, 0, 0);
        plot(sweep.beamEndB, 0, 0, 220);
        pathA.push_back(sweep.beamEndA);
        sweep.Update(33, *boss_);
    }
    plot(Vec3(), 0, 0, 0);
    plot(hero_->position, 0, 160, 0);
    const std::string path = "laser_sweep.png";
    ASSERT_TRUE(platform::WritePng(path, image));
    platform::Image back;
    ASSERT_TRUE(platform::ReadPng(path, back));
    ASSERT_EQ(back.width, kSize);
    // Beam A starts a quarter turn left of the hero and ends a quarter
    // turn on, opposite the hero: both ends of its path are drawn red.
    for (const Vec3& p : {pathA.front(), pathA.back()}) {
        int x = 0;
        int y = 0;
        ASSERT_TRUE(pixelOf(p, x, y));
        EXPECT_EQ(back.Pixel(x, y), 0xFF0000DCu) << FormatVec(p);
    }
    ExpectNearVec(pathA.back(), Vec3(-kBattleRange, 0, 0), 30.0f, "A's last end");
}

}  // namespace
