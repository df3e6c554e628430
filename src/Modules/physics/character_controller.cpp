/*
 * Runs a character's update around its step and gives the step its tools: recovery, which pushes
 * the ghost out of what it overlaps, and convex sweeps whose callback filters hits and looks up
 * the struck triangle. updateAction gathers the ignore list and the iteration counts, recovers if
 * allowed, clears most of the contact report and then calls Step. The position lives in two
 * places: mCurrent, which the phases work on, and the ghost's transform, which recovery reads and
 * writes. So mCurrent must be written to the ghost before a recovery runs.
 */
#include "character_controller.h"
#include "character_internal.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>
#include <BulletCollision/CollisionShapes/btTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

bool CCharacterController::sVerticalPhase = false;

namespace {

using character_detail::kEpsilon;
using character_detail::NormalisedIfLong;

// Reads one corner index of a locked triangle; -1 for an index type the
// mesh interface cannot hold.
int64_t ReadIndex(const unsigned char* base, PHY_ScalarType type, int corner) {
    // The corners are packed, so corner 2 of a 16-bit face starts at byte 4. 16-bit indices are
    // read unsigned, or 40000 would turn negative and be refused by the caller. memcpy avoids any
    // assumption about alignment.
    switch (type) {
        case PHY_INTEGER: {
            int32_t v;
            std::memcpy(&v, base + corner * sizeof(v), sizeof(v));
            return v;
        }
        case PHY_SHORT: {
            uint16_t v;
            std::memcpy(&v, base + corner * sizeof(v), sizeof(v));
            return v;
        }
        case PHY_UCHAR:
            return base[corner];
        default:
            return -1;
    }
}

}  // namespace

bool LookUpWorldTriangle(const btCollisionObject& object, int32_t part, int32_t triangle,
                         btVector3 corners[3]) {
    const btCollisionShape* shape = object.getCollisionShape();
    if (shape == nullptr || part < 0 || triangle < 0)
        return false;
    btVector3 scale(1, 1, 1);
    // A scaled mesh wraps a plain one, so its scale is kept before shape moves on to the child. It
    // is later multiplied by the mesh's own scaling: (2, 2, 2) and (1, 1, 3) give (2, 2, 6).
    if (shape->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE) {
        const auto* scaled = static_cast<const btScaledBvhTriangleMeshShape*>(shape);
        scale = scaled->getLocalScaling();
        shape = scaled->getChildShape();
    }
    if (shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE &&
        shape->getShapeType() != MULTIMATERIAL_TRIANGLE_MESH_PROXYTYPE) {
        return false;
    }
    const btStridingMeshInterface* mesh =
        static_cast<const btTriangleMeshShape*>(shape)->getMeshInterface();
    if (mesh == nullptr || part >= mesh->getNumSubParts())
        return false;

    const unsigned char* vertexBase = nullptr;
    const unsigned char* indexBase = nullptr;
    int vertexCount = 0, vertexStride = 0, indexStride = 0, faceCount = 0;
    PHY_ScalarType vertexType = PHY_FLOAT, indexType = PHY_INTEGER;
    mesh->getLockedReadOnlyVertexIndexBase(&vertexBase, vertexCount, vertexType, vertexStride,
                                           &indexBase, indexStride, faceCount, indexType, part);
    // The mesh is locked by now, so failures go through found instead of an early return, and each
    // path reaches the unlock below. If a later index is out of range, earlier corners have
    // already been written: corners has meaning only with a true result.
    bool found = triangle < faceCount && vertexBase != nullptr && indexBase != nullptr;
    if (found) {
        const btVector3 meshScale = mesh->getScaling() * scale;
        const unsigned char* face = indexBase + static_cast<int64_t>(triangle) * indexStride;
        for (int c = 0; c < 3 && found; ++c) {
            const int64_t index = ReadIndex(face, indexType, c);
            if (index < 0 || index >= vertexCount) {
                found = false;
                break;
            }
            const unsigned char* v = vertexBase + index * vertexStride;
            btVector3 p;
            if (vertexType == PHY_DOUBLE) {
                double d[3];
                std::memcpy(d, v, sizeof(d));
                p.setValue(btScalar(d[0]), btScalar(d[1]), btScalar(d[2]));
            } else {
                float f[3];
                std::memcpy(f, v, sizeof(f));
                p.setValue(f[0], f[1], f[2]);
            }
            corners[c] = object.getWorldTransform() * (p * meshScale);
        }
    }
    mesh->unLockReadOnlyVertexBase(part);
    return found;
}

// The ignore list is borrowed: its storage must not move or change while the callback is in use.
CCharacterSweepCallback::CCharacterSweepCallback(btCollisionObject* ghost, const btVector3& up,
                                                 btScalar minSlopeDot,
                                                 const btCollisionObject* const* ignore,
                                                 size_t ignoreCount)
    : btCollisionWorld::ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)),
      mGhost(ghost),
      mUp(up),
      mMinSlopeDot(minSlopeDot),
      mIgnore(ignore),
      mIgnoreCount(ignoreCount) {
    if (ghost != nullptr && ghost->getBroadphaseHandle() != nullptr) {
        m_collisionFilterGroup = ghost->getBroadphaseHandle()->m_collisionFilterGroup;
        m_collisionFilterMask = ghost->getBroadphaseHandle()->m_collisionFilterMask;
    }
}

bool CCharacterSweepCallback::IsIgnored(const btCollisionObject* object) const {
    if (object == mGhost)
        return true;
    return std::find(mIgnore, mIgnore + mIgnoreCount, object) != mIgnore + mIgnoreCount;
}

bool CCharacterSweepCallback::needsCollision(btBroadphaseProxy* proxy) const {
    // Only the proxy's group is tested against our mask: a body that wants
    // nothing to do with characters still stops them.
    if ((proxy->m_collisionFilterGroup & m_collisionFilterMask) == 0)
        return false;
    if (proxy->m_clientObject == nullptr)
        return true;
    return !IsIgnored(static_cast<const btCollisionObject*>(proxy->m_clientObject));
}

btScalar CCharacterSweepCallback::addSingleResult(btCollisionWorld::LocalConvexResult& result,
                                                  bool normalInWorldSpace) {
    const btCollisionObject* object = result.m_hitCollisionObject;
    // A rejected hit returns before m_closestHitFraction is touched, so it doesn't hide a hit
    // farther along the sweep.
    if (object == nullptr || IsIgnored(object))
        return btScalar(1);

    // The library reports no triangle: it is looked up from the part and
    // index, so that the normal is the face's own, not the contact's.
    btVector3 corners[3];
    const bool hasTriangle = result.m_localShapeInfo != nullptr &&
                             LookUpWorldTriangle(*object, result.m_localShapeInfo->m_shapePart,
                                                 result.m_localShapeInfo->m_triangleIndex, corners);
    btVector3 normal;
    if (hasTriangle) {
        // The normal follows the winding: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1). A
        // nearly degenerate triangle keeps its tiny cross product, which fails the slope test
        // below under the default limit.
        normal = NormalisedIfLong((corners[1] - corners[0]).cross(corners[2] - corners[0]));
    } else {
        normal = normalInWorldSpace
                     ? result.m_hitNormalLocal
                     : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    }
    // The controller passes an mUp that points back along the move. For a walk along +x it is (-1,
    // 0, 0): a facing wall scores 1 and blocks, while a floor with normal (0, 0, 1) scores 0,
    // below the default limit of about 0.0017, so the character doesn't stick to the ground it
    // walks on.
    if (mUp.dot(normal) < mMinSlopeDot)
        return btScalar(1);

    m_closestHitFraction = result.m_hitFraction;
    m_hitCollisionObject = object;
    // Despite its name, this point is in world space in the library's convex sweeps.
    m_hitPointWorld = result.m_hitPointLocal;
    m_hitNormalWorld = normal;
    if (result.m_hitFraction < btScalar(1)) {
        if (result.m_localShapeInfo != nullptr) {
            mPartId = result.m_localShapeInfo->m_shapePart;
            mTriangleIndex = result.m_localShapeInfo->m_triangleIndex;
        }
        if (hasTriangle) {
            mHasTriangle = true;
            for (int i = 0; i < 3; ++i)
                mTriangle.m_vertices1[i] = corners[i];
        }
    }
    return result.m_hitFraction;
}

// Owner and ghost are borrowed. The ghost must already carry a convex shape: the cast isn't
// checked, and the pointer is kept, so a shape swapped in later isn't picked up.
CCharacterController::CCharacterController(ICharacterOwner* owner, btPairCachingGhostObject* ghost)
    : mOwner(owner),
      mGhost(ghost),
      mShape(static_cast<btConvexShape*>(ghost->getCollisionShape())) {}

CCharacterController::~CCharacterController() = default;

// Sets the limit of the horizontal move; the fall keeps its own. A limit of 60 degrees gives a
// cosine of 0.5, so surfaces turned more than 60 degrees away from head-on don't block the move.
void CCharacterController::SetMaxSlope(btScalar radians) {
    mMoveSlope = radians;
    mMoveSlopeCos = std::cos(radians);
}

void CCharacterController::WriteOrigin(const btVector3& origin) {
    mGhost->getWorldTransform().setOrigin(origin);
}

void CCharacterController::updateAction(btCollisionWorld* world, btScalar dt) {
    mIgnore.clear();
    mOwner->CollectIgnoredObjects(mIgnore);
    mRecoveryPasses = 0;

    mRiding = false;
    ReadPhysicsIterations(
        SelectPhysicsIterationGroup(mOwner->IsMainCharacter(), mOwner->IsProjectile(),
                                    mOwner->IsVehicle(), mOwner->IsPedestrian()),
        mIterations);
    mVerticalPhaseOn = true;

    if (!mOwner->NeedsFullPhysics()) {
        // A character nobody looks at closely: one sweep, no push-out, and
        // the cheap ground ray from now on.
        mIterations.penetration = 0;
        mIterations.downPenetration = 0;
        mIterations.move = 1;
        // Without the vertical phase there is no fall in this update, and falling and airTimeMs
        // keep their values. The counts are read afresh next time, but mRayMode isn't reset, so
        // FallRay takes over once full physics is needed again.
        mVerticalPhaseOn = false;
        mRayMode = true;
    } else if (!mRayMode) {
        mTouching = false;
        if (mIterations.penetration >= 1 && mRecoveryHold <= 0) {
            RunRecovery(world, mIterations.penetration);
        }
    }

    mCurrent = mGhost->getWorldTransform().getOrigin();
    mTarget = mCurrent;

    // falling and airTimeMs aren't cleared, since they carry over from update to update.
    // sideNormal keeps its old value too and has meaning only with sideHit.
    CharacterContactReport& report = mOwner->Contacts();
    report.groundHit = false;
    report.groundNormal.setZero();
    report.groundPoint.setZero();
    report.groundMaterial = 0;
    report.groundObject = -1;
    report.upwardContactObject = -1;
    report.sideHit = false;
    report.sidePoint.setZero();
    report.sideMaterial = 0;
    report.sideObject = -1;

    Step(world, dt);

    mIgnore.clear();
    // A step onto a ledge sets the hold to 2. It is still 1 during the next update, which skips
    // recovery too, and 0 in the one after, where recovery can run again.
    if (mRecoveryHold > 0)
        --mRecoveryHold;
}

void CCharacterController::RunRecovery(btCollisionWorld* world, int32_t passes) {
    // Makes up to passes + 1 calls and ends at the first that finds nothing. That last call is
    // counted too: one push-out followed by a clear pass adds 2 to mRecoveryPasses. mTouching
    // stays true after a push-out, even if the next pass is clear.
    for (int32_t pass = 0; pass <= passes; ++pass) {
        ++mRecoveryPasses;
        if (!ResolvePenetration(world))
            break;
        mTouching = true;
    }
}

bool CCharacterController::ResolvePenetration(btCollisionWorld* world) {
    btVector3 lo, hi;
    mShape->getAabb(mGhost->getWorldTransform(), lo, hi);
    // WriteOrigin changes the transform alone, so the ghost's box is refreshed first and the
    // contacts are then computed anew. Otherwise pairs and depths would belong to an earlier
    // position.
    world->getBroadphase()->setAabb(mGhost->getBroadphaseHandle(), lo, hi, world->getDispatcher());
    world->getDispatcher()->dispatchAllCollisionPairs(
        mGhost->getOverlappingPairCache(), world->getDispatchInfo(), world->getDispatcher());

    mCurrent = mGhost->getWorldTransform().getOrigin();
    btScalar deepest = 0;
    bool penetration = false;
    const bool staticOnly = mOwner->RecoversFromStaticOnly();
    btBroadphasePairArray& pairs = mGhost->getOverlappingPairCache()->getOverlappingPairArray();
    for (int p = 0; p < pairs.size(); ++p) {
        mManifolds.resize(0);
        if (pairs[p].m_algorithm != nullptr)
            pairs[p].m_algorithm->getAllContactManifolds(mManifolds);
        for (int m = 0; m < mManifolds.size(); ++m) {
            btPersistentManifold* manifold = mManifolds[m];
            if (manifold->getNumContacts() < 1)
                continue;
            const bool ghostFirst = manifold->getBody0() == mGhost;
            if (staticOnly) {
                const btCollisionObject* other =
                    ghostFirst ? manifold->getBody1() : manifold->getBody0();
                if (mOwner->DescribeHit(*other, -1, -1).objectId >= 0)
                    continue;
            }
            // The library's normal points from body B to body A, and d is negative inside. With
            // the ghost as body 0 on a floor, normal (0, 0, 1), d = -2 and friction 0.5 move it up
            // by 1, while mTouchingNormal becomes (0, 0, -1), into the floor. The friction thus
            // sets how much of the depth a contact removes per pass.
            const btScalar sign = ghostFirst ? btScalar(-1) : btScalar(1);
            for (int c = 0; c < manifold->getNumContacts(); ++c) {
                const btManifoldPoint& point = manifold->getContactPoint(c);
                const btScalar d = point.getDistance();
                if (d >= 0)
                    continue;
                if (d < deepest) {
                    deepest = d;
                    mTouchingNormal = point.m_normalWorldOnB * sign;
                }
                mCurrent += point.m_normalWorldOnB * sign * d * point.m_combinedFriction;
                penetration = true;
            }
            // During the fall only the first push-out counts: the landing is
            // what matters, and the rest is resolved by the next update.
            if (penetration && sVerticalPhase) {
                WriteOrigin(mCurrent);
                return true;
            }
        }
    }
    WriteOrigin(mCurrent);
    return penetration;
}

void CCharacterController::Sweep(btCollisionWorld* world, const btVector3& from,
                                 const btVector3& to, CCharacterSweepCallback& callback) const {
    const btTransform start(btMatrix3x3::getIdentity(), from);
    const btTransform end(btMatrix3x3::getIdentity(), to);
    const btScalar allowed = world->getDispatchInfo().m_allowedCcdPenetration;
    // The world's test searches the whole broadphase; the ghost's looks just at objects already in
    // its overlap list, so it does less work but can miss what lies farther along the move. Both
    // ends use the identity rotation, so the ghost's own rotation plays no part.
    if (mIterations.useShapeConvexTest) {
        world->convexSweepTest(mShape, start, end, callback, allowed);
    } else {
        mGhost->convexSweepTest(mShape, start, end, callback, allowed);
    }
}
