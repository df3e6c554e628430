/*
 * Builds and writes volumes of packed bits, one bit for each cell in each layer. SocCellCounts
 * derives the grid from a volume's box and cell sizes, and both SetSocBit and WriteSoc size the
 * bit array from it, so box, cell sizes and bitsPerCell should be settled before bits are set.
 * WriteSoc hands over its bytes only at the end, so a failed call leaves the output as it was.
 */
#include "kqtools/soc_writer.h"

#include "kqtools/binary_writer.h"
#include "sun_occlusion_format.h"

namespace kqtools {

namespace {

uint64_t SocByteCount(const SocVolume& volume, int64_t x, int64_t y, int64_t z) {
    const uint64_t cells =
        static_cast<uint64_t>(x) * static_cast<uint64_t>(y) * static_cast<uint64_t>(z);
    // Rounds up to whole bytes: 9 cells of 2 bits are 18 bits, which take 3 bytes.
    return (static_cast<uint64_t>(volume.bitsPerCell) * cells + 7) / 8;
}

}  // namespace

bool SocCellCounts(const SocVolume& volume, int64_t& x, int64_t& y, int64_t& z) {
    x = y = z = 1;
    for (int axis = 0; axis < 3; ++axis) {
        if (volume.max[axis] < volume.min[axis]) {
            return false;
        }
    }
    // A zero cell size on either axis makes the whole box a single cell, and avoids dividing by
    // it.
    if (volume.horizontalCellSize == 0.0f || volume.verticalCellSize == 0.0f) {
        return true;
    }
    using sun_occlusion_format::CellsAlong;
    x = CellsAlong(volume.max[0] - volume.min[0], volume.horizontalCellSize);
    y = CellsAlong(volume.max[1] - volume.min[1], volume.horizontalCellSize);
    z = CellsAlong(volume.max[2] - volume.min[2], volume.verticalCellSize);
    return x > 0 && y > 0 && z > 0;
}

bool SetSocBit(SocVolume& volume, int32_t layer, int64_t x, int64_t y, int64_t z, bool lit) {
    int64_t nx = 0;
    int64_t ny = 0;
    int64_t nz = 0;
    if (!SocCellCounts(volume, nx, ny, nz) || layer < 0 || layer >= volume.bitsPerCell || x < 0 ||
        y < 0 || z < 0 || x >= nx || y >= ny || z >= nz) {
        return false;
    }
    const uint64_t bytes = SocByteCount(volume, nx, ny, nz);
    // Grows on first use, with new bits clear and those already set kept.
    if (volume.bits.size() < bytes) {
        volume.bits.resize(bytes, 0);
    }
    // Layers follow one another, and within a layer x runs fastest, then y, then z. In a 4 by 3 by
    // 2 grid, layer 1 and cell (2, 1, 0) give 24 + 2 + 4 = 30, which is bit 6 of byte 3.
    const uint64_t k = static_cast<uint64_t>(layer) * static_cast<uint64_t>(nx * ny * nz) +
                       static_cast<uint64_t>(x + nx * (y + ny * z));
    if (lit) {
        volume.bits[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    } else {
        volume.bits[k / 8] &= static_cast<uint8_t>(~(1u << (k % 8)));
    }
    return true;
}

bool WriteSoc(const SocGrid& grid, std::vector<uint8_t>& out, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error != nullptr) {
            *error = text;
        }
        return false;
    };
    if (grid.entries.size() % 3 != 0) {
        return fail("entries are not whole triples");
    }
    BinaryWriter w;
    if (grid.dictionaryHeader) {
        w.BeginDictionary(false);
    }
    w.Bytes(sun_occlusion_format::kMagic, 4);
    w.Int32(grid.layerCount);
    w.Float(grid.defaultFactor);
    w.Int32(static_cast<int32_t>(grid.entries.size() / 3));
    for (int32_t value : grid.entries) {
        w.Int32(value);
    }
    w.Int32(static_cast<int32_t>(grid.volumes.size()));
    for (const SocVolume& volume : grid.volumes) {
        int64_t nx = 0;
        int64_t ny = 0;
        int64_t nz = 0;
        // A negative bitsPerCell has to be refused before SocByteCount, which would turn it into a
        // huge unsigned number.
        if (!SocCellCounts(volume, nx, ny, nz) || volume.bitsPerCell < 0) {
            return fail("volume " + std::to_string(volume.id) + " has a negative extent");
        }
        const uint64_t bytes = SocByteCount(volume, nx, ny, nz);
        if (volume.bits.size() > bytes) {
            return fail("volume " + std::to_string(volume.id) + " has more bits than cells");
        }
        w.Int32(volume.id);
        for (float v : volume.min) {
            w.Float(v);
        }
        for (float v : volume.max) {
            w.Float(v);
        }
        w.Float(volume.horizontalCellSize);
        w.Float(volume.verticalCellSize);
        w.Int32(volume.bitsPerCell);
        w.Int32(0);
        // The grid is const, so a copy is padded with clear bits; a volume with no bits set by the
        // caller is written at full size.
        std::vector<uint8_t> bits = volume.bits;
        bits.resize(bytes, 0);
        w.Bytes(bits.data(), bits.size());
    }
    w.EndDictionary();
    out = w.Take();
    return true;
}

}  // namespace kqtools
