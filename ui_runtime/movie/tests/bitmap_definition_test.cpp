// Lossless bitmap tags typed by hand from the format's description, their
// pixel data deflated by zlib: colour-mapped and 32-bit images of both tag
// versions, and the damaged ones the reader refuses.
#include "ui/movie/bitmap_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "ui/script/host.h"

namespace swf {
namespace {

struct ErrorLog : HostInterface {
    void log(int32_t level, const char* text) override {
        if (level == 1) {
            errors += text;
        }
    }
    std::string errors;
};

std::vector<uint8_t> deflate(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound(bytes.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), bytes.size(), 9);
    out.resize(size);
    return out;
}

// A movie of one tag (long form) after a header with an empty stage.
std::vector<uint8_t> movieOf(int code, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> m = {'F', 'W', 'S', 8, 0, 0, 0, 0, 0x00, 0, 12, 1, 0};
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
    std::vector<uint8_t> expected;  // RGBA of every pixel; empty: refused
    const char* error;
};

TEST(BitmapDefinition, ReadsLosslessBitmapsOfBothVersions) {
    const Case cases[] = {
        {"32-bit, version 2: A R G B",
         36,
         {8, 0, 5, 2, 0, 1, 0},
         {128, 10, 20, 30, 255, 1, 2, 3},
         false,
         {10, 20, 30, 128, 1, 2, 3, 255},
         ""},
        {"32-bit, version 1: the first byte is not alpha",
         20,
         {8, 0, 5, 1, 0, 1, 0},
         {0, 10, 20, 30},
         false,
         {10, 20, 30, 255},
         ""},
        {"colour-mapped, version 1: RGB table, rows padded to 4",
         20,
         {9, 0, 3, 2, 0, 2, 0, 1},
         {1, 2, 3, 200, 100, 50, 1, 0, 0, 0, 0, 1, 9, 9},
         false,
         {200, 100, 50, 255, 1, 2, 3, 255, 1, 2, 3, 255, 200, 100, 50, 255},
         ""},
        {"colour-mapped, version 2: RGBA table; an index past it is clear",
         36,
         {9, 0, 3, 2, 0, 1, 0, 0},
         {5, 6, 7, 8, 0, 3, 0, 0},
         false,
         {5, 6, 7, 8, 0, 0, 0, 0},
         ""},
        {"data one byte short",
         36,
         {8, 0, 5, 2, 0, 1, 0},
         {1, 2, 3, 4, 5, 6, 7},
         false,
         {},
         "does not inflate to 8 bytes"},
        {"data one byte long",
         36,
         {8, 0, 5, 1, 0, 1, 0},
         {1, 2, 3, 4, 5},
         false,
         {},
         "does not inflate to 4 bytes"},
        {"deflated stream cut",
         36,
         {8, 0, 5, 2, 0, 2, 0},
         std::vector<uint8_t>(16, 7),
         true,
         {},
         "does not inflate"},
        {"15-bit format", 20, {8, 0, 4, 1, 0, 1, 0}, {0, 0, 0, 0}, false, {}, "format 4"},
        {"no pixels", 36, {8, 0, 5, 0, 0, 1, 0}, {}, false, {}, "0x1 pixels"},
        {"header cut", 36, {8, 0, 5, 1}, {}, false, {}, "cut by its tag's end"},
    };
    ErrorLog log;
    setHostInterface(&log);
    for (const Case& c : cases) {
        log.errors.clear();
        std::vector<uint8_t> body = c.header;
        if (!c.pixels.empty()) {
            std::vector<uint8_t> packed = deflate(c.pixels);
            if (c.cut) {
                packed.resize(packed.size() - 6);
            }
            body.insert(body.end(), packed.begin(), packed.end());
        }
        const std::vector<uint8_t> movie = movieOf(c.code, body);
        MovieSource source;
        ASSERT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size()))) << c.name;
        MovieStream& stream = source.stream();
        ASSERT_EQ(stream.openTag(), c.code) << c.name;
        RefPtr<BitmapDefinition> bitmap(readBitsLossless(stream, c.code == 36 ? 2 : 1));
        if (c.expected.empty()) {
            EXPECT_FALSE(bitmap) << c.name;
            EXPECT_NE(log.errors.find(c.error), std::string::npos) << c.name << ": " << log.errors;
            continue;
        }
        ASSERT_TRUE(bitmap) << c.name << ": " << log.errors;
        const ImageRgba* image = bitmap->image();
        ASSERT_EQ(static_cast<size_t>(image->width * image->height * 4), c.expected.size());
        for (int32_t y = 0; y < image->height; ++y) {
            for (int32_t x = 0; x < image->width * 4; ++x) {
                EXPECT_EQ(image->data[y * image->pitch + x], c.expected[y * image->width * 4 + x])
                    << c.name << " byte " << x << " of row " << y;
            }
        }
        EXPECT_EQ(log.errors, "") << c.name;
    }
    setHostInterface(nullptr);
}

}  // namespace
}  // namespace swf
