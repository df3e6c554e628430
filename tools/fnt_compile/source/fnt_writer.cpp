#include "kqtools/fnt_writer.h"

#include "ui/script/fnt_format.h"

namespace kqtools {

namespace {

void putBe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

void appendLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

}  // namespace

std::vector<uint8_t> encodeFntRuns(const uint32_t* pixels, size_t count) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < count) {
        size_t same = 1;
        while (i + same < count && same < swf::fnt::kMaxRun && pixels[i + same] == pixels[i]) {
            ++same;
        }
        if (same >= 2) {
            out.push_back(static_cast<uint8_t>(swf::fnt::kRepeatRun | (same - 1)));
            appendLe32(out, pixels[i]);
            i += same;
            continue;
        }
        // A copy run lasts until two equal pixels start a repeat.
        size_t n = 1;
        while (i + n < count && n < swf::fnt::kMaxRun &&
               !(i + n + 1 < count && pixels[i + n] == pixels[i + n + 1])) {
            ++n;
        }
        out.push_back(static_cast<uint8_t>(n - 1));
        for (size_t k = 0; k < n; ++k) {
            appendLe32(out, pixels[i + k]);
        }
        i += n;
    }
    return out;
}

std::vector<uint8_t> writeFnt(const FntFont& font) {
    const size_t n = font.glyphs.size();
    std::vector<uint8_t> out(static_cast<size_t>(swf::fnt::headerSize(static_cast<int64_t>(n))), 0);
    const char signature[12] = {'K', 'Q', 'F', 'N', 'T', ' ', 'b', 'i', 't', 'm', 'a', 'p'};
    for (int i = 0; i < 12; ++i) {
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(signature[i]);
    }
    putBe32(out, swf::fnt::kGlyphCount, static_cast<uint32_t>(n));
    putBe32(out, swf::fnt::kCellWidth, font.cellWidth);
    putBe32(out, swf::fnt::kCellHeight, font.cellHeight);
    putBe32(out, swf::fnt::kVerticalOffset, static_cast<uint32_t>(font.verticalOffset));
    putBe32(out, swf::fnt::kDesignSize, font.designSize);
    putBe32(out, swf::fnt::kAdvanceBase, static_cast<uint32_t>(font.advanceBase));
    putBe32(out, swf::fnt::kFirstCodePoint, font.firstCode);
    for (size_t i = 0; i < n; ++i) {
        putBe32(out, swf::fnt::kOffsetTable + 4 * i, static_cast<uint32_t>(out.size()));
        const FntGlyph& glyph = font.glyphs[i];
        if (glyph.empty) {
            continue;
        }
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(glyph.left) >> 8));
        out.push_back(static_cast<uint8_t>(glyph.left));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(glyph.right) >> 8));
        out.push_back(static_cast<uint8_t>(glyph.right));
        const std::vector<uint8_t> runs = encodeFntRuns(glyph.pixels.data(), glyph.pixels.size());
        out.insert(out.end(), runs.begin(), runs.end());
    }
    putBe32(out, swf::fnt::kOffsetTable + 4 * n, static_cast<uint32_t>(out.size()));
    return out;
}

FntFont sampleFnt() {
    FntFont font;
    font.cellWidth = 3;
    font.cellHeight = 4;
    font.verticalOffset = 3;
    font.designSize = 4;
    font.advanceBase = 1;
    font.firstCode = 32;
    for (uint32_t i = 0; i < 95; ++i) {
        FntGlyph glyph;
        glyph.left = 0;
        glyph.right = static_cast<int16_t>(i % 3);
        glyph.pixels.assign(12, 0);
        // A glyph's pixels tell its code point: the top-left pixel holds it.
        glyph.pixels[0] = 0xFF000000u | (32 + i);
        glyph.pixels[4] = 0xFFFFFFFFu;
        glyph.pixels[11] = 0x80FFFFFFu;
        font.glyphs.push_back(glyph);
    }
    // Space has no ink.
    font.glyphs[0].pixels.assign(12, 0);
    return font;
}

const std::vector<std::string>& malformedFntKinds() {
    static const std::vector<std::string> kinds = {"table-past-end", "offset-outside",
                                                   "design-size-0",  "run-past-cell",
                                                   "cut-record",     "huge-cell"};
    return kinds;
}

bool malformedFnt(const std::string& kind, std::vector<uint8_t>& out) {
    FntFont font = sampleFnt();
    out = writeFnt(font);
    const size_t table = swf::fnt::kOffsetTable;
    const size_t n = font.glyphs.size();
    if (kind == "table-past-end") {
        // A glyph count whose table needs more bytes than the file has.
        putBe32(out, swf::fnt::kGlyphCount, 60000);
    } else if (kind == "offset-outside") {
        // The end of the last glyph lies past the file.
        putBe32(out, table + 4 * n, static_cast<uint32_t>(out.size() + 100));
    } else if (kind == "design-size-0") {
        putBe32(out, swf::fnt::kDesignSize, 0);
    } else if (kind == "run-past-cell") {
        // Glyph 'A' (33 past the first): a repeat run of 128 pixels in a
        // 12-pixel cell.
        const size_t at =
            (static_cast<size_t>(out[table + 4 * 33]) << 24 |
             static_cast<size_t>(out[table + 4 * 33 + 1]) << 16 |
             static_cast<size_t>(out[table + 4 * 33 + 2]) << 8 | out[table + 4 * 33 + 3]);
        out[at + 4] = 0xFF;
    } else if (kind == "cut-record") {
        // The file ends inside the last record: the table's end entry is
        // pulled back with it, so the record's runs stop short of the cell.
        out.resize(out.size() - 3);
        putBe32(out, table + 4 * n, static_cast<uint32_t>(out.size()));
    } else if (kind == "huge-cell") {
        putBe32(out, swf::fnt::kCellWidth, 0x40000000u);
        putBe32(out, swf::fnt::kCellHeight, 0x40000000u);
    } else {
        return false;
    }
    return true;
}

}  // namespace kqtools
