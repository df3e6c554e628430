// Writes the cell-grid streaming files of a level: "bih_struct.bin" (the grid
// and, per cell, the gap-coded list of the records that touch it) and
// "bih_data.bin" (the record table and the records: box, vertices, indices).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kqtools {

// One streamed object. Its object index is its position in the list.
struct BihObject {
    uint32_t batchKey = 0;
    std::array<float, 6> box{};  // min x, y, z, max x, y, z
    std::vector<uint8_t> lead;   // bytes the reader skips before the vertices
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;  // 16-bit indices, little-endian
    uint16_t word = 0;
    uint8_t visible = 1;
    // Objects that only the LOD files load get a table entry (their batch key)
    // but no record and no cell: their index must still exist in the tables.
    bool listed = true;
};

struct BihGrid {
    std::array<float, 6> box{};
    std::array<int32_t, 3> counts{1, 1, 1};
};

// Appends one gap in the list encoding (1, 3 or 7 bytes).
void appendBihGap(std::vector<uint8_t>& out, uint32_t gap);

// The cells (x + nx * (y + ny * z)) whose box overlaps the object's box, for
// every listed object; each cell's list comes out in increasing record order.
std::vector<std::vector<uint32_t>> assignBihCells(const BihGrid& grid,
                                                  const std::vector<BihObject>& objects);

// "bih_struct.bin" from explicit cell lists (increasing record numbers; there
// must be one list per cell).
std::vector<uint8_t> buildBihStruct(const BihGrid& grid,
                                    const std::vector<std::vector<uint32_t>>& cellLists);

// "bih_data.bin": the count, the table and every listed object's record.
std::vector<uint8_t> buildBihData(const std::vector<BihObject>& objects);

}  // namespace kqtools
