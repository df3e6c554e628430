// Affectors change live particles while they fly: attraction pulls them to
// (or pushes them from) a point, force accelerates them, orbit swings them
// about a pivot, spin turns their billboards. A particle-system node holds an
// ordered list of counted affectors and runs InitParticle on emission and
// Affect on every update, each only inside the affector's life window.
//
// Velocities are in units per millisecond and steps in seconds.
#pragma once

#include <cstdint>

#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

class MemStream;
class CParticleSystemState;
struct SParticle;

namespace vertix::scene {
class ISceneNode;
}

enum EParticleAffectorType : int32_t {
    EPAT_ATTRACTION = 1,
    EPAT_FORCE = 2,
    EPAT_ORBIT = 3,
    EPAT_SPIN = 4,
};

class CParticleAffector : public virtual vertix::IRefCounted {
public:
    virtual int32_t GetType() const = 0;
    // Prepares a particle that was just emitted, before the emitter places it.
    virtual void InitParticle(SParticle& particle) { (void)particle; }
    // A second preparation the particle system never calls.
    virtual void InitParticleReserved(SParticle& particle) { (void)particle; }
    // One time step of `step` seconds at life fraction `lifeFraction`.
    virtual void Affect(SParticle& particle, float step, float lifeFraction) = 0;
    virtual void SetEnabled(bool enabled) { mEnabled = enabled; }
    virtual bool IsEnabled() const { return mEnabled; }
    virtual float GetStart() const { return mStart; }
    virtual float GetEnd() const { return mEnd; }
    // Reads the kind's parameter record; values are taken as read. False when
    // the stream failed (the record did not fit).
    virtual bool Load(MemStream& stream) = 0;

    // Enabled and start <= fraction <= end.
    bool InWindow(float lifeFraction) const {
        return mEnabled && mStart <= lifeFraction && lifeFraction <= mEnd;
    }

protected:
    CParticleAffector(float start, float end) : mStart(start), mEnd(end) {}

    bool mEnabled = true;
    float mStart = 0.0f;
    float mEnd = 1.0f;
};

// Moves particles toward the point (taken through the owner node's absolute
// transformation) by speed × step on each selected axis, or away from it.
class CAttractionAffector : public CParticleAffector {
public:
    CAttractionAffector(const vertix::core::vector3df& point, float speed, bool attract,
                        bool affectX, bool affectY, bool affectZ);
    int32_t GetType() const override { return EPAT_ATTRACTION; }
    void Affect(SParticle& particle, float step, float lifeFraction) override;
    bool Load(MemStream& stream) override;

    virtual void SetPoint(const vertix::core::vector3df& point) { mPoint = point; }
    virtual void SetSpeed(float speed) { mSpeed = speed; }
    virtual void SetAttract(bool attract) { mAttract = attract; }
    virtual void SetAffectX(bool value) { mAffectX = value; }
    virtual void SetAffectY(bool value) { mAffectY = value; }
    virtual void SetAffectZ(bool value) { mAffectZ = value; }
    // These two keep start <= end by moving the other bound.
    virtual void SetStart(float start);
    virtual void SetEnd(float end);
    virtual const vertix::core::vector3df& GetPoint() const { return mPoint; }
    virtual float GetSpeed() const { return mSpeed; }
    virtual bool GetAttract() const { return mAttract; }
    virtual bool GetAffectX() const { return mAffectX; }
    virtual bool GetAffectY() const { return mAffectY; }
    virtual bool GetAffectZ() const { return mAffectZ; }

private:
    vertix::core::vector3df mPoint;
    float mSpeed = 1.0f;
    bool mAffectX = true;
    bool mAffectY = true;
    bool mAffectZ = true;
    bool mAttract = true;
};

// Adds force × step to the velocity.
class CForceAffector : public CParticleAffector {
public:
    CForceAffector(const vertix::core::vector3df& force, float start, float end);
    int32_t GetType() const override { return EPAT_FORCE; }
    void Affect(SParticle& particle, float step, float lifeFraction) override;
    bool Load(MemStream& stream) override;

    virtual void SetStart(float start) { mStart = start; }
    virtual void SetEnd(float end) { mEnd = end; }
    virtual void SetForce(const vertix::core::vector3df& force) { mForce = force; }
    virtual const vertix::core::vector3df& GetForce() const { return mForce; }

private:
    vertix::core::vector3df mForce;
};

// Rotates particles about a pivot point (offset by the pivot node's emitter
// centre) at per-particle angular speeds drawn on emission, in degrees per
// 1000 s of step.
//
// The pivot node is held counted, so that an affector that outlives a pivot
// node other than its own never reads a freed node; the node's own orbit
// affectors hold it uncounted, as a counted reference there would be a cycle
// that keeps the node alive for ever.
class COrbitAffector : public CParticleAffector {
public:
    COrbitAffector(CParticleSystemState* pivotNode, bool holdPivotNode,
                   const vertix::core::vector3df& minSpeed, const vertix::core::vector3df& maxSpeed,
                   const vertix::core::vector3df& pivot, float start, float end);
    ~COrbitAffector() override;
    int32_t GetType() const override { return EPAT_ORBIT; }
    void InitParticle(SParticle& particle) override;
    void Affect(SParticle& particle, float step, float lifeFraction) override;
    bool Load(MemStream& stream) override;

    virtual void SetPivot(const vertix::core::vector3df& pivot) { mPivot = pivot; }
    virtual void SetMinSpeed(const vertix::core::vector3df& speed) { mMinSpeed = speed; }
    virtual void SetMaxSpeed(const vertix::core::vector3df& speed) { mMaxSpeed = speed; }
    virtual void SetStart(float start) { mStart = start; }
    virtual void SetEnd(float end) { mEnd = end; }
    virtual const vertix::core::vector3df& GetPivot() const { return mPivot; }
    virtual const vertix::core::vector3df& GetMinSpeed() const { return mMinSpeed; }
    virtual const vertix::core::vector3df& GetMaxSpeed() const { return mMaxSpeed; }

    // `hold`: take a counted reference on the node (false only for the node
    // that owns this affector).
    void SetPivotNode(CParticleSystemState* node, bool hold);
    CParticleSystemState* GetPivotNode() const { return mPivotNode; }

private:
    CParticleSystemState* mPivotNode = nullptr;
    vertix::scene::ISceneNode* mHeldNode = nullptr;
    vertix::core::vector3df mPivot;
    vertix::core::vector3df mMinSpeed;
    vertix::core::vector3df mMaxSpeed;
};

// Turns the particle's billboard at a speed drawn on emission from whole
// degrees per second, stored in radians per second.
class CSpinAffector : public CParticleAffector {
public:
    CSpinAffector(int32_t minSpeed, int32_t maxSpeed, float start, float end);
    int32_t GetType() const override { return EPAT_SPIN; }
    void InitParticle(SParticle& particle) override;
    void Affect(SParticle& particle, float step, float lifeFraction) override;
    bool Load(MemStream& stream) override;

    virtual void SetMinSpeed(int32_t speed) { mMinSpeed = speed; }
    virtual void SetMaxSpeed(int32_t speed) { mMaxSpeed = speed; }
    virtual void SetStart(float start) { mStart = start; }
    virtual void SetEnd(float end) { mEnd = end; }
    virtual int32_t GetMinSpeed() const { return mMinSpeed; }
    virtual int32_t GetMaxSpeed() const { return mMaxSpeed; }

private:
    int32_t mMinSpeed = 0;
    int32_t mMaxSpeed = 360;
};
