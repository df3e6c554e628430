#include "vertix/video/pvrtc.h"

namespace vertix::video {

namespace {

constexpr int kStandardWeights[4] = {0, 3, 5, 8};
constexpr int kPunchWeights[4] = {0, 4, 4, 8};

// How a 2-bits-per-pixel block in mode 1 fills the pixels it does not store.
enum EInterpolation : uint8_t {
    STORED = 0,
    FROM_FOUR = 1,  // horizontal and vertical neighbours
    FROM_ROW = 2,   // horizontal neighbours only
    FROM_COLUMN = 3,
};

bool isPowerOfTwo(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

int log2Of(uint32_t v) {
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct SColour {
    int c[4];  // red, green, blue in 5 bits, alpha in 4 bits
};

// Brings a 4-bit channel to 5 bits by repeating its top bit below it.
int widen4(int v) {
    return (v << 1) | (v >> 3);
}
// Brings a 3-bit channel to 5 bits by repeating its top two bits below it.
int widen3(int v) {
    return (v << 2) | (v >> 1);
}

SColour colourA(uint32_t w) {
    SColour col;
    if (w & 0x8000u) {
        col.c[0] = (w >> 10) & 0x1F;
        col.c[1] = (w >> 5) & 0x1F;
        col.c[2] = widen4((w >> 1) & 0xF);
        col.c[3] = 15;
    } else {
        col.c[0] = widen4((w >> 8) & 0xF);
        col.c[1] = widen4((w >> 4) & 0xF);
        col.c[2] = widen3((w >> 1) & 0x7);
        col.c[3] = ((w >> 12) & 0x7) << 1;
    }
    return col;
}

SColour colourB(uint32_t w) {
    SColour col;
    if (w & 0x80000000u) {
        col.c[0] = (w >> 26) & 0x1F;
        col.c[1] = (w >> 21) & 0x1F;
        col.c[2] = (w >> 16) & 0x1F;
        col.c[3] = 15;
    } else {
        col.c[0] = widen4((w >> 24) & 0xF);
        col.c[1] = widen4((w >> 20) & 0xF);
        col.c[2] = widen4((w >> 16) & 0xF);
        col.c[3] = ((w >> 28) & 0x7) << 1;
    }
    return col;
}

// The four blocks around the current pixel, unpacked: their colours and a
// grid of 2 × 2 blocks of modulation weights.
struct SBlockGroup {
    int64_t key = -1;
    SColour a[4];
    SColour b[4];
    uint8_t weight[8][16];
    uint8_t punch[8][16];
    uint8_t interp[8][16];
};

void unpackModulation(SBlockGroup& g, uint32_t mod, uint32_t colour, bool twoBpp, int ox, int oy) {
    const bool mode1 = (colour & 1u) != 0;
    if (!twoBpp) {
        for (int py = 0; py < 4; ++py) {
            for (int px = 0; px < 4; ++px) {
                const int v = (mod >> (2 * (py * 4 + px))) & 3;
                g.weight[oy + py][ox + px] =
                    uint8_t(mode1 ? kPunchWeights[v] : kStandardWeights[v]);
                g.punch[oy + py][ox + px] = mode1 && v == 2;
                g.interp[oy + py][ox + px] = STORED;
            }
        }
        return;
    }
    if (!mode1) {
        for (int py = 0; py < 4; ++py) {
            for (int px = 0; px < 8; ++px) {
                g.weight[oy + py][ox + px] = ((mod >> (py * 8 + px)) & 1) ? 8 : 0;
                g.punch[oy + py][ox + px] = 0;
                g.interp[oy + py][ox + px] = STORED;
            }
        }
        return;
    }
    // Mode 1 stores 2-bit values for the pixels whose x + y is even. The low
    // bit of the first value flags a one-direction flavour, whose direction
    // the low bit of the eleventh value gives; both flag bits are replaced by
    // the top bits of their values.
    EInterpolation flavour = FROM_FOUR;
    if (mod & 1u) {
        flavour = (mod & (1u << 20)) ? FROM_COLUMN : FROM_ROW;
        mod = (mod & (1u << 21)) ? (mod | (1u << 20)) : (mod & ~(1u << 20));
    }
    mod = (mod & 2u) ? (mod | 1u) : (mod & ~1u);
    for (int py = 0; py < 4; ++py) {
        for (int px = 0; px < 8; ++px) {
            g.punch[oy + py][ox + px] = 0;
            if (((px ^ py) & 1) == 0) {
                g.weight[oy + py][ox + px] = uint8_t(kStandardWeights[mod & 3]);
                g.interp[oy + py][ox + px] = STORED;
                mod >>= 2;
            } else {
                g.weight[oy + py][ox + px] = 0;
                g.interp[oy + py][ox + px] = uint8_t(flavour);
            }
        }
    }
}

int weightAt(const SBlockGroup& g, int gx, int gy) {
    switch (g.interp[gy][gx]) {
        case FROM_FOUR:
            return (g.weight[gy][gx - 1] + g.weight[gy][gx + 1] + g.weight[gy - 1][gx] +
                    g.weight[gy + 1][gx] + 2) /
                   4;
        case FROM_ROW:
            return (g.weight[gy][gx - 1] + g.weight[gy][gx + 1] + 1) / 2;
        case FROM_COLUMN:
            return (g.weight[gy - 1][gx] + g.weight[gy + 1][gx] + 1) / 2;
        default:
            return g.weight[gy][gx];
    }
}

// Block index in twiddled order: the low bits of row and column interleave
// (row in the even bits), the rest of the longer side's coordinate follows.
uint32_t twiddle(uint32_t bx, uint32_t by, int minBits) {
    uint32_t index = 0;
    for (int k = 0; k < minBits; ++k) {
        index |= ((by >> k) & 1u) << (2 * k);
        index |= ((bx >> k) & 1u) << (2 * k + 1);
    }
    return index | ((bx >> minBits) << (2 * minBits)) | ((by >> minBits) << (2 * minBits));
}

}  // namespace

size_t getPVRTCDataSize(int twoBitsPerPixel, int width, int height) {
    if (width < 1 || height < 1) {
        return 0;
    }
    const int blockWidth = twoBitsPerPixel ? 8 : 4;
    const size_t across = width / blockWidth > 2 ? size_t(width / blockWidth) : 2;
    const size_t down = height / 4 > 2 ? size_t(height / 4) : 2;
    return across * down * 8;
}

bool decompressPVRTC(const void* compressed, size_t compressedSize, int twoBitsPerPixel, int width,
                     int height, uint8_t* output) {
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || compressed == nullptr ||
        output == nullptr) {
        return false;
    }
    if (compressedSize < getPVRTCDataSize(twoBitsPerPixel, width, height)) {
        return false;
    }
    const bool twoBpp = twoBitsPerPixel != 0;
    const int bw = twoBpp ? 8 : 4;
    const uint32_t across = width / bw > 2 ? uint32_t(width / bw) : 2;
    const uint32_t down = height / 4 > 2 ? uint32_t(height / 4) : 2;
    // Images smaller than two blocks on a side decode as if padded to that
    // size, so that the wrap always spans whole blocks.
    const uint32_t spanX = across * bw;
    const uint32_t spanY = down * 4;
    const int minBits = log2Of(across < down ? across : down);
    const auto* words = static_cast<const uint8_t*>(compressed);

    SBlockGroup group;
    for (int y = 0; y < height; ++y) {
        const uint32_t sy = uint32_t(y - 2) & (spanY - 1);
        const uint32_t by = sy / 4;
        const int v = int(sy % 4);
        for (int x = 0; x < width; ++x) {
            const uint32_t sx = uint32_t(x - bw / 2) & (spanX - 1);
            const uint32_t bx = sx / bw;
            const int u = int(sx % bw);
            const int64_t key = int64_t(by) * across + bx;
            if (key != group.key) {
                group.key = key;
                for (int i = 0; i < 4; ++i) {
                    const uint32_t cx = (bx + (i & 1)) & (across - 1);
                    const uint32_t cy = (by + (i >> 1)) & (down - 1);
                    const uint8_t* block = words + size_t(twiddle(cx, cy, minBits)) * 8;
                    const uint32_t mod = readLE32(block);
                    const uint32_t col = readLE32(block + 4);
                    group.a[i] = colourA(col);
                    group.b[i] = colourB(col);
                    unpackModulation(group, mod, col, twoBpp, (i & 1) * bw, (i >> 1) * 4);
                }
            }

            int ca[4];
            int cb[4];
            for (int ch = 0; ch < 4; ++ch) {
                const SColour* src[2] = {group.a, group.b};
                int* dst[2] = {ca, cb};
                for (int s = 0; s < 2; ++s) {
                    const int p = src[s][0].c[ch], q = src[s][1].c[ch];
                    const int r = src[s][2].c[ch], w = src[s][3].c[ch];
                    const int t1 = p * bw + u * (q - p);
                    const int t2 = r * bw + u * (w - r);
                    int t = t1 * 4 + v * (t2 - t1);
                    if (ch < 3) {
                        t >>= twoBpp ? 2 : 1;
                        t += t >> 5;
                    } else {
                        t >>= twoBpp ? 1 : 0;
                        t += t >> 4;
                    }
                    dst[s][ch] = t;
                }
            }

            const int gx = u + bw / 2;
            const int gy = v + 2;
            const int m = weightAt(group, gx, gy);
            uint8_t* out = output + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int ch = 0; ch < 4; ++ch) {
                out[ch] = uint8_t((ca[ch] * 8 + m * (cb[ch] - ca[ch])) >> 3);
            }
            if (group.punch[gy][gx]) {
                out[3] = 0;
            }
        }
    }
    return true;
}

}  // namespace vertix::video
