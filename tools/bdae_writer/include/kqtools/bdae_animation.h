// Animation records of a binary scene file: channels, their targets and
// samplers, default values, quantisation formats, and key-data blocks.
//
// Layouts (offsets from the start of each record, little-endian):
//   channel (40, root table 0x40): 0 pointer to the channel name, 8 zero,
//     12 rel to the samplers, 16 s32 sampler count (= target count), 20 rel
//     to the targets, 24 handler slot (8 zero bytes, filled at load), 32 rel
//     to the default record (0 = none), 36 rel to the format record (0 =
//     none).
//   target (24): 0 pointer to the target name, 8 s32 target type, 12 zero,
//     16 pointer to the parameter name (type 123) or the sub-index byte.
//   sampler (32): 0 s32 interpolation, 4 s32 key-time encoding, 8 zero,
//     12 s32 key-time buffer index, 16 s32 value type, 20 s32 component
//     count, 24 s32 key-value buffer index, 28 u16 offset of key 0, 30 u16
//     stride.
//   default record (12): 0 s32 component mask, 4 s32 component count, 8 rel
//     to the default value bytes.
//   format record (12): 0 u32 format word, 4 rel to float scale[], 8 rel to
//     float offset[].
//   key-data block: 0 u32 word, 4 rel to the buffer table; buffer table of
//     8-byte entries (s32 byte length, rel to the bytes); the bytes follow,
//     each buffer 4-aligned.
// The key-data blocks are written into the image and published in the
// animation-block table (root 0x4C: rel to (u32 count, rel to 40-byte
// entries: s32 key, s32 end (the next entry's key - 1; INT32_MAX for the
// last), 32-byte block descriptor whose 64-bit field at
// its offset 8 is the signed offset from that field to the block)); the
// animation flags (root 0x50) keep bit 1 clear: the blocks lie in the image,
// and preparation points each descriptor's data at its block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

// Key-value encodings (format word bits 0 to 3) and key-time encodings.
enum class BdaeKeyEncoding : uint32_t { S8 = 0, S16 = 1, U24 = 2, F32 = 3 };
enum class BdaeTimeEncoding : int32_t {
    U8Frames = 1,
    S16Frames = 2,
    U16Frames = 3,
    S32Milliseconds = 4,
};

// Key buffer bytes: stored key times of an encoding, quantised integers of a
// key encoding (S8, S16, U24), floats, raw bytes.
std::vector<uint8_t> bdaeKeyTimes(BdaeTimeEncoding encoding, const std::vector<int32_t>& stored);
std::vector<uint8_t> bdaeKeyIntegers(BdaeKeyEncoding encoding, const std::vector<int32_t>& stored);
std::vector<uint8_t> bdaeKeyFloats(const std::vector<float>& values);

struct BdaeChannelTarget {
    std::string name;
    int32_t type = 0;
    uint8_t subIndex = 0;
    // Type 123 only: the material parameter's name.
    std::string parameterName;
};

struct BdaeAnimationSampler {
    int32_t interpolation = 1;
    int32_t timeEncoding = int32_t(BdaeTimeEncoding::S32Milliseconds);
    int32_t timeBuffer = 0;
    int32_t valueType = 6;
    int32_t componentCount = 1;
    int32_t valueBuffer = 0;
    uint16_t valueOffset = 0;
    uint16_t stride = 0;
};

struct BdaeChannel {
    std::string name;
    // One target per sampler.
    std::vector<BdaeChannelTarget> targets;
    std::vector<BdaeAnimationSampler> samplers;
    bool hasDefault = false;
    int32_t componentMask = 0;
    int32_t componentCount = 0;
    std::vector<uint8_t> defaultValue;
    bool hasFormat = false;
    uint32_t formatWord = uint32_t(BdaeKeyEncoding::F32);
    std::vector<float> scale;
    std::vector<float> offset;
};

struct BdaeKeyData {
    // Key of the block in the animation-block table (its start, ms).
    int32_t key = 0;
    uint32_t word = 0;
    // Buffers by index.
    std::vector<std::vector<uint8_t>> buffers;
};

struct BdaeAnimation {
    std::vector<BdaeChannel> channels;
    std::vector<BdaeKeyData> keyData;
};

// Writes the channel table (root 0x40) and the key-data blocks; false with
// `error` when a channel's targets and samplers differ in number.
bool writeAnimation(BdaeSceneWriter& writer, const BdaeAnimation& animation,
                    std::string* error = nullptr);

}  // namespace kqtools
