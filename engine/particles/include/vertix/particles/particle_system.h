// A particle system: one object assembled from its components on their one
// shared base. Created and listed by the particle-system manager.
#pragma once
#include <cstdint>

#include "kqf/lock.h"
#include "vertix/particles/particle_components.h"

namespace vertix::particles {

struct SSystemListEntry;

class CParticleSystem : public CParticleEmission,
                        public CParticleEmitter,
                        public CParticleMotion,
                        public CParticleRotation,
                        public CParticleColor,
                        public CParticleRendering,
                        public CParticleForceList {
public:
    CParticleSystem();
    ~CParticleSystem() override;

    CParticleSystem* getSystem() override { return this; }
    // The address of the setting `id` names, or null.
    void* getParameterPointer(int32_t id) override;
    // The components asked in turn; used once to build the offset table.
    void* findParameterSlow(int32_t id);

    // Seeds, empties and resets every component; storage goes back to the
    // manager.
    void reset();
    // One frame of `dt` seconds, under the system's lock.
    void update(float dt);

    SSystemListEntry* listEntry = nullptr;
    bool active = false;
    float pendingTime = 0.0f;
    bool needsFirstUpdate = true;
    ParticleTrack updateRateCurve = nullptr;
    kqf::SpinLock lock;

private:
    void updateLevelOfDetail();
};

// True once the process-wide offset table is built.
bool particleParameterTableBuilt();
// Builds it from `system` when it is still empty (the manager does so under
// its list lock).
void buildParticleParameterTable(CParticleSystem& system);

}  // namespace vertix::particles
