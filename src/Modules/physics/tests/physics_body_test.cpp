/*
 * Checks how rigid bodies, ghost bodies and hinge joints carry their calls over to the Bullet
 * objects they wrap. The tests build their bodies through a factory of their own, change them
 * through the wrapper, and then read the result back from both the wrapper and the Bullet object.
 * Where the order of calls matters, as with motion types, sleeping, gravity and collision filters,
 * the sequence itself is under test. Bodies and joints put into the factory's world are taken out
 * again before the factory goes out of scope.
 */
#include "physics_rigid_body.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>

#include "physics_factory.h"
#include "physics_ghost_body.h"
#include "physics_joint.h"
#include "physics_test_support.h"
#include "physics_world.h"

using vertix::core::quaternion;
using vertix::core::vector3df;

namespace {

void ExpectNear(const vector3df& a, const vector3df& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The same rotation, whichever sign the quaternion carries.
void ExpectSameRotation(const quaternion& a, const quaternion& b) {
    // Two unit quaternions for one rotation have a dot product of 1 or -1. A value read back with
    // length 2 would give 2 and fail, so this also checks that it was normalised.
    EXPECT_NEAR(std::fabs(a.dotProduct(b)), 1.0f, 1e-5f);
}

// In x, y, z, w order: sin 45° on z and cos 45° on w make a turn of 90° that takes +x to +y.
const quaternion kQuarterTurnZ(0, 0, 0.70710678f, 0.70710678f);

// Members are initialised in declaration order, so the factory must stay first: the shape needs
// it, and the body needs both. The pointers are borrowed from the factory and are not deleted
// here.
class RigidBodyTest : public ::testing::Test {
protected:
    CPhysicsFactory factory;
    CPhysicsShape* shape = factory.CreateShape(0, 0, 2, 2, 2);
    CPhysicsRigidBody* body = factory.CreateRigidBody(shape);
};

TEST_F(RigidBodyTest, StartsStillMasslessAndSlowToSleep) {
    btRigidBody* rb = body->GetRigidBody();
    // The user pointer is a void pointer, so it has to be written and read as the same type. The
    // cast pins that type to the IPhysicsBody base, which lets rigid and ghost bodies be recovered
    // in the same way.
    EXPECT_EQ(rb->getUserPointer(), static_cast<IPhysicsBody*>(body));
    EXPECT_EQ(rb->getCollisionShape(), shape->GetShape());
    EXPECT_EQ(body->GetMass(), 0.0f);
    EXPECT_FLOAT_EQ(rb->getLinearSleepingThreshold(), 0.01f);
    EXPECT_FLOAT_EQ(rb->getAngularSleepingThreshold(), 0.01f);
    EXPECT_FLOAT_EQ(body->GetFriction(), 0.5f);
    EXPECT_EQ(body->GetCollisionGroup(), 0xFFFF);
    EXPECT_EQ(body->GetCollisionMask(), 0xFFFF);
    EXPECT_EQ(body->GetKind(), IPhysicsBody::kRigid);
}

TEST_F(RigidBodyTest, TheCentreOffsetIsAppliedOnSetAndGet) {
    body->SetCentreOffset({0, 0, 50});
    body->SetPosition({0, 0, 0});
    // The Bullet origin is the game position plus the rotated offset; reading the position
    // subtracts it again, so 0 + 50 is stored and 0 is returned.
    ExpectNear(body->GetOrigin(), {0, 0, 50});
    ExpectNear(body->GetPosition(), {0, 0, 0});
    ExpectNear(body->GetMotionStatePosition(), {0, 0, 0});
    // A rotation keeps the origin: the game position read back moves.
    body->SetCentreOffset({10, 0, 0});
    body->SetPosition({0, 0, 0});
    body->SetRotation(kQuarterTurnZ);
    ExpectNear(body->GetOrigin(), {10, 0, 0});
    // The quarter turn takes the offset (10, 0, 0) to (0, 10, 0). The origin stayed at (10, 0, 0),
    // so the position read back is (10, 0, 0) - (0, 10, 0) = (10, -10, 0).
    ExpectNear(body->GetPosition(), {10, -10, 0});
    // A transform places the origin by the new rotation.
    body->SetTransform({1, 2, 3}, kQuarterTurnZ);
    // Here the offset is rotated first: (1, 2, 3) + (0, 10, 0) = (1, 12, 3), and the position
    // survives the round trip.
    ExpectNear(body->GetOrigin(), {1, 12, 3});
    ExpectNear(body->GetPosition(), {1, 2, 3});
    ExpectSameRotation(body->GetMotionStateRotation(), kQuarterTurnZ);
}

TEST_F(RigidBodyTest, AQuaternionOfAnyLengthIsARotationAndZeroKeepsTheLastOne) {
    body->SetTransform({0, 0, 0}, kQuarterTurnZ * 2.0f);
    ExpectSameRotation(body->GetRotation(), kQuarterTurnZ);
    const btMatrix3x3& basis = body->GetRigidBody()->getWorldTransform().getBasis();
    // A unit column shows that the doubled quaternion brought no scale into the basis.
    EXPECT_NEAR(basis.getColumn(0).length(), 1.0f, 1e-6f);

    physics_test::ScopedLog log;
    body->SetTransform({5, 0, 0}, {0, 0, 0, 0});
    ExpectSameRotation(body->GetRotation(), kQuarterTurnZ);
    // Only the rotation is dropped for a zero quaternion; the position of the same call is still
    // applied.
    ExpectNear(body->GetPosition(), {5, 0, 0});
    body->SetRotation({0, 0, 0, 0});
    ExpectSameRotation(body->GetRotation(), kQuarterTurnZ);
    // One message from SetTransform and one from SetRotation.
    EXPECT_EQ(log->count("zero rotation quaternion"), 2);
}

TEST(RigidBody, MotionTypesSetFlagsAndActivation) {
    // A new body is massless, so Bullet has already marked it static (1).
    struct Case {
        int32_t type;
        int flags;
        int state;
    } cases[] = {
        {CPhysicsRigidBody::kKinematic, 8 | 2 | 1, DISABLE_DEACTIVATION},
        {CPhysicsRigidBody::kStatic, 8 | 1, DISABLE_SIMULATION},
        {CPhysicsRigidBody::kDynamic, 8, ACTIVE_TAG},
    };
    CPhysicsFactory factory;
    for (const Case& c : cases) {
        // A new body for each case, because an activation state left by an earlier case could
        // survive the next SetMotionType.
        CPhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(0, 0, 1, 1, 1));
        btRigidBody* rb = body->GetRigidBody();
        body->SetMotionType(c.type);
        // The low four bits hold Bullet's static (1), kinematic (2), no contact response (4) and
        // custom material callback (8) flags. The dynamic case expects 8 alone, so the static bit
        // of the massless body must have been cleared.
        EXPECT_EQ(rb->getCollisionFlags() & 0xF, c.flags) << c.type;
        EXPECT_EQ(rb->getActivationState(), c.state) << c.type;
        EXPECT_EQ(body->GetMotionType(), c.type);
        // Only a dynamic body sleeps on request.
        body->SetAwake(false);
        EXPECT_EQ(rb->getActivationState(),
                  c.type == CPhysicsRigidBody::kDynamic ? ISLAND_SLEEPING : c.state)
            << c.type;
    }
    // Bullet keeps states 4 and 5 through setActivationState: a static body
    // made kinematic stays in 5.
    CPhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(0, 0, 1, 1, 1));
    body->SetMotionType(CPhysicsRigidBody::kStatic);
    body->SetMotionType(CPhysicsRigidBody::kKinematic);
    EXPECT_EQ(body->GetRigidBody()->getActivationState(), DISABLE_SIMULATION);
}

TEST_F(RigidBodyTest, ADynamicBodySleepsOnRequestAndStaysAwakeOnceSleepingIsForbidden) {
    btRigidBody* rb = body->GetRigidBody();
    body->SetMass(1);
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
    body->SetMotionType(CPhysicsRigidBody::kDynamic);
    EXPECT_EQ(rb->getActivationState(), ACTIVE_TAG);
    body->SetAwake(false);
    EXPECT_FALSE(body->IsAwake());
    body->SetAwake(true);
    EXPECT_TRUE(body->IsAwake());
    body->SetSleepingAllowed(false);
    EXPECT_EQ(rb->getActivationState(), DISABLE_DEACTIVATION);
    body->SetSleepingAllowed(true);
    // Allowing sleep again changes what IsSleepingAllowed reports but not Bullet's state, which
    // remains DISABLE_DEACTIVATION.
    EXPECT_EQ(rb->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_TRUE(body->IsSleepingAllowed());
}

TEST_F(RigidBodyTest, MassFactorsAndGravity) {
    body->SetMass(2);
    EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
    // The inertia comes from the shape together with the mass; a massless body would have an
    // inverse inertia of zero.
    EXPECT_GT(body->GetInvInertiaLocal().x, 0.0f);
    body->SetLinearFactor({1, 0, 1});
    EXPECT_EQ(body->GetRigidBody()->getLinearFactor(), btVector3(1, 0, 1));
    body->ApplyCentralForce({3, 3, 3});
    // Bullet multiplies a force by the linear factor as it is applied, so the factor has to be set
    // first: (3, 3, 3) times (1, 0, 1) leaves (3, 0, 3).
    EXPECT_EQ(body->GetRigidBody()->getTotalForce(), btVector3(3, 0, 3));
    body->SetAngularVelocity({0, 0, 1});
    body->SetLinearVelocity({1, 0, 0});
    // Velocity at a point is linear plus angular cross arm: (1, 0, 0) + (0, 0, 1) x (1, 0, 0) =
    // (1, 1, 0).
    ExpectNear(body->GetVelocityInLocalPoint({1, 0, 0}), {1, 1, 0});
    body->SetGravity({0, 0, -3});
    ExpectNear(body->GetGravity(), {0, 0, -3});
    EXPECT_TRUE(body->GetRigidBody()->getFlags() & BT_DISABLE_WORLD_GRAVITY);
    // The world's gravity no longer reaches it.
    CPhysicsWorld* world = factory.GetWorld();
    // Bullet hands the world's gravity only to bodies that are neither static nor kinematic when
    // they are added. Without this line the check below would pass even if the flag were not set.
    body->SetMotionType(CPhysicsRigidBody::kDynamic);
    world->AddBody(body);
    ExpectNear(body->GetGravity(), {0, 0, -3});
    world->RemoveBody(body);
}

TEST_F(RigidBodyTest, AChangedFilterReRegistersAndWritesTheGroupIntoTheShape) {
    CPhysicsWorld* world = factory.GetWorld();
    world->AddBody(body);
    btBroadphaseProxy* before = body->GetRigidBody()->getBroadphaseHandle();
    body->SetCollisionFilter(0xFFFF, 0xFFFF);  // unchanged: nothing happens
    EXPECT_EQ(body->GetRigidBody()->getBroadphaseHandle(), before);
    EXPECT_EQ(shape->GetDefaultMaterial(), 0);

    body->SetCollisionFilter(0x8004, 0x0003);
    const btBroadphaseProxy* proxy = body->GetRigidBody()->getBroadphaseHandle();
    // Bullet's proxy gets the group as a signed 16-bit value, so 0x8004 becomes -32764, while the
    // shape's default material below keeps it as the positive 32772. The proxy is fetched anew
    // because re-registering replaces the earlier one.
    EXPECT_EQ(proxy->m_collisionFilterGroup, int(int16_t(0x8004)));
    EXPECT_EQ(proxy->m_collisionFilterMask, 3);
    EXPECT_EQ(shape->GetDefaultMaterial(), 0x8004);
    world->RemoveBody(body);
}

TEST(GhostBody, CollidesWithNothingButReportsItsOverlaps) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    CPhysicsShape* shape = factory.CreateShape(0, 0, 2, 2, 2);
    CPhysicsGhostBody* ghost = factory.CreateGhostBody(shape);
    btPairCachingGhostObject* object = ghost->GetGhostObject();
    EXPECT_TRUE(object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    EXPECT_EQ(object->getUserPointer(), static_cast<IPhysicsBody*>(ghost));
    EXPECT_EQ(ghost->GetKind(), IPhysicsBody::kGhost);
    world->AddBody(ghost);

    CPhysicsRigidBody* box = factory.CreateRigidBody(factory.CreateShape(0, 0, 2, 2, 2));
    box->SetMass(1);
    box->SetMotionType(CPhysicsRigidBody::kDynamic);
    // With no gravity on the box, a change of its position could only come from contact with the
    // ghost.
    box->SetGravity({0, 0, 0});
    // Both boxes are 2 wide, so the ghost covers x from -1 to 1 and this one 0 to 2: they overlap
    // by 1.
    box->SetPosition({1, 0, 0});
    world->AddBody(box);
    world->SetNearCallbackSwitch(false);
    for (int i = 0; i < 10; ++i) {
        world->Step(17);
    }
    bool overlapsBox = false;
    // Searches the list instead of checking its length, since other objects of the world may
    // overlap the ghost too.
    for (int i = 0; i < object->getNumOverlappingObjects(); ++i) {
        overlapsBox = overlapsBox || object->getOverlappingObject(i) == box->GetRigidBody();
    }
    EXPECT_TRUE(overlapsBox);
    ExpectNear(box->GetPosition(), {1, 0, 0});  // never pushed out
    world->RemoveBody(box);
    world->RemoveBody(ghost);
}

TEST(GhostBody, PoseShapeAndFilter) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    CPhysicsShape* shape = factory.CreateShape(1, 0, 1, 0, 0);
    CPhysicsGhostBody* ghost = factory.CreateGhostBody(shape);
    ghost->SetTransform({1, 2, 3}, kQuarterTurnZ * 2.0f);
    ExpectNear(ghost->GetPosition(), {1, 2, 3});
    ExpectSameRotation(ghost->GetRotation(), kQuarterTurnZ);
    ghost->SetPosition({4, 5, 6});
    // Position and rotation are set independently: moving keeps the rotation, and turning, below,
    // keeps the position.
    ExpectSameRotation(ghost->GetRotation(), kQuarterTurnZ);
    ghost->SetRotation(quaternion());
    ExpectNear(ghost->GetPosition(), {4, 5, 6});
    {
        physics_test::ScopedLog log;
        ghost->SetTransform({7, 7, 7}, {0, 0, 0, 0});
        ExpectSameRotation(ghost->GetRotation(), quaternion());
        ExpectNear(ghost->GetPosition(), {7, 7, 7});
        EXPECT_TRUE(log->saw("zero rotation quaternion"));
    }

    CPhysicsShape* other = factory.CreateShape(0, 0, 1, 1, 1);
    ghost->SetShape(other);
    EXPECT_EQ(ghost->GetGhostObject()->getCollisionShape(), other->GetShape());
    EXPECT_EQ(ghost->GetShape(), other);

    world->AddBody(ghost);
    // Only the mask changes: re-registered, and the unchanged group still
    // overwrites the shape's default material.
    ghost->SetCollisionFilter(0xFFFF, 0x00F0);
    EXPECT_EQ(ghost->GetGhostObject()->getBroadphaseHandle()->m_collisionFilterMask, 0xF0);
    EXPECT_EQ(other->GetDefaultMaterial(), int32_t(0xFFFF));
    world->RemoveBody(ghost);
    EXPECT_EQ(ghost->GetWorld(), nullptr);
}

TEST(HingeJoint, KeepsBulletsLimitUntilSetLimit) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    CPhysicsRigidBody* a = factory.CreateRigidBody(factory.CreateShape(0, 0, 1, 1, 1));
    CPhysicsRigidBody* b = factory.CreateRigidBody(factory.CreateShape(0, 0, 1, 1, 1));
    vertix::core::matrix4 frameA;
    // A slightly sheared rotation is orthonormalised.
    frameA[0] = 1.0f;
    // The x axis becomes (1, 0.01, 0), of length about 1.00005. That is off by 5e-5, which the
    // 1e-5 tolerance further down would catch if the frame were passed on unchanged.
    frameA[1] = 0.01f;
    frameA[12] = 3.0f;
    vertix::core::matrix4 frameB;
    CHingeJoint* hinge = factory.CreateHingeJoint(a, b, frameA, frameB);
    btHingeConstraint* constraint = hinge->GetConstraint();
    EXPECT_EQ(hinge->GetKind(), IPhysicsJoint::kHinge);
    // The joint reports a full turn from -pi to pi although its constraint still has the limits
    // Bullet constructed it with.
    EXPECT_FLOAT_EQ(hinge->GetLowLimit(), -3.1415927f);
    EXPECT_FLOAT_EQ(hinge->GetHighLimit(), 3.1415927f);
    // Supplies Bullet's own default limits for comparison, so the test does not depend on their
    // numbers.
    btHingeConstraint fresh(*a->GetRigidBody(), *b->GetRigidBody(), btTransform::getIdentity(),
                            btTransform::getIdentity(), false);
    EXPECT_EQ(constraint->getLowerLimit(), fresh.getLowerLimit());
    EXPECT_EQ(constraint->getUpperLimit(), fresh.getUpperLimit());
    EXPECT_FALSE(constraint->getUseReferenceFrameA());
    const btTransform& placed = constraint->getAFrame();
    EXPECT_NEAR(placed.getBasis().getColumn(0).length(), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(placed.getOrigin().x(), 3.0f);

    hinge->SetLimit(-0.5f, 0.75f);
    EXPECT_FLOAT_EQ(constraint->getLowerLimit(), -0.5f);
    EXPECT_FLOAT_EQ(constraint->getUpperLimit(), 0.75f);
    // Only the two angles are passed to SetLimit; softness, bias and relaxation are the defaults
    // of Bullet's setLimit.
    EXPECT_FLOAT_EQ(constraint->getLimitSoftness(), 0.9f);
    EXPECT_FLOAT_EQ(constraint->getLimitBiasFactor(), 0.3f);
    EXPECT_FLOAT_EQ(constraint->getLimitRelaxationFactor(), 1.0f);

    world->AddBody(a);
    world->AddBody(b);
    world->AddJoint(hinge);
    EXPECT_EQ(world->GetDynamicsWorld()->getNumConstraints(), 1);
    // The constraint refers to both bodies, so it leaves the world before they do and is destroyed
    // while they still exist.
    world->RemoveJoint(hinge);
    EXPECT_EQ(world->GetDynamicsWorld()->getNumConstraints(), 0);
    world->RemoveBody(a);
    world->RemoveBody(b);
    factory.DestroyJoint(hinge);
}

}  // namespace
