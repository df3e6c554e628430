// The level's occluder file, shared by its reader (dynamic_occluder.h) and
// its writer (tools/occluder_writer). Little-endian: the 4 bytes "DOCC", the
// 32-bit version, a 32-bit record count, then that many records of 8 box
// corners, each 3 32-bit floats.
#pragma once

#include <cstdint>

namespace occluder_format {

inline constexpr char kMagic[4] = {'D', 'O', 'C', 'C'};
inline constexpr uint32_t kVersion = 20131113;
inline constexpr uint32_t kHeaderSize = 12;
inline constexpr uint32_t kCornerCount = 8;
inline constexpr uint32_t kRecordSize = kCornerCount * 3 * 4;

}  // namespace occluder_format
