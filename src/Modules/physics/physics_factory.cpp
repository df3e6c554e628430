/*
 * Makes bodies, shapes and joints, keeps each in a list of unique_ptr and gives callers plain
 * pointers, which stay valid until a Destroy call removes the object or the factory ends. Shapes
 * of every source pass through Keep, which returns null for a refused one without storing it.
 * Teardown follows the dependencies: world, joints, bodies, shapes. Destroying a single object
 * does not look for others that still use it, so callers must keep to the same order.
 */
#include "physics_factory.h"

#include <algorithm>

#include "physics_ghost_body.h"
#include "physics_joint.h"
#include "physics_rigid_body.h"
#include "physics_world.h"

namespace {

// Compares addresses only, so null or an unowned pointer leaves the list as it is and returns
// false. Erasing moves the unique_ptrs, not the objects, so other pointers already handed out stay
// valid.
template <class T, class U>
bool EraseOwned(std::vector<std::unique_ptr<T>>& list, U* item) {
    auto it = std::find_if(list.begin(), list.end(),
                           [item](const std::unique_ptr<T>& p) { return p.get() == item; });
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

}  // namespace

// Defined here, where the forward-declared classes are complete, since unique_ptr must be able to
// delete them.
CPhysicsFactory::CPhysicsFactory() = default;

CPhysicsFactory::~CPhysicsFactory() {
    // A joint's constraint is referenced by its bodies: it goes before them.
    world.reset();
    joints.clear();
    rigidBodies.clear();
    ghostBodies.clear();
    // A ghost body holds a plain pointer to its shape, so the shapes go after the bodies.
    shapes.clear();
}

CPhysicsWorld* CPhysicsFactory::GetWorld() {
    if (!world) {
        world = std::make_unique<CPhysicsWorld>();
    }
    return world.get();
}

// The bodies, shapes and joints live on in their lists. The next GetWorld call makes a new world,
// to which they must be added again.
void CPhysicsFactory::DestroyWorld() {
    world.reset();
}

CPhysicsRigidBody* CPhysicsFactory::CreateRigidBody(CPhysicsShape* shape) {
    rigidBodies.push_back(std::make_unique<CPhysicsRigidBody>(shape));
    return rigidBodies.back().get();
}

void CPhysicsFactory::DestroyRigidBody(CPhysicsRigidBody* body) {
    EraseOwned(rigidBodies, body);
}

CPhysicsGhostBody* CPhysicsFactory::CreateGhostBody(CPhysicsShape* shape) {
    ghostBodies.push_back(std::make_unique<CPhysicsGhostBody>(shape));
    return ghostBodies.back().get();
}

void CPhysicsFactory::DestroyGhostBody(CPhysicsGhostBody* body) {
    EraseOwned(ghostBodies, body);
}

CPhysicsShape* CPhysicsFactory::Keep(std::unique_ptr<CPhysicsShape> shape) {
    if (!shape) {
        return nullptr;
    }
    shapes.push_back(std::move(shape));
    return shapes.back().get();
}

CPhysicsShape* CPhysicsFactory::CreateShape(const ShapeDescription& description,
                                            int32_t defaultMaterial) {
    return Keep(CPhysicsShape::FromDescription(description, defaultMaterial));
}

CPhysicsShape* CPhysicsFactory::CreateShape(const CollisionMeshRecord& record,
                                            const vertix::core::vector3df& scale) {
    return Keep(CPhysicsShape::FromCollisionMesh(record, scale));
}

CPhysicsShape* CPhysicsFactory::CreateShape(int32_t kind, int32_t defaultMaterial, float s1,
                                            float s2, float s3) {
    return Keep(CPhysicsShape::FromPrimitive(kind, defaultMaterial, s1, s2, s3));
}

CPhysicsShape* CPhysicsFactory::CreateShape(vertix::scene::ISceneNode* root,
                                            const vertix::core::matrix4& reference,
                                            const vertix::core::vector3df& scale, bool isStatic) {
    return Keep(CPhysicsShape::FromSceneNode(root, reference, scale, isStatic, materialTable));
}

CPhysicsShape* CPhysicsFactory::CreateShape(btCollisionShape* shape, int32_t defaultMaterial) {
    return Keep(CPhysicsShape::FromBulletShape(shape, defaultMaterial));
}

void CPhysicsFactory::DestroyShape(CPhysicsShape* shape) {
    EraseOwned(shapes, shape);
}

// Matches the record by address, not content: two shapes built from one record at different scales
// both go, while a shape over an equal copy stays.
void CPhysicsFactory::DestroyShapesOver(const CollisionMeshRecord& record) {
    shapes.erase(std::remove_if(shapes.begin(), shapes.end(),
                                [&record](const std::unique_ptr<CPhysicsShape>& shape) {
                                    return shape->GetRecord() == &record;
                                }),
                 shapes.end());
}

CHingeJoint* CPhysicsFactory::CreateHingeJoint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                               const vertix::core::matrix4& frameA,
                                               const vertix::core::matrix4& frameB) {
    auto joint = std::make_unique<CHingeJoint>(bodyA, bodyB, frameA, frameB);
    // Taken before the move, which leaves joint null.
    CHingeJoint* result = joint.get();
    joints.push_back(std::move(joint));
    return result;
}

// A non-null joint must still be alive, as its kind is read before the list is searched; null
// matches nothing.
void CPhysicsFactory::DestroyJoint(IPhysicsJoint* joint) {
    if (joint && joint->GetKind() == IPhysicsJoint::kHinge) {
        EraseOwned(joints, joint);
    } else {
        // Joints of other kinds are only forgotten, as their makers own them.
        for (auto& owned : joints) {
            if (owned.get() == joint) {
                // The released slot stays null until the loop ends, as erasing here would
                // invalidate the iteration.
                owned.release();
            }
        }
        joints.erase(std::remove(joints.begin(), joints.end(), nullptr), joints.end());
    }
}
