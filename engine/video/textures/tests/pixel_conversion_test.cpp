// Pixel conversion: every accepted pair of formats round trip, the channel
// rules' exact values, refusals, flip and rotation geometry, in place
// conversion, and the ETC1 and PVRTC decoders.
#include "vertix/video/pixel_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../../../core/tests/capturing_logger.h"
#include "vertix/io/read_file.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/pvrtc.h"

namespace vertix::video {
namespace {

using pixel_format::convert;

std::vector<uint8_t> convReferenceRGBA(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    std::mt19937 rng(7);
    for (uint8_t& b : pixels) {
        b = uint8_t(rng());
    }
    // Keep the extremes in: they catch widening that doesn't reach 255.
    std::fill(pixels.begin(), pixels.begin() + 4, 0);
    std::fill(pixels.begin() + 4, pixels.begin() + 8, 255);
    return pixels;
}

std::vector<uint8_t> convTo(uint32_t from, const std::vector<uint8_t>& source, uint32_t to,
                            uint32_t width, uint32_t height) {
    std::vector<uint8_t> out(pixel_format::computeImageSize(to, width, height) + 4, 0xCD);
    EXPECT_TRUE(convert(from, source.data(), 0, to, out.data(), 0, width, height, false, 0))
        << getPixelFormatName(from) << " -> " << getPixelFormatName(to);
    out.resize(pixel_format::computeImageSize(to, width, height));
    return out;
}

// Every pair among the colour formats with a channel rule converts a
// reference image there and back: exactly when the middle format is at
// least as precise in every channel, else within the narrower channel's step.
TEST(PixelConversion, EveryColourPairRoundTripsWithinPrecision) {
    const uint32_t formats[] = {EPF_R5G6B5,   EPF_A4R4G4B4,    EPF_R4G4B4A4,    EPF_B4G4R4A4,
                                EPF_A1R5G5B5, EPF_R5G5B5A1,    EPF_R8G8B8,      EPF_B8G8R8,
                                EPF_A8R8G8B8, EPF_B8G8R8A8,    EPF_R8G8B8A8,    EPF_A8B8G8R8,
                                EPF_B8G8R8X8, EPF_A2B10G10R10, EPF_R8G8B8_SRGB, EPF_R8G8B8A8_SRGB};
    const uint32_t w = 7, h = 5;
    const std::vector<uint8_t> reference = convReferenceRGBA(w, h);
    for (uint32_t a : formats) {
        const std::vector<uint8_t> inA = convTo(EPF_R8G8B8A8, reference, a, w, h);
        const SPixelFormatDesc& da = pixel_format::getDesc(a);
        for (uint32_t b : formats) {
            if (a == b) {
                continue;
            }
            SCOPED_TRACE(std::string(getPixelFormatName(a)) + " <-> " + getPixelFormatName(b));
            const SPixelFormatDesc& db = pixel_format::getDesc(b);
            const std::vector<uint8_t> inB = convTo(a, inA, b, w, h);
            const std::vector<uint8_t> back = convTo(b, inB, a, w, h);
            bool finer = true;
            for (int c = 0; c < 4; ++c) {
                if (da.ChannelBits[c] > db.ChannelBits[c] && (c < 3 || (db.Flags & EPFF_ALPHA))) {
                    finer = false;
                }
            }
            const bool alphaKept = (da.Flags & EPFF_ALPHA) && (db.Flags & EPFF_ALPHA);
            if (finer && (alphaKept || !(da.Flags & EPFF_ALPHA))) {
                EXPECT_EQ(back, inA);
                continue;
            }
            const std::vector<uint8_t> wasRGBA = convTo(a, inA, EPF_R8G8B8A8, w, h);
            const std::vector<uint8_t> isRGBA = convTo(a, back, EPF_R8G8B8A8, w, h);
            for (size_t i = 0; i < wasRGBA.size(); ++i) {
                const int c = int(i % 4);
                if (c == 3 && !alphaKept) {
                    continue;
                }
                const int bits = std::min<int>(8, std::min(da.ChannelBits[c], db.ChannelBits[c]));
                const int step = 256 >> bits;
                ASSERT_LT(std::abs(int(wasRGBA[i]) - int(isRGBA[i])), step) << "byte " << i;
            }
        }
    }
}

// Every pair of uncompressed formats, both ways and turned: an accepted pair
// writes only inside the destination rectangle, a refused one writes nothing,
// and depth and luminance pairs with a word rule round trip exactly where the
// middle format is wider.
TEST(PixelConversion, EveryUncompressedPairStaysInsideItsBuffers) {
    std::vector<uint32_t> formats;
    for (uint32_t f = 0; f < EPF_UNKNOWN; ++f) {
        if (!pixel_format::isCompressed(f)) {
            formats.push_back(f);
        }
    }
    const uint32_t w = 3, h = 2;
    const std::vector<uint8_t> source = convReferenceRGBA(w * 4, h);  // 16 bytes a pixel at most
    size_t accepted = 0;
    for (uint32_t from : formats) {
        for (uint32_t to : formats) {
            for (uint32_t rotation : {0u, 1u}) {
                SCOPED_TRACE(std::string(getPixelFormatName(from)) + " -> " +
                             getPixelFormatName(to) + (rotation ? " turned" : ""));
                const uint32_t dw = rotation ? h : w;
                const uint32_t dh = rotation ? w : h;
                const uint32_t size = pixel_format::computeImageSize(to, dw, dh);
                std::vector<uint8_t> out(size + 8, 0xEE);
                const bool ok =
                    convert(from, source.data(), 0, to, out.data(), 0, w, h, false, rotation);
                accepted += ok;
                for (size_t i = ok ? size : 0; i < out.size(); ++i) {
                    ASSERT_EQ(out[i], 0xEE) << "byte " << i;
                }
            }
        }
    }
    // The colour, luminance and depth formats all meet somewhere.
    EXPECT_GT(accepted, 800u);

    const uint32_t chains[][3] = {
        {EPF_L8, EPF_L16, EPF_L8},
        {EPF_DEPTH16, EPF_DEPTH24, EPF_DEPTH16},
        {EPF_DEPTH16_NONLINEAR, EPF_DEPTH24, EPF_DEPTH16_NONLINEAR},
        {EPF_A8, EPF_R8G8B8A8, EPF_A8},
        {EPF_A8, EPF_A4R4G4B4, EPF_A8},
    };
    for (const auto& c : chains) {
        SCOPED_TRACE(std::string(getPixelFormatName(c[0])) + " via " + getPixelFormatName(c[1]));
        const uint32_t bytes = pixel_format::computeImageSize(c[0], w, h);
        const std::vector<uint8_t> start(source.begin(), source.begin() + bytes);
        const std::vector<uint8_t> back = convTo(c[1], convTo(c[0], start, c[1], w, h), c[0], w, h);
        EXPECT_EQ(back, start);
    }
}

struct SConvValueCase {
    uint32_t from;
    std::vector<uint8_t> in;
    uint32_t to;
    std::vector<uint8_t> out;
};

TEST(PixelConversion, ChannelRulesGiveTheDocumentedValues) {
    const SConvValueCase cases[] = {
        {EPF_R5G6B5, {0x00, 0xF8}, EPF_R8G8B8A8, {0xff, 0x00, 0x00, 0xff}},
        {EPF_R8G8B8A8, {0x87, 0x40, 0x1f, 0xff}, EPF_R5G6B5, {0x03, 0x82}},
        // A1R5G5B5, alpha bit only, into A8R8G8B8: alpha byte 0xff.
        {EPF_A1R5G5B5, {0x00, 0x80}, EPF_A8R8G8B8, {0xff, 0x00, 0x00, 0x00}},
        // A2B10G10R10 with alpha 1 (bits 30-31 = 01).
        {EPF_A2B10G10R10, {0x00, 0x00, 0x00, 0x40}, EPF_R8G8B8A8, {0x00, 0x00, 0x00, 0x55}},
        // A4R4G4B4 red nibble 0xa becomes 10-bit red 0x2aa (bits 0-9).
        {EPF_A4R4G4B4, {0x00, 0x0a}, EPF_A2B10G10R10, {0xaa, 0x02, 0x00, 0x00}},
        {EPF_A8, {0x5c}, EPF_R8G8B8A8, {0x5c, 0x5c, 0x5c, 0x5c}},
        {EPF_L8, {0x33}, EPF_R8G8B8A8, {0x33, 0x33, 0x33, 0xff}},
        {EPF_L8, {0x33}, EPF_R8G8B8, {0x33, 0x33, 0x33}},
        {EPF_L8A8, {0x33, 0x44}, EPF_A8R8G8B8, {0x44, 0x33, 0x33, 0x33}},
        {EPF_R8G8B8, {1, 2, 3}, EPF_B8G8R8X8, {3, 2, 1, 0xff}},
        {EPF_R8G8B8A8, {1, 2, 3, 4}, EPF_B8G8R8, {3, 2, 1}},
        // Luminance: 0.3 of pure red is 76.5, truncated.
        {EPF_R5G6B5, {0x00, 0xF8}, EPF_L8, {76}},
        {EPF_R5G6B5, {0xff, 0xff}, EPF_L8, {255}},
        {EPF_R8G8B8, {255, 255, 255}, EPF_L16, {0xff, 0xff}},
        {EPF_R5G6B5, {0x00, 0x00}, EPF_L8A8, {0, 255}},
        {EPF_A4R4G4B4, {0x00, 0x80}, EPF_L8A8, {0, 136}},
    };
    for (const SConvValueCase& c : cases) {
        SCOPED_TRACE(std::string(getPixelFormatName(c.from)) + " -> " + getPixelFormatName(c.to));
        std::vector<uint8_t> out(c.out.size() + 2, 0xEE);
        ASSERT_TRUE(convert(c.from, c.in.data(), 0, c.to, out.data(), 0, 1, 1, false, 0));
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.out.size()), c.out);
        // Nothing beyond the pixel is written.
        EXPECT_EQ(out[c.out.size()], 0xEE);
    }
}

TEST(PixelConversion, FloatComponentsOnlyReorder) {
    const float rgba[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float rgb[3] = {};
    ASSERT_TRUE(convert(EPF_RGBA32F, reinterpret_cast<const uint8_t*>(rgba), 0, EPF_RGB32F,
                        reinterpret_cast<uint8_t*>(rgb), 0, 1, 1, false, 0));
    EXPECT_EQ(rgb[0], 0.25f);
    EXPECT_EQ(rgb[1], 0.5f);
    EXPECT_EQ(rgb[2], 0.75f);
}

TEST(PixelConversion, RefusedPairsWriteNothing) {
    const struct {
        uint32_t from;
        uint32_t to;
    } refused[] = {
        {EPF_COMPRESSED_SRGB_ALPHA_S3TC_DXT5, EPF_R8G8B8A8},  // no DXT decoder
        {EPF_A8, EPF_L8},                                     // luminance from alpha
        {EPF_L8A8, EPF_L8},                                   // one-channel reorder
        {EPF_STENCIL1, EPF_STENCIL4},                         // no pixel word
        {EPF_RGB32F, EPF_RGBA32F},                            // float widening
        {EPF_DEPTH32, EPF_DEPTH24},                           // 32-bit integers
        {EPF_R8G8B8A8, EPF_COMPRESSED_RGB8_ETC},              // compressed destination
        {EPF_R8G8B8A8, EPF_LF},
        {EPF_R8G8B8A8, EPF_DEPTH32F},
    };
    std::vector<uint8_t> source(64, 0x5A);
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(getPixelFormatName(c.from)) + " -> " + getPixelFormatName(c.to));
        std::vector<uint8_t> out(64, 0xEE);
        EXPECT_FALSE(convert(c.from, source.data(), 0, c.to, out.data(), 0, 4, 4, false, 0));
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xEE), 64);
    }
    // The same compressed format on both sides is a plain copy.
    std::vector<uint8_t> out(16, 0);
    EXPECT_TRUE(convert(EPF_COMPRESSED_RGB8_ETC, source.data(), 0, EPF_COMPRESSED_RGB8_ETC,
                        out.data(), 0, 4, 8, false, 0));
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0x5A));
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGB8_ETC, source.data(), 0, EPF_COMPRESSED_RGB8_ETC,
                         out.data(), 0, 4, 8, true, 0));
    EXPECT_FALSE(
        convert(EPF_R8G8B8A8, source.data(), 0, EPF_B8G8R8A8, out.data(), 0, 1, 1, false, 4));
}

// Where pixel (x, y) of the (optionally flipped) source lands, computed
// independently of the converter's stepping.
void convExpectedPlace(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t rotation,
                       uint32_t& col, uint32_t& row) {
    switch (rotation) {
        case 1:
            col = y, row = w - 1 - x;
            break;
        case 2:
            col = w - 1 - x, row = h - 1 - y;
            break;
        case 3:
            col = h - 1 - y, row = x;
            break;
        default:
            col = x, row = y;
    }
}

TEST(PixelConversion, FlipAndRotationPlacePixelsByTheGeometryTable) {
    // 2 x 1 pixels a, b: rotation 1 puts b on top, rotation 3 a.
    const uint8_t ab[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    uint8_t out[8];
    ASSERT_TRUE(convert(EPF_R8G8B8A8, ab, 0, EPF_R8G8B8A8, out, 0, 2, 1, false, 1));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[4], 1);
    ASSERT_TRUE(convert(EPF_R8G8B8A8, ab, 0, EPF_R8G8B8A8, out, 0, 2, 1, false, 3));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[4], 2);

    const uint32_t w = 5, h = 3;
    std::vector<uint8_t> source(w * h * 4);
    for (uint32_t i = 0; i < w * h; ++i) {
        source[i * 4 + 0] = uint8_t(i);
        source[i * 4 + 1] = uint8_t(100 + i);
        source[i * 4 + 2] = uint8_t(200 + i);
        source[i * 4 + 3] = 255;
    }
    for (uint32_t to : {uint32_t(EPF_R8G8B8A8), uint32_t(EPF_B8G8R8A8), uint32_t(EPF_R5G6B5)}) {
        for (bool flip : {false, true}) {
            for (uint32_t rotation = 0; rotation < 4; ++rotation) {
                SCOPED_TRACE(testing::Message() << getPixelFormatName(to) << " flip " << flip
                                                << " rotation " << rotation);
                const uint32_t dw = (rotation & 1) ? h : w;
                const uint32_t dh = (rotation & 1) ? w : h;
                // A padded pitch shows rows are placed by the pitch.
                const uint32_t bytes = pixel_format::getDesc(to).BytesPerUnit;
                const uint32_t pitch = dw * bytes + 3;
                std::vector<uint8_t> out(pitch * dh, 0xEE);
                ASSERT_TRUE(convert(EPF_R8G8B8A8, source.data(), 0, to, out.data(), pitch, w, h,
                                    flip, rotation));
                std::vector<uint8_t> expected(pitch * dh, 0xEE);
                for (uint32_t y = 0; y < h; ++y) {
                    for (uint32_t x = 0; x < w; ++x) {
                        uint32_t col, row;
                        convExpectedPlace(x, y, w, h, rotation, col, row);
                        const uint32_t sy = flip ? h - 1 - y : y;
                        ASSERT_TRUE(convert(EPF_R8G8B8A8, &source[(sy * w + x) * 4], 0, to,
                                            &expected[row * pitch + col * bytes], 0, 1, 1, false,
                                            0));
                    }
                }
                EXPECT_EQ(out, expected);
            }
        }
    }
}

TEST(PixelConversion, InPlaceEqualsConversionIntoAFreshBuffer) {
    const uint32_t w = 4, h = 5;
    const std::vector<uint8_t> rgba = convReferenceRGBA(w, h);
    const std::vector<uint8_t> r565 = convTo(EPF_R8G8B8A8, rgba, EPF_R5G6B5, w, h);
    const struct {
        uint32_t from;
        const std::vector<uint8_t>* data;
        uint32_t to;
    } cases[] = {
        {EPF_R8G8B8A8, &rgba, EPF_B8G8R8A8},                                       // reordering
        {EPF_R8G8B8A8, &rgba, EPF_A8R8G8B8}, {EPF_R5G6B5, &r565, EPF_A1R5G5B5},    // channel rules
        {EPF_R5G6B5, &r565, EPF_R4G4B4A4},   {EPF_R8G8B8A8, &rgba, EPF_R8G8B8A8},  // same format
    };
    for (const auto& c : cases) {
        for (bool flip : {false, true}) {
            for (uint32_t rotation : {0u, 1u, 2u}) {
                if (rotation != 0 && c.from != c.to) {
                    continue;  // in-place turns keep the buffer's format below
                }
                SCOPED_TRACE(testing::Message()
                             << getPixelFormatName(c.from) << " -> " << getPixelFormatName(c.to)
                             << " flip " << flip << " rotation " << rotation);
                std::vector<uint8_t> fresh(c.data->size());
                ASSERT_TRUE(convert(c.from, c.data->data(), 0, c.to, fresh.data(), 0, w, h, flip,
                                    rotation));
                std::vector<uint8_t> buffer = *c.data;
                ASSERT_TRUE(convert(c.from, buffer.data(), 0, c.to, buffer.data(), 0, w, h, flip,
                                    rotation));
                EXPECT_EQ(buffer, fresh);
            }
        }
    }
    // Different formats in place need the same row size.
    std::vector<uint8_t> buffer = rgba;
    EXPECT_FALSE(
        convert(EPF_R8G8B8A8, buffer.data(), 0, EPF_R5G6B5, buffer.data(), 0, w, h, false, 0));
    EXPECT_EQ(buffer, rgba);
}

TEST(PixelConversion, ThreeByteDestinationsLeaveTheirNeighboursAlone) {
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out(2 * 10, 0xEE);
    ASSERT_TRUE(convert(EPF_R8G8B8A8, rgba, 4, EPF_R8G8B8, out.data() + 1, 10, 1, 2, false, 0));
    const std::vector<uint8_t> expected = {0xEE, 1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                           0xEE, 5, 6, 7, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(out, expected);
    // Empty rectangles are accepted and write nothing.
    EXPECT_TRUE(convert(EPF_R8G8B8A8, rgba, 0, EPF_R5G6B5, out.data(), 0, 0, 3, false, 0));
    EXPECT_TRUE(convert(EPF_R8G8B8A8, rgba, 0, EPF_R5G6B5, out.data(), 0, 3, 0, false, 1));
    EXPECT_EQ(out, expected);
}

// An ETC1 block from the OES_compressed_ETC1_RGB8_texture layout: 32 bits of
// base colours, table codewords, differential and flip bits; then the most
// and least significant bits of the 16 pixel indices, pixel i = x * 4 + y.
std::vector<uint8_t> etcBlock(uint32_t high, const int indices[4][4]) {
    uint32_t msb = 0, lsb = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int i = x * 4 + y;
            msb |= uint32_t((indices[y][x] >> 1) & 1) << i;
            lsb |= uint32_t(indices[y][x] & 1) << i;
        }
    }
    const uint32_t low = (msb << 16) | lsb;
    return {uint8_t(high >> 24), uint8_t(high >> 16), uint8_t(high >> 8), uint8_t(high),
            uint8_t(low >> 24),  uint8_t(low >> 16),  uint8_t(low >> 8),  uint8_t(low)};
}

TEST(PixelConversion, ETC1BlocksDecodeByTheirModes) {
    // Individual mode, side by side: left base (0xA, 0x5, 0x0) -> (170, 85, 0)
    // with table 0 {2, 8, -2, -8}; right base (0x1, 0xF, 0x3) -> (17, 255, 51)
    // with table 7 {47, 183, -47, -183}.
    const uint32_t individual = (0xAu << 28) | (0x1u << 24) | (0x5u << 20) | (0xFu << 16) |
                                (0x0u << 12) | (0x3u << 8) | (0u << 5) | (7u << 2);
    const int indices[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 0, 0, 0}, {1, 1, 3, 3}};
    const std::vector<uint8_t> block = etcBlock(individual, indices);
    uint8_t rgb[4 * 4 * 3];
    pixel_format::decodeETC1(block.data(), 8, rgb, 12, 4, 4, false);
    auto at = [&](int x, int y) {
        return std::vector<uint8_t>(rgb + y * 12 + x * 3, rgb + y * 12 + x * 3 + 3);
    };
    EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{172, 87, 2}));  // +2
    EXPECT_EQ(at(1, 0), (std::vector<uint8_t>{178, 93, 8}));  // +8
    EXPECT_EQ(at(0, 1), (std::vector<uint8_t>{162, 77, 0}));  // -8, blue clamped
    EXPECT_EQ(at(2, 0), (std::vector<uint8_t>{0, 208, 4}));   // -47, red clamped
    EXPECT_EQ(at(3, 0), (std::vector<uint8_t>{0, 72, 0}));    // -183
    EXPECT_EQ(at(2, 3), (std::vector<uint8_t>{0, 72, 0}));
    EXPECT_EQ(at(3, 2), (std::vector<uint8_t>{64, 255, 98}));  // +47, green clamped

    // Differential mode, stacked (flip bit): top base 5-bit (16, 8, 31) ->
    // (132, 66, 255); deltas (-4, +3, -1) -> (12, 11, 30) -> (99, 90, 247).
    // Tables 2 {9, 29} on top and 4 {18, 60} below.
    const uint32_t differential = (16u << 27) | (4u << 24) | (8u << 19) | (3u << 16) | (31u << 11) |
                                  (7u << 8) | (2u << 5) | (4u << 2) | 0x2 | 0x1;
    const int zeros[4][4] = {};
    const std::vector<uint8_t> stacked = etcBlock(differential, zeros);
    pixel_format::decodeETC1(stacked.data(), 8, rgb, 12, 4, 4, false);
    EXPECT_EQ(at(3, 1), (std::vector<uint8_t>{141, 75, 255}));
    EXPECT_EQ(at(0, 2), (std::vector<uint8_t>{117, 108, 255}));

    // Into another format the decoded pixels are converted, and flipped.
    std::vector<uint8_t> two = block;
    two.insert(two.end(), stacked.begin(), stacked.end());  // 4 wide, 8 high: two block rows
    std::vector<uint8_t> viaRGBA(4 * 8 * 4);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGB8_ETC, two.data(), 0, EPF_R8G8B8A8, viaRGBA.data(), 0, 4,
                        8, true, 0));
    std::vector<uint8_t> direct(4 * 8 * 3);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGB8_ETC, two.data(), 0, EPF_R8G8B8, direct.data(), 0, 4, 8,
                        false, 0));
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t* f = &viaRGBA[((7 - y) * 4 + x) * 4];
            const uint8_t* d = &direct[(y * 4 + x) * 3];
            EXPECT_EQ(f[0], d[0]);
            EXPECT_EQ(f[1], d[1]);
            EXPECT_EQ(f[2], d[2]);
            EXPECT_EQ(f[3], 0xff);
        }
    }
    // A 3 x 2 image takes the block's corner and writes nothing else.
    std::vector<uint8_t> small(3 * 3 * 2 + 3, 0xEE);
    pixel_format::decodeETC1(block.data(), 8, small.data(), 9, 3, 2, false);
    EXPECT_EQ(small[0], 172);
    EXPECT_EQ(small[small.size() - 1], 0xEE);
}

TEST(PixelConversion, PVRTCDecodesThroughTheEngineDecoder) {
    const uint32_t side = 16;
    std::vector<uint8_t> blocks(getPVRTCDataSize(0, side, side));
    std::mt19937 rng(3);
    for (uint8_t& b : blocks) {
        b = uint8_t(rng());
    }
    std::vector<uint8_t> reference(side * side * 4);
    ASSERT_TRUE(decompressPVRTC(blocks.data(), blocks.size(), 0, side, side, reference.data()));
    std::vector<uint8_t> rgba(side * side * 4);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, blocks.data(), 0, EPF_R8G8B8A8, rgba.data(),
                        0, side, side, false, 0));
    EXPECT_EQ(rgba, reference);
    std::vector<uint8_t> r565(side * side * 2);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, blocks.data(), 0, EPF_R5G6B5, r565.data(),
                        0, side, side, false, 0));
    EXPECT_EQ(r565, convTo(EPF_R8G8B8A8, reference, EPF_R5G6B5, side, side));
    // Only the natural pitch is accepted.
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, blocks.data(), 64, EPF_R8G8B8A8,
                         rgba.data(), 0, side, side, false, 0));
}

// A level narrower than two blocks holds fewer blocks than the decoder
// reads (it pads small images to two blocks a side): the conversion reads
// only the level, the blocks it lacks as zeros. Found by fuzzing the
// container readers into textures of other sizes and formats.
TEST(PixelConversion, PVRTCLevelsNarrowerThanTwoBlocksStayInsideTheirBlock) {
    struct Case {
        uint32_t format, width, height;
        bool twoBits;
    };
    const Case cases[] = {
        {EPF_COMPRESSED_RGBA_PVRTC_2BPP, 8, 16, true},
        {EPF_COMPRESSED_RGBA_PVRTC_4BPP, 4, 32, false},
        {EPF_COMPRESSED_RGBA_PVRTC_2BPP, 8, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const uint32_t given = pixel_format::computeImageSize(c.format, c.width, c.height);
        ASSERT_LT(given, getPVRTCDataSize(c.twoBits ? 1 : 0, c.width, c.height));
        // Exactly the level, on the heap: a read past it is caught.
        std::unique_ptr<uint8_t[]> level(new uint8_t[given]);
        std::memset(level.get(), 0x5A, given);
        std::vector<uint8_t> rgba(size_t(c.width) * c.height * 4);
        EXPECT_TRUE(convert(c.format, level.get(), 0, EPF_R8G8B8A8, rgba.data(), 0, c.width,
                            c.height, false, 0));
    }
}

TEST(PixelConversion, RefusalsAndSlowPathsAreLoggedAtTheirLevels) {
    ::vertix::test::ScopedCapture capture;
    uint8_t pixels[64] = {};
    uint8_t out[64] = {};
    EXPECT_FALSE(
        convert(EPF_COMPRESSED_RGBA_S3TC_DXT5, pixels, 0, EPF_R8G8B8A8, out, 0, 4, 4, false, 0));
    EXPECT_FALSE(convert(EPF_A8, pixels, 0, EPF_L8, out, 0, 2, 2, false, 0));
    EXPECT_FALSE(convert(EPF_R8G8B8A8, pixels, 0, EPF_COMPRESSED_RGB8_ETC, out, 0, 4, 4, false, 0));
    EXPECT_TRUE(convert(EPF_R8G8B8A8, pixels, 0, EPF_R8G8B8A8, pixels, 0, 2, 1, false, 1));
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGB8_ETC, pixels, 0, EPF_COMPRESSED_RGB8_ETC, out, 0, 4, 4,
                         true, 0));
    const std::vector<std::string> expected = {
        "decompression of DXT formats not implemented",
        "conversion to luminance from float format not implemented yet",
        "Compressed destination format not supported COMPRESSED_RGB8_ETC",
        "slow path conversion: in place rotation needs copying to a temporary buffer",
        "flipping compressed pixel format not supported",
    };
    EXPECT_EQ(capture->lines(), expected);
    EXPECT_EQ(capture->levels(), (std::vector<int32_t>{3, 3, 3, 2, 3}));

    // The readers' common refusal names the file first.
    capture->clear();
    Ref<io::IReadFile> file = io::createMemoryReadFile(pixels, 4, "a.bmp", false);
    EXPECT_FALSE(refuseLowResMipmap(file.get(), "BMP"));
    EXPECT_EQ(capture->lines(),
              (std::vector<std::string>{"loading a.bmp: BMP Format does not support loading of low "
                                        "res mipmap"}));
}

}  // namespace
}  // namespace vertix::video
