/*
 * Checks row layout, pixel addressing and size limits of the three image kinds. The factories
 * return null for a size they refuse, so each accepted image is tested for null before use and
 * then released.
 */
#include "ui/script/image.h"

#include <gtest/gtest.h>

namespace swf {
namespace {

TEST(Image, RgbRowsArePaddedToFourBytes) {
    struct Case {
        int width, pitch;
    };
    // The pitch is width * 3 rounded up to a multiple of 4: 5 gives 15, then 16. Width 0 still
    // yields an image, with pitch 0.
    for (const Case& c : {Case{5, 16}, Case{4, 12}, Case{1, 4}, Case{0, 0}}) {
        ImageRgb* image = ImageRgb::create(c.width, 3);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pitch, c.pitch) << c.width;
        EXPECT_EQ(image->kind, ImageBase::kRgb);
        delete image;
    }
}

TEST(Image, RgbaRowsAndPixels) {
    ImageRgba* image = ImageRgba::create(10, 5);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->row(3) - image->data, 120);
    image->setPixel(2, 3, 1, 2, 3, 4);
    // Pixel 2 starts at byte 2 * 4 = 8, so its four channels fill bytes 8 to 11.
    EXPECT_EQ(image->row(3)[8], 1);
    EXPECT_EQ(image->row(3)[11], 4);
    delete image;
    alignas(ImageRgba) unsigned char storage[sizeof(ImageRgba)];
    ImageRgba* embedded = ImageRgba::createIn(storage, 3, 3);
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->pitch, 12);
    // The image was built in the caller's storage, so its destructor is called directly; delete
    // would try to free stack memory.
    embedded->~ImageRgba();
    EXPECT_EQ(ImageRgba::createIn(storage, 65536, 32768), nullptr);
    ImageAlpha* alpha = ImageAlpha::create(7, 2);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->pitch, 7);
    delete alpha;
}

TEST(Image, EveryKindRefusesASizeThatOverflows) {
    // Each of these would wrap a 31-bit byte count; RGBA 65536 x 32768 also
    // slips past a test of bit 29 of width x height alone.
    struct Case {
        int width, height;
    };
    for (const Case& c :
         {Case{65536, 32768}, Case{46341, 46341}, Case{0x7FFFFFFF, 2}, Case{-1, 4}, Case{4, -1}}) {
        EXPECT_EQ(ImageRgba::create(c.width, c.height), nullptr) << c.width << "x" << c.height;
    }
    // 65536 * 3 * 16384 is 3221225472, above the 31-bit limit, while 0x3FFFFFFF * 3 already
    // exceeds it for a single row.
    for (const Case& c : {Case{65536, 16384}, Case{0x3FFFFFFF, 1}, Case{-3, 1}}) {
        EXPECT_EQ(ImageRgb::create(c.width, c.height), nullptr) << c.width << "x" << c.height;
    }
    for (const Case& c : {Case{65536, 65536}, Case{0x7FFFFFFF, 2}, Case{1, -1}}) {
        EXPECT_EQ(ImageAlpha::create(c.width, c.height), nullptr) << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace swf
