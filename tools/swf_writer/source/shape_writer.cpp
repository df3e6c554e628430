/*
 * Serialises SWF shapes and morph shapes into tag bodies, without the tag header. A body holds the
 * id and bounds, then the style arrays, then the outline records, which pick styles by one-based
 * index. The tag code is handed down through the calls because it selects colour size, line style
 * layout and count form, so it must match the code later put in the tag header. Index widths are
 * derived from the style counts, which ties the record stream to the arrays written before it.
 * Small builders make single records, and filledRectangle assembles a whole shape from them.
 */
#include "kqtools/shape_writer.h"

#include <algorithm>

namespace kqtools {

namespace {

// Codes above 22 store four colour bytes; 22 and below store three, so alpha is dropped there.
// Gradient stops and plain line colours go through here too, which keeps one shape to a single
// colour size.
void writeShapeColor(SwfBitWriter& w, int tagCode, const uint8_t rgba[4]) {
    if (tagCode > 22) {
        writeRgba(w, rgba[0], rgba[1], rgba[2], rgba[3]);
    } else {
        writeRgb(w, rgba[0], rgba[1], rgba[2]);
    }
}

void writeStyleArrays(SwfBitWriter& w, int tagCode, const std::vector<SwfFillStyleBits>& fills,
                      const std::vector<SwfLineStyleBits>& lines) {
    size_t fillCount = fills.size();
    // From 255 fills up, the byte 0xFF is written, and for codes other than 2 a 16-bit count
    // follows. With 300 fills, tag 2 gets FF and 255 styles, while tag 32 gets FF 2C 01 and 300
    // styles.
    if (fillCount >= 0xFF && tagCode == 2) {
        fillCount = 0xFF;
        w.u8(0xFF);
    } else if (fillCount >= 0xFF) {
        fillCount = std::min<size_t>(fillCount, 0xFFFF);
        w.u8(0xFF);
        w.u16(static_cast<uint16_t>(fillCount));
    } else {
        w.u8(static_cast<uint8_t>(fillCount));
    }
    for (size_t i = 0; i < fillCount; ++i) {
        writeFillStyle(w, tagCode, fills[i]);
    }
    // The clamp comes before the loop, so the stored count equals the number of line styles that
    // follow it.
    const size_t lineCount = std::min<size_t>(lines.size(), 0xFFFF);
    if (lineCount >= 0xFF) {
        w.u8(0xFF);
        w.u16(static_cast<uint16_t>(lineCount));
    } else {
        w.u8(static_cast<uint8_t>(lineCount));
    }
    for (size_t i = 0; i < lineCount; ++i) {
        writeLineStyle(w, tagCode, lines[i]);
    }
}

// Gives the shared width for the deltas of one edge. It is stored as n - 2 in four bits, hence the
// range 2 to 17, and deltas must lie within -65536 to 65535. For example, a largest delta of 100
// needs 8 bits and is stored as 6.
int edgeBits(std::initializer_list<int32_t> values) {
    int n = 2;
    for (int32_t v : values) {
        n = std::max(n, signedBits(v));
    }
    return std::min(n, 17);
}

}  // namespace

// A negative index leaves that style as it is, since no flag or value is written for it. Index 0
// is written and selects no style, and 1 is the first entry of the array.
SwfShapeRecordBits shapeStyle(int32_t fill0, int32_t fill1, int32_t line) {
    SwfShapeRecordBits r;
    r.kind = SwfShapeRecordBits::kStyleChange;
    r.fill0 = fill0;
    r.fill1 = fill1;
    r.line = line;
    return r;
}

// The position is absolute in shape coordinates, unlike the edge records, which hold offsets from
// the current point.
SwfShapeRecordBits shapeMove(int32_t x, int32_t y, int32_t fill0, int32_t fill1, int32_t line) {
    SwfShapeRecordBits r = shapeStyle(fill0, fill1, line);
    r.moveTo = true;
    r.moveX = x;
    r.moveY = y;
    return r;
}

// Leaves kind at the struct's default, so the record is only a line while that default is kLine.
SwfShapeRecordBits shapeLine(int32_t dx, int32_t dy) {
    SwfShapeRecordBits r;
    r.dx = dx;
    r.dy = dy;
    return r;
}

// The control offset is from the current point, the anchor offset from the control point. A curve
// from (0,0) by (10,0) to (10,10) is therefore 10, 0, 0, 10.
SwfShapeRecordBits shapeCurve(int32_t controlDx, int32_t controlDy, int32_t anchorDx,
                              int32_t anchorDy) {
    SwfShapeRecordBits r;
    r.kind = SwfShapeRecordBits::kCurve;
    r.dx = controlDx;
    r.dy = controlDy;
    r.anchorDx = anchorDx;
    r.anchorDy = anchorDy;
    return r;
}

// The type byte decides what follows, and a reader finds the next style only by consuming exactly
// those fields. A type outside the branches below writes its byte alone.
void writeFillStyle(SwfBitWriter& w, int tagCode, const SwfFillStyleBits& fill) {
    w.u8(fill.type);
    if (fill.type == 0x00) {
        writeShapeColor(w, tagCode, fill.rgba);
    } else if (fill.type == 0x10 || fill.type == 0x12 || fill.type == 0x13) {
        writeMatrix(w, fill.matrix);
        // The count shares a byte with the modes and has the low four bits, so stops past the
        // fifteenth are left out. Modes 2 with 4 stops gives 0x24.
        const size_t count = std::min<size_t>(fill.stops.size(), 15);
        w.u8(static_cast<uint8_t>((fill.gradientModes << 4) | count));
        for (size_t i = 0; i < count; ++i) {
            w.u8(fill.stops[i].ratio);
            writeShapeColor(w, tagCode, fill.stops[i].rgba);
        }
        if (fill.type == 0x13) {
            w.u16(fill.focalPoint);
        }
    } else if (fill.type >= 0x40 && fill.type <= 0x43) {
        w.u16(fill.bitmapId);
        writeMatrix(w, fill.matrix);
    }
}

void writeLineStyle(SwfBitWriter& w, int tagCode, const SwfLineStyleBits& line) {
    w.u16(line.width);
    if (tagCode != 83) {
        writeShapeColor(w, tagCode, line.rgba);
        return;
    }
    // The fields from here to endCap add up to 16 bits, so the next value starts on a byte
    // boundary with no padding.
    w.writeUBits(line.startCap, 2);
    w.writeUBits(line.join, 2);
    w.writeUBits(line.hasFill ? 1 : 0, 1);
    w.writeUBits(line.noHorizontalScale ? 1 : 0, 1);
    w.writeUBits(line.noVerticalScale ? 1 : 0, 1);
    w.writeUBits(line.pixelHinting ? 1 : 0, 1);
    w.writeUBits(0, 5);
    w.writeUBits(line.noClose ? 1 : 0, 1);
    w.writeUBits(line.endCap, 2);
    // The limit is present only for join 2. A reader decides from the join bits whether to expect
    // it, so both must change together.
    if (line.join == 2) {
        w.u16(line.miterLimit);
    }
    // The fill takes the place of the colour; one or the other is written, as announced by
    // hasFill.
    if (line.hasFill) {
        writeFillStyle(w, 83, line.fill);
    } else {
        writeRgba(w, line.rgba[0], line.rgba[1], line.rgba[2], line.rgba[3]);
    }
}

Bytes writeShapeBody(int tagCode, uint16_t id, const SwfShapeBits& shape) {
    SwfBitWriter w;
    w.u16(id);
    writeRect(w, shape.bounds);
    if (tagCode == 83) {
        writeRect(w, shape.edgeBounds);
        w.u8(shape.strokeFlags);
    }
    writeStyleArrays(w, tagCode, shape.fills, shape.lines);
    writeShapeRecords(w, tagCode, shape.fills.size(), shape.lines.size(), shape.records,
                      shape.endRecord);
    return w.out();
}

void writeShapeRecords(SwfBitWriter& w, int tagCode, size_t fillCount, size_t lineCount,
                       const std::vector<SwfShapeRecordBits>& records, bool endRecord) {
    // Index 0 has to fit beside 1 to count, and the bit length of the count covers that: 3 fills
    // need 2 bits, 4 fills need 3. With no styles the width is 0.
    int fillBits = unsignedBits(static_cast<uint32_t>(fillCount));
    int lineBits = unsignedBits(static_cast<uint32_t>(lineCount));
    w.writeUBits(static_cast<uint32_t>(fillBits), 4);
    w.writeUBits(static_cast<uint32_t>(lineBits), 4);
    for (const SwfShapeRecordBits& r : records) {
        if (r.kind == SwfShapeRecordBits::kLine) {
            const int n = edgeBits({r.dx, r.dy});
            // The first bit marks an edge rather than a style change, the second a straight edge
            // rather than a curve.
            w.writeUBits(1, 1);
            w.writeUBits(1, 1);
            w.writeUBits(static_cast<uint32_t>(n - 2), 4);
            // A line along one axis stores a single delta plus a bit that is 1 for vertical. For
            // dx 0 and dy 40 the width is 7 and the record takes 15 bits. An edge of 0, 0 takes
            // the vertical form.
            if (r.dx != 0 && r.dy != 0) {
                w.writeUBits(1, 1);
                w.writeSBits(r.dx, n);
                w.writeSBits(r.dy, n);
            } else if (r.dx == 0) {
                w.writeUBits(0, 1);
                w.writeUBits(1, 1);
                w.writeSBits(r.dy, n);
            } else {
                w.writeUBits(0, 1);
                w.writeUBits(0, 1);
                w.writeSBits(r.dx, n);
            }
            continue;
        }
        if (r.kind == SwfShapeRecordBits::kCurve) {
            const int n = edgeBits({r.dx, r.dy, r.anchorDx, r.anchorDy});
            w.writeUBits(1, 1);
            w.writeUBits(0, 1);
            w.writeUBits(static_cast<uint32_t>(n - 2), 4);
            w.writeSBits(r.dx, n);
            w.writeSBits(r.dy, n);
            w.writeSBits(r.anchorDx, n);
            w.writeSBits(r.anchorDy, n);
            continue;
        }
        // The flags announce which values follow, and the values come in order from the lowest
        // flag to the highest. New style arrays are not announced for tag 2.
        uint32_t flags = 0;
        flags |= r.moveTo ? 0x01 : 0;
        flags |= r.fill0 >= 0 ? 0x02 : 0;
        flags |= r.fill1 >= 0 ? 0x04 : 0;
        flags |= r.line >= 0 ? 0x08 : 0;
        flags |= r.newStyles && tagCode != 2 ? 0x10 : 0;
        if (flags == 0) {
            continue;  // would read as the end record
        }
        w.writeUBits(0, 1);
        w.writeUBits(flags, 5);
        if (r.moveTo) {
            // One width serves both coordinates and goes in a five-bit field. For 100 and -30 it
            // is 8; for 0, 0 it is 1.
            const int bits = std::max(signedBits(r.moveX), signedBits(r.moveY));
            w.writeUBits(static_cast<uint32_t>(bits), 5);
            w.writeSBits(r.moveX, bits);
            w.writeSBits(r.moveY, bits);
        }
        // With a width of 0 the flag is still set, but there are no index bits to write.
        if (r.fill0 >= 0 && fillBits > 0) {
            w.writeUBits(static_cast<uint32_t>(r.fill0), fillBits);
        }
        if (r.fill1 >= 0 && fillBits > 0) {
            w.writeUBits(static_cast<uint32_t>(r.fill1), fillBits);
        }
        if (r.line >= 0 && lineBits > 0) {
            w.writeUBits(static_cast<uint32_t>(r.line), lineBits);
        }
        if (flags & 0x10) {
            // The style arrays are byte aligned; the bits before are padded.
            w.align();
            writeStyleArrays(w, tagCode, r.fills, r.lines);
            // The indexes above used the old widths. From the next record on, indexes refer to the
            // new arrays, so the widths are recomputed and stored again.
            fillBits = unsignedBits(static_cast<uint32_t>(r.fills.size()));
            lineBits = unsignedBits(static_cast<uint32_t>(r.lines.size()));
            w.writeUBits(static_cast<uint32_t>(fillBits), 4);
            w.writeUBits(static_cast<uint32_t>(lineBits), 4);
        }
    }
    // Six zero bits are a style change without flags, which ends the list. Without endRecord the
    // list is left unterminated.
    if (endRecord) {
        w.writeUBits(0, 6);
    }
}

// Properties are written in pairs, start value before end value, and colours carry alpha whatever
// the tag code.
void writeMorphFillStyle(SwfBitWriter& w, const SwfMorphFillBits& fill) {
    w.u8(fill.type);
    if (fill.type == 0x00) {
        writeRgba(w, fill.startRgba[0], fill.startRgba[1], fill.startRgba[2], fill.startRgba[3]);
        writeRgba(w, fill.endRgba[0], fill.endRgba[1], fill.endRgba[2], fill.endRgba[3]);
    } else if (fill.type == 0x10 || fill.type == 0x12) {
        writeMatrix(w, fill.startMatrix);
        writeMatrix(w, fill.endMatrix);
        // Here the count has a whole byte to itself, so up to 255 stops fit.
        const size_t count = std::min<size_t>(fill.startStops.size(), 255);
        w.u8(static_cast<uint8_t>(count));
        for (size_t i = 0; i < count; ++i) {
            const SwfGradientStopBits& a = fill.startStops[i];
            // A missing end stop repeats the start stop, so that stop stays constant during the
            // morph. End stops beyond the start count are ignored.
            const SwfGradientStopBits b = i < fill.endStops.size() ? fill.endStops[i] : a;
            w.u8(a.ratio);
            writeRgba(w, a.rgba[0], a.rgba[1], a.rgba[2], a.rgba[3]);
            w.u8(b.ratio);
            writeRgba(w, b.rgba[0], b.rgba[1], b.rgba[2], b.rgba[3]);
        }
    } else if (fill.type == 0x40 || fill.type == 0x41) {
        w.u16(fill.bitmapId);
        writeMatrix(w, fill.startMatrix);
        writeMatrix(w, fill.endMatrix);
    }
}

Bytes writeMorphShapeBody(int tagCode, uint16_t id, const SwfMorphShapeBits& morph) {
    SwfBitWriter w;
    w.u16(id);
    writeRect(w, morph.startBounds);
    writeRect(w, morph.endBounds);
    if (tagCode == 84) {
        writeRect(w, morph.startEdgeBounds);
        writeRect(w, morph.endEdgeBounds);
        w.u8(morph.strokeFlags & 0x03);
    }
    // The offset counts from the end of its own field to the end records.
    SwfBitWriter styles;
    auto writeCount = [](SwfBitWriter& out, size_t n) {
        if (n >= 0xFF) {
            out.u8(0xFF);
            out.u16(static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)));
        } else {
            out.u8(static_cast<uint8_t>(n));
        }
    };
    // The clamped count also sets the index width of the start records, so the array and the
    // records agree.
    const size_t fillCount = std::min<size_t>(morph.fills.size(), 0xFFFF);
    writeCount(styles, fillCount);
    for (size_t i = 0; i < fillCount; ++i) {
        writeMorphFillStyle(styles, morph.fills[i]);
    }
    const size_t lineCount = std::min<size_t>(morph.lines.size(), 0xFFFF);
    writeCount(styles, lineCount);
    for (size_t i = 0; i < lineCount; ++i) {
        const SwfMorphLineBits& line = morph.lines[i];
        styles.u16(line.startWidth);
        styles.u16(line.endWidth);
        if (tagCode == 84) {
            styles.writeUBits(line.startCap, 2);
            styles.writeUBits(line.join, 2);
            styles.writeUBits(line.hasFill ? 1 : 0, 1);
            styles.writeUBits(0, 8);  // scale flags, hinting, reserved
            styles.writeUBits(0, 1);  // no close
            styles.writeUBits(line.endCap, 2);
            if (line.join == 2) {
                styles.u16(line.miterLimit);
            }
        }
        // Only tag 84 has the flag that announces a fill, so for other codes hasFill is ignored
        // and the two colours are written.
        if (tagCode == 84 && line.hasFill) {
            writeMorphFillStyle(styles, line.fill);
        } else {
            const uint8_t* a = line.startRgba;
            const uint8_t* b = line.endRgba;
            writeRgba(styles, a[0], a[1], a[2], a[3]);
            writeRgba(styles, b[0], b[1], b[2], b[3]);
        }
    }
    // The start records go into the same buffer as the styles, because the offset has to span
    // both.
    writeShapeRecords(styles, tagCode, fillCount, lineCount, morph.startRecords, true);
    const Bytes& head = styles.out();
    // A partly used last byte counts as a whole one, and the end records begin on the byte after
    // it. If styles and start records take 40 bytes, the offset is 40.
    w.u32(static_cast<uint32_t>(head.size()));
    w.bytes(head);
    // The end records name no styles of their own.
    writeShapeRecords(w, tagCode, 0, 0, morph.endRecords, true);
    return w.out();
}

// Builds a single fill and a closed outline: a move to the minimum corner, then four edges whose
// offsets sum to zero. For 0 to 200 by 0 to 100 the edges are (200,0), (0,100), (-200,0),
// (0,-100). The rgba pointer must give four bytes.
SwfShapeBits filledRectangle(const SwfRectBits& r, const uint8_t rgba[4]) {
    SwfShapeBits shape;
    shape.bounds = r;
    SwfFillStyleBits fill;
    std::copy(rgba, rgba + 4, fill.rgba);
    shape.fills.push_back(fill);
    SwfShapeRecordBits start;
    start.kind = SwfShapeRecordBits::kStyleChange;
    start.moveTo = true;
    start.moveX = r.xMin;
    start.moveY = r.yMin;
    start.fill0 = 1;
    shape.records.push_back(start);
    const int32_t w = r.xMax - r.xMin;
    const int32_t h = r.yMax - r.yMin;
    for (auto [dx, dy] : {std::pair{w, 0}, std::pair{0, h}, std::pair{-w, 0}, std::pair{0, -h}}) {
        SwfShapeRecordBits edge;
        edge.dx = dx;
        edge.dy = dy;
        shape.records.push_back(edge);
    }
    return shape;
}

}  // namespace kqtools
