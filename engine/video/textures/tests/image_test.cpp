// Images: sizes from the pixel format and single-pixel reads and writes.
#include "vertix/video/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {
namespace {

TEST(Image, PixelsRoundTripInEveryFormatWithARule) {
    struct Case {
        uint32_t format;
        SColor written;
        SColor read;
    };
    const Case cases[] = {
        {EPF_R8G8B8A8, SColor(10, 20, 30, 40), SColor(10, 20, 30, 40)},
        {EPF_B8G8R8A8, SColor(10, 20, 30, 40), SColor(10, 20, 30, 40)},
        {EPF_A8R8G8B8, SColor(10, 20, 30, 40), SColor(10, 20, 30, 40)},
        {EPF_R8G8B8, SColor(10, 20, 30, 40), SColor(10, 20, 30, 255)},
        {EPF_A8, SColor(10, 20, 30, 40), SColor(0, 0, 0, 40)},
        // The top bits survive and widen back: 0xFF stays 0xFF, 0x84 -> 0x84.
        {EPF_R5G6B5, SColor(0xFF, 0x84, 0x00, 7), SColor(0xFF, 0x86, 0x00, 255)},
        {EPF_A1R5G5B5, SColor(0xFF, 0x00, 0xFF, 0x80), SColor(0xFF, 0x00, 0xFF, 255)},
        // No rule: writes are ignored and reads answer 0.
        {EPF_L8, SColor(10, 20, 30, 40), SColor(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Ref<CImage> image(new CImage(c.format, {3, 2}));
        EXPECT_EQ(image->getPitch(), pixel_format::computePitch(c.format, 3));
        EXPECT_EQ(image->getDataSize(), image->getPitch() * 2);
        image->setPixel(2, 1, c.written);
        EXPECT_EQ(image->getPixel(2, 1), c.read);
    }
}

TEST(Image, AccessOutsideTheImageIsIgnored) {
    Ref<CImage> image(new CImage(EPF_R8G8B8A8, {2, 2}));
    image->setPixel(2, 0, SColor(0xFFFFFFFFu));
    image->setPixel(0, 2, SColor(0xFFFFFFFFu));
    EXPECT_EQ(image->getPixel(2, 0), SColor(0));
    for (uint32_t i = 0; i < image->getDataSize(); ++i) {
        EXPECT_EQ(image->getData()[i], 0) << i;
    }
}

TEST(Image, CopiesOrAdoptsTheCallersPixels) {
    uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Ref<CImage> copy(new CImage(EPF_R8G8B8A8, {2, 1}, pixels, false, false));
    pixels[0] = 99;
    EXPECT_EQ(copy->getPixel(0, 0), SColor(1, 2, 3, 4));
    auto* owned = new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8};
    Ref<CImage> adopted(new CImage(EPF_R8G8B8A8, {2, 1}, owned, true, true));
    EXPECT_EQ(adopted->getData(), owned);
    EXPECT_EQ(adopted->getPixel(1, 0), SColor(5, 6, 7, 8));
}

// Block formats hold a row of blocks per pitch: an image over a DXT block
// copies (and owns) exactly the blocks, not pitch x height bytes.
TEST(Image, ABlockFormatImageHoldsItsBlocksOnly) {
    struct Case {
        uint32_t format, width, height, bytes;
    };
    const Case cases[] = {
        {EPF_COMPRESSED_RGBA_S3TC_DXT1, 16, 16, 128},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, 8, 12, 96},
        {EPF_COMPRESSED_RGBA_S3TC_DXT1, 5, 5, 32},  // partial blocks round up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Exactly the blocks, on the heap: a longer copy reads past them.
        std::unique_ptr<uint8_t[]> blocks(new uint8_t[c.bytes]);
        for (uint32_t i = 0; i < c.bytes; ++i) {
            blocks[i] = uint8_t(i * 7);
        }
        Ref<CImage> image(new CImage(c.format, {c.width, c.height}, blocks.get(), false, false));
        ASSERT_EQ(image->getDataSize(), c.bytes);
        EXPECT_EQ(std::memcmp(image->getData(), blocks.get(), c.bytes), 0);
        Ref<CImage> fresh(new CImage(c.format, {c.width, c.height}));
        EXPECT_EQ(fresh->getDataSize(), c.bytes);
    }
}

// Sizes are computed in 64 bits: an image whose block would pass the
// engine's largest image is empty instead of a wrapped, tiny block that its
// pitch then writes past.
TEST(Image, AnImageBeyondTheLargestBlockIsEmpty) {
    const core::dimension2d<uint32_t> sizes[] = {
        {65536, 65536}, {(1u << 30) + 4, 2}, {1, 1u << 31}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        Ref<CImage> image(new CImage(EPF_R8G8B8A8, size));
        EXPECT_EQ(image->getPixelFormat(), uint32_t(EPF_UNKNOWN));
        EXPECT_EQ(image->getDimension().width, 0u);
        EXPECT_EQ(image->getDataSize(), 0u);
        EXPECT_EQ(image->getData(), nullptr);
        image->setPixel(0, 0, SColor(0xFFFFFFFFu));
        image->fill(SColor(0xFFFFFFFFu));
    }
    EXPECT_EQ(pixel_format::computeImageSize64(EPF_R8G8B8A8, 65536, 65536), uint64_t(1) << 34);
    EXPECT_TRUE(pixel_format::isImageSizeAllowed(EPF_R8G8B8A8, 16384, 16384));
    EXPECT_FALSE(pixel_format::isImageSizeAllowed(EPF_R8G8B8A8, 16384, 16385));
    EXPECT_FALSE(pixel_format::isImageSizeAllowed(EPF_R8G8B8A8, 0, 16));
}

}  // namespace
}  // namespace vertix::video
