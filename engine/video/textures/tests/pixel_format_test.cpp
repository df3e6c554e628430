// Pixel-format descriptions and the sizes computed from them.
#include "vertix/video/pixel_format_desc.h"

#include <cstring>

#include <gtest/gtest.h>

namespace vertix::video {
namespace {

using namespace pixel_format;

// Checks the pixel-format table and the size arithmetic built on it against results worked out by
// hand. Sizes come first, from rows and images up to mip chains, followed by lookups by mask, name
// and flag, and last the byte maps that reorder channels. Formats are plain uint32_t indices, and
// EPF_UNKNOWN serves both as the bound of the loop over formats and as the answer when no masks
// match.
TEST(PixelFormats, RowsImagesAndMinimumSizes) {
    struct Case {
        uint32_t format;
        uint32_t width;
        uint32_t height;
        uint32_t pitch;
        uint32_t image;
    };
    // Five pixels of 3 bytes give a pitch of 15, and two rows give 30. Block formats round up to
    // whole blocks, so a 1x1 DXT1 image still takes 8 bytes, and both small PVRTC images come to
    // 32.
    const Case cases[] = {
        {EPF_R8G8B8, 5, 2, 15, 30},
        {EPF_COMPRESSED_RGB_PVRTC_2BPP, 5, 1, 8, 32},  // one 8-pixel block, the minimum
        {EPF_COMPRESSED_RGB_S3TC_DXT1, 1, 1, 8, 8},
        {EPF_COMPRESSED_RGB8_ETC, 1, 1, 8, 8},
        {EPF_COMPRESSED_RGB_PVRTC_4BPP, 4, 4, 8, 32},
        {EPF_STENCIL1, 7, 1, 0, 0},  // rounded down
        {EPF_LF, 4, 1, 8, 8},        // 16 bits per pixel as stored
        {EPF_UNKNOWN, 16, 16, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(computePitch(c.format, c.width), c.pitch);
        EXPECT_EQ(computeImageSize(c.format, c.width, c.height), c.image);
        EXPECT_EQ(getPixelFormatDataSize(c.format, c.width, c.height), c.image);
    }
    EXPECT_EQ(computeImageSize(EPF_R8G8B8A8, 2, 2, 3), 48u);
}

TEST(PixelFormats, MipChainsClampEachLevelToTheMinimum) {
    // The 16x16 level takes 128 bytes and 8x8 takes 32; 4x4, 2x2 and 1x1 are held at 32 each, so
    // 128 + 4 * 32 = 256.
    EXPECT_EQ(computeChainSize(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 16, 16, 5, false), 256u);
    // Two bytes per pixel over 16x8, 8x4, 4x2, 2x1 and 1x1: 256 + 64 + 16 + 4 + 2 = 342. The
    // height stops at 1 while the width goes on halving.
    EXPECT_EQ(computeChainSize(EPF_R5G6B5, 16, 8, 5, false), 342u);
    EXPECT_EQ(computeChainSize(EPF_R5G6B5, 16, 8, 0, false), 0u);
    EXPECT_EQ(computeChainSize(EPF_R5G6B5, 16, 8, 1, false),
              computeLevelSize(EPF_R5G6B5, 16, 8, 0, false));
    // Keeping the width keeps every row as long as level 0's.
    EXPECT_EQ(computeLevelSize(EPF_R8G8B8A8, 16, 8, 2, true), 16u * 4u * 2u);
    // Level 40 exceeds the bit width of a uint32_t, where a plain shift would be undefined; the
    // expected result is one 4-byte pixel.
    EXPECT_EQ(computeLevelSize(EPF_R8G8B8A8, 16, 8, 40, false), 4u);
    EXPECT_EQ(computeLevelSize(EPF_R8G8B8A8, 8, 8, 8, 1, false), 4u * 4u * 4u * 4u);
}

TEST(PixelFormats, MasksFindTheFirstMatchingFormat) {
    EXPECT_EQ(findByMasks(0xf0, 0xf00, 0xf000, 0xf), uint32_t(EPF_B4G4R4A4));
    EXPECT_EQ(findByMasks(0xff, 0xff00, 0xff0000, 0), uint32_t(EPF_R8G8B8));
    EXPECT_EQ(findByMasks(0xff0000, 0xff00, 0xff, 0xff000000), uint32_t(EPF_B8G8R8A8));
    // Compressed formats have no channel masks, so four zeros match the first of them.
    EXPECT_EQ(findByMasks(0, 0, 0, 0), uint32_t(EPF_COMPRESSED_RGB_S3TC_DXT1));
    EXPECT_EQ(findByMasks(1, 2, 3, 4), uint32_t(EPF_UNKNOWN));
}

TEST(PixelFormats, NamesAndFlagsAsTabled) {
    const char* const* names = getNames();
    EXPECT_STREQ(names[EPF_COMPRESSED_R11_EAC], "COMPRESSED_R11_EAC");
    EXPECT_STREQ(names[EPF_STENCIL8], "STENCIL8");
    EXPECT_STREQ(names[EPF_DEPTH24_STENCIL8], "DEPTH24_STENCIL8");
    EXPECT_STREQ(names[54], "OMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA");
    EXPECT_STREQ(names[62], "EPF_LF");
    EXPECT_EQ(names[EPF_UNKNOWN], nullptr);

    for (uint32_t format = 0; format < EPF_UNKNOWN; ++format) {
        EXPECT_EQ((getDesc(format).Flags & EPFF_COMPRESSED) != 0, isCompressed(format)) << format;
    }
    EXPECT_EQ(getDesc(EPF_DEPTH24_STENCIL8).Flags & (EPFF_DEPTH | EPFF_STENCIL),
              uint32_t(EPFF_DEPTH | EPFF_STENCIL));
    EXPECT_EQ(getDesc(EPF_COMPRESSED_RGB8_ETC2_EAC).Flags & EPFF_ALPHA, 0u);
    EXPECT_EQ(getDesc(EPF_COMPRESSED_SRGB8_ETC).Flags & EPFF_SRGB, uint32_t(EPFF_SRGB));
    EXPECT_EQ(getDesc(EPF_COMPRESSED_SRGB8_ETC2).Flags & EPFF_SRGB, 0u);
    EXPECT_EQ(getDesc(EPF_UNKNOWN).BlockWidth, 0);
}

TEST(PixelFormats, ComponentMapsFollowChannelPositions) {
    uint8_t map[4] = {9, 9, 9, 9};
    // map[i] is the source byte that feeds destination byte i. The 9s are markers that show which
    // entries were left unwritten.
    computeComponentMap(EPF_B8G8R8A8, EPF_R8G8B8A8, map);
    EXPECT_EQ(std::memcmp(map, "\x02\x01\x00\x03", 4), 0);
    // Without alpha in the source the destination's alpha byte is left alone.
    uint8_t rgb[4] = {9, 9, 9, 9};
    computeComponentMap(EPF_B8G8R8, EPF_R8G8B8A8, rgb);
    EXPECT_EQ(std::memcmp(rgb, "\x02\x01\x00\x09", 4), 0);
    // A luminance destination takes only the red channel.
    uint8_t lum[4] = {9, 9, 9, 9};
    computeComponentMap(EPF_B8G8R8, EPF_L8, lum);
    EXPECT_EQ(std::memcmp(lum, "\x02\x09\x09\x09", 4), 0);
}

}  // namespace
}  // namespace vertix::video
