// The world's ray queries: closest or first hit, through the whole world
// with a filter and excluded bodies, or against one body.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

#include "character_controller.h"
#include "physics_ghost_body.h"
#include "physics_math.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "physics_world_internal.h"

using vertix::core::vector3df;

namespace {

// The camera's mask: objects whose game object does not block the camera
// let its rays through.
constexpr int kCameraMask = 183;

// Keeps the closest hit of one ray with its material and, when wanted, its triangle. In a world
// test Bullet asks needsCollision about each candidate object, then calls addSingleResult for the
// hits on accepted ones; FillHit reads the fields afterwards. The exclude list is held by
// reference, so it must outlive the callback.
class CPhysicsRayCallback : public btCollisionWorld::ClosestRayResultCallback {
public:
    CPhysicsRayCallback(const btVector3& from, const btVector3& to, int group, int mask,
                        const std::vector<IPhysicsBody*>& exclude, bool wantTriangle)
        : ClosestRayResultCallback(from, to), exclude(exclude), wantTriangle(wantTriangle) {
        // The filters are kept as sign-extended 16-bit values: 0xFFFF becomes -1, which has all
        // bits set, while 183 stays 183 and still equals kCameraMask.
        m_collisionFilterGroup = int(int16_t(group));
        m_collisionFilterMask = int(int16_t(mask));
        // Mesh triangles that face away from the ray are skipped, so a ray that starts inside a
        // closed mesh can pass out through it.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }

    // Only the object's group is tested against the ray's mask; Bullet's own version also tests
    // the object's mask against the ray's group. With mask 6, an object of group 2 passes (2 & 6 =
    // 2) and one of group 8 does not.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const int mask = m_collisionFilterMask;
        const bool shared = (proxy->m_collisionFilterGroup & mask) != 0;
        if (!shared) {
            return false;
        }
        IPhysicsBody* body = BodyOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        // The rule holds for a mask of exactly 183, not for other masks that contain its bits.
        // GetOwnerObject gives null for a body without an owner, so GetOwner can be used once it
        // has answered.
        if (mask == kCameraMask && body && body->GetOwnerObject() &&
            !body->GetOwner()->BlocksCamera()) {
            return false;
        }
        return std::find(exclude.begin(), exclude.end(), body) == exclude.end();
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                             bool normalInWorldSpace) override {
        const btCollisionObject* object = result.m_collisionObject;
        IPhysicsBody* body = BodyOf(object);
        // Without shape info, as for a lone convex shape, part and index are both -1.
        const int32_t part = result.m_localShapeInfo ? result.m_localShapeInfo->m_shapePart : -1;
        const int32_t index =
            result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        material = body && body->GetShape() ? body->GetShape()->GetMaterialId(part, index) : 0;
        // Bullet tests later shapes against this fraction, so farther hits are no longer reported.
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = object;
        m_hitNormalWorld = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        m_hitPointWorld.setInterpolate3(m_rayFromWorld, m_rayToWorld, result.m_hitFraction);
        // Bullet hands a ray callback no triangle: it is looked up from the
        // part and index in the shape's own mesh, in world space. A wrapper
        // around a mesh built elsewhere (the level's static areas) keeps no
        // arrays of its own; Bullet's mesh interface still has the triangle.
        hasTriangle = false;
        // hasTriangle was just cleared, so a closer hit without a triangle does not keep the one
        // of an earlier hit.
        if (result.m_hitFraction < 1.0f && wantTriangle && result.m_localShapeInfo) {
            if (body != nullptr && body->GetShape() != nullptr) {
                hasTriangle = body->GetShape()->GetWorldTriangle(
                    part, index, object->getWorldTransform(), triangle);
            }
            if (!hasTriangle) {
                hasTriangle = LookUpWorldTriangle(*object, part, index, triangle);
            }
        }
        return result.m_hitFraction;
    }

    const std::vector<IPhysicsBody*>& exclude;
    int32_t material = 0;
    bool wantTriangle;
    bool hasTriangle = false;
    btVector3 triangle[3];
};

// Stops at the first object hit: once found is set, the remaining objects are refused. The result
// depends on the order in which Bullet visits the objects, so with walls at 2 and 5 units it may
// report the one at 5.
class CPhysicsAnyRayCallback : public CPhysicsRayCallback {
public:
    using CPhysicsRayCallback::CPhysicsRayCallback;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return !found && CPhysicsRayCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                             bool normalInWorldSpace) override {
        found = true;
        return CPhysicsRayCallback::addSingleResult(result, normalInWorldSpace);
    }

    bool found = false;
};

// Returns false and leaves hit untouched on a miss. On a hit, gameObject and triangle are written
// only when the callback has them, so a reused record can hold older values there; hasTriangle
// tells whether triangle is current.
bool FillHit(const CPhysicsRayCallback& callback, const vector3df& from, const vector3df& to,
             PhysicsRayHit& hit) {
    if (!callback.m_collisionObject) {
        return false;
    }
    hit.body = BodyOf(callback.m_collisionObject);
    if (hit.body) {
        if (CGameObject* object = hit.body->GetOwnerObject()) {
            hit.gameObject = object;
        }
    }
    hit.hitPoint = FromBt(callback.m_hitPointWorld);
    hit.hitNormal = FromBt(callback.m_hitNormalWorld);
    hit.material = callback.material;
    // The fraction is a share of the ray's length: 0.25 on a ray from (0, 0, 0) to (10, 0, 0)
    // gives a distance of 2.5.
    hit.distance = callback.m_closestHitFraction * (to - from).getLength();
    hit.hasTriangle = callback.hasTriangle;
    if (callback.hasTriangle) {
        for (int c = 0; c < 3; ++c) {
            hit.triangle[c] = FromBt(callback.triangle[c]);
        }
    }
    return true;
}

}  // namespace

// hit is read as well as written: wantTriangle must be set before the call.
bool CPhysicsWorld::RunRayTest(const vector3df& from, const vector3df& to, int32_t group,
                               int32_t mask, PhysicsRayHit& hit,
                               const std::vector<IPhysicsBody*>& exclude, bool any) {
    const btVector3 start = ToBt(from);
    const btVector3 end = ToBt(to);
    if (any) {
        CPhysicsAnyRayCallback callback(start, end, group, mask, exclude, hit.wantTriangle);
        dynamicsWorld->rayTest(start, end, callback);
        return FillHit(callback, from, to, hit);
    }
    CPhysicsRayCallback callback(start, end, group, mask, exclude, hit.wantTriangle);
    dynamicsWorld->rayTest(start, end, callback);
    return FillHit(callback, from, to, hit);
}

// Tests the body through the static rayTestSingle, which does not search the broadphase, so the
// body need not be in a world. The full mask and the empty list only complete the constructor's
// arguments, as needsCollision is not asked on this path.
bool CPhysicsWorld::RunBodyRayTest(const vector3df& from, const vector3df& to, IPhysicsBody* body,
                                   int32_t group, PhysicsRayHit& hit, bool any) {
    if (!body) {
        return false;
    }
    btCollisionObject* object = nullptr;
    // GetKind decides the cast, so it must match the real class; whatever is not a ghost is taken
    // as a rigid body.
    if (body->GetKind() == IPhysicsBody::kGhost) {
        object = static_cast<CPhysicsGhostBody*>(body)->GetGhostObject();
    } else {
        object = static_cast<CPhysicsRigidBody*>(body)->GetRigidBody();
    }
    if (!object->getCollisionShape()) {
        return false;
    }
    const std::vector<IPhysicsBody*> none;
    const btVector3 start = ToBt(from);
    const btVector3 end = ToBt(to);
    btTransform fromTransform, toTransform;
    // A btTransform starts uninitialised. setIdentity also zeroes the origin, so it has to come
    // before setOrigin.
    fromTransform.setIdentity();
    fromTransform.setOrigin(start);
    toTransform.setIdentity();
    toTransform.setOrigin(end);
    if (any) {
        CPhysicsAnyRayCallback callback(start, end, group, 0xFFFF, none, hit.wantTriangle);
        btCollisionWorld::rayTestSingle(fromTransform, toTransform, object,
                                        object->getCollisionShape(), object->getWorldTransform(),
                                        callback);
        return FillHit(callback, from, to, hit);
    }
    CPhysicsRayCallback callback(start, end, group, 0xFFFF, none, hit.wantTriangle);
    btCollisionWorld::rayTestSingle(fromTransform, toTransform, object, object->getCollisionShape(),
                                    object->getWorldTransform(), callback);
    return FillHit(callback, from, to, hit);
}

bool CPhysicsWorld::RayTest(const vector3df& from, const vector3df& to, int32_t group, int32_t mask,
                            PhysicsRayHit& hit, IPhysicsBody* exclude) {
    std::vector<IPhysicsBody*> list;
    // Null is kept out of the list, as a null entry would exclude every object for which BodyOf
    // finds no body.
    if (exclude) {
        list.push_back(exclude);
    }
    return RayTest(from, to, group, mask, hit, list);
}

bool CPhysicsWorld::RayTest(const vector3df& from, const vector3df& to, int32_t group, int32_t mask,
                            PhysicsRayHit& hit, const std::vector<IPhysicsBody*>& exclude) {
    return RunRayTest(from, to, group, mask, hit, exclude, false);
}

bool CPhysicsWorld::RayTestAny(const vector3df& from, const vector3df& to, int32_t group,
                               int32_t mask, PhysicsRayHit& hit, IPhysicsBody* exclude) {
    std::vector<IPhysicsBody*> list;
    // Null means no exclusion here too and must not enter the list.
    if (exclude) {
        list.push_back(exclude);
    }
    return RayTestAny(from, to, group, mask, hit, list);
}

bool CPhysicsWorld::RayTestAny(const vector3df& from, const vector3df& to, int32_t group,
                               int32_t mask, PhysicsRayHit& hit,
                               const std::vector<IPhysicsBody*>& exclude) {
    return RunRayTest(from, to, group, mask, hit, exclude, true);
}

bool CPhysicsWorld::RayTestBody(const vector3df& from, const vector3df& to, IPhysicsBody* body,
                                int32_t group, PhysicsRayHit& hit) {
    return RunBodyRayTest(from, to, body, group, hit, false);
}

bool CPhysicsWorld::RayTestBodyAny(const vector3df& from, const vector3df& to, IPhysicsBody* body,
                                   int32_t group, PhysicsRayHit& hit) {
    return RunBodyRayTest(from, to, body, group, hit, true);
}
