// Forces bound to a particle system: gravity, wind, vortex and deflector.
// Each reads its node's force data (the node's chosen transformation, then
// its parameters); the system's force list owns the force objects.
#pragma once
#include <cstdint>

#include "vertix/particles/particle_record.h"

namespace vertix::particles {

class CParticleSystemBase;

// The node's force data of each kind. `transform` is a 4x4 matrix: elements
// 0-2 the X axis, 4-6 Y, 8-10 Z and 12-14 the origin.
struct SGravityForceData {
    const float* transform;
    float strength;
    float decay;
    int32_t shape;  // 0 planar, otherwise spherical
};
struct SWindForceData {
    const float* transform;
    float strength;
    float decay;
    float turbulence;
    float turbulenceFrequency;
    int32_t shape;  // 0 planar, 1 spherical
};
struct SVortexForceData {
    const float* transform;
    float axialDrop;
    float damping;
    float orbitalSpeed;
    float orbitalRange;
    int32_t radialMode;
    float radialPull;
    float radialRange;
    uint8_t reverse;
};
struct SDeflectorForceData {
    const float* transform;
    float bounce;
    float bounceVariation;
    float chaos;
    float friction;
    float inheritVelocity;
    float width;
    float length;
};

class IParticleForce {
public:
    IParticleForce(const void* nodeData, int32_t order) : nodeData(nodeData), order(order) {}
    virtual ~IParticleForce() = default;
    virtual void apply(SParticle** first, SParticle** last, CParticleSystemBase& base) = 0;

    const void* nodeData;
    int32_t order;
};

class CGravityForce : public IParticleForce {
public:
    explicit CGravityForce(const SGravityForceData* data) : IParticleForce(data, 0) {}
    void apply(SParticle** first, SParticle** last, CParticleSystemBase& base) override;
};

class CWindForce : public IParticleForce {
public:
    explicit CWindForce(const SWindForceData* data) : IParticleForce(data, 0) {}
    void apply(SParticle** first, SParticle** last, CParticleSystemBase& base) override;
};

class CVortexForce : public IParticleForce {
public:
    explicit CVortexForce(const SVortexForceData* data) : IParticleForce(data, 0) {}
    void apply(SParticle** first, SParticle** last, CParticleSystemBase& base) override;
};

class CDeflectorForce : public IParticleForce {
public:
    explicit CDeflectorForce(const SDeflectorForceData* data);
    void apply(SParticle** first, SParticle** last, CParticleSystemBase& base) override;

    float previous[16];
};

}  // namespace vertix::particles
