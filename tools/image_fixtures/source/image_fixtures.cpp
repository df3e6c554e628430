#include "kqtools/image_fixtures.h"

#include <cstdio>

namespace kqtools {

namespace {

void putU32(ImageBytes& out, uint32_t value, bool bigEndian) {
    if (bigEndian) {
        out.push_back(static_cast<uint8_t>(value >> 24));
        out.push_back(static_cast<uint8_t>(value >> 16));
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    } else {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value >> 16));
        out.push_back(static_cast<uint8_t>(value >> 24));
    }
}

void putElements(ImageBytes& out, const ImageBytes& data, uint32_t elementSize, bool swap) {
    if (!swap || elementSize <= 1) {
        out.insert(out.end(), data.begin(), data.end());
        return;
    }
    size_t i = 0;
    for (; i + elementSize <= data.size(); i += elementSize) {
        for (uint32_t k = elementSize; k > 0; --k) {
            out.push_back(data[i + k - 1]);
        }
    }
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.end());
}

void padTo4(ImageBytes& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

}  // namespace

ImageBytes buildKtx(const KtxTexture& t) {
    static const uint8_t kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                            0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    ImageBytes out(kIdentifier, kIdentifier + 12);
    const bool be = t.bigEndian;
    putU32(out, 0x04030201, be);
    for (uint32_t field :
         {t.glType, t.glTypeSize, t.glFormat, t.glInternalFormat, t.glBaseInternalFormat,
          t.pixelWidth, t.pixelHeight, t.pixelDepth, t.numberOfArrayElements, t.numberOfFaces,
          t.numberOfMipmapLevels, static_cast<uint32_t>(t.keyValueData.size())}) {
        putU32(out, field, be);
    }
    out.insert(out.end(), t.keyValueData.begin(), t.keyValueData.end());
    for (const std::vector<ImageBytes>& faces : t.levels) {
        const uint32_t size = faces.empty() ? 0 : static_cast<uint32_t>(faces[0].size());
        putU32(out, t.overrideImageSize ? t.imageSize : size, be);
        for (const ImageBytes& face : faces) {
            putElements(out, face, t.elementSize, be);
            padTo4(out);
        }
    }
    return out;
}

ImageBytes buildPvr(const PvrTexture& t) {
    ImageBytes data;
    for (const ImageBytes& surface : t.surfaces) {
        data.insert(data.end(), surface.begin(), surface.end());
    }
    uint32_t dataSize = t.dataSize;
    if (dataSize == 0 && !t.surfaces.empty()) {
        dataSize = static_cast<uint32_t>(t.surfaces[0].size());
    }
    ImageBytes out;
    for (uint32_t field : {52u, t.height, t.width, t.mipMapCount, t.flags, dataSize, t.bitCount,
                           t.masks[0], t.masks[1], t.masks[2], t.masks[3]}) {
        putU32(out, field, false);
    }
    for (char c : {'P', 'V', 'R', '!'}) {
        out.push_back(static_cast<uint8_t>(c));
    }
    putU32(out, t.surfaceCount, false);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

int etc1Modifier(uint8_t table, uint8_t pixelIndex) {
    // Columns of the codeword tables by pixel index: 0 small positive, 1
    // large positive, 2 small negative, 3 large negative.
    static const int kTables[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                      {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    const int* row = kTables[table & 7];
    switch (pixelIndex & 3) {
        case 0:
            return row[0];
        case 1:
            return row[1];
        case 2:
            return -row[0];
        default:
            return -row[1];
    }
}

ImageBytes makeEtc1SolidBlock(uint8_t r5, uint8_t g5, uint8_t b5, uint8_t table,
                              uint8_t pixelIndex) {
    ImageBytes block(8, 0);
    // Differential mode: 5-bit base colour and a 3-bit delta of 0 per channel.
    block[0] = static_cast<uint8_t>((r5 & 31) << 3);
    block[1] = static_cast<uint8_t>((g5 & 31) << 3);
    block[2] = static_cast<uint8_t>((b5 & 31) << 3);
    // Both codeword tables, the diff bit (1), no flip.
    block[3] = static_cast<uint8_t>(((table & 7) << 5) | ((table & 7) << 2) | 0x2);
    // Bytes 4-5 hold the most significant bits of the 16 pixel indices,
    // bytes 6-7 the least significant ones.
    const uint8_t msb = (pixelIndex & 2) ? 0xFF : 0x00;
    const uint8_t lsb = (pixelIndex & 1) ? 0xFF : 0x00;
    block[4] = msb;
    block[5] = msb;
    block[6] = lsb;
    block[7] = lsb;
    return block;
}

bool writeImageBytes(const std::string& path, const ImageBytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace kqtools
