// Texel decoding of every channel order and type, the addressing transforms,
// and the image the samplers see over an engine texture.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "vertix/opencl/sampler.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/pixel_format.h"

namespace vertix::opencl::cpp {
namespace {

// Describes the bytes without copying them, so the vector has to outlive the returned texture. The
// defaults describe a single texel.
STexture over(const std::vector<uint8_t>& bytes, int32_t order, int32_t type, uint32_t w = 1,
              uint32_t h = 1, uint32_t d = 1) {
    STexture t;
    t.data = bytes.data();
    t.width = w;
    t.height = h;
    t.depth = d;
    t.channelOrder = order;
    t.channelType = type;
    return t;
}

// The bytes of one texel in memory order, and the four channels expected after the defaults are
// filled in.
struct FloatFetchCase {
    int32_t order;
    int32_t type;
    std::vector<uint8_t> bytes;
    float expected[4];
};

TEST(OpenCLTexelFetch, FloatFetchDecodesEachOrderAndType) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    (void)nan;
    // Multi-byte values are given low byte first. {0x00, 0xF8} is 0xF800, whose top five bits fill
    // the third channel. {0xE0, 0x83} is 0x83E0: bits 5 to 9 are full and the top bit is ignored,
    // as are the top two bits of the 10-10-10 case.
    const FloatFetchCase cases[] = {
        {ECO_RGBA, ECT_UNORM_INT8, {255, 128, 0, 64}, {1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f}},
        {ECO_LUMINANCE, ECT_UNORM_INT8, {51}, {0.2f, 0.2f, 0.2f, 1.0f}},
        {ECO_INTENSITY, ECT_UNORM_INT8, {51}, {0.2f, 0.2f, 0.2f, 0.2f}},
        {ECO_A, ECT_UNORM_INT8, {255}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {ECO_RG, ECT_UNORM_INT8, {0, 255}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {ECO_RA, ECT_UNORM_INT8, {255, 0}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {ECO_BGRA, ECT_UNSIGNED_INT8, {10, 20, 30, 40}, {30, 20, 10, 40}},
        {ECO_ARGB, ECT_UNSIGNED_INT8, {10, 20, 30, 40}, {20, 30, 40, 10}},
        {ECO_RGBx, ECT_UNSIGNED_INT8, {1, 2, 3}, {1, 2, 3, 1}},
        // Signed normalised values are read as unsigned and shifted.
        {ECO_RGB, ECT_SNORM_INT8, {0x00, 0x80, 0xFF}, {-1.0f, 0.0f, 0.9921875f, 1.0f}},
        {ECO_RG, ECT_SNORM_INT16, {0, 0, 0xFF, 0x7F}, {-1.0f, 0.0f, 0.0f, 1.0f}},
        {ECO_R, ECT_SNORM_INT16, {0xFF, 0xFF}, {65535.0f / 32767.0f - 1.0f, 0, 0, 1}},
        {ECO_R, ECT_UNORM_INT16, {0xFF, 0xFF}, {1.0f, 0, 0, 1}},
        {ECO_R, ECT_SIGNED_INT8, {0xFF}, {-1.0f, 0, 0, 1}},
        {ECO_R, ECT_SIGNED_INT16, {0x00, 0x80}, {-32768.0f, 0, 0, 1}},
        {ECO_R, ECT_SIGNED_INT32, {0xFE, 0xFF, 0xFF, 0xFF}, {-2.0f, 0, 0, 1}},
        {ECO_R, ECT_UNSIGNED_INT16, {0xFF, 0xFF}, {65535.0f, 0, 0, 1}},
        {ECO_R, ECT_UNSIGNED_INT32, {0, 0, 0, 0x80}, {2147483648.0f, 0, 0, 1}},
        // Red in the low bits; the packed types ignore the order.
        {ECO_BGRA, ECT_UNORM_SHORT_565, {0x00, 0xF8}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {ECO_A, ECT_UNORM_SHORT_565, {0x1F, 0x00}, {1.0f, 0.0f, 0.0f, 1.0f}},
        {ECO_RGBA, ECT_UNORM_SHORT_555, {0xE0, 0x83}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {ECO_RGBA, ECT_UNORM_INT_101010, {0xFF, 0x03, 0, 0xC0}, {0.9990234375f, 0, 0, 1}},
        {ECO_R, ECT_HALF_FLOAT, {0x00, 0x3C}, {1.0f, 0, 0, 1}},
        {ECO_RG, ECT_HALF_FLOAT, {0x01, 0x00, 0x00, 0xC0}, {5.9604644775390625e-8f, -2.0f, 0, 1}},
        {ECO_R, ECT_FLOAT, {0x00, 0x00, 0xC0, 0x3F}, {1.5f, 0, 0, 1}},
        // An unknown type zeroes the named channels; an unknown order writes
        // only the defaults.
        {ECO_RG, 0x10DF, {9, 9}, {0, 0, 0, 1}},
        {ECO_INTENSITY, -1, {9}, {0, 0, 0, 0}},
        {-1, ECT_UNORM_INT8, {9, 9, 9, 9}, {0, 0, 0, 1}},
    };
    for (const FloatFetchCase& c : cases) {
        const STexture t = over(c.bytes, c.order, c.type);
        // The fourth coordinate must be ignored; using 99 as an index would lead far outside the
        // one texel.
        const int32_t at[4] = {0, 0, 0, 99};
        // Filled with a value that no case expects, so a channel left unwritten shows up.
        float out[4] = {7, 7, 7, 7};
        // The float fetch returns 1 even for an unknown order or type, since it writes a result
        // then too.
        EXPECT_EQ(fetchTexelf(&t, at, out), 1);
        for (int ch = 0; ch < 4; ++ch) {
            // Compared exactly and not within a tolerance, so a different order of scaling that
            // rounds otherwise fails here.
            EXPECT_EQ(out[ch], c.expected[ch])
                << std::hex << c.order << " " << c.type << " channel " << ch;
        }
    }
}

TEST(OpenCLTexelFetch, HalfFloatsWidenExactlyIncludingInfinityAndNaN) {
    // Low byte first, these are 0x7C00, 0xFC00, 0x7E01 and 0x7BFF: both infinities, a NaN, and the
    // largest finite half, (1 + 1023/1024) * 2^15 = 65504.
    const std::vector<uint8_t> bytes = {0x00, 0x7C, 0x00, 0xFC, 0x01, 0x7E, 0xFF, 0x7B};
    const STexture t = over(bytes, ECO_RGBA, ECT_HALF_FLOAT);
    const int32_t at[4] = {};
    float out[4];
    fetchTexelf(&t, at, out);
    EXPECT_EQ(out[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(out[1], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_EQ(out[3], 65504.0f);
}

TEST(OpenCLTexelFetch, IntegerFetchesWriteOnlyTheNamedChannelsOfTheirTypes) {
    // The same four bytes are read under several orders and types below; the two-channel orders
    // use the first two.
    const std::vector<uint8_t> bytes = {0xFF, 0x80, 10, 40};
    const int32_t at[4] = {};
    {
        const STexture t = over(bytes, ECO_RG, ECT_SIGNED_INT8);
        // The 7s show what was not written. Unlike the float fetch, the integer ones fill in no
        // defaults, so whoever calls them has to set the remaining channels.
        int32_t out[4] = {7, 7, 7, 7};
        EXPECT_EQ(fetchTexeli(&t, at, out), 1);
        EXPECT_EQ(out[0], -1);
        EXPECT_EQ(out[1], -128);
        EXPECT_EQ(out[2], 7);
        EXPECT_EQ(out[3], 7);
        uint32_t untouched[4] = {7, 7, 7, 7};
        // A signed type is not served to the unsigned fetch: it returns 0 and leaves the array as
        // it was.
        EXPECT_EQ(fetchTexelui(&t, at, untouched), 0);
        EXPECT_EQ(untouched[0], 7u);
    }
    {
        const STexture t = over(bytes, ECO_ARGB, ECT_UNSIGNED_INT8);
        uint32_t out[4] = {};
        EXPECT_EQ(fetchTexelui(&t, at, out), 1);
        // Alpha is stored first, so red is the second byte and 0xFF ends in the fourth channel.
        EXPECT_EQ(out[0], 0x80u);
        EXPECT_EQ(out[1], 10u);
        EXPECT_EQ(out[2], 40u);
        EXPECT_EQ(out[3], 0xFFu);
    }
    {
        const STexture t = over(bytes, ECO_RGBA, ECT_UNORM_INT8);
        int32_t out[4] = {7, 7, 7, 7};
        EXPECT_EQ(fetchTexeli(&t, at, out), 0);
        EXPECT_EQ(out[0], 7);
        const STexture unknownType = over(bytes, ECO_RA, -1);
        // An unknown type counts as handled: the fetch returns 1 and zeroes the channels ECO_RA
        // names, the first and the fourth. The second still holds its 7.
        EXPECT_EQ(fetchTexeli(&unknownType, at, out), 1);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 7);
        EXPECT_EQ(out[3], 0);
    }
}

TEST(OpenCLTexelFetch, TexelsLieRowAfterRowAndSliceAfterSlice) {
    // 3 x 2 x 2 RGBA half floats: texel (x, y, z) starts 8 (x + 3 (y + 2 z)) in.
    std::vector<uint8_t> bytes(3 * 2 * 2 * 8, 0);
    const uint32_t x = 2, y = 1, z = 1;
    // 8 * (2 + 3 * (1 + 2)) = 88, the start of the last of the twelve texels.
    const size_t at = 8 * (x + 3 * (y + 2 * z));
    // Sets the high byte of the first half float, making it 0x3C00. Offset 7 below is the high
    // byte of the fourth, making it 0x4000.
    bytes[at + 1] = 0x3C;  // red 1.0
    bytes[at + 7] = 0x40;  // alpha 2.0
    const STexture t = over(bytes, ECO_RGBA, ECT_HALF_FLOAT, 3, 2, 2);
    const int32_t coord[4] = {int32_t(x), int32_t(y), int32_t(z), 0};
    float out[4];
    fetchTexelf(&t, coord, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[3], 2.0f);
    // The texel just before, at offset 80, is still zero. A stride that is too small or too large
    // would not find both texels right.
    const int32_t before[4] = {1, 1, 1, 0};
    fetchTexelf(&t, before, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(getTexelSize(ECO_RGBA, ECT_HALF_FLOAT), 8u);
    // ECO_RGBx stores three channels, the x taking no byte of its own.
    EXPECT_EQ(getTexelSize(ECO_RGBx, ECT_UNORM_INT8), 3u);
    // A packed type sets the size by itself, however many channels the order has.
    EXPECT_EQ(getTexelSize(ECO_RGBA, ECT_UNORM_SHORT_555), 2u);
    EXPECT_EQ(getTexelSize(ECO_R, ECT_UNORM_INT_101010), 4u);
    // An unknown order has no channel count, so the size is 0 even for a known type.
    EXPECT_EQ(getTexelSize(-1, ECT_FLOAT), 0u);
}

TEST(OpenCLAddressing, TransformsFollowTheirRules) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in;
        float repeat, mirror, clamp;
    } cases[] = {
        {-0.25f, 0.75f, 0.25f, 0.0f}, {2.25f, 0.25f, 0.25f, 1.0f}, {1.25f, 0.25f, 0.75f, 1.0f},
        {-1.25f, 0.75f, 0.75f, 0.0f}, {2.0f, 0.0f, 0.0f, 1.0f},    {3.0f, 0.0f, 1.0f, 1.0f},
        {-0.5f, 0.5f, 0.5f, 0.0f},    {1.5f, 0.5f, 0.5f, 1.0f},    {inf, 0.0f, nan, 1.0f},
        {-inf, 0.0f, nan, 0.0f},      {nan, nan, nan, 0.0f},
    };
    for (const auto& c : cases) {
        // The input sits in a different lane of each component, so a transform that mixes up lanes
        // or components fails.
        const SSOAVec4<float> v = {
            {c.in, 0, 0, 0}, {0, c.in, 0, 0}, {0, 0, c.in, 0}, {c.in, 1, 1, 1}};
        const SSOAVec4<float> r = repeatCoords(v), m = mirrorCoords(v), k = clampToUnit(v);
        const SSOAVec2<float> v2 = {{c.in, 0, 0, 0}, {0, 0, 0, c.in}};
        // An expected NaN is met by any NaN. Other values use ==, which takes 0.0 and -0.0 as
        // equal.
        const auto same = [](float a, float b) { return std::isnan(b) ? std::isnan(a) : a == b; };
        EXPECT_TRUE(same(r.x[0], c.repeat)) << c.in << " repeat " << r.x[0];
        EXPECT_TRUE(same(r.z[2], c.repeat)) << c.in;
        EXPECT_TRUE(same(repeatCoords(v2).y[3], c.repeat)) << c.in;
        EXPECT_TRUE(same(m.y[1], c.mirror)) << c.in << " mirror " << m.y[1];
        EXPECT_TRUE(same(mirrorCoords(v2).x[0], c.mirror)) << c.in;
        EXPECT_TRUE(same(k.x[0], c.clamp)) << c.in << " clamp " << k.x[0];
        EXPECT_TRUE(same(clampToUnit(v2).y[3], c.clamp)) << c.in;
        // The clamp clears the fourth component; the others keep it.
        EXPECT_EQ(k.w[0], 0.0f);
        EXPECT_EQ(k.w[1], 0.0f);
        // The fourth component goes through the transform too: its 1 wraps to 0 under repeat and
        // stays 1 under mirroring.
        EXPECT_EQ(r.w[1], 0.0f);
        EXPECT_EQ(m.w[1], 1.0f);
    }
}

TEST(OpenCLAddressing, IntegerCoordinatesClampToTheTexture) {
    std::vector<uint8_t> bytes(1);
    // The expected values follow from the extents 8, 4 and 2 alone, so one byte stands behind the
    // whole texture.
    const STexture t = over(bytes, ECO_R, ECT_UNORM_INT8, 8, 4, 2);
    const SSOAVec4<int32_t> c = {
        {9, -3, 5, INT32_MIN}, {4, -1, 2, INT32_MAX}, {2, -7, 1, 0}, {5, 6, 7, 8}};
    const SSOAVec4<int32_t> r = clampToExtent(c, &t);
    // For x the upper limit is 7: 9 becomes 7, -3 becomes 0, 5 stays, and INT32_MIN becomes 0
    // without overflowing.
    const int32_t x[4] = {7, 0, 5, 0}, y[4] = {3, 0, 2, 3}, z[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.x[i], x[i]);
        EXPECT_EQ(r.y[i], y[i]);
        EXPECT_EQ(r.z[i], z[i]);
        // Cleared whatever it held, here 5 to 8.
        EXPECT_EQ(r.w[i], 0);
    }
    const SSOAVec2<int32_t> r2 = clampToExtent(SSOAVec2<int32_t>{{9, -3, 5, 0}, {4, -1, 2, 0}}, &t);
    EXPECT_EQ(r2.x[0], 7);
    EXPECT_EQ(r2.y[1], 0);
}

// The reference is left in keep and the returned pointer is borrowed from it, so the caller must
// hold on to keep while it uses the texture.
video::ITexture* makeTexture(video::IVideoDriver* driver, uint32_t format, uint32_t w, uint32_t h,
                             Ref<video::ITexture>& keep) {
    video::STextureDescription d;
    d.pixelFormat = format;
    d.width = w;
    d.height = h;
    // Made directly: the null driver refuses floating-point formats.
    keep = Ref<video::ITexture>(new video::ITexture("sampled", driver, d, format, d.layout));
    return keep.get();
}

TEST(OpenCLTexture, TakesOrderAndTypeFromThePixelFormatOrNone) {
    Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 64, 64));
    const struct {
        uint32_t format;
        int32_t order, type;
    } cases[] = {
        {video::EPF_L8, ECO_LUMINANCE, ECT_UNORM_INT8},
        {video::EPF_L16, ECO_LUMINANCE, ECT_UNORM_INT16},
        {video::EPF_A8, ECO_A, ECT_UNORM_INT8},
        {video::EPF_L8A8, ECO_RA, ECT_UNORM_INT8},
        {video::EPF_A8R8G8B8, ECO_ARGB, ECT_UNORM_INT8},
        {video::EPF_B8G8R8A8, ECO_BGRA, ECT_UNORM_INT8},
        {video::EPF_R8G8B8A8, ECO_RGBA, ECT_UNORM_INT8},
        {video::EPF_RGBA32I, ECO_RGBA, ECT_SIGNED_INT32},
        {video::EPF_RGBA16F, ECO_RGBA, ECT_HALF_FLOAT},
        {video::EPF_RGBA32F, ECO_RGBA, ECT_FLOAT},
        // No order and type for these; a luminance float texture is stored
        // at a pitch other than the samplers read.
        {video::EPF_R5G6B5, -1, -1},
        {video::EPF_R8G8B8, -1, -1},
        {video::EPF_LF, -1, -1},
    };
    // Holds the buffers until the test ends, past the textures that are given their addresses.
    // When the outer vector grows, the inner ones are moved and their data stays where it is.
    std::vector<std::vector<uint8_t>> texels;
    for (const auto& c : cases) {
        Ref<video::ITexture> keep;
        video::ITexture* texture = makeTexture(driver.get(), c.format, 5, 3, keep);
        ASSERT_NE(texture, nullptr) << c.format;
        // Without texels there is nothing to sample.
        EXPECT_EQ(STexture(texture).channelOrder, -1) << c.format;
        texels.emplace_back(texture->getClientDataSize());
        texture->setData(texels.back().data(), false, true);
        // Read after setData and before the view is made, so the difference below comes from
        // STexture alone.
        const int32_t before = texture->getReferenceCount();
        {
            // The inner scope ends the view's life before the second count: it holds one reference
            // while it exists and gives it back when destroyed.
            const STexture t(texture);
            EXPECT_EQ(t.channelOrder, c.order) << c.format;
            EXPECT_EQ(t.channelType, c.type) << c.format;
            EXPECT_EQ(t.width, 5u);
            EXPECT_EQ(t.height, 3u);
            EXPECT_EQ(t.depth, 1u);
            EXPECT_EQ(t.rowPitch, texture->getPitch());
            // A format without an order yields no data pointer either, even though the texture
            // itself has texels by now.
            EXPECT_EQ(t.data, c.order < 0 ? nullptr : texture->getData());
            EXPECT_EQ(texture->getReferenceCount(), before + 1);
        }
        EXPECT_EQ(texture->getReferenceCount(), before);
    }
    // A texture made from a name alone, with no description and no texels, gives the same empty
    // view.
    Ref<video::ITexture> bare(new video::ITexture("bare"));
    const STexture none(bare.get());
    EXPECT_EQ(none.channelOrder, -1);
    EXPECT_EQ(none.data, nullptr);
}

}  // namespace
}  // namespace vertix::opencl::cpp
