/*
 * Turns one ADPCM block into interleaved 16-bit frames. Both decoders check the block's length
 * against its per-channel header, then run a feedback loop in which each nibble corrects a
 * prediction and also sets the step for the next one. That state lives in local arrays, so blocks
 * can be decoded in any order. Neither decoder is told how much room the output has: the caller
 * must size it beforehand from the block's bytes and channels.
 */
#include "adpcm_blocks.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace sonmo::adpcm {

namespace {

// Valid indices are 0 to 88; the decoder clamps the index at both places that set it.
const int32_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int32_t kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
// Factors in 1/256, picked by the nibble: 230 shrinks the step to about 0.9 of its size, 768
// triples it.
const int32_t kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                              768, 614, 512, 409, 307, 230, 230, 230};

int16_t Clamp16(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// The cast wraps the upper half negative: FF FF gives -1.
int16_t S16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

}  // namespace

int32_t DecodeImaBlock(const uint8_t* data, int32_t bytes, int32_t channels, int16_t* frames) {
    if (bytes < 4 * channels) {
        return -1;
    }
    // Room for eight channels at most; the caller must keep to that.
    int32_t predictor[8];
    int32_t index[8];
    for (int32_t c = 0; c < channels; ++c) {
        predictor[c] = S16(data + 4 * c);
        index[c] = std::clamp<int32_t>(data[4 * c + 2], 0, 88);
        frames[c] = static_cast<int16_t>(predictor[c]);
    }
    // Trailing bytes that do not fill a group for every channel are dropped. A mono block of 36
    // bytes has (36 - 4) / 4 = 8 groups and gives 65 frames.
    const int32_t groups = (bytes - 4 * channels) / (4 * channels);
    const uint8_t* p = data + 4 * channels;
    for (int32_t g = 0; g < groups; ++g) {
        for (int32_t c = 0; c < channels; ++c) {
            for (int32_t b = 0; b < 4; ++b) {
                const uint8_t byte = *p++;
                for (int32_t half = 0; half < 2; ++half) {
                    const int32_t nibble = half == 0 ? byte & 0x0F : byte >> 4;
                    const int32_t step = kImaSteps[index[c]];
                    // Each shifted part is rounded down on its own: step 7 with nibble 7 gives 0 +
                    // 1 + 3 + 7 = 11, and the index then rises by 8, to step 16.
                    int32_t diff = step >> 3;
                    if (nibble & 1) {
                        diff += step >> 2;
                    }
                    if (nibble & 2) {
                        diff += step >> 1;
                    }
                    if (nibble & 4) {
                        diff += step;
                    }
                    predictor[c] = Clamp16(nibble & 8 ? predictor[c] - diff : predictor[c] + diff);
                    index[c] = std::clamp(index[c] + kImaIndex[nibble], 0, 88);
                    // Frame 0 is the header's predictor, so the first nibble lands in frame 1.
                    const int32_t frame = 1 + g * 8 + b * 2 + half;
                    frames[static_cast<size_t>(frame) * channels + c] =
                        static_cast<int16_t>(predictor[c]);
                }
            }
        }
    }
    return 1 + groups * 8;
}

int32_t DecodeMsBlock(const uint8_t* data, int32_t bytes, int32_t channels, const int32_t* coef1,
                      const int32_t* coef2, int32_t numCoef, int16_t* frames) {
    if (bytes < 7 * channels) {
        return -1;
    }
    // Two channels at most, as the arrays are sized for that.
    int32_t c1[2];
    int32_t c2[2];
    int32_t delta[2];
    int32_t s1[2];
    int32_t s2[2];
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t predictor = data[c];
        if (predictor >= numCoef) {
            return -1;
        }
        c1[c] = coef1[predictor];
        c2[c] = coef2[predictor];
        delta[c] = S16(data + channels + 2 * c);
        s1[c] = S16(data + 3 * channels + 2 * c);
        s2[c] = S16(data + 5 * channels + 2 * c);
        frames[c] = static_cast<int16_t>(s2[c]);
        frames[channels + c] = static_cast<int16_t>(s1[c]);
    }
    const uint8_t* p = data + 7 * channels;
    const int32_t nibbles = (bytes - 7 * channels) * 2;
    for (int32_t n = 0; n < nibbles; ++n) {
        const int32_t code = n % 2 == 0 ? p[n / 2] >> 4 : p[n / 2] & 0x0F;
        const int32_t c = channels == 2 ? n % 2 : 0;
        // In 64 bits: coefficients and samples of -32768 sum to 2^31.
        const int64_t predicted =
            (int64_t{s1[c]} * c1[c] + int64_t{s2[c]} * c2[c]) >> 8;
        // Codes 8 to 15 stand for -8 to -1.
        const int32_t sample = Clamp16(static_cast<int32_t>(std::clamp<int64_t>(
            predicted + int64_t{code >= 8 ? code - 16 : code} * delta[c], INT32_MIN, INT32_MAX)));
        s2[c] = s1[c];
        s1[c] = sample;
        // A hostile block can grow the step without bound; it stops where
        // the next step's product would leave 32 bits.
        delta[c] = static_cast<int32_t>(std::clamp<int64_t>(
            (static_cast<int64_t>(delta[c]) * kMsAdapt[code]) >> 8, 16, INT32_MAX / 768));
        // Stereo nibbles alternate left and right, which is already the output's order, so n
        // counts on from the two header frames.
        frames[static_cast<size_t>(2 * channels + n)] = static_cast<int16_t>(sample);
    }
    return nibbles / channels + 2;
}

}  // namespace sonmo::adpcm
