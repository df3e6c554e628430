// Layout of a level's sun-occlusion file (".soc"), shared by the grid that
// reads it and the writer in tools/ that makes it. All values little-endian:
//   [optional string dictionary header]
//   int32 magic (the bytes 'S', 'o', 'I', 'M'), int32 layer count (> 0),
//   float default factor,
//   int32 n, n × three int32 (entries kept, not interpreted),
//   int32 m, m volumes: int32 id, float min[3], float max[3],
//     float horizontal cell size, float vertical cell size,
//     int32 bits per cell, int32 unused, then (bits × cells + 7) / 8 bytes.
// Cells per axis = (int)(extent / cell size + 0.5) + 1 (all 1 when either
// cell size is 0); bit k of the data is bit k % 8 of byte k / 8, and the bit
// of cell (x, y, z) in layer L is L × cells + x + nx × (y + ny × z).
#pragma once

#include <cmath>
#include <cstdint>

namespace sun_occlusion_format {

inline constexpr uint8_t kMagic[4] = {'S', 'o', 'I', 'M'};
// A volume's fixed part before its bit data.
inline constexpr uint32_t kVolumeHeaderBytes = 44;
inline constexpr uint32_t kEntryBytes = 12;

// Cells along one axis of a volume, or -1 when the extent is negative or the
// count does not fit an int32 (the float is checked before it is converted,
// since converting an out-of-range float is undefined). The reader and the
// writer must agree to the bit, so both use this.
inline int64_t CellsAlong(float extent, float cellSize) {
    const float cells = extent / cellSize + 0.5f;
    if (!(extent >= 0.0f) || !(cellSize > 0.0f) || !std::isfinite(cells) ||
        cells >= 2147483647.0f) {
        return -1;
    }
    return static_cast<int64_t>(static_cast<int32_t>(cells)) + 1;
}

}  // namespace sun_occlusion_format
