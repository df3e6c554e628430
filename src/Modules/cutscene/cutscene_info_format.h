// The layout of "CutsceneInfo.bin", shared by its reader (cutscene_info.cpp)
// and its writer (tools/cutscene_writer). All integers are 32-bit
// little-endian:
//   0  record count N
//   4  N records, without padding: four strings (text 1, text 2, text 3,
//      name), then value 1 and the yaw in degrees
// A string is its byte length L followed by L bytes, no terminator.
#pragma once

#include <cstdint>

namespace cutscene_info_format {
inline constexpr const char* kFileName = "CutsceneInfo.bin";
inline constexpr uint32_t kStringsPerRecord = 4;
inline constexpr uint32_t kIntsPerRecord = 2;
// The smallest record: four empty strings and the two integers.
inline constexpr uint64_t kMinRecordBytes = 4 * kStringsPerRecord + 4 * kIntsPerRecord;
}  // namespace cutscene_info_format
