/*
 * Builds small PVRTC images in memory, decodes them with decompressPVRTC and compares the RGBA
 * result with values worked out by hand. SEncoder lays out the blocks and the colour helpers pack
 * their colour words. The tests choose colours and modulation so that one part of the decoding
 * shows at a time, such as channel widening, blend weights, block order or wrapping at the
 * borders; the last ones turn to sizes and buffer lengths.
 */
#include "vertix/video/pvrtc.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vertix::video {
namespace {

// A tiny PVRTC writer: one modulation word and one colour word per block,
// blocks stored in twiddled order.
struct SEncoder {
    bool twoBpp;
    int width, height;
    uint32_t across, down;
    std::vector<uint8_t> bytes;

    SEncoder(bool two, int w, int h) : twoBpp(two), width(w), height(h) {
        const int bw = two ? 8 : 4;
        // The format needs at least two blocks each way, as pixels are blended from neighbouring
        // blocks. A 1 by 1 image thus takes 2 by 2 blocks of 8 bytes, 32 in all.
        across = std::max(2, w / bw);
        down = std::max(2, h / 4);
        bytes.assign(size_t(across) * down * 8, 0);
    }

    // Interleaves the low bits of both coordinates, y in the even places and x in the odd ones,
    // until the shorter side is used up; the longer side's remaining bits go on top. On a grid 4
    // across and 2 down, block (3, 1) gives 3 from the interleaved bits plus 1 << 2, so 7, the
    // last of 8. Both sides must be powers of two.
    uint32_t index(uint32_t bx, uint32_t by) const {
        uint32_t minSide = std::min(across, down);
        uint32_t out = 0;
        int k = 0;
        for (; (1u << k) < minSide; ++k) {
            out |= ((by >> k) & 1) << (2 * k) | ((bx >> k) & 1) << (2 * k + 1);
        }
        const uint32_t rest = across > down ? (bx >> k) : (by >> k);
        return out + (rest << (2 * k));
    }

    // Stores both words low byte first, modulation before colour. The block must lie within the
    // grid, as the index is not checked.
    void set(uint32_t bx, uint32_t by, uint32_t mod, uint32_t colour) {
        uint8_t* p = bytes.data() + size_t(index(bx, by)) * 8;
        for (int i = 0; i < 4; ++i) {
            p[i] = uint8_t(mod >> (8 * i));
            p[4 + i] = uint8_t(colour >> (8 * i));
        }
    }
    void fill(uint32_t mod, uint32_t colour) {
        for (uint32_t y = 0; y < down; ++y) {
            for (uint32_t x = 0; x < across; ++x)
                set(x, y, mod, colour);
        }
    }

    std::vector<uint8_t> decode() const {
        // The 0xCD filling makes pixels the decoder skipped stand out. EXPECT_TRUE lets the
        // function return the image even when decoding fails.
        std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
        EXPECT_TRUE(decompressPVRTC(bytes.data(), bytes.size(), twoBpp, width, height, out.data()));
        return out;
    }
};

// Colour words. A: opaque R5 G5 B4 at bits 10, 5, 1; translucent A3 R4 G4 B3
// at bits 12, 8, 4, 1. B: opaque R5 G5 B5 at bits 26, 21, 16; translucent A3
// R4 G4 B4 at bits 28, 24, 20, 16.
uint32_t opaqueA(uint32_t r5, uint32_t g5, uint32_t b4) {
    // Bit 15 marks colour A as opaque, and bit 0 stays clear for the mode, which tests OR in.
    // Arguments are not masked: a value too wide for its field would spill into the next.
    return 0x8000u | r5 << 10 | g5 << 5 | b4 << 1;
}
uint32_t opaqueB(uint32_t r5, uint32_t g5, uint32_t b5) {
    return 0x80000000u | r5 << 26 | g5 << 21 | b5 << 16;
}
uint32_t translucentA(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b3) {
    return a3 << 12 | r4 << 8 | g4 << 4 | b3 << 1;
}
uint32_t translucentB(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b4) {
    return (a3 << 28 | r4 << 24 | g4 << 20 | b4 << 16);
}
// Repeats the top three bits below the five, so that 0 stays 0 and 31 becomes 255; 17 gives 136 +
// 4 = 140.
uint8_t from5(uint32_t c) {
    return uint8_t((c << 3) | (c >> 2));
}

void expectAllPixels(const std::vector<uint8_t>& img, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                     const char* what) {
    for (size_t i = 0; i < img.size(); i += 4) {
        ASSERT_EQ(img[i], r) << what << " pixel " << i / 4;
        ASSERT_EQ(img[i + 1], g) << what << " pixel " << i / 4;
        ASSERT_EQ(img[i + 2], b) << what << " pixel " << i / 4;
        ASSERT_EQ(img[i + 3], a) << what << " pixel " << i / 4;
    }
}

struct SSize {
    int w, h;
};
const SSize kSizes[] = {{1, 1}, {2, 4}, {4, 4}, {8, 8}, {16, 4}, {32, 8}, {8, 64}, {64, 64}};

TEST(Pvrtc, ConstantColourBlocksDecodeToThatColour) {
    std::mt19937 rng(3);
    for (int two = 0; two < 2; ++two) {
        for (const SSize& s : kSizes) {
            SEncoder enc(two, s.w, s.h);
            // Both colours equal (blue 21 = 10 widened from 4 bits), so the
            // modulation cannot matter.
            const uint32_t colour = opaqueA(17, 3, 10) | opaqueB(17, 3, 21);
            for (uint32_t y = 0; y < enc.down; ++y) {
                for (uint32_t x = 0; x < enc.across; ++x) {
                    // Mode 1 of the 4-bit variant can punch pixels through.
                    enc.set(x, y, rng(), colour | (two ? (rng() & 1) : 0));
                }
            }
            expectAllPixels(enc.decode(), from5(17), from5(3), from5(21), 255,
                            two ? "2bpp" : "4bpp");
        }
    }
}

TEST(Pvrtc, OpaqueWhiteIsWhiteWhateverTheModulation) {
    std::mt19937 rng(5);
    for (int two = 0; two < 2; ++two) {
        SEncoder enc(two, 32, 16);
        for (uint32_t y = 0; y < enc.down; ++y) {
            for (uint32_t x = 0; x < enc.across; ++x) {
                enc.set(x, y, rng(), opaqueA(31, 31, 15) | opaqueB(31, 31, 31) | (rng() & 1));
            }
        }
        const auto img = enc.decode();
        for (size_t i = 0; i < img.size(); i += 4) {
            ASSERT_EQ(img[i], 255);
            ASSERT_EQ(img[i + 3], (img[i + 3] == 0) ? 0 : 255);  // punch-through may clear alpha
        }
    }
}

TEST(Pvrtc, TranslucentColoursWidenTheirChannels) {
    SEncoder enc(false, 8, 8);
    // A: alpha 5 -> 10 of 15, red 9 -> 19, green 4 -> 8, blue 6 -> 27.
    // B: the same colour in its own layout (blue 13 -> 27).
    enc.fill(0x55555555u, translucentA(5, 9, 4, 6) | translucentB(5, 9, 4, 13));
    // Alpha 10 of 15 is 10 * 17 = 170. The modulation has no effect, as both colours widen to the
    // same values.
    expectAllPixels(enc.decode(), from5(19), from5(8), from5(27), 170, "translucent");
}

// A two-bit value picks the weight of white in eighths. Mode 0 has 0, 3, 5 and 8: 255 * 3 / 8 is
// 95 and 255 * 5 / 8 is 159, rounded down. In mode 1 the values 1 and 2 both mean one half, 127,
// and 2 also clears alpha.
TEST(Pvrtc, FourBitModulationWeights) {
    const struct {
        uint32_t mod;
        uint32_t mode;
        uint8_t value;
        uint8_t alpha;
    } cases[] = {
        {0x00000000u, 0, 0, 255},   {0x55555555u, 0, 95, 255},  {0xAAAAAAAAu, 0, 159, 255},
        {0xFFFFFFFFu, 0, 255, 255}, {0x55555555u, 1, 127, 255}, {0xAAAAAAAAu, 1, 127, 0},
    };
    for (const auto& c : cases) {
        SEncoder enc(false, 16, 16);
        enc.fill(c.mod, opaqueA(0, 0, 0) | opaqueB(31, 31, 31) | c.mode);
        const auto img = enc.decode();
        // Colour channels blend black and white; alpha is 255 in both colours
        // unless the pixel is punched through.
        expectAllPixels(img, c.value, c.value, c.value, c.alpha, "mode");
    }
}

TEST(Pvrtc, TwoBitModulation) {
    // Mode 0: one bit per pixel; every pixel in column 3 of each block is set.
    {
        SEncoder enc(true, 16, 8);
        // A byte covers one block row with its lowest bit at the left, so 0x08 sets column 3. A
        // set bit takes B, white, and a clear one A, black.
        enc.fill(0x08080808u, opaqueA(0, 0, 0) | opaqueB(31, 31, 31));
        const auto img = enc.decode();
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                EXPECT_EQ(img[(y * 16 + x) * 4], (x % 8 == 3) ? 255 : 0) << x << "," << y;
            }
        }
    }
    // Mode 1: stored values 3 in block rows 0 and 2, 0 in rows 1 and 3. The
    // flag bits choose how the other pixels are filled in.
    uint32_t values = 0;
    // A block row has four two-bit values, since this mode stores every second pixel in a
    // checkerboard. The loop gives 0x00FF00FF.
    for (int i = 0; i < 16; ++i) {
        const int row = i / 4;
        values |= uint32_t((row % 2 == 0) ? 3 : 0) << (2 * i);
    }
    // Bit 0 clear averages four neighbours; when it is set, bit 20 picks the row neighbours if
    // clear and the column ones if set. In an even row the side neighbours are white and those
    // above and below black, which gives 127, 255 and 0. Both flags share the low bit of a stored
    // value, yet those pixels must stay white when it is cleared, so the upper bit decides them.
    const struct {
        const char* name;
        uint32_t mod;
        uint8_t evenRow;  // a filled-in pixel of block rows 0 and 2
        uint8_t oddRow;   // of block rows 1 and 3
    } flavours[] = {
        {"four", values & ~1u, 127, 127},
        {"row", (values | 1u) & ~(1u << 20), 255, 0},
        {"column", values | 1u | (1u << 20), 0, 255},
    };
    for (const auto& f : flavours) {
        SEncoder enc(true, 16, 8);
        enc.fill(f.mod, opaqueA(0, 0, 0) | opaqueB(31, 31, 31) | 1u);
        const auto img = enc.decode();
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int px = x % 8, py = y % 4;
                const uint8_t expected = ((px ^ py) & 1) == 0
                                             ? (py % 2 == 0 ? 255 : 0)
                                             : (py % 2 == 0 ? f.evenRow : f.oddRow);
                ASSERT_EQ(img[(y * 16 + x) * 4], expected) << f.name << " " << x << "," << y;
            }
        }
    }
}

TEST(Pvrtc, BlockCentresShowTheirOwnColourInTwiddledLayout) {
    std::mt19937 rng(11);
    const SSize sizes[] = {{32, 8}, {8, 32}, {64, 64}, {16, 64}};
    for (int two = 0; two < 2; ++two) {
        for (const SSize& s : sizes) {
            SEncoder enc(two, s.w, s.h);
            std::vector<uint32_t> reds(enc.across * enc.down);
            for (uint32_t by = 0; by < enc.down; ++by) {
                for (uint32_t bx = 0; bx < enc.across; ++bx) {
                    const uint32_t r = rng() & 31, g = rng() & 31, b = rng() & 15;
                    // Holds all three channels, packed like colour A but with blue at bit 0.
                    reds[by * enc.across + bx] = r << 10 | g << 5 | b;
                    enc.set(bx, by, 0, opaqueA(r, g, b) | opaqueB(0, 0, 0));
                }
            }
            const auto img = enc.decode();
            const int bw = two ? 8 : 4;
            for (uint32_t by = 0; by < enc.down; ++by) {
                for (uint32_t bx = 0; bx < enc.across; ++bx) {
                    if (int(bx) * bw + bw / 2 >= s.w) {
                        continue;  // the image is narrower than the two-block grid
                    }
                    const uint32_t c = reds[by * enc.across + bx];
                    // Samples the pixel at (bw / 2, 2) inside the block, where the blend reduces
                    // to the block's own colour. Modulation 0 shows A alone, and a wrong block
                    // order would bring up another block's colour.
                    const size_t at = (size_t(by * 4 + 2) * s.w + bx * bw + bw / 2) * 4;
                    ASSERT_EQ(img[at], from5(c >> 10)) << two << " " << bx << "," << by;
                    ASSERT_EQ(img[at + 1], from5((c >> 5) & 31));
                    ASSERT_EQ(img[at + 2], from5(((c & 15) << 1) | ((c & 15) >> 3)));
                }
            }
        }
    }
}

TEST(Pvrtc, BordersBlendWithTheOppositeSide) {
    SEncoder enc(false, 16, 16);
    enc.fill(0, opaqueA(0, 0, 0) | opaqueB(0, 0, 0));
    enc.set(3, 0, 0, opaqueA(31, 0, 0));  // the rightmost block of the top row
    // The centre of block 3 is at x = 14, which wraps to -2, and that of block 0 is at 2, so x = 0
    // is halfway and gets part of the red. Pixel (8, 2) lies between blocks 1 and 2, both black.
    const auto img = enc.decode();
    // Pixel (0, 2) lies between the centres of blocks 3 and 0 of row 0.
    EXPECT_GT(img[(2 * 16 + 0) * 4], 0);
    EXPECT_LT(img[(2 * 16 + 0) * 4], 255);
    EXPECT_EQ(img[(2 * 16 + 8) * 4], 0);
}

TEST(Pvrtc, RefusesShortInputAndBadSides) {
    for (int two = 0; two < 2; ++two) {
        for (const SSize& s : kSizes) {
            const size_t need = getPVRTCDataSize(two, s.w, s.h);
            // One byte too few must be refused before any pixel is written, which the untouched
            // 0xCD shows.
            std::vector<uint8_t> in(need - 1, 0xFF);
            std::vector<uint8_t> out(size_t(s.w) * s.h * 4, 0xCD);
            EXPECT_FALSE(decompressPVRTC(in.data(), in.size(), two, s.w, s.h, out.data()));
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xCD; }));
        }
    }
    EXPECT_EQ(getPVRTCDataSize(0, 4, 4), 32u);
    EXPECT_EQ(getPVRTCDataSize(1, 4, 4), 32u);
    EXPECT_EQ(getPVRTCDataSize(1, 64, 16), 8u * 4 * 8);
    // These buffers are large enough for the sizes below, so the refusal must come from the sides:
    // zero, negative or not a power of two.
    std::vector<uint8_t> in(4096), out(4096);
    const SSize bad[] = {{0, 4}, {4, 0}, {-4, 4}, {12, 8}, {8, 6}};
    for (const SSize& s : bad) {
        EXPECT_FALSE(decompressPVRTC(in.data(), in.size(), 0, s.w, s.h, out.data()));
    }
}

TEST(Pvrtc, ExactInputsOfEverySizeStayInBounds) {
    // Exact-size buffers: the sanitizer catches any read past the end.
    std::mt19937 rng(17);
    for (int two = 0; two < 2; ++two) {
        for (int w = 1; w <= 128; w *= 2) {
            for (int h = 1; h <= 128; h *= 2) {
                std::vector<uint8_t> in(getPVRTCDataSize(two, w, h));
                // Random bytes mix the modes and colour layouts; the decoded pixels are not
                // compared with anything.
                for (auto& b : in)
                    b = uint8_t(rng());
                std::vector<uint8_t> out(size_t(w) * h * 4);
                ASSERT_TRUE(decompressPVRTC(in.data(), in.size(), two, w, h, out.data()));
            }
        }
    }
}

}  // namespace
}  // namespace vertix::video
