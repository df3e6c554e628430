/*
 * Builds a complete WAV file in memory from interleaved 16-bit samples, as PCM or as one of two
 * ADPCM forms. WriteWav picks the format fields, lets EncodeIma or EncodeMs fill the data where
 * needed, then writes the chunks with the data last and patches the RIFF size. Both encoders
 * repeat the decoder's arithmetic after each nibble and predict from the decoded value, not from
 * the input, so rounding errors do not pile up. Each block starts with the state a decoder needs,
 * so it can be decoded without the blocks before it.
 */
#include "sound_writer/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound_writer/archive_writer.h"

namespace sound_writer {

namespace {

// Step sizes for IMA ADPCM; the 89 entries are why the index is clamped to 0..88.
const int32_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Change of the step index for each nibble: magnitudes 0 to 3 lower it by one, 4 to 7 raise it by
// 2 to 8. The second half repeats the first because bit 3 is only the sign.
const int32_t kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
// Step factors in 256ths: 230 shrinks the step to about 0.9, 768 triples it. The index is the
// code's low four bits, so -8 uses entry 8 and -1 uses entry 15.
const int32_t kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                              768, 614, 512, 409, 307, 230, 230, 230};
// The seven standard coefficient pairs of Microsoft ADPCM.
const int16_t kMsCoef[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                               {240, 0}, {460, -208}, {392, -232}};

int32_t Clamp16(int32_t v) {
    return std::clamp(v, -32768, 32767);
}

void Tag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// One channel's running state. EncodeIma resets the predictor at each block but carries the step
// index over.
struct ImaState {
    int32_t predictor = 0;
    int32_t index = 0;
};

// The nibble that brings the predictor closest to `sample`, applied to the state.
int32_t ImaEncode(ImaState& state, int32_t sample) {
    // With step 7, predictor 0 and sample 10, the difference 10 covers 7 (bit 4), then 3 (bit 2),
    // and nothing is left for the last bit. The nibble is 6, the predictor becomes 0 + 7 + 3 = 10,
    // and the index rises by 6.
    const int32_t step = kImaSteps[state.index];
    int32_t diff = sample - state.predictor;
    int32_t nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    // The decoder adds an eighth of the step even for nibble 0, so it is counted from the start.
    // The shifts must truncate as the decoder's do, or the two predictors drift apart.
    int32_t quantised = step >> 3;
    if (diff >= step) {
        nibble |= 4;
        diff -= step;
        quantised += step;
    }
    if (diff >= step >> 1) {
        nibble |= 2;
        diff -= step >> 1;
        quantised += step >> 1;
    }
    if (diff >= step >> 2) {
        nibble |= 1;
        quantised += step >> 2;
    }
    state.predictor =
        Clamp16(nibble & 8 ? state.predictor - quantised : state.predictor + quantised);
    state.index = std::clamp(state.index + kImaIndex[nibble], 0, 88);
    return nibble;
}

std::vector<uint8_t> EncodeIma(const std::vector<int16_t>& samples, int32_t channels,
                               int32_t samplesPerBlock) {
    std::vector<uint8_t> out;
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    // One state per channel, with room for eight.
    ImaState state[8];
    for (size_t first = 0; first < frames; first += static_cast<size_t>(samplesPerBlock)) {
        const size_t count = std::min(frames - first, static_cast<size_t>(samplesPerBlock));
        // Called only inside the loop, where frames is at least 1, so frames - 1 cannot wrap.
        const auto at = [&](size_t frame, int32_t c) -> int32_t {
            // A short last block is padded with its last frame.
            frame = std::min(frame, frames - 1);
            return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        };
        for (int32_t c = 0; c < channels; ++c) {
            // The block's first frame is stored unchanged in the header, which makes the predictor
            // exact again.
            state[c].predictor = at(first, c);
            PutU16(out, static_cast<uint16_t>(state[c].predictor));
            out.push_back(static_cast<uint8_t>(state[c].index));
            out.push_back(0);
        }
        // Full groups of 8 frames per channel, as many as the block holds
        // (the last block only as many as its frames need).
        const size_t groups = count > 1 ? (count - 1 + 7) / 8 : 0;
        // The header already holds one frame. A last block of 10 frames has 9 left, which takes 2
        // groups; the 7 spare nibbles per channel encode the last frame again.
        for (size_t g = 0; g < groups; ++g) {
            for (int32_t c = 0; c < channels; ++c) {
                for (int32_t b = 0; b < 4; ++b) {
                    // Four bytes, 8 frames, of one channel come before the next channel's. The
                    // earlier frame goes in the low nibble, and it must be encoded first because
                    // each call changes the state.
                    const size_t frame = first + 1 + g * 8 + static_cast<size_t>(b) * 2;
                    const int32_t low = ImaEncode(state[c], at(frame, c));
                    const int32_t high = ImaEncode(state[c], at(frame + 1, c));
                    out.push_back(static_cast<uint8_t>(low | high << 4));
                }
            }
        }
    }
    return out;
}

// A block opens with 7 bytes per channel, grouped by field and not by channel: the predictor
// indices, the steps, the newer samples, then the older ones. The nibbles follow.
std::vector<uint8_t> EncodeMs(const std::vector<int16_t>& samples, int32_t channels,
                              int32_t samplesPerBlock) {
    std::vector<uint8_t> out;
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    for (size_t first = 0; first < frames; first += static_cast<size_t>(samplesPerBlock)) {
        const size_t count = std::min(frames - first, static_cast<size_t>(samplesPerBlock));
        const auto at = [&](size_t frame, int32_t c) -> int32_t {
            frame = std::min(frame, frames - 1);
            return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        };
        int32_t s1[2];
        int32_t s2[2];
        int32_t delta[2];
        const int32_t predictor = 0;
        for (int32_t c = 0; c < channels; ++c) {
            // s2 is the older sample (the block's first frame) and s1 the newer one, so the codes
            // begin at the third frame. In a block too short for these reads, the last frame
            // stands in.
            s2[c] = at(first, c);
            s1[c] = at(first + 1, c);
            // A starting step from the first frames' movement.
            delta[c] = std::max(16, std::abs(at(first + 2, c) - s1[c]) / 2);
        }
        for (int32_t c = 0; c < channels; ++c) {
            out.push_back(static_cast<uint8_t>(predictor));
        }
        for (int32_t c = 0; c < channels; ++c) {
            PutU16(out, static_cast<uint16_t>(delta[c]));
        }
        for (int32_t c = 0; c < channels; ++c) {
            PutU16(out, static_cast<uint16_t>(s1[c]));
        }
        for (int32_t c = 0; c < channels; ++c) {
            PutU16(out, static_cast<uint16_t>(s2[c]));
        }
        // Two frames are in the header already: 5 frames leave 3 nibbles in mono, rounded up to 4
        // below, or 6 in stereo.
        const size_t codes = count > 2 ? (count - 2) * static_cast<size_t>(channels) : 0;
        // An even number of nibbles fills whole bytes.
        const size_t total = (codes + 1) / 2 * 2;
        uint8_t pending = 0;
        for (size_t n = 0; n < total; ++n) {
            // In stereo the nibbles alternate between the channels, so the frame moves on after
            // every second one.
            const int32_t c = channels == 2 ? static_cast<int32_t>(n % 2) : 0;
            const size_t frame = first + 2 + n / static_cast<size_t>(channels);
            // The coefficients are in 256ths, and pair 0 simply repeats s1. With s1 1000, step 16
            // and sample 1050, the error 50 rounds to code 3 and decodes to 1048; the step would
            // fall to 14 but is held at 16.
            const int32_t predicted =
                (s1[c] * kMsCoef[predictor][0] + s2[c] * kMsCoef[predictor][1]) >> 8;
            const int32_t error = at(frame, c) - predicted;
            int32_t code = static_cast<int32_t>(
                std::lround(static_cast<double>(error) / static_cast<double>(delta[c])));
            code = std::clamp(code, -8, 7);
            const int32_t sample = Clamp16(predicted + code * delta[c]);
            // The older slot must take s1 before s1 is overwritten, and it is the decoded sample
            // that enters the history, as in a decoder.
            s2[c] = s1[c];
            s1[c] = sample;
            const int32_t unsignedCode = code & 0x0F;
            // The step changes only after the sample was rebuilt with the old one.
            delta[c] = std::max(16, (delta[c] * kMsAdapt[unsignedCode]) >> 8);
            // The first nibble of a pair goes in the high half, the reverse of the IMA order.
            if (n % 2 == 0) {
                pending = static_cast<uint8_t>(unsignedCode << 4);
            } else {
                out.push_back(static_cast<uint8_t>(pending | unsignedCode));
            }
        }
    }
    return out;
}

}  // namespace

// The channel count must be at least 1, since the sample count is divided by it. samplesPerBlock
// stays 0 for PCM, and this later decides the byte rate formula and whether a fact chunk is
// written.
std::vector<uint8_t> WriteWav(const std::vector<int16_t>& samples, const WavOptions& options) {
    const int32_t channels = options.channels;
    const int32_t frames = static_cast<int32_t>(samples.size() / static_cast<size_t>(channels));
    uint16_t tag = 1;
    uint16_t bits = 16;
    int32_t blockAlign = channels * 2;
    std::vector<uint8_t> extension;
    std::vector<uint8_t> data;
    int32_t samplesPerBlock = 0;
    switch (options.encoding) {
        case WavEncoding::kPcm16:
            for (const int16_t s : samples) {
                PutU16(data, static_cast<uint16_t>(s));
            }
            break;
        case WavEncoding::kPcm24:
            bits = 24;
            blockAlign = channels * 3;
            for (const int16_t s : samples) {
                // The added low byte is 0x80, so each 24-bit value is the 16-bit sample times 256
                // plus 128.
                data.push_back(0x80);
                PutU16(data, static_cast<uint16_t>(s));
            }
            break;
        case WavEncoding::kImaAdpcm: {
            tag = 17;
            bits = 4;
            blockAlign = options.blockAlign > 0 ? options.blockAlign : 256 * channels;
            // Each channel spends 4 bytes on the header, which holds one frame, and the rest
            // carries two frames per byte: 256 bytes in mono give 252 * 2 + 1 = 505.
            samplesPerBlock = ((blockAlign - 4 * channels) * 2) / channels + 1;
            data = EncodeIma(samples, channels, samplesPerBlock);
            PutU16(extension, 2);
            PutU16(extension, static_cast<uint32_t>(samplesPerBlock));
            break;
        }
        case WavEncoding::kMsAdpcm: {
            tag = 2;
            bits = 4;
            blockAlign = options.blockAlign > 0 ? options.blockAlign : 256 * channels;
            // The header takes 7 bytes per channel and holds two frames: 256 bytes in mono give
            // 249 * 2 + 2 = 500.
            samplesPerBlock = (blockAlign - 7 * channels) * 2 / channels + 2;
            data = EncodeMs(samples, channels, samplesPerBlock);
            // Counts what follows it: two 2-byte fields and seven pairs of 4 bytes, 32 in all.
            PutU16(extension, 4 + 4 * 7);
            PutU16(extension, static_cast<uint32_t>(samplesPerBlock));
            PutU16(extension, 7);
            for (const auto& pair : kMsCoef) {
                PutU16(extension, static_cast<uint16_t>(pair[0]));
                PutU16(extension, static_cast<uint16_t>(pair[1]));
            }
            break;
        }
    }
    std::vector<uint8_t> file;
    Tag(file, "RIFF");
    // The real size is known only at the end, where SetU32 fills it in.
    PutU32(file, 0);
    Tag(file, "WAVE");
    const auto chunk = [&file](const std::string& id, const std::vector<uint8_t>& bytes) {
        file.insert(file.end(), id.begin(), id.begin() + 4);
        PutU32(file, static_cast<uint32_t>(bytes.size()));
        file.insert(file.end(), bytes.begin(), bytes.end());
        // The padding byte is not part of the size written above.
        if (bytes.size() % 2 == 1) {
            file.push_back(0);
        }
    };
    for (const auto& [id, bytes] : options.leadingChunks) {
        chunk(id, bytes);
    }
    Tag(file, "fmt ");
    PutU32(file, static_cast<uint32_t>(16 + extension.size()));
    PutU16(file, tag);
    PutU16(file, static_cast<uint32_t>(channels));
    PutU32(file, static_cast<uint32_t>(options.sampleRate));
    // For 44100 Hz mono with 256-byte blocks of 505 frames this is 44100 * 256 / 505, cut to
    // 22355. The product is taken in 64 bits because it can exceed 32.
    const uint32_t byteRate = samplesPerBlock > 0
                                  ? static_cast<uint32_t>(static_cast<int64_t>(options.sampleRate) *
                                                          blockAlign / samplesPerBlock)
                                  : static_cast<uint32_t>(options.sampleRate * blockAlign);
    PutU32(file, byteRate);
    PutU16(file, static_cast<uint32_t>(blockAlign));
    PutU16(file, bits);
    file.insert(file.end(), extension.begin(), extension.end());
    // The last block may hold padding, so the true frame count cannot be worked out from the data
    // size.
    if (samplesPerBlock > 0) {
        Tag(file, "fact");
        PutU32(file, 4);
        PutU32(file, static_cast<uint32_t>(frames));
    }
    for (const auto& [id, bytes] : options.extraChunks) {
        chunk(id, bytes);
    }
    Tag(file, "data");
    PutU32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) {
        file.push_back(0);
    }
    // The RIFF size leaves out its own tag and size field, 8 bytes.
    SetU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    return file;
}

}  // namespace sound_writer
