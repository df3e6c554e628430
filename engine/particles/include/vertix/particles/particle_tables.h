// The process-wide tables every particle system reads: the smooth noise
// table behind drifting variations and the evenly spread unit directions of
// spherical emitters. Both are built once and read-only afterwards.
#pragma once
#include <cstdint>
#include <vector>

namespace vertix::particles {

// The 48-bit linear congruential generator of the drand48 family. A seeded
// source replays exactly, which is what makes a system deterministic.
struct SParticleRandom {
    uint64_t state = (uint64_t{123456789} << 16) + 0x330E;
    double scale = 1.0 / 2147483647.0;

    void seed(uint32_t value) { state = (uint64_t{value} << 16) + 0x330E; }
    // Bits 17 to 47 of the advanced state.
    uint32_t next() {
        state = (state * 25214903917ull + 11ull) & ((uint64_t{1} << 48) - 1);
        return static_cast<uint32_t>(state >> 17);
    }
    // In 0..1, both ends included.
    float uniform() { return static_cast<float>(next() * scale); }
};

constexpr int32_t kNoiseTableSize = 2000;
constexpr int32_t kDirectionTableSize = 10000;
constexpr int32_t kNoiseChannelCount = 18;

// Noise channels; their users fix the numbers.
enum ENoiseChannel : int32_t {
    kNoiseDirection = 0,
    kNoiseSize = 3,
    kNoiseSpeed = 6,
    kNoiseSpin = 7,
    kNoiseAngle = 8,
    kNoiseAxis = 9,
    kNoiseColor = 12,
    kNoiseRate = 16,
    kNoiseLife = 17,
};

// Builds the noise table when it is not built yet (the first system does it,
// under the manager's list lock); answers the 2000 samples in 0..1.
const float* buildParticleNoiseTable();
// The unit directions, 3 floats each; zero until the manager fills them.
const float* particleDirectionTable();
// Fills the direction table from a source seeded with `seed`.
void fillParticleDirectionTable(uint32_t seed);

float sampleNoise1D(const std::vector<float>& offsets, int32_t channel, float frequency,
                    float time);
float sampleNoiseSigned(const std::vector<float>& offsets, int32_t channel, float frequency,
                        float time, float amplitude);
void sampleNoise3D(const std::vector<float>& offsets, int32_t channel, const float frequency[3],
                   const float amplitude[3], float time, float out[3]);
void setNoiseOffset(std::vector<float>& offsets, int32_t channel, float value);

}  // namespace vertix::particles
