// The interface of a force bound to a particle system; the system's force
// list owns it.
#pragma once
#include <cstdint>

#include "vertix/particles/particle_record.h"

namespace vertix::particles {

class CParticleSystemBase;

class IParticleForce {
public:
    explicit IParticleForce(const void* nodeData, int32_t order)
        : nodeData(nodeData), order(order) {}
    virtual ~IParticleForce() = default;
    virtual void apply(SParticle** first, SParticle** last, CParticleSystemBase& base) = 0;

    const void* nodeData;
    int32_t order;
};

}  // namespace vertix::particles
