// Writer of the district zone bitmaps: u16 width, u16 height (little-endian),
// then the cells at 4 bits each, row-major from row 0, cell k in byte k / 2
// (even k the low nibble), (width * height + 1) / 2 bytes in all.
//
// district_compile and audio_pack compile them from one readable source, a
// map of the city with one character per cell ("#" starts a comment):
//
//   legend D downtown      a letter and the district it marks
//   row DDDdd..BB          a row of cells, the first row first
//
// An upper-case letter gives its district the full weight 15, the lower-case
// one the half weight 8 (the edges between districts); any other character
// gives every district 0. Every row must be as wide as the first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_writer {

// Cells hold values 0..15, width * height of them.
std::vector<uint8_t> WriteDistrictBitmap(uint16_t width, uint16_t height,
                                         const std::vector<uint8_t>& cells);

// The bitmap of one district ("downtown", ...) of a source; false with a
// message naming the file and line.
bool CompileDistrictBitmap(const std::string& sourcePath, const std::string& district,
                           std::vector<uint8_t>* bitmap, std::string* error);

}  // namespace sound_writer
