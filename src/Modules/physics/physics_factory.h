// Makes and owns the physics world, the bodies, the shapes and the joints.
// The game's world object owns the factory. A body or joint is taken out of
// the world by its user before the factory destroys it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "physics_shape.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector3d.h"

class btCollisionShape;
class CHingeJoint;
class CPhysicsGhostBody;
class CPhysicsRigidBody;
class CPhysicsWorld;
class IPhysicsJoint;

class CPhysicsFactory {
public:
    CPhysicsFactory();
    // Deletes the world first (it lets go of every body), then whatever the
    // game did not destroy itself.
    virtual ~CPhysicsFactory();
    CPhysicsFactory(const CPhysicsFactory&) = delete;
    CPhysicsFactory& operator=(const CPhysicsFactory&) = delete;

    // Created on the first call.
    virtual CPhysicsWorld* GetWorld();
    virtual void DestroyWorld();
    virtual CPhysicsRigidBody* CreateRigidBody(CPhysicsShape* shape);
    virtual void DestroyRigidBody(CPhysicsRigidBody* body);
    virtual CPhysicsGhostBody* CreateGhostBody(CPhysicsShape* shape);
    virtual void DestroyGhostBody(CPhysicsGhostBody* body);
    virtual CPhysicsShape* CreateShape(const ShapeDescription& description,
                                       int32_t defaultMaterial);
    // Null (and logged) when the record is refused.
    virtual CPhysicsShape* CreateShape(const CollisionMeshRecord& record,
                                       const vertix::core::vector3df& scale);
    virtual CPhysicsShape* CreateShape(int32_t kind, int32_t defaultMaterial, float s1, float s2,
                                       float s3);
    virtual CPhysicsShape* CreateShape(vertix::scene::ISceneNode* root,
                                       const vertix::core::matrix4& reference,
                                       const vertix::core::vector3df& scale, bool isStatic);
    virtual void DestroyShape(CPhysicsShape* shape);
    virtual CHingeJoint* CreateHingeJoint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                          const vertix::core::matrix4& frameA,
                                          const vertix::core::matrix4& frameB);
    virtual void DestroyJoint(IPhysicsJoint* joint);
    // Takes ownership of a ready Bullet shape.
    virtual CPhysicsShape* CreateShape(btCollisionShape* shape, int32_t defaultMaterial);

    // Destroys every shape built over the record's arrays: called before the
    // record is freed, after the bodies over those shapes left the world.
    void DestroyShapesOver(const CollisionMeshRecord& record);
    // The world's colour table for the scene-node meshes (may be null).
    void SetMaterialTable(const IPhysicsMaterialTable* table) { materialTable = table; }

    const std::vector<std::unique_ptr<CPhysicsShape>>& GetShapes() const { return shapes; }

private:
    CPhysicsShape* Keep(std::unique_ptr<CPhysicsShape> shape);

    const IPhysicsMaterialTable* materialTable = nullptr;
    // Destroyed in reverse order: the world first, the shapes last.
    std::vector<std::unique_ptr<CPhysicsShape>> shapes;
    std::vector<std::unique_ptr<CPhysicsGhostBody>> ghostBodies;
    std::vector<std::unique_ptr<CPhysicsRigidBody>> rigidBodies;
    std::vector<std::unique_ptr<IPhysicsJoint>> joints;
    std::unique_ptr<CPhysicsWorld> world;
};
