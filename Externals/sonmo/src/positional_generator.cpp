/*
 * Turns the position, direction and velocity of a source, set against the listener's, into
 * unsigned gains and a pitch in fixed point, where 16384 is 1.0. The methods read params_, source_
 * and listener_ afresh and store nothing in the object, so they can run in any order. With
 * params_.relative nonzero the source position is already in listener space, and the listener
 * counts as a still origin.
 */
#include "sonmo/positional_generator.h"

#include <algorithm>
#include <cmath>

namespace sonmo {

namespace {

constexpr float kOne = 16384.0f;
constexpr float kSpeedOfSound = 343.3f;
constexpr float kDopplerFactor = 1.0f;
constexpr float kDegrees = 57.295776f;

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

uint32_t Fixed(float value) {
    return static_cast<uint32_t>(std::max(0.0f, value) * kOne);
}

}  // namespace

uint32_t PositionalGenerator::ConeGain() const {
    const float* direction = source_.direction;
    if (params_.innerConeAngle >= 360.0f || Dot(direction, direction) == 0.0f) {
        return 16384;
    }
    float v[3];
    for (int i = 0; i < 3; ++i) {
        const float listener = params_.relative != 0 ? 0.0f : listener_.position[i];
        v[i] = listener - source_.position[i];
    }
    const float dv = Dot(direction, v);
    const float lengths = Dot(direction, direction) * Dot(v, v);
    float angle = 0.0f;
    if (lengths > 0.0f) {
        // The square root yields the cosine without its sign, so acos gives 0 to 90 degrees and
        // the sign of dv mirrors it past 90. Without the min, rounding just above 1 would make
        // acos return NaN.
        angle = std::acos(std::min(1.0f, std::sqrt(dv * dv / lengths))) * kDegrees;
        if (dv < 0.0f) {
            angle = 180.0f - angle;
        }
    }
    const float inner = params_.innerConeAngle;
    const float outer = params_.outerConeAngle;
    if (angle <= inner / 2.0f) {
        return 16384;
    }
    if (angle >= outer / 2.0f) {
        return Fixed(params_.outerConeGain);
    }
    const float h = (outer - inner) / 2.0f;
    if (!(h > 0.0f)) {
        return 16384;
    }
    // Linear blend from 1 at the inner edge to outerConeGain at the outer. Inner 60, outer 120,
    // outer gain 0.5, angle 45: (0.5 * 15 + 15) / 30 = 0.75, so 12288.
    return Fixed((params_.outerConeGain * (angle - inner / 2.0f) + (outer / 2.0f - angle)) / h);
}

uint32_t PositionalGenerator::DistanceGainFor(int32_t model, float d, const Positional3DParams& p) {
    const float r = p.referenceDistance;
    const float m = p.maxDistance;
    const float k = p.rolloffFactor;
    if (model == 2) {
        // std::clamp needs its bounds in order, so min and max sort them for a maxDistance below
        // referenceDistance. With r = 1, m = 11, k = 1 and d = 6 the gain is 1 - 5 / 10 = 0.5, or
        // 8192.
        const float dc = std::clamp(d, std::min(r, m), std::max(r, m));
        return m - r > 0.0f ? Fixed(std::max(0.0f, 1.0f + k * (r - dc) / (m - r))) : 16384;
    }
    if (model == 1) {
        const float denominator = r + k * (d - r);
        return denominator > 0.0f ? Fixed(r / denominator) : 16384;
    }
    if (model == 3) {
        return k > 0.0f && r > 0.0f ? Fixed(std::pow(d / r, -k)) : 16384;
    }
    return 16384;
}

uint32_t PositionalGenerator::DistanceGain() const {
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float listener = params_.relative != 0 ? 0.0f : listener_.position[i];
        const float delta = source_.position[i] - listener;
        d2 += delta * delta;
    }
    return DistanceGainFor(2, std::sqrt(d2), params_);
}

uint32_t PositionalGenerator::DopplerPitch() const {
    if (!(kDopplerFactor > 0.0f)) {
        return 16384;
    }
    const bool relative = params_.relative != 0;
    float v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = (relative ? 0.0f : listener_.position[i]) - source_.position[i];
    }
    // v is not normalized, so s, vs and vl all carry its length and the ratio cancels it. At zero
    // distance s and vs are both 0 and the pitch stays 16384.
    const float s = kSpeedOfSound / kDopplerFactor * std::sqrt(Dot(v, v));
    const float vs = Dot(source_.velocity, v);
    const float vl = relative ? 0.0f : Dot(listener_.velocity, v);
    if (s - vs <= 0.0f) {
        return 16384;
    }
    // Equals (s - vl) / (s - vs); capping vl at s keeps it from going negative. A source closing
    // at 34.33 on a still listener gives 1 / 0.9 = 1.111, or 18204.
    const float pitch = (vs - std::min(vl, s)) / (s - vs) + 1.0f;
    // The limits are the same fixed-point scale, truncated: 2.9 * 16384 gives 47513 and 0.001 *
    // 16384 gives 16.
    if (pitch > 2.9f) {
        return 47513;
    }
    if (pitch < 0.001f) {
        return 16;
    }
    return Fixed(pitch);
}

void PositionalGenerator::PanGains(uint32_t* left, uint32_t* right) const {
    float b = 0.0f;
    if (params_.relative != 0) {
        const float length = std::sqrt(Dot(source_.position, source_.position));
        b = length > 0.0f ? source_.position[0] / length : 0.0f;
    } else {
        const float* a = listener_.lookAt;
        const float* u = listener_.up;
        // lookAt cross up points to the listener's right: (0, 0, -1) and (0, 1, 0) give (1, 0, 0).
        // Neither needs unit length, as the lengths are divided out below.
        const float rightVector[3] = {a[1] * u[2] - a[2] * u[1], a[2] * u[0] - a[0] * u[2],
                                      a[0] * u[1] - a[1] * u[0]};
        float toSource[3];
        for (int i = 0; i < 3; ++i) {
            toSource[i] = source_.position[i] - listener_.position[i];
        }
        const float lengths = std::sqrt(Dot(rightVector, rightVector) * Dot(toSource, toSource));
        b = lengths > 0.0f ? Dot(rightVector, toSource) / lengths : 0.0f;
    }
    // Rounding can push b slightly past 1, which would put a negative number under a square root.
    // The squares of the two gains add up to 1: b = 0 gives 11585 on both sides, b = 1 gives 0 and
    // 16384.
    b = std::clamp(b, -1.0f, 1.0f);
    *left = static_cast<uint32_t>(std::sqrt(0.5f - b / 2.0f) * kOne);
    *right = static_cast<uint32_t>(std::sqrt(0.5f + b / 2.0f) * kOne);
}

}  // namespace sonmo
