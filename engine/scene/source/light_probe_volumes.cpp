/*
 * Computes ambient light at a point from box-shaped grids of spherical harmonic probes. A query
 * picks the volumes that contain the point or lie near it, as the flags direct, and interpolates
 * the eight probes around the point in each chosen volume. The results are then faded, averaged or
 * mixed into one sample, which is repacked as shader constants. All blending of two samples goes
 * through lerpSamples, whose clamp the fade and distance ratios rely on.
 */
#include "vertix/scene/light_probe_volumes.h"

#include <algorithm>
#include <cmath>

#include "vertix/logger.h"

namespace vertix::scene {

namespace {

const double kShPi = 3.14159265358979323846;
// These factors are the basis constants of the three bands already multiplied by the cosine lobe's
// 1, 2/3 and 1/4, so stored coefficients are radiance and need no further convolution.
const float kSh0 = float(1.0 / (2.0 * std::sqrt(kShPi)));
const float kSh1 = float(std::sqrt(3.0) / (3.0 * std::sqrt(kShPi)));
const float kSh2 = float(std::sqrt(15.0) / (8.0 * std::sqrt(kShPi)));
const float kSh3 = float(std::sqrt(5.0) / (16.0 * std::sqrt(kShPi)));
const float kSh4 = kSh2 / 2.0f;

float shAxis(const core::vector3df& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

SSHSample shFallbackSample() {
    // Each colour channel owns nine consecutive coefficients, so 0 and 18 are the constant terms
    // of the first and third channel.
    SSHSample s;
    s.coefficients[0] = 1.0f;
    s.coefficients[18] = 1.0f;
    return s;
}

struct SShPick {
    const SLightProbeVolume* volume;
    float weight;
    float distance;
};

}  // namespace

// --- volume ---

SLightProbeVolume::~SLightProbeVolume() {
    for (SSHSample* set : probeSets) {
        delete[] set;
    }
}

void SLightProbeVolume::allocate(uint32_t count) {
    // The first factor is 64 bits wide, which keeps the whole product from overflowing int. An
    // empty grid still appends a null entry per set, so set indices stay aligned with the count
    // asked for.
    const int64_t probes = int64_t(std::max(nx, 0)) * std::max(ny, 0) * std::max(nz, 0);
    for (uint32_t i = 0; i < count; ++i) {
        probeSets.push_back(probes > 0 ? new SSHSample[size_t(probes)]() : nullptr);
    }
}

SSHSample* SLightProbeVolume::probe(uint32_t set, int32_t x, int32_t y, int32_t z) const {
    if (set >= probeSets.size() || probeSets[set] == nullptr || x < 0 || y < 0 || z < 0 ||
        x >= nx || y >= ny || z >= nz) {
        return nullptr;
    }
    // x runs fastest, then y, then z: in a grid with nx 4 and ny 3, probe (1, 2, 1) is at 1 + 4 *
    // (2 + 3 * 1) = 21.
    return &probeSets[set][x + int64_t(nx) * (y + int64_t(ny) * z)];
}

bool SLightProbeVolume::contains(const core::vector3df& p) const {
    return p.x >= boxMin.x && p.y >= boxMin.y && p.z >= boxMin.z && p.x <= boxMax.x &&
           p.y <= boxMax.y && p.z <= boxMax.z;
}

float distanceToBox(const SLightProbeVolume& v, const core::vector3df& p) {
    float sum = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float c = shAxis(p, a);
        const float lo = shAxis(v.boxMin, a);
        const float hi = shAxis(v.boxMax, a);
        // An axis on which the point lies between the faces adds nothing, so the distance is 0
        // inside the box and on its surface.
        const float d = c < lo ? lo - c : (c > hi ? c - hi : 0.0f);
        sum += d * d;
    }
    return std::sqrt(sum);
}

SSHSample lerpSamples(const SSHSample& a, const SSHSample& b, float x) {
    // A zero fade distance gives an infinite or undefined weight: all of `b`, or all of `a`.
    x = !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
    SSHSample r;
    for (int i = 0; i < 27; ++i) {
        r.coefficients[i] = a.coefficients[i] * (1.0f - x) + b.coefficients[i] * x;
    }
    float length = 0.0f;
    for (int i = 0; i < 3; ++i) {
        r.colour[i] = a.colour[i] * (1.0f - x) + b.colour[i] * x;
        r.direction[i] = a.direction[i] * (1.0f - x) + b.direction[i] * x;
        length += r.direction[i] * r.direction[i];
    }
    // Mixing two unit directions shortens the result, so it is scaled back to length 1. Opposite
    // directions at x = 0.5 cancel to zero and stay zero rather than being divided by it.
    if (length > 0.0f) {
        length = std::sqrt(length);
        for (float& d : r.direction) {
            d /= length;
        }
    }
    return r;
}

void toShaderConstants(const SSHSample& s, SSHShaderConstants& out) {
    for (int c = 0; c < 3; ++c) {
        const float* L = s.coefficients + 9 * c;
        out.A[c][0] = -kSh1 * L[3];
        out.A[c][1] = -kSh1 * L[1];
        out.A[c][2] = kSh1 * L[2];
        // The L[6] basis function has the form 3z² - 1: its constant part is folded in here, and
        // the z² part goes to B[c][2] with the factor 3.
        out.A[c][3] = kSh0 * L[0] - kSh3 * L[6];
        out.B[c][0] = kSh2 * L[4];
        out.B[c][1] = -kSh2 * L[5];
        out.B[c][2] = 3.0f * kSh3 * L[6];
        out.B[c][3] = -kSh2 * L[7];
        out.C[c] = kSh4 * L[8];
        out.direction[c] = s.direction[c];
        out.colour[c] = s.colour[c];
    }
}

// --- set ---

CLightProbeVolumeSet::CLightProbeVolumeSet(void* owner) : IAmbientLightProvider(owner) {}

CLightProbeVolumeSet::~CLightProbeVolumeSet() {
    for (SLightProbeVolume* v : volumes_) {
        delete v;
    }
}

void CLightProbeVolumeSet::getShaderConstants(const core::vector3df& point,
                                              SSHShaderConstants& out) {
    toShaderConstants(sample(point), out);
}

SSHSample CLightProbeVolumeSet::sampleVolume(const SLightProbeVolume& v,
                                             const core::vector3df& point) const {
    const int32_t set = activeProbeSet_;
    // Asking for probe (0, 0, 0) tests the set index, the allocation and all three dimensions at
    // once. The lambda below dereferences its result unchecked and depends on this.
    if (set < 0 || v.probe(uint32_t(set), 0, 0, 0) == nullptr) {
        return SSHSample();
    }
    const int32_t n[3] = {v.nx, v.ny, v.nz};
    int32_t i0[3];
    int32_t i1[3];
    float fraction[3];
    for (int a = 0; a < 3; ++a) {
        const float lo = shAxis(v.boxMin, a);
        const float hi = shAxis(v.boxMax, a);
        const float p = std::min(std::max(shAxis(point, a), lo), hi);
        const float size = shAxis(v.cellSize, a);
        float f = size != 0.0f ? (p - lo) / size : 0.0f;
        // A cell size that doesn't fit the box can't index past the grid.
        if (!(f >= 0.0f)) {
            f = 0.0f;
        }
        if (f > float(n[a])) {
            f = float(n[a]);
        }
        const int32_t i = int32_t(f);
        // With 4 probes 10 apart from 0, a point at 25 gives f = 2.5 and mixes probes 2 and 3
        // evenly. At 30, f = 3 and both indices clamp to 3, so the last probe is used alone.
        fraction[a] = f - float(i);
        i0[a] = std::min(std::max(i, 0), n[a] - 1);
        i1[a] = std::min(std::max(i + 1, 0), n[a] - 1);
    }
    const auto at = [&](int x, int y, int z) -> const SSHSample& {
        return *v.probe(uint32_t(set), x ? i1[0] : i0[0], y ? i1[1] : i0[1], z ? i1[2] : i0[2]);
    };
    SSHSample alongZ[2][2];
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 2; ++y) {
            // Eight corners shrink to four along z, to two along y and to one along x; fraction
            // must be used in that same axis order.
            alongZ[x][y] = lerpSamples(at(x, y, 0), at(x, y, 1), fraction[2]);
        }
    }
    const SSHSample y0 = lerpSamples(alongZ[0][0], alongZ[0][1], fraction[1]);
    const SSHSample y1 = lerpSamples(alongZ[1][0], alongZ[1][1], fraction[1]);
    return lerpSamples(y0, y1, fraction[0]);
}

SSHSample CLightProbeVolumeSet::sample(const core::vector3df& point) const {
    const uint8_t flags = flags_;
    // Without EALF_BLEND the first containing volume in list order wins, so the order of volumes_
    // decides overlaps. A near volume counts only when none contains the point.
    if (!(flags & EALF_BLEND)) {
        const SLightProbeVolume* nearest = nullptr;
        float nearestDistance = 0.0f;
        for (const SLightProbeVolume* v : volumes_) {
            if (v->contains(point)) {
                return sampleVolume(*v, point);
            }
            if (flags & EALF_NEAR_VOLUMES) {
                const float d = distanceToBox(*v, point);
                if (d <= maximumDistance_ && (nearest == nullptr || d < nearestDistance)) {
                    nearest = v;
                    nearestDistance = d;
                }
            }
        }
        if (nearest != nullptr) {
            // Light fades towards a default sample: at distance 2 with a fade distance of 8, a
            // quarter of the way. This fade is separate from maximumDistance_, past which the
            // volume isn't considered.
            return lerpSamples(sampleVolume(*nearest, point), SSHSample(),
                               nearestDistance / nearest->fadeDistance);
        }
        return shFallbackSample();
    }
    std::vector<SShPick> picks;
    for (const SLightProbeVolume* v : volumes_) {
        if (v->contains(point)) {
            picks.push_back({v, 1.0f, 0.0f});
        }
    }
    if (flags & EALF_WEIGHTED_SUM) {
        if (flags & EALF_NEAR_VOLUMES) {
            for (const SLightProbeVolume* v : volumes_) {
                const float d = distanceToBox(*v, point);
                // Containing volumes were already picked with weight 1, so they are skipped here
                // to avoid counting them twice.
                if (!v->contains(point) && d <= v->fadeDistance) {
                    picks.push_back({v, 1.0f - d / v->fadeDistance, d});
                }
            }
        }
        SSHSample sum;
        float weights = 0.0f;
        for (const SShPick& p : picks) {
            const SSHSample s = sampleVolume(*p.volume, point);
            for (int i = 0; i < 27; ++i) {
                sum.coefficients[i] += p.weight * s.coefficients[i];
            }
            weights += p.weight;
        }
        // A single pick is left undivided, because dividing by its own weight would cancel the
        // fade: at distance 3 of 12 it contributes 0.75 of its light. Weights of 1 and 0.5 are
        // divided by 1.5.
        if (picks.size() >= 2 && weights > 0.0f) {
            for (float& c : sum.coefficients) {
                c /= weights;
            }
        }
        return sum;
    }
    if (!(flags & EALF_AT_MOST_TWO)) {
        return SSHSample();
    }
    // Near volumes are gathered only if no volume contains the point, so the picks are either all
    // containing or all near. That is why testing the first one below is enough.
    if (picks.empty() && (flags & EALF_NEAR_VOLUMES)) {
        for (const SLightProbeVolume* v : volumes_) {
            const float d = distanceToBox(*v, point);
            if (d <= v->fadeDistance) {
                picks.push_back({v, 0.0f, d});
            }
        }
    }
    if (picks.empty()) {
        return SSHSample();
    }
    if (picks[0].volume->contains(point)) {
        return sampleVolume(*picks[0].volume, point);
    }
    if (picks.size() == 1) {
        return lerpSamples(sampleVolume(*picks[0].volume, point), SSHSample(),
                           picks[0].distance / picks[0].volume->fadeDistance);
    }
    if (picks.size() == 2) {
        const float d1 = picks[0].distance;
        const float d2 = picks[1].distance;
        // The nearer volume gets the larger share: distances 1 and 3 give x = 0.25, so three
        // quarters come from the first.
        return lerpSamples(sampleVolume(*picks[0].volume, point),
                           sampleVolume(*picks[1].volume, point), d1 / (d1 + d2));
    }
    logInfof("Warning : can't modulate more than 2 volumes...");
    return SSHSample();
}

}  // namespace vertix::scene
