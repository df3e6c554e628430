/*
 * Takes a skill projectile from Launch through its stages to its end, using cast items and stage
 * records that the tests write into their own tables. Launch finds the cast item, which names the
 * first stage; each later stage comes from the nextStageId of the one before. A stage is marked
 * done in one Update, while its end action and the change of stage wait for the next, which is why
 * many tests update twice. Tables and number constants must be in place before Launch. Results are
 * read from the projectile, the caster and the world's log.
 */
#include "skill_projectile.h"

#include <gtest/gtest.h>

#include <map>

#include "projectile_doubles.h"

namespace {

using vertix::core::aabbox3df;

// An unknown id gives null, which the projectile has to take as the end of its flight. The records
// sit in std::map, so adding one leaves pointers to the others valid, while assigning to an
// existing id changes that record in place.
class Tables : public IProjectileTables {
public:
    const SkillCastItem* FindCastItem(int32_t id) const override {
        const auto found = items.find(id);
        return found != items.end() ? &found->second : nullptr;
    }
    const ProjectileStageRecord* FindProjectileStage(int32_t id) const override {
        const auto found = stages.find(id);
        return found != stages.end() ? &found->second : nullptr;
    }
    std::map<int32_t, SkillCastItem> items;
    std::map<int32_t, ProjectileStageRecord> stages;
};

class SkillProjectileTest : public ::testing::Test {
protected:
    // Both lookups a launch depends on are filled here: the tables, which the class holds
    // statically, and the number constants in this world's object manager. Tests then overwrite
    // stage 1 or add items before they launch.
    SkillProjectileTest() {
        CSkillProjectile::SetTables(&tables);
        SetConstants(4, 5, 100, 1, 1);
        caster = world.Target(Vec3(0, 0, 0), 50.0f);
        target = world.Target(Vec3(0, -2000, 0), 50.0f);
        // One straight stage that lasts until something else ends it.
        ProjectileStageRecord straight;
        straight.motionMode = 1;
        straight.speed = 1000.0f;
        straight.damage = 9;
        straight.areaRadius = 100.0f;
        tables.stages[1] = straight;
        SkillCastItem item;
        item.stageId = 1;
        tables.items[1] = item;
    }
    // The class keeps the pointer beyond a single test, and the tables die with the fixture, so it
    // is cleared to avoid leaving it dangling.
    ~SkillProjectileTest() override { CSkillProjectile::SetTables(nullptr); }

    // Number 16 divides the distance for target offsets, 17 divides it for offsets along the line,
    // 18 is the length of a launch offset, and 20 and 21 weigh the old and the new course in
    // homing. The list is cleared first, so a second call replaces the values instead of adding
    // duplicates.
    void SetConstants(int32_t c16, int32_t c17, int32_t c18, int32_t c20, int32_t c21) {
        std::vector<ObjectNumber>& numbers = world.manager->Numbers();
        numbers.clear();
        for (const auto& [key, value] :
             std::map<int32_t, int32_t>{{16, c16}, {17, c17}, {18, c18}, {20, c20}, {21, c21}}) {
            ObjectNumber number;
            number.id = key;
            number.value = value;
            numbers.push_back(number);
        }
    }

    // The projectile needs its motion before Launch. It starts at rest, facing (0,-1,0), and the
    // stage supplies the speed; left and right in the offset tests are measured from this facing.
    CSkillProjectile& Projectile() {
        auto* projectile =
            static_cast<CSkillProjectile*>(world.Create(CSkillProjectile::kTypeId, Vec3()));
        world.GiveMotion(*projectile, Vec3(0, -1, 0), 0.0f);
        return *projectile;
    }

    CSkillProjectile& Launched(int32_t item, const Vec3& point) {
        CSkillProjectile& projectile = Projectile();
        projectile.Launch(item, caster, target, point);
        return projectile;
    }

    ProjectileWorld world;
    Tables tables;
    CGameObject* caster = nullptr;
    CGameObject* target = nullptr;
};

// Bad constants end a launch even if its item would not use them: item 1 sets no offset codes and
// its stage flies straight, yet a zero divisor or weights of 2 + -2 = 0 stop it. Number 18 is only
// multiplied, so 0 merely means no offset.
TEST_F(SkillProjectileTest, LaunchesThatCannotFlyEndAtOnce) {
    SkillCastItem none;
    tables.items[2] = none;  // stage id 0
    ProjectileStageRecord tracking;
    tracking.targetMode = 3;
    tables.stages[3] = tracking;
    SkillCastItem tracked;
    tracked.stageId = 3;
    tables.items[3] = tracked;
    // Gives the reserved id a usable item, so the launch is seen to end because of the id and not
    // because the lookup failed.
    tables.items[CSkillProjectile::kNoCastItem] = tables.items[1];

    struct Case {
        const char* name;
        int32_t item;
        bool withCaster;
        bool withTarget;
        int32_t constants[5];
        bool ends;
    };
    const Case cases[] = {
        {"a plain launch", 1, true, false, {4, 5, 100, 1, 1}, false},
        {"cast item 23 means none",
         CSkillProjectile::kNoCastItem,
         true,
         true,
         {4, 5, 100, 1, 1},
         true},
        {"an unknown cast item", 99, true, true, {4, 5, 100, 1, 1}, true},
        {"no caster", 1, false, true, {4, 5, 100, 1, 1}, true},
        {"a cast item without a stage", 2, true, true, {4, 5, 100, 1, 1}, true},
        {"tracking without a target", 3, true, false, {4, 5, 100, 1, 1}, true},
        {"tracking a target", 3, true, true, {4, 5, 100, 1, 1}, false},
        {"target offset divisor 0", 1, true, true, {0, 5, 100, 1, 1}, true},
        {"along-line divisor 0", 1, true, true, {4, 0, 100, 1, 1}, true},
        {"homing weights adding up to 0", 1, true, true, {4, 5, 100, 2, -2}, true},
        {"launch offset distance 0 is harmless", 1, true, true, {4, 5, 0, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SetConstants(c.constants[0], c.constants[1], c.constants[2], c.constants[3],
                     c.constants[4]);
        CSkillProjectile& projectile = Projectile();
        projectile.Launch(c.item, c.withCaster ? caster : nullptr, c.withTarget ? target : nullptr,
                          Vec3(0, -1000, 0));
        EXPECT_EQ(projectile.IsEnded(), c.ends) << c.name;
    }
}

TEST_F(SkillProjectileTest, LaunchCodesMirrorEachOtherAndTargetCodesAreSeenFromTheTarget) {
    // The projectile starts at the caster facing (0,-1,0): its left is +x.
    // k = 100; L = 1000 / 4; D = 1000 / 5.
    struct Case {
        const char* name;
        int32_t launch, forward, targetCode, along;
        Vec3 position;
        Vec3 point;
    };
    // About 99.985: the diagonal is lengthened by 1.414, so a diagonal code moves nearly the full
    // 100 along both axes and not 70.7. The tolerance of 0.01 is tight enough to tell this from
    // exactly 100.
    const float d = 1.414f * 100.0f * 0.70710678f;
    // Forward codes move by twice the launch distance, 2 * 100 = 200, ahead or back. Sideways
    // target codes shift the point by 250, and the target looks back at the projectile, so its
    // left is the projectile's right. Along the line the point goes to 1000 + 200 or 1000 - 200.
    // Code 10 lifts it the whole distance of 1000 above the caster.
    const Case cases[] = {
        {"launch 1: left", 1, 0, 0, 0, {100, 0, 0}, {0, -1000, 0}},
        {"launch 5: right", 5, 0, 0, 0, {-100, 0, 0}, {0, -1000, 0}},
        {"launch 3: up", 3, 0, 0, 0, {0, 0, 100}, {0, -1000, 0}},
        {"launch 2: left and up", 2, 0, 0, 0, {d, 0, d}, {0, -1000, 0}},
        {"launch 8: left and down", 8, 0, 0, 0, {d, 0, -d}, {0, -1000, 0}},
        {"launch 11: nothing", 11, 0, 0, 0, {0, 0, 0}, {0, -1000, 0}},
        {"forward 1", 0, 1, 0, 0, {0, -200, 0}, {0, -1000, 0}},
        {"forward 2", 0, 2, 0, 0, {0, 200, 0}, {0, -1000, 0}},
        {"target 1: the projectile's right", 0, 0, 1, 0, {0, 0, 0}, {-250, -1000, 0}},
        {"target 5: the projectile's left", 0, 0, 5, 0, {0, 0, 0}, {250, -1000, 0}},
        {"target 7: down", 0, 0, 7, 0, {0, 0, 0}, {0, -1000, -250}},
        {"target 10: above the caster", 0, 0, 10, 0, {0, 0, 0}, {0, 0, 1000}},
        {"along 2: farther", 0, 0, 0, 2, {0, 0, 0}, {0, -1200, 0}},
        {"along 1: nearer", 0, 0, 0, 1, {0, 0, 0}, {0, -800, 0}},
    };
    for (const Case& c : cases) {
        SkillCastItem item;
        item.stageId = 1;
        item.launchOffset = c.launch;
        item.forwardOffset = c.forward;
        item.targetOffset = c.targetCode;
        item.alongLineOffset = c.along;
        tables.items[5] = item;
        CSkillProjectile& projectile = Projectile();
        projectile.Launch(5, caster, nullptr, Vec3(0, -1000, 0));
        ASSERT_FALSE(projectile.IsEnded()) << c.name;
        for (int axis = 0; axis < 3; ++axis) {
            // Compared axis by axis, since the rounding in the diagonal offsets would fail an
            // exact comparison of vectors.
            const float got[3] = {projectile.position.x, projectile.position.y,
                                  projectile.position.z};
            const float want[3] = {c.position.x, c.position.y, c.position.z};
            const float gotPoint[3] = {projectile.targetPoint.x, projectile.targetPoint.y,
                                       projectile.targetPoint.z};
            const float wantPoint[3] = {c.point.x, c.point.y, c.point.z};
            EXPECT_NEAR(got[axis], want[axis], 0.01f) << c.name << " axis " << axis;
            EXPECT_NEAR(gotPoint[axis], wantPoint[axis], 0.01f) << c.name << " axis " << axis;
        }
        // The home position is taken after the launch offsets are applied, so it is not simply the
        // caster's place.
        EXPECT_EQ(projectile.homePosition, projectile.position) << c.name;
        // Each code is applied once.
        EXPECT_EQ(projectile.launchOffset, 0);
        EXPECT_EQ(projectile.targetOffset, 0);
        EXPECT_EQ(projectile.alongLineOffset, 0);
    }
}

// Stage 1 ends by time and stage 2 by reaching its point. Hiding and showing the caster marks the
// moments when the start and end actions run.
TEST_F(SkillProjectileTest, WalksItsStagesRunningEachEndActionAtTheNextUpdate) {
    ProjectileStageRecord first = tables.stages[1];
    first.durationMs = 100;
    first.nextStageId = 2;
    first.startAction = 3;  // hide the caster
    first.endAction = 1;    // show it again
    tables.stages[1] = first;
    ProjectileStageRecord second;
    // Mode 2 flies to the target point and stops there. The stage has no duration, so arriving is
    // what finishes it.
    second.motionMode = 2;
    second.speed = 500.0f;
    second.damage = 4;
    second.endAction = 9;  // both onto the target point
    tables.stages[2] = second;
    CSkillProjectile& projectile = Launched(1, Vec3(0, -1000, 0));
    EXPECT_FALSE(caster->HasFlags(object_flags::kVisible));
    EXPECT_EQ(projectile.hitRecord.damage, 9);
    EXPECT_EQ(projectile.hitRecord.attackerId, caster->id);

    projectile.Update(60);
    // 60 + 60 = 120 passes the 100 ms. The caster is still hidden after this call, which shows
    // that the end action has not run yet.
    projectile.Update(60);  // the duration runs out: the stage is done
    EXPECT_TRUE(projectile.stageDone);
    EXPECT_FALSE(caster->HasFlags(object_flags::kVisible));
    projectile.Update(10);  // the end action, then stage 2
    EXPECT_TRUE(caster->HasFlags(object_flags::kVisible));
    EXPECT_EQ(projectile.stageId, 2);
    // The hit record is filled again from the new stage; the attacker has to survive that.
    EXPECT_EQ(projectile.hitRecord.damage, 4);
    EXPECT_EQ(projectile.hitRecord.attackerId, caster->id);
    EXPECT_FLOAT_EQ(projectile.motion->GetSpeed(), 500.0f);

    // Overshooting the point between two frames puts it back onto the point.
    projectile.MoveTo(Vec3(0, -1300, 0));
    projectile.Update(10);
    EXPECT_EQ(projectile.position, Vec3(0, -1000, 0));
    EXPECT_EQ(projectile.motion->GetSpeed(), 0.0f);
    EXPECT_FALSE(projectile.IsEnded());
    projectile.Update(10);  // end action 9, then no next stage
    EXPECT_TRUE(projectile.IsEnded());
    EXPECT_EQ(caster->position, Vec3(0, -1000, 0));
}

TEST_F(SkillProjectileTest, ANextStageMissingFromTheTableEndsTheProjectile) {
    ProjectileStageRecord stage = tables.stages[1];
    stage.durationMs = 10;
    stage.nextStageId = 77;
    tables.stages[1] = stage;
    CSkillProjectile& projectile = Launched(1, Vec3(0, -1000, 0));
    // 20 ms exceeds the duration of 10, but this call only marks the stage as done. Stage 77 is
    // looked up in the next one, and the failed lookup ends the flight.
    projectile.Update(20);
    EXPECT_FALSE(projectile.IsEnded());
    projectile.Update(20);
    EXPECT_TRUE(projectile.IsEnded());
}

// Mode 1 ignores the target point: the projectile passes y = -1000 early on and goes to -20000
// over 10000 ms. With no duration, scaling or contact set, nothing marks the stage as done.
TEST_F(SkillProjectileTest, AStageWithNothingToEndItFliesOn) {
    CSkillProjectile& projectile = Launched(1, Vec3(0, -1000, 0));
    for (int i = 0; i < 200; ++i) {
        // The test moves the projectile itself, as Update leaves its position alone in straight
        // flight.
        projectile.MoveTo(projectile.position + Vec3(0, -100, 0));
        projectile.Update(50);
    }
    EXPECT_FALSE(projectile.stageDone);
    EXPECT_FALSE(projectile.IsEnded());
}

// The rate is (3 - 1) / (200 - 0) = 0.01 per ms, so 100 ms give a scale of 1 + 1 = 2 and a radius
// of 100 * 2 = 200. After 250 ms the sum would be 3.5, but the scale is held at 3.
TEST_F(SkillProjectileTest, ScalingGrowsTheRadiusAndEqualTimesJumpToTheEndScale) {
    ProjectileStageRecord growing = tables.stages[1];
    growing.scaling = true;
    growing.scaleStartMs = 0;
    growing.scaleEndMs = 200;
    growing.endScale = 3.0f;
    tables.stages[1] = growing;
    CSkillProjectile& projectile = Launched(1, Vec3(0, -1000, 0));
    EXPECT_FLOAT_EQ(projectile.scaleRate, 0.01f);
    projectile.Update(100);
    EXPECT_FLOAT_EQ(projectile.currentScale, 2.0f);
    EXPECT_FLOAT_EQ(projectile.hitRecord.areaRadius, 200.0f);
    EXPECT_EQ(projectile.scale, Vec3(2.0f, 2.0f, 2.0f));
    projectile.Update(150);  // past the end time: the end scale, and the stage ends
    EXPECT_FLOAT_EQ(projectile.currentScale, 3.0f);
    EXPECT_TRUE(projectile.stageDone);

    // Equal start and end times would divide by zero, so the rate is 0 and the scale waits at 1.
    // The end time itself does not count as past: nothing happens at 100 ms, and the jump to 5
    // comes at 101.
    ProjectileStageRecord jump = growing;
    jump.scaleStartMs = 100;
    jump.scaleEndMs = 100;
    jump.endScale = 5.0f;
    tables.stages[1] = jump;
    CSkillProjectile& jumping = Launched(1, Vec3(0, -1000, 0));
    EXPECT_EQ(jumping.scaleRate, 0.0f);
    jumping.Update(100);
    EXPECT_FLOAT_EQ(jumping.currentScale, 1.0f);
    EXPECT_FALSE(jumping.stageDone);
    jumping.Update(1);
    EXPECT_FLOAT_EQ(jumping.currentScale, 5.0f);
    EXPECT_TRUE(jumping.stageDone);
}

TEST_F(SkillProjectileTest, TouchingTheCasterKeepsAContactStageAnythingElseEndsIt) {
    // A hero is needed for the pass-by sound, which depends on how near he is.
    world.Create(object_type::kPlayer, Vec3(0, -300, 0));
    ProjectileStageRecord touchy = tables.stages[1];
    touchy.contactSensitive = true;
    // The bar separates two sounds, and a contact plays both.
    touchy.contactSounds = "x|y";
    touchy.passBySound = "whoosh";
    tables.stages[1] = touchy;
    CSkillProjectile& projectile = Launched(1, Vec3(0, -1000, 0));
    // A contact stage raises both collision flags as soon as it is entered, before the first
    // Update.
    EXPECT_TRUE(projectile.HasFlags(object_flags::kOwnCollisionMask));
    EXPECT_TRUE(projectile.HasFlags(object_flags::kOwnCollisionGroup));
    world.log.clear();
    projectile.Update(10);  // the hero is 3 m away: the pass-by sound starts
    projectile.motion->side.hit = true;
    // Contact with the caster still plays the contact sounds and silences the pass-by sound; only
    // the end of the stage is held back. The log therefore shows x and y twice, once for the
    // caster and once for the target.
    projectile.motion->side.objectId = caster->id;
    projectile.Update(10);
    EXPECT_FALSE(projectile.stageDone);
    projectile.motion->side.objectId = target->id;
    projectile.Update(10);
    EXPECT_TRUE(projectile.stageDone);
    const TestLog expected = {
        "sound.Play whoosh at (0,0,0) event '' 1 0",
        "sound.SetPosition 1 (0,0,0)",
        // Contact stops the pass-by sound for good: it never plays again.
        "sound.Stop 1",
        "sound.Play x at (0,0,0) event '' 1 1",
        "sound.Play y at (0,0,0) event '' 1 1",
        "sound.Play x at (0,0,0) event '' 1 1",
        "sound.Play y at (0,0,0) event '' 1 1",
    };
    EXPECT_EQ(world.log, expected);
}

TEST_F(SkillProjectileTest, HomingBlendsItsCourseAndEndsTheStageWhenTheTargetIsGone) {
    ProjectileStageRecord homing = tables.stages[1];
    homing.motionMode = 3;
    homing.targetMode = 3;
    tables.stages[1] = homing;
    SetConstants(4, 5, 100, 1, 3);
    // The given point is the origin, but target mode 3 takes the target's own place instead.
    CSkillProjectile& projectile = Launched(1, Vec3());
    // Launched straight at the target (0,-2000,0); the target moves aside.
    target->MoveTo(Vec3(2000, 0, 0));
    projectile.Update(10);
    // (1 × (0,-1,0) + 3 × (1,0,0)) / 4, stored unit length.
    const Vec3 expected = Vec3(0.75f, -0.25f, 0.0f).normalize();
    EXPECT_NEAR(projectile.motion->GetMoveDirection().x, expected.x, 1e-5f);
    EXPECT_NEAR(projectile.motion->GetMoveDirection().y, expected.y, 1e-5f);
    EXPECT_EQ(projectile.targetPoint, Vec3(2000, 0, 0));
    // Homing has nothing left to steer by once the target is gone, so the stage is done, whereas a
    // riding stage goes on.
    world.manager->DestroyObject(target->id);
    projectile.Update(10);
    EXPECT_TRUE(projectile.stageDone);
}

TEST_F(SkillProjectileTest, RidingTheTargetFallsBackToTheTargetPoint) {
    ProjectileStageRecord riding = tables.stages[1];
    // Mode 4 puts the projectile onto the target at each update. Unlike homing, it does not
    // refresh the target point, so the fallback is (0,-2000,0) and not the last place seen,
    // (300,-2000,0).
    riding.motionMode = 4;
    riding.targetMode = 3;
    tables.stages[1] = riding;
    CSkillProjectile& projectile = Launched(1, Vec3());
    target->MoveTo(Vec3(300, -2000, 0));
    projectile.Update(10);
    EXPECT_EQ(projectile.position, Vec3(300, -2000, 0));
    world.manager->DestroyObject(target->id);
    projectile.Update(10);
    // The target point taken at launch: the target's place then.
    EXPECT_EQ(projectile.position, Vec3(0, -2000, 0));
    EXPECT_FALSE(projectile.stageDone);
}

TEST_F(SkillProjectileTest, CasterActionsFollowTheirTable) {
    // The projectile starts 100 to the caster's right (launch code 5) and
    // aims at (0,-1000,0).
    struct Case {
        int32_t code;
        bool visible;   // the caster starts hidden
        Vec3 casterAt;  // where the caster ends up
        bool stopsAndJumps;
        const char* logged;  // a line the action logs, or null
    };
    // Code 4 shows the caster and brings it to the projectile at (-100,0,0). Codes 5 and 7 halt
    // its motion and set its mark point to the target point, but leave it in place. Code 9 moves
    // both onto the target point. Code 6 changes none of the things checked here.
    const Case cases[] = {
        {1, true, {0, 0, 0}, false, nullptr},
        {2, false, {0, 0, 0}, false, "effects.Spawn visual spark on stage_node"},
        {3, false, {0, 0, 0}, false, nullptr},
        {4, true, {-100, 0, 0}, false, nullptr},
        {5, false, {0, 0, 0}, true, nullptr},
        {7, false, {0, 0, 0}, true, nullptr},
        {9, false, {0, -1000, 0}, false, nullptr},
        {6, false, {0, 0, 0}, false, nullptr},
    };
    SkillCastItem item = tables.items[1];
    item.launchOffset = 5;
    tables.items[6] = item;
    for (const Case& c : cases) {
        ProjectileWorld fresh;
        // A new world has its own object manager, so the constants must be copied over; without
        // the divisors the launch would end at once. The tables need no copy, since the class
        // holds them statically.
        fresh.manager->Numbers() = world.manager->Numbers();
        CGameObject* who = fresh.Target(Vec3(0, 0, 0), 50.0f);
        // The caster starts moving and hidden, so that an action which stops or shows it makes a
        // visible difference.
        fresh.GiveMotion(*who, Vec3(1, 0, 0), 300.0f);
        who->SetVisible(false);
        // This copies what the previous case left in stage 1. That does no harm, because the three
        // fields a case changes are set again each time.
        ProjectileStageRecord stage = tables.stages[1];
        stage.startAction = c.code;
        stage.actionEffect = "spark";
        stage.nodeName = "stage_node";
        tables.stages[1] = stage;
        auto* projectile =
            static_cast<CSkillProjectile*>(fresh.Create(CSkillProjectile::kTypeId, Vec3()));
        fresh.GiveMotion(*projectile, Vec3(0, -1, 0), 0.0f);
        // Drops the lines from setting up, so that a match can only come from the launch.
        fresh.log.clear();
        projectile->Launch(6, who, nullptr, Vec3(0, -1000, 0));
        EXPECT_EQ(who->HasFlags(object_flags::kVisible), c.visible) << c.code;
        EXPECT_EQ(who->position, c.casterAt) << c.code;
        EXPECT_EQ(who->motion->GetSpeed() == 0.0f, c.stopsAndJumps) << c.code;
        EXPECT_EQ(who->markPoint == Vec3(0, -1000, 0), c.stopsAndJumps) << c.code;
        if (c.code == 9) {
            EXPECT_EQ(projectile->position, Vec3(0, -1000, 0));
        }
        bool logged = false;
        for (const std::string& line : fresh.log) {
            logged = logged || (c.logged != nullptr && line == c.logged);
        }
        EXPECT_EQ(logged, c.logged != nullptr) << c.code;
    }
}

// The end action 3 would hide the caster. It falls due only after the caster is destroyed, and the
// projectile must skip it and still finish its flight.
TEST_F(SkillProjectileTest, ACasterDeletedInFlightIsNotTouched) {
    ProjectileStageRecord stage = tables.stages[1];
    stage.durationMs = 10;
    stage.endAction = 3;
    tables.stages[1] = stage;
    CSkillProjectile& projectile = Launched(1, Vec3(0, -1000, 0));
    world.manager->DestroyObject(caster->id);
    projectile.Update(20);
    projectile.Update(20);  // the end action finds no caster
    EXPECT_TRUE(projectile.IsEnded());
}

}  // namespace

namespace {

// Stages 1 and 2 share the visual kind, name and node, so the running effect is carried over with
// its handle. Stage 3 differs only in the effect name, and that is enough to replace it.
TEST_F(SkillProjectileTest, AnEffectStageKeepsItsEffectIntoALikeStageAndSwapsItForAnother) {
    ProjectileStageRecord first = tables.stages[1];
    first.visualKind = 2;
    first.visualName = "fx_a";
    first.nodeName = "orb";
    first.durationMs = 10;
    first.nextStageId = 2;
    tables.stages[1] = first;
    ProjectileStageRecord same = first;
    same.nextStageId = 3;
    // Without a duration, stage 2 is ended by its scaling, which grows from 1 to 2 over 10 ms.
    same.durationMs = 0;
    same.scaling = true;
    same.scaleStartMs = 0;
    same.scaleEndMs = 10;
    same.endScale = 2.0f;
    tables.stages[2] = same;
    ProjectileStageRecord other = first;
    other.visualName = "fx_b";
    other.nextStageId = 0;
    tables.stages[3] = other;

    world.log.clear();
    CSkillProjectile& projectile = Launched(1, Vec3(0, -1000, 0));
    // Kept aside because the handle in the projectile is overwritten when the other effect is
    // spawned.
    const EffectHandle firstHandle = projectile.effectHandle;
    const TestLog launched = {"root.addChild orb", "effects.Spawn visual fx_a on orb loop"};
    EXPECT_EQ(world.log, launched);
    projectile.Update(20);
    projectile.Update(5);  // into stage 2: the same effect stays
    EXPECT_EQ(projectile.stageId, 2);
    EXPECT_EQ(projectile.effectHandle, firstHandle);
    world.log.clear();
    projectile.Update(10);  // the scale end time passes: stage 2 is done
    projectile.Update(5);   // hidden, removed, and the other effect spawned
    EXPECT_EQ(projectile.stageId, 3);
    // The old effect is hidden and stopped before the new one appears, so the two do not overlap.
    // The node is added again for the new effect although its name has not changed.
    const TestLog expected = {
        "effects.SetScale visual " + std::to_string(firstHandle) + " 2.000000",
        "effects.SetVisible visual " + std::to_string(firstHandle) + " off",
        "effects.Stop visual " + std::to_string(firstHandle),
        "root.addChild orb",
        "effects.Spawn visual fx_b on orb loop",
    };
    EXPECT_EQ(world.log, expected);
    EXPECT_NE(projectile.effectHandle, firstHandle);
}

}  // namespace
