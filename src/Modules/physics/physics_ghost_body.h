// The ghost body: a Bullet btPairCachingGhostObject that takes part in
// collision queries but never in contact response. It is every character's
// body, moved by its character controller. Made and deleted by the factory.
#pragma once

#include <cstdint>

#include "physics_body.h"

class btPairCachingGhostObject;

class CPhysicsGhostBody : public IPhysicsBody {
public:
    explicit CPhysicsGhostBody(CPhysicsShape* shape);
    // The body must already be out of the world.
    ~CPhysicsGhostBody() override;

    int32_t GetKind() const override { return kGhost; }
    void SetTransform(const vertix::core::vector3df& position,
                      const vertix::core::quaternion& rotation) override;
    void SetPosition(const vertix::core::vector3df& position) override;
    void SetRotation(const vertix::core::quaternion& rotation) override;
    vertix::core::vector3df GetPosition() const override;
    vertix::core::quaternion GetRotation() const override;
    void SetShape(CPhysicsShape* shape) override;
    void SetCollisionFilter(uint16_t group, uint16_t mask) override;
    uint16_t GetCollisionGroup() const override { return group; }
    uint16_t GetCollisionMask() const override { return mask; }
    CPhysicsShape* GetShape() const override { return shape; }

    btPairCachingGhostObject* GetGhostObject() const { return ghost; }

private:
    btPairCachingGhostObject* ghost = nullptr;
    uint16_t group = 0xFFFF;
    uint16_t mask = 0xFFFF;
    CPhysicsShape* shape;
};
