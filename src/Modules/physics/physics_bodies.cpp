/*
 * Wraps Bullet rigid bodies, ghost objects and hinge constraints in the engine's own vector,
 * quaternion and matrix types. Callers place a rigid body by its position, while Bullet stores its
 * centre of mass, so setters add the rotated centreOffset and getters subtract it; a ghost body
 * has no such offset. Rigid poses go to both the Bullet body and its motion state, and position
 * and rotation reads can be switched to a stored snapshot. Each wrapper deletes its own Bullet
 * object but only points at shapes, the world and joined bodies.
 */
#include "physics_rigid_body.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "physics_ghost_body.h"
#include "physics_joint.h"
#include "physics_math.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "vertix/logger.h"

using vertix::core::quaternion;
using vertix::core::vector3df;

namespace {

// The rotation matrix of a quaternion of any length (Bullet scales by
// 2 / |q|^2). A zero quaternion has none: the caller keeps its rotation.
bool RotationFrom(const quaternion& q, btMatrix3x3& basis, const char* what) {
    // On failure basis is left unwritten, and a default btMatrix3x3 holds no defined values, so
    // callers may use it only when this returns true.
    if (!IsUsableQuaternion(q)) {
        vertix::logf(vertix::ELL_WARNING, "%s: zero rotation quaternion, rotation kept", what);
        return false;
    }
    basis.setRotation(btQuaternion(q.x, q.y, q.z, q.w));
    return true;
}

}  // namespace

const FixedString& PhysicsComponentKey() {
    static const FixedString key("PhysicsComponent");
    return key;
}

// Tests the squared length, so the limits come from float range too: components of 1e-30 square to
// 0 and components of 1e20 overflow to infinity, and both are refused. A NaN fails the first
// comparison.
bool IsUsableQuaternion(const quaternion& q) {
    const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return lengthSq > 0.0f && std::isfinite(lengthSq);
}

CGameObject* IPhysicsBody::GetOwnerObject() const {
    if (owner && owner->GetComponentTypeKey() == PhysicsComponentKey()) {
        return owner->GetGameObject();
    }
    return nullptr;
}

// The transform Bullet reads and writes for a rigid body.
class CPhysicsMotionState : public btMotionState {
public:
    // Bullet reads this pose while constructing the rigid body, and a default btTransform is
    // uninitialised, so it has to be set here.
    CPhysicsMotionState() { transform.setIdentity(); }
    void getWorldTransform(btTransform& out) const override { out = transform; }
    void setWorldTransform(const btTransform& in) override { transform = in; }

    btTransform transform;
};

// --- Rigid body ---

CPhysicsRigidBody::CPhysicsRigidBody(CPhysicsShape* shape)
    : motionState(std::make_unique<CPhysicsMotionState>()), shape(shape) {
    // Mass 0 gives zero inverse mass, which Bullet treats as immovable until SetMass supplies
    // another value.
    btRigidBody::btRigidBodyConstructionInfo info(
        0.0f, motionState.get(), shape ? shape->GetShape() : nullptr, btVector3(0, 0, 0));
    body = new btRigidBody(info);
    // Bullet's defaults (0.8 and 1.0) would put slow bodies to sleep.
    body->setSleepingThresholds(0.01f, 0.01f);
    // The pointer is stored as void*, so it must be read back as IPhysicsBody*, the exact type
    // cast to here. A ghost body stores the same type, which lets one lookup serve both.
    body->setUserPointer(static_cast<IPhysicsBody*>(this));
}

// The body goes first, while the motion state it points to is still alive as a member. Take it out
// of the world and delete its joints beforehand, since Bullet keeps raw pointers to it.
CPhysicsRigidBody::~CPhysicsRigidBody() {
    delete body;
}

// Bullet fetches a kinematic body's pose from the motion state at each step, so writing only the
// body would let the old pose come back.
void CPhysicsRigidBody::WriteTransform(const btTransform& transform) {
    body->setWorldTransform(transform);
    motionState->setWorldTransform(transform);
}

// The basis is set before the origin because the offset is turned by the new rotation. With
// position (5, 0, 0), centreOffset (0, 1, 0) and a quarter turn about z, the offset becomes (-1,
// 0, 0) and the origin (4, 0, 0); GetPosition then returns (5, 0, 0). An unusable quaternion still
// moves the body.
void CPhysicsRigidBody::SetTransform(const vector3df& position, const quaternion& rotation) {
    btTransform transform = body->getWorldTransform();
    btMatrix3x3 basis;
    if (RotationFrom(rotation, basis, "rigid body")) {
        transform.setBasis(basis);
    }
    transform.setOrigin(ToBt(position) + transform.getBasis() * ToBt(centreOffset));
    WriteTransform(transform);
}

void CPhysicsRigidBody::SetPosition(const vector3df& position) {
    btTransform transform = body->getWorldTransform();
    transform.setOrigin(ToBt(position) + transform.getBasis() * ToBt(centreOffset));
    WriteTransform(transform);
}

// Turns the body about its centre of mass: the origin stays, so with a non-zero centreOffset the
// value of GetPosition changes. SetTransform holds the position instead.
void CPhysicsRigidBody::SetRotation(const quaternion& rotation) {
    btTransform transform = body->getWorldTransform();
    btMatrix3x3 basis;
    if (RotationFrom(rotation, basis, "rigid body")) {
        transform.setBasis(basis);
        WriteTransform(transform);
    }
}

// While snapshotOn is set, a new pose from the setters does not show here until TakeSnapshot runs
// again.
vector3df CPhysicsRigidBody::GetPosition() const {
    if (snapshotOn) {
        return snapshotPosition;
    }
    const btTransform& transform = body->getWorldTransform();
    return FromBt(transform.getOrigin() - transform.getBasis() * ToBt(centreOffset));
}

quaternion CPhysicsRigidBody::GetRotation() const {
    if (snapshotOn) {
        return snapshotRotation;
    }
    btQuaternion q;
    body->getWorldTransform().getBasis().getRotation(q);
    return FromBt(q);
}

void CPhysicsRigidBody::SetCollisionFilter(uint16_t newGroup, uint16_t newMask) {
    if (newGroup == group && newMask == mask) {
        return;
    }
    group = newGroup;
    mask = newMask;
    if (shape) {
        shape->SetDefaultMaterial(group);
    }
    if (world) {
        // Bullet copies group and mask into the broadphase proxy when a body is added, so a change
        // needs a remove and an add. The int16_t step sign-extends: 0xFFFF becomes -1, with all
        // bits set, rather than 65535.
        btDiscreteDynamicsWorld* dynamics = world->GetDynamicsWorld();
        dynamics->removeRigidBody(body);
        dynamics->addRigidBody(body, int(int16_t(group)), int(int16_t(mask)));
    }
}

// The live centre of mass, with neither the snapshot nor centreOffset applied.
vector3df CPhysicsRigidBody::GetOrigin() const {
    return FromBt(body->getWorldTransform().getOrigin());
}

quaternion CPhysicsRigidBody::GetMotionStateRotation() const {
    btQuaternion q;
    motionState->transform.getBasis().getRotation(q);
    return FromBt(q);
}

vector3df CPhysicsRigidBody::GetMotionStatePosition() const {
    const btTransform& transform = motionState->transform;
    return FromBt(transform.getOrigin() - transform.getBasis() * ToBt(centreOffset));
}

void CPhysicsRigidBody::SetLinearVelocity(const vector3df& v) {
    body->setLinearVelocity(ToBt(v));
}
void CPhysicsRigidBody::SetAngularVelocity(const vector3df& v) {
    body->setAngularVelocity(ToBt(v));
}
vector3df CPhysicsRigidBody::GetLinearVelocity() const {
    return FromBt(body->getLinearVelocity());
}
vector3df CPhysicsRigidBody::GetAngularVelocity() const {
    return FromBt(body->getAngularVelocity());
}
vector3df CPhysicsRigidBody::GetInvInertiaLocal() const {
    return FromBt(body->getInvInertiaDiagLocal());
}
vector3df CPhysicsRigidBody::GetVelocityInLocalPoint(const vector3df& relative) const {
    return FromBt(body->getVelocityInLocalPoint(ToBt(relative)));
}
// Here relative is an offset from the centre of mass along world axes, whereas
// ComputeImpulseDenominator takes a world position. Bullet does not wake a sleeping body for an
// impulse.
void CPhysicsRigidBody::ApplyImpulse(const vector3df& impulse, const vector3df& relative) {
    body->applyImpulse(ToBt(impulse), ToBt(relative));
}
float CPhysicsRigidBody::ComputeImpulseDenominator(const vector3df& position,
                                                   const vector3df& normal) const {
    return body->computeImpulseDenominator(ToBt(position), ToBt(normal));
}
void CPhysicsRigidBody::ApplyCentralForce(const vector3df& force) {
    body->applyCentralForce(ToBt(force));
}
// Bullet clamps both values to 0..1, so the getters may return something other than what was
// passed.
void CPhysicsRigidBody::SetDamping(float linear, float angular) {
    body->setDamping(linear, angular);
}
float CPhysicsRigidBody::GetLinearDamping() const {
    return body->getLinearDamping();
}
float CPhysicsRigidBody::GetAngularDamping() const {
    return body->getAngularDamping();
}
void CPhysicsRigidBody::SetLinearFactor(const vector3df& factor) {
    body->setLinearFactor(ToBt(factor));
}
vector3df CPhysicsRigidBody::GetLinearFactor() const {
    return FromBt(body->getLinearFactor());
}
void CPhysicsRigidBody::SetAngularFactor(const vector3df& factor) {
    body->setAngularFactor(ToBt(factor));
}
vector3df CPhysicsRigidBody::GetAngularFactor() const {
    return FromBt(body->getAngularFactor());
}
float CPhysicsRigidBody::GetFriction() const {
    return body->getFriction();
}
void CPhysicsRigidBody::SetFriction(float friction) {
    body->setFriction(friction);
}
float CPhysicsRigidBody::GetRestitution() const {
    return body->getRestitution();
}
void CPhysicsRigidBody::SetRestitution(float restitution) {
    body->setRestitution(restitution);
}

float CPhysicsRigidBody::GetMass() const {
    const float inverse = body->getInvMass();
    return inverse == 0.0f ? 0.0f : 1.0f / inverse;
}

// Inertia stays zero without a shape or with mass 0, and Bullet then stores a zero inverse, so the
// body does not rotate under torque. The world-space tensor is derived from the local one and must
// be refreshed after it changes.
void CPhysicsRigidBody::SetMass(float mass) {
    btVector3 inertia(0, 0, 0);
    if (body->getCollisionShape() && mass != 0.0f) {
        body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    }
    body->setMassProps(mass, inertia);
    body->updateInertiaTensor();
}

vector3df CPhysicsRigidBody::GetGravity() const {
    return FromBt(body->getGravity());
}

void CPhysicsRigidBody::SetGravity(const vector3df& gravity) {
    body->setGravity(ToBt(gravity));
    // Without this flag, adding the body to a world, as SetCollisionFilter does, would replace the
    // value with the world's gravity.
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
}

void CPhysicsRigidBody::SetMotionType(int32_t type) {
    // Bullet calls the contact-added callback only for contacts where an object has this flag, so
    // it is kept for every motion type.
    int flags = body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (type == kDynamic) {
        // Both flags must be gone before activate(false), which does nothing on a static or
        // kinematic body.
        flags &= ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setCollisionFlags(flags);
        body->setActivationState(WANTS_DEACTIVATION);
        body->activate(false);
    } else if (type == kKinematic) {
        body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
    } else {
        body->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        body->setActivationState(DISABLE_SIMULATION);
    }
    motionType = type;
}

void CPhysicsRigidBody::SetAwake(bool awake) {
    if (motionType == kDynamic) {
        body->setActivationState(awake ? ACTIVE_TAG : ISLAND_SLEEPING);
    }
}

// Only ISLAND_SLEEPING counts as asleep, so a body in DISABLE_SIMULATION reports awake.
bool CPhysicsRigidBody::IsAwake() const {
    return body->getActivationState() != ISLAND_SLEEPING;
}

void CPhysicsRigidBody::SetSleepingAllowed(bool allowed) {
    if (allowed) {
        body->setActivationState(motionType == kDynamic     ? ACTIVE_TAG
                                 : motionType == kKinematic ? DISABLE_DEACTIVATION
                                                            : DISABLE_SIMULATION);
    } else {
        // The forced call replaces any state, including DISABLE_SIMULATION, which
        // setActivationState would leave alone.
        body->forceActivationState(DISABLE_DEACTIVATION);
    }
    sleepingAllowed = allowed;
}

void CPhysicsRigidBody::TakeSnapshot() {
    const bool was = snapshotOn;
    // The getters return the old snapshot while the flag is on, so it is lowered to read the live
    // pose and then restored.
    snapshotOn = false;
    snapshotPosition = GetPosition();
    snapshotRotation = GetRotation();
    snapshotOn = was;
}

// --- Ghost body ---

CPhysicsGhostBody::CPhysicsGhostBody(CPhysicsShape* shape) : shape(shape) {
    ghost = new btPairCachingGhostObject();
    // Overlaps are still detected, but the solver does not push anything apart.
    ghost->setCollisionFlags(ghost->getCollisionFlags() |
                             btCollisionObject::CF_NO_CONTACT_RESPONSE);
    ghost->setCollisionShape(shape ? shape->GetShape() : nullptr);
    ghost->setUserPointer(static_cast<IPhysicsBody*>(this));
}

CPhysicsGhostBody::~CPhysicsGhostBody() {
    delete ghost;
}

void CPhysicsGhostBody::SetTransform(const vector3df& position, const quaternion& rotation) {
    btTransform& transform = ghost->getWorldTransform();
    btMatrix3x3 basis;
    if (RotationFrom(rotation, basis, "ghost body")) {
        transform.setBasis(basis);
    }
    transform.setOrigin(ToBt(position));
}

void CPhysicsGhostBody::SetPosition(const vector3df& position) {
    ghost->getWorldTransform().setOrigin(ToBt(position));
}

void CPhysicsGhostBody::SetRotation(const quaternion& rotation) {
    btMatrix3x3 basis;
    if (RotationFrom(rotation, basis, "ghost body")) {
        ghost->getWorldTransform().setBasis(basis);
    }
}

vector3df CPhysicsGhostBody::GetPosition() const {
    return FromBt(ghost->getWorldTransform().getOrigin());
}

quaternion CPhysicsGhostBody::GetRotation() const {
    btQuaternion q;
    ghost->getWorldTransform().getBasis().getRotation(q);
    return FromBt(q);
}

void CPhysicsGhostBody::SetShape(CPhysicsShape* newShape) {
    if (newShape != shape) {
        shape = newShape;
        ghost->setCollisionShape(shape ? shape->GetShape() : nullptr);
    }
}

void CPhysicsGhostBody::SetCollisionFilter(uint16_t newGroup, uint16_t newMask) {
    if (newGroup == group && newMask == mask) {
        return;
    }
    group = newGroup;
    mask = newMask;
    if (shape) {
        shape->SetDefaultMaterial(group);
    }
    if (world) {
        // As for rigid bodies, the filter lives in the broadphase proxy, so the ghost is removed
        // and added again with sign-extended bits.
        btDiscreteDynamicsWorld* dynamics = world->GetDynamicsWorld();
        dynamics->removeCollisionObject(ghost);
        dynamics->addCollisionObject(ghost, int(int16_t(group)), int(int16_t(mask)));
    }
}

// --- Hinge joint ---

namespace {

// A frame with its rotation orthonormalised through a quaternion. The
// engine's matrices hold the transformed axes in rows 0 to 2.
btTransform FrameFrom(const vertix::core::matrix4& m) {
    // Bullet wants the axes in columns, so the matrix is transposed: m[0], m[1], m[2] become the
    // first column. Scale drops out in the quaternion; twice the identity gives x = y = z = 0 and
    // so a plain identity basis. The translation is taken unscaled.
    const btMatrix3x3 raw(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
    btQuaternion q;
    raw.getRotation(q);
    btTransform frame;
    frame.setBasis(btMatrix3x3(q));
    frame.setOrigin(btVector3(m[12], m[13], m[14]));
    return frame;
}

}  // namespace

CHingeJoint::CHingeJoint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                         const vertix::core::matrix4& frameA, const vertix::core::matrix4& frameB)
    : bodyA(bodyA), bodyB(bodyB) {
    // Both bodies are dereferenced, so neither may be null, and both must outlive the joint. The
    // hinge turns about the z axis of each frame.
    constraint = new btHingeConstraint(*bodyA->GetRigidBody(), *bodyB->GetRigidBody(),
                                       FrameFrom(frameA), FrameFrom(frameB), false);
}

CHingeJoint::~CHingeJoint() {
    delete constraint;
}

btTypedConstraint* CHingeJoint::GetTypedConstraint() const {
    return constraint;
}

void CHingeJoint::SetLimit(float low, float high) {
    lowLimit = low;
    highLimit = high;
    // Angles are in radians. Bullet treats low above high as no limit, so the hinge then swings
    // freely.
    constraint->setLimit(low, high, 0.9f, 0.3f, 1.0f);
}
