// Writes a level's sun-occlusion file (".soc") from a description of its
// volumes; the layout is in sun_occlusion_format.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

struct SocVolume {
    int32_t id = 0;
    float min[3] = {0.0f, 0.0f, 0.0f};
    float max[3] = {0.0f, 0.0f, 0.0f};
    float horizontalCellSize = 0.0f;
    float verticalCellSize = 0.0f;
    int32_t bitsPerCell = 1;
    // lit(layer, x, y, z) per cell; cells not given are shaded (0). Filled by
    // SetSocBit or left empty and sized by the writer.
    std::vector<uint8_t> bits;
};

struct SocGrid {
    // With a dictionary header in front, as the game's tables may carry.
    bool dictionaryHeader = false;
    int32_t layerCount = 1;
    float defaultFactor = 1.0f;
    std::vector<int32_t> entries;  // three int32 per entry
    std::vector<SocVolume> volumes;
};

// Cells of a volume along x, y and z, as the reader computes them; false when
// the extent is negative or a count does not fit.
bool SocCellCounts(const SocVolume& volume, int64_t& x, int64_t& y, int64_t& z);

// Sets (or clears) the bit of a cell; false when the cell or layer lies
// outside the volume. Sizes `bits` on first use.
bool SetSocBit(SocVolume& volume, int32_t layer, int64_t x, int64_t y, int64_t z, bool lit);

// The file's bytes; false (with `error`) for a volume the reader would refuse.
bool WriteSoc(const SocGrid& grid, std::vector<uint8_t>& out, std::string* error = nullptr);

}  // namespace kqtools
