// Layout of the level-of-detail files "lod_selector.bin", "lod_table.bin" and
// "lod_data.bin", shared by the streamer that reads them and the tool that
// writes them. Header-only; little-endian; nothing is aligned.
#pragma once

#include <cstdint>

namespace kqgame::streaming {

// Selector kinds: their four bytes spell the kind in memory order.
inline constexpr uint32_t kLodSelectorProjected = 0x6A6F7270;  // "proj"
inline constexpr uint32_t kLodSelectorRange = 0x676E6172;      // "rang"

// A group that no object belongs to, in the table's object map.
inline constexpr uint32_t kLodNoGroup = 0xFFFFFFFF;

// A group header: u32 selector index, 6 floats of box, u32 level count, u32 R;
// the level lists start R bytes after the fixed part.
inline constexpr uint32_t kLodHeaderBoxOffset = 4;
inline constexpr uint32_t kLodHeaderLevelCountOffset = 28;
inline constexpr uint32_t kLodHeaderListsOffset = 32;
inline constexpr uint32_t kLodHeaderFixedBytes = 36;
inline constexpr uint32_t kLodMaxLevels = 5;

// A level list: u32 item count, the items, u32 skip count, the skipped bytes.
// An item: u32 object index, u32 batch key, 6 floats of box, u32 data offset,
// u32 lead bytes, u32 vertex bytes, u32 index bytes, u16 word.
inline constexpr uint32_t kLodItemBytes = 50;
inline constexpr uint32_t kLodItemBoxOffset = 8;
inline constexpr uint32_t kLodItemDataOffset = 32;
inline constexpr uint32_t kLodItemLeadOffset = 36;
inline constexpr uint32_t kLodItemVertexOffset = 40;
inline constexpr uint32_t kLodItemIndexOffset = 44;
inline constexpr uint32_t kLodItemWordOffset = 48;

// The streamer's kind tag: the bytes "CLOD" in memory order.
inline constexpr uint32_t kLodStreamerTag = 0x444F4C43;

}  // namespace kqgame::streaming
