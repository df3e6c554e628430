// Writer of the vector shape tags DefineShape 1 to 4 (codes 2, 22, 32, 83):
// fill styles (solid, linear and radial gradients, bitmaps), line styles
// (LINESTYLE and LINESTYLE2), the 0xFF extended style counts, new style
// sets, straight and curved edges. The records are written as given, so a
// test can also write what a damaged movie holds (a gradient without stops,
// records cut before their end).
#pragma once

#include <cstdint>
#include <vector>

#include "kqtools/swf_writer.h"

namespace kqtools {

struct SwfGradientStopBits {
    uint8_t ratio = 0;
    uint8_t rgba[4] = {255, 255, 255, 255};
};

struct SwfFillStyleBits {
    uint8_t type = 0x00;  // 0x00 solid, 0x10/0x12/0x13 gradients, 0x40-0x43 bitmaps
    uint8_t rgba[4] = {255, 255, 255, 255};
    SwfMatrixBits matrix;
    std::vector<SwfGradientStopBits> stops;  // at most 15
    uint8_t gradientModes = 0;               // the header's top four bits
    uint16_t focalPoint = 0;                 // 8.8, type 0x13 only
    uint16_t bitmapId = 0;
};

struct SwfLineStyleBits {
    uint16_t width = 20;  // twips
    uint8_t rgba[4] = {0, 0, 0, 255};
    // LINESTYLE2 only (tag 83).
    uint8_t startCap = 0, join = 0, endCap = 0;
    bool noHorizontalScale = false, noVerticalScale = false, pixelHinting = false, noClose = false;
    uint16_t miterLimit = 0x0300;  // written only for join 2
    bool hasFill = false;
    SwfFillStyleBits fill;
};

struct SwfShapeRecordBits {
    enum Kind { kStyleChange, kLine, kCurve };
    Kind kind = kLine;
    // A line's delta, or a curve's control delta then anchor delta (twips).
    int32_t dx = 0, dy = 0, anchorDx = 0, anchorDy = 0;
    // Style change: each part written only when asked for.
    bool moveTo = false;
    int32_t moveX = 0, moveY = 0;
    int32_t fill0 = -1, fill1 = -1, line = -1;  // -1: unchanged
    bool newStyles = false;
    std::vector<SwfFillStyleBits> fills;
    std::vector<SwfLineStyleBits> lines;
};

// Records as the writer takes them; -1 leaves a style unchanged.
SwfShapeRecordBits shapeMove(int32_t x, int32_t y, int32_t fill0 = -1, int32_t fill1 = -1,
                             int32_t line = -1);
SwfShapeRecordBits shapeStyle(int32_t fill0, int32_t fill1 = -1, int32_t line = -1);
SwfShapeRecordBits shapeLine(int32_t dx, int32_t dy);
SwfShapeRecordBits shapeCurve(int32_t controlDx, int32_t controlDy, int32_t anchorDx,
                              int32_t anchorDy);

struct SwfShapeBits {
    SwfRectBits bounds;
    SwfRectBits edgeBounds;   // tag 83
    uint8_t strokeFlags = 0;  // tag 83
    std::vector<SwfFillStyleBits> fills;
    std::vector<SwfLineStyleBits> lines;
    std::vector<SwfShapeRecordBits> records;
    bool endRecord = true;  // false leaves the records without their end
};

// DefineMorphShape (46) and DefineMorphShape2 (84): paired start and end
// styles, then the start records and the end records. The end records are
// written as given, so a test can write an end shape shorter than its
// start.
struct SwfMorphFillBits {
    uint8_t type = 0x00;  // 0x00 solid, 0x10/0x12 gradients, 0x40/0x41 bitmaps
    uint8_t startRgba[4] = {255, 255, 255, 255};
    uint8_t endRgba[4] = {255, 255, 255, 255};
    SwfMatrixBits startMatrix, endMatrix;
    std::vector<SwfGradientStopBits> startStops, endStops;  // paired; the start's count is written
    uint16_t bitmapId = 0;
};

struct SwfMorphLineBits {
    uint16_t startWidth = 20, endWidth = 20;  // twips
    uint8_t startRgba[4] = {0, 0, 0, 255};
    uint8_t endRgba[4] = {0, 0, 0, 255};
    // DefineMorphShape2 only.
    uint8_t startCap = 0, join = 0, endCap = 0;
    uint16_t miterLimit = 0x0300;  // written only for join 2
    bool hasFill = false;
    SwfMorphFillBits fill;
};

struct SwfMorphShapeBits {
    SwfRectBits startBounds, endBounds;
    SwfRectBits startEdgeBounds, endEdgeBounds;  // tag 84
    uint8_t strokeFlags = 0;                     // tag 84: bit 1 non-scaling, bit 0 scaling
    std::vector<SwfMorphFillBits> fills;
    std::vector<SwfMorphLineBits> lines;
    std::vector<SwfShapeRecordBits> startRecords, endRecords;
};

void writeMorphFillStyle(SwfBitWriter& w, const SwfMorphFillBits& fill);
// The body of a morph tag of `tagCode` (46 or 84), the id first.
Bytes writeMorphShapeBody(int tagCode, uint16_t id, const SwfMorphShapeBits& morph);

void writeFillStyle(SwfBitWriter& w, int tagCode, const SwfFillStyleBits& fill);
void writeLineStyle(SwfBitWriter& w, int tagCode, const SwfLineStyleBits& line);
// The body of a DefineShape tag of `tagCode` (2, 22, 32 or 83), the id
// first. Fill counts of 255 and more take the extended count after
// DefineShape; DefineShape itself writes 0xFF and the first 255 fills.
Bytes writeShapeBody(int tagCode, uint16_t id, const SwfShapeBits& shape);
// The shape records alone (the index bit counts first, from the style
// counts), as glyphs and morph shapes carry them; the end record unless
// `endRecord` is false.
void writeShapeRecords(SwfBitWriter& w, int tagCode, size_t fillCount, size_t lineCount,
                       const std::vector<SwfShapeRecordBits>& records, bool endRecord);
// A rectangle filled with one solid colour, bounds = the rectangle.
SwfShapeBits filledRectangle(const SwfRectBits& r, const uint8_t rgba[4]);

}  // namespace kqtools
