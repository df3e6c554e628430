// Writers of the GPU texture containers the engine reads but has no writer of
// its own for in every variant: KTX 1.1 (either byte order, mip chains, cube
// faces, key/value data) and the legacy 52-byte PVR header with any flags.
// Tests and fuzz seeds build their fixtures with these; the bytes follow the
// published layouts, not the engine's readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

using ImageBytes = std::vector<uint8_t>;

struct KtxTexture {
    uint32_t glType = 0;
    uint32_t glTypeSize = 1;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t glBaseInternalFormat = 0;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    uint32_t pixelDepth = 0;
    uint32_t numberOfArrayElements = 0;
    uint32_t numberOfFaces = 1;
    // 0 or 1 for a single level; `levels` may hold fewer (a broken file).
    uint32_t numberOfMipmapLevels = 1;
    ImageBytes keyValueData;
    // levels[level][face]: the bytes of one face of one level, in the
    // machine's (little-endian) order; the writer swaps elements of
    // `elementSize` bytes (1, 2 or 4) for a big-endian file.
    std::vector<std::vector<ImageBytes>> levels;
    uint32_t elementSize = 1;
    bool bigEndian = false;
    // When set, every level's size word says this instead of the data's size
    // (fault fixtures).
    bool overrideImageSize = false;
    uint32_t imageSize = 0;
};

ImageBytes buildKtx(const KtxTexture& texture);

struct PvrTexture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipMapCount = 0;
    // Pixel type in bits 0-7 plus the flag bits (0x100 mip maps, 0x200
    // twiddled, 0x1000 cube map, 0x4000 volume, 0x8000 alpha).
    uint32_t flags = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    uint32_t surfaceCount = 1;
    // 0: the size of one surface's bytes in `surfaces`.
    uint32_t dataSize = 0;
    // The surfaces one after another, each with its levels.
    std::vector<ImageBytes> surfaces;
};

ImageBytes buildPvr(const PvrTexture& texture);

// One ETC1 block (OES_compressed_ETC1_RGB8_texture layout) of a single
// colour: differential mode with both sub-blocks at the 5-bit base colour
// (r5, g5, b5 in 0..31), codeword table `table` (0..7) and every pixel at
// the table's index `pixelIndex` (0..3, MSB-LSB pair as the layout numbers
// it). Decodes to clamp(expand5(c) + modifier) per channel.
ImageBytes makeEtc1SolidBlock(uint8_t r5, uint8_t g5, uint8_t b5, uint8_t table,
                              uint8_t pixelIndex);
// The modifier a pixel of such a block adds (table, pixel index).
int etc1Modifier(uint8_t table, uint8_t pixelIndex);

bool writeImageBytes(const std::string& path, const ImageBytes& bytes);

}  // namespace kqtools
