// The kinematic character controller: moves one character's ghost object
// through the collision world by convex sweeps, slides along walls, steps
// onto low ledges, falls under the character's own gravity and pushes itself
// out of penetrations. It is owned by the character's motion component,
// which calls updateAction once per frame; it is never registered with the
// dynamics world as an action.
#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletDynamics/Dynamics/btActionInterface.h>
#include <LinearMath/btAlignedObjectArray.h>

#include <cstdint>
#include <vector>

#include "physics_iterations.h"

class btConvexShape;
class btPairCachingGhostObject;
class btPersistentManifold;

// What the controller writes back after every update.
struct CharacterContactReport {
    bool groundHit = false;
    btVector3 groundNormal{0, 0, 0};
    btVector3 groundPoint{0, 0, 0};
    int32_t groundMaterial = 0;
    int32_t groundObject = -1;
    bool sideHit = false;
    btVector3 sideNormal{0, 0, 0};
    btVector3 sidePoint{0, 0, 0};
    int32_t sideMaterial = 0;
    int32_t sideObject = -1;
    bool falling = false;
    int32_t airTimeMs = 0;
    // The object the character came down on from above although it does
    // not accept contacts from above (-1 when none this update).
    int32_t upwardContactObject = -1;
};

// What the controller learns of a body it hit.
struct CharacterHitInfo {
    bool hasBody = false;      // the object carries one of our bodies
    int32_t objectId = -1;     // the owning game object, -1 when none
    bool canBeStoodOn = true;  // false for the hero, enemies, bosses, pedestrians
    bool acceptsUpwardContact = true;  // false: a landing on it is recorded
    int32_t material = 0;      // the body's material for the hit triangle
};

// The ground ray of the ray mode.
struct CharacterRayHit {
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 0, 0};
    int32_t objectId = -1;
    int32_t material = 0;
};

// The owner of a controller: the character's motion component. It answers
// what the controller reads of the character and receives its results.
class ICharacterOwner {
public:
    virtual ~ICharacterOwner() = default;

    // The kind tests that choose the iteration group, and whether the
    // character needs full physics this update.
    virtual bool IsMainCharacter() const = 0;
    virtual bool IsProjectile() const = 0;
    virtual bool IsVehicle() const = 0;
    virtual bool IsPedestrian() const = 0;
    virtual bool NeedsFullPhysics() const = 0;

    virtual btVector3 GetVelocity() const = 0;
    virtual btVector3 GetGravityDirection() const = 0;  // unit, normally down
    virtual float GetFallSpeed() const = 0;
    virtual void UpdateFallSpeed(bool onGround) = 0;
    virtual float GetHalfExtentUp() const = 0;
    virtual btVector3 GetPlanarHeading() const = 0;
    // Recover only against bodies that belong to no game object.
    virtual bool RecoversFromStaticOnly() const { return false; }
    virtual bool HasAnchorConstraint() const { return false; }
    virtual void ApplyAnchorConstraint(btVector3&) {}
    virtual bool HasAttraction() const { return false; }
    virtual void ApplyAttraction(btVector3&) {}

    // Appends the collision objects no sweep of this update may hit: the
    // bodies of attached objects, of a grapple partner and of ignored ids.
    virtual void CollectIgnoredObjects(std::vector<const btCollisionObject*>& list) = 0;
    // Describes a hit body; `part` and `triangle` name the hit triangle
    // (-1 when none).
    virtual CharacterHitInfo DescribeHit(const btCollisionObject& object, int32_t part,
                                         int32_t triangle) = 0;
    // The ray mode's ground ray (closest hit, own body excluded).
    virtual bool CastGroundRay(const btVector3& from, const btVector3& to,
                               CharacterRayHit& hit) = 0;

    virtual CharacterContactReport& Contacts() = 0;
};

// The result callback of every sweep: it never hits the ghost or an ignored
// object, rejects hits steeper than its slope limit and keeps the hit
// triangle in world space.
class CCharacterSweepCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
    CCharacterSweepCallback(btCollisionObject* ghost, const btVector3& up, btScalar minSlopeDot,
                            const btCollisionObject* const* ignore, size_t ignoreCount);

    bool needsCollision(btBroadphaseProxy* proxy) const override;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                             bool normalInWorldSpace) override;

    btCollisionObject* mGhost;
    btVector3 mUp;
    btScalar mMinSlopeDot;
    const btCollisionObject* const* mIgnore;
    size_t mIgnoreCount;
    int32_t mPartId = -1;
    int32_t mTriangleIndex = -1;
    bool mHasTriangle = false;
    btTriangleShape mTriangle;

private:
    bool IsIgnored(const btCollisionObject* object) const;
};

// Reads triangle `triangle` of part `part` of a triangle-mesh object, in
// world space (a scaled mesh's scale applied). False when the object is no
// triangle mesh or the indices lie outside it.
bool LookUpWorldTriangle(const btCollisionObject& object, int32_t part, int32_t triangle,
                         btVector3 corners[3]);

class CCharacterController : public btActionInterface {
public:
    // The slope limit of the fall: 89.9 degrees.
    static constexpr btScalar kFallSlope = btScalar(1.5690510);
    static constexpr btScalar kFallSlopeCos = btScalar(0.0017452986);

    CCharacterController(ICharacterOwner* owner, btPairCachingGhostObject* ghost);
    ~CCharacterController() override;

    void updateAction(btCollisionWorld* world, btScalar dt) override;
    void debugDraw(btIDebugDraw*) override {}

    void SetMaxSlope(btScalar radians);
    btScalar GetMaxSlope() const { return mMoveSlope; }

    bool ResolvePenetration(btCollisionWorld* world);
    void Step(btCollisionWorld* world, btScalar dt);
    void SweepMove(btCollisionWorld* world, const btVector3& move);
    bool ResolveSideHit(const CCharacterSweepCallback& callback, btScalar normalScale);
    void SlideOnHit(const btVector3& normal, btScalar normalScale);
    void FallSweep(btCollisionWorld* world, btScalar dt);
    void FallRay(btCollisionWorld* world, btScalar dt);

    // State the owner and the tests look at.
    const PhysicsIterations& Iterations() const { return mIterations; }
    bool Touching() const { return mTouching; }
    bool InRayMode() const { return mRayMode; }
    bool Riding() const { return mRiding; }
    int32_t RecoveryHold() const { return mRecoveryHold; }
    const btVector3& CurrentPosition() const { return mCurrent; }
    // How many recovery passes the last update ran (before and after the fall).
    int32_t RecoveryPasses() const { return mRecoveryPasses; }

    // Set around one controller's vertical phase: the recovery it runs stops
    // after the first penetrating manifold. One flag for the whole program,
    // so controllers must not run on several threads at once.
    static bool sVerticalPhase;

private:
    void Sweep(btCollisionWorld* world, const btVector3& from, const btVector3& to,
               CCharacterSweepCallback& callback) const;
    void RunRecovery(btCollisionWorld* world, int32_t passes);
    void WriteOrigin(const btVector3& origin);

    ICharacterOwner* mOwner;
    btPairCachingGhostObject* mGhost;
    btConvexShape* mShape;
    bool mTouching = false;
    btVector3 mTouchingNormal{0, 0, 0};
    btVector3 mCurrent{0, 0, 0};
    btVector3 mTarget{0, 0, 0};
    btScalar mFallSlope = kFallSlope;
    btScalar mFallSlopeCos = kFallSlopeCos;
    btScalar mMoveSlope = kFallSlope;
    btScalar mMoveSlopeCos = kFallSlopeCos;
    btAlignedObjectArray<btPersistentManifold*> mManifolds;
    int32_t mRecoveryHold = 0;
    PhysicsIterations mIterations;
    bool mVerticalPhaseOn = true;
    bool mRayMode = false;
    bool mRiding = false;
    btVector3 mRidingNormal{0, 0, 0};
    std::vector<const btCollisionObject*> mIgnore;
    int32_t mRecoveryPasses = 0;
};
