// The system's reset and its per-frame step: level of detail, emission, the
// components in their fixed order, death and activity.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "particle_tracks.h"
#include "vertix/particles/particle_emitter_shapes.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

namespace vertix::particles {

namespace {
// An interval this long or longer means the system is too far to simulate.
constexpr float kSuspendInterval = 5.0f;
// How often the node's position snapshot for inherited motion is taken.
constexpr float kSnapshotInterval = 0.033333335f;
}  // namespace

// Records go back to the pool before the vector is cleared, as the vector holds only raw pointers
// to them. Seeding comes before the noise offsets are drawn, so a nonzero randomSeed gives the
// same offsets after each reset.
void CParticleSystem::reset() {
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    // The cast comes before the addition, so a rand() result of INT_MAX cannot overflow a signed
    // int.
    const uint32_t seed = randomSeed != 0 ? static_cast<uint32_t>(randomSeed)
                                          : static_cast<uint32_t>(std::rand()) + 1u;
    seedRandom(seed);
    for (SParticle* p : particles) {
        manager.freeParticle(p);
    }
    particles.clear();
    time = previousTime = 0.0f;
    pendingTime = 0.0f;
    needsFirstUpdate = true;
    if (active) {
        // This drops the vector's storage without freeing records, so it has to follow the loop
        // above.
        manager.releaseParticles(*this);
    }
    for (int32_t channel = 0; channel < kNoiseChannelCount; ++channel) {
        setNoiseOffset(noiseOffsets, channel, static_cast<float>(randomNext() % kNoiseTableSize));
    }
    CParticleEmission::reset();
    CParticleSize::reset();
    CParticleColor::reset();
    createShape();
    CParticleMotion::reset();
    CParticleForceList::reset();
    CParticleRendering::reset();
}

void CParticleSystem::updateLevelOfDetail() {
    const float lodNear = lodDistances[0], lodFar = lodDistances[1];
    // Equal distances would divide by zero below, so they leave lodFactor as it was.
    if (lodNear == lodFar || viewMatrix == nullptr || worldMatrix == nullptr) {
        return;
    }
    // The camera of a rigid view matrix: minus its translation turned back
    // by the transposed rotation.
    const float* V = viewMatrix;
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float c = -(V[4 * i] * V[12] + V[4 * i + 1] * V[13] + V[4 * i + 2] * V[14]);
        const float e = worldMatrix[12 + i] - c;
        d2 += e * e;
    }
    // With distances 10 and 50, a system 30 away gets (30 - 10) / 40 = 0.5. Anything nearer than
    // 10 gets 0, anything beyond 50 gets 1.
    const float f = (std::sqrt(d2) - lodNear) / (lodFar - lodNear);
    lodFactor = std::clamp(f, 0.0f, 1.0f);
}

// Runs one step under the system's own lock, and each early return has to unlock it. The step
// emits, gives birth to the newborn, ages the older particles, removes the dead and then updates
// the survivors.
void CParticleSystem::update(float dt) {
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    lock.Lock();
    if (needsFirstUpdate) {
        needsFirstUpdate = false;
        CParticleEmitter::onFirstUpdate();
        CParticleEmission::onFirstUpdate();
        if (worldMatrix != nullptr) {
            std::memcpy(previousPosition, worldMatrix + 12, sizeof previousPosition);
        }
    }
    if (worldMatrix != nullptr) {
        for (int a = 0; a < 3; ++a) {
            const float* r = worldMatrix + 4 * a;
            worldScale[a] = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        }
    }
    updateLevelOfDetail();
    // Without a curve the interval stays negative, so with a non-negative dt no call is held back.
    // With an interval of 0.1 and dt 0.04, two calls only accumulate and the third steps with
    // stepTime 0.12.
    float interval = -1.0f;
    if (updateRateCurve != nullptr && animationContext != nullptr) {
        interval = sampleTrackFloat(updateRateCurve,
                                    static_cast<float>(trackSpanMs(updateRateCurve)) * lodFactor);
    }
    // Suspension keeps the particles. An inactive system moves to the front of the manager's list,
    // where a reclaim may take its storage.
    if (interval >= kSuspendInterval) {
        if (active) {
            manager.markInactive(*this);
        }
        lock.Unlock();
        return;
    }
    pendingTime += dt;
    snapshotAge += dt;
    if (pendingTime < interval) {
        lock.Unlock();
        return;
    }
    previousTime = time;
    time += dt;
    stepTime = pendingTime;
    pendingTime = 0.0f;
    // Newborn particles occupy the end of the array from this index on. The pointers below are
    // taken only after emit(), which may change the array.
    const size_t firstNewborn = emit();
    if (particles.empty()) {
        if (worldMatrix != nullptr) {
            std::memcpy(previousPosition, worldMatrix + 12, sizeof previousPosition);
        }
        snapshotAge = 0.0f;
        if (shape) {
            shape->restart();
        }
        lock.Unlock();
        return;
    }
    SParticle** begin = particles.data();
    SParticle** newborn = begin + firstNewborn;
    SParticle** end = begin + particles.size();
    if (newborn != end) {
        // Spreads the newborn over the step: 4 particles in a step of 0.1 are 0.025 apart.
        newbornTimeStep = stepTime / static_cast<float>(end - newborn);
        CParticleLife::birth(newborn, end);
        CParticleColor::birth(newborn, end);
        CParticleSize::birth(newborn, end);
        placeNewborn(newborn, end);
        CParticleForceList::birth(newborn, end);
        CParticleMotion::birth(newborn, end);
        CParticleRotation::birth(newborn, end);
    }
    // Only the older particles age here; the newborn are left out of this call.
    age(begin, newborn);
    // Survivors first, by swapping; their order is not kept.
    size_t front = 0;
    size_t back = particles.size();
    // Ages 0.2, 1.1, 0.5, 1.0 become 0.2, 0.5, 1.1, 1.0 with front at 2, and the resize then frees
    // the last two. The negated test also counts a NaN age as dead.
    while (true) {
        while (front < back && particles[front]->age < 1.0f) {
            ++front;
        }
        while (back > front && !(particles[back - 1]->age < 1.0f)) {
            --back;
        }
        if (front >= back) {
            break;
        }
        std::swap(particles[front++], particles[--back]);
    }
    resizeParticles(front);
    // The list lock is taken inside, after this system's own lock; a reclaim
    // only ever tries this one, so the order cannot deadlock.
    if (!particles.empty() && !active) {
        manager.markActive(*this);
    } else if (particles.empty() && active) {
        manager.markInactive(*this);
    }
    // The array has shrunk, so the old end would reach into removed entries.
    begin = particles.data();
    end = begin + particles.size();
    if (begin != end) {
        CParticleColor::update(begin, end);
        CParticleSize::update(begin, end);
        applySpeedScale(begin, end);
        applyAll(begin, end);
        integrate(begin, end);
        CParticleRotation::update(begin, end);
        prepare(begin, end);
    }
    if (worldMatrix != nullptr && snapshotAge >= kSnapshotInterval) {
        std::memcpy(previousPosition, worldMatrix + 12, sizeof previousPosition);
        snapshotAge = 0.0f;
    }
    lock.Unlock();
}

}  // namespace vertix::particles
