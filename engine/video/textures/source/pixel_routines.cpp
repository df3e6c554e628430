/*
 * Rearranges raw pixel data on the CPU: it reverses the byte order of 16- and 32-bit components,
 * computes a texel's position in a bit-interleaved layout, and expands 1-, 2-, 4- or 8-bit palette
 * indices into whole palette entries. The functions do not call each other and share no state.
 * They work on the caller's memory, so the buffers must match the pitches and dimensions passed
 * in.
 */
#include "vertix/video/pixel_routines.h"

#include <algorithm>
#include <cstring>

#include "vertix/logger.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {

bool swapPixelBytes(uint32_t format, const void* src, size_t byteCount, bool refuse, void* dst) {
    if (refuse || pixel_format::isCompressed(format)) {
        return false;
    }
    const uint8_t type = pixel_format::getDesc(format).ComponentType;
    if (type == EPCT_INT8) {
        return false;
    }
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    if (type == EPCT_INT16 || type == EPCT_FLOAT16) {
        for (size_t i = 0; i + 1 < byteCount; i += 2) {
            // Both bytes are read before either is written, so src and dst may be the same buffer.
            // An incomplete last group is not written: 7 bytes swap as 3 pairs and out[6] keeps
            // its old value.
            const uint8_t a = in[i], b = in[i + 1];
            out[i] = b;
            out[i + 1] = a;
        }
        return true;
    }
    for (size_t i = 0; i + 3 < byteCount; i += 4) {
        const uint8_t a = in[i], b = in[i + 1], c = in[i + 2], d = in[i + 3];
        out[i] = d;
        out[i + 1] = c;
        out[i + 2] = b;
        out[i + 3] = a;
    }
    return true;
}

uint32_t getSwizzledIndex(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    const uint32_t side = std::min(width, height);
    uint32_t index = 0;
    uint32_t bits = 0;
    // The low bits interleave, y in even and x in odd positions, until the shorter side is
    // covered; the rest of the longer coordinate goes on top. In an 8x4 image, x=5, y=2
    // interleaves to 6, then 5>>2=1 shifted left by 4 adds 16, giving 22.
    for (; bits < 16 && (1u << bits) < side; ++bits) {
        index |= ((y >> bits) & 1u) << (2 * bits) | ((x >> bits) & 1u) << (2 * bits + 1);
    }
    const uint32_t rest = height < width ? (x >> bits) : (y >> bits);
    return index | rest << (2 * bits);
}

bool unpackPalettized(const uint8_t* src, uint32_t srcPitch, uint32_t bitsPerIndex,
                      uint32_t paletteFormat, const uint8_t* palette, uint8_t* dst,
                      uint32_t dstPitch, uint32_t width, uint64_t heightAndFlip,
                      uint32_t paletteEntries) {
    if (src == dst) {
        log("in-place unpacking of palettized image not supported", ELL_ERROR);
        return false;
    }
    if (bitsPerIndex != 1 && bitsPerIndex != 2 && bitsPerIndex != 4 && bitsPerIndex != 8) {
        logWithHint("invalid bpp value", "should be 1, 2, 4 or 8", ELL_ERROR);
        return false;
    }
    const uint32_t entryBytes =
        paletteFormat < EPF_UNKNOWN ? pixel_format::getDesc(paletteFormat).BytesPerUnit : 0;
    if (entryBytes != 1 && entryBytes != 2 && entryBytes != 4) {
        logWithHint("palette format not supported", getPixelFormatName(paletteFormat), ELL_ERROR);
        return false;
    }
    if (width == 0) {
        return true;
    }
    // The low 32 bits carry the height; a non-zero value in bits 32 to 39 reverses the row order.
    const uint32_t height = uint32_t(heightAndFlip);
    const bool flip = ((heightAndFlip >> 32) & 0xFF) != 0;
    const uint32_t indexMask = (1u << bitsPerIndex) - 1;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = src + size_t(y) * srcPitch;
        uint8_t* out = dst + size_t(flip ? height - 1 - y : y) * dstPitch;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t bit = x * bitsPerIndex;
            // Indices are packed from the high bits down: at 2 bits each, x=5 starts at bit 10, so
            // byte 1 is shifted right by 8-2-2=4.
            const uint32_t shift = 8 - bitsPerIndex - (bit & 7);
            const uint32_t index = (in[bit >> 3] >> shift) & indexMask;
            uint8_t* pixel = out + size_t(x) * entryBytes;
            // An index beyond the palette produces zero bytes instead of a read past its end.
            if (index < paletteEntries) {
                std::memcpy(pixel, palette + size_t(index) * entryBytes, entryBytes);
            } else {
                std::memset(pixel, 0, entryBytes);
            }
        }
    }
    return true;
}

}  // namespace vertix::video
