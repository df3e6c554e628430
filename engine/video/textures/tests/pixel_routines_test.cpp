#include "vertix/video/pixel_routines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vertix/video/pixel_format.h"

namespace vertix::video {
namespace {

TEST(PixelRoutines, SwapsBytesPerComponentUnit) {
    struct SCase {
        uint32_t format;
        size_t count;
        bool swapped;
        uint8_t expected[6];
    };
    const uint8_t data[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    const SCase cases[] = {
        // 16-bit units, the last one too when the count is no multiple of 4.
        {EPF_R5G6B5, 6, true, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}},
        {EPF_RGBA16F, 2, true, {0x34, 0x12, 0x56, 0x78, 0x9A, 0xBC}},
        // 32-bit words; a trailing part of a word is left alone.
        {EPF_RGBA32F, 6, true, {0x78, 0x56, 0x34, 0x12, 0x9A, 0xBC}},
        // Nothing to swap, or not swappable.
        {EPF_R8G8B8A8, 4, false, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, 4, false, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
    };
    for (const SCase& c : cases) {
        uint8_t out[6];
        std::memcpy(out, data, sizeof out);
        EXPECT_EQ(swapPixelBytes(c.format, data, c.count, false, out), c.swapped) << c.format;
        EXPECT_EQ(std::memcmp(out, c.expected, sizeof out), 0) << c.format;
    }
    uint8_t inPlace[2] = {0x12, 0x34};
    EXPECT_FALSE(swapPixelBytes(EPF_R5G6B5, inPlace, 2, true, inPlace));
    EXPECT_TRUE(swapPixelBytes(EPF_R5G6B5, inPlace, 2, false, inPlace));
    EXPECT_EQ(inPlace[0], 0x34);
    EXPECT_EQ(inPlace[1], 0x12);
}

TEST(PixelRoutines, SwizzledIndexInterleavesThenStacksTheLongerAxis) {
    EXPECT_EQ(getSwizzledIndex(8, 8, 1, 0), 2u);
    EXPECT_EQ(getSwizzledIndex(8, 8, 0, 1), 1u);
    EXPECT_EQ(getSwizzledIndex(16, 4, 5, 0), 18u);
    EXPECT_EQ(getSwizzledIndex(4, 16, 0, 5), 17u);
    // Every texel of a non-square image gets its own position.
    bool seen[32] = {};
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t i = getSwizzledIndex(8, 4, x, y);
            ASSERT_LT(i, 32u);
            EXPECT_FALSE(seen[i]);
            seen[i] = true;
        }
    }
}

TEST(PixelRoutines, PalettizedRowsExpandIntoPaletteEntries) {
    // 1-bit indices 0b10110000, width 4: entries 1, 0, 1, 1 (4-byte palette).
    const uint8_t palette4[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t bits[1] = {0xB0};
    uint8_t out[16] = {};
    ASSERT_TRUE(unpackPalettized(bits, 1, 1, EPF_R8G8B8A8, palette4, out, 16, 4, 1));
    const uint8_t expected[16] = {5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(out, expected, 16), 0);

    // 4-bit indices over two rows, flipped, into a 2-byte palette.
    const uint8_t palette2[6] = {0x10, 0x11, 0x20, 0x22, 0x30, 0x33};
    const uint8_t nibbles[2] = {0x12, 0x00};
    uint8_t rows[8] = {};
    ASSERT_TRUE(unpackPalettized(nibbles, 1, 4, EPF_R5G6B5, palette2, rows, 4, 2,
                                 2 | (uint64_t(1) << 32), 3));
    const uint8_t flipped[8] = {0x10, 0x11, 0x10, 0x11, 0x20, 0x22, 0x30, 0x33};
    EXPECT_EQ(std::memcmp(rows, flipped, 8), 0);

    // An index beyond the palette's entries writes zeros, never reads past it.
    const uint8_t palette1[2] = {7, 9};
    const uint8_t bytes[3] = {1, 0, 200};
    uint8_t grey[3] = {0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(unpackPalettized(bytes, 3, 8, EPF_L8, palette1, grey, 3, 3, 1, 2));
    EXPECT_EQ(grey[0], 9);
    EXPECT_EQ(grey[1], 7);
    EXPECT_EQ(grey[2], 0);

    for (uint32_t bad : {0u, 3u, 16u}) {
        EXPECT_FALSE(unpackPalettized(bits, 1, bad, EPF_R8G8B8A8, palette4, out, 16, 4, 1));
    }
    EXPECT_FALSE(unpackPalettized(bits, 1, 1, EPF_R8G8B8, palette4, out, 16, 4, 1));
    EXPECT_FALSE(unpackPalettized(out, 16, 8, EPF_L8, palette1, out, 16, 4, 1));
}

}  // namespace
}  // namespace vertix::video
