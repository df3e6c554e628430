// Writer of the trimming outline files of billboard particles: for each
// record, one convex polygon per cell of the sprite sheet that hugs the
// cell's visible texels. Points are given and stored in the sheet's texture
// coordinates (0..1, v downwards); the billboard renderer takes each into
// its cell's own frame (-1..1, y up) when it loads the file.
//
// File (little-endian): int32 version 2, int32 columns, int32 rows, then
// records until the end: int32 code (corners - 3), rows x columns x corners
// float32 (x, y) pairs, rows outer, columns inner, corners innermost.
//
// Readable source (outline_compile, content/demo/particles/*.outline.txt):
//   # a comment to the end of the line
//   grid COLUMNS ROWS            once, first
//   record CORNERS               3..8; the cells of the record follow
//   cell X Y X Y ...             one line per cell, row-major, CORNERS points
// Every record lists rows x columns cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

inline constexpr int32_t kOutlineFileVersion = 2;

struct OutlineRecord {
    uint32_t corners = 4;
    // rows x columns x corners points in sheet coordinates, cells in
    // row-major order.
    std::vector<std::array<float, 2>> points;
};

struct OutlineSheet {
    int32_t columns = 1;
    int32_t rows = 1;
    std::vector<OutlineRecord> records;
};

// The file's bytes. A record with fewer points than its cells need is padded
// with the centres of the cells left (a point on the particle's centre);
// extra points are dropped.
std::vector<uint8_t> writeOutlineFile(const OutlineSheet& sheet);

// Reads the readable source; false with `error` (line number and reason).
bool parseOutlineSource(const std::string& text, OutlineSheet& out, std::string* error);

}  // namespace kqtools
