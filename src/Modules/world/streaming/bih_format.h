// Layout of the cell-grid streaming files "bih_struct.bin" and "bih_data.bin",
// shared by the streamer that reads them and the tool that writes them.
// Header-only so the writer needs nothing else of the game. All values are
// little-endian and read byte by byte (records are not aligned).
#pragma once

#include <cstdint>

namespace kqgame::streaming {

// Grid box (6 floats) and the three cell counts; the list starts follow.
inline constexpr uint32_t kBihStructHeaderBytes = 36;
// "bih_data.bin" opens with the record count, then one entry per record:
// {u32 offset, u32 size, u32 batch key}.
inline constexpr uint32_t kBihDataHeaderBytes = 4;
inline constexpr uint32_t kBihRecordEntryBytes = 12;

// A record: u32 length, u32 object index, 6 floats of box, u32 vertex bytes,
// u32 index bytes, u16 word, u8 visibility, then the u32 lead length at the
// unaligned offset 43; the lead bytes, vertices and indices follow the header.
inline constexpr uint32_t kBihRecordObjectOffset = 4;
inline constexpr uint32_t kBihRecordBoxOffset = 8;
inline constexpr uint32_t kBihRecordVertexBytesOffset = 32;
inline constexpr uint32_t kBihRecordIndexBytesOffset = 36;
inline constexpr uint32_t kBihRecordWordOffset = 40;
inline constexpr uint32_t kBihRecordVisibilityOffset = 42;
inline constexpr uint32_t kBihRecordLeadOffset = 43;
inline constexpr uint32_t kBihRecordHeaderBytes = 47;

// Cell lists hold the gaps between increasing record numbers. A gap below
// 0xFF is one byte; 0xFF starts a two-byte big-endian gap, unless both of
// those bytes are 0xFF too, which starts a four-byte big-endian gap.
inline constexpr uint8_t kBihGapEscape = 0xFF;
inline constexpr uint32_t kBihGapShortMax = 0xFE;
inline constexpr uint32_t kBihGapMediumMax = 0xFFFE;

// The cell state word: a mark count, the retry bit and the requested bit.
inline constexpr uint16_t kBihCellMarkMask = 0x3FFF;
inline constexpr uint16_t kBihCellRetry = 0x4000;
inline constexpr uint16_t kBihCellRequested = 0x8000;

// The streamer's kind tag: the bytes "CREG" in memory order.
inline constexpr uint32_t kBihStreamerTag = 0x47455243;

}  // namespace kqgame::streaming
