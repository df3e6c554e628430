// The emission component (how many are born each step) and the emitter
// component (where they are born).
#include <algorithm>
#include <cmath>

#include "particle_tracks.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/logger.h"
#include "vertix/particles/particle_emitter_shapes.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"
#include "vertix/scene/mesh.h"

namespace vertix::particles {
namespace {

// Used by placeNewborn in place of the world matrix when particles live in local space.
constexpr float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The translation sits in elements 12 to 14. A null matrix counts as the origin, so callers need
// no check of their own.
void originOf(const float* matrix, float out[3]) {
    out[0] = matrix != nullptr ? matrix[12] : 0.0f;
    out[1] = matrix != nullptr ? matrix[13] : 0.0f;
    out[2] = matrix != nullptr ? matrix[14] : 0.0f;
}

// The rate of a step whose keys are summed: every key crossed since the
// previous step counts once, across a wrap of a looping timeline as well.
float summedRate(ParticleTrack track, float now, float start, float end, bool loops, float step) {
    // Timeline times are in milliseconds, step is in seconds. With a looping range of 0 to 1000,
    // now at 100 and a step of 0.2, previous is -100; fmod keeps the sign, so the range length is
    // added below and gives 900.
    float previous = now - 1000.0f * step;
    if (loops) {
        // A timeline of no length has nowhere to wrap to.
        previous = end > start ? start + std::fmod(previous - start, end - start) : start;
        if (previous < start) {
            previous += end - start;
        }
    } else {
        previous = std::max(previous, start);
    }
    const int32_t atNow = trackKeyIndexAt(track, now);
    const int32_t atPrevious = trackKeyIndexAt(track, previous);
    // Both times fall on the same key, so the track is read at now like an ordinary curve instead
    // of being summed.
    if (atNow == atPrevious) {
        return sampleTrackFloat(track, now);
    }
    float sum = 0.0f;
    auto add = [&](int32_t from, int32_t to) {
        for (int32_t k = from; k <= to; ++k) {
            sum += trackKeyValue(track, k);
        }
    };
    if (previous <= now) {
        add(atPrevious, atNow);
    } else {
        // A previous later than now means the timeline wrapped. In the example above, the sum
        // takes the keys from the range's start up to 100, then those from 900 to its end.
        add(trackKeyIndexAt(track, start), atNow);
        add(atPrevious, trackKeyIndexAt(track, end));
    }
    return sum;
}

}  // namespace

// Unlike onFirstUpdate, this keeps carry, the fraction of a birth still owed from earlier steps.
void CParticleEmission::reset() {
    originOf(worldMatrix, previousOrigin);
}

void CParticleEmission::onFirstUpdate() {
    carry = 0.0f;
    originOf(worldMatrix, previousOrigin);
}

// Turns the rate into a whole number of births, trims it to the limit and the reservation, then
// grows the particle array. The result is the index of the first newborn; when it equals the
// array's size, nothing was born.
size_t CParticleEmission::emit() {
    if (stopped) {
        return particles.size();
    }
    if (rateTrack != nullptr && animationContext != nullptr) {
        // An animated rate needs a running timeline.
        if (emissionClock == nullptr) {
            return particles.size();
        }
        const float now = emissionClock->getTime();
        if (rateTrackMode == 0) {
            rate = sampleTrackFloat(rateTrack, now);
        } else {
            rate = summedRate(rateTrack, now, emissionClock->getRangeStart(),
                              emissionClock->getRangeEnd(), emissionClock->isLooping(), stepTime);
        }
    }
    float lod = 1.0f;
    if (rateLodTrack != nullptr && animationContext != nullptr) {
        // lodFactor is a fraction of the track's length: 0.5 on a track spanning 2000 ms reads it
        // at 1000 ms.
        lod = sampleTrackFloat(rateLodTrack,
                               lodFactor * static_cast<float>(trackSpanMs(rateLodTrack)));
    }
    // A signed variation: with frequency 0 a fresh random draw each step (0.75 becomes 0.5),
    // otherwise noise that follows time.
    const float v =
        rateVariationFrequency == 0.0f
            ? 2.0f * randomUniform() - 1.0f
            : sampleNoiseSigned(noiseOffsets, kNoiseRate, rateVariationFrequency, time, 1.0f);
    float amount = stepTime;
    // In this mode births follow the distance travelled since the last measured origin, not the
    // time, so an emitter at rest adds nothing.
    if (mode == 1) {
        float origin[3];
        originOf(worldMatrix, origin);
        const float dx = origin[0] - previousOrigin[0];
        const float dy = origin[1] - previousOrigin[1];
        const float dz = origin[2] - previousOrigin[2];
        amount = std::sqrt(dx * dx + dy * dy + dz * dz);
        std::copy(origin, origin + 3, previousOrigin);
    }
    // With carry 0.4, amount 0.1, lod 1, a scaled rate of 27 and no variation, a is 3.1: three are
    // born and about 0.1 is carried over.
    const float a = carry + amount * lod * (rate * rateScale + v * rateVariation);
    const int64_t n = std::isfinite(a) && std::fabs(a) < 1e9f ? static_cast<int64_t>(a) : 0;
    carry = a - static_cast<float>(n);
    // Written as a negated test so that a NaN, which fails every comparison, also becomes 0.
    // Negative remainders are dropped, not owed.
    if (!(carry > 0.0f)) {
        carry = 0.0f;
    }
    if (n <= 0) {
        return particles.size();
    }
    const size_t c = particles.size();
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    // No system holds more than kMaxSystemParticles, whatever its data asks,
    // and an unbounded one (0) no more than the manager's budget: a rate from
    // a file would otherwise grow it without end.
    const bool unbounded = maxParticles <= 0;
    const int32_t limit = unbounded ? std::clamp(manager.getBudget(), 1, kMaxSystemParticles)
                                    : std::min(maxParticles, kMaxSystemParticles);
    size_t total = c + static_cast<size_t>(n);
    if (static_cast<size_t>(limit) < total) {
        if (unbounded && !budgetReached) {
            budgetReached = true;
            const std::string& name = getSystem()->name;
            logf(ELL_WARNING,
                 "particle system \"%s\" has no limit of its own: its births stop at the "
                 "budget of %d particles.",
                 name.empty() ? "(unnamed)" : name.c_str(), limit);
        }
        total = static_cast<size_t>(limit);
    }
    // The live systems together may leave this one less than it asks.
    size_t granted = total;
    // The first reservation: a bounded system asks for its whole limit at once, while an unbounded
    // one comes back below each time it outgrows its capacity.
    if (particles.capacity() == 0) {
        // An unbounded system reserves what this step needs; a reservation
        // of 0 would never let a particle be born.
        granted = static_cast<size_t>(manager.reserveForSystem(
            *getSystem(), unbounded ? static_cast<int32_t>(total) : limit));
    } else if (unbounded && total > particles.capacity()) {
        granted = static_cast<size_t>(
            manager.reserveForSystem(*getSystem(), static_cast<int32_t>(total)));
    }
    if (!unbounded && getSystem()->reservedParticles > 0) {
        // A bounded system grows to its reservation, which may be short of
        // its limit.
        granted = std::min(granted, static_cast<size_t>(getSystem()->reservedParticles));
    }
    // A grant smaller than the live count must not cut living particles: with 80 alive and 50
    // granted, the bound is 80 and nobody is born.
    total = std::min(total, std::max(c, granted));
    resizeParticles(total);
    // The array may end up shorter than c, so the index is kept within it.
    return std::min(c, particles.size());
}

// Replaces the shape the emitter owns. Any change to the shape's type, dimensions or space needs
// this call to take effect on the new object.
void CParticleEmitter::createShape() {
    delete shape;
    shape = createEmitterShape(shapeType, dimensionA, dimensionB, dimensionC, mesh);
    if (!localSpace && worldMatrix != nullptr) {
        shape->setTransform(worldMatrix);
    }
    shape->restart();
}

void CParticleEmitter::onFirstUpdate() {
    if (shape == nullptr) {
        return;
    }
    if (!localSpace && worldMatrix != nullptr) {
        shape->setTransform(worldMatrix);
    }
    shape->restart();
}

void CParticleEmitter::placeNewborn(SParticle** first, SParticle** last) {
    if (shape == nullptr || first == last) {
        return;
    }
    if (worldMatrix != nullptr) {
        // Set again at each placement, so newborns follow a moving emitter.
        shape->setTransform(localSpace ? kIdentityMatrix : worldMatrix);
    }
    shape->beginStep();
    // Spreads the newborns over the step: four of them get the fractions 0.25, 0.5, 0.75 and 1.
    // The min below absorbs rounding past 1.
    const float d = 1.0f / static_cast<float>(last - first);
    int32_t k = 1;
    for (SParticle** it = first; it != last; ++it, ++k) {
        const float f = std::min(static_cast<float>(k) * d, 1.0f);
        SVec3 p;
        switch (placementMode) {
            case 1:
                p = shape->sampleLinear(random, f);
                break;
            case 2:
                p = shape->sampleCubicPrevious(random, f);
                break;
            case 3:
                p = shape->sampleCubicCurrent(random, f);
                break;
            default:
                p = shape->sample(random);
                break;
        }
        (*it)->position[0] = p.x;
        (*it)->position[1] = p.y;
        (*it)->position[2] = p.z;
    }
    shape->endStep();
}

void CParticleEmitter::setMesh(scene::IMesh* newMesh, const char* newName) {
    // Grabbing before dropping keeps the mesh alive when the new one is the one already held.
    if (newMesh != nullptr) {
        newMesh->grab();
    }
    if (mesh != nullptr) {
        mesh->drop();
    }
    mesh = newMesh;
    meshName = newName != nullptr ? newName : "";
    if (shapeType == kShapeMesh && shape != nullptr && shape->getKind() == 7) {
        static_cast<CMeshEmitterShape*>(shape)->setMesh(mesh);
    }
}

}  // namespace vertix::particles
