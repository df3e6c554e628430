// Placement, ground snap, axes and their blend, scene-node sync and the
// linked-object scale, against recording services.
#include <gtest/gtest.h>

#include <cmath>

#include "game_object.h"
#include "motion_component.h"
#include "object_axes.h"
#include "object_components.h"
#include "object_doubles.h"
#include "physics_factory.h"
#include "physics_ghost_body.h"

namespace {

// Each axis is checked on its own, so a failure names the axis that is off. The default tolerance
// is smaller than the gap between neighbouring floats from 16 upwards, so for larger coordinates
// it amounts to an exact comparison; pass a wider one where the result may carry rounding.
void ExpectPlacedNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// An enemy: the only kind of object the ground snap applies to.
class PlacedEnemy : public CGameObject {
public:
    PlacedEnemy() : CGameObject(40001) {}
    bool IsEnemy() const override { return true; }
};

// Must equal the id PlacedEnemy passes to its base constructor: the factory below chooses the
// class by this constant.
constexpr int32_t kPlacedEnemyType = 40001;

class Placement : public testing::Test {
protected:
    // Replaces the world's factory so that one type id yields a PlacedEnemy and any other a plain
    // CGameObject. MakeFallingEnemy relies on this mapping for its downcast.
    Placement() {
        world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObject> {
            if (typeId == kPlacedEnemyType) {
                return std::make_unique<PlacedEnemy>();
            }
            return std::make_unique<CGameObject>(typeId);
        });
    }

    // A registered enemy with a falling motion component, at the origin.
    PlacedEnemy& MakeFallingEnemy() {
        ObjectClassRecords records;
        records.components = [](CGameObject& owner) {
            std::vector<std::unique_ptr<CObjectComponent>> components;
            auto motion = std::make_unique<CMotionComponent>(&owner);
            // One non-zero fall value is enough to count as falling; OnlyFallingEnemiesSnap covers
            // the other one.
            motion->fallSpeedInit = 500.0f;
            motion->fallAcc = 0.0f;
            components.push_back(std::move(motion));
            return components;
        };
        // The cast is unchecked and holds only because the factory builds a PlacedEnemy for this
        // type id.
        return static_cast<PlacedEnemy&>(*world.Create(kPlacedEnemyType, Vec3(), records));
    }

    ObjectWorld world;
};

TEST_F(Placement, SettingTheSamePositionWritesNothing) {
    CGameObject* object = world.Create(30000, Vec3(10, 20, 30));
    // Cleared by hand so that a 1 seen later can only come from SetPosition. The equal position
    // must leave both the flag and previousPosition alone, while the real move stores the position
    // being left, (10, 20, 30).
    object->positionDirty = 0;
    const Vec3 before = object->previousPosition;
    object->SetPosition(Vec3(10, 20, 30));
    EXPECT_EQ(object->positionDirty, 0);
    ExpectPlacedNear(object->previousPosition, before);
    object->SetPosition(Vec3(10, 20, 31));
    EXPECT_EQ(object->positionDirty, 1);
    ExpectPlacedNear(object->previousPosition, Vec3(10, 20, 30));
}

// SetPosition casts a ray from 50 above the target to 50 below it and takes the height of the hit.
// For a target at 149 the ray runs from 199 to 99 and meets the ground at 100; for 151 it runs
// from 201 to 101 and misses, so the target stands. A hit at (0, 0, 0) counts as no hit.
TEST_F(Placement, EnemiesSnapToGroundWithinFiftyUnits) {
    struct Case {
        float groundZ;
        Vec3 target;
        Vec3 expected;
    } const cases[] = {
        {100.0f, {5, 5, 149}, {5, 5, 100}},  // 49 above: snapped
        {100.0f, {5, 5, 151}, {5, 5, 151}},  // 51 above: out of reach
        {100.0f, {5, 5, 51}, {5, 5, 100}},   // 49 below: lifted
        {0.0f, {0, 0, 50}, {0, 0, 50}},      // a hit exactly at the origin is ignored
        {0.0f, {1, 0, 50}, {1, 0, 0}},       // next to it, it is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatVec(c.target));
        PlacedEnemy& enemy = MakeFallingEnemy();
        world.collision.groundZ = c.groundZ;
        // Cleared after the enemy has been created, so the first entry is the cast made by the
        // SetPosition under test.
        world.log.clear();
        enemy.SetPosition(c.target);
        ExpectPlacedNear(enemy.position, c.expected, 1e-4f);
        // A fatal check, because indexing an empty log on the next line would be undefined
        // behaviour.
        ASSERT_FALSE(world.log.empty());
        // The ray's start and end are followed by two numbers, the collision group and mask, in
        // the order that HeightAndRayCastUseTheMotionCollisionWord shows with 3 and 7.
        EXPECT_EQ(world.log[0], "collision.RayTest " + FormatVec(c.target + Vec3(0, 0, 50)) + " " +
                                    FormatVec(c.target - Vec3(0, 0, 50)) + " 1 2");
    }
}

TEST_F(Placement, OnlyFallingEnemiesSnap) {
    CGameObject* plain = world.Create(30000);
    PlacedEnemy& grounded = MakeFallingEnemy();
    // Zero speed with zero acceleration means not falling. The log staying empty shows that
    // neither the plain object nor this enemy casts a ray at all, rather than casting one and
    // dropping the hit.
    grounded.motion->fallSpeedInit = 0.0f;
    PlacedEnemy& accelerating = MakeFallingEnemy();
    accelerating.motion->fallSpeedInit = 0.0f;
    // Acceleration alone makes the enemy fall. Its ray runs from 170 to 70 and finds the ground at
    // 100.
    accelerating.motion->fallAcc = 980.0f;
    world.collision.groundZ = 100.0f;
    world.log.clear();
    plain->SetPosition(Vec3(0, 0, 120));
    grounded.SetPosition(Vec3(0, 0, 120));
    EXPECT_TRUE(world.log.empty());
    accelerating.SetPosition(Vec3(0, 0, 120));
    EXPECT_FLOAT_EQ(accelerating.position.z, 100.0f);
}

TEST_F(Placement, RecordSetsTransformStateAndFlags) {
    CGameObject* object = world.Create(30000);
    object->scaleDirty = 0;
    PlacementRecord record;
    record.objectId = 77;
    record.position = Vec3(1, 2, 3);
    // Degrees about z. A quarter turn carries the default forward (0, -1, 0) to (1, 0, 0) and
    // leaves up alone; right is forward cross up, hence (0, -1, 0).
    record.rotation = Vec3(0, 0, 90);
    record.scale = Vec3(1, 1, 1);  // unchanged: no scale write pending
    record.active = 0;
    record.visible = 1;
    record.gridFiled = 0;
    record.stateId = 5;
    // Taken off first, so the later check proves only that a record with gridFiled at 0 does not
    // set the flag, not that it would clear one already set.
    object->flags &= ~object_flags::kGridFiled;
    object->ApplyPlacement(record);
    EXPECT_EQ(object->id, 77);
    ExpectPlacedNear(object->homePosition, Vec3(1, 2, 3));
    ExpectPlacedNear(object->forward, Vec3(1, 0, 0));
    ExpectPlacedNear(object->up, Vec3(0, 0, 1));
    ExpectPlacedNear(object->right, Vec3(0, -1, 0));
    EXPECT_EQ(object->scaleDirty, 0);
    EXPECT_EQ(object->active, 0);
    EXPECT_EQ(object->stateId, 5);
    EXPECT_TRUE(object->HasFlags(object_flags::kVisible));
    EXPECT_FALSE(object->HasFlags(object_flags::kGridFiled));
    record.scale = Vec3(1, 2, 1);
    object->ApplyPlacement(record);
    EXPECT_EQ(object->scaleDirty, 1);
    ExpectPlacedNear(object->scale, Vec3(1, 2, 1));
}

// A duration of 0 applies the axes at once, so each call can be checked without running a blend
// update.
TEST_F(Placement, OrientationIgnoresZeroForwardAndNudgesParallelUp) {
    CGameObject* object = world.Create(30000);
    object->SetOrientation(Vec3(0.001f, 0.001f, 0), Vec3(0, 0, 1), 0);
    ExpectPlacedNear(object->forward, kDefaultForward);
    // Forward is normalised to (0, 0, 1), which is parallel to the requested up and leaves no
    // plane to build right from. Up therefore becomes (1, 0, 0), and right, forward cross up, is
    // (0, 1, 0). The blend target holds this corrected up, not the one passed in.
    object->SetOrientation(Vec3(0, 0, 3), Vec3(0, 0, 1), 0);
    ExpectPlacedNear(object->forward, Vec3(0, 0, 1));
    ExpectPlacedNear(object->right, Vec3(0, 1, 0));
    ExpectPlacedNear(object->up, Vec3(1, 0, 0));
    ExpectPlacedNear(object->blendTargetUp, Vec3(1, 0, 0));
    // The height part is dropped: (0, 5, 7) flattens to (0, 5, 0) and normalises to (0, 1, 0),
    // with up back on z.
    object->FaceDirection(Vec3(0, 5, 7), 0);
    ExpectPlacedNear(object->forward, Vec3(0, 1, 0));
    ExpectPlacedNear(object->up, Vec3(0, 0, 1));
}

TEST_F(Placement, TimedBlendReachesTheTargetAxesExactly) {
    CGameObject* object = world.Create(30000);
    object->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 1000);
    ExpectPlacedNear(object->forward, kDefaultForward);  // the axes move in the updates
    // The turn goes from (0, -1, 0) to (1, 0, 0), 90 degrees in 1000 steps of time. At 250 it has
    // covered 22.5 degrees, giving (sin, -cos); a normalised straight-line mix would give about
    // (0.316, -0.949).
    object->UpdateOrientationBlend(250);
    // A quarter of a quarter turn about z: on the arc, not on the chord.
    ExpectPlacedNear(object->forward, Vec3(0.38268343f, -0.92387953f, 0), 1e-6f);
    object->UpdateOrientationBlend(250);
    // Half of a quarter turn about z.
    ExpectPlacedNear(object->forward, Vec3(0.70710678f, -0.70710678f, 0), 1e-6f);
    ExpectPlacedNear(object->up, Vec3(0, 0, 1), 1e-6f);
    // The total is now 999, one short of the end, so the blend must still be running. The last
    // step of 1 finishes it, and a blendDuration of 0 marks that no blend is active.
    object->UpdateOrientationBlend(499);
    EXPECT_EQ(object->blendDuration, 1000);
    object->UpdateOrientationBlend(1);
    EXPECT_EQ(object->blendDuration, 0);
    EXPECT_EQ(object->forward, Vec3(1, 0, 0));
    EXPECT_EQ(object->up, Vec3(0, 0, 1));
    EXPECT_EQ(object->right, Vec3(0, -1, 0));
    const vertix::core::quaternion q = object->GetOrientationQuaternion();
    EXPECT_NEAR(q.z, 0.70710678f, 1e-6f);
    EXPECT_NEAR(q.w, 0.70710678f, 1e-6f);
}

TEST_F(Placement, NodeSyncWritesOnlyWhatChangedUnderTheSceneRoot) {
    CGameObject* object = world.Create(30000, Vec3(1, 2, 3));
    object->SetSceneNode(MakeNode("body"));
    world.root->addChild(object->sceneNode.get());
    object->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 0);
    object->SyncSceneNode(false);
    ExpectPlacedNear(object->sceneNode->getPosition(), Vec3(1, 2, 3));
    const vertix::core::quaternion written = object->sceneNode->getRotation();
    EXPECT_EQ(written, object->GetOrientationQuaternion());
    EXPECT_EQ(object->positionDirty, 0);
    EXPECT_EQ(object->scaleDirty, 0);

    // Hung under another node: only a forced sync writes.
    SceneNodeRef holder = MakeNode("holder");
    world.root->addChild(holder.get());
    holder->addChild(object->sceneNode.get());
    // The field is written directly, which bypasses SetPosition, so the dirty flag has to be
    // raised by hand. A skipped sync leaves the flag set, which keeps the move pending for a later
    // one.
    object->position = Vec3(9, 9, 9);
    object->positionDirty = 1;
    object->SyncSceneNode(false);
    ExpectPlacedNear(object->sceneNode->getPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(object->positionDirty, 1);
    object->SyncSceneNode(true);
    ExpectPlacedNear(object->sceneNode->getPosition(), Vec3(9, 9, 9));
    EXPECT_EQ(object->positionDirty, 0);
}

TEST_F(Placement, NodeSyncWaitsWhilePhysicsSteps) {
    PlacedEnemy& enemy = MakeFallingEnemy();
    enemy.SetSceneNode(MakeNode("body"));
    world.root->addChild(enemy.sceneNode.get());
    enemy.position = Vec3(4, 5, 6);
    enemy.positionDirty = 1;
    world.collision.stepping = true;
    // Even a forced sync holds back during a physics step. The flag survives, so the ordinary sync
    // after the step still delivers the position.
    enemy.SyncSceneNode(true);
    EXPECT_EQ(enemy.positionDirty, 1);
    world.collision.stepping = false;
    enemy.SyncSceneNode(false);
    EXPECT_EQ(enemy.positionDirty, 0);
    ExpectPlacedNear(enemy.sceneNode->getPosition(), Vec3(4, 5, 6));
}

TEST_F(Placement, LinkedMembersTakeTheOwnerScaleOnlyWhenItDiffers) {
    CGameObject* owner = world.Create(30000);
    CGameObject* same = world.Create(30000);
    CGameObject* other = world.Create(30000);
    same->scaleDirty = 0;
    other->scaleDirty = 0;
    // Scales are assigned as plain fields, which raises no flag, so the 1 on the last member can
    // only come from ApplyOwnerScale. The id without an object is passed over and does not stop
    // the member after it from being scaled.
    owner->scale = Vec3(1, 1, 1);
    other->scale = Vec3(2, 2, 2);
    CLinkedObjectGroup group;
    group.memberIds = {same->id, 987654, other->id};  // the middle one is gone
    group.ApplyOwnerScale(*owner);
    EXPECT_EQ(same->scaleDirty, 0);
    EXPECT_EQ(other->scaleDirty, 1);
    ExpectPlacedNear(other->scale, Vec3(1, 1, 1));
}

TEST_F(Placement, GeometricQueries) {
    CGameObject* object = world.Create(30000, Vec3(100, 200, 300));
    // With no scene node the box comes from a default one of 50 to each side in x and y and 0 to
    // 100 in z. Scaled, that is 100, 50 and 0 to 50 around the position. The top position is 140
    // above the object, so it is not the top of this box.
    object->scale = Vec3(2, 1, 0.5f);
    const vertix::core::aabbox3df box = object->GetWorldBoundingBox();
    ExpectPlacedNear(box.minEdge, Vec3(0, 150, 300));
    ExpectPlacedNear(box.maxEdge, Vec3(200, 250, 350));
    ExpectPlacedNear(object->GetTopPosition(), Vec3(100, 200, 440));
    // Height is dropped before normalising: (3, -4) has length 5, giving (0.6, -0.8). A vertical
    // forward leaves nothing to normalise and yields a zero vector, which callers must expect.
    object->forward = Vec3(3, -4, 9);
    ExpectPlacedNear(object->GetPlanarHeading(), Vec3(0.6f, -0.8f, 0));
    object->forward = Vec3(0, 0, 1);
    ExpectPlacedNear(object->GetPlanarHeading(), Vec3(0, 0, 0));
    // Without a motion component nothing is cast.
    world.log.clear();
    EXPECT_EQ(object->GetHeightAboveGround(1.0f), 0.0f);
    EXPECT_EQ(object->RayCast(Vec3(0, 0, 10), Vec3(0, 0, -10), 1, 1, nullptr), Vec3());
    EXPECT_TRUE(world.log.empty());
}

TEST_F(Placement, HeightAndRayCastUseTheMotionCollisionWord) {
    PlacedEnemy& enemy = MakeFallingEnemy();
    enemy.motion->group = 3;
    enemy.motion->mask = 7;
    CPhysicsFactory bodies;
    IPhysicsBody* body = bodies.CreateGhostBody(bodies.CreateShape(0, 0, 1, 1, 1));
    enemy.motion->body = body;
    // Gives the body a fixed name in the log, so the expected text can show that the casts leave
    // out the enemy's own body.
    world.collision.bodyNames = {{body, "own"}};
    // The first element acts as a height: 250 + 90 gives the 340 expected of GetCenter, and of the
    // root bone position while there is no scene node.
    enemy.motion->centreOffset[0] = 90.0f;
    enemy.position = Vec3(0, 0, 250);
    world.collision.groundZ = 50.0f;
    world.log.clear();
    // The argument lifts the start of the ray and is part of the result: from 251 down to the
    // ground at 50 is 201.
    EXPECT_FLOAT_EQ(enemy.GetHeightAboveGround(1.0f), 201.0f);
    EXPECT_EQ(world.log.back(), "collision.RayTest (0,0,251) (0,0,-50000) 3 7 ignoring own");
    Vec3 normal;
    // A group of -1 falls back to the motion component's 3, while the explicit mask 12 replaces
    // its 7.
    ExpectPlacedNear(enemy.RayCast(Vec3(0, 0, 100), Vec3(0, 0, 0), -1, 12, &normal),
                     Vec3(0, 0, 50));
    EXPECT_EQ(world.log.back(), "collision.RayTest (0,0,100) (0,0,0) 3 12 ignoring own");
    ExpectPlacedNear(normal, Vec3(0, 0, 1));
    ExpectPlacedNear(enemy.GetCenter(), Vec3(0, 0, 340));
    ExpectPlacedNear(enemy.GetRootBonePosition(), Vec3(0, 0, 340));
}

// An empty node with a box of its own off its origin.
class BoxedNode : public vertix::scene::CEmptySceneNode {
public:
    // In the initialiser, the outer box is the member and the inner one the parameter of the same
    // name.
    BoxedNode(const char* name, const vertix::core::aabbox3df& box) : CEmptySceneNode(0), box(box) {
        setName(name);
    }
    const vertix::core::aabbox3df& getBoundingBox() const override { return box; }
    vertix::core::aabbox3df box;
};

TEST_F(Placement, RootBoneAndBoxComeFromTheModelNodes) {
    CGameObject* object = world.Create(30000, Vec3(500, 0, 0));
    SceneNodeRef body(new BoxedNode("body", vertix::core::aabbox3df(-10, -20, 0, 10, 20, 180)));
    SceneNodeRef bone(new BoxedNode("Bip001", vertix::core::aabbox3df(0, 0, 0, 20, 20, 20)));
    body->addChild(bone.get());
    bone->setPosition(Vec3(0, 0, 150));
    body->setPosition(Vec3(500, 0, 0));
    // Must follow the moves and the parenting: the bone's world position, 500 from the body plus
    // its own height of 150, is derived here.
    body->recomputeAbsoluteTransform(true, true);
    object->SetSceneNode(body);
    // The node's own box moved by the position (not its world box).
    const vertix::core::aabbox3df box = object->GetWorldBoundingBox();
    ExpectPlacedNear(box.minEdge, Vec3(490, -20, 0));
    ExpectPlacedNear(box.maxEdge, Vec3(510, 20, 180));
    // The bone's translation, or the centre of its world box when it keeps a box.
    ExpectPlacedNear(object->GetRootBonePosition(), Vec3(500, 0, 150));
    // With the flag on, the bone's box counts: in world space it spans (500, 0, 150) to (520, 20,
    // 170), whose centre is (510, 10, 160).
    bone->setFlag(0x800, true);
    ExpectPlacedNear(object->GetRootBonePosition(), Vec3(510, 10, 160));
}

}  // namespace

namespace {

// No object manager, so no services, no player and no settings: every
// operation that needs one is skipped and the object's own state still moves.
TEST(ObjectWithoutServices, OperationsSkipWhatIsMissing) {
    // Built directly instead of through ObjectWorld, which is what leaves it without a manager.
    PlacedEnemy enemy;
    enemy.AttachComponent(std::make_unique<CMotionComponent>(&enemy));
    // Makes the enemy eligible for the ground snap, so the position staying at height 3 shows that
    // the snap is skipped when there is no collision service.
    enemy.motion->fallSpeedInit = 500.0f;
    enemy.SetPosition(Vec3(1, 2, 3));
    ExpectPlacedNear(enemy.position, Vec3(1, 2, 3));
    EXPECT_EQ(enemy.GetHeightAboveGround(0.0f), 3.0f);  // nothing below: the start height
    enemy.SetSceneNode(MakeNode("body"));
    // The node has no parent here, yet the unforced sync writes; the scene-root condition holds it
    // back only when there is a root to compare with.
    enemy.SyncSceneNode(false);
    ExpectPlacedNear(enemy.sceneNode->getPosition(), Vec3(1, 2, 3));
    enemy.PlaySound("audio-pb-ev_loop");
    enemy.PlaySoundEvent("ev_loop", "", 0, "", 100.0f);
    enemy.UpdateObjectSounds();
    EXPECT_TRUE(enemy.sounds.empty());
    EXPECT_EQ(enemy.soundType, "");  // read once, from no table
    EXPECT_FALSE(enemy.IsTargetableByPlayer());
    enemy.periodicDamageEnabled = 1;
    enemy.periodicDamagePeriod = 50;
    // An expired countdown is first reloaded with the full period and then reduced by the elapsed
    // time: 50 - 10 = 40.
    enemy.periodicDamageCountdown = -1;
    enemy.UpdatePeriodicDamage(10);
    EXPECT_EQ(enemy.periodicDamageCountdown, 40);
    // The copy of a model that hangs nowhere hangs nowhere either.
    enemy.afterimageTimerOn = 1;
    enemy.UpdateTimedNodes(10);
    ASSERT_EQ(enemy.afterimages.size(), 1u);
    EXPECT_EQ(enemy.afterimages[0].node->getParent(), nullptr);
}

}  // namespace
