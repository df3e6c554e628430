/*
 * Runs CPhysicsWorld through small scenes made by a CPhysicsFactory and checks its setup,
 * stepping, contact records, listener hook, actions, owners, debug drawing and teardown. A typical
 * test makes shapes and bodies, adds them to the factory's world, calls Step with milliseconds and
 * reads the result back from the world or from Bullet's own objects. Contact records appear only
 * after the near callback switch is set to false, so the contact tests do that before they step.
 * Listeners, actions and recorders live on the test's stack and are detached before they go out of
 * scope. Tests with a listener also clear it because it drives a global Bullet callback.
 */
#include "physics_world.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <vector>

#include "physics_factory.h"
#include "physics_ghost_body.h"
#include "physics_joint.h"
#include "physics_rigid_body.h"
#include "physics_test_support.h"

using vertix::core::vector3df;

namespace {

TEST(PhysicsWorld, IsConfiguredAsTheGameExpects) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    // The world is made once and then handed out again, so repeated calls do not build a second
    // one.
    EXPECT_EQ(factory.GetWorld(), world);
    btDiscreteDynamicsWorld* dynamics = world->GetDynamicsWorld();
    EXPECT_EQ(world->GetMaxSubSteps(), 2u);
    EXPECT_EQ(world->GetGravity(), vector3df(0, 0, -10));
    EXPECT_EQ(dynamics->getSolverInfo().m_numIterations, 4);
    EXPECT_EQ(dynamics->getDispatchInfo().m_allowedCcdPenetration, 0.0f);
    // True means that the world's own pair pass is skipped, so contact records are off until a
    // caller passes false.
    EXPECT_TRUE(world->GetNearCallbackSwitch());
    EXPECT_EQ(world->GetContactListener(), nullptr);
    // Neither the global contact callback nor the pair filter below is installed while there is no
    // listener.
    EXPECT_EQ(gContactAddedCallback, nullptr);
    EXPECT_FALSE(world->HasDebugDrawer());
    EXPECT_EQ(dynamics->getBroadphase()->getOverlappingPairCache()->getOverlapFilterCallback(),
              nullptr);

    // The safety floor: a plane of constant 1 with its body at z -500.
    CPhysicsRigidBody* ground = world->GetGroundBody();
    ASSERT_NE(ground, nullptr);
    auto* plane = static_cast<btStaticPlaneShape*>(ground->GetRigidBody()->getCollisionShape());
    ASSERT_EQ(plane->getShapeType(), STATIC_PLANE_PROXYTYPE);
    EXPECT_EQ(plane->getPlaneNormal(), btVector3(0, 0, 1));
    // The constant shifts the plane along its normal from the body's origin, so with the body at z
    // -500 the surface lies at z -499, far below the scenes in these tests.
    EXPECT_EQ(plane->getPlaneConstant(), 1.0f);
    EXPECT_EQ(ground->GetPosition(), vector3df(0, 0, -500));
    EXPECT_EQ(ground->GetCollisionGroup(), 1);
    EXPECT_EQ(ground->GetCollisionMask(), 0xFFFF);
    // Bullet filters pairs by the group stored in the broadphase proxy, so the body's group has to
    // reach it as well.
    EXPECT_EQ(ground->GetRigidBody()->getBroadphaseHandle()->m_collisionFilterGroup, 1);
    EXPECT_EQ(ground->GetWorld(), world);
}

// Records the length of every internal tick.
class TickRecorder : public btActionInterface {
public:
    // Bullet calls this once per internal tick with that tick's length, so the number of entries
    // is the number of ticks.
    void updateAction(btCollisionWorld*, btScalar step) override { steps.push_back(step); }
    void debugDraw(btIDebugDraw*) override {}
    std::vector<float> steps;
};

// At 60 ticks a second, 33 ms holds 1.98 ticks: one runs and about 16.3 ms carry over. The next 33
// ms make about 49.3 ms, or 2.96 ticks, so two more run.
TEST(PhysicsWorld, StepsFixedSubstepsUntilTheGameAsksForOneVariableStep) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    TickRecorder ticks;
    world->GetDynamicsWorld()->addAction(&ticks);
    world->Step(33);
    ASSERT_EQ(ticks.steps.size(), 1u);
    EXPECT_FLOAT_EQ(ticks.steps[0], 1.0f / 60.0f);
    world->Step(33);  // the rest of the first frame plus this one: two ticks
    EXPECT_EQ(ticks.steps.size(), 3u);
    ticks.steps.clear();
    // With zero substeps Bullet drops the fixed tick and takes the whole frame as one step, here
    // 0.033 s.
    world->SetMaxSubSteps(0);
    world->Step(33);
    ASSERT_EQ(ticks.steps.size(), 1u);
    EXPECT_FLOAT_EQ(ticks.steps[0], 0.033f);
    // The recorder is destroyed before the factory, so the world must let go of it first.
    world->GetDynamicsWorld()->removeAction(&ticks);
}

TEST(PhysicsWorld, AStaticBodyGetsItsBoxWhenAdded) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    CPhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(0, 0, 2, 2, 2));
    body->SetMotionType(CPhysicsRigidBody::kStatic);
    world->AddBody(body);
    // Moved while in the world: the step never refreshes a static box...
    body->SetPosition({100, 0, 0});
    // 17 ms is just over one tick of 16.67 ms, which makes this the shortest whole number of
    // milliseconds that runs exactly one tick in a fresh world.
    world->Step(17);
    // The broadphase still holds the box from the place where the body was added, around x 0,
    // although the body itself is at x 100.
    EXPECT_LT(body->GetRigidBody()->getBroadphaseHandle()->m_aabbMax.x(), 50);
    // ...so the body is added again where it now stands.
    world->RemoveBody(body);
    world->AddBody(body);
    const btBroadphaseProxy* proxy = body->GetRigidBody()->getBroadphaseHandle();
    // The side of 2 puts the refreshed bounds at 100 - 1 and 100 + 1; the tolerance leaves room
    // for margins.
    EXPECT_NEAR(proxy->m_aabbMin.x(), 99, 0.1);
    EXPECT_NEAR(proxy->m_aabbMax.x(), 101, 0.1);
    PhysicsRayHit hit;
    EXPECT_TRUE(world->RayTest({100, 0, 10}, {100, 0, -10}, 1, 0xFFFF, hit, nullptr));
    EXPECT_EQ(hit.body, body);
    world->RemoveBody(body);
}

// A box resting on a box, per pair, with the narrow phase running.
struct Stack {
    CPhysicsRigidBody* below;
    CPhysicsRigidBody* above;
};

// Adds a static box and a dynamic one above it, both of side 2. The lower one's top is at z 1 and
// the upper one's bottom at 0.95, so they overlap by 0.05 from the start and one tick is enough to
// produce contact points. The caller removes both bodies.
Stack MakeStack(CPhysicsFactory& factory, float x) {
    CPhysicsWorld* world = factory.GetWorld();
    Stack s;
    s.below = factory.CreateRigidBody(factory.CreateShape(0, 0, 2, 2, 2));
    s.below->SetMotionType(CPhysicsRigidBody::kStatic);
    s.below->SetPosition({x, 0, 0});
    world->AddBody(s.below);
    s.above = factory.CreateRigidBody(factory.CreateShape(0, 0, 2, 2, 2));
    s.above->SetMass(1);
    s.above->SetMotionType(CPhysicsRigidBody::kDynamic);
    s.above->SetPosition({x, 0, 1.95f});
    world->AddBody(s.above);
    return s;
}

TEST(PhysicsWorld, RemovingABodyDropsExactlyItsContactRecords) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    // Without this the pair pass is skipped and there would be no records to count.
    world->SetNearCallbackSwitch(false);
    Stack left = MakeStack(factory, -20);
    Stack right = MakeStack(factory, 20);
    world->Step(17);
    // One record per touching pair: the stacks stand 40 apart, so they do not meet each other.
    ASSERT_EQ(world->GetContacts().size(), 2u);
    for (const PhysicsManifoldRecord& record : world->GetContacts()) {
        EXPECT_GE(record.pointCount, 1);
        // Bullet keeps at most four points in a manifold.
        EXPECT_LE(record.pointCount, 4);
        // A negative distance is penetration, which follows from the overlap the stack starts
        // with.
        EXPECT_LT(record.points[0].distance, 0.0f);
    }
    world->RemoveBody(left.above);
    ASSERT_EQ(world->GetContacts().size(), 1u);
    const PhysicsManifoldRecord& kept = world->GetContacts()[0];
    // Which body of a pair comes first is up to Bullet, so both orders are accepted.
    EXPECT_TRUE((kept.bodyA == right.above && kept.bodyB == right.below) ||
                (kept.bodyA == right.below && kept.bodyB == right.above));
    // Removing a body twice, or one never added, changes nothing.
    world->RemoveBody(left.above);
    EXPECT_EQ(world->GetContacts().size(), 1u);
    world->RemoveBody(left.below);
    world->RemoveBody(right.above);
    world->RemoveBody(right.below);
}

// The same stack is stepped twice. With the switch at its initial true the boxes touch but nothing
// is recorded; after it is set to false the next tick records the pair. The pass flag must also be
// down again once Step has returned.
TEST(PhysicsWorld, TheNearCallbackSwitchSkipsTheWorldsOwnPairPass) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    Stack s = MakeStack(factory, 0);
    world->Step(17);
    EXPECT_TRUE(world->GetContacts().empty());
    EXPECT_FALSE(world->IsInPairPass());
    world->SetNearCallbackSwitch(false);
    world->Step(17);
    EXPECT_EQ(world->GetContacts().size(), 1u);
    world->RemoveBody(s.above);
    world->RemoveBody(s.below);
}

// Two worlds side by side (the physics task and a test world) keep their
// own pair-pass flag and switch.
TEST(PhysicsWorld, TwoWorldsShareNoPairPassState) {
    CPhysicsFactory a;
    CPhysicsFactory b;
    // Only the first world is switched; the second keeps the initial setting. If the state were
    // shared, the second would record its stack as well and its contact list would not be empty.
    a.GetWorld()->SetNearCallbackSwitch(false);
    Stack sa = MakeStack(a, 0);
    Stack sb = MakeStack(b, 0);
    a.GetWorld()->Step(17);
    b.GetWorld()->Step(17);
    EXPECT_EQ(a.GetWorld()->GetContacts().size(), 1u);
    EXPECT_TRUE(b.GetWorld()->GetContacts().empty());
    a.GetWorld()->RemoveBody(sa.above);
    a.GetWorld()->RemoveBody(sa.below);
    b.GetWorld()->RemoveBody(sb.above);
    b.GetWorld()->RemoveBody(sb.below);
}

class Listener : public IPhysicsContactListener {
public:
    // While nothing is blocked the inner test is false and every pair may collide; otherwise a
    // pair is refused when the blocked body is on either side.
    bool ShouldCollide(IPhysicsBody* a, IPhysicsBody* b) override {
        ++shouldCalls;
        return !(blocked && (a == blocked || b == blocked));
    }
    bool NeedsCollision(IPhysicsBody*, IPhysicsBody*) override { return true; }
    void OnContact(PhysicsContact& contact) override {
        // The copy is taken before the friction is changed, so the list keeps the contact as it
        // arrived, while the change below goes back to the world through the reference.
        contacts.push_back(contact);
        contact.friction = 0.25f;
        // A contact's body can be null or of another kind, so both are checked before the
        // downcast.
        if (contact.bodyA && contact.bodyA->GetKind() == IPhysicsBody::kRigid) {
            auto* rigid = static_cast<CPhysicsRigidBody*>(contact.bodyA);
            // The flag is only ever raised, so one rigid body seen with its snapshot on during any
            // callback is enough.
            snapshotSeen = snapshotSeen || rigid->IsSnapshotOn();
        }
        if (contact.bodyB && contact.bodyB->GetKind() == IPhysicsBody::kRigid) {
            auto* rigid = static_cast<CPhysicsRigidBody*>(contact.bodyB);
            snapshotSeen = snapshotSeen || rigid->IsSnapshotOn();
        }
    }
    IPhysicsBody* blocked = nullptr;
    int shouldCalls = 0;
    bool snapshotSeen = false;
    std::vector<PhysicsContact> contacts;
};

// Bullet's contact hook is one global: these tests change it and run in
// one process, one after the other.
TEST(PhysicsContactHook, ReportsNewPointsWithMaterialsAndTakesTheListenersFriction) {
    // Follows one contact from the listener to Bullet: the hook is installed, a box is pressed
    // into a mesh floor, and the materials are read from the listener's copy and from the world's
    // record. The listener's friction is then looked up in Bullet's manifold.
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    world->SetNearCallbackSwitch(false);
    Listener listener;
    world->SetContactListener(&listener);
    EXPECT_NE(gContactAddedCallback, nullptr);
    CollisionMeshRecord floor = physics_test::FlatSquare(10, 0, {7, 9});
    CPhysicsRigidBody* ground = factory.CreateRigidBody(factory.CreateShape(floor, {1, 1, 1}));
    ground->SetMotionType(CPhysicsRigidBody::kStatic);
    world->AddBody(ground);
    CPhysicsRigidBody* box = factory.CreateRigidBody(factory.CreateShape(0, 33, 2, 2, 2));
    box->SetMass(1);
    box->SetMotionType(CPhysicsRigidBody::kDynamic);
    // The box spans x 4 to 6 and y -6 to -4, wholly on triangle 0's side of the diagonal, so no
    // contact can name material 9. Its bottom is at z -0.05, already inside the floor.
    box->SetPosition({5, -5, 0.95f});  // over triangle 0 (material 7)
    world->AddBody(box);
    world->Step(17);
    ASSERT_FALSE(listener.contacts.empty());
    EXPECT_GT(listener.shouldCalls, 0);
    EXPECT_TRUE(listener.snapshotSeen);
    // The snapshot is on during the callbacks and off again after the step, so later reads give
    // the current pose.
    EXPECT_FALSE(box->IsSnapshotOn());
    const PhysicsContact& c = listener.contacts[0];
    // The order of the two bodies is not fixed, so the materials are matched to them first.
    const bool boxFirst = c.bodyA == box;
    EXPECT_EQ(boxFirst ? c.materialA : c.materialB, 33);
    EXPECT_EQ(boxFirst ? c.materialB : c.materialA, 7);
    ASSERT_FALSE(world->GetContacts().empty());
    const PhysicsManifoldRecord& record = world->GetContacts()[0];
    EXPECT_EQ(record.bodyA == box ? record.points[0].materialB : record.points[0].materialA, 7);
    // The listener's friction went into the stored point.
    const btPersistentManifold* manifold =
        world->GetDynamicsWorld()->getDispatcher()->getManifoldByIndexInternal(0);
    // The solver takes its friction from this field, so the listener's value matters only if it
    // arrives here.
    EXPECT_FLOAT_EQ(manifold->getContactPoint(0).m_combinedFriction, 0.25f);

    // Clearing the listener takes out both the global callback and the pair filter, and setting it
    // again puts the filter back.
    world->SetContactListener(nullptr);
    EXPECT_EQ(gContactAddedCallback, nullptr);
    EXPECT_EQ(world->GetDynamicsWorld()
                  ->getBroadphase()
                  ->getOverlappingPairCache()
                  ->getOverlapFilterCallback(),
              nullptr);
    world->SetContactListener(&listener);
    EXPECT_NE(world->GetDynamicsWorld()
                  ->getBroadphase()
                  ->getOverlappingPairCache()
                  ->getOverlapFilterCallback(),
              nullptr);
    world->RemoveBody(box);
    world->RemoveBody(ground);
    // The listener is a local that dies before the factory, and the global callback would
    // otherwise stay set for the tests that follow.
    world->SetContactListener(nullptr);
}

TEST(PhysicsContactHook, TheListenerDecidesWhichPairsMeet) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    world->SetNearCallbackSwitch(false);
    Listener listener;
    world->SetContactListener(&listener);
    // The broadphase asks when it pairs two objects, which it does as the
    // second one is added.
    CPhysicsRigidBody* probe = factory.CreateRigidBody(factory.CreateShape(1, 0, 1, 0, 0));
    // The blocked body is named before anything is added, since a pair is decided when the second
    // object enters and not on each tick.
    listener.blocked = probe;
    // With radius 1 the sphere reaches from z 0.5 to 2.5 and so overlaps both boxes of the stack;
    // the absence of records for it comes from the listener, not from distance.
    probe->SetPosition({0, 0, 1.5f});
    world->AddBody(probe);
    Stack s = MakeStack(factory, 0);
    world->Step(17);
    ASSERT_EQ(world->GetContacts().size(), 1u);  // the stack alone
    EXPECT_NE(world->GetContacts()[0].bodyA, probe);
    EXPECT_NE(world->GetContacts()[0].bodyB, probe);
    listener.contacts.clear();
    world->RemoveBody(probe);
    world->RemoveBody(s.above);
    world->RemoveBody(s.below);
    world->SetContactListener(nullptr);
}

class CountingAction : public IPhysicsAction {
public:
    // Receives the CPhysicsWorld itself rather than Bullet's world, and keeps it so that the test
    // can compare.
    void UpdateAction(CPhysicsWorld* world) override {
        ++calls;
        seen = world;
    }
    int calls = 0;
    CPhysicsWorld* seen = nullptr;
};

TEST(PhysicsWorld, ActionsRunOnEveryTickUntilRemoved) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    CountingAction action;
    CountingAction never;
    world->AddAction(&action);
    // 34 ms holds 2.04 ticks, so a single Step runs the action twice.
    world->Step(34);
    EXPECT_EQ(action.calls, 2);
    EXPECT_EQ(action.seen, world);
    world->RemoveAction(&never);  // never added: nothing happens
    world->RemoveAction(&action);
    world->Step(34);
    EXPECT_EQ(action.calls, 2);
}

// Destroying the world detaches its bodies but does not delete them: they belong to the factory.
// Their world pointer must become null, since it would otherwise point at a destroyed world.
TEST(PhysicsWorld, DestroyingTheWorldLetsGoOfItsBodies) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    CPhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(1, 0, 1, 0, 0));
    CPhysicsGhostBody* ghost = factory.CreateGhostBody(factory.CreateShape(1, 0, 1, 0, 0));
    world->AddBody(body);
    world->AddBody(ghost);
    factory.DestroyWorld();
    EXPECT_EQ(body->GetWorld(), nullptr);
    EXPECT_EQ(ghost->GetWorld(), nullptr);
    // A new world takes them again; the factory's end deletes them all.
    factory.GetWorld()->AddBody(body);
    EXPECT_EQ(body->GetWorld(), factory.GetWorld());
}

TEST(PhysicsWorld, ABodyWithoutABulletShapeStaysOut) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    // Primitive kind 9 is unknown, so the shape object exists but holds no Bullet shape. AddBody
    // then leaves the body out, and its world stays null.
    CPhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(9, 0, 1, 1, 1));
    world->AddBody(body);
    EXPECT_EQ(body->GetWorld(), nullptr);
    EXPECT_EQ(world->GetRigidBodies().size(), 1u);  // the ground alone
}

TEST(PhysicsWorld, StaticMeshShapesGoBeforeTheirRecordAndReloadCleanly) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    // The second round repeats the load after a full unload, which would show anything left over
    // from the first.
    for (int round = 0; round < 2; ++round) {
        // The record is on the heap so that it can be freed at a chosen moment, while the factory
        // and the world are still alive.
        auto record = std::make_unique<CollisionMeshRecord>(physics_test::FlatSquare(10, 5));
        CPhysicsShape* shape = factory.CreateShape(*record, {1, 1, 1});
        ASSERT_NE(shape, nullptr);
        CPhysicsRigidBody* body = factory.CreateRigidBody(shape);
        world->AddBody(body);
        PhysicsRayHit hit;
        // The ray at x 1, y -1 stays off the diagonal between the two triangles and hits triangle
        // 0, whose material is 7.
        ASSERT_TRUE(world->RayTest({1, -1, 20}, {1, -1, 0}, 1, 0xFFFF, hit, nullptr));
        EXPECT_EQ(hit.material, 7);
        // Unload: the body leaves, the shapes over the record go, then the record.
        world->RemoveBody(body);
        // The body goes before the shape it uses, and the shape before the record whose data it
        // was made from.
        factory.DestroyRigidBody(body);
        factory.DestroyShapesOver(*record);
        EXPECT_TRUE(factory.GetShapes().empty());
        record.reset();
        // Nothing is left between z 20 and 0; the safety floor lies far below the end of this ray.
        EXPECT_FALSE(world->RayTest({1, -1, 20}, {1, -1, 0}, 1, 0xFFFF, hit, nullptr));
    }
}

}  // namespace

namespace {

// An owner that keeps what the world asks it to record.
class RecordingOwner : public IPhysicsOwner {
public:
    FixedString GetComponentTypeKey() const override { return PhysicsComponentKey(); }
    // This fixed pose matches neither body's own position, so finding it in the records shows that
    // the object's pose was stored and not the body's.
    vector3df GetObjectPosition() const override { return {1, 2, 3}; }
    void RecordPosition(const vector3df& p) override { positions.push_back(p); }
    vertix::core::quaternion GetObjectRotation() const override { return {0, 0, 1, 0}; }
    void RecordRotation(const vertix::core::quaternion& q) override { rotations.push_back(q); }
    CGameObject* GetGameObject() const override { return nullptr; }
    bool BlocksCamera() const override { return true; }
    std::vector<vector3df> positions;
    std::vector<vertix::core::quaternion> rotations;
};

TEST(PhysicsWorld, OwnersRecordTheirObjectsPoseAfterEveryTick) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    RecordingOwner rigidOwner;
    RecordingOwner ghostOwner;
    CPhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(1, 0, 1, 0, 0));
    body->SetOwner(&rigidOwner);
    CPhysicsGhostBody* ghost = factory.CreateGhostBody(factory.CreateShape(1, 0, 1, 0, 0));
    ghost->SetOwner(&ghostOwner);
    // Keeps the ghost clear of the sphere at the origin, so the two do not touch.
    ghost->SetPosition({50, 0, 0});
    world->AddBody(body);
    world->AddBody(ghost);
    // 34 ms runs two ticks, and each tick makes each owner record once, hence two entries for the
    // rigid body and two for the ghost.
    world->Step(34);
    ASSERT_EQ(rigidOwner.positions.size(), 2u);
    EXPECT_EQ(rigidOwner.positions[0], vector3df(1, 2, 3));
    EXPECT_EQ(rigidOwner.rotations[1], vertix::core::quaternion(0, 0, 1, 0));
    EXPECT_EQ(ghostOwner.positions.size(), 2u);
    world->RemoveBody(body);
    world->RemoveBody(ghost);
}

// The snapshot changes what GetPosition returns without moving the body. In one tick of 1/60 s
// under gravity 10 the sphere falls by about 0.003, so the start pose of z 100 and the current
// pose can be told apart.
TEST(PhysicsWorld, ADynamicBodysSnapshotIsTheTicksStartingPose) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    CPhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(1, 0, 1, 0, 0));
    body->SetMass(1);
    body->SetMotionType(CPhysicsRigidBody::kDynamic);
    body->SetPosition({0, 0, 100});
    world->AddBody(body);
    world->Step(17);
    const vector3df after = body->GetPosition();
    EXPECT_LT(after.z, 100.0f);  // fell under the world's gravity
    body->SetSnapshotOn(true);
    EXPECT_EQ(body->GetPosition(), vector3df(0, 0, 100));
    body->SetSnapshotOn(false);
    // Turning the snapshot off gives back exactly the earlier reading, so switching it has not
    // disturbed the live pose.
    EXPECT_EQ(body->GetPosition(), after);
    world->RemoveBody(body);
}

// Keeps the colours of the objects the world draws.
class RecordingDrawer : public btIDebugDraw {
public:
    // Each line adds one colour, so the size of the list also counts the lines drawn.
    void drawLine(const btVector3&, const btVector3&, const btVector3& colour) override {
        colours.push_back(colour);
    }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int,
                          const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { debugMode = mode; }
    int getDebugMode() const override { return debugMode; }
    // 1 is Bullet's wireframe mode, the one in which shapes are drawn as lines.
    int debugMode = 1;
    std::vector<btVector3> colours;
};

// Returning false means that the material has no colour; rgb is then left unwritten and the world
// falls back to white.
bool RedForSeven(void*, int32_t material, uint8_t rgb[3]) {
    if (material != 7) {
        return false;
    }
    rgb[0] = 255;
    rgb[1] = 0;
    rgb[2] = 0;
    return true;
}

TEST(PhysicsWorld, DebugDrawingCullsFarAndHiddenObjectsAndColoursByMaterial) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    world->DebugDraw();  // no drawer: nothing
    EXPECT_FALSE(world->HasDebugDrawer());
    auto drawer = std::make_unique<RecordingDrawer>();
    // Ownership moves to the world in the next line. This raw pointer stays usable until the
    // drawer is replaced at the end of the test.
    RecordingDrawer* lines = drawer.get();
    world->InstallDebugDrawer(std::move(drawer));
    EXPECT_TRUE(world->HasDebugDrawer());
    world->SetMaterialColourLookup(&RedForSeven, nullptr);
    // The floor plane is drawn as well; hide it to count only the boxes.
    world->GetGroundBody()->GetRigidBody()->setCollisionFlags(
        world->GetGroundBody()->GetRigidBody()->getCollisionFlags() |
        btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
    CPhysicsRigidBody* near = factory.CreateRigidBody(factory.CreateShape(0, 7, 2, 2, 2));
    CPhysicsRigidBody* far = factory.CreateRigidBody(factory.CreateShape(0, 7, 2, 2, 2));
    // From the initial reference at the origin this box is out of drawing range.
    far->SetPosition({30001, 0, 0});
    world->AddBody(near);
    world->AddBody(far);
    world->DebugDraw();
    ASSERT_EQ(lines->colours.size(), 12u);  // one box's edges
    // The lookup's byte of 255 becomes 1.0 in Bullet's colour.
    EXPECT_EQ(lines->colours[0], btVector3(1, 0, 0));
    lines->colours.clear();
    // From x 15000 the boxes are 15000 and 15001 away, so both are now drawn.
    world->SetDebugReference({15000, 0, 0});
    // Each box has its own shape, so this recolours one of them: 12 white lines for the near box
    // and 12 red for the far one.
    near->GetShape()->SetDefaultMaterial(3);  // not in the table: white
    world->DebugDraw();
    ASSERT_EQ(lines->colours.size(), 24u);  // both within reach now
    EXPECT_EQ(std::count(lines->colours.begin(), lines->colours.end(), btVector3(1, 1, 1)), 12);
    world->InstallDebugDrawer(nullptr);
    EXPECT_FALSE(world->HasDebugDrawer());
    world->RemoveBody(near);
    world->RemoveBody(far);
}

TEST(PhysicsFactory, KeepsWhatItMakesAndDestroysOnlyWhatItListed) {
    CPhysicsFactory factory;
    CPhysicsShape* box = factory.CreateShape(0, 0, 1, 1, 1);
    // The factory takes over a Bullet shape that is already made, sets its user pointer and gives
    // it a default material.
    CPhysicsShape* ready = factory.CreateShape(new btSphereShape(2), 6);
    ShapeDescription description;
    description.elements.resize(1);
    CPhysicsShape* described = factory.CreateShape(description, 3);
    EXPECT_EQ(factory.GetShapes().size(), 3u);
    EXPECT_EQ(ready->GetShape()->getUserPointer(), ready);
    EXPECT_EQ(ready->GetMaterialId(-1, -1), 6);
    EXPECT_EQ(described->GetMaterialId(-1, -1), 3);

    // This shape belongs to the unique_ptr. If the factory deleted it too, it would be freed
    // twice, so DestroyShape acts only on shapes in its own list.
    std::unique_ptr<CPhysicsShape> stranger = CPhysicsShape::FromPrimitive(1, 0, 1, 0, 0);
    factory.DestroyShape(stranger.get());  // not listed: nothing happens
    EXPECT_EQ(factory.GetShapes().size(), 3u);
    factory.DestroyShape(box);
    EXPECT_EQ(factory.GetShapes().size(), 2u);

    // What the game leaves behind goes with the factory (LeakSanitizer
    // watches): a body still in the world, a joint, the world itself.
    CPhysicsRigidBody* a = factory.CreateRigidBody(ready);
    CPhysicsRigidBody* b = factory.CreateRigidBody(ready);
    factory.GetWorld()->AddBody(a);
    factory.CreateHingeJoint(a, b, {}, {});
    factory.CreateGhostBody(described);
}

}  // namespace
