// Writes a level's occluder file: the header ("DOCC", version, count) and one
// record of 8 corners per occluder, little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kqtools {

// Corners 0 to 3 are one end of the box in order around it, 4 to 7 the other
// end, corner 4 opposite 0, 5 opposite 1, 6 opposite 2, 7 opposite 3.
struct OccluderRecord {
    std::array<std::array<float, 3>, 8> corners{};
};

// The record of an axis-aligned box, numbered so that every face normal the
// reader builds points out of the box.
OccluderRecord occluderFromBox(const std::array<float, 3>& min, const std::array<float, 3>& max);

// The whole file.
std::vector<uint8_t> buildOccluderFile(const std::vector<OccluderRecord>& records);

}  // namespace kqtools
