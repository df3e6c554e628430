// Small pixel routines shared by the image code and the driver: the byte
// order of pixel data, and the texel order of swizzled (twiddled) images.
// Pure functions: any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vertix::video {

// Writes `src` to `dst` (which may be `src`) with the byte order of every
// component unit reversed: the two bytes of each 16-bit unit for formats of
// 16-bit components, each 32-bit word otherwise. False, with nothing
// written, for block-compressed formats, formats of 8-bit components or when
// `refuse` is set.
bool swapPixelBytes(uint32_t format, const void* src, size_t byteCount, bool refuse, void* dst);

// Position of texel (x, y) in a swizzled image of that size: the bits of x
// and y interleaved over the square of the shorter side, the rest of the
// longer axis above them.
uint32_t getSwizzledIndex(uint32_t width, uint32_t height, uint32_t x, uint32_t y);

// Expands rows of palette indices (1, 2, 4 or 8 bits, the first index of a
// byte in its top bits) into palette entries of `paletteFormat` (1, 2 or 4
// bytes each). `heightAndFlip` holds the row count in its low 32 bits and a
// flip flag in the next 8: with it the rows are written from the last one up.
// `palette` holds `paletteEntries` entries; an index beyond them writes a
// zero pixel rather than reading past the palette. False, after a logged
// error, in place, for another index size or palette format.
bool unpackPalettized(const uint8_t* src, uint32_t srcPitch, uint32_t bitsPerIndex,
                      uint32_t paletteFormat, const uint8_t* palette, uint8_t* dst,
                      uint32_t dstPitch, uint32_t width, uint64_t heightAndFlip,
                      uint32_t paletteEntries = 256);

}  // namespace vertix::video
