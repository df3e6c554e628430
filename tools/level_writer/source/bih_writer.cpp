/*
 * Turns a list of objects and a grid into the two cell-streaming files. assignBihCells finds the
 * cells each object touches, buildBihStruct packs those lists as gaps, and buildBihData writes the
 * records themselves. The files are tied together by the record number, which is an object's
 * position in the full list, so both must be built from the same list in the same order.
 */
#include "kqtools/bih_writer.h"

#include <algorithm>
#include <cmath>

#include "kqtools/binary_writer.h"
#include "streaming/bih_format.h"

namespace kqtools {

namespace sf = kqgame::streaming;

// Picks the shortest form that holds the gap; the number of leading escape bytes (none, one or
// three) tells the forms apart. The value follows high byte first, unlike the low-byte-first word
// in the records: 0x12345 needs the long form and ends in 00 01 23 45.
void appendBihGap(std::vector<uint8_t>& out, uint32_t gap) {
    if (gap <= sf::kBihGapShortMax) {
        out.push_back(uint8_t(gap));
    } else if (gap <= sf::kBihGapMediumMax) {
        out.insert(out.end(), {sf::kBihGapEscape, uint8_t(gap >> 8), uint8_t(gap)});
    } else {
        out.insert(out.end(),
                   {sf::kBihGapEscape, sf::kBihGapEscape, sf::kBihGapEscape, uint8_t(gap >> 24),
                    uint8_t(gap >> 16), uint8_t(gap >> 8), uint8_t(gap)});
    }
}

std::vector<std::vector<uint32_t>> assignBihCells(const BihGrid& grid,
                                                  const std::vector<BihObject>& objects) {
    const int64_t nx = grid.counts[0], ny = grid.counts[1], nz = grid.counts[2];
    std::vector<std::vector<uint32_t>> cells(size_t(std::max<int64_t>(0, nx * ny * nz)));
    // The cell range an object spans on one axis; an object outside the grid
    // lands in the border cells, as the reader clamps points there too.
    auto span = [&](int axis, float lo, float hi, int64_t& first, int64_t& last) {
        const int64_t n = grid.counts[axis];
        const float extent = grid.box[axis + 3] - grid.box[axis];
        const float size = extent / float(n);
        auto cellOf = [&](float v) -> int64_t {
            // A grid that is flat on this axis has no cell size to divide by, so everything falls
            // in cell 0.
            if (size <= 0) {
                return 0;
            }
            // Clamping happens while the value is still a double, so a far-off coordinate cannot
            // overflow the integer cast. With a box from 0 to 100 and 4 cells, an object from 30
            // to 60 spans cells 1 to 2, and a bound of 100 gives 4, clamped to 3.
            const double c = std::floor(double(v - grid.box[axis]) / double(size));
            return int64_t(std::clamp(c, 0.0, double(n - 1)));
        };
        first = cellOf(lo);
        last = cellOf(hi);
    };
    // Walking the objects in order is what makes each cell's list increasing, which the gap coding
    // in buildBihStruct relies on.
    for (size_t r = 0; r < objects.size(); ++r) {
        if (!objects[r].listed) {
            continue;
        }
        int64_t x0, x1, y0, y1, z0, z1;
        span(0, objects[r].box[0], objects[r].box[3], x0, x1);
        span(1, objects[r].box[1], objects[r].box[4], y0, y1);
        span(2, objects[r].box[2], objects[r].box[5], z0, z1);
        for (int64_t z = z0; z <= z1; ++z) {
            for (int64_t y = y0; y <= y1; ++y) {
                for (int64_t x = x0; x <= x1; ++x) {
                    cells[size_t(x + nx * (y + ny * z))].push_back(uint32_t(r));
                }
            }
        }
    }
    return cells;
}

std::vector<uint8_t> buildBihStruct(const BihGrid& grid,
                                    const std::vector<std::vector<uint32_t>>& cellLists) {
    BinaryWriter out;
    for (float v : grid.box) {
        out.Float(v);
    }
    for (int32_t n : grid.counts) {
        out.Int32(n);
    }
    std::vector<uint8_t> lists;
    for (const std::vector<uint32_t>& cell : cellLists) {
        // Each cell stores where its list starts within the packed lists, so an empty cell has the
        // same offset as the next one.
        out.Int32(int32_t(lists.size()));
        uint32_t previous = 0;
        for (size_t i = 0; i < cell.size(); ++i) {
            // The first entry is stored whole and later ones as the count of records skipped: 3,
            // 4, 9 becomes 3, 0, 4. A repeated or decreasing number would wrap to a huge gap.
            appendBihGap(lists, i == 0 ? cell[i] : cell[i] - previous - 1);
            previous = cell[i];
        }
    }
    // The closing total gives the last cell an end, just as the next cell's offset does for the
    // others.
    out.Int32(int32_t(lists.size()));
    out.Bytes(lists.data(), lists.size());
    return out.Take();
}

std::vector<uint8_t> buildBihData(const std::vector<BihObject>& objects) {
    BinaryWriter out;
    out.Int32(int32_t(objects.size()));
    // Record offsets count from the start of the file, so the first one lies past the count and
    // the whole table. Unlisted objects get offset and size 0 and do not move it on.
    uint64_t offset = sf::kBihDataHeaderBytes + uint64_t(objects.size()) * sf::kBihRecordEntryBytes;
    std::vector<uint64_t> sizes;
    for (const BihObject& object : objects) {
        const uint64_t size = object.listed ? sf::kBihRecordHeaderBytes + object.lead.size() +
                                                  object.vertices.size() + object.indices.size()
                                            : 0;
        out.Int32(int32_t(object.listed ? offset : 0));
        out.Int32(int32_t(size));
        out.Int32(int32_t(object.batchKey));
        offset += size;
    }
    for (size_t r = 0; r < objects.size(); ++r) {
        const BihObject& object = objects[r];
        if (!object.listed) {
            continue;
        }
        // This must be the same sum as in the table, or the offsets there stop matching. The fixed
        // fields written below take 47 bytes: 8 for size and index, 24 for the box, 8 for the two
        // lengths, 3 for word and visible, 4 for the lead length.
        const uint64_t size = sf::kBihRecordHeaderBytes + object.lead.size() +
                              object.vertices.size() + object.indices.size();
        out.Int32(int32_t(size));
        out.Int32(int32_t(r));
        for (float v : object.box) {
            out.Float(v);
        }
        out.Int32(int32_t(object.vertices.size()));
        out.Int32(int32_t(object.indices.size()));
        out.U8(uint8_t(object.word));
        out.U8(uint8_t(object.word >> 8));
        out.U8(object.visible);
        out.Int32(int32_t(object.lead.size()));
        out.Bytes(object.lead.data(), object.lead.size());
        out.Bytes(object.vertices.data(), object.vertices.size());
        out.Bytes(object.indices.data(), object.indices.size());
    }
    return out.Take();
}

}  // namespace kqtools
