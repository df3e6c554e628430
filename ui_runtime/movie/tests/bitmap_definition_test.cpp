// Lossless bitmap tags typed by hand from the format's description, their
// pixel data deflated by zlib: colour-mapped and 32-bit images of both tag
// versions, and the damaged ones the reader refuses.
#include "ui/movie/bitmap_definition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "ui/script/host.h"

namespace swf {
namespace {

struct ErrorLog : HostInterface {
    void log(int32_t level, const char* text) override {
        // Only level 1 is kept, so an empty errors means no error rather than no message at all.
        if (level == 1) {
            errors += text;
        }
    }
    std::string errors;
};

// Returns a complete zlib stream, with its two-byte header and closing Adler-32 checksum.
// compressBound() gives the room for the worst case; compress2() puts the real length into size,
// and the buffer is cut to it.
std::vector<uint8_t> deflate(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound(bytes.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), bytes.size(), 9);
    out.resize(size);
    return out;
}

// A movie of one tag (long form) after a header with an empty stage.
std::vector<uint8_t> movieOf(int code, const std::vector<uint8_t>& body) {
    // Signature, version 8, four bytes for the file length, a stage rectangle of zero-bit fields
    // (one byte), 12 frames a second in 8.8 fixed point, and one frame.
    std::vector<uint8_t> m = {'F', 'W', 'S', 8, 0, 0, 0, 0, 0x00, 0, 12, 1, 0};
    // A tag's first two bytes hold its code in the upper ten bits and its length in the lower six,
    // where 0x3F means that a 32-bit length follows. Code 35 gives FF 08: 35 << 6 is 0x08C0, and
    // its low byte joined with 0x3F is 0xFF.
    m.push_back(static_cast<uint8_t>((code << 6) | 0x3F));
    m.push_back(static_cast<uint8_t>(code >> 2));
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) {
        m.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    m.insert(m.end(), body.begin(), body.end());
    m.push_back(0);
    m.push_back(0);
    const uint32_t total = static_cast<uint32_t>(m.size());
    // The file length counts the header too and is known only now, so it is written over the four
    // zeros at bytes 4 to 7.
    for (int i = 0; i < 4; ++i) {
        m[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    }
    return m;
}

struct Case {
    const char* name;
    int code;
    std::vector<uint8_t> header;  // id, format, width, height[, colours - 1]
    std::vector<uint8_t> pixels;  // before deflating
    bool cut;
    std::vector<uint8_t> expected;  // RGBA of every pixel; empty: no image
    bool placeholder;               // with no image: a placeholder, not a refusal
    const char* error;
};

// Reads the one tag of `movie` through the reader of its code.
RefPtr<BitmapDefinition> readOnly(const std::vector<uint8_t>& movie, int code, bool skip = false) {
    MovieSource source;
    if (!source.openMemory(movie.data(), static_cast<int32_t>(movie.size()))) {
        return RefPtr<BitmapDefinition>();
    }
    MovieStream& stream = source.stream();
    if (stream.openTag() != code) {
        return RefPtr<BitmapDefinition>();
    }
    return RefPtr<BitmapDefinition>(readBitmapTag(stream, code, skip));
}

TEST(BitmapDefinition, ReadsLosslessBitmapsOfBothVersions) {
    // In version 2, 32-bit colours are premultiplied and get divided by alpha, rounding down: 10
    // with alpha 128 gives 10 * 255 / 128 = 19. Colour-mapped rows are padded to four bytes, so
    // width 3 skips one byte and width 2 skips two. 16-bit pixels are little-endian 5-6-5 and
    // widened by shifting: red 31 gives 0xF8, green 63 gives 0xFC. The 65535 x 65535 image would
    // need some 17 GB, though its tag holds only a few bytes.
    const Case cases[] = {
        {"32-bit, version 2: A R G B, colour made straight",
         36,
         {8, 0, 5, 2, 0, 1, 0},
         {128, 10, 20, 30, 255, 1, 2, 3},
         false,
         {19, 39, 59, 128, 1, 2, 3, 255},
         false,
         ""},
        {"32-bit, version 2: (80, 40, 80, 00) and alpha 0 gives zeros",
         36,
         {8, 0, 5, 2, 0, 1, 0},
         {0x80, 0x40, 0x80, 0x00, 0, 9, 9, 9},
         false,
         {0x7F, 0xFF, 0x00, 0x80, 0, 0, 0, 0},
         false,
         ""},
        {"32-bit, version 1: the first byte is not alpha",
         20,
         {8, 0, 5, 1, 0, 1, 0},
         {0, 10, 20, 30},
         false,
         {10, 20, 30, 255},
         false,
         ""},
        {"colour-mapped, version 1: RGB table, rows padded to 4",
         20,
         {9, 0, 3, 2, 0, 2, 0, 1},
         {1, 2, 3, 200, 100, 50, 1, 0, 0, 0, 0, 1, 9, 9},
         false,
         {200, 100, 50, 255, 1, 2, 3, 255, 1, 2, 3, 255, 200, 100, 50, 255},
         false,
         ""},
        {"colour-mapped, width 3: the fourth byte of a row is padding",
         20,
         {9, 0, 3, 3, 0, 2, 0, 0},
         {7, 8, 9, 0, 0, 0, 5, 0, 0, 0, 5},
         false,
         {7, 8, 9, 255, 7, 8, 9, 255, 7, 8, 9, 255, 7, 8, 9, 255, 7, 8, 9, 255, 7, 8, 9, 255},
         false,
         ""},
        {"colour-mapped, version 2: RGBA table as it stands; an index past it is clear",
         36,
         {9, 0, 3, 2, 0, 1, 0, 0},
         {5, 6, 7, 8, 0, 3, 0, 0},
         false,
         {5, 6, 7, 8, 0, 0, 0, 0},
         false,
         ""},
        {"16-bit, version 1: 0x1F 0xF8 is F8 00 F8, rows padded to 4",
         20,
         {8, 0, 4, 1, 0, 2, 0},
         {0x1F, 0xF8, 0, 0, 0xE0, 0x07, 0, 0},
         false,
         {0xF8, 0, 0xF8, 255, 0, 0xFC, 0, 255},
         false,
         ""},
        {"16-bit, version 2: alpha is opaque",
         36,
         {8, 0, 4, 1, 0, 1, 0},
         {0x1F, 0xF8, 0, 0},
         false,
         {0xF8, 0, 0xF8, 255},
         false,
         ""},
        {"a premultiplied colour above its alpha is held at 255; bytes after the image ignored",
         36,
         {8, 0, 5, 1, 0, 1, 0},
         {1, 2, 3, 4, 5},
         false,
         {255, 255, 255, 1},
         false,
         ""},
        {"an unknown format reads no pixels: a clear image",
         36,
         {8, 0, 7, 1, 0, 1, 0},
         {1, 2, 3, 4},
         false,
         {0, 0, 0, 0},
         false,
         "format 7"},
        {"data one byte short: a placeholder", 36, {8, 0, 5, 2, 0, 1, 0},
         {1, 2, 3, 4, 5, 6, 7}, false, {}, true, "do not inflate"},
        {"deflated stream cut: a placeholder", 36, {8, 0, 5, 2, 0, 2, 0},
         std::vector<uint8_t>(16, 7), true, {}, true, "do not inflate"},
        {"a tag ending after its header: a placeholder, silently", 36, {8, 0, 5, 9, 0, 4, 0},
         {}, false, {}, true, ""},
        {"no pixels", 36, {8, 0, 5, 0, 0, 1, 0}, {1}, false, {}, false, "0x1 pixels"},
        {"65535 x 65535 refused before allocating", 36, {8, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF},
         {1, 2, 3, 4}, false, {}, false, "65535x65535 pixels"},
        {"header cut", 36, {8, 0, 5, 1}, {}, false, {}, false, "cut by its tag's end"},
    };
    ErrorLog log;
    setHostInterface(&log);
    for (const Case& c : cases) {
        log.errors.clear();
        std::vector<uint8_t> body = c.header;
        if (!c.pixels.empty()) {
            std::vector<uint8_t> packed = deflate(c.pixels);
            if (c.cut) {
                // Takes away the four checksum bytes and two bytes of compressed data, so more
                // than the checksum is missing.
                packed.resize(packed.size() - 6);
            }
            body.insert(body.end(), packed.begin(), packed.end());
        }
        RefPtr<BitmapDefinition> bitmap = readOnly(movieOf(c.code, body), c.code);
        // An empty c.error is found in any text, so the silent cases need the exact comparison
        // that follows.
        EXPECT_NE(log.errors.find(c.error), std::string::npos) << c.name << ": " << log.errors;
        if (*c.error == 0) {
            EXPECT_EQ(log.errors, "") << c.name;
        }
        // An empty expected covers two outcomes: a placeholder of the size the header names, or
        // null for a refused tag.
        if (c.expected.empty()) {
            EXPECT_EQ(static_cast<bool>(bitmap), c.placeholder) << c.name;
            if (bitmap) {
                EXPECT_EQ(bitmap->kind(), BitmapDefinition::kAlphaImage) << c.name;
                EXPECT_EQ(bitmap->width(), c.header[3] | (c.header[4] << 8)) << c.name;
                EXPECT_EQ(bitmap->height(), c.header[5] | (c.header[6] << 8)) << c.name;
            }
            continue;
        }
        ASSERT_TRUE(bitmap) << c.name << ": " << log.errors;
        EXPECT_STREQ(bitmap->label(), c.code == 36 ? "RGBA" : "RGB") << c.name;
        const ImageRgba* image = bitmap->image();
        ASSERT_TRUE(image) << c.name;
        // Comes before the loops because they index c.expected by the image's own size.
        ASSERT_EQ(static_cast<size_t>(image->width * image->height * 4), c.expected.size());
        for (int32_t y = 0; y < image->height; ++y) {
            for (int32_t x = 0; x < image->width * 4; ++x) {
                EXPECT_EQ(image->data[y * image->pitch + x], c.expected[y * image->width * 4 + x])
                    << c.name << " byte " << x << " of row " << y;
            }
        }
    }
    setHostInterface(nullptr);
}

// 32-bit pixels go four at a time, and four opaque ones only move their
// bytes: runs of opaque pixels between every alpha, in images whose pixel
// counts leave each remainder of four, of both versions.
TEST(BitmapDefinition, Makes32BitColoursStraightWhateverTheirNeighbours) {
    ErrorLog log;
    setHostInterface(&log);
    for (const int code : {20, 36}) {
        // Each image is one row high, so the width is the pixel count; the remainders after groups
        // of four are 1, 2, 3, 0 and 1.
        for (const int32_t width : {253, 254, 255, 256, 1021}) {
            std::vector<uint8_t> pixels;
            // Pixels 6, 13, 20 and 27 take alphas 0, 1, 2 and 3. Since 7 and 4 share no factor,
            // they fall on positions 2, 1, 0 and 3 of their groups of four, so a pixel that is not
            // opaque turns up in every place of a group.
            for (int32_t i = 0; i < width; ++i) {
                // Every alpha once, each after a run of opaque pixels whose
                // length cycles through 0 to 6.
                const uint8_t a = i % 7 == 6 ? static_cast<uint8_t>(i / 7) : 255;
                // The colours wrap at 256 and take no heed of alpha, so many exceed it and must be
                // held at 255: pixel 13 has alpha 1 and a first colour of 13 * 37 = 481, stored as
                // 225.
                pixels.insert(pixels.end(),
                              {a, static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i),
                               static_cast<uint8_t>(i)});
            }
            std::vector<uint8_t> body = {
                8, 0, 5, static_cast<uint8_t>(width & 0xFF), static_cast<uint8_t>(width >> 8),
                1, 0};
            const std::vector<uint8_t> packed = deflate(pixels);
            body.insert(body.end(), packed.begin(), packed.end());
            RefPtr<BitmapDefinition> bitmap = readOnly(movieOf(code, body), code);
            ASSERT_TRUE(bitmap) << log.errors;
            const ImageRgba* image = bitmap->image();
            ASSERT_TRUE(image);
            ASSERT_EQ(image->width, width);
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* in = &pixels[static_cast<size_t>(x) * 4];
                // For tag 20 the first byte counts for nothing; with a at 255 the formula below
                // returns each colour unchanged.
                const uint8_t a = code == 36 ? in[0] : 255;
                uint8_t expected[4] = {0, 0, 0, 0};
                // Testing a in the loop condition keeps the division from ever seeing 0 and leaves
                // such pixels all zeros.
                for (int32_t c = 0; c < 3 && a != 0; ++c) {
                    // Clamped before the cast, which would otherwise wrap: 225 * 255 / 1 is 57375,
                    // held at 255.
                    expected[c] = static_cast<uint8_t>(std::min(255, in[c + 1] * 255 / a));
                }
                expected[3] = a;
                for (int32_t c = 0; c < 4; ++c) {
                    ASSERT_EQ(image->data[x * 4 + c], expected[c])
                        << "tag " << code << ", width " << width << ", pixel " << x << ", byte "
                        << c;
                }
            }
        }
    }
    EXPECT_EQ(log.errors, "");
    setHostInterface(nullptr);
}

TEST(BitmapDefinition, JpegTagsAndSkippedDataGivePlaceholders) {
    struct JpegCase {
        int code;
        std::vector<uint8_t> body;
        bool skip;
        int32_t width, height;
        const char* message;
    } cases[] = {
        {6, {3, 0, 0xFF, 0xD8}, false, 1, 1, "can't load jpeg image data"},
        {21, {3, 0, 0xFF, 0xD8}, false, 1, 1, "can't load jpeg image data"},
        {35, {3, 0, 4, 0, 0, 0, 1, 2, 3, 4}, false, 1, 1, "can't load jpeg/zipped image data"},
        {35, {3, 0, 4, 0, 0, 0}, true, 1, 1, ""},
        {20, {3, 0, 5, 40, 0, 30, 0, 0x78, 0x9C, 1, 2}, true, 40, 30, ""},
    };
    // Unlike ErrorLog this keeps all levels, so the skipped tags are shown to log nothing
    // whatever.
    struct AllLog : HostInterface {
        void log(int32_t, const char* text) override { lines += text; }
        std::string lines;
    } log;
    setHostInterface(&log);
    for (const JpegCase& c : cases) {
        log.lines.clear();
        RefPtr<BitmapDefinition> bitmap = readOnly(movieOf(c.code, c.body), c.code, c.skip);
        ASSERT_TRUE(bitmap) << c.code;
        EXPECT_EQ(bitmap->id(), 3);
        EXPECT_EQ(bitmap->kind(), BitmapDefinition::kAlphaImage);
        // The JPEG tags come out as 1 x 1, since their size would stand only in the undecoded
        // data; the lossless tag names 40 x 30 in its header and keeps it even when its pixels are
        // skipped.
        EXPECT_EQ(bitmap->width(), c.width);
        EXPECT_EQ(bitmap->height(), c.height);
        ASSERT_TRUE(bitmap->anyImage());
        // The placeholder's pixels are 8 wide whatever size the bitmap reports. At four bytes a
        // pixel, byte 63 is the alpha of the sixteenth, which is opaque.
        EXPECT_EQ(bitmap->anyImage()->width, 8);
        EXPECT_EQ(bitmap->anyImage()->data[63], 255);
        if (*c.message) {
            EXPECT_NE(log.lines.find(c.message), std::string::npos) << c.code << log.lines;
        } else {
            EXPECT_EQ(log.lines, "") << c.code;
        }
    }
    setHostInterface(nullptr);
}

TEST(BitmapDefinition, NativeTagKeepsTheFileBytesAndBoundsItsLength) {
    // Only the PNG signature is real; the rest is no image, so the test passes only if the bytes
    // are kept undecoded.
    const std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3};
    const std::vector<uint8_t> packed = deflate(file);
    // Id 4, width 64, height 32, a flag for compression, then a 32-bit length. That length is the
    // unpacked file's, whether the payload is compressed or not.
    auto tag = [](uint8_t compressed, uint32_t length, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> body = {4, 0, 64, 0, 32, 0, compressed};
        for (int i = 0; i < 4; ++i) {
            body.push_back(static_cast<uint8_t>(length >> (8 * i)));
        }
        body.insert(body.end(), payload.begin(), payload.end());
        return body;
    };
    ErrorLog log;
    setHostInterface(&log);
    for (uint8_t compressed : {0, 1}) {
        RefPtr<BitmapDefinition> bitmap = readOnly(
            movieOf(200, tag(compressed, static_cast<uint32_t>(file.size()),
                             compressed ? packed : file)),
            200);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->kind(), BitmapDefinition::kFileBytes);
        EXPECT_STREQ(bitmap->label(), "Native");
        EXPECT_EQ(bitmap->width(), 64);
        EXPECT_EQ(bitmap->height(), 32);
        ASSERT_EQ(bitmap->fileBytes().size(), static_cast<int32_t>(file.size()));
        EXPECT_EQ(std::memcmp(bitmap->fileBytes().data(), file.data(), file.size()), 0);
    }
    EXPECT_EQ(log.errors, "");
    // A raw length past the tag and a huge compressed length are refused
    // before the buffer is made; a damaged stream gives a placeholder.
    EXPECT_FALSE(readOnly(movieOf(200, tag(0, 12, file)), 200));
    // The raw length 12 is one more than the 11 bytes present, so even a single byte too many is
    // refused.
    EXPECT_NE(log.errors.find("does not fit its tag"), std::string::npos);
    log.errors.clear();
    // 0xFFFFFFFF would turn into -1 in a signed 32-bit integer, so this checks that it is taken as
    // too large and does not slip through as small.
    EXPECT_FALSE(readOnly(movieOf(200, tag(1, 0xFFFFFFFFu, packed)), 200));
    EXPECT_NE(log.errors.find("does not fit its tag"), std::string::npos);
    log.errors.clear();
    std::vector<uint8_t> damaged = packed;
    damaged.resize(damaged.size() / 2);
    // The length 11 is right, so the tag passes the length check and fails only while inflating.
    RefPtr<BitmapDefinition> placeholder = readOnly(movieOf(200, tag(1, 11, damaged)), 200);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->kind(), BitmapDefinition::kAlphaImage);
    EXPECT_NE(log.errors.find("does not inflate"), std::string::npos);
    setHostInterface(nullptr);
}

TEST(BitmapDefinition, BoundCornersAndPointTest) {
    RefPtr<BitmapDefinition> bitmap(new BitmapDefinition(1, ImageRgba::create(64, 32)));
    EXPECT_EQ(bitmap->getBound().xMax, 64);
    EXPECT_EQ(bitmap->getBound().yMax, 32);
    EXPECT_TRUE(bitmap->pointTest(64, 32));
    EXPECT_TRUE(bitmap->pointTest(0, 0));
    EXPECT_FALSE(bitmap->pointTest(64.5f, 0));
    EXPECT_FALSE(bitmap->pointTest(-0.5f, 0));
    // Corners are x, y pairs in the order top left, top right, bottom left, bottom right, not
    // around the outline.
    const float expected[8] = {0, 0, 64, 0, 0, 32, 64, 32};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bitmap->corners()[i], expected[i]) << i;
    }
    Rect r;
    r.xMin = -2;
    r.xMax = 3;
    r.yMin = 1;
    r.yMax = 4;
    bitmap->setBound(r);
    // setBound() has to bring the corners along: index 2 is the second corner's x (xMax) and index
    // 5 the third corner's y (yMax).
    EXPECT_EQ(bitmap->corners()[2], 3);
    EXPECT_EQ(bitmap->corners()[5], 4);
    EXPECT_TRUE(BitmapDefinition::is(13));
    EXPECT_TRUE(BitmapDefinition::is(37));
    // 36 is the tag code of a bitmap above, yet is() refuses it: its argument is no tag code.
    EXPECT_FALSE(BitmapDefinition::is(36));
}

}  // namespace
}  // namespace swf
