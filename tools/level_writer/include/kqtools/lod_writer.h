// Writes the level-of-detail files of a level: "lod_selector.bin" (one record
// per selector), "lod_table.bin" (where each group's header lies and which
// group every base object belongs to) and "lod_data.bin" (the group headers
// with their level lists, then the finer levels' vertex and index bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

struct LodSelectorRecord {
    uint32_t kind = 0;  // kqgame::streaming::kLodSelectorRange or kLodSelectorProjected
    std::vector<float> thresholds;
    std::vector<float> hysteresis;  // one per threshold
    std::string name;
};

// One object of a level list.
struct LodItem {
    uint32_t objectIndex = 0;
    uint32_t batchKey = 0;
    std::array<float, 6> box{};
    std::vector<uint8_t> lead;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    uint16_t word = 0;
};

struct LodGroupSource {
    uint32_t selector = 0;
    std::array<float, 6> box{};
    // Finest level first; the last level is the base level that the cell
    // streamer brings in. At most five levels.
    std::vector<std::vector<LodItem>> levels;
    // Bytes between the fixed header and the first list (R), and after each
    // list (its skip count); the reader steps over both.
    uint32_t padding = 0;
    uint32_t skip = 0;
};

struct LodFiles {
    std::vector<uint8_t> table;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> buildLodSelectors(const std::vector<LodSelectorRecord>& records);

// `objectMap` has one entry per base object index: its group or
// kqgame::streaming::kLodNoGroup.
LodFiles buildLodFiles(const std::vector<LodGroupSource>& groups,
                       const std::vector<uint32_t>& objectMap);

}  // namespace kqtools
