// The controller's step: the horizontal move with its side hits, the
// vertical phase (a sweep, or a ray for characters in ray mode) and the
// slide off another character's head.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "character_controller.h"
#include "character_internal.h"

namespace {

using character_detail::kEpsilon;
using character_detail::NormalisedIfLong;

// How fast a character that stands on another one slides off it.
constexpr btScalar kRidingSlideSpeed = 300;

}  // namespace

void CCharacterController::Step(btCollisionWorld* world, btScalar dt) {
    // mCurrent carries the position through the phases below. SweepMove can return without moving
    // the ghost, so the last line of this method writes mCurrent back, with the rotation saved
    // here.
    const btTransform saved = mGhost->getWorldTransform();
    btVector3 velocity = mOwner->GetVelocity();
    btScalar speed2 = velocity.length2();
    if (mOwner->HasAnchorConstraint() && std::fabs(speed2) > btScalar(1e-6)) {
        mOwner->ApplyAnchorConstraint(velocity);
    }
    if (mOwner->HasAttraction()) {
        mOwner->ApplyAttraction(velocity);
        speed2 = velocity.length2();
    }
    if (std::fabs(speed2) > btScalar(1e-6))
        SweepMove(world, velocity * dt);

    sVerticalPhase = true;
    if (mVerticalPhaseOn) {
        if (mRayMode) {
            FallRay(world, dt);
        } else {
            FallSweep(world, dt);
        }
    }
    sVerticalPhase = false;

    // updateAction clears mRiding before each step, so a set flag means that this update's fall
    // landed on something not to be stood on. A character that moves by itself gets no extra
    // slide.
    if (mRiding && std::fabs(speed2) <= btScalar(1e-6)) {
        btVector3 heading = NormalisedIfLong(mOwner->GetPlanarHeading());
        const btVector3 normal = NormalisedIfLong(mRidingNormal);
        // A heading parallel to an upright normal, or a zero one, would make the cross products
        // below vanish, so it is tilted towards x first.
        if (heading.cross(normal).length() <= btScalar(1e-6)) {
            heading.setX(heading.x() + btScalar(0.5));
            heading = NormalisedIfLong(heading);
        }
        // Projects the heading onto the surface. Normal (0.6, 0, 0.8) and heading (1, 0, 0) give
        // (0, 1, 0) for the inner product and (0.8, 0, -0.6) for the result, which leads down.
        // Heading (-1, 0, 0) gives the opposite, which is turned round below.
        btVector3 along = NormalisedIfLong(NormalisedIfLong(normal.cross(heading)).cross(normal));
        // Never uphill: the slide always takes the way down the head.
        if (along.z() > btScalar(0.001))
            along = -along;
        SweepMove(world, along * dt * kRidingSlideSpeed);
    }

    mGhost->setWorldTransform(btTransform(saved.getBasis(), mCurrent));
}

// Makes up to mIterations.move sweeps. A hit doesn't advance mCurrent to the contact:
// ResolveSideHit redirects the rest of the move from where the character stands, and the next
// sweep tests the new path. Apart from a free sweep, just the step and slope cases shift mCurrent.
void CCharacterController::SweepMove(btCollisionWorld* world, const btVector3& move) {
    mTarget = mCurrent + move;
    const btVector3 dir = NormalisedIfLong(move);

    if (mTouching) {
        // mTouchingNormal points into the obstacle, so a positive product means that the move
        // presses against it. The move is then bent along the surface before the first sweep.
        if (mTouchingNormal.dot(dir) > 0)
            SlideOnHit(mTouchingNormal, 1);
        mTouching = false;
    }

    CharacterContactReport& report = mOwner->Contacts();
    btScalar fraction = 1;
    for (int32_t i = 0; i < mIterations.move; ++i) {
        CCharacterSweepCallback callback(mGhost, NormalisedIfLong(mCurrent - mTarget),
                                         mMoveSlopeCos, mIgnore.data(), mIgnore.size());
        Sweep(world, mCurrent, mTarget, callback);
        // What is left of the move's budget: hits at 0.6 and 0.4 bring it to 0 and end the loop. A
        // hit at 0 costs nothing, and then the iteration count is the bound.
        fraction -= callback.m_closestHitFraction;
        if (callback.m_closestHitFraction >= 1) {
            mCurrent = mTarget;
            WriteOrigin(mCurrent);
            return;
        }

        const bool stepped = ResolveSideHit(callback, 1);
        const btVector3 rest = mTarget - mCurrent;
        // Measured after the hit is resolved, against the direction first asked for: a rest that
        // turns back, as it can in a corner, ends the move instead of making the character jitter.
        const bool goesOn = rest.length2() > kEpsilon && rest.normalized().dot(dir) > 0;
        if (!stepped) {
            report.sideHit = true;
            report.sidePoint = callback.m_hitPointWorld;
            report.sideNormal = callback.m_hitNormalWorld;
            if (callback.m_hitCollisionObject != nullptr) {
                const CharacterHitInfo info = mOwner->DescribeHit(
                    *callback.m_hitCollisionObject, callback.mPartId, callback.mTriangleIndex);
                if (info.hasBody) {
                    report.sideObject = info.objectId;
                    report.sideMaterial = info.material;
                }
            }
        }
        if (!goesOn)
            return;
        WriteOrigin(mCurrent);
        if (mCurrent == mTarget)
            return;
        if (fraction <= btScalar(0.01))
            return;
    }
}

bool CCharacterController::ResolveSideHit(const CCharacterSweepCallback& callback,
                                          btScalar normalScale) {
    const btVector3 gravity = mOwner->GetGravityDirection();
    if (gravity.z() <= btScalar(-0.9) && callback.mHasTriangle && mIterations.stepHeight > 0 &&
        mOwner->GetFallSpeed() > 100) {
        const btTriangleShape& triangle = callback.mTriangle;
        // The highest corner of the struck triangle stands for the ledge's top. With top 50, half
        // extent 90 and mCurrent.z() 120, stand is 140 and rise 20. A step height of 30 lets that
        // pass, and both heights are raised to at least 141.
        const btScalar top = std::max({triangle.m_vertices1[0].z(), triangle.m_vertices1[1].z(),
                                       triangle.m_vertices1[2].z()});
        btScalar stand = top + mOwner->GetHalfExtentUp();
        const btScalar rise = stand - mCurrent.z();
        if (rise > btScalar(-5) && rise < mIterations.stepHeight) {
            // One unit above the ledge, and no push-out until the character
            // has settled: recovery would shove it back off the edge.
            stand += 1;
            if (mTarget.z() < stand)
                mTarget.setZ(stand);
            if (mCurrent.z() < stand)
                mCurrent.setZ(stand);
            mRecoveryHold = 2;
            return true;
        }
    }

    const btVector3 up = -gravity;
    const btVector3 rest = mTarget - mCurrent;
    const btScalar length = rest.length();
    if (length <= kEpsilon)
        return false;
    const btVector3 dir = rest / length;
    const btScalar rising = dir.dot(up);
    const btVector3& normal = callback.m_hitNormalWorld;
    if (rising <= btScalar(0.3) && normal.dot(up) > btScalar(0.7) && rising >= 0) {
        // A walkable slope: lift off it and go on along its surface.
        mCurrent += normal;
        // The double cross product is dir without its part along the normal. For normal (-0.6, 0,
        // 0.8), level dir (1, 0, 0) and length 10 it is (0.64, 0, 0.48), and the factor 0.8 * 10
        // makes the move (5.12, 0, 3.84), so steeper slopes are climbed more slowly.
        mTarget = mCurrent + normal.cross(dir.cross(normal)) * (normal.dot(up) * length);
        return false;
    }
    SlideOnHit(normal, normalScale);
    return false;
}

// Keeps the part of the move that runs along the surface: normal (0, 1, 0) and rest (3, -4, 0)
// give reflected (0.6, 0.8, 0) and a new move of (3, 0, 0). The normal must have unit length, but
// its sign doesn't matter, so mTouchingNormal works too. A head-on hit or a normalScale of 0
// leaves mTarget at mCurrent.
void CCharacterController::SlideOnHit(const btVector3& normal, btScalar normalScale) {
    const btVector3 rest = mTarget - mCurrent;
    const btScalar length = rest.length();
    if (length <= kEpsilon)
        return;
    const btVector3 dir = NormalisedIfLong(rest);
    const btVector3 reflected = NormalisedIfLong(dir - btScalar(2) * dir.dot(normal) * normal);
    mTarget = mCurrent;
    if (normalScale != 0) {
        mTarget += (reflected - reflected.dot(normal) * normal) * (length * normalScale);
    }
}

void CCharacterController::FallSweep(btCollisionWorld* world, btScalar dt) {
    const btVector3 start = mCurrent;
    const btVector3 gravity = mOwner->GetGravityDirection();
    const btScalar distance = mOwner->GetFallSpeed() * dt;
    const btVector3 move = gravity * distance;
    mTarget = mCurrent + move;
    CharacterContactReport& report = mOwner->Contacts();

    // With the limit at 89.9 degrees nearly any surface that faces the fall stops it, while an
    // upright wall, at 90, is passed over.
    CCharacterSweepCallback callback(mGhost, -NormalisedIfLong(move), mFallSlopeCos, mIgnore.data(),
                                     mIgnore.size());
    // Standing still in the air counts as a miss: the character falls.
    if (std::fabs(distance) > btScalar(1e-6))
        Sweep(world, mCurrent, mTarget, callback);

    if (callback.m_closestHitFraction < 1) {
        const btScalar f = callback.m_closestHitFraction;
        mCurrent = mCurrent * (1 - f) + mTarget * f;
        report.groundHit = true;
        report.groundPoint = callback.m_hitPointWorld;
        report.groundNormal = callback.m_hitNormalWorld;
        // With a negative fall speed the sweep goes up and may hit a ceiling, whose normal points
        // along gravity. Such a hit must not end the fall.
        if (gravity.dot(callback.m_hitNormalWorld) < 0) {
            report.falling = false;
            report.airTimeMs = 0;
        }
        if (callback.m_hitCollisionObject != nullptr) {
            const CharacterHitInfo info = mOwner->DescribeHit(
                *callback.m_hitCollisionObject, callback.mPartId, callback.mTriangleIndex);
            if (info.hasBody) {
                if (info.objectId >= 0) {
                    report.groundObject = info.objectId;
                    if (!info.acceptsUpwardContact &&
                        -gravity.dot(callback.m_hitNormalWorld) > btScalar(0.1)) {
                        report.upwardContactObject = info.objectId;
                    }
                    if (!info.canBeStoodOn &&
                        btVector3(0, 0, 1).dot(callback.m_hitNormalWorld) > btScalar(0.1)) {
                        mRiding = true;
                        mRidingNormal = callback.m_hitNormalWorld;
                    }
                }
                report.groundMaterial = info.material;
            }
        }
    } else {
        report.falling = true;
        // Whole milliseconds are added: a dt of 1/60 s counts as 16.
        report.airTimeMs += static_cast<int32_t>(dt * 1000);
        mCurrent = mTarget;
    }

    // The new position goes to the ghost first, because recovery starts from the ghost's transform
    // and sets mCurrent from its result.
    if (mCurrent != start) {
        WriteOrigin(mCurrent);
        if (!mRayMode) {
            mTouching = false;
            if (mIterations.downPenetration >= 1 && mRecoveryHold <= 0) {
                RunRecovery(world, mIterations.downPenetration);
            }
        }
    }
    mOwner->UpdateFallSpeed(!report.falling);
}

// The ray mode runs no recovery here and has neither the riding nor the upward-contact test of
// FallSweep.
void CCharacterController::FallRay(btCollisionWorld*, btScalar dt) {
    const btVector3 start = mCurrent;
    const btVector3 gravity = mOwner->GetGravityDirection();
    mTarget = mCurrent + gravity * (mOwner->GetFallSpeed() * dt);
    const btScalar half = mOwner->GetHalfExtentUp();
    CharacterContactReport& report = mOwner->Contacts();

    // From 40 above the feet to 20 below the target's: the character snaps
    // onto low steps and onto ground a little under it.
    const btVector3 from(mCurrent.x(), mCurrent.y(), mCurrent.z() + 40 - half);
    // With half 90, origin z 100 and a straight fall of 5, the feet are at 10 and the ray runs
    // from 50 to -15. Ground at 0 is hit, and the origin's height becomes 90.
    const btVector3 to(mTarget.x(), mTarget.y(), mTarget.z() - 20 - half);
    CharacterRayHit hit;
    if (mOwner->CastGroundRay(from, to, hit)) {
        mCurrent.setValue(hit.point.x(), hit.point.y(), hit.point.z() + half);
        report.groundHit = true;
        report.groundPoint = hit.point;
        report.groundNormal = hit.normal;
        if (gravity.dot(hit.normal) < 0) {
            report.falling = false;
            report.airTimeMs = 0;
        }
        report.groundObject = hit.objectId;
        report.groundMaterial = hit.material;
    } else {
        report.falling = true;
        report.airTimeMs += static_cast<int32_t>(dt * 1000);
        mCurrent = mTarget;
    }
    if (mCurrent != start)
        WriteOrigin(mCurrent);
    mOwner->UpdateFallSpeed(!report.falling);
}
