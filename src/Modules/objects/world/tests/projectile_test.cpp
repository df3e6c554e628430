/*
 * Checks the two geometry helpers behind projectile hits with tables of hand-worked cases, then
 * the life of a line shot. Launch sweeps the first stretch of flight at once, so a shot must have
 * its orientation and motion component beforehand. Each Update sweeps the next stretch and moves
 * the shot if nothing was hit, and ApplyHit later delivers the stored hit record. The shot
 * remembers what it touched by object id, which the tests read back together with the world's log.
 */
#include "projectile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graph_instance.h"
#include "projectile_doubles.h"
#include "sound_throttle.h"
#include "world_geometry.h"

namespace {

using vertix::core::aabbox3df;

// Here entry and exit are fractions of the way from start to end, not distances. Rows that miss
// carry zeros there, which are not compared.
struct SlabCase {
    const char* name;
    Vec3 start;
    Vec3 end;
    bool hits;
    float entry;
    float exit;
};

TEST(IntersectSegmentBox, ClipsTheSegmentAgainstEachSlabInTurn) {
    const aabbox3df box(0.0f, 0.0f, 0.0f, 10.0f, 10.0f, 10.0f);
    // In the first row the segment is 30 long, meets the box after 10 and leaves it after 20,
    // hence 1/3 and 2/3. Touching a face or an edge counts as a hit, and a part that starts or
    // ends inside is clamped to 0 or 1. The row past a corner misses because x enters at 5/8 while
    // y has already left at 3/8, so the two intervals do not overlap.
    const SlabCase cases[] = {
        {"through, along x", {-10, 5, 5}, {20, 5, 5}, true, 1.0f / 3, 2.0f / 3},
        {"through, against x", {20, 5, 5}, {-10, 5, 5}, true, 1.0f / 3, 2.0f / 3},
        {"wholly inside", {2, 2, 2}, {8, 8, 8}, true, 0.0f, 1.0f},
        {"ending on the near face", {-10, 5, 5}, {0, 5, 5}, true, 1.0f, 1.0f},
        {"starting on the far face, leaving", {10, 5, 5}, {20, 5, 5}, true, 0.0f, 0.0f},
        {"parallel, inside the other slabs", {-5, 5, 5}, {15, 5, 5}, true, 0.25f, 0.75f},
        {"parallel, beside the box", {-5, 20, 5}, {15, 20, 5}, false, 0, 0},
        {"grazing the top edge", {-5, 0, 10}, {15, 0, 10}, true, 0.25f, 0.75f},
        {"behind: stops short", {-20, 5, 5}, {-1, 5, 5}, false, 0, 0},
        {"behind: flies away", {-1, 5, 5}, {-20, 5, 5}, false, 0, 0},
        {"past a corner", {-5, 3, 5}, {3, -5, 5}, false, 0, 0},
        {"a point inside", {5, 5, 5}, {5, 5, 5}, true, 0.0f, 1.0f},
        {"a point outside", {15, 5, 5}, {15, 5, 5}, false, 0, 0},
        {"diagonal through a corner region", {-5, -5, -5}, {15, 15, 15}, true, 0.25f, 0.75f},
    };
    for (const SlabCase& c : cases) {
        // The starting value lies outside 0 to 1, so a hit that forgot to write its results would
        // be caught below.
        float entry = -7.0f;
        float exit = -7.0f;
        ASSERT_EQ(IntersectSegmentBox(box, c.start, c.end, entry, exit), c.hits) << c.name;
        if (c.hits) {
            EXPECT_NEAR(entry, c.entry, 1e-6f) << c.name;
            EXPECT_NEAR(exit, c.exit, 1e-6f) << c.name;
        }
    }
}

TEST(SegmentDistance, IsTheGapBetweenTheClampedClosestPoints) {
    struct Case {
        const char* name;
        Vec3 p0, p1, q0, q1;
        float distance;
    };
    // The rows include parallel segments and segments shrunk to a point, where the usual
    // closest-point formula would divide by zero. In the row closest at both ends, the nearest
    // points are (1,0,0) and (4,4,0), 3 and 4 apart along the axes, which gives 5.
    const Case cases[] = {
        {"parallel side by side", {0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {10, 5, 0}, 5.0f},
        {"crossing", {0, 0, 0}, {10, 0, 0}, {5, -5, 0}, {5, 5, 0}, 0.0f},
        {"skew, one above the other", {0, 0, 0}, {10, 0, 0}, {5, -5, 3}, {5, 5, 3}, 3.0f},
        {"closest at both ends", {0, 0, 0}, {1, 0, 0}, {4, 4, 0}, {4, 8, 0}, 5.0f},
        {"on one line, apart", {0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {6, 0, 0}, 3.0f},
        {"two points", {0, 0, 0}, {0, 0, 0}, {3, 4, 0}, {3, 4, 0}, 5.0f},
        {"a point and a segment", {2, 3, 0}, {2, 3, 0}, {0, 0, 0}, {10, 0, 0}, 3.0f},
        {"a segment and a point past its end", {0, 0, 0}, {10, 0, 0}, {13, 4, 0}, {13, 4, 0}, 5.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SegmentDistance(c.p0, c.p1, c.q0, c.q1), c.distance, 1e-4f) << c.name;
        // Swapping the segments must not change the distance, and it tries each degenerate segment
        // in both argument positions.
        EXPECT_NEAR(SegmentDistance(c.q0, c.q1, c.p0, c.p1), c.distance, 1e-4f) << c.name;
    }
}

class LineShotTest : public ::testing::Test {
protected:
    // A shot at `at` flying along +x at `speed`, facing that way.
    CLineShot& Shot(const Vec3& at, float speed) {
        auto* shot = static_cast<CLineShot*>(world.Create(CLineShot::kTypeId, at));
        shot->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 0);
        world.GiveMotion(*shot, Vec3(1, 0, 0), speed);
        return *shot;
    }

    ProjectileWorld world;
};

TEST_F(LineShotTest, TheNearestObjectOnThePathIsHitNotTheFirstBoxEntered) {
    // The far object's big box reaches back over the path before the near
    // object's small one; its position is farther all the same.
    CGameObject* near = world.Target(Vec3(200, 0, 0), 20.0f);
    // This box spans x from 50 to 550 and the near one from 180 to 220, so the path enters the far
    // box first. The choice goes by position instead, 200 against 300.
    CGameObject* far = world.Target(Vec3(300, 0, 0), 250.0f);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    CLineShot& shot = Shot(Vec3(0, 0, 0), 10000.0f);
    shot.Launch(HitRecord(), nullptr);
    EXPECT_TRUE(shot.hit);
    EXPECT_EQ(shot.hitObjectId, near->id);
    // A hit stops the shot.
    EXPECT_EQ(shot.motion->GetSpeed(), 0.0f);
}

TEST_F(LineShotTest, TheFirstSweepCoversThirtyThreeMillisecondsOfFlight) {
    // 10000 units per second reach 330 in 33 ms: the first object lies
    // inside, the second just past.
    CGameObject* reached = world.Target(Vec3(320, 0, 0), 5.0f);
    CLineShot& shot = Shot(Vec3(0, 0, 0), 10000.0f);
    shot.Launch(HitRecord(), nullptr);
    EXPECT_EQ(shot.hitObjectId, reached->id);

    // A separate world is needed, because the object at 320 would stop a second shot before it
    // came near 340. The box here begins at 335, just beyond the 330 covered.
    ProjectileWorld other;
    other.Target(Vec3(340, 0, 0), 5.0f);
    auto* late = static_cast<CLineShot*>(other.Create(CLineShot::kTypeId, Vec3()));
    late->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 0);
    other.GiveMotion(*late, Vec3(1, 0, 0), 10000.0f);
    late->Launch(HitRecord(), nullptr);
    EXPECT_FALSE(late->hit);
}

TEST_F(LineShotTest, NeitherTheHeroNorTheShotItselfNorObjectsBehindAreHit) {
    CGameObject* hero = world.Create(object_type::kPlayer, Vec3(100, 0, 0));
    hero->SetSceneNode(SceneNodeRef(new BoxNode(aabbox3df(-50, -50, -50, 50, 50, 50))));
    // This box spans x from -600 to 400 and so encloses the whole path. A box test alone would
    // report a hit; the object is passed over because its position lies behind the shot.
    world.Target(Vec3(-100, 0, 0), 500.0f);  // behind, box reaching forward
    CLineShot& shot = Shot(Vec3(0, 0, 0), 10000.0f);
    shot.SetSceneNode(SceneNodeRef(new BoxNode(aabbox3df(-50, -50, -50, 50, 50, 50))));
    shot.Launch(HitRecord(), nullptr);
    EXPECT_FALSE(shot.hit);
    EXPECT_EQ(shot.hitObjectId, -1);
}

// A failed load and a null name must both keep the node that is already set, so the shot is not
// left without one. The speed of 0 keeps hits out of the picture.
TEST_F(LineShotTest, AModelThatDoesNotLoadLeavesTheShotsOwnNode) {
    CLineShot& shot = Shot(Vec3(0, 0, 0), 0.0f);
    const SceneNodeRef own(new BoxNode(aabbox3df(-1, -1, -1, 1, 1, 1)));
    shot.SetSceneNode(own);
    shot.Launch(HitRecord(), "no_such_model.bdae");
    EXPECT_EQ(shot.sceneNode, own);
    shot.Launch(HitRecord(), nullptr);
    EXPECT_EQ(shot.sceneNode, own);
}

// IntersectSegmentBox counts a single point inside a box as a hit, so the miss expected here has
// to come from the shot's own handling of a missing velocity, both in Launch and in Update.
TEST_F(LineShotTest, AShotWithoutVelocityNeverFindsAHit) {
    world.Target(Vec3(0, 0, 0), 100.0f);  // around the launch point itself
    CLineShot& shot = Shot(Vec3(0, 0, 0), 0.0f);
    shot.Launch(HitRecord(), nullptr);
    shot.Update(100);
    EXPECT_FALSE(shot.hit);
}

TEST_F(LineShotTest, UpdateSweepsThenMovesByTheVelocityAndAnswersItsHitCondition) {
    CLineShot& shot = Shot(Vec3(0, 0, 0), 1000.0f);
    shot.Launch(HitRecord(), nullptr);
    std::vector<CVariant> none;
    // The hit condition is answered from the shot alone, so a state without a graph is enough.
    CGraphState state(nullptr);
    EXPECT_EQ(shot.EvaluateCondition(state, CLineShot::kHitCondition, none), 0);
    shot.Update(100);
    EXPECT_NEAR(shot.position.x, 100.0f, 1e-3f);
    // After a free move lastPosition has caught up with the position, so the next sweep starts
    // where this one ended.
    EXPECT_EQ(shot.lastPosition, shot.position);

    // An object 50 ahead of the shot: the next 100 ms reach it, and the shot
    // stays where the sweep found it.
    CGameObject* target = world.Target(Vec3(150, 0, 0), 10.0f);
    // The sweep runs from 100 to 200 and meets the box at 140. The hit takes the shot's speed away
    // before the move, which is why it remains at 100.
    shot.Update(100);
    EXPECT_EQ(shot.hitObjectId, target->id);
    EXPECT_NEAR(shot.position.x, 100.0f, 1e-3f);
    EXPECT_EQ(shot.EvaluateCondition(state, CLineShot::kHitCondition, none), 1);
}

TEST_F(LineShotTest, TheHitActionHitsWhatTheShotTouched) {
    CGameObject* target = world.Target(Vec3(200, 0, 0), 10.0f);
    CLineShot& shot = Shot(Vec3(0, 0, 0), 10000.0f);
    // The combat component belongs to the shot, since it is the shot's side that decides whether
    // the hit lands. The target has none, so the hit reaches it directly through ReceiveHit.
    LoggingCombat& combat = world.GiveCombat(shot, 1);
    HitRecord record;
    record.damage = 12;
    record.attackerId = 4242;
    shot.Launch(record, nullptr);
    ASSERT_TRUE(shot.hit);
    world.log.clear();
    // Runs the hit as an action by its id; the calls to ApplyHit below do the same work directly.
    shot.ExecuteAction(nullptr, CLineShot::kHitAction, 0, 0, 0, std::string());
    const TestLog expected = {
        "combat.TestHit " + std::to_string(target->id),
        "hit " + std::to_string(target->id) + " damage 12 from 4242 at (0,0,0)",
    };
    EXPECT_EQ(world.log, expected);

    // A miss by the combat test deals nothing; nor does an object that is gone.
    combat.lands = false;
    world.log.clear();
    shot.ApplyHit();
    EXPECT_EQ(world.log, TestLog{"combat.TestHit " + std::to_string(target->id)});
    combat.lands = true;
    // The shot still holds the id, but the lookup now finds nothing, so not even the combat test
    // is asked.
    world.manager->DestroyObject(target->id);
    world.log.clear();
    shot.ApplyHit();
    EXPECT_TRUE(world.log.empty());
}

TEST_F(LineShotTest, WithTheHeroFlagTheHitGoesToTheCombatTargetAndTheVoiceLineIsThrottled) {
    // Static so that the clock lambda can read it without a capture.
    static int64_t now = 0;
    CSoundThrottle::Global().SetClock([] { return now; });
    // The throttle is shared by the whole process, so entries left by other tests are removed
    // first.
    CSoundThrottle::Global().Clear();
    world.player.statusFlags = 1;
    CGameObject* touched = world.Target(Vec3(200, 0, 0), 10.0f, 130013);
    // Far outside the sweep, so it can receive the hit only by being the combat target and not by
    // being touched.
    CGameObject* target = world.Target(Vec3(5000, 0, 0), 10.0f);
    world.GiveCombat(*target, 100);
    CLineShot& shot = Shot(Vec3(0, 0, 0), 10000.0f);
    LoggingCombat& combat = world.GiveCombat(shot, 1);
    combat.SetTarget(target);
    HitRecord record;
    record.damage = 3;
    shot.Launch(record, nullptr);
    ASSERT_EQ(shot.hitObjectId, touched->id);

    int voices = 0;
    // The line plays at 0 and is held back at 5000 and 10000. It plays again at 10001, which
    // restarts the wait, so at 15000 just 4999 ms have passed and it stays silent.
    for (const int64_t at : {0, 5000, 10000, 10001, 15000}) {
        now = at;
        world.log.clear();
        shot.ApplyHit();
        ASSERT_FALSE(world.log.empty());
        EXPECT_EQ(world.log.front(), "combat.TestHit " + std::to_string(target->id));
        EXPECT_EQ(world.log.back(), "combat.ApplyHit " + std::to_string(target->id) +
                                        " damage 3 radius 0 at (0,0,0)");
        for (const std::string& line : world.log) {
            voices += line.rfind("sound.Play EV_VO_ULREKIN_WEBHIT", 0) == 0 ? 1 : 0;
        }
    }
    // At 0 and just past 10 s after it: an elapsed time equal to the limit
    // is not enough.
    EXPECT_EQ(voices, 2);
    // The throttle holds back the voice line and not the damage: all five hits land, leaving 85.
    EXPECT_EQ(target->combat->GetCombatValue(), 100 - 5 * 3);
    // Puts the shared throttle back, so that later tests do not run on this test's fixed clock or
    // its entries.
    CSoundThrottle::Global().SetClock(nullptr);
    CSoundThrottle::Global().Clear();
}

}  // namespace
