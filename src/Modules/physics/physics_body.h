// The common body interface of the physics layer and the interface of a
// body's owner. A game object reaches the physics library through a body:
// a rigid body (kind 0) or a ghost body (kind 1). The factory owns the
// bodies; the world only holds the ones added to it.
#pragma once

#include <cstdint>

#include "fixed_string.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"

class CGameObject;
class CPhysicsShape;
class CPhysicsWorld;

// The component type key a motion component answers.
const FixedString& PhysicsComponentKey();

// The owner of a body (the motion component is one). After every internal
// tick of the world it records its game object's pose.
class IPhysicsOwner {
public:
    virtual ~IPhysicsOwner() = default;
    virtual FixedString GetComponentTypeKey() const = 0;
    virtual vertix::core::vector3df GetObjectPosition() const = 0;
    virtual void RecordPosition(const vertix::core::vector3df& position) = 0;
    virtual vertix::core::quaternion GetObjectRotation() const = 0;
    virtual void RecordRotation(const vertix::core::quaternion& rotation) = 0;
    virtual CGameObject* GetGameObject() const = 0;
    // What the owner's game object answers to CGameObject::BlocksCamera; the
    // camera's rays (mask 183) pass through objects that answer false.
    virtual bool BlocksCamera() const = 0;
};

class IPhysicsBody {
public:
    enum Kind : int32_t { kRigid = 0, kGhost = 1 };

    virtual ~IPhysicsBody() = default;
    virtual int32_t GetKind() const = 0;
    virtual void SetTransform(const vertix::core::vector3df& position,
                              const vertix::core::quaternion& rotation) = 0;
    virtual void SetPosition(const vertix::core::vector3df& position) = 0;
    virtual void SetRotation(const vertix::core::quaternion& rotation) = 0;
    virtual vertix::core::vector3df GetPosition() const = 0;
    virtual vertix::core::quaternion GetRotation() const = 0;
    virtual void SetShape(CPhysicsShape* shape) = 0;
    // Stores the filter, writes the group into the shape's default material
    // and re-registers the body when it is in a world; nothing when unchanged.
    virtual void SetCollisionFilter(uint16_t group, uint16_t mask) = 0;
    virtual uint16_t GetCollisionGroup() const = 0;
    virtual uint16_t GetCollisionMask() const = 0;
    virtual CPhysicsShape* GetShape() const = 0;

    IPhysicsOwner* GetOwner() const { return owner; }
    void SetOwner(IPhysicsOwner* newOwner) { owner = newOwner; }
    // The world the body is in, or null; kept by the world.
    CPhysicsWorld* GetWorld() const { return world; }
    void SetWorld(CPhysicsWorld* newWorld) { world = newWorld; }
    // The owner's game object when the owner is a motion component, else null.
    CGameObject* GetOwnerObject() const;

protected:
    IPhysicsOwner* owner = nullptr;
    CPhysicsWorld* world = nullptr;
};

// A body's pose math in Bullet terms, shared by both kinds: false for a
// quaternion of length zero (or not finite), which gives no rotation.
bool IsUsableQuaternion(const vertix::core::quaternion& rotation);
