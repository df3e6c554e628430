// The level object file ("<level>.lvc"): the objects placed in a level, each
// a type id followed by its instance data in the order of its class's
// attribute list. Little-endian, optionally behind a string dictionary:
//   int16 magic, int16 version, int32 (unused), records, int32 -1.
// Shared by the world's reader and the level compiler's writer.
#pragma once

#include <cstdint>

namespace level_object_file {

inline constexpr int16_t kMagic = 20054;  // 0x4E56
inline constexpr int16_t kVersion = 3;
inline constexpr int32_t kEndTypeId = -1;
inline constexpr const char* kSuffix = ".lvc";

}  // namespace level_object_file
