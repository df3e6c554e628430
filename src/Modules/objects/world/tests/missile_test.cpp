/*
 * Exercises homing missiles and electric balls by calling HomeAndHit, Update, MoveTo and Explode
 * directly, then reading back their fields, their motion direction and the text log that the
 * world's doubles write to. A projectile is created, given a motion component, launched and
 * configured before it is driven, and many tests clear the log just before the step under test so
 * that the comparison covers that step alone. In these tests timeBeforeSleep tells the state: -1
 * while the projectile is live, 0 once it has ended. The last test runs a whole flight frame by
 * frame and compares its trace with a stored text file.
 */
#include "missile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "city_objects.h"
#include "fixed_string128.h"
#include "param_group_set.h"
#include "projectile_doubles.h"
#include "settings_manager.h"

namespace {

using vertix::core::aabbox3df;

// The world's factory makes a CNpcCar for this id, and the scenario's own factory uses the same id
// to substitute a car that logs its hits.
constexpr int32_t kCarType = 130016;

class MissileTest : public ::testing::Test {
protected:
    // Builds a missile ready to fly. The radius and speed are truncated to whole numbers, because
    // the launch record stores integers, so a fractional argument would lose its fraction. The
    // default lifetime of 0 means no time limit.
    CMissile& Missile(const Vec3& at, float speed, int32_t lifetimeMs = 0, float radius = 0.0f) {
        auto* missile = static_cast<CMissile*>(world.Create(CMissile::kTypeId, at));
        // The speed here is 0 because the flight speed comes later through SetParameters. The +y
        // heading matters to the hero test, which expects to find it unchanged.
        world.GiveMotion(*missile, Vec3(0, 1, 0), 0.0f);
        HitRecord record;
        record.damage = 30;
        // Naming the launcher as attacker is what lets the tests check that contact with it is
        // ignored and that the blast spares it.
        record.attackerId = launcher->id;
        missile->Launch(record, nullptr);
        MissileLaunchRecord parameters;
        parameters.radius = static_cast<int32_t>(radius);
        parameters.speed = static_cast<int32_t>(speed);
        parameters.lifetimeMs = lifetimeMs;
        missile->SetParameters(parameters);
        missile->SetPlacement(at);
        return *missile;
    }

    // An object moving along `direction` at `speed` (its motion component).
    CGameObject* Mover(const Vec3& at, const Vec3& direction, float speed) {
        CGameObject* object = world.Target(at, 50.0f);
        world.GiveMotion(*object, direction, speed);
        return object;
    }

    // rfind with start position 0 can match only at the beginning of the line, so this is a
    // starts-with test and text further along a line does not count.
    bool Logged(const std::string& prefix) const {
        for (const std::string& line : world.log) {
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    ProjectileWorld world;
    // Must stay declared after world, since members are initialised in declaration order and this
    // initialiser calls into world. The launcher stands 5000 units away, well clear of tests that
    // work around the origin.
    CGameObject* launcher = world.Target(Vec3(0, -5000, 0), 50.0f);
};

TEST_F(MissileTest, LeadsItsTargetByTheLeadTimeAndAimsAtItWhenItCannotBeLed) {
    struct Case {
        const char* name;
        Vec3 direction;
        float targetSpeed;
        Vec3 missileAt;
        float missileSpeed;
        Vec3 aim;  // worked out by hand
    };
    // Gives the diagonal heading unit length: 0.5 + 0.5 = 1.
    const float s = std::sqrt(0.5f);
    // With the target at the origin, c is the cosine between its heading and the direction from it
    // to the missile, and d their distance. The lead time is t = d * c / (missileSpeed * c +
    // targetSpeed), and the aim is heading * targetSpeed * t. In the first row that is 0.7071 *
    // 200 * 0.92350 = 130.602 on both axes. In the last row the denominator is -800 + 500 = -300,
    // so the aim falls back to the target's own position, as it does for 0.
    const Case cases[] = {
        // c = 0.7071, t = 707.1 / (565.7 + 200) = 0.92350.
        {"crossing ahead", {s, s, 0}, 200, {1000, 0, 0}, 800, {130.602f, 130.602f, 0}},
        // c = 0.8, t = 1600 / 1300.
        {"coming closer", {0.6f, -0.8f, 0}, 500, {0, -2000, 0}, 1000, {369.231f, -492.308f, 0}},
        // c = -0.8: the denominator -800 + 800 is 0, then below 0.
        {"fleeing as fast as it closes", {0.6f, 0.8f, 0}, 800, {0, -2000, 0}, 1000, {0, 0, 0}},
        {"fleeing faster", {0.6f, 0.8f, 0}, 500, {0, -2000, 0}, 1000, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new world per row keeps the objects of earlier rows out of the next one.
        ProjectileWorld fresh;
        CGameObject* target = fresh.Target(Vec3(0, 0, 0), 10.0f);
        fresh.GiveMotion(*target, c.direction, c.targetSpeed);
        auto* missile = static_cast<CMissile*>(fresh.Create(CMissile::kTypeId, c.missileAt));
        // The starting heading is perpendicular to every expected direction, which all lie in the
        // xy plane, so a missile that was not steered at all would fail each row.
        fresh.GiveMotion(*missile, Vec3(0, 0, 1), 0.0f);
        // Launch and SetParameters are skipped in this test, so the speed is written straight into
        // the field.
        missile->speed = c.missileSpeed;
        // The last step lies far away: no direct hit.
        missile->lastPosition = c.missileAt;
        missile->HomeAndHit(target->id);
        const Vec3 expected = (c.aim - c.missileAt).normalize();
        const Vec3 direction = missile->motion->GetMoveDirection();
        EXPECT_NEAR(direction.x, expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(direction.y, expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(direction.z, expected.z, 1e-4f) << c.name;
        // Dividing by the zero denominator of the third row would give an infinite or undefined
        // lead time; this check names that failure plainly.
        EXPECT_TRUE(std::isfinite(direction.x)) << c.name;
    }
}

// The car's lead comes from its orientation and its own speed field, so the test sets those two
// and attaches no motion component to the car. Its aim point also gets a fixed offset, which the
// generic targets above do not have.
TEST_F(MissileTest, ACarIsLedByItsOwnHeadingAndSpeedAndAimedAheadAndAbove) {
    auto* car = dynamic_cast<CNpcCar*>(world.Create(kCarType, Vec3(0, 0, 0)));
    ASSERT_NE(car, nullptr);
    car->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 0);
    car->speed = 300.0f;
    CMissile& missile = Missile(Vec3(0, -2000, 0), 1000.0f);
    missile.HomeAndHit(car->id);
    // c = 0, so no lead; then 100 along the heading and 50 up.
    const Vec3 expected = (Vec3(100, 0, 50) - Vec3(0, -2000, 0)).normalize();
    // The expected vector is (100, 2000, 50) divided by its length of about 2003.1, roughly
    // (0.0499, 0.9984, 0.0250). The offset is small against the distance, hence the tight
    // tolerance.
    const Vec3 direction = missile.motion->GetMoveDirection();
    EXPECT_NEAR(direction.x, expected.x, 1e-5f);
    EXPECT_NEAR(direction.y, expected.y, 1e-5f);
    EXPECT_NEAR(direction.z, expected.z, 1e-5f);
}

// The three gaps lie just below, on and just above the limit, which pins down that a gap equal to
// kDirectHitDistance still counts as a hit.
TEST_F(MissileTest, HitsDirectlyWhenItsLastStepPassesWithinThreeHundred) {
    for (const float gap : {299.0f, 300.0f, 301.0f}) {
        ProjectileWorld fresh;
        CGameObject* target = fresh.Target(Vec3(0, 0, 0), 10.0f);
        fresh.GiveMotion(*target, Vec3(1, 0, 0), 100.0f);  // last second: (-100,0,0) to here
        auto* missile = static_cast<CMissile*>(fresh.Create(CMissile::kTypeId, Vec3()));
        fresh.GiveMotion(*missile, Vec3(0, 0, 1), 0.0f);
        missile->speed = 1000.0f;
        // Lays out the missile's last step by hand, from lastPosition to the position set by
        // MoveTo. It runs parallel to the target's own last second of travel and overlaps it in x,
        // so the closest distance between the two paths is exactly gap.
        missile->lastPosition = Vec3(-500, gap, 0);
        missile->MoveTo(Vec3(500, gap, 0));
        // Drops whatever the setup logged, so the comparisons below see the work of HomeAndHit
        // alone.
        fresh.log.clear();
        missile->HomeAndHit(target->id);
        const bool hit = gap <= CMissile::kDirectHitDistance;
        EXPECT_EQ(missile->timeBeforeSleep == 0, hit) << gap;
        if (hit) {
            // No Launch took place, so the hit carries the record's default values: damage 0,
            // attacker -1 and origin (0,0,0). The sounds play at the missile's position, not the
            // target's, and the hit is logged before them.
            const TestLog expected = {
                "hit " + std::to_string(target->id) + " damage 0 from -1 at (0,0,0)",
                "sound.Play ev_sfx_explosion_generic at " + FormatVec(Vec3(500, gap, 0)) +
                    " event '' 1 1",
                "sound.Play ev_sfx_explosion_echo_generic at " + FormatVec(Vec3(500, gap, 0)) +
                    " event '' 1 1",
            };
            EXPECT_EQ(fresh.log, expected) << gap;
        } else {
            EXPECT_TRUE(fresh.log.empty()) << gap;
        }
    }
}

TEST_F(MissileTest, NeverSteersAtTheHeroButTurnsEveryFrameTowardAnyOtherTarget) {
    CGameObject* hero = world.Create(object_type::kPlayer, Vec3(3000, 0, 0));
    ASSERT_NE(hero, nullptr);
    // Hero and missile are placed so that steering would give the heading a clear +x part. The
    // exact comparison with (0,1,0) holds because nothing rewrites the direction.
    CMissile& atHero = Missile(Vec3(0, -3000, 0), 1000.0f);
    atHero.HomeAndHit(hero->id);
    atHero.Update(16);
    atHero.Update(16);
    EXPECT_EQ(atHero.motion->GetMoveDirection(), Vec3(0, 1, 0));

    CGameObject* other = Mover(Vec3(-3000, 0, 0), Vec3(0, 0, 0), 0.0f);
    CMissile& atOther = Missile(Vec3(0, -3000, 0), 1000.0f);
    atOther.HomeAndHit(other->id);
    const Vec3 first = atOther.motion->GetMoveDirection();
    EXPECT_LT(first.x, -0.5f);
    // Moving the target to the other side flips the sign of x, from about -0.707 to about +0.707,
    // so the check passes only if Update looks up the target's present position again. The missile
    // itself does not move between the two readings.
    other->MoveTo(Vec3(3000, 0, 0));
    atOther.Update(16);
    EXPECT_GT(atOther.motion->GetMoveDirection().x, 0.5f);
}

TEST_F(MissileTest, ADodgingHeroLimitsTheCollisionMaskOfMissilesAimedAtIt) {
    CGameObject* hero = world.Create(object_type::kPlayer, Vec3(3000, 0, 0));
    // GiveCombat returns the attached component, so the dodging state can be set on it directly.
    world.GiveCombat(*hero, 100).dodging = 1;
    CMissile& missile = Missile(Vec3(0, -3000, 0), 1000.0f);
    missile.HomeAndHit(hero->id);
    // HomeAndHit alone must leave the flag unset; it is the following Update that looks at the
    // target's dodging state and sets it.
    EXPECT_FALSE(missile.HasFlags(object_flags::kLimitedCollisionMask));
    missile.Update(16);
    EXPECT_TRUE(missile.HasFlags(object_flags::kLimitedCollisionMask));
}

// A lifetime of 0 switches the limit off, so 100 updates of 100 ms, ten seconds in all, leave the
// missile live. With a lifetime of 1 ms a single 16 ms step is already past the end.
TEST_F(MissileTest, ALifetimeOfOneExplodesOnTheFirstUpdateAndZeroNever) {
    CMissile& forever = Missile(Vec3(0, 0, 0), 1000.0f, 0);
    for (int i = 0; i < 100; ++i) {
        forever.Update(100);
    }
    EXPECT_EQ(forever.timeBeforeSleep, -1);

    CMissile& brief = Missile(Vec3(0, 0, 0), 1000.0f, 1);
    world.log.clear();
    brief.Update(16);
    EXPECT_EQ(brief.timeBeforeSleep, 0);
    // The whole log is compared, so the effect must come before the two sounds, and no hit may
    // appear: the launcher is 5000 units off and no object here was given a combat component.
    const TestLog expected = {
        "effects.Spawn visual combat_machine_explosive at (0,0,0)",
        "sound.Play ev_sfx_explosion_generic at (0,0,0) event '' 1 1",
        "sound.Play ev_sfx_explosion_echo_generic at (0,0,0) event '' 1 1",
    };
    EXPECT_EQ(world.log, expected);
    EXPECT_EQ(brief.motion->GetSpeed(), 0.0f);
}

TEST_F(MissileTest, TouchingItsLauncherOrAProjectileKeepsItFlyingAnythingElseSetsItOff) {
    CMissile& missile = Missile(Vec3(0, 0, 0), 1000.0f, 0, 100.0f);
    CMissile& other = Missile(Vec3(0, 100, 0), 1000.0f);
    // The contact stays switched on throughout the loop; just the touched id changes, so it is the
    // identity of the object that keeps the missile flying.
    missile.motion->side.hit = true;
    for (const int32_t touched : {launcher->id, other.id}) {
        missile.motion->side.objectId = touched;
        missile.Update(16);
        EXPECT_EQ(missile.timeBeforeSleep, -1) << touched;
    }
    // Something else 400 away: the blast grows to reach it.
    CGameObject* wall = world.Target(Vec3(0, 400, 0), 10.0f);
    missile.motion->side.objectId = wall->id;
    missile.Update(16);
    EXPECT_EQ(missile.timeBeforeSleep, 0);
    // The new radius is the distance between the two positions, 400. The wall's half-width of 10
    // is not subtracted, and the launch radius of 100 no longer applies.
    EXPECT_FLOAT_EQ(missile.explosionRadius, 400.0f);

    // An object contact without an object, or the ground, sets it off.
    CMissile& blind = Missile(Vec3(0, 0, 0), 1000.0f);
    blind.motion->side.hit = true;
    blind.Update(16);
    EXPECT_EQ(blind.timeBeforeSleep, 0);
    // Each contact case needs a new missile, because one that has gone off already reads 0 and
    // would prove nothing.
    CMissile& grounded = Missile(Vec3(0, 0, 0), 1000.0f);
    grounded.motion->ground.hit = true;
    grounded.Update(16);
    EXPECT_EQ(grounded.timeBeforeSleep, 0);
}

// Every spared object except the far one stands inside the radius of 300 and has a combat
// component, so its absence from the log comes from the rule being tested and not from distance or
// a missing component.
TEST_F(MissileTest, AreaDamageSparesTheDeadTheDodgingTheAttackerAndItself) {
    CGameObject* alive = world.Target(Vec3(100, 0, 0), 10.0f);
    CGameObject* dead = world.Target(Vec3(-100, 0, 0), 10.0f);
    CGameObject* dodger = world.Target(Vec3(0, 100, 0), 10.0f);
    CGameObject* enemy = world.Target(Vec3(0, -100, 0), 10.0f, HitLogger::kEnemyTypeId);
    CGameObject* far = world.Target(Vec3(900, 0, 0), 10.0f);
    world.GiveCombat(*alive, 50);
    world.GiveCombat(*dead, 0);
    world.GiveCombat(*dodger, 50).dodging = 1;
    // The enemy already has an opponent before the blast, which the end of the test needs in order
    // to see that the hit does not replace it.
    world.GiveCombat(*enemy, 50).SetTarget(far);
    world.GiveCombat(*far, 50);
    world.GiveCombat(*launcher, 50);
    // Brings the attacker to about 70.7 units from the blast, well within reach.
    launcher->MoveTo(Vec3(50, 50, 0));
    CMissile& missile = Missile(Vec3(0, 0, 0), 1000.0f, 0, 300.0f);
    // A box and a combat component make the missile a possible victim of its own explosion.
    missile.SetSceneNode(SceneNodeRef(new BoxNode(aabbox3df(-5, -5, -5, 5, 5, 5))));
    world.GiveCombat(missile, 50);
    world.log.clear();
    missile.Explode();
    std::vector<std::string> hits;
    for (const std::string& line : world.log) {
        if (line.rfind("combat.ApplyHit", 0) == 0) {
            hits.push_back(line);
        }
    }
    // The damage of 30 comes from the helper's hit record. The logged radius is the record's
    // areaRadius, which the helper leaves alone; the blast radius of 300 travels separately
    // through SetParameters.
    std::vector<std::string> expected = {
        "combat.ApplyHit " + std::to_string(alive->id) + " damage 30 radius 0 at (0,0,0)",
        "combat.ApplyHit " + std::to_string(enemy->id) + " damage 30 radius 0 at (0,0,0)",
    };
    // Both lists are sorted so that the test does not depend on the order in which the blast
    // visits its victims.
    std::sort(hits.begin(), hits.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hits, expected);
    // The enemy went on fighting whom it fought before the blast.
    EXPECT_EQ(enemy->combat->GetTarget(), far);
    // Unlike the enemy, this victim had no target set beforehand, and the hit leaves it targeting
    // the attacker.
    EXPECT_EQ(alive->combat->GetTarget(), launcher);
}

TEST_F(MissileTest, ThePassBySoundStartsNearTheHeroOnceAndFollowsTheMissile) {
    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("projectile_passby_dis").SetFloat(FixedString128("dis"), 20.0f);
    // The table has to be in place before the missile is made, because the distance is already
    // taken over by the time the helper returns.
    settings.AdoptTable("SoundSettings", std::move(table));
    world.Create(object_type::kPlayer, Vec3(0, 0, 0));
    CMissile& missile = Missile(Vec3(0, -2500, 0), 1000.0f);
    // The setting is in metres while positions are in units of a hundredth of that: 2500 units are
    // 25 m, beyond 20, and 1900 units are 19 m, within it.
    EXPECT_FLOAT_EQ(missile.passBy.distance, 20.0f);
    world.log.clear();
    missile.Update(16);  // 25 m away
    missile.MoveTo(Vec3(0, -1900, 0));
    missile.Update(16);  // 19 m: starts
    missile.MoveTo(Vec3(0, -1800, 0));
    missile.Update(16);  // follows
    // The single Play line shows that the third update did not start the sound again but moved the
    // one already playing, whose handle is 1.
    const TestLog expected = {
        "sound.Play sfx_npc_missile_by at (0,-1900,0) event '' 1 0",
        "sound.SetPosition 1 (0,-1800,0)",
    };
    EXPECT_EQ(world.log, expected);
    world.log.clear();
    // Destroying the missile must also stop its sound, or it would go on playing with nothing left
    // to follow.
    world.manager->DestroyObject(missile.id);
    EXPECT_EQ(world.log, TestLog{"sound.Stop 1"});
}

// No settings manager is created here, so Launch leaves the distance at the value each class
// starts with, 0 for the missile and 10 for the ball.
TEST_F(MissileTest, WithoutThePassBySettingTheDistanceStaysAsConstructed) {
    CMissile& missile = Missile(Vec3(0, 0, 0), 1000.0f);
    EXPECT_EQ(missile.passBy.distance, 0.0f);
    CElectricBall ball;
    ball.Launch(HitRecord(), nullptr);
    EXPECT_EQ(ball.passBy.distance, 10.0f);
}

// Derives from the missile fixture to reuse its world, its launcher and its log search.
class ElectricBallTest : public MissileTest {
protected:
    // Sets the delay, lifetime, sounds and effect before Launch. The blast radius comes from the
    // hit record's areaRadius, unlike the missile's, which comes from the launch parameters. The
    // sounds are one string with names separated by '|'.
    CElectricBall& Ball(const Vec3& at, int32_t delayMs, int32_t lifetimeMs,
                        const std::string& sounds) {
        auto* ball = static_cast<CElectricBall*>(world.Create(CElectricBall::kTypeId, at));
        world.GiveMotion(*ball, Vec3(0, 1, 0), 500.0f);
        ball->startDelayMs = delayMs;
        ball->lifetimeMs = lifetimeMs;
        ball->impactSounds = sounds;
        ball->impactEffect = "eball_hit";
        HitRecord record;
        record.damage = 7;
        record.areaRadius = 250.0f;
        record.attackerId = launcher->id;
        ball->Launch(record, nullptr);
        return *ball;
    }
};

// Five updates of 100 ms use up the 500 ms delay exactly, and even the fifth does nothing although
// a contact is set from the start. The sixth update is the first to act on it. The hero stands at
// the same spot, so a pass-by sound would show up in the log if the delay did not hold it back.
TEST_F(ElectricBallTest, WaitsOutItsDelayWithoutCollidingOrSounding) {
    world.Create(object_type::kPlayer, Vec3(0, 0, 0));
    CElectricBall& ball = Ball(Vec3(0, 0, 0), 500, 0, "a|b");
    EXPECT_FLOAT_EQ(ball.explosionRadius, 250.0f);
    ball.motion->side.hit = true;
    world.log.clear();
    for (int i = 0; i < 5; ++i) {
        ball.Update(100);
    }
    EXPECT_TRUE(world.log.empty());
    EXPECT_EQ(ball.timeBeforeSleep, -1);
    ball.Update(100);
    EXPECT_EQ(ball.timeBeforeSleep, 0);
    // The trailing " at" makes the match cover the whole sound name, not just names beginning with
    // a.
    EXPECT_TRUE(Logged("sound.Play a at"));
}

TEST_F(ElectricBallTest, PlaysItsImpactSoundsInOrderAndDamagesOnlyPlayerTargets) {
    CGameObject* targetable = world.Target(Vec3(100, 0, 0), 10.0f);
    CGameObject* plain = world.Target(Vec3(-100, 0, 0), 10.0f);
    world.GiveCombat(*targetable, 20);
    world.GiveCombat(*plain, 20);
    // The two candidates differ in this flag but not in distance or hit points, so it alone
    // decides which of them is damaged.
    targetable->SetFlags(object_flags::kPlayerTarget, true);
    CElectricBall& ball = Ball(Vec3(0, 0, 0), 0, 0, "a|b");
    world.log.clear();
    ball.Explode();
    const TestLog expected = {
        "effects.Spawn visual eball_hit at (0,0,0)",
        "combat.ApplyHit " + std::to_string(targetable->id) + " damage 7 radius 250 at (0,0,0)",
        "sound.Play a at (0,0,0) event '' 1 1",
        "sound.Play b at (0,0,0) event '' 1 1",
    };
    EXPECT_EQ(world.log, expected);

    // An empty sound list and an empty effect name must log nothing at all. The first blast left
    // the targetable object 20 - 7 = 13 hit points, so it is still alive to take this one.
    CElectricBall& quiet = Ball(Vec3(0, 0, 0), 0, 0, "");
    quiet.impactEffect.clear();
    world.log.clear();
    quiet.Explode();
    EXPECT_EQ(world.log.size(), 1u);  // the targetable object's hit, nothing else
}

// After 30 ms the ball still has 20 ms of its 50 left; the second step takes it to 60 and ends it.
// A missile explodes when its lifetime runs out, whereas the ball ends without effect or impact
// sound.
TEST_F(ElectricBallTest, ItsLifetimeEndsItWithoutAnExplosion) {
    CElectricBall& ball = Ball(Vec3(0, 0, 0), 0, 50, "a");
    world.log.clear();
    ball.Update(30);
    EXPECT_EQ(ball.timeBeforeSleep, -1);
    ball.Update(30);
    EXPECT_EQ(ball.timeBeforeSleep, 0);
    EXPECT_FALSE(Logged("sound.Play a"));
    EXPECT_FALSE(Logged("effects.Spawn"));
}

// A missile fired at a car driving past, the frames stepped by a stand-in
// for the physics step (each moves by its velocity), traced and compared
// with the golden trace tests/data/missile_hit.trace.
class LoggedCar : public CNpcCar {
public:
    // Keeps a reference to the log, so the log must outlive the car. It does here, because both
    // belong to the same world.
    LoggedCar(int32_t typeId, TestLog& log) : CNpcCar(typeId), log(log) {}
    // Logs without passing the hit on to CNpcCar, so none of the car's own reactions to a hit
    // enter the trace.
    void ReceiveHit(const HitRecord& hit) override {
        log.push_back("car.ReceiveHit damage " + std::to_string(hit.damage));
    }
    TestLog& log;
};

TEST(MissileScenario, AMissileHit) {
    ProjectileWorld world;
    // Replaces the factory that ProjectileWorld installed, so the HitLogger ids are handled by
    // MakeObjectOfType in this test and hits are logged through the car.
    world.manager->SetFactory([&world](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        if (typeId == kCarType) {
            return std::make_unique<LoggedCar>(typeId, world.log);
        }
        return MakeObjectOfType(typeId);
    });
    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("projectile_passby_dis").SetFloat(FixedString128("dis"), 15.0f);
    settings.AdoptTable("SoundSettings", std::move(table));

    CGameObject* hero = world.Create(object_type::kPlayer, Vec3(-1500, -1000, 0));
    CGameObject* enemy = world.Target(Vec3(0, -4000, 0), 50.0f);
    auto* car = dynamic_cast<CNpcCar*>(world.Create(kCarType, Vec3(-3000, 0, 0)));
    car->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 0);
    // The speed is given twice because two readers use it: homing leads the car by this field,
    // while the movement step below uses the motion component's velocity. The two must agree or
    // the lead would be wrong.
    car->speed = 1200.0f;
    world.GiveMotion(*car, Vec3(1, 0, 0), 1200.0f);

    auto* missile = static_cast<CMissile*>(world.Create(CMissile::kTypeId, Vec3()));
    world.GiveMotion(*missile, Vec3(0, 1, 0), 0.0f);
    missile->SetSceneNode(SceneNodeRef(new BoxNode(aabbox3df(-20, -20, -20, 20, 20, 20))));
    HitRecord record;
    record.damage = 40;
    record.attackerId = enemy->id;
    missile->Launch(record, nullptr);
    MissileLaunchRecord parameters;
    parameters.radius = 300;
    parameters.speed = 2500;
    // Longer than the loop can run, 60 frames of 50 ms being 3000 ms, so the missile cannot end by
    // its lifetime here.
    parameters.lifetimeMs = 5000;
    missile->SetParameters(parameters);
    missile->AttachSmokeTrail();
    missile->SetPlacement(Vec3(0, -3900, 100));
    missile->HomeAndHit(car->id);

    std::vector<std::string> trace;
    // Adds a header and, indented beneath it, everything logged since the previous call, then
    // empties the log so that each block holds the events of its own frame.
    auto take = [&](const std::string& header) {
        trace.push_back(header);
        for (const std::string& line : world.log) {
            trace.push_back("  " + line);
        }
        world.log.clear();
    };
    take("launch");
    constexpr int32_t kFrameMs = 50;
    char line[160];
    for (int frame = 1; frame <= 60 && missile->timeBeforeSleep != 0; ++frame) {
        // The objects update, then the physics step moves them.
        missile->Update(kFrameMs);
        // One frame is 0.05 s, so the car covers 60 units and the missile at full speed 125.
        const float seconds = kFrameMs / 1000.0f;
        for (CGameObject* mover :
             {static_cast<CGameObject*>(car), static_cast<CGameObject*>(missile)}) {
            mover->MoveTo(mover->position + mover->motion->GetVelocity() * seconds);
        }
        // Rounding to whole units and three decimals keeps most tiny floating-point differences
        // out of the text comparison, and snprintf cuts off a line that would not fit the buffer.
        std::snprintf(line, sizeof(line),
                      "frame %d missile (%.0f,%.0f,%.0f) heading (%.3f,%.3f,%.3f)", frame,
                      missile->position.x, missile->position.y, missile->position.z,
                      missile->motion->GetMoveDirection().x, missile->motion->GetMoveDirection().y,
                      missile->motion->GetMoveDirection().z);
        take(line);
    }
    // The first number separates a flight that ended by itself, 1, from one stopped by the frame
    // limit, 0.
    std::snprintf(line, sizeof(line), "ended %d, car at (%.0f,%.0f,%.0f), hero at (%.0f,%.0f,%.0f)",
                  missile->timeBeforeSleep == 0 ? 1 : 0, car->position.x, car->position.y,
                  car->position.z, hero->position.x, hero->position.y, hero->position.z);
    take(line);

    std::string actual;
    for (const std::string& text : trace) {
        actual += text + "\n";
    }
    // Binary mode keeps line ends as they are, so the comparison is byte for byte. If the file
    // cannot be opened, the golden text stays empty and the test fails instead of passing
    // unnoticed.
    std::ifstream in(KQ_PROJECTILE_TEST_DATA "/missile_hit.trace", std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    // The golden trace changes only by hand: on a difference this run's
    // trace is written beside the test's temporary files.
    if (actual != golden.str()) {
        const std::string path = ::testing::TempDir() + "missile_hit.trace.actual";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the failure message points to it.
        std::ofstream(path, std::ios::binary) << actual;
        ADD_FAILURE() << "The missile's run differs from tests/data/missile_hit.trace; this "
                         "run's trace is in "
                      << path;
    }
}

}  // namespace
