// The record writers against the runtime's readers.
#include "kqtools/swf_writer.h"

#include <gtest/gtest.h>

#include "ui/movie/movie_stream.h"

namespace kqtools {
namespace {

// Reads records back from bytes with the runtime's bit stream.
struct Reader {
    // The stream is built from file, so file must stay declared before stream: members are
    // initialised in declaration order, not in the order of this list.
    explicit Reader(const Bytes& bytes)
        : file(swf::makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size()))),
          stream(file, static_cast<int32_t>(bytes.size()), false) {}
    // The reader owns the memory file, so a copy of it would delete the same pointer twice.
    ~Reader() { delete file; }
    swf::SwfFile* file;
    swf::MovieStream stream;
};

TEST(SwfWriter, MatrixRecordsReadBack) {
    struct Case {
        SwfMatrixBits bits;
        swf::Matrix expected;
        bool present;
    };
    SwfMatrixBits scaled;
    scaled.hasScale = true;
    scaled.scaleX = 131072;   // 2.0
    scaled.scaleY = -32768;   // -0.5
    scaled.translateX = 200;  // 10 px
    scaled.translateY = -30;  // -1.5 px
    SwfMatrixBits rotated;
    rotated.hasRotate = true;
    rotated.rotate0 = 65536;   // m10
    rotated.rotate1 = -65536;  // m01
    // No flags and no offsets: the record is seven zero bits padded to one byte, and readMatrix
    // reports it as not present while the matrix stays the identity.
    SwfMatrixBits empty;
    SwfMatrixBits zeroWide;
    zeroWide.translateBits = 7;  // a translation count above 0 counts as present
    const Case cases[] = {
        {scaled, {2.0f, 0, 10.0f, 0, -0.5f, -1.5f}, true},
        {rotated, {1, -1.0f, 0, 1.0f, 1, 0}, true},
        {empty, {1, 0, 0, 0, 1, 0}, false},
        {zeroWide, {1, 0, 0, 0, 1, 0}, true},
    };
    for (const Case& c : cases) {
        SwfBitWriter w;
        w.writeUBits(1, 3);  // records start on a byte: the reader aligns
        writeMatrix(w, c.bits);
        Reader r(w.out());
        // Consumes the three leading bits, leaving the stream in mid-byte so that readMatrix has
        // to align by itself.
        r.stream.readUInt(3);
        swf::Matrix m;
        EXPECT_EQ(swf::readMatrix(r.stream, m), c.present);
        EXPECT_FLOAT_EQ(m.m00, c.expected.m00);
        EXPECT_FLOAT_EQ(m.m01, c.expected.m01);
        EXPECT_FLOAT_EQ(m.m02, c.expected.m02);
        EXPECT_FLOAT_EQ(m.m10, c.expected.m10);
        EXPECT_FLOAT_EQ(m.m11, c.expected.m11);
        EXPECT_FLOAT_EQ(m.m12, c.expected.m12);
        EXPECT_FALSE(r.stream.failed());
    }
}

TEST(SwfWriter, ColourTransformsAndRectsReadBack) {
    SwfCxformBits c;
    c.hasMul = true;
    c.hasAdd = true;
    // Multipliers are in 256ths, so 256 reads as 1.0 and -512 as -2.0. These two need 10 bits,
    // which sets the width for the other values as well.
    c.mul[0] = 256;
    c.mul[1] = 128;
    c.mul[2] = -512;
    c.mul[3] = 64;
    c.add[0] = -255;
    c.add[1] = 10;
    c.add[2] = 0;
    c.add[3] = 7;
    for (bool alpha : {false, true}) {
        SwfBitWriter w;
        writeCxform(w, c, alpha);
        // The order is xMin, xMax, yMin, yMax in twentieths of a pixel. 6000 needs 14 bits, so the
        // record is 61 bits padded to 8 bytes.
        writeRect(w, {-20, 200, 40, 6000});
        writeRgb(w, 1, 2, 3);
        writeRgba(w, 4, 5, 6, 7);
        Reader r(w.out());
        swf::ColorTransform t;
        EXPECT_TRUE(swf::readColorTransform(r.stream, t, alpha));
        EXPECT_FLOAT_EQ(t.rMul, 1.0f);
        EXPECT_FLOAT_EQ(t.gMul, 0.5f);
        EXPECT_FLOAT_EQ(t.bMul, -2.0f);
        // Without alpha the fourth values are never written, so the reader's defaults of 1 and 0
        // must show.
        EXPECT_FLOAT_EQ(t.aMul, alpha ? 0.25f : 1.0f);
        EXPECT_FLOAT_EQ(t.rAdd, -255.0f);
        EXPECT_FLOAT_EQ(t.gAdd, 10.0f);
        EXPECT_FLOAT_EQ(t.aAdd, alpha ? 7.0f : 0.0f);
        swf::Rect rect;
        swf::readRect(r.stream, rect);
        EXPECT_FLOAT_EQ(rect.xMin, -1.0f);
        EXPECT_FLOAT_EQ(rect.xMax, 10.0f);
        EXPECT_FLOAT_EQ(rect.yMin, 2.0f);
        EXPECT_FLOAT_EQ(rect.yMax, 300.0f);
        swf::Rgba rgb, rgba;
        // Codes 22 and 32 lie on either side of the limit for alpha. The three-byte colour must
        // come back opaque.
        swf::readShapeColor(r.stream, 22, rgb);
        swf::readShapeColor(r.stream, 32, rgba);
        EXPECT_EQ(rgb.b, 3);
        EXPECT_EQ(rgb.a, 255);
        EXPECT_EQ(rgba.a, 7);
        EXPECT_FALSE(r.stream.failed());
    }
}

TEST(SwfWriter, TagHeadersShortAndLong) {
    Bytes out;
    writeTag(out, 12, Bytes(62, 0));
    writeTag(out, 12, Bytes(63, 0));
    // An empty body with the long form forced: six header bytes and nothing after them.
    writeTag(out, 1, {}, true);
    ASSERT_EQ(out.size(), 2u + 62 + 6 + 63 + 6);
    EXPECT_EQ(out[0] | (out[1] << 8), (12 << 6) | 62);
    // The first tag takes 2 + 62 bytes, so the second header starts at 64 and its 32-bit length at
    // 66.
    EXPECT_EQ(out[64] | (out[65] << 8), (12 << 6) | 0x3F);
    EXPECT_EQ(out[66], 63);
}

}  // namespace
}  // namespace kqtools
