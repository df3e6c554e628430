// Writer of the font and text tags: DefineFont (10), DefineFont2/3 (48, 75)
// with their offset and code tables and layout, DefineFontInfo 1/2 (13, 62),
// DefineFontName (88), DefineFontAlignZones (73), CSMTextSettings (74) and
// DefineText 1/2 (11, 33) with style records and DefineEditText (37). Bodies are written as given,
// so a test can also write a glyph table that misses its code table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/shape_writer.h"
#include "kqtools/swf_writer.h"

namespace kqtools {

struct SwfKerningBits {
    uint16_t code1 = 0, code2 = 0;
    int16_t adjustment = 0;
};

struct SwfFontBits {
    std::string name;
    bool shiftJis = false, smallText = false, ansi = false, italic = false, bold = false;
    bool wideOffsets = false;
    bool wideCodes = true;
    uint8_t language = 0;
    // One outline a glyph (records of one fill, as glyphs carry them).
    std::vector<std::vector<SwfShapeRecordBits>> glyphs;
    std::vector<uint16_t> codes;  // one a glyph
    bool hasLayout = false;
    int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<int16_t> advances;
    std::vector<SwfRectBits> bounds;
    std::vector<SwfKerningBits> kerning;
    // Added to the code-table offset: -1 makes the glyph table end one byte
    // past it (a font whose glyphs do not meet its table).
    int32_t codeTableShift = 0;
};

// DefineFont2 (48) or DefineFont3 (75), the id first.
Bytes writeDefineFont2Body(int tagCode, uint16_t id, const SwfFontBits& font);
// DefineFont (10): the offset table and the glyphs.
Bytes writeDefineFontBody(uint16_t id, const SwfFontBits& font);
// DefineFontInfo (13) or DefineFontInfo2 (62): name, flags, codes.
Bytes writeDefineFontInfoBody(int tagCode, uint16_t id, const SwfFontBits& font);
Bytes writeDefineFontNameBody(uint16_t id, const std::string& name, const std::string& copyright);

struct SwfAlignZoneBits {
    std::vector<uint16_t> halfFloats;  // pairs: coordinate, range
    uint8_t mask = 3;
};
Bytes writeDefineFontAlignZonesBody(uint16_t id, uint8_t csmHint,
                                    const std::vector<SwfAlignZoneBits>& zones);
Bytes writeCsmTextSettingsBody(uint16_t id, uint8_t useFlashType, uint8_t gridFit, float thickness,
                               float sharpness);

struct SwfTextGlyphBits {
    uint32_t index = 0;
    int32_t advance = 0;  // twips
};
// A style part (each field written when asked for) and its glyph part.
struct SwfTextRecordBits {
    bool hasFont = false;
    uint16_t fontId = 0;
    uint16_t height = 0;  // twips
    bool hasColor = false;
    uint8_t rgba[4] = {255, 255, 255, 255};
    bool hasX = false, hasY = false;
    int16_t x = 0, y = 0;
    // Written as given in the flags byte (0x80 type bit and the above).
    std::vector<SwfTextGlyphBits> glyphs;
};
// DefineText (11, colours RGB) or DefineText2 (33, RGBA).
Bytes writeDefineTextBody(int tagCode, uint16_t id, const SwfRectBits& bounds,
                          const SwfMatrixBits& matrix,
                          const std::vector<SwfTextRecordBits>& records);

// A DefineEditText record. Lengths are twips; the optional parts are
// written when their flag is set. The font-class bit is never set: fonts
// are named by id.
struct SwfEditTextBits {
    SwfRectBits bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = true;
    bool autoSize = false, noSelect = false, border = false, html = false, useOutlines = false;
    bool hasFont = false;
    uint16_t fontId = 0;
    uint16_t fontHeight = 240;
    bool hasColor = false;
    uint8_t rgba[4] = {0, 0, 0, 255};
    bool hasMaxLength = false;
    uint16_t maxLength = 0;
    bool hasLayout = false;
    uint8_t align = 0;
    uint16_t leftMargin = 0, rightMargin = 0;
    int16_t indent = 0, leading = 0;
    std::string variableName;
    bool hasText = false;
    std::string initialText;
};
Bytes writeDefineEditTextBody(uint16_t id, const SwfEditTextBits& field);

}  // namespace kqtools
