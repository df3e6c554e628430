#include "character_controller.h"

#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <memory>
#include <string>

#include "character_fixture.h"
#include "settings_manager.h"
#include "vertix/io/memory_read_file.h"

namespace {

using physics_test::CharacterWorld;
using physics_test::MeshBuilder;

constexpr btScalar kDt = btScalar(1) / 30;

// Installs "PhyIters" with the one group every test character reads.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override { SetIterations(1, 1, 3, 50, true); }

    void SetIterations(int penetration, int downPenetration, int move, float stepHeight,
                       bool wholeWorld) {
        const std::string text =
            "<attributes><group name=\"Iter_Default\">"
            "<int name=\"Penetration\" value=\"" +
            std::to_string(penetration) +
            "\"/>"
            "<int name=\"DownPenetration\" value=\"" +
            std::to_string(downPenetration) +
            "\"/>"
            "<int name=\"Move\" value=\"" +
            std::to_string(move) +
            "\"/>"
            "<float name=\"StepHeight\" value=\"" +
            std::to_string(stepHeight) +
            "\"/>"
            "<bool name=\"UseShapeConvexTest\" value=\"" +
            (wholeWorld ? "true" : "false") + "\"/></group></attributes>";
        auto table = std::make_unique<CParamGroupSet>();
        vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
            text.data(), static_cast<int64_t>(text.size()), "PhyIters.xml", false));
        table->LoadFromXml(file.get());
        mSettings.AdoptTable("PhyIters", std::move(table));
    }

    // A floor at z 0 from x -500 to 1000, y -500 to 500.
    static void Floor(MeshBuilder& mesh) { mesh.Box({-500, -500, -20}, {1000, 500, 0}); }

    CSettingsManager mSettings;
    CharacterWorld mWorld;
};

// --- Penetration recovery -------------------------------------------------

// A character sunk 3 into a block: the recovery runs while it finds
// penetration, at most "Penetration" + 1 passes, none with 0; a character
// clear of everything runs one pass that finds nothing and stays put.
TEST_F(ControllerTest, RecoveryRunsAtMostPassesPlusOne) {
    struct Case {
        int penetration;
        btScalar startZ;
        int expectedPasses;
        bool touching;
    };
    const Case cases[] = {
        {0, 37, 0, false}, {1, 37, 2, true}, {3, 37, 4, true}, {2, 300, 1, false}};
    MeshBuilder mesh;
    mesh.Box({-100, -100, -200}, {100, 100, 0});
    mWorld.AddMesh(std::move(mesh.mesh));
    auto& c = mWorld.AddCharacter({0, 0, 10});
    c.owner->fallSpeed = 0;  // no fall, so no second recovery
    for (const Case& k : cases) {
        SetIterations(k.penetration, 0, 1, 0, false);
        c.ghost->getWorldTransform().setOrigin({0, 0, k.startZ});
        mWorld.Update(kDt);
        EXPECT_EQ(c.controller->RecoveryPasses(), k.expectedPasses) << k.penetration;
        EXPECT_EQ(c.controller->Touching(), k.touching) << k.penetration;
        if (k.expectedPasses > 1) {
            EXPECT_GT(c.Position().z(), k.startZ) << "pushed up";
        } else {
            EXPECT_EQ(c.Position().z(), k.startZ) << "left alone";
        }
    }
}

// Two spheres of radius 10: `gap` apart at the surface. A contact at exactly
// distance 0 neither moves the character nor counts; a penetrating contact
// with a combined friction of 0 counts but does not move it; with friction
// 1 the character is pushed out by the whole depth.
TEST_F(ControllerTest, RecoveryWeighsContactsByDistanceAndFriction) {
    struct Case {
        btScalar gap;
        btScalar otherFriction;
        bool penetration;
        btScalar movedZ;
    };
    const Case cases[] = {{0, 1, false, 0}, {-4, 0, true, 0}, {-4, 1, true, 4}};
    auto* other = mWorld.AddShape(std::make_unique<btSphereShape>(10), {0, 0, 0});
    auto& c = mWorld.AddCharacter({0, 0, 20}, new btSphereShape(10));
    c.ghost->setFriction(1);
    for (const Case& k : cases) {
        other->setFriction(k.otherFriction);
        const btScalar z = 20 + k.gap;
        c.ghost->getWorldTransform().setOrigin({0, 0, z});
        mWorld.World().updateAabbs();
        mWorld.World().computeOverlappingPairs();
        EXPECT_EQ(c.controller->ResolvePenetration(&mWorld.World()), k.penetration) << k.gap;
        EXPECT_NEAR(c.Position().z(), z + k.movedZ, 1e-3) << k.gap;
        EXPECT_EQ(c.Position().x(), 0);
    }
}

// With the static-only flag (the hero's twist attacks) a body that belongs
// to a game object does not push the character out; one that belongs to
// none still does.
TEST_F(ControllerTest, StaticOnlyRecoveryIgnoresGameObjects) {
    auto* other = mWorld.AddShape(std::make_unique<btSphereShape>(10), {0, 0, 0}, 5);
    other->setFriction(1);
    auto& c = mWorld.AddCharacter({0, 0, 16}, new btSphereShape(10));
    c.ghost->setFriction(1);
    c.owner->staticOnly = true;
    for (int owned = 1; owned >= 0; --owned) {
        other->setUserIndex(owned ? 5 : -1);
        c.ghost->getWorldTransform().setOrigin({0, 0, 16});
        mWorld.World().updateAabbs();
        mWorld.World().computeOverlappingPairs();
        EXPECT_EQ(c.controller->ResolvePenetration(&mWorld.World()), owned == 0) << owned;
        EXPECT_NEAR(c.Position().z(), owned ? 16 : 20, 1e-3) << owned;
    }
}

// Sunk into two blocks at once: before the step both push the character,
// during the vertical phase only the first penetrating manifold does.
TEST_F(ControllerTest, TheVerticalPhaseStopsAtTheFirstPenetratingManifold) {
    mWorld.AddShape(std::make_unique<btSphereShape>(10), {-15, 0, 0});
    mWorld.AddShape(std::make_unique<btSphereShape>(10), {15, 0, 0});
    auto& c = mWorld.AddCharacter({0, 0, 5}, new btSphereShape(10));
    c.ghost->setFriction(1);
    btScalar moved[2];
    for (int phase = 0; phase < 2; ++phase) {
        c.ghost->getWorldTransform().setOrigin({0, 0, 5});
        mWorld.World().updateAabbs();
        mWorld.World().computeOverlappingPairs();
        CCharacterController::sVerticalPhase = phase == 1;
        EXPECT_TRUE(c.controller->ResolvePenetration(&mWorld.World()));
        CCharacterController::sVerticalPhase = false;
        moved[phase] = c.Position().z() - 5;
    }
    EXPECT_GT(moved[0], 0);
    EXPECT_GT(moved[1], 0);
    // Symmetric blocks: both push up equally, so one pushes half as far.
    EXPECT_NEAR(moved[1] * 2, moved[0], moved[0] * 0.05f);
}

// --- Sweep callback -------------------------------------------------------

TEST(CharacterSweepCallback, RejectsTheGhostIgnoredObjectsAndSteepHits) {
    btBoxShape box(btVector3(1, 1, 1));
    btCollisionObject ghost, ignored, wall;
    for (btCollisionObject* o : {&ghost, &ignored, &wall})
        o->setCollisionShape(&box);
    const btCollisionObject* ignore[] = {&ignored};
    struct Case {
        btCollisionObject* object;
        btVector3 normal;
        bool accepted;
        const char* what;
    };
    const btScalar slopeDot = CCharacterController::kFallSlopeCos;
    const Case cases[] = {
        {&wall, {0, 0, 1}, true, "floor"},
        {&wall, {0.9999f, 0, 0.0018f}, true, "just inside the slope limit"},
        {&wall, {1, 0, 0.0016f}, false, "just beyond the slope limit"},
        {&ghost, {0, 0, 1}, false, "the ghost itself"},
        {&ignored, {0, 0, 1}, false, "an ignored object"},
    };
    for (const Case& k : cases) {
        CCharacterSweepCallback callback(&ghost, btVector3(0, 0, 1), slopeDot, ignore, 1);
        btVector3 normal = k.normal;
        btCollisionWorld::LocalConvexResult result(k.object, nullptr, normal, btVector3(1, 2, 3),
                                                   btScalar(0.25));
        const btScalar answer = callback.addSingleResult(result, true);
        EXPECT_EQ(answer, k.accepted ? btScalar(0.25) : btScalar(1)) << k.what;
        EXPECT_EQ(callback.hasHit(), k.accepted) << k.what;
        if (k.accepted) {
            EXPECT_EQ(callback.m_hitPointWorld, btVector3(1, 2, 3));
            EXPECT_FALSE(callback.mHasTriangle);
        }
    }
}

TEST(CharacterSweepCallback, TestsOnlyTheProxysGroupAgainstItsMask) {
    btBoxShape box(btVector3(1, 1, 1));
    btCollisionObject ghost, other;
    CCharacterSweepCallback callback(&ghost, btVector3(0, 0, 1), 0, nullptr, 0);
    callback.m_collisionFilterGroup = 2;
    callback.m_collisionFilterMask = 4;
    btBroadphaseProxy proxy;
    proxy.m_clientObject = &other;
    proxy.m_collisionFilterGroup = 4;
    proxy.m_collisionFilterMask = 0;  // wants nothing: still collides
    EXPECT_TRUE(callback.needsCollision(&proxy));
    proxy.m_collisionFilterGroup = 8;
    EXPECT_FALSE(callback.needsCollision(&proxy));
    proxy.m_collisionFilterGroup = 4;
    proxy.m_clientObject = nullptr;
    EXPECT_TRUE(callback.needsCollision(&proxy));
    proxy.m_clientObject = &ghost;
    EXPECT_FALSE(callback.needsCollision(&proxy));
}

// The hit triangle is found by part and index in the mesh, through a
// scaled wrapper's scale and the object's placement.
TEST(CharacterSweepCallback, LooksUpTheHitTriangleInWorldSpace) {
    btTriangleMesh mesh;
    mesh.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    mesh.addTriangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    btBvhTriangleMeshShape shape(&mesh, true);
    btScaledBvhTriangleMeshShape scaled(&shape, btVector3(2, 3, 4));
    btCollisionObject object;
    object.setCollisionShape(&scaled);
    object.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(10, 20, 30)));
    btVector3 corners[3];
    ASSERT_TRUE(LookUpWorldTriangle(object, 0, 1, corners));
    EXPECT_EQ(corners[0], btVector3(10, 20, 34));
    EXPECT_EQ(corners[1], btVector3(12, 20, 34));
    EXPECT_EQ(corners[2], btVector3(10, 23, 34));
    EXPECT_FALSE(LookUpWorldTriangle(object, 0, 2, corners)) << "past the last triangle";
    EXPECT_FALSE(LookUpWorldTriangle(object, 1, 0, corners)) << "no such part";
    EXPECT_FALSE(LookUpWorldTriangle(object, -1, -1, corners));
    btBoxShape box(btVector3(1, 1, 1));
    object.setCollisionShape(&box);
    EXPECT_FALSE(LookUpWorldTriangle(object, 0, 0, corners)) << "not a mesh";
}

// --- Step -------------------------------------------------------------------

// Characters walk at 150 u/s into a ledge at x 100. With StepHeight 50 and
// gravity down, a 30 ledge is climbed (the character stands 1 above it); a
// 60 ledge is not, nor is the low one without stepping, at a fall speed of
// 100 or less, or under tilted gravity.
TEST_F(ControllerTest, StepsOntoLowLedgesOnly) {
    struct Case {
        btScalar ledge;
        float stepHeight;
        float fallSpeed;
        btVector3 gravity;
        bool climbs;
        const char* what;
    };
    const btVector3 down(0, 0, -1);
    const Case cases[] = {
        {30, 50, 300, down, true, "30 climbed"},
        {60, 50, 300, down, false, "60 blocked"},
        {30, 0, 300, down, false, "stepping off"},
        {30, 50, 100, down, false, "slow fall speed"},
        {30, 50, 300, btVector3(0, -0.5f, -0.866f), false, "tilted gravity"},
    };
    for (const Case& k : cases) {
        CharacterWorld world;
        MeshBuilder mesh;
        Floor(mesh);
        mesh.Box({100, -200, 0}, {400, 200, k.ledge});
        world.AddMesh(std::move(mesh.mesh));
        SetIterations(1, 1, 3, k.stepHeight, true);
        auto& c = world.AddCharacter({0, 0, 41});
        c.owner->fallSpeed = k.fallSpeed;
        c.owner->gravity = k.gravity;
        c.owner->velocity = {150, 0, 0};
        bool held = false;
        for (int i = 0; i < 45; ++i) {
            world.Update(kDt);
            if (c.controller->RecoveryHold() > 0)
                held = true;
        }
        if (k.climbs) {
            EXPECT_GT(c.Position().x(), 150) << k.what;
            EXPECT_NEAR(c.Position().z(), k.ledge + 40, 2) << k.what;
            EXPECT_TRUE(held) << k.what;
        } else {
            EXPECT_LT(c.Position().x(), 100) << k.what;
            EXPECT_FALSE(held) << k.what;
        }
    }
}

// A step-up holds the recovery for the rest of its update and the whole
// next one.
TEST_F(ControllerTest, AStepUpHoldsTheRecoveryForTwoUpdates) {
    MeshBuilder mesh;
    Floor(mesh);
    mesh.Box({100, -200, 0}, {400, 200, 30});
    mWorld.AddMesh(std::move(mesh.mesh));
    auto& c = mWorld.AddCharacter({0, 0, 41});
    c.owner->velocity = {150, 0, 0};
    int i = 0;
    for (; i < 60 && c.controller->RecoveryHold() == 0; ++i)
        mWorld.Update(kDt);
    ASSERT_EQ(c.controller->RecoveryHold(), 1) << "no step-up";
    // Lifted to 1 above the ledge, then landed on it by the same update's fall.
    EXPECT_NEAR(c.Position().z(), 30 + 40, 0.5);
    mWorld.Update(kDt);
    EXPECT_EQ(c.controller->RecoveryPasses(), 0);
    EXPECT_EQ(c.controller->RecoveryHold(), 0);
    mWorld.Update(kDt);
    EXPECT_GT(c.controller->RecoveryPasses(), 0);
}

// A 40 degree ramp is walked: the character goes on along its surface. A
// 50 degree slope is too steep to walk: the move is turned along it as
// along a wall, and reported as a side hit with the slope's normal.
TEST_F(ControllerTest, WalksRampsAndSlidesAlongSteepSlopes) {
    struct Case {
        btScalar degrees;
    };
    for (const Case& k : {Case{40}, Case{50}}) {
        CharacterWorld world;
        MeshBuilder mesh;
        Floor(mesh);
        const btScalar rise = 400 * std::tan(k.degrees * SIMD_PI / 180);
        mesh.Quad({100, -200, 0}, {500, -200, rise}, {500, 200, rise}, {100, 200, 0});
        world.AddMesh(std::move(mesh.mesh));
        SetIterations(1, 1, 3, 50, true);
        auto& c = world.AddCharacter({0, 0, 41});
        c.owner->velocity = {150, 0, 0};
        bool slid = false;
        for (int i = 0; i < 60; ++i) {
            world.Update(kDt);
            const CharacterContactReport& r = c.owner->report;
            if (r.sideHit &&
                std::fabs(r.sideNormal.z() - std::cos(k.degrees * SIMD_PI / 180)) < 1e-3f) {
                slid = true;
            }
        }
        EXPECT_GT(c.Position().z(), 100) << k.degrees;
        EXPECT_GT(c.Position().x(), 150) << k.degrees;
        EXPECT_TRUE(slid) << k.degrees;
    }
}

// Walking at 45 degrees into a wall slides along it, and the wall is
// reported as a side hit with its normal and material.
TEST_F(ControllerTest, SlidesAlongAWall) {
    MeshBuilder mesh;
    Floor(mesh);
    mesh.Box({100, -400, 0}, {140, 400, 200});
    auto* wall = mWorld.AddMesh(std::move(mesh.mesh), 77);
    wall->setUserIndex3(5);
    auto& c = mWorld.AddCharacter({60, 0, 41});
    c.owner->velocity = {150, 150, 0};
    bool sawWall = false;
    for (int i = 0; i < 30; ++i) {
        mWorld.Update(kDt);
        const CharacterContactReport& r = c.owner->report;
        if (r.sideHit && r.sideNormal.x() < -0.99f) {
            sawWall = true;
            EXPECT_EQ(r.sideObject, 77);
            EXPECT_EQ(r.sideMaterial, 105);
        }
    }
    EXPECT_TRUE(sawWall);
    EXPECT_LT(c.Position().x(), 100 - 15 + 1e-3);
    EXPECT_GT(c.Position().y(), 60) << "slid along the wall";
}

// An object in the owner's ignore list never blocks its sweeps (the
// push-out does not consult the list, so it is off here).
TEST_F(ControllerTest, IgnoredObjectsNeverBlock) {
    SetIterations(0, 0, 3, 50, true);
    MeshBuilder floor;
    Floor(floor);
    mWorld.AddMesh(std::move(floor.mesh));
    MeshBuilder wall;
    wall.Box({100, -400, 0}, {140, 400, 200});
    auto* attached = mWorld.AddMesh(std::move(wall.mesh));
    auto& c = mWorld.AddCharacter({0, 0, 41});
    c.owner->velocity = {150, 0, 0};
    c.owner->ignored.push_back(attached);
    for (int i = 0; i < 40; ++i)
        mWorld.Update(kDt);
    EXPECT_GT(c.Position().x(), 180);
}

// --- Vertical phase ---------------------------------------------------------

// Standing on the floor the character lands and reports its ground; with a
// fall speed of 0 the fall counts as a miss: falling, air time growing.
TEST_F(ControllerTest, AFallSpeedOfZeroIsAMiss) {
    MeshBuilder mesh;
    Floor(mesh);
    mWorld.AddMesh(std::move(mesh.mesh), 9)->setUserIndex3(2);
    auto& c = mWorld.AddCharacter({0, 0, 45});
    mWorld.Update(kDt);
    EXPECT_TRUE(c.owner->report.groundHit);
    EXPECT_FALSE(c.owner->report.falling);
    EXPECT_TRUE(c.owner->lastOnGround);
    EXPECT_EQ(c.owner->report.groundObject, 9);
    EXPECT_EQ(c.owner->report.groundMaterial, 102);
    EXPECT_NEAR(c.Position().z(), 40, 1);

    c.owner->fallSpeed = 0;
    mWorld.Update(kDt);
    mWorld.Update(kDt);
    EXPECT_FALSE(c.owner->report.groundHit);
    EXPECT_TRUE(c.owner->report.falling);
    EXPECT_FALSE(c.owner->lastOnGround);
    EXPECT_EQ(c.owner->report.airTimeMs, 66);
}

// A landing from above on an object that does not accept it is recorded with
// the object, whether or not it can be stood on; a plain object records
// nothing, and a wall met from the side is no upward contact.
TEST_F(ControllerTest, ALandingOnAnObjectRefusingUpwardContactIsRecorded) {
    struct Case {
        int flags;  // the fixture's user index 2
        int32_t recorded;
    };
    for (const Case& k : {Case{0, -1}, Case{2, 21}, Case{3, 21}}) {
        SCOPED_TRACE(k.flags);
        CharacterWorld world;
        MeshBuilder floor;
        Floor(floor);
        world.AddMesh(std::move(floor.mesh), 20);
        MeshBuilder crate;
        crate.Box({-50, -50, 0}, {50, 50, 60});
        world.AddMesh(std::move(crate.mesh), 21)->setUserIndex2(k.flags);
        auto& c = world.AddCharacter({0, 0, 110});
        for (int i = 0; i < 10 && !c.owner->report.groundHit; ++i)
            world.Update(kDt);
        ASSERT_TRUE(c.owner->report.groundHit);
        EXPECT_EQ(c.owner->report.groundObject, 21);
        EXPECT_EQ(c.owner->report.upwardContactObject, k.recorded);
    }
    CharacterWorld world;
    MeshBuilder floor;
    Floor(floor);
    world.AddMesh(std::move(floor.mesh), 20);
    MeshBuilder wall;
    wall.Box({60, -200, 0}, {80, 200, 300});
    world.AddMesh(std::move(wall.mesh), 22)->setUserIndex2(2);
    auto& c = world.AddCharacter({0, 0, 41});
    c.owner->velocity = {300, 0, 0};
    for (int i = 0; i < 20; ++i)
        world.Update(kDt);
    EXPECT_TRUE(c.owner->report.sideHit);
    EXPECT_EQ(c.owner->report.sideObject, 22);
    EXPECT_EQ(c.owner->report.upwardContactObject, -1);
}

// Once a character needs no full physics it keeps the ground ray for life;
// the ray runs from 40 above the feet to 20 below the target's feet and the
// character stands on what it hits.
TEST_F(ControllerTest, RayModeLatchesAndSnapsToTheGround) {
    MeshBuilder mesh;
    Floor(mesh);
    mWorld.AddMesh(std::move(mesh.mesh), 4);
    auto& c = mWorld.AddCharacter({0, 0, 55});
    c.owner->fullPhysics = false;
    mWorld.Update(kDt);
    EXPECT_TRUE(c.controller->InRayMode());
    EXPECT_EQ(c.controller->Iterations().move, 1);
    EXPECT_EQ(c.Position().z(), 55) << "no vertical phase in that update";

    c.owner->fullPhysics = true;
    mWorld.Update(kDt);
    EXPECT_TRUE(c.controller->InRayMode());
    EXPECT_EQ(c.controller->RecoveryPasses(), 0);
    EXPECT_EQ(c.owner->rayFrom, btVector3(0, 0, 55 + 40 - 40));
    EXPECT_EQ(c.owner->rayTo, btVector3(0, 0, 55 - 10 - 20 - 40));
    EXPECT_NEAR(c.Position().z(), 40, 1e-3);
    EXPECT_TRUE(c.owner->report.groundHit);
    EXPECT_EQ(c.owner->report.groundObject, 4);
}

// Landing on a head (a sphere that cannot be stood on) without input slides
// the character off at 300 u/s along its heading turned into the head's
// surface, downhill even when the heading points up the head.
TEST_F(ControllerTest, SlidesOffAnotherCharactersHeadNeverUphill) {
    auto* head = mWorld.AddShape(std::make_unique<btSphereShape>(50), {0, 0, 0}, 12);
    head->setUserIndex2(1);
    auto& c = mWorld.AddCharacter({10, 0, 95}, new btSphereShape(10));
    c.owner->halfUp = 10;
    c.owner->heading = {-1, 0, 0};  // facing up the head
    for (int i = 0; i < 10 && !c.owner->report.groundHit; ++i)
        mWorld.Update(kDt);
    EXPECT_TRUE(c.controller->Riding());
    EXPECT_EQ(c.owner->report.groundObject, 12);
    const btVector3 before = c.Position();
    mWorld.Update(kDt);
    ASSERT_TRUE(c.controller->Riding());
    const btVector3 moved = c.Position() - before;
    EXPECT_GT(moved.x(), 0) << "turned downhill";
    EXPECT_NEAR(btVector3(moved.x(), moved.y(), 0).length(), 300 * kDt, 300 * kDt * 0.3f);

    // Walking on by itself, the character is not slid.
    c.owner->velocity = {0, 1, 0};
    const btVector3 walking = c.Position();
    mWorld.Update(kDt);
    EXPECT_LT(std::fabs(c.Position().x() - walking.x()), 1);
}

}  // namespace
