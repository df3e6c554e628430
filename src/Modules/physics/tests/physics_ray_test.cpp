#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstring>

#include "physics_factory.h"
#include "physics_ghost_body.h"
#include "physics_rigid_body.h"
#include "physics_test_support.h"
#include "physics_world.h"

using vertix::core::quaternion;
using vertix::core::vector3df;

namespace {

// An owner standing in for a motion component (or, with another key, for
// some other component).
class TestOwner : public IPhysicsOwner {
public:
    TestOwner(FixedString key, bool blocks, CGameObject* object)
        : key(key), blocks(blocks), object(object) {}
    FixedString GetComponentTypeKey() const override { return key; }
    vector3df GetObjectPosition() const override { return {}; }
    void RecordPosition(const vector3df&) override {}
    quaternion GetObjectRotation() const override { return {}; }
    void RecordRotation(const quaternion&) override {}
    CGameObject* GetGameObject() const override { return object; }
    bool BlocksCamera() const override { return blocks; }

    FixedString key;
    bool blocks;
    CGameObject* object;
};

CGameObject* FakeObject(int n) {
    return reinterpret_cast<CGameObject*>(uintptr_t(0x1000 * n));
}

class RayTest : public ::testing::Test {
protected:
    RayTest() {
        world = factory.GetWorld();
        // A floor mesh at z 0 (materials 7 and 9), scaled by 2 and placed at x 100.
        floor = factory.CreateRigidBody(factory.CreateShape(record, vector3df(2, 2, 1)));
        floor->SetPosition({100, 0, 0});
        floor->SetCollisionFilter(2, 0xFFFF);
        world->AddBody(floor);
        // Two boxes of side 2 stacked on the ray at x 0: centres at z 10 and 20.
        lower = AddBox({0, 0, 10}, 4);
        upper = AddBox({0, 0, 20}, 4);
    }
    ~RayTest() override {
        for (IPhysicsBody* body :
             {static_cast<IPhysicsBody*>(floor), static_cast<IPhysicsBody*>(lower),
              static_cast<IPhysicsBody*>(upper)}) {
            world->RemoveBody(body);
        }
    }
    CPhysicsRigidBody* AddBox(vector3df at, uint16_t group) {
        CPhysicsRigidBody* box = factory.CreateRigidBody(factory.CreateShape(0, 40, 2, 2, 2));
        box->SetPosition(at);
        box->SetCollisionFilter(group, 0xFFFF);
        world->AddBody(box);
        return box;
    }

    CollisionMeshRecord record = physics_test::FlatSquare(10, 0, {7, 9});
    CPhysicsFactory factory;
    CPhysicsWorld* world;
    CPhysicsRigidBody* floor;
    CPhysicsRigidBody* lower;
    CPhysicsRigidBody* upper;
};

TEST_F(RayTest, FindsTheClosestHitWithItsDistancePointAndNormal) {
    PhysicsRayHit hit;
    ASSERT_TRUE(world->RayTest({0, 0, 50}, {0, 0, 0}, 1, 0xFFFF, hit, nullptr));
    EXPECT_EQ(hit.body, upper);
    EXPECT_NEAR(hit.hitPoint.z, 21, 0.05);
    EXPECT_NEAR(hit.hitNormal.z, 1, 1e-4);
    EXPECT_NEAR(hit.distance, 29, 0.05);  // fraction x length
    EXPECT_EQ(hit.material, 4);           // a box reports its default: the group
    EXPECT_EQ(hit.gameObject, nullptr);
}

TEST_F(RayTest, AMissLeavesTheRecordUntouched) {
    PhysicsRayHit hit;
    hit.body = lower;
    hit.distance = 123;
    hit.material = 55;
    hit.hitPoint = {1, 2, 3};
    EXPECT_FALSE(world->RayTest({50, 50, 50}, {50, 50, 0}, 1, 0xFFFF, hit, nullptr));
    EXPECT_FALSE(world->RayTestAny({50, 50, 50}, {50, 50, 0}, 1, 0xFFFF, hit, nullptr));
    EXPECT_EQ(hit.body, lower);
    EXPECT_EQ(hit.distance, 123);
    EXPECT_EQ(hit.material, 55);
    EXPECT_EQ(hit.hitPoint, vector3df(1, 2, 3));
}

TEST_F(RayTest, ExcludedBodiesAreNeverReported) {
    PhysicsRayHit hit;
    ASSERT_TRUE(world->RayTest({0, 0, 50}, {0, 0, 0}, 1, 0xFFFF, hit, upper));
    EXPECT_EQ(hit.body, lower);
    const std::vector<IPhysicsBody*> both = {upper, lower};
    EXPECT_FALSE(world->RayTest({0, 0, 50}, {0, 0, 0}, 1, 0xFFFF, hit, both));
    ASSERT_TRUE(world->RayTestAny({0, 0, 50}, {0, 0, 0}, 1, 0xFFFF, hit, upper));
    EXPECT_EQ(hit.body, lower);
}

TEST_F(RayTest, OnlyObjectsWhoseGroupMeetsTheMaskAreHit) {
    PhysicsRayHit hit;
    // The boxes are in group 4; the callback's own group is never tested.
    EXPECT_FALSE(world->RayTest({0, 0, 50}, {0, 0, 0}, 0xFFFF, 0x3, hit, nullptr));
    ASSERT_TRUE(world->RayTest({0, 0, 50}, {0, 0, 0}, 0, 0x4, hit, nullptr));
    EXPECT_EQ(hit.body, upper);
}

TEST_F(RayTest, TheCameraMaskPassesThroughObjectsThatDoNotBlockIt) {
    constexpr int32_t kCamera = 183;  // bits 0, 1, 2, 4, 5, 7
    TestOwner pedestrian(PhysicsComponentKey(), false, FakeObject(1));
    TestOwner crate(PhysicsComponentKey(), true, FakeObject(2));
    TestOwner stranger(FixedString("OtherComponent"), false, FakeObject(3));
    struct Case {
        TestOwner* owner;
        IPhysicsBody* expected;
        CGameObject* object;
    } cases[] = {
        {&pedestrian, lower, nullptr},  // passed through
        {&crate, upper, FakeObject(2)},
        {&stranger, upper, FakeObject(9)},  // not a motion component: left as set
        {nullptr, upper, FakeObject(9)},
    };
    for (const Case& c : cases) {
        upper->SetOwner(c.owner);
        PhysicsRayHit hit;
        hit.gameObject = FakeObject(9);
        ASSERT_TRUE(world->RayTest({0, 0, 50}, {0, 0, 0}, 1, kCamera, hit, nullptr));
        EXPECT_EQ(hit.body, c.expected);
        if (c.object) {
            EXPECT_EQ(hit.gameObject, c.object);
        }
        // Any other mask hits whatever the object answers.
        ASSERT_TRUE(world->RayTest({0, 0, 50}, {0, 0, 0}, 1, 0xFFFF, hit, nullptr));
        EXPECT_EQ(hit.body, upper);
    }
    upper->SetOwner(nullptr);
    // An ownerless mesh stops the camera.
    PhysicsRayHit hit;
    EXPECT_TRUE(world->RayTest({101, 1, 50}, {101, 1, -50}, 1, kCamera, hit, nullptr));
    EXPECT_EQ(hit.body, floor);
}

TEST_F(RayTest, MeshHitsReportTheTriangleMaterialAndOnRequestItsCorners) {
    // The floor spans x 80..120 and y -20..20 (scale 2 around x 100);
    // triangle 0 (material 7) is below the diagonal, triangle 1 (9) above.
    struct Case {
        float x, y;
        int32_t material;
    } cases[] = {{110, -10, 7}, {90, 10, 9}};
    for (const Case& c : cases) {
        PhysicsRayHit hit;
        ASSERT_TRUE(world->RayTest({c.x, c.y, 10}, {c.x, c.y, -10}, 1, 0xFFFF, hit, nullptr));
        EXPECT_EQ(hit.body, floor);
        EXPECT_EQ(hit.material, c.material);
        EXPECT_FALSE(hit.hasTriangle);  // not asked for
        EXPECT_NEAR(hit.distance, 10, 1e-3);

        PhysicsRayHit withTriangle;
        withTriangle.wantTriangle = true;
        ASSERT_TRUE(
            world->RayTest({c.x, c.y, 10}, {c.x, c.y, -10}, 1, 0xFFFF, withTriangle, nullptr));
        ASSERT_TRUE(withTriangle.hasTriangle);
        // World corners: the record's corner times the scale, moved by the body.
        const vector3df expectedFirst(80, -20, 0);
        EXPECT_EQ(withTriangle.triangle[0], expectedFirst);
        const vector3df second = c.material == 7 ? vector3df(120, -20, 0) : vector3df(120, 20, 0);
        EXPECT_EQ(withTriangle.triangle[1], second);
    }
    // Bullet's filter of back faces (flags 1): from below the floor is not there.
    PhysicsRayHit below;
    EXPECT_FALSE(world->RayTest({110, -10, -10}, {110, -10, 10}, 1, 0xFFFF, below, nullptr));
    // A box gives no triangle even when asked.
    PhysicsRayHit box;
    box.wantTriangle = true;
    ASSERT_TRUE(world->RayTest({0, 0, 50}, {0, 0, 0}, 1, 0xFFFF, box, nullptr));
    EXPECT_FALSE(box.hasTriangle);
}

// The level's static areas wrap a Bullet mesh of several parts that was
// built outside the factory: the wrapper keeps no triangles of its own, and
// the hit triangle comes from Bullet's mesh, in world space.
TEST_F(RayTest, AWrappedMeshOfSeveralPartsReportsItsTriangle) {
    // Part 0 lies at z 0 around x 300, part 1 at z 5 around x 400.
    static const float kVertices[2][9] = {{280, -20, 0, 320, -20, 0, 280, 20, 0},
                                          {380, -20, 5, 420, -20, 5, 380, 20, 5}};
    static const int kIndices[3] = {0, 1, 2};
    btTriangleIndexVertexArray meshes;
    for (const float* vertices : kVertices) {
        btIndexedMesh part;
        part.m_numTriangles = 1;
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(kIndices);
        part.m_triangleIndexStride = 3 * sizeof(int);
        part.m_numVertices = 3;
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices);
        part.m_vertexStride = 3 * sizeof(float);
        meshes.addIndexedMesh(part, PHY_INTEGER);
    }
    CPhysicsShape* wrapper = factory.CreateShape(new btBvhTriangleMeshShape(&meshes, true), 0);
    CPhysicsRigidBody* area = factory.CreateRigidBody(wrapper);
    area->SetPosition({0, 0, 10});
    area->SetCollisionFilter(0xFFFF, 0xFFFF);
    world->AddBody(area);
    struct Case {
        float x;
        float z;
    } cases[] = {{290, 10}, {390, 15}};
    for (const Case& c : cases) {
        PhysicsRayHit hit;
        hit.wantTriangle = true;
        ASSERT_TRUE(world->RayTest({c.x, -10, 50}, {c.x, -10, -50}, 1, 0xFFFF, hit, nullptr));
        EXPECT_EQ(hit.body, area);
        ASSERT_TRUE(hit.hasTriangle) << c.x;
        EXPECT_EQ(hit.triangle[0], vector3df(c.x - 10, -20, c.z));
        EXPECT_EQ(hit.triangle[1], vector3df(c.x + 30, -20, c.z));
        EXPECT_EQ(hit.triangle[2], vector3df(c.x - 10, 20, c.z));
    }
    world->RemoveBody(area);
    factory.DestroyRigidBody(area);
    factory.DestroyShape(wrapper);
}

TEST_F(RayTest, ASingleBodyQueryIgnoresTheGroupAndOtherBodies) {
    PhysicsRayHit hit;
    ASSERT_TRUE(world->RayTestBody({0, 0, 50}, {0, 0, 0}, lower, 0, hit));
    EXPECT_EQ(hit.body, lower);
    EXPECT_NEAR(hit.hitPoint.z, 11, 0.05);
    ASSERT_TRUE(world->RayTestBodyAny({0, 0, 50}, {0, 0, 0}, lower, 0, hit));
    EXPECT_EQ(hit.body, lower);

    // A ghost is tested at its current transform, in the world or not.
    CPhysicsGhostBody* ghost = factory.CreateGhostBody(factory.CreateShape(1, 0, 1, 0, 0));
    ghost->SetPosition({30, 0, 0});
    PhysicsRayHit ghostHit;
    ASSERT_TRUE(world->RayTestBody({30, 0, 10}, {30, 0, -10}, ghost, 0x7FFF, ghostHit));
    EXPECT_EQ(ghostHit.body, ghost);
    EXPECT_NEAR(ghostHit.distance, 9, 0.05);
    ghost->SetPosition({60, 0, 0});
    EXPECT_FALSE(world->RayTestBody({30, 0, 10}, {30, 0, -10}, ghost, 0x7FFF, ghostHit));
}

TEST_F(RayTest, AnyHitStopsAtTheFirstObjectAccepted) {
    PhysicsRayHit hit;
    ASSERT_TRUE(world->RayTestAny({0, 0, 50}, {0, 0, 0}, 1, 0xFFFF, hit, nullptr));
    EXPECT_TRUE(hit.body == upper || hit.body == lower);
}

// An object the game did not make has no body: the hit names none and
// material 0, and the game object stays as the caller set it.
TEST_F(RayTest, AHitOnAnObjectWithoutABodyNamesNone) {
    btSphereShape sphere(1);
    btCollisionObject stranger;
    stranger.setCollisionShape(&sphere);
    stranger.getWorldTransform().setOrigin(btVector3(0, 0, 40));
    world->GetDynamicsWorld()->addCollisionObject(&stranger, 1, -1);
    PhysicsRayHit hit;
    hit.body = lower;
    hit.material = 9;
    hit.gameObject = FakeObject(4);
    ASSERT_TRUE(world->RayTest({0, 0, 50}, {0, 0, 0}, 1, 0xFFFF, hit, nullptr));
    EXPECT_EQ(hit.body, nullptr);
    EXPECT_EQ(hit.material, 0);
    EXPECT_EQ(hit.gameObject, FakeObject(4));
    EXPECT_NEAR(hit.hitPoint.z, 41, 0.05);
    world->GetDynamicsWorld()->removeCollisionObject(&stranger);
}

// Bullet finds nothing on a segment of length 0, even inside a box.
TEST_F(RayTest, ASegmentOfLengthZeroHitsNothing) {
    PhysicsRayHit hit;
    hit.distance = 5;
    EXPECT_FALSE(world->RayTestBody({0, 0, 10}, {0, 0, 10}, lower, 0, hit));
    EXPECT_FALSE(world->RayTest({0, 0, 11}, {0, 0, 11}, 1, 0xFFFF, hit, nullptr));
    EXPECT_EQ(hit.distance, 5.0f);
}

}  // namespace
