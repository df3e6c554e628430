// The byte layout of the native music container "ZowN", shared by the
// engine's reader and the writer in tools/sound_writer. Little-endian.
#pragma once

#include <cstdint>

namespace sonmo::native_format {

constexpr char kMagic[] = "ZowN";
// N, the header length after offset 8: at least 16, at most 40.
constexpr uint32_t kMinHeader = 16;
constexpr uint32_t kMaxHeader = 40;
// D, the audio data area's offset, is at file offset 20.
constexpr int32_t kDataOffsetAt = 20;

constexpr uint32_t Tag(const char (&t)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

// Element sizes of the counted chunks (the longest a record can be).
constexpr int32_t kSegmSize = 24;
constexpr int32_t kCuesSize = 12;
constexpr int32_t kStatMaxSize = 40;
constexpr int32_t kTrsnSize = 16;
constexpr int32_t kRuleSize = 36;
constexpr int32_t kPlstSize = 8;
constexpr int32_t kGrpsSize = 24;
constexpr int32_t kGrpeSize = 32;
constexpr int32_t kMaxCoefficients = 256;

// Format tags of "Afmt".
constexpr uint16_t kPcm = 1;
constexpr uint16_t kMsAdpcm = 2;
constexpr uint16_t kImaAdpcm = 17;
constexpr uint16_t kMusepack = 2048;

}  // namespace sonmo::native_format
