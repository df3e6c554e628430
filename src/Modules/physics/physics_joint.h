// Joints between two rigid bodies; the hinge is the one kind. Made and
// deleted by the factory, added to and removed from the world by the game.
#pragma once

#include <cstdint>

#include "vertix/core/matrix4.h"

class btHingeConstraint;
class btTypedConstraint;
class CPhysicsRigidBody;

class IPhysicsJoint {
public:
    enum Kind : int32_t { kHinge = 0 };
    virtual ~IPhysicsJoint() = default;
    virtual int32_t GetKind() const = 0;
    // The constraint the world adds and removes.
    virtual btTypedConstraint* GetTypedConstraint() const = 0;
};

class CHingeJoint : public IPhysicsJoint {
public:
    // The frames' rotations are orthonormalised; the stored limits (-pi, pi)
    // reach the constraint only through SetLimit.
    CHingeJoint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                const vertix::core::matrix4& frameA, const vertix::core::matrix4& frameB);
    ~CHingeJoint() override;

    int32_t GetKind() const override { return kHinge; }
    btTypedConstraint* GetTypedConstraint() const override;
    // Softness 0.9, bias 0.3, relaxation 1.0.
    virtual void SetLimit(float low, float high);

    btHingeConstraint* GetConstraint() const { return constraint; }
    float GetLowLimit() const { return lowLimit; }
    float GetHighLimit() const { return highLimit; }
    CPhysicsRigidBody* GetBodyA() const { return bodyA; }
    CPhysicsRigidBody* GetBodyB() const { return bodyB; }

private:
    CPhysicsRigidBody* bodyA;
    CPhysicsRigidBody* bodyB;
    float lowLimit = -3.1415927f;
    float highLimit = 3.1415927f;
    btHingeConstraint* constraint = nullptr;
};
