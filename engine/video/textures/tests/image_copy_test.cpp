// Images with levels, converted copies, fills, rectangle copies and scaling.
#include <gtest/gtest.h>

#include <vector>

#include "vertix/video/image.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/pixel_routines.h"

namespace vertix::video {
namespace {

using Size = core::dimension2d<uint32_t>;

TEST(ImageLevels, BlockWithLevelsPointsEachLevelInsideTheBlock) {
    // 8 x 4 R5G6B5: levels of 64, 16, 4 and 2 bytes.
    const uint32_t total = 64 + 16 + 4 + 2;
    // Each level halves both sides at two bytes a pixel: 8 x 4, 4 x 2, 2 x 1, 1 x 1. The levels
    // therefore start at bytes 0, 64, 80 and 84.
    uint8_t* block = new uint8_t[total];
    Ref<CImage> image(new CImage(EPF_R5G6B5, Size(8, 4), block, total, 3, true, true));
    EXPECT_TRUE(image->hasMipMaps());
    // The count leaves out the base image, so level 3 is still valid and level 4 is the first to
    // give null.
    EXPECT_EQ(image->getMipLevelCount(), 3u);
    EXPECT_EQ(image->getLevelData(0), block);
    EXPECT_EQ(image->getLevelData(1), block + 64);
    EXPECT_EQ(image->getLevelData(2), block + 80);
    EXPECT_EQ(image->getLevelData(3), block + 84);
    EXPECT_EQ(image->getLevelData(4), nullptr);
    // A block shorter than its levels hands out no pointer past its end.
    Ref<CImage> shortBlock(new CImage(EPF_R5G6B5, Size(8, 4), block, 70, 3, false, true));
    // Level 1 starts at byte 64, inside the 70 bytes given; level 2 would start at byte 80 and
    // gets null.
    EXPECT_NE(shortBlock->getLevelData(1), nullptr);
    EXPECT_EQ(shortBlock->getLevelData(2), nullptr);
}

TEST(ImageLevels, ConvertedCopyConvertsTheTopAndGetsAFreshChain) {
    Ref<CImage> source(new CImage(EPF_R8G8B8A8, Size(4, 4), nullptr, 0, 0, false, true));
    source->setPixel(1, 2, SColor(255, 0, 0, 255));
    // The trailing () zeroes the block, so the lower levels of this source hold only zeros. Any
    // other value in the copy's levels cannot have been converted from here.
    Ref<CImage> withLevels(
        new CImage(EPF_R8G8B8A8, Size(4, 4), new uint8_t[64 + 16 + 4](), 84, 2, true, true));
    withLevels->setPixel(1, 2, SColor(255, 0, 0, 255));

    Ref<CImage> copy(new CImage(EPF_R5G6B5, withLevels.get()));
    EXPECT_EQ(copy->getPixelFormat(), uint32_t(EPF_R5G6B5));
    EXPECT_EQ(copy->getPixel(1, 2), SColor(255, 0, 0, 255));
    // The source pixel has alpha 0, but R5G6B5 stores no alpha, so it reads back as opaque.
    EXPECT_EQ(copy->getPixel(0, 0), SColor(0, 0, 0, 255));
    // This must stop the test on failure, because the lines below read through the level pointers.
    ASSERT_EQ(copy->getMipLevelCount(), 2u);
    // Level 1 (2 x 2) all 0, level 2 (1 x 1) all 15.
    EXPECT_EQ(std::vector<uint8_t>(copy->getLevelData(1), copy->getLevelData(1) + 8),
              std::vector<uint8_t>(8, 0));
    // The source's level 2 is all zeros, so the 15s show that the copy fills its own levels
    // instead of converting them.
    EXPECT_EQ(std::vector<uint8_t>(copy->getLevelData(2), copy->getLevelData(2) + 2),
              std::vector<uint8_t>(2, 15));

    // A refused pair leaves an empty image.
    Ref<CImage> refused(new CImage(EPF_COMPRESSED_RGB8_ETC, source.get()));
    // The constructor returns no result, so a caller learns of the refusal only from the image's
    // state.
    EXPECT_EQ(refused->getPixelFormat(), uint32_t(EPF_UNKNOWN));
    EXPECT_EQ(refused->getDimension(), Size(0, 0));
    EXPECT_EQ(refused->getDataSize(), 0u);
    EXPECT_EQ(refused->getData(), nullptr);
}

TEST(ImageLevels, ChainOfAWideImageHalvesBothSidesDownToOne) {
    // The base takes 256 * 4 = 1024 bytes. Its eight levels, 128 pixels wide down to 1 and all one
    // pixel high, need 255 * 4 = 1020 bytes, which fit in the other 1024.
    Ref<CImage> base(
        new CImage(EPF_R8G8B8A8, Size(256, 1), new uint8_t[1024 + 1024](), 2048, 8, true, true));
    Ref<CImage> copy(new CImage(EPF_A8R8G8B8, base.get()));
    EXPECT_EQ(copy->getMipLevelCount(), 8u);
    EXPECT_NE(copy->getLevelData(8), nullptr);
    // Level n is filled with 15 * (n - 1): 0 for level 1, 15 for level 2 and 105 here.
    EXPECT_EQ(copy->getLevelData(8)[0], uint8_t(15 * 7));
}

TEST(ImageFill, FillsWordsOfTheFormatsWithARuleOnly) {
    Ref<CImage> rgb(new CImage(EPF_R8G8B8, Size(3, 1), nullptr, false, true));
    // R8G8B8 has no fill rule, so the call leaves the zeroed pixels alone.
    rgb->fill(SColor(1, 2, 3, 4));
    EXPECT_EQ(std::vector<uint8_t>(rgb->getData(), rgb->getData() + 9), std::vector<uint8_t>(9, 0));

    // 3 x 1 R5G6B5: 6 bytes, one whole word and two bytes left as they were.
    Ref<CImage> r565(new CImage(EPF_R5G6B5, Size(3, 1), nullptr, false, true));
    // One 32-bit word covers two pixels of this format, so the colour has to be in both halves of
    // the word. Pixels 0 and 1 check one half each.
    r565->fill(SColor(255, 0, 0, 255));
    EXPECT_EQ(r565->getPixel(0, 0), SColor(255, 0, 0, 255));
    EXPECT_EQ(r565->getPixel(1, 0), SColor(255, 0, 0, 255));
    EXPECT_EQ(r565->getPixel(2, 0), SColor(0, 0, 0, 255));

    Ref<CImage> argb(new CImage(EPF_A8R8G8B8, Size(2, 2), nullptr, false, true));
    argb->fill(SColor(10, 20, 30, 40));
    EXPECT_EQ(argb->getPixel(1, 1), SColor(10, 20, 30, 40));
}

TEST(ImageCopyTo, ClipsThePositionAndConvertsIntoTheTarget) {
    Ref<CImage> source(new CImage(EPF_R8G8B8A8, Size(20, 4), nullptr, false, true));
    // Red is ten times the column, so a red value in the target tells which source column it came
    // from.
    for (uint32_t x = 0; x < 20; ++x) {
        source->setPixel(x, 0, SColor(x * 10, 0, 0, 255));
    }
    Ref<CImage> target(new CImage(EPF_R5G6B5, Size(8, 4), nullptr, false, true));
    // Ten pixels left of the clip: writing starts at the clip's edge and
    // reads from ten pixels further right.
    const core::rect<int32_t> clip(2, 0, 8, 4);
    source->copyTo(target.get(), core::vector2d<int32_t>(-8, 0), core::rect<int32_t>(0, 0, 20, 1),
                   &clip);
    EXPECT_EQ(target->getPixel(1, 0), SColor(0, 0, 0, 255));
    // Target column 2 reads source column 2 + 8 = 10, red 100. Five bits keep 100 >> 3 = 12, and
    // widening repeats the top bits below: 96 | 3 = 99.
    EXPECT_EQ(target->getPixel(2, 0).getRed(), (100u >> 3 << 3) | (100u >> 5));
    EXPECT_EQ(target->getPixel(7, 0).getRed(), (150u >> 3 << 3) | (150u >> 5));

    // Rectangles reaching past either image copy only what lies inside.
    Ref<CImage> small(new CImage(EPF_R8G8B8A8, Size(2, 2), nullptr, false, true));
    small->fill(SColor(1, 2, 3, 4));
    Ref<CImage> into(new CImage(EPF_R8G8B8A8, Size(3, 3), nullptr, false, true));
    // Cutting the source rectangle at -1 moves the destination by the same one pixel, so the 2 x 2
    // image lands on (1, 1) to (2, 2) and row 0 and column 0 stay untouched.
    small->copyTo(into.get(), core::vector2d<int32_t>(0, 0), core::rect<int32_t>(-1, -1, 50, 50));
    EXPECT_EQ(into->getPixel(1, 1), SColor(1, 2, 3, 4));
    EXPECT_EQ(into->getPixel(2, 2), SColor(1, 2, 3, 4));
    EXPECT_EQ(into->getPixel(0, 0), SColor(0));
    // Position 4 lies to the right of the three-pixel-wide target, so nothing is left to copy.
    small->copyTo(into.get(), core::vector2d<int32_t>(4, 0), core::rect<int32_t>(0, 0, 2, 2));
    EXPECT_EQ(into->getPixel(2, 0), SColor(0));
    // Level beyond the target's levels: nothing happens.
    small->copyTo(into.get(), core::vector2d<int32_t>(0, 0), core::rect<int32_t>(0, 0, 2, 2),
                  nullptr, 1);
    // A copy that fell back to the base level would have coloured this pixel.
    EXPECT_EQ(into->getPixel(0, 0), SColor(0));
}

TEST(ImageCopyTo, PVRTCBlocksMoveBetweenSwizzledPlaces) {
    // 16 x 16 4-bit PVRTC: a 4 x 4 grid of 8-byte blocks, block n holding n.
    const uint32_t bytes = 16 * 8;
    uint8_t* blocks = new uint8_t[bytes];
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t r = 0; r < 4; ++r) {
            // Blocks are stored in swizzled order, not row by row, so a block's byte offset has to
            // come from its column and row through getSwizzledIndex.
            const uint32_t at = getSwizzledIndex(4, 4, c, r) * 8;
            for (int i = 0; i < 8; ++i) {
                blocks[at + i] = uint8_t(r * 4 + c);
            }
        }
    }
    Ref<CImage> source(
        new CImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, Size(16, 16), blocks, bytes, 0, true, true));
    Ref<CImage> target(
        new CImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, Size(16, 16), nullptr, bytes, 0, false, true));
    // Pixels (5, 1)-(7, 3) round out to block (1, 0) alone; it goes to block (2, 1).
    source->copyTo(target.get(), core::vector2d<int32_t>(8, 4), core::rect<int32_t>(5, 1, 7, 3));
    const uint8_t* t = target->getData();
    EXPECT_EQ(t[getSwizzledIndex(4, 4, 2, 1) * 8], 1);
    // Block 1 holds 1 in all eight bytes, and the target starts as zeros. A second block with a
    // non-zero number would raise the count to 16.
    int written = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        written += t[i] != 0;
    }
    EXPECT_EQ(written, 8);
}

TEST(ImageScaling, AveragesDownAndRepeatsUp) {
    Ref<CImage> big(new CImage(EPF_R8G8B8A8, Size(4, 4), nullptr, false, true));
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // Red differs in every pixel, so averaging the wrong 2 x 2 group changes the result.
            // Alpha is constant and has to come through unchanged.
            big->setPixel(x, y, SColor(x * 10 + y, 255 - x, y * 3, 200));
        }
    }
    // The output rows are packed without padding, so target pixel (1, 0) starts at byte 4.
    uint8_t out[2 * 2 * 4];
    big->copyToScaling(out, 2, 2, EPF_R8G8B8A8);
    // Target (1, 0) averages x 2..3, y 0..1: red (20+21+30+31)/4 = 25.5 -> 25.
    EXPECT_EQ(out[4], 25);
    EXPECT_EQ(out[5], (253 + 253 + 252 + 252) / 4);
    EXPECT_EQ(out[7], 200);

    Ref<CImage> tiny(new CImage(EPF_R8G8B8A8, Size(2, 2), nullptr, false, true));
    // All sixteen channel values differ, so a swapped pixel or channel shows up in the comparison.
    tiny->setPixel(0, 0, SColor(1, 2, 3, 4));
    tiny->setPixel(1, 0, SColor(5, 6, 7, 8));
    tiny->setPixel(0, 1, SColor(9, 10, 11, 12));
    tiny->setPixel(1, 1, SColor(13, 14, 15, 16));
    Ref<CImage> up(new CImage(EPF_R5G6B5, Size(4, 4), nullptr, false, true));
    Ref<CImage> upRGBA(new CImage(EPF_R8G8B8A8, Size(4, 4), nullptr, false, true));
    tiny->copyToScaling(upRGBA.get());
    tiny->copyToScaling(up.get());
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // Doubling the size repeats each source pixel in a 2 x 2 square without blending:
            // target (3, 2) takes source (1, 1).
            EXPECT_EQ(upRGBA->getPixel(x, y), tiny->getPixel(x / 2, y / 2));
        }
    }
    // The same scaling also converts to the target's format: red 13 keeps 13 >> 3 = 1 and reads
    // back as 8.
    EXPECT_EQ(up->getPixel(3, 3).getRed(), (13u >> 3 << 3) | (13u >> 5));
}

}  // namespace
}  // namespace vertix::video
