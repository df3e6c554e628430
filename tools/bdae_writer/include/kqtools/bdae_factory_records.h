// Writers of the records the scene-node factory builds from directly: the
// axis-limit sets of the root directory's factory-record table and the
// level-of-detail selector controllers of the controller table.
//
// Layouts (offsets in bytes; "rel" a 32-bit self-relative offset, texts 8-byte
// pointer fields):
//   factory record (24), table at root 0x80 (a rel, no count): +16 u32, +20
//     rel. An axis-limit set has +16 = 0 and +20 -> limit descriptor (20):
//     +0 u32 kind, +4 u32 index of the factory record holding the axes, +8
//     s32 entry count, +12 rel -> entries (12 each: u8 enabled, u8 flag, u8
//     row, u8 axis, f32 lower, f32 upper), +16 rel -> name block (16: +0 u32
//     kind, +8 name text). An axes record has +16 = row count and +20 -> rows
//     (8 each: s32 axis count, rel -> axes (24 each: u32 kind, three f32, 8
//     bytes padding)).
//   Each set writes two factory records: the set at index 2i, its axes at
//   2i + 1.
//   controller (24), table at root 0xAC: +0 u32 kind (3 = level-of-detail
//     selector), +8 name text, +16 rel -> selector controller (12): +0 u32
//     selector kind (0 distance, 1 projected area), +8 rel -> selector data
//     (16): +0 u32 level count n, +4 rel -> n f32 thresholds, +12 rel -> n
//     f32 hysteresis margins.
//   writeLodSelectors publishes a table of selectors only; a table that also
//   holds skins is written by writeControllers (bdae_skin.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

constexpr uint32_t kBdaeRootFactoryRecords = 0x80;
constexpr uint32_t kBdaeRootControllers = 0xAC;
constexpr uint32_t kBdaeFactoryRecordSize = 24;
constexpr uint32_t kBdaeControllerSize = 24;

struct BdaeAxisLimitEntry {
    bool enabled = true;
    bool flag = false;
    uint8_t row = 0;
    uint8_t axis = 0;
    float lower = -3.14159274f;
    float upper = 3.14159274f;
};

struct BdaeAxis {
    // 1 for an axis the set may use.
    uint32_t kind = 1;
    std::array<float, 3> direction{1.0f, 0.0f, 0.0f};
};

struct BdaeAxisLimitSet {
    std::string name;
    // Descriptor and name-block kinds (1 is the only kind sets are built for).
    uint32_t kind = 1;
    uint32_t nameKind = 1;
    // Written as the set record's +16 word (a set is built only for 0).
    uint32_t reserved = 0;
    // Rows of axes, looked up by (row, axis).
    std::vector<std::vector<BdaeAxis>> axes;
    std::vector<BdaeAxisLimitEntry> entries;
};

struct BdaeLodSelector {
    std::string name;
    // 0 distance, 1 projected area; other values are written as given.
    uint32_t selectorKind = 0;
    std::vector<float> thresholds;
    std::vector<float> margins;
};

void writeAxisLimitSets(BdaeSceneWriter& writer, const std::vector<BdaeAxisLimitSet>& sets);
// Binds (Controller, name) for each selector.
void writeLodSelectors(BdaeSceneWriter& writer, const std::vector<BdaeLodSelector>& selectors);
// The parts of writeLodSelectors, for a controller table that holds other
// controller kinds too (writeControllers in bdae_skin.h): the 24-byte entry
// at the current position, whose data is `controller`, and that data.
void writeLodSelectorEntry(BdaeSceneWriter& writer, const BdaeLodSelector& selector,
                           BdaeBuilder::Label controller);
void writeLodSelectorData(BdaeSceneWriter& writer, const BdaeLodSelector& selector,
                          BdaeBuilder::Label controller);

}  // namespace kqtools
