// The rigid body: a Bullet btRigidBody with the game's collision filter, a
// centre offset between the game position and the body's origin, a motion
// type and the pose snapshot the world shows contact handlers. Made and
// deleted by the physics factory; the world's safety floor is one too.
#pragma once

#include <cstdint>
#include <memory>

#include "physics_body.h"

class btRigidBody;
class CPhysicsMotionState;

class CPhysicsRigidBody : public IPhysicsBody {
public:
    enum MotionType : int32_t { kStatic = 0, kKinematic = 1, kDynamic = 2 };

    explicit CPhysicsRigidBody(CPhysicsShape* shape);
    // The body must already be out of the world.
    ~CPhysicsRigidBody() override;

    int32_t GetKind() const override { return kRigid; }
    void SetTransform(const vertix::core::vector3df& position,
                      const vertix::core::quaternion& rotation) override;
    void SetPosition(const vertix::core::vector3df& position) override;
    void SetRotation(const vertix::core::quaternion& rotation) override;
    vertix::core::vector3df GetPosition() const override;
    vertix::core::quaternion GetRotation() const override;
    void SetShape(CPhysicsShape* /*shape*/) override {}
    void SetCollisionFilter(uint16_t group, uint16_t mask) override;
    uint16_t GetCollisionGroup() const override { return group; }
    uint16_t GetCollisionMask() const override { return mask; }
    CPhysicsShape* GetShape() const override { return shape; }

    vertix::core::vector3df GetCentreOffset() const { return centreOffset; }
    // Moves nothing until the next pose change.
    void SetCentreOffset(const vertix::core::vector3df& offset) { centreOffset = offset; }
    vertix::core::vector3df GetOrigin() const;
    vertix::core::quaternion GetMotionStateRotation() const;
    vertix::core::vector3df GetMotionStatePosition() const;
    void SetLinearVelocity(const vertix::core::vector3df& velocity);
    void SetAngularVelocity(const vertix::core::vector3df& velocity);
    vertix::core::vector3df GetLinearVelocity() const;
    vertix::core::vector3df GetAngularVelocity() const;
    vertix::core::vector3df GetInvInertiaLocal() const;
    vertix::core::vector3df GetVelocityInLocalPoint(const vertix::core::vector3df& relative) const;
    void ApplyImpulse(const vertix::core::vector3df& impulse,
                      const vertix::core::vector3df& relative);
    float ComputeImpulseDenominator(const vertix::core::vector3df& position,
                                    const vertix::core::vector3df& normal) const;
    void ApplyCentralForce(const vertix::core::vector3df& force);
    void SetDamping(float linear, float angular);
    float GetLinearDamping() const;
    float GetAngularDamping() const;
    void SetLinearFactor(const vertix::core::vector3df& factor);
    vertix::core::vector3df GetLinearFactor() const;
    void SetAngularFactor(const vertix::core::vector3df& factor);
    vertix::core::vector3df GetAngularFactor() const;
    float GetFriction() const;
    void SetFriction(float friction);
    float GetRestitution() const;
    void SetRestitution(float restitution);
    float GetMass() const;
    void SetMass(float mass);
    vertix::core::vector3df GetGravity() const;
    // The body keeps this gravity instead of the world's.
    void SetGravity(const vertix::core::vector3df& gravity);
    int32_t GetMotionType() const { return motionType; }
    void SetMotionType(int32_t type);
    // Dynamic bodies only: active or sleeping.
    void SetAwake(bool awake);
    bool IsAwake() const;
    void SetSleepingAllowed(bool allowed);
    bool IsSleepingAllowed() const { return sleepingAllowed; }

    btRigidBody* GetRigidBody() const { return body; }

    // The world's snapshot of the pose at the start of an internal tick.
    void TakeSnapshot();
    void SetSnapshotOn(bool on) { snapshotOn = on; }
    bool IsSnapshotOn() const { return snapshotOn; }

private:
    void WriteTransform(const class btTransform& transform);

    bool snapshotOn = false;
    vertix::core::vector3df snapshotPosition;
    vertix::core::quaternion snapshotRotation;
    int32_t motionType = kStatic;
    std::unique_ptr<CPhysicsMotionState> motionState;
    btRigidBody* body = nullptr;
    uint16_t group = 0xFFFF;
    uint16_t mask = 0xFFFF;
    CPhysicsShape* shape;
    vertix::core::vector3df centreOffset;
    bool sleepingAllowed = true;
};
