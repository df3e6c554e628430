// The ".fnt" bitmap font layout, shared by the runtime's reader and the
// tools' writer: a big-endian header, a table of n + 1 record offsets, then
// one record per glyph (left and right ink columns, then the cell's pixels
// as runs).
#pragma once

#include <cstdint>

namespace swf::fnt {

// Header fields (unsigned 32-bit big-endian), by byte offset. The first 12
// bytes are free for a signature.
constexpr int32_t kGlyphCount = 12;
constexpr int32_t kCellWidth = 16;
constexpr int32_t kCellHeight = 20;
constexpr int32_t kVerticalOffset = 24;
constexpr int32_t kDesignSize = 28;
constexpr int32_t kAdvanceBase = 32;
constexpr int32_t kFirstCodePoint = 36;
constexpr int32_t kOffsetTable = 40;
// Bytes before the table; the header with its table is 44 + 4n bytes.
constexpr int32_t kFixedHeader = 40;
constexpr int64_t headerSize(int64_t glyphCount) {
    return 44 + 4 * glyphCount;
}
// A record starts with two signed 16-bit edges.
constexpr int32_t kRecordEdges = 4;

// Run control byte: bit 7 set repeats the one pixel that follows, clear
// copies the pixels that follow; either way (b & 0x7F) + 1 pixels.
constexpr uint8_t kRepeatRun = 0x80;
constexpr int32_t kMaxRun = 128;

// What the reader accepts: cells up to 1024 pixels on a side and at most
// 65536 glyphs, so that a damaged header cannot make it allocate more than
// a glyph's 4 MB of pixels or a 256 KB table.
constexpr uint32_t kMaxCellSide = 1024;
constexpr uint32_t kMaxGlyphs = 65536;

}  // namespace swf::fnt
