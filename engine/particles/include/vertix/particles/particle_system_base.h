// The one virtual base every component of a particle system shares: the
// live particles, the node's transform and camera, time, level of detail and
// the system's random source.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vertix/particles/particle_record.h"
#include "vertix/particles/particle_tables.h"

// The animation library's clip data (the node's animation context).
struct SAnimationChunk;

namespace vertix::collada {
struct STrackView;
class CClipTimelineController;
}  // namespace vertix::collada

namespace vertix::particles {

class CParticleSystem;

// An animation track of the node, bound by name suffix; the system does not
// own it.
using ParticleTrack = const collada::STrackView*;

class CParticleSystemBase {
public:
    CParticleSystemBase();
    virtual ~CParticleSystemBase();
    CParticleSystemBase(const CParticleSystemBase&) = delete;
    CParticleSystemBase& operator=(const CParticleSystemBase&) = delete;

    virtual void* getParameterPointer(int32_t id);
    virtual CParticleSystem* getSystem() = 0;

    // Makes the list `count` long (never beyond its capacity, the
    // reservation): records past the new end go back to the pool, new slots
    // get fresh records with their defaults.
    void resizeParticles(size_t count);

    // The random source.
    void seedRandom(uint32_t seed) { random.seed(seed); }
    uint32_t randomNext() { return random.next(); }
    float randomUniform() { return random.uniform(); }

    int32_t orientationMode = 0;
    float orientationAxisA[3] = {0.5f, 0.0f, 0.0f};
    float orientationAxisB[3] = {0.0f, 0.5f, 0.0f};
    bool axesInLocalSpace = false;
    bool keepOrientation = false;
    std::vector<SParticle*> particles;
    float time = 0.0f;
    float previousTime = 0.0f;
    float stepTime = 0.0f;
    float newbornTimeStep = 0.0f;
    bool localSpace = false;
    bool scaleSizes = false;
    bool scaleVelocity = false;
    float worldScale[3] = {1.0f, 1.0f, 1.0f};
    SAnimationChunk* animationContext = nullptr;
    float lodDistances[2] = {50.0f, 500.0f};  // near, far
    float lodFactor = 0.0f;
    uint64_t randomSeed = 123456789u;
    SParticleRandom random;
    std::vector<float> noiseOffsets;
    const float* worldMatrix = nullptr;
    void* ownerNode = nullptr;
    float previousPosition[3] = {0.0f, 0.0f, 0.0f};
    const float* viewMatrix = nullptr;
    int32_t rendererKind = 0;
    collada::CClipTimelineController* emissionClock = nullptr;
    std::string name;
};

}  // namespace vertix::particles
