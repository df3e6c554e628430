// Filter lists read from placements, and the alpha blur the glyph cache
// draws blurred text with.
#include "ui/display/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kqtools/filter_writer.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/swf_file.h"

namespace swf {
namespace {

// Reads a FILTERLIST from bytes; `whole` tells whether it fit.
SwfArray<FilterRecord> readList(const std::vector<uint8_t>& bytes, bool* whole = nullptr,
                                int32_t* endPosition = nullptr) {
    std::unique_ptr<SwfFile> file(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
    SwfStream stream(file.get(), static_cast<int32_t>(bytes.size()), false);
    SwfArray<FilterRecord> out;
    const bool ok = readFilterList(stream, out);
    if (whole != nullptr) {
        *whole = ok;
    }
    if (endPosition != nullptr) {
        *endPosition = stream.position();
    }
    return out;
}

std::vector<uint8_t> written(const std::vector<kqtools::SwfFilter>& filters) {
    kqtools::SwfBitWriter w;
    kqtools::writeFilterList(w, filters);
    return w.out();
}

kqtools::SwfFilter blur(double x, double y, uint8_t passes) {
    kqtools::SwfFilter f;
    f.id = 1;
    f.blurX = x;
    f.blurY = y;
    f.passes = passes;
    return f;
}

// Typed by hand from the format: a drop shadow whose FIXED8 strength is the
// byte pair 0x80 0x01, then a blur. The reader must land on the blur.
TEST(FilterList, DropShadowStrengthBytesThenBlur) {
    const std::vector<uint8_t> bytes = {
        2,                                        // two filters
        0,                                        // drop shadow
        0x11,   0x22, 0x33, 0x44,                 // r g b a
        0,      0,    4,    0,    0, 0,    2, 0,  // blur x 4, y 2
        0,      0x80, 0,    0,    0, 0,    3, 0,  // angle 0.5, distance 3
        0x80,   0x01, 0x02,                       // f, i k c p, g
        1,                                        // blur
        0,      0,    5,    0,    0, 0x80, 6, 0,  // blur x 5, y 6.5
        3 << 3,                                   // passes 3
    };
    bool whole = false;
    int32_t end = 0;
    const SwfArray<FilterRecord> list = readList(bytes, &whole, &end);
    ASSERT_TRUE(whole);
    EXPECT_EQ(end, static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(list.size(), 2);
    const FilterRecord& shadow = list[0];
    EXPECT_EQ(shadow.type, kFilterDropShadow);
    EXPECT_FLOAT_EQ(shadow.strength, 128.0f / 255.0f + 1.0f);
    EXPECT_EQ(shadow.color[0], 0x33);  // blue first
    EXPECT_EQ(shadow.color[1], 0x22);
    EXPECT_EQ(shadow.color[2], 0x11);
    EXPECT_EQ(shadow.color[3], 0x44);
    EXPECT_FLOAT_EQ(shadow.blurX, 4);
    EXPECT_FLOAT_EQ(shadow.blurY, 2);
    EXPECT_FLOAT_EQ(shadow.angle, 0.5f);
    EXPECT_FLOAT_EQ(shadow.distance, 3);
    EXPECT_EQ(shadow.passes, 2);
    EXPECT_EQ(shadow.inner, 0);
    const FilterRecord& b = list[1];
    EXPECT_EQ(b.type, kFilterBlur);
    EXPECT_FLOAT_EQ(b.blurX, 5);
    EXPECT_FLOAT_EQ(b.blurY, 6.5f);
    EXPECT_EQ(b.passes, 3);
}

// Every skipped kind is skipped whole, and an id above 7 has no body: the
// blur after each is read in its place.
TEST(FilterList, SkippedKindsLeaveTheNextFilterInPlace) {
    kqtools::SwfFilter bevel;
    bevel.id = 3;
    kqtools::SwfFilter gradientGlow;
    gradientGlow.id = 4;
    gradientGlow.gradientRatios = {0, 128, 255};
    gradientGlow.gradientRgba = std::vector<uint8_t>(12, 0x7F);
    kqtools::SwfFilter convolution;
    convolution.id = 5;
    convolution.matrixX = 3;
    convolution.matrixY = 2;
    convolution.matrix = {1, 2, 3, 4, 5, 6};
    kqtools::SwfFilter gradientBevel = gradientGlow;
    gradientBevel.id = 7;
    kqtools::SwfFilter unknown;
    unknown.id = 9;
    for (const kqtools::SwfFilter& skipped :
         {bevel, gradientGlow, convolution, gradientBevel, unknown}) {
        SCOPED_TRACE(skipped.id);
        bool whole = false;
        const SwfArray<FilterRecord> list = readList(written({skipped, blur(7, 8, 2)}), &whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].type, kFilterBlur);
        EXPECT_FLOAT_EQ(list[0].blurX, 7);
        EXPECT_FLOAT_EQ(list[0].blurY, 8);
        EXPECT_EQ(list[0].passes, 2);
    }
}

TEST(FilterList, GlowFlagsAndColourMatrixColumns) {
    kqtools::SwfFilter glow;
    glow.id = 2;
    glow.rgba[0] = 0xFF;
    glow.strength = 2;
    glow.knockout = true;
    glow.inner = true;
    glow.passes = 3;
    kqtools::SwfFilter matrix;
    matrix.id = 6;
    for (int i = 0; i < 20; ++i) {
        matrix.colorMatrix[i] = static_cast<float>(i);
    }
    matrix.colorMatrix[4] = 255;  // the red row's offset
    const SwfArray<FilterRecord> list = readList(written({glow, matrix}));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].type, kFilterGlow);
    EXPECT_EQ(list[0].color[2], 0xFF);
    EXPECT_FLOAT_EQ(list[0].strength, 2);
    EXPECT_EQ(list[0].inner, 1);
    EXPECT_EQ(list[0].knockout, 1);
    EXPECT_EQ(list[0].compositeSource, 0);
    EXPECT_EQ(list[0].passes, 1);  // a glow always has one pass
    const FilterRecord& m = list[1];
    EXPECT_EQ(m.type, kFilterColorMatrix);
    EXPECT_FLOAT_EQ(m.colorMatrix[4][0], 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(m.colorMatrix[1][0], 1);   // red output from green input
    EXPECT_FLOAT_EQ(m.colorMatrix[0][1], 5);   // green output from red input
    EXPECT_FLOAT_EQ(m.colorMatrix[3][3], 18);  // alpha from alpha
    EXPECT_FLOAT_EQ(m.colorMatrix[4][3], 19.0f / 256.0f);
}

// A list cut short keeps what came before and says so; a convolution that
// claims a matrix larger than the data is refused, not skipped past the
// end.
TEST(FilterList, TruncatedListsKeepTheFiltersBefore) {
    std::vector<uint8_t> bytes = written({blur(1, 1, 1), blur(2, 2, 1)});
    bytes.resize(bytes.size() - 3);
    bool whole = true;
    SwfArray<FilterRecord> list = readList(bytes, &whole);
    EXPECT_FALSE(whole);
    ASSERT_EQ(list.size(), 1);
    EXPECT_FLOAT_EQ(list[0].blurX, 1);

    const std::vector<uint8_t> huge = {2, 1, 0, 0, 1, 0, 0, 0, 1, 0, 8, 5, 255, 255};
    list = readList(huge, &whole);
    EXPECT_FALSE(whole);
    EXPECT_EQ(list.size(), 1);
}

TEST(FilterList, AppendGrowsByHalfAndFixedStorageStaysBounded) {
    SwfArray<FilterRecord> list;
    FilterRecord r;
    for (int i = 0; i < 5; ++i) {
        r.type = i;
        EXPECT_TRUE(appendFilter(list, r));
    }
    EXPECT_EQ(list.size(), 5);
    EXPECT_EQ(list[4].type, 4);
    EXPECT_GE(list.capacity(), 5);

    FilterRecord storage[1];
    SwfArray<FilterRecord> fixed;
    fixed.setFixedBuffer(storage, 1);
    bool whole = false;
    readList(written({blur(1, 1, 1), blur(2, 2, 1)}), &whole);
    EXPECT_TRUE(appendFilter(fixed, r));
    EXPECT_FALSE(appendFilter(fixed, r));
    EXPECT_EQ(fixed.size(), 1);
}

// --- The blur ---

struct Image {
    int32_t width, height, stride;
    std::vector<uint8_t> pixels;
    Image(int32_t w, int32_t h, int32_t s, uint8_t fill = 0)
        : width(w), height(h), stride(s), pixels(static_cast<size_t>(s) * h, fill) {}
    ImageRegion region(int32_t x = 0, int32_t y = 0) {
        return ImageRegion{pixels.data(), x, y, width, height, stride, 1, pixels.size()};
    }
    uint8_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
};

FilterRecord radii(float x, float y) {
    FilterRecord f;
    f.type = kFilterBlur;
    f.blurX = x;
    f.blurY = y;
    return f;
}

TEST(AlphaBlur, RadiusOneWeightsAndEdgeTaps) {
    float w[3];
    blurKernel(1, w);
    const double e = std::exp(-2.0);
    const double sum = 1 + 2 * e;
    EXPECT_NEAR(w[0], e / sum, 1e-6);
    EXPECT_NEAR(w[1], 1 / sum, 1e-6);
    EXPECT_NEAR(w[2], e / sum, 1e-6);

    // One row: the left edge sums only its own tap and its right
    // neighbour's, not renormalised.
    Image src(4, 1, 4), dst(4, 1, 4);
    src.pixels = {200, 100, 0, 0};
    const FilterRecord f = radii(1, 0);
    BlurJob job{&f, src.region(), dst.region()};
    ASSERT_TRUE(blurImage(job));
    EXPECT_EQ(job.destination.pixels, dst.pixels.data());
    EXPECT_EQ(dst.at(0, 0), static_cast<int>(200 / sum + 100 * e / sum));
    EXPECT_EQ(dst.at(1, 0), static_cast<int>(200 * e / sum + 100 / sum));
    EXPECT_EQ(dst.at(2, 0), static_cast<int>(100 * e / sum));
    EXPECT_EQ(dst.at(3, 0), 0);
}

// Two passes work in place by swapping: the result lands back in the
// source's buffer and the destination describes it. A column blur of a
// single lit pixel is the horizontal profile turned.
TEST(AlphaBlur, BothPassesEndInTheDescribedRegion) {
    Image src(5, 5, 8), dst(5, 5, 8);
    src.pixels[2 * 8 + 2] = 255;
    const FilterRecord f = radii(2, 2);
    BlurJob job{&f, src.region(), dst.region()};
    ASSERT_TRUE(blurImage(job));
    EXPECT_EQ(job.destination.pixels, src.pixels.data());
    EXPECT_EQ(job.source.pixels, dst.pixels.data());
    EXPECT_GT(src.at(2, 2), src.at(1, 2));
    EXPECT_EQ(src.at(1, 2), src.at(2, 1));
    EXPECT_EQ(src.at(1, 1), src.at(3, 3));
    EXPECT_EQ(src.at(0, 0), src.at(4, 4));
    EXPECT_LE(src.at(2, 2), 255);
}

// No positive radius: the regions trade places and no pixel changes. A
// radius in (0, 1) truncates to 0; it blurs nothing instead of building a
// kernel with a sigma of 0 (which gave NaN weights), and the result is
// the untouched source rather than the other buffer's old bytes.
TEST(AlphaBlur, RadiiBelowOneBlurNothing) {
    for (const FilterRecord& f : {radii(0, 0), radii(0.5f, 0.99f), radii(0.75f, 0)}) {
        SCOPED_TRACE(f.blurX);
        Image src(3, 2, 3), dst(3, 2, 3, 0xEE);
        src.pixels = {10, 200, 30, 40, 50, 60};
        const std::vector<uint8_t> before = src.pixels;
        BlurJob job{&f, src.region(), dst.region()};
        ASSERT_TRUE(blurImage(job));
        EXPECT_EQ(job.destination.pixels, src.pixels.data());
        EXPECT_EQ(job.source.pixels, dst.pixels.data());
        EXPECT_EQ(src.pixels, before);
        EXPECT_EQ(dst.pixels, std::vector<uint8_t>(6, 0xEE));
    }
}

// Regions outside their buffers are refused before any byte is written;
// sizes are checked in 64 bits.
TEST(AlphaBlur, RegionsOutsideTheirBuffersAreRefused) {
    Image src(4, 4, 4), dst(4, 4, 4, 7);
    const FilterRecord f = radii(3, 3);
    struct Case {
        const char* what;
        ImageRegion source;
        ImageRegion destination;
    } cases[] = {
        {"row past stride", ImageRegion{src.pixels.data(), 1, 0, 4, 4, 4, 1, 16}, dst.region()},
        {"rows past end", ImageRegion{src.pixels.data(), 0, 1, 4, 4, 4, 1, 16}, dst.region()},
        {"destination short", src.region(), ImageRegion{dst.pixels.data(), 0, 0, 4, 4, 4, 1, 15}},
        {"huge stride", ImageRegion{src.pixels.data(), 0, 0, 4, 4, 0x7FFFFFFF, 1, 16},
         dst.region()},
        {"two bytes a pixel", ImageRegion{src.pixels.data(), 0, 0, 2, 4, 4, 2, 16}, dst.region()},
        {"negative width", ImageRegion{src.pixels.data(), 0, 0, -4, 4, 4, 1, 16}, dst.region()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlurJob job{&f, c.source, c.destination};
        EXPECT_FALSE(blurImage(job));
        EXPECT_EQ(dst.pixels, std::vector<uint8_t>(16, 7));
    }
}

TEST(AlphaBlur, CopyRegionMovesRowsToTheDestinationsPlace) {
    Image src(2, 2, 3), dst(4, 4, 4);
    src.pixels = {1, 2, 9, 3, 4, 9};
    ASSERT_TRUE(copyImageRegion(src.region(), dst.region(1, 2)));
    EXPECT_EQ(dst.at(1, 2), 1);
    EXPECT_EQ(dst.at(2, 2), 2);
    EXPECT_EQ(dst.at(1, 3), 3);
    EXPECT_EQ(dst.at(2, 3), 4);
    EXPECT_EQ(dst.at(3, 3), 0);
    EXPECT_FALSE(copyImageRegion(src.region(), dst.region(3, 3)));
}

}  // namespace
}  // namespace swf
