/*
 * Builds the bodies of SWF font and text tags, each returned as a byte vector that starts with the
 * character id. The two glyph-carrying font writers reserve an offset table, append the glyphs one
 * after another and fill in each table entry once its position is known. The text writer instead
 * scans its records first, because the bit widths it needs come before the glyphs that use them.
 * Optional fields are announced by flag bits, so flags and the fields that follow have to stay in
 * step.
 */
#include "kqtools/font_writer.h"

#include <algorithm>
#include <cstring>

namespace kqtools {

namespace {

// Each glyph gets a writer of its own, so its bits start at a fresh byte and the result can be
// appended at a byte offset.
Bytes glyphBytes(int tagCode, const std::vector<SwfShapeRecordBits>& records) {
    SwfBitWriter w;
    writeShapeRecords(w, tagCode, 1, 0, records, true);
    return w.out();
}

// Overwrites four bytes already present in the buffer, low byte first, so the caller must have
// sized it beforehand. 0x01020304 is stored as 04 03 02 01.
void putU32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Two-byte counterpart of putU32; only the low 16 bits of the value are kept.
void putU16(Bytes& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Character codes in the code table and in kerning pairs pass through here, so one wide flag keeps
// their sizes consistent.
void code(SwfBitWriter& w, bool wide, uint16_t value) {
    if (wide) {
        w.u16(value);
    } else {
        w.u8(static_cast<uint8_t>(value));
    }
}

}  // namespace

Bytes writeDefineFont2Body(int /*tagCode*/, uint16_t id, const SwfFontBits& font) {
    SwfBitWriter w;
    w.u16(id);
    // These bit positions are specific to this tag. writeDefineFontInfoBody packs several of the
    // same properties elsewhere: wideCodes is 0x04 here but 0x01 there.
    const uint8_t flags = (font.hasLayout ? 0x80 : 0) | (font.shiftJis ? 0x40 : 0) |
                          (font.smallText ? 0x20 : 0) | (font.ansi ? 0x10 : 0) |
                          (font.wideOffsets ? 0x08 : 0) | (font.wideCodes ? 0x04 : 0) |
                          (font.italic ? 0x02 : 0) | (font.bold ? 0x01 : 0);
    w.u8(flags);
    w.u8(font.language);
    w.u8(static_cast<uint8_t>(font.name.size()));
    w.bytes(font.name.data(), font.name.size() > 255 ? 255 : font.name.size());
    const size_t n = font.glyphs.size();
    w.u16(static_cast<uint16_t>(n));
    Bytes body = w.out();
    // Offset table, then the glyphs; offsets count from the table's start.
    const size_t p0 = body.size();
    const size_t entry = font.wideOffsets ? 4 : 2;
    // The table has one entry more than there are glyphs; the last holds the code table's offset.
    // Two glyphs with narrow offsets take 6 bytes, so the first glyph's offset is 6, and if it is
    // 10 bytes long the second's is 16.
    body.resize(p0 + (n + 1) * entry, 0);
    for (size_t i = 0; i < n; ++i) {
        // Read before the glyph is appended, so the current end of the body is where this glyph
        // will start.
        const uint32_t offset = static_cast<uint32_t>(body.size() - p0);
        font.wideOffsets ? putU32(body, p0 + i * entry, offset)
                         : putU16(body, p0 + i * entry, offset);
        const Bytes glyph = glyphBytes(22, font.glyphs[i]);
        body.insert(body.end(), glyph.begin(), glyph.end());
    }
    // The shift moves only the recorded offset, not the table itself. Adding in signed 64-bit lets
    // it be negative: a distance of 40 with a shift of -2 records 38.
    const uint32_t codeTable =
        static_cast<uint32_t>(static_cast<int64_t>(body.size() - p0) + font.codeTableShift);
    font.wideOffsets ? putU32(body, p0 + n * entry, codeTable)
                     : putU16(body, p0 + n * entry, codeTable);
    SwfBitWriter rest;
    for (size_t i = 0; i < n; ++i) {
        // One code per glyph is written whatever the length of font.codes, with 0 for missing
        // ones, since the glyph count is the only count stored for this table.
        code(rest, font.wideCodes, i < font.codes.size() ? font.codes[i] : 0);
    }
    if (font.hasLayout) {
        rest.u16(static_cast<uint16_t>(font.ascent));
        rest.u16(static_cast<uint16_t>(font.descent));
        rest.u16(static_cast<uint16_t>(font.leading));
        // Advances and bounds are also one per glyph and have no count of their own, so gaps are
        // filled with 0 and a default rectangle.
        for (size_t i = 0; i < n; ++i) {
            rest.u16(static_cast<uint16_t>(i < font.advances.size() ? font.advances[i] : 0));
        }
        for (size_t i = 0; i < n; ++i) {
            writeRect(rest, i < font.bounds.size() ? font.bounds[i] : SwfRectBits());
        }
        rest.u16(static_cast<uint16_t>(font.kerning.size()));
        for (const SwfKerningBits& k : font.kerning) {
            code(rest, font.wideCodes, k.code1);
            code(rest, font.wideCodes, k.code2);
            rest.u16(static_cast<uint16_t>(k.adjustment));
        }
    }
    const Bytes& tail = rest.out();
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

// Older, simpler layout: two-byte offsets only, and no flags, name or code table. There is no
// extra table entry and no stored glyph count, but the first offset reveals it: three glyphs make
// a 6-byte table, so the first offset is 6, and half of that is 3.
Bytes writeDefineFontBody(uint16_t id, const SwfFontBits& font) {
    Bytes body;
    body.push_back(static_cast<uint8_t>(id));
    body.push_back(static_cast<uint8_t>(id >> 8));
    const size_t p0 = body.size();
    const size_t n = font.glyphs.size();
    body.resize(p0 + n * 2, 0);
    for (size_t i = 0; i < n; ++i) {
        putU16(body, p0 + i * 2, static_cast<uint32_t>(body.size() - p0));
        const Bytes glyph = glyphBytes(2, font.glyphs[i]);
        body.insert(body.end(), glyph.begin(), glyph.end());
    }
    return body;
}

Bytes writeDefineFontInfoBody(int tagCode, uint16_t id, const SwfFontBits& font) {
    SwfBitWriter w;
    w.u16(id);
    w.u8(static_cast<uint8_t>(font.name.size()));
    w.bytes(font.name.data(), font.name.size() > 255 ? 255 : font.name.size());
    w.u8(static_cast<uint8_t>((font.smallText ? 0x20 : 0) | (font.shiftJis ? 0x10 : 0) |
                              (font.ansi ? 0x08 : 0) | (font.italic ? 0x04 : 0) |
                              (font.bold ? 0x02 : 0) | (font.wideCodes ? 0x01 : 0)));
    // Only tag 62 carries a language byte; for any other tag code the codes follow the flags
    // directly.
    if (tagCode == 62) {
        w.u8(font.language);
    }
    // No count precedes the codes, so they run to the end of the body and nothing may be written
    // after them.
    for (uint16_t c : font.codes) {
        code(w, font.wideCodes, c);
    }
    return w.out();
}

Bytes writeDefineFontNameBody(uint16_t id, const std::string& name, const std::string& copyright) {
    SwfBitWriter w;
    w.u16(id);
    w.string(name);
    w.string(copyright);
    return w.out();
}

Bytes writeDefineFontAlignZonesBody(uint16_t id, uint8_t csmHint,
                                    const std::vector<SwfAlignZoneBits>& zones) {
    SwfBitWriter w;
    w.u16(id);
    w.writeUBits(csmHint & 3u, 2);
    // Six zero bits complete the byte begun by the two-bit hint, so the zones start on a byte
    // boundary.
    w.writeUBits(0, 6);
    for (const SwfAlignZoneBits& zone : zones) {
        w.u8(static_cast<uint8_t>(zone.halfFloats.size() / 2));
        // Values go out in pairs and the count byte is the number of pairs. An odd last value is
        // left out of both: five values give a count of 2 and four values written.
        for (size_t i = 0; i + 1 < zone.halfFloats.size(); i += 2) {
            w.u16(zone.halfFloats[i]);
            w.u16(zone.halfFloats[i + 1]);
        }
        w.u8(zone.mask);
    }
    return w.out();
}

Bytes writeCsmTextSettingsBody(uint16_t id, uint8_t useFlashType, uint8_t gridFit, float thickness,
                               float sharpness) {
    SwfBitWriter w;
    w.u16(id);
    // The fields of 2, 3 and 3 bits fill exactly one byte. Masking keeps only the bits that fit,
    // so a gridFit of 9 is written as 1.
    w.writeUBits(useFlashType & 3u, 2);
    w.writeUBits(gridFit & 7u, 3);
    w.writeUBits(0, 3);
    uint32_t bits = 0;
    std::memcpy(&bits, &thickness, 4);
    w.u32(bits);
    std::memcpy(&bits, &sharpness, 4);
    w.u32(bits);
    w.u8(0);
    return w.out();
}

Bytes writeDefineTextBody(int tagCode, uint16_t id, const SwfRectBits& bounds,
                          const SwfMatrixBits& matrix,
                          const std::vector<SwfTextRecordBits>& records) {
    SwfBitWriter w;
    w.u16(id);
    writeRect(w, bounds);
    writeMatrix(w, matrix);
    // One pair of widths serves all records, so the first pass finds the largest need across every
    // glyph. A highest index of 5, for instance, takes 3 bits. Starting at 1 keeps both widths
    // nonzero when there are no glyphs.
    int glyphBits = 1;
    int advanceBits = 1;
    for (const SwfTextRecordBits& record : records) {
        for (const SwfTextGlyphBits& g : record.glyphs) {
            glyphBits = std::max(glyphBits, unsignedBits(g.index));
            advanceBits = std::max(advanceBits, signedBits(g.advance));
        }
    }
    w.u8(static_cast<uint8_t>(glyphBits));
    w.u8(static_cast<uint8_t>(advanceBits));
    for (const SwfTextRecordBits& record : records) {
        // The 0x80 bit is set on every record, so its first byte is never zero and can't be
        // confused with the end marker. A record with font and colour only starts with 0x8C.
        w.u8(static_cast<uint8_t>(0x80 | (record.hasFont ? 0x08 : 0) |
                                  (record.hasColor ? 0x04 : 0) | (record.hasY ? 0x02 : 0) |
                                  (record.hasX ? 0x01 : 0)));
        if (record.hasFont) {
            w.u16(record.fontId);
        }
        if (record.hasColor) {
            // Tag 11 stores colours without alpha; other tag codes get the fourth byte.
            if (tagCode == 11) {
                writeRgb(w, record.rgba[0], record.rgba[1], record.rgba[2]);
            } else {
                writeRgba(w, record.rgba[0], record.rgba[1], record.rgba[2], record.rgba[3]);
            }
        }
        if (record.hasX) {
            w.u16(static_cast<uint16_t>(record.x));
        }
        if (record.hasY) {
            w.u16(static_cast<uint16_t>(record.y));
        }
        // Height depends on the same flag as the font id, yet its place is after the x and y
        // offsets.
        if (record.hasFont) {
            w.u16(record.height);
        }
        w.u8(static_cast<uint8_t>(record.glyphs.size()));
        for (const SwfTextGlyphBits& g : record.glyphs) {
            w.writeUBits(g.index, glyphBits);
            w.writeSBits(g.advance, advanceBits);
        }
        // Glyph entries are bit-packed, so the record is padded to a whole byte before the next
        // one. Three glyphs at 3 + 6 bits use 27 bits and are padded to 32.
        w.align();
    }
    // A zero byte in place of a record's flags ends the list.
    w.u8(0);
    return w.out();
}

Bytes writeDefineEditTextBody(uint16_t id, const SwfEditTextBits& f) {
    SwfBitWriter w;
    w.u16(id);
    writeRect(w, f.bounds);
    w.align();
    // Array order is the order in which the bits are written, so entries can't be rearranged. The
    // two constant false entries hold their places to keep the later flags in position.
    const bool bits[16] = {f.hasText,  f.wordWrap, f.multiline,    f.password,
                           f.readOnly, f.hasColor, f.hasMaxLength, f.hasFont,
                           false,      f.autoSize, f.hasLayout,    f.noSelect,
                           f.border,   false,      f.html,         f.useOutlines};
    for (bool bit : bits) {
        w.writeUBits(bit ? 1 : 0, 1);
    }
    if (f.hasFont) {
        w.u16(f.fontId);
        w.u16(f.fontHeight);
    }
    if (f.hasColor) {
        writeRgba(w, f.rgba[0], f.rgba[1], f.rgba[2], f.rgba[3]);
    }
    if (f.hasMaxLength) {
        w.u16(f.maxLength);
    }
    if (f.hasLayout) {
        w.u8(f.align);
        w.u16(f.leftMargin);
        w.u16(f.rightMargin);
        // Indent and leading keep their two's complement bits through the cast: -20 becomes
        // 0xFFEC.
        w.u16(static_cast<uint16_t>(f.indent));
        w.u16(static_cast<uint16_t>(f.leading));
    }
    // The variable name has no flag and is written even when empty; only the initial text after it
    // is optional.
    w.string(f.variableName);
    if (f.hasText) {
        w.string(f.initialText);
    }
    return w.out();
}

}  // namespace kqtools
