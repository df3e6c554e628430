// Windows bitmap files with a 40-byte information header (or a later header
// that begins like it): 1-, 4- and 8-bit palette images (raw, RLE8 or RLE4),
// 16- and 32-bit images with or without bit masks, and 24-bit images.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "vertix/core/heap.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_data_reader.h"

namespace vertix::video {

namespace {

constexpr uint32_t kBmpHeaderSize = 54;
constexpr uint16_t kBmpSignature = 0x4D42;

struct SBmpHeader {
    uint32_t dataOffset;
    int32_t width;
    int32_t height;
    uint16_t bitsPerPixel;
    uint32_t compression;
    uint32_t imageSize;
    uint32_t colorsUsed;

    // Rows are stored bottom-up unless the height is negative.
    bool topDown() const { return height < 0; }
    uint32_t rows() const { return height < 0 ? uint32_t(-int64_t(height)) : uint32_t(height); }
    uint32_t columns() const { return uint32_t(width); }
    // Sizes in 64 bits: a width near 2^31 makes rows of up to 2^33 bytes.
    uint64_t rowBytes() const { return (uint64_t(columns()) * bitsPerPixel + 7) / 8; }
    uint64_t paddedRowBytes() const { return (rowBytes() + 3u) & ~uint64_t(3); }
    uint64_t rowsSize() const { return paddedRowBytes() * rows(); }
    bool isRle() const { return compression == 1 || compression == 2; }
};

uint32_t bmpU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The most pixels one byte of run-length data is taken to stand for: an end
// of line of two bytes that skips a row of 32,768 pixels. Files of real
// encoders, which write every row as runs, stay far below it (a run of two
// bytes gives 255 pixels).
constexpr uint64_t kBmpMaxRlePixelsPerByte = 16384;

// Run-length data addresses pixels only through its codes: a run or a delta
// (two and four bytes) moves at most 255 pixels along a row, and an end of
// line or a delta at most 255 rows down. A row further right or further down
// than all of the file's data could move is one no file of this size
// describes, and so is an image of more pixels than the data stands for;
// refusing them keeps a tiny header from asking for gigabytes.
bool bmpRleCanReach(io::IReadFile* file, const SBmpHeader& h) {
    const int64_t available = file->getSize() - int64_t(h.dataOffset);
    const uint64_t bytes = available > 0 ? uint64_t(available) : 0;
    const uint64_t pairs = bytes / 2;
    return h.columns() <= pairs * 255 && h.rows() <= 1 + pairs * 255 / 2 &&
           uint64_t(h.columns()) * h.rows() <= bytes * kBmpMaxRlePixelsPerByte;
}

// Reads and checks the 54-byte header at offset 0. False, silently, when the
// file is short or not a bitmap; false after a message for unsupported
// compression modes and sizes.
bool bmpReadHeader(io::IReadFile* file, SBmpHeader& h) {
    uint8_t raw[kBmpHeaderSize];
    if (!file->seek(0) || file->read(raw, kBmpHeaderSize) != int32_t(kBmpHeaderSize) ||
        (raw[0] | raw[1] << 8) != kBmpSignature) {
        return false;
    }
    h.dataOffset = bmpU32(raw + 10);
    h.width = int32_t(bmpU32(raw + 18));
    h.height = int32_t(bmpU32(raw + 22));
    h.bitsPerPixel = uint16_t(raw[28] | raw[29] << 8);
    h.compression = bmpU32(raw + 30);
    h.imageSize = bmpU32(raw + 34);
    h.colorsUsed = bmpU32(raw + 46);
    if (h.compression >= 4) {
        return refuseImage(file, "compression %u mode not supported", h.compression);
    }
    // Sizes beyond the engine's largest image (and negative widths) are
    // refused before anything is allocated: the rows as stored, and the
    // pixels expanded to four bytes at most. So is an image without pixels:
    // its rows take no bytes of the file, so that a header of no width and
    // 1.5 billion rows asked for a walk over every one of them.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN ||
        h.rowsSize() > pixel_format::kMaxImageBytes ||
        uint64_t(h.columns()) * h.rows() * 4 > pixel_format::kMaxImageBytes) {
        return refuseImage(file, "corrupt BMP header");
    }
    // (Data that starts past the end of the file is refused as corrupt when
    // it is read.)
    if (h.isRle() && int64_t(h.dataOffset) <= file->getSize() && !bmpRleCanReach(file, h)) {
        return refuseImage(file, "BMP image of %ux%u is larger than its run-length data can hold",
                           h.columns(), h.rows());
    }
    return true;
}

// The three colour masks of a 16- or 32-bit image and the bits they leave free.
struct SBmpMasks {
    uint32_t count = 0;  // 32-bit words in the gap
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    bool hasFourth = false;
    uint32_t fourth = 0;
};

void bmpParseMasks(const SBmpHeader& h, const uint8_t* gap, uint32_t gapSize, SBmpMasks& m) {
    m.count = gapSize / 4;
    if (m.count < 3) {
        return;
    }
    m.red = bmpU32(gap);
    m.green = bmpU32(gap + 4);
    m.blue = bmpU32(gap + 8);
    m.alpha = ~(m.red | m.green | m.blue);
    if (h.bitsPerPixel == 16) {
        m.alpha &= 0xFFFFu;
    }
    m.hasFourth = m.count >= 4;
    m.fourth = m.hasFourth ? bmpU32(gap + 12) : 0;
}

// The format with these masks, EPF_UNKNOWN when none or when its pixels are
// not `bitsPerPixel` wide (masks of 32 bits in a 16-bit file).
uint32_t bmpFormatOfMasks(const SBmpMasks& m, uint32_t bitsPerPixel) {
    const uint32_t format = pixel_format::findByMasks(m.red, m.green, m.blue, m.alpha);
    if (format >= EPF_UNKNOWN || pixel_format::isCompressed(format) ||
        pixel_format::getDesc(format).BitsPerPixel != bitsPerPixel) {
        return EPF_UNKNOWN;
    }
    return format;
}

// ---- Run-length decoding ----

// RLE8: (count, value) pairs into rows of `pitch` bytes; stops at the end of
// the bitmap, of the input or of the output, and never writes past the output.
void bmpDecodeRle8(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, uint32_t pitch) {
    size_t i = 0;
    size_t pos = 0;
    size_t rowStart = 0;
    while (i + 1 < inSize && pos < outSize) {
        const uint8_t count = in[i];
        const uint8_t value = in[i + 1];
        i += 2;
        if (count > 0) {
            const size_t n = std::min<size_t>(count, outSize - pos);
            std::memset(out + pos, value, n);
            pos += n;
        } else if (value == 0) {
            rowStart += pitch;
            pos = rowStart;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (i + 1 >= inSize) {
                return;
            }
            rowStart += size_t(in[i + 1]) * pitch;
            pos += size_t(in[i + 1]) * pitch + in[i];
            i += 2;
        } else {
            const size_t n = std::min({size_t(value), inSize - i, outSize - pos});
            std::memcpy(out + pos, in + i, n);
            pos += n;
            i += value + (value & 1u);
        }
    }
}

void bmpPutNibble(uint8_t* out, size_t pixel, uint8_t value) {
    uint8_t& byte = out[pixel / 2];
    if (pixel & 1) {
        byte = uint8_t((byte & 0xF0) | (value & 0x0F));
    } else {
        byte = uint8_t((byte & 0x0F) | (value << 4));
    }
}

// RLE4: as RLE8 with 4-bit pixels, high nibble first.
void bmpDecodeRle4(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, uint32_t pitch) {
    const size_t pixels = outSize * 2;
    const size_t rowPixels = size_t(pitch) * 2;
    size_t i = 0;
    size_t pos = 0;
    size_t rowStart = 0;
    while (i + 1 < inSize && pos < pixels) {
        const uint8_t count = in[i];
        const uint8_t value = in[i + 1];
        i += 2;
        if (count > 0) {
            for (size_t k = 0; k < count && pos < pixels; ++k, ++pos) {
                bmpPutNibble(out, pos, (k & 1) ? (value & 0x0F) : (value >> 4));
            }
        } else if (value == 0) {
            rowStart += rowPixels;
            pos = rowStart;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (i + 1 >= inSize) {
                return;
            }
            rowStart += size_t(in[i + 1]) * rowPixels;
            pos += size_t(in[i + 1]) * rowPixels + in[i];
            i += 2;
        } else {
            for (size_t k = 0; k < value && pos < pixels && i + k / 2 < inSize; ++k, ++pos) {
                const uint8_t byte = in[i + k / 2];
                bmpPutNibble(out, pos, (k & 1) ? (byte & 0x0F) : (byte >> 4));
            }
            i += (size_t(value) + 1) / 2;
            i += i & 1u;
        }
    }
}

// ---- Palette expansion ----

// Expands `bits`-bit indices (most significant first) through `palette`
// (2^bits entries of `entryBytes` bytes each, so that no index can pass its
// end) into rows of `dstPitch` bytes; with `flip` the last source row lands
// first.
void bmpExpandIndices(const uint8_t* src, uint32_t srcPitch, uint32_t bits, const uint8_t* palette,
                      uint32_t entryBytes, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                      uint32_t height, bool flip) {
    const uint32_t mask = (1u << bits) - 1u;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = src + size_t(y) * srcPitch;
        uint8_t* out = dst + size_t(flip ? height - 1 - y : y) * dstPitch;
        for (uint32_t x = 0; x < width; ++x) {
            const uint64_t bit = uint64_t(x) * bits;
            const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
            std::memcpy(out + size_t(x) * entryBytes, palette + size_t(index) * entryBytes,
                        entryBytes);
        }
    }
}

// The file's palette as B8G8R8A8 with opaque alpha, always 2^bits entries:
// entries the file does not give (past the colours used, or past the gap)
// stay opaque black, so that no index reads outside the table.
void bmpFilePalette(const SBmpHeader& h, const uint8_t* gap, uint32_t gapSize, uint8_t* out) {
    const uint32_t entries = 1u << h.bitsPerPixel;
    uint32_t given = h.colorsUsed == 0 ? entries : std::min(h.colorsUsed, entries);
    given = std::min(given, gapSize / 4);
    for (uint32_t k = 0; k < entries; ++k) {
        uint8_t* e = out + size_t(k) * 4;
        if (k < given) {
            std::memcpy(e, gap + size_t(k) * 4, 3);
        } else {
            e[0] = e[1] = e[2] = 0;
        }
        e[3] = 255;
    }
}

// Builds the palette in `format` (entries of the format's pixel size).
// False when the format cannot hold palette entries.
bool bmpPaletteIn(const SBmpHeader& h, const uint8_t* gap, uint32_t gapSize, uint32_t format,
                  uint8_t* out, uint32_t* entryBytes) {
    if (format >= EPF_UNKNOWN || pixel_format::isCompressed(format)) {
        return false;
    }
    const SPixelFormatDesc& d = pixel_format::getDesc(format);
    *entryBytes = d.BitsPerPixel / 8u;
    if (*entryBytes == 0 || *entryBytes > 4) {
        return false;
    }
    if (h.bitsPerPixel == 1) {
        // Two-colour images are opaque black and white whatever the palette says.
        const uint32_t black = d.Masks[3];
        const uint32_t white = *entryBytes >= 4 ? 0xFFFFFFFFu : (1u << (*entryBytes * 8)) - 1u;
        for (uint32_t b = 0; b < *entryBytes; ++b) {
            out[b] = uint8_t(black >> (8 * b));
            out[*entryBytes + b] = uint8_t(white >> (8 * b));
        }
        return true;
    }
    uint8_t filePalette[256 * 4];
    bmpFilePalette(h, gap, gapSize, filePalette);
    return pixel_format::convert(EPF_B8G8R8A8, filePalette, 0, format, out, 0, 1u << h.bitsPerPixel,
                                 1, false, 0);
}

// ORs `bits` into every 16- or 32-bit pixel of the rows.
void bmpOrFillBits(uint8_t* data, const SBmpHeader& h, uint32_t bits) {
    const uint32_t bytes = h.bitsPerPixel / 8u;
    for (uint32_t y = 0; y < h.rows(); ++y) {
        uint8_t* p = data + size_t(y) * h.paddedRowBytes();
        for (uint32_t x = 0; x < h.columns(); ++x, p += bytes) {
            for (uint32_t b = 0; b < bytes; ++b) {
                p[b] |= uint8_t(bits >> (8 * b));
            }
        }
    }
}

// What a load reads besides the header: the gap before the data and the
// pixel rows (decoded when run-length encoded), padded rows in file order.
struct SBmpData {
    core::SScopedProcessArray<uint8_t> gap;
    uint32_t gapSize = 0;
    std::unique_ptr<uint8_t[]> rows;
};

bool bmpReadData(io::IReadFile* file, const SBmpHeader& h, SBmpData& data) {
    const int64_t position = file->getPos();
    const int64_t fileSize = file->getSize();
    // The gap is read whole: an offset past the end of the file is refused
    // before anything is allocated for it.
    if (int64_t(h.dataOffset) > fileSize) {
        return refuseImage(file, "corrupt BMP file");
    }
    if (int64_t(h.dataOffset) > position) {
        data.gapSize = uint32_t(int64_t(h.dataOffset) - position);
        if (!data.gap.reset(data.gapSize) ||
            file->read(data.gap.get(), data.gapSize) != int32_t(data.gapSize)) {
            return refuseImage(file, "read error");
        }
    }
    if (!file->seek(h.dataOffset)) {
        return refuseImage(file, "corrupt BMP file");
    }
    uint64_t stored = h.imageSize != 0 ? h.imageSize : uint64_t(fileSize - h.dataOffset);
    stored = (stored + 3) & ~uint64_t(3);
    const uint64_t available = uint64_t(fileSize - h.dataOffset);
    const uint64_t toRead = std::min(stored, available);
    if (!h.isRle()) {
        // The last row's padding may be missing; the pixels may not.
        const uint64_t needed = h.rowsSize() - (h.paddedRowBytes() - h.rowBytes());
        if (h.rows() != 0 && available < needed) {
            return refuseImage(file, "corrupt BMP file");
        }
        data.rows.reset(new uint8_t[h.rowsSize() + 1]());
        const uint32_t bytes = uint32_t(std::min<uint64_t>(available, h.rowsSize()));
        return file->read(data.rows.get(), bytes) == int32_t(bytes) ||
               refuseImage(file, "corrupt BMP file");
    }
    // Run-length data comes only as RLE8 of 8-bit and RLE4 of 4-bit pixels;
    // any other pairing is refused before its rows (which the pixel width
    // alone can make hundreds of megabytes) are allocated.
    const bool rle8 = h.compression == 1 && h.bitsPerPixel == 8;
    const bool rle4 = h.compression == 2 && h.bitsPerPixel == 4;
    if ((!rle8 && !rle4) || toRead > INT32_MAX) {
        return refuseImage(file, "corrupt BMP file");
    }
    std::unique_ptr<uint8_t[]> packed(new uint8_t[toRead + 1]);
    if (file->read(packed.get(), uint32_t(toRead)) != int32_t(toRead)) {
        return refuseImage(file, "corrupt BMP file");
    }
    const size_t outSize = size_t((h.rowsSize() + 3) & ~uint64_t(3));
    data.rows.reset(new uint8_t[outSize + 1]());
    if (rle8) {
        bmpDecodeRle8(packed.get(), size_t(toRead), data.rows.get(), outSize, h.paddedRowBytes());
    } else {
        bmpDecodeRle4(packed.get(), size_t(toRead), data.rows.get(), outSize, h.paddedRowBytes());
    }
    return true;
}

// Saves the calling thread's process-buffer flag, sets it to 1 and puts the
// saved value back when the load ends.
class CBmpHeapFlagScope {
public:
    CBmpHeapFlagScope() : saved_(core::getProcessBufferHeapFlag()) {
        core::setProcessBufferHeapFlags(1);
    }
    ~CBmpHeapFlagScope() { core::setProcessBufferHeapFlags(saved_); }
    CBmpHeapFlagScope(const CBmpHeapFlagScope&) = delete;
    CBmpHeapFlagScope& operator=(const CBmpHeapFlagScope&) = delete;

private:
    uint8_t saved_;
};

class CImageReaderBMP final : public IImageReader {
public:
    bool acceptsExtension(const char* fileName) const override {
        return fileName && (std::strstr(fileName, ".bmp") || std::strstr(fileName, ".BMP"));
    }

    bool acceptsSignature(io::IReadFile* file) const override {
        uint8_t signature[2];
        return file && file->read(signature, 2) == 2 &&
               (signature[0] | signature[1] << 8) == kBmpSignature;
    }

    bool readHeader(io::IReadFile* file, STextureDescription& d) const override {
        SBmpHeader h;
        if (!bmpReadHeader(file, h)) {
            return false;
        }
        d.type = ETT_2D;
        d.layout = ETL_LINEAR;
        d.width = h.columns();
        d.height = h.rows();
        d.depth = 1;
        d.mipmaps = 0;
        switch (h.bitsPerPixel) {
            case 1:
            case 4:
            case 8:
                d.pixelFormat = EPF_R5G5B5A1;
                return true;
            case 24:
                d.pixelFormat = EPF_B8G8R8;
                return true;
            case 16:
            case 32: {
                const int64_t words = (int64_t(h.dataOffset) - int64_t(kBmpHeaderSize)) / 4;
                if (words == 1 || words == 2 || int64_t(h.dataOffset) < int64_t(kBmpHeaderSize)) {
                    return refuseImage(file, "corrupt BMP header");
                }
                if (words == 0) {
                    d.pixelFormat = h.bitsPerPixel == 16 ? EPF_A1R5G5B5 : EPF_B8G8R8A8;
                    return true;
                }
                uint8_t gap[12];
                if (file->read(gap, 12) != 12) {
                    return refuseImage(file, "corrupt BMP header");
                }
                SBmpMasks m;
                bmpParseMasks(h, gap, 12, m);
                d.pixelFormat = bmpFormatOfMasks(m, h.bitsPerPixel);
                if (d.pixelFormat == EPF_UNKNOWN) {
                    return refuseImage(file, "BMP format not supported");
                }
                return true;
            }
            default:
                return refuseImage(file, "invalid BMP BPP - %u", h.bitsPerPixel);
        }
    }

    bool loadData(io::IReadFile* file, const STextureDescription& d,
                  ITexture* texture) const override {
        SBmpHeader h;
        if (!bmpReadHeader(file, h)) {
            return false;
        }
        if (h.columns() != d.width || h.rows() != d.height) {
            return refuseLowResMipmap(file, "BMP");
        }
        if (!textureFitsSingleLevel(file, texture, h.columns(), h.rows(), "BMP")) {
            return false;
        }
        CBmpHeapFlagScope flag;
        SBmpData data;
        if (!bmpReadData(file, h, data)) {
            return false;
        }
        const bool wide = h.bitsPerPixel == 16 || h.bitsPerPixel == 32;
        if (wide && data.gapSize >= 1 && data.gapSize <= 11) {
            return refuseImage(file, "corrupt BMP file");
        }
        // The texture data reader takes rows top-down in one format: the
        // file's for 16, 24 and 32 bits, the texture's for palette images.
        STextureDescription fileDescription;
        fileDescription.type = ETT_2D;
        fileDescription.width = h.columns();
        fileDescription.height = h.rows();
        fileDescription.depth = 1;
        fileDescription.mipmaps = 0;
        std::unique_ptr<uint8_t[]> block;
        uint32_t blockSize = 0;
        if (h.bitsPerPixel <= 8) {
            if (h.bitsPerPixel != 1 && h.bitsPerPixel != 4 && h.bitsPerPixel != 8) {
                return refuseImage(file, "invalid BMP BPP - %u", h.bitsPerPixel);
            }
            const uint32_t format = texture->getPixelFormat();
            uint8_t palette[256 * 4];
            uint32_t entryBytes = 0;
            if (!bmpPaletteIn(h, data.gap.get(), data.gapSize, format, palette, &entryBytes)) {
                return refuseImage(file, "BMP format not supported");
            }
            fileDescription.pixelFormat = format;
            const uint32_t pitch = h.columns() * entryBytes;
            blockSize = pitch * h.rows();
            block.reset(new uint8_t[size_t(blockSize) + 1]);
            bmpExpandIndices(data.rows.get(), h.paddedRowBytes(), h.bitsPerPixel, palette,
                             entryBytes, block.get(), pitch, h.columns(), h.rows(), !h.topDown());
        } else {
            uint32_t format = EPF_UNKNOWN;
            uint32_t fill = 0;
            if (h.bitsPerPixel == 24) {
                format = EPF_B8G8R8;
            } else if (wide && data.gapSize >= 12) {
                SBmpMasks m;
                bmpParseMasks(h, data.gap.get(), data.gapSize, m);
                format = bmpFormatOfMasks(m, h.bitsPerPixel);
                fill = (m.hasFourth && m.fourth == m.alpha) ? 0 : m.alpha;
            } else if (wide) {
                format = h.bitsPerPixel == 16 ? EPF_A1R5G5B5 : EPF_B8G8R8A8;
            }
            if (h.bitsPerPixel == 16 && d.pixelFormat == EPF_A1R5G5B5) {
                fill = 0x8000;
            }
            if (format == EPF_UNKNOWN) {
                return refuseImage(file, wide ? "BMP format not supported" : "invalid BMP BPP - %u",
                                   h.bitsPerPixel);
            }
            if (fill != 0) {
                bmpOrFillBits(data.rows.get(), h, fill);
            }
            fileDescription.pixelFormat = format;
            blockSize = pixel_format::computeImageSize(format, h.columns(), h.rows());
            block.reset(new uint8_t[size_t(blockSize) + 1]);
            if (!pixel_format::copy(format, data.rows.get(), h.paddedRowBytes(), block.get(), 0,
                                    h.columns(), h.rows(), !h.topDown(), 0)) {
                return false;
            }
        }
        Ref<io::IReadFile> memory =
            io::createMemoryReadFile(block.release(), blockSize, file->getFileName(), true);
        if (!memory) {
            return false;
        }
        CSequentialTextureReader source(memory.get(), fileDescription);
        return loadTextureFromReader(source, fileDescription, texture);
    }

    CImage* loadImage(io::IReadFile* file) const override {
        SBmpHeader h;
        if (!bmpReadHeader(file, h)) {
            return nullptr;
        }
        CBmpHeapFlagScope flag;
        SBmpData data;
        if (!bmpReadData(file, h, data)) {
            return nullptr;
        }
        const core::dimension2d<uint32_t> size(h.columns(), h.rows());
        const bool flip = !h.topDown();
        switch (h.bitsPerPixel) {
            case 1:
            case 4:
            case 8: {
                uint8_t palette[256 * 2];
                uint32_t entryBytes = 0;
                if (!bmpPaletteIn(h, data.gap.get(), data.gapSize, EPF_R5G5B5A1, palette,
                                  &entryBytes)) {
                    return nullptr;
                }
                auto* image = new CImage(EPF_R5G5B5A1, size);
                image->grab();
                if (image->getData() == nullptr) {  // beyond the largest image
                    image->drop();
                    return nullptr;
                }
                bmpExpandIndices(data.rows.get(), h.paddedRowBytes(), h.bitsPerPixel, palette,
                                 entryBytes, image->getData(), image->getPitch(), h.columns(),
                                 h.rows(), flip);
                return image;
            }
            case 16:
            case 32:
                return wideImage(file, h, data, size, flip);
            case 24:
                return converted(EPF_B8G8R8, EPF_R8G8B8, h, data, size, flip);
            default:
                return nullptr;
        }
    }

private:
    static CImage* converted(uint32_t source, uint32_t target, const SBmpHeader& h,
                             const SBmpData& data, const core::dimension2d<uint32_t>& size,
                             bool flip) {
        auto* image = new CImage(target, size);
        image->grab();
        if (!pixel_format::convert(source, data.rows.get(), h.paddedRowBytes(), target,
                                   image->getData(), image->getPitch(), size.width, size.height,
                                   flip, 0)) {
            image->drop();
            return nullptr;
        }
        return image;
    }

    static CImage* wideImage(io::IReadFile* file, const SBmpHeader& h, const SBmpData& data,
                             const core::dimension2d<uint32_t>& size, bool flip) {
        const bool sixteen = h.bitsPerPixel == 16;
        if (data.gapSize < 12) {
            if (sixteen) {
                bmpOrFillBits(data.rows.get(), h, 0x8000);
                return converted(EPF_A1R5G5B5, EPF_R5G5B5A1, h, data, size, flip);
            }
            return converted(EPF_B8G8R8A8, EPF_B8G8R8A8, h, data, size, flip);
        }
        SBmpMasks m;
        bmpParseMasks(h, data.gap.get(), data.gapSize, m);
        const uint32_t format = bmpFormatOfMasks(m, h.bitsPerPixel);
        if (format == EPF_UNKNOWN) {
            logWithHint("BMP format not supported", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        const bool fourthDiffers = !m.hasFourth || m.fourth != m.alpha;
        if (sixteen) {
            if (m.alpha != 0 && (h.colorsUsed < 4 || fourthDiffers)) {
                bmpOrFillBits(data.rows.get(), h, m.alpha);
            }
            const uint32_t target = format == EPF_A1R5G5B5   ? EPF_R5G5B5A1
                                    : format == EPF_A4R4G4B4 ? EPF_R4G4B4A4
                                                             : format;
            return converted(format, target, h, data, size, flip);
        }
        if (h.colorsUsed >= 4 && fourthDiffers && m.alpha != 0) {
            bmpOrFillBits(data.rows.get(), h, m.alpha);
        }
        return converted(format, format, h, data, size, flip);
    }
};

}  // namespace

IImageReader* createImageReaderBMP() {
    return new CImageReaderBMP();
}

}  // namespace vertix::video
