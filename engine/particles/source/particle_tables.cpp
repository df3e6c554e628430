/*
 * Builds two process-wide lookup tables, a looping curve of smooth noise and a set of unit
 * directions spread over the sphere, and samples the noise for particle channels. The samplers
 * read the noise table directly and do not build it, so buildParticleNoiseTable has to run before
 * them; until then they read zeros. The direction table likewise holds zeros until it is filled
 * from a seed. Per-channel offsets live in a vector owned by the caller and shift where in the
 * loop a channel reads.
 */
#include "vertix/particles/particle_tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vertix::particles {
namespace {

float gNoiseTable[kNoiseTableSize];
std::atomic<bool> gNoiseTableBuilt{false};
float gDirectionTable[kDirectionTableSize * 3];

// A table position wrapped into 0..1999 by a true modulo, so that negative
// or very large positions still land inside the table.
int32_t wrapNoiseIndex(double index) {
    // A position that is not a number, or infinitely far, counts as 0.
    if (!std::isfinite(index)) {
        return 0;
    }
    double m = std::fmod(index, static_cast<double>(kNoiseTableSize));
    if (m < 0.0) {
        // fmod keeps the sign of its first argument: -3 stays -3 and becomes 1997 here.
        m += kNoiseTableSize;
    }
    const int32_t i = static_cast<int32_t>(m);
    // A tiny negative remainder plus 2000 can round to exactly 2000, one past the end, so that
    // case goes to entry 0.
    return i >= kNoiseTableSize ? 0 : i;
}

}  // namespace

const float* buildParticleNoiseTable() {
    // The acquire pairs with the release store below: a thread that sees true also sees the
    // finished table.
    if (gNoiseTableBuilt.load(std::memory_order_acquire)) {
        return gNoiseTable;
    }
    SParticleRandom random;
    random.seed(123456789u);
    float c[200];
    for (float& v : c) {
        v = static_cast<float>(random.next() * (1.0 / 2147483647.0));
    }
    for (int32_t j = 0; j < 200; ++j) {
        // Neighbours wrap around the 200 control values, so the curve runs smoothly from entry
        // 1999 back to entry 0.
        const float cm = c[(j + 199) % 200];
        const float c0 = c[j];
        const float c1 = c[(j + 1) % 200];
        const float c2 = c[(j + 2) % 200];
        for (int32_t k = 0; k < 10; ++k) {
            const float t = static_cast<float>(k) / 10.0f;
            const float t2 = t * t;
            const float t3 = t2 * t;
            // Cubic Hermite segment from c0 to c1 with half the distance between the outer
            // neighbours as slopes; at k = 0 it gives c0 itself.
            gNoiseTable[10 * j + k] = (2 * t3 - 3 * t2 + 1) * c0 +
                                      (t3 - 2 * t2 + t) * (c1 - cm) / 2 + (3 * t2 - 2 * t3) * c1 +
                                      (t3 - t2) * (c2 - c0) / 2;
        }
    }
    const auto [lo, hi] = std::minmax_element(gNoiseTable, gNoiseTable + kNoiseTableSize);
    // Both bounds are copied out first, because lo and hi point into the table that the loop
    // rewrites.
    const float minimum = *lo;
    const float range = *hi - minimum;
    for (float& v : gNoiseTable) {
        v = (v - minimum) / range;
    }
    gNoiseTableBuilt.store(true, std::memory_order_release);
    return gNoiseTable;
}

const float* particleDirectionTable() {
    return gDirectionTable;
}

void fillParticleDirectionTable(uint32_t seed) {
    SParticleRandom random;
    random.seed(seed);
    constexpr double kPi = 3.14159265358979323846;
    for (int32_t i = 0; i < 100; ++i) {
        for (int32_t j = 0; j < 100; ++j) {
            const double u1 = random.uniform();
            const double u2 = random.uniform();
            const double s = (i + u1) * 0.01;
            // This makes cos(theta) equal 1 - 2s, so equal steps of s cover equal areas of the
            // sphere; row i draws s from its own hundredth.
            const double theta = 2.0 * std::acos(std::sqrt(std::max(0.0, 1.0 - s)));
            const double phi = (j + u2) * 0.01 * 2.0 * kPi;
            float* e = gDirectionTable + 3 * (100 * i + j);
            e[0] = static_cast<float>(std::sin(theta) * std::cos(phi));
            e[1] = static_cast<float>(std::sin(theta) * std::sin(phi));
            e[2] = static_cast<float>(std::cos(theta));
        }
    }
}

float sampleNoise1D(const std::vector<float>& offsets, int32_t channel, float frequency,
                    float time) {
    const float offset = channel >= 0 && static_cast<size_t>(channel) < offsets.size()
                             ? offsets[static_cast<size_t>(channel)]
                             : 0.0f;
    double x = (static_cast<double>(offset) + time) * frequency;
    // A position that is not a number, or infinitely far, counts as 0.
    if (!std::isfinite(x)) {
        x = 0.0;
    }
    const double i = std::floor(x);
    const float a = gNoiseTable[wrapNoiseIndex(i)];
    // Position 1999.25 blends entry 1999 with entry 0, a quarter of the way.
    const float b = gNoiseTable[wrapNoiseIndex(i + 1.0)];
    return a + static_cast<float>(x - i) * (b - a);
}

float sampleNoiseSigned(const std::vector<float>& offsets, int32_t channel, float frequency,
                        float time, float amplitude) {
    return amplitude * (2.0f * sampleNoise1D(offsets, channel, frequency, time) - 1.0f);
}

void sampleNoise3D(const std::vector<float>& offsets, int32_t channel, const float frequency[3],
                   const float amplitude[3], float time, float out[3]) {
    for (int32_t k = 0; k < 3; ++k) {
        out[k] = sampleNoiseSigned(offsets, channel + k, frequency[k], time, amplitude[k]);
    }
}

void setNoiseOffset(std::vector<float>& offsets, int32_t channel, float value) {
    if (channel < 0) {
        return;
    }
    if (offsets.size() < static_cast<size_t>(channel) + 1) {
        offsets.resize(static_cast<size_t>(channel) + 1, 0.0f);
    }
    // The whole part is wrapped and the fraction kept: -0.25 becomes 1999 + 0.75.
    offsets[static_cast<size_t>(channel)] =
        static_cast<float>(wrapNoiseIndex(std::floor(value))) + (value - std::floor(value));
}

}  // namespace vertix::particles
