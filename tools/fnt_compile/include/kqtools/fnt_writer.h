// Writes ".fnt" bitmap fonts (layout in ui/script/fnt_format.h): a header,
// the offset table and one record per glyph with its pixels as runs. Used by
// fnt_compile, the tests and the fuzz seeds; the malformed variants are the
// damaged files the reader must refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

struct FntGlyph {
    bool empty = false;  // equal table entries, no record
    int16_t left = 0;
    int16_t right = 0;
    // Cell width x cell height pixels, row by row; a pixel's first byte is
    // its least significant one.
    std::vector<uint32_t> pixels;
};

struct FntFont {
    uint32_t cellWidth = 0;
    uint32_t cellHeight = 0;
    int32_t verticalOffset = 0;
    uint32_t designSize = 0;
    int32_t advanceBase = 0;
    uint32_t firstCode = 0;
    std::vector<FntGlyph> glyphs;
};

// Pixels as runs: repeats of 2 to 128 equal pixels, copies of up to 128.
std::vector<uint8_t> encodeFntRuns(const uint32_t* pixels, size_t count);
std::vector<uint8_t> writeFnt(const FntFont& font);

// A small valid font (first code point 32, 95 glyphs of 3 x 4 cells) and
// damaged forms of it, by name: "table-past-end", "offset-outside",
// "design-size-0", "run-past-cell", "cut-record", "huge-cell". False for
// an unknown name.
FntFont sampleFnt();
bool malformedFnt(const std::string& kind, std::vector<uint8_t>& out);
const std::vector<std::string>& malformedFntKinds();

}  // namespace kqtools
