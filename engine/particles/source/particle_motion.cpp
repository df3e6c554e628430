// Life span, ageing, birth motion, speed scale, integration and wandering.
#include <cmath>

#include "particle_tracks.h"
#include "vertix/core/matrix4.h"
#include "vertix/particles/particle_components.h"

namespace vertix::particles {
namespace {

// Exact comparison is intended: zero in all three components marks a setting as switched off.
bool anyNonZero(const float v[3]) {
    return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f;
}

// A zero vector stays zero instead of turning into NaN, which keeps an emitter that has not moved
// harmless in birth().
void normalizeInPlace(float v[3]) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

void rotateBy(const float* m, float v[3]) {
    // All three components are saved first, because the result overwrites v while they are still
    // needed.
    const float x = v[0], y = v[1], z = v[2];
    v[0] = x * m[0] + y * m[4] + z * m[8];
    v[1] = x * m[1] + y * m[5] + z * m[9];
    v[2] = x * m[2] + y * m[6] + z * m[10];
}

// A track over the particle's life, evaluated at its span times the age.
float overLife(ParticleTrack track, const SParticle& p) {
    // Age is a fraction of the life span, so a track of 2000 ms at age 0.25 is read at 500 ms,
    // however long this particle lives.
    return sampleTrackFloat(track, static_cast<float>(trackSpanMs(track)) * p.age);
}

}  // namespace

void CParticleLife::birth(SParticle** first, SParticle** last) {
    const float dt = stepTime;
    const float n = static_cast<float>(last - first);
    int32_t k = 1;
    for (SParticle** it = first; it != last; ++it, ++k) {
        SParticle& p = **it;
        // Births are spread evenly over the step just gone. With a step of 0.1 and four particles
        // they fall 0.025 apart, and the last is born exactly at time. CParticleMotion::birth()
        // uses the same k and n, so both must get the same range for age and position to agree.
        const float tk = time - dt + static_cast<float>(k) * dt / n;
        const float x = lifeVariationFrequency == 0.0f
                            ? randomUniform()
                            : sampleNoise1D(noiseOffsets, kNoiseLife, lifeVariationFrequency, tk);
        // The variation is centred on lifeTime: 2 with variation 0.5 gives 1.75 to 2.25 for x
        // between 0 and 1.
        p.life = lifeTime + x * lifeVariation - 0.5f * lifeVariation;
        if (p.life > 0.0f) {
            // The particle starts with the part of the step it has already lived. The first of
            // four in a 0.1 step, with a life of 2, starts at 0.075 / 2 = 0.0375.
            p.age = (dt - static_cast<float>(k) * dt / n) / p.life;
        } else {
            // A span of zero or less puts the age past the end of life at once, and the life of -1
            // keeps age() from dividing by zero.
            p.age = 2.0f;
            p.life = -1.0f;
        }
    }
}

void CParticleLife::age(SParticle** first, SParticle** last) {
    for (SParticle** it = first; it != last; ++it) {
        (*it)->age += stepTime / (*it)->life;
    }
}

void CParticleMotion::birth(SParticle** first, SParticle** last) {
    if (first == last) {
        return;
    }
    const float dt = stepTime;
    const float n = static_cast<float>(last - first);
    // Drawn once for the whole batch, so all particles born in this step share one
    // motionRandomMagnitude. The empty case has returned already and uses up no random number.
    const float u0 = randomUniform();

    float inherited[3] = {0, 0, 0};
    float emitterSpeed = 0.0f;
    const bool inheriting = anyNonZero(inheritFactors);
    // Emitter speed is the distance moved since the snapshot over the snapshot's age: 3 units in
    // 0.5 gives 6. The direction is normalised separately below, so the factors scale each axis of
    // the movement.
    if (inheriting && worldMatrix != nullptr) {
        float d[3] = {worldMatrix[12] - previousPosition[0], worldMatrix[13] - previousPosition[1],
                      worldMatrix[14] - previousPosition[2]};
        // No time since the snapshot: no finite emitter speed, so nothing is
        // inherited.
        emitterSpeed = snapshotAge > 0.0f
                           ? std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / snapshotAge
                           : 0.0f;
        if (inheritInLocalSpace) {
            core::CMatrix4<float> inverse;
            core::CMatrix4<float>(worldMatrix).getInverse(inverse);
            const core::vector3df local = inverse.transformVect(
                core::vector3df(previousPosition[0], previousPosition[1], previousPosition[2]));
            // The old position seen from the emitter's present frame points backwards, so negating
            // it gives the direction of travel. The factors then act along the emitter's own axes
            // before the result is turned back to world space.
            d[0] = -local.x;
            d[1] = -local.y;
            d[2] = -local.z;
            normalizeInPlace(d);
            for (int a = 0; a < 3; ++a)
                d[a] *= inheritFactors[a];
            rotateBy(worldMatrix, d);
        } else {
            normalizeInPlace(d);
            for (int a = 0; a < 3; ++a)
                d[a] *= inheritFactors[a];
        }
        for (int a = 0; a < 3; ++a)
            inherited[a] = emitterSpeed * d[a];
    }

    const bool varied = anyNonZero(directionVariationFrequency);
    int32_t k = 1;
    for (SParticle** it = first; it != last; ++it, ++k) {
        SParticle& p = **it;
        const float tk = time - dt + static_cast<float>(k) * dt / n;
        float s = speed;
        if (speedVariation != 0.0f) {
            // Without a frequency each particle draws independently; with one, the value depends
            // on the birth time tk.
            s += speedVariationFrequency == 0.0f
                     ? speedVariation * (2.0f * randomUniform() - 1.0f)
                     : sampleNoiseSigned(noiseOffsets, kNoiseSpeed, speedVariationFrequency, tk,
                                         speedVariation);
        }
        float d[3];
        if (anyNonZero(direction) || anyNonZero(directionVariation)) {
            float v[3];
            if (varied) {
                sampleNoise3D(noiseOffsets, kNoiseDirection, directionVariationFrequency,
                              directionVariation, tk, v);
            } else {
                for (int a = 0; a < 3; ++a)
                    v[a] = directionVariation[a] * (2.0f * randomUniform() - 1.0f);
            }
            for (int a = 0; a < 3; ++a)
                d[a] = direction[a] + v[a];
            // Only world-space particles with an emitter-relative direction need turning here;
            // local ones keep their direction in the emitter's frame.
            if (!localSpace && !directionInWorld && worldMatrix != nullptr) {
                rotateBy(worldMatrix, d);
            }
        } else {
            // With neither a direction nor a variation set, particles leave in random directions
            // all around.
            for (float& c : d)
                c = randomUniform() - 0.5f;
        }
        normalizeInPlace(d);
        for (int a = 0; a < 3; ++a) {
            p.direction[a] = d[a];
            p.velocity[a] = inherited[a] + d[a] * s;
        }
        // With a moving emitter the stored direction follows the combined velocity. This comes
        // before the world scale, which therefore stretches the velocity but not the direction.
        if (emitterSpeed != 0.0f && inheriting) {
            for (int a = 0; a < 3; ++a)
                p.direction[a] = p.velocity[a];
            normalizeInPlace(p.direction);
        }
        if (scaleVelocity) {
            for (int a = 0; a < 3; ++a)
                p.velocity[a] *= worldScale[a];
        }
        for (float& c : p.motionRandomDirection)
            c = randomUniform() - 0.5f;
        p.motionRandomMagnitude =
            motionRandomMagnitude + motionRandomMagnitudeVariation * (2.0f * u0 - 1.0f);
        // Moves each particle on by the time since its birth, so a fast emitter leaves a stream
        // instead of clumps. At speed 10, the first of four in a 0.1 step advances 0.75 and the
        // last not at all. The start position must already be set.
        const float rest = dt - static_cast<float>(k) * dt / n;
        for (int a = 0; a < 3; ++a)
            p.position[a] += p.velocity[a] * rest;
    }
}

// Has to run before integrate() and the deflectors in a step, because both multiply the velocity
// by this speedScale.
void CParticleMotion::applySpeedScale(SParticle** first, SParticle** last) {
    const bool tracked =
        speedScaleTrackUse > 0 && speedScaleTrack != nullptr && animationContext != nullptr;
    for (SParticle** it = first; it != last; ++it) {
        (*it)->speedScale = tracked ? overLife(speedScaleTrack, **it) : speedScale;
    }
}

void CParticleMotion::integrate(SParticle** first, SParticle** last) {
    const float dt = stepTime;
    const bool wandering = motionRandomScale != 0.0f ||
                           (motionRandomScaleTrack != nullptr && motionRandomScaleTrackUse > 0);
    if (!wandering) {
        for (SParticle** it = first; it != last; ++it) {
            SParticle& p = **it;
            for (int a = 0; a < 3; ++a)
                p.position[a] += dt * p.velocity[a] * p.speedScale;
        }
        return;
    }
    // Wandering reads its tracks through the animation context; without one
    // the step leaves the particles where they are.
    if (animationContext == nullptr) {
        return;
    }
    for (SParticle** it = first; it != last; ++it) {
        SParticle& p = **it;
        for (int a = 0; a < 3; ++a)
            p.position[a] += dt * p.velocity[a] * p.speedScale;
        const float change = changeTimeTrackUse > 0 && changeTimeTrack != nullptr
                                 ? overLife(changeTimeTrack, p)
                                 : changeTime;
        if (change != 0.0f) {
            const float lived = p.age * p.life;
            // True in the step where the lived time passes a multiple of change. With 0.5, lived
            // 0.52 and a step of 0.05, the quotients truncate to 1 and 0. Truncation towards zero
            // also keeps a newborn's slightly negative earlier time from counting as a crossing.
            if (std::trunc(lived / change) != std::trunc((lived - dt) / change)) {
                const float r = randomnessTrackUse > 0 && randomnessTrack != nullptr
                                    ? overLife(randomnessTrack, p)
                                    : randomness;
                // The random part is added to the old heading, so small randomness bends the path
                // and large randomness nearly replaces it. Normalising keeps the wander speed from
                // growing with each change.
                for (float& c : p.motionRandomDirection)
                    c += r * (randomUniform() - 0.5f);
                normalizeInPlace(p.motionRandomDirection);
            }
        }
        const float m = motionRandomScaleTrackUse > 0 && motionRandomScaleTrack != nullptr
                            ? overLife(motionRandomScaleTrack, p)
                            : motionRandomScale;
        // The wander goes straight into the position and never into the velocity, so it does not
        // build up and speedScale does not affect it.
        for (int a = 0; a < 3; ++a)
            p.position[a] += p.motionRandomMagnitude * p.motionRandomDirection[a] * m * dt;
    }
}

}  // namespace vertix::particles
