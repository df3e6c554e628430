// The movie stream on a movie typed by hand from the format's description
// (not written by the project's writer), plain and compressed.
#include "ui/movie/movie_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include <zlib.h>

namespace swf {
namespace {

const std::vector<uint8_t> kHandTyped = {
    'F', 'W', 'S', 6, 59, 0, 0, 0,
    // RECT, 15-bit fields: 0, 9600, 0, 6400 twips (480 x 320 pixels).
    0x78, 0x00, 0x04, 0xB0, 0x00, 0x00, 0x0C, 0x80, 0x00, 0x00, 0x18,  // 24 frames per second, 8.8
    0x01, 0x00,                                                        // one frame
    // PlaceObject2, 27 bytes: name, colour transform, matrix, character.
    0x9B, 0x06, 0x2E, 0x01, 0x00, 0x05, 0x00,
    // MATRIX: scale 19-bit 2.0 and -0.5; no rotation; 8-bit translation
    // 100 and -20 twips.
    0xCD, 0x00, 0x00, 0x78, 0x00, 0x02, 0x19, 0x3B, 0x00,
    // CXFORMWITHALPHA, 10-bit terms: multiply 256 128 64 32, add -255 0 10 20.
    0xE9, 0x00, 0x20, 0x04, 0x00, 0x83, 0x01, 0x00, 0x00, 0xA0, 0x50, 'a', 0, 0xC3, 0x0A, 'g', 'o',
    0,           // FrameLabel "go"
    0x40, 0x00,  // ShowFrame
    0x00, 0x00,  // End
};

std::vector<uint8_t> compressedCopy() {
    std::vector<uint8_t> out(kHandTyped.begin(), kHandTyped.begin() + 8);
    out[0] = 'C';
    uLongf size = compressBound(kHandTyped.size());
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, kHandTyped.data() + 8, kHandTyped.size() - 8, 9);
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    return out;
}

TEST(MovieStream, ReadsAHandTypedMoviePlainAndCompressed) {
    for (const std::vector<uint8_t>& bytes : {kHandTyped, compressedCopy()}) {
        MovieSource movie;
        ASSERT_TRUE(movie.openMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
        const MovieHeader& h = movie.header();
        EXPECT_EQ(h.version, 6);
        EXPECT_EQ(h.fileLength, 59u);
        EXPECT_FLOAT_EQ(h.frameSize.xMax, 480);
        EXPECT_FLOAT_EQ(h.frameSize.yMax, 320);
        EXPECT_FLOAT_EQ(h.frameRate, 24);
        EXPECT_EQ(h.frameCount, 1);
        MovieStream& s = movie.stream();
        int32_t length = 0;
        ASSERT_EQ(s.openTag(&length), 26);
        EXPECT_EQ(length, 27);
        EXPECT_EQ(s.readU8(), 0x2E);
        EXPECT_EQ(s.readU16(), 1);
        EXPECT_EQ(s.readU16(), 5);
        Matrix m;
        EXPECT_TRUE(readMatrix(s, m));
        EXPECT_FLOAT_EQ(m.m00, 2.0f);
        EXPECT_FLOAT_EQ(m.m11, -0.5f);
        EXPECT_FLOAT_EQ(m.m01, 0.0f);
        EXPECT_FLOAT_EQ(m.m02, 5.0f);
        EXPECT_FLOAT_EQ(m.m12, -1.0f);
        ColorTransform c;
        EXPECT_TRUE(readColorTransform(s, c, true));
        EXPECT_FLOAT_EQ(c.rMul, 1.0f);
        EXPECT_FLOAT_EQ(c.gMul, 0.5f);
        EXPECT_FLOAT_EQ(c.bMul, 0.25f);
        EXPECT_FLOAT_EQ(c.aMul, 0.125f);
        EXPECT_FLOAT_EQ(c.rAdd, -255.0f);
        EXPECT_FLOAT_EQ(c.bAdd, 10.0f);
        EXPECT_FLOAT_EQ(c.aAdd, 20.0f);
        SwfString name;
        s.readString(name);
        EXPECT_STREQ(name.c_str(), "a");
        s.closeTag();
        ASSERT_EQ(s.openTag(), 43);
        SwfString label;
        s.readString(label);
        EXPECT_STREQ(label.c_str(), "go");
        s.closeTag();
        EXPECT_EQ(s.openTag(), 1);
        s.closeTag();
        EXPECT_EQ(s.openTag(), 0);
        s.closeTag();
        EXPECT_EQ(s.openTag(), -1);
        EXPECT_FALSE(s.failed());
        // Positions of a compressed movie count from the end of its header.
        EXPECT_EQ(s.position(), bytes[0] == 'C' ? 51 : 59);
    }
}

TEST(MovieStream, ReadsStopAtTheTagEnd) {
    MovieSource movie;
    ASSERT_TRUE(movie.openMemory(kHandTyped.data(), static_cast<int32_t>(kHandTyped.size())));
    MovieStream& s = movie.stream();
    s.openTag();
    s.closeTag();
    ASSERT_EQ(s.openTag(), 43);
    uint8_t bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(s.readBytes(bytes, 8)) << "the label holds 3 bytes";
    EXPECT_EQ(bytes[0], 0);
    EXPECT_TRUE(s.failed());
    // Nothing was consumed: "go", its NUL, then a zero past the tag's end.
    EXPECT_EQ(s.readU32(), 0x00006F67u);
    EXPECT_EQ(s.position(), s.tagEnd());
}

TEST(MovieStream, RefusesWhatIsNoMovie) {
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {'F', 'W', 'S'},
        {'X', 'W', 'S', 6, 20, 0, 0, 0},
        {'F', 'W', 'S', 6, 4, 0, 0, 0},            // a length below the header's
        {'F', 'W', 'S', 6, 20, 0, 0, 0, 0x78},     // ends inside the frame header
        {'C', 'W', 'S', 6, 20, 0, 0, 0, 1, 2, 3},  // no zlib data
    };
    for (const auto& bytes : cases) {
        MovieSource movie;
        EXPECT_FALSE(movie.openMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
}

}  // namespace
}  // namespace swf
