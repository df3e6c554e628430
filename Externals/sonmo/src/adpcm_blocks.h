// The two ADPCM block decoders that WAV files and the native container's
// segments share: one block of interleaved 16-bit frames out of its bytes.
#pragma once

#include <cstdint>

namespace sonmo::adpcm {

// An IMA block (format tag 17): per channel a 16-bit predictor and a step
// index, then groups of four bytes per channel, low nibble first. Answers
// the frames written, or -1 when the block is shorter than its headers.
int32_t DecodeImaBlock(const uint8_t* data, int32_t bytes, int32_t channels, int16_t* frames);

// A Microsoft ADPCM block (format tag 2) of one or two channels: predictor
// numbers, deltas, sample1 and sample2 per channel, then nibbles high first
// (the left channel's in stereo). The block starts with sample2, then
// sample1. Answers the frames written, or -1 when the block is shorter than
// its headers or names a predictor outside the coefficient pairs.
int32_t DecodeMsBlock(const uint8_t* data, int32_t bytes, int32_t channels, const int32_t* coef1,
                      const int32_t* coef2, int32_t numCoef, int16_t* frames);

}  // namespace sonmo::adpcm
