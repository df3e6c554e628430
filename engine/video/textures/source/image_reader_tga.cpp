// Truevision TGA files of image types 2 (true colour), 3 (grey) and 10
// (run-length encoded true colour) with 8, 16, 24 or 32 bits per pixel.
// Colour-mapped images are refused. Only files with the TGA 2.0 footer are
// recognised by their content; others are taken by their extension.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_data_reader.h"

namespace vertix::video {

namespace {

constexpr uint32_t kTgaHeaderSize = 18;
constexpr uint32_t kTgaFooterSize = 26;
constexpr char kTgaFooterSignature[18] = "TRUEVISION-XFILE.";
// The most pixels one byte of run-length data can stand for: a repeat packet
// of 1 + n bytes gives 128 pixels of n bytes.
constexpr uint64_t kTgaMaxRleRatio = 128;

struct STgaHeader {
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t colorMapLength;
    uint8_t colorMapEntrySize;
    uint16_t width;
    uint16_t height;
    uint8_t pixelDepth;
    uint8_t descriptor;

    uint32_t bytesPerPixel() const { return pixelDepth / 8u; }
    bool topDown() const { return (descriptor & 0x20) != 0; }
    uint64_t dataSize() const { return uint64_t(width) * height * bytesPerPixel(); }
    uint32_t colorMapBytes() const { return colorMapEntrySize / 8u * uint32_t(colorMapLength); }
};

uint16_t tgaU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Reads the header at offset 0 and skips the image ID. False, silently, on a
// short file.
bool tgaReadHeader(io::IReadFile* file, STgaHeader& h) {
    uint8_t raw[kTgaHeaderSize];
    if (!file->seek(0) || file->read(raw, kTgaHeaderSize) != int32_t(kTgaHeaderSize)) {
        return false;
    }
    h.idLength = raw[0];
    h.colorMapType = raw[1];
    h.imageType = raw[2];
    h.colorMapLength = tgaU16(raw + 5);
    h.colorMapEntrySize = raw[7];
    h.width = tgaU16(raw + 12);
    h.height = tgaU16(raw + 14);
    h.pixelDepth = raw[16];
    h.descriptor = raw[17];
    return file->seek(h.idLength, true);
}

bool tgaTypeSupported(io::IReadFile* file, const STgaHeader& h) {
    if (h.imageType != 2 && h.imageType != 3 && h.imageType != 10) {
        logWithHint("Unsupported TGA file type", file->getFileName(), ELL_ERROR);
        return false;
    }
    return true;
}

bool tgaDepthSupported(io::IReadFile* file, const STgaHeader& h) {
    if (h.pixelDepth != 8 && h.pixelDepth != 16 && h.pixelDepth != 24 && h.pixelDepth != 32) {
        logWithHint("Unsupported TGA format", file->getFileName(), ELL_ERROR);
        return false;
    }
    return true;
}

uint32_t tgaFileFormat(uint8_t depth) {
    switch (depth) {
        case 8:
            return EPF_L8;
        case 16:
            return EPF_A1R5G5B5;
        case 24:
            return EPF_B8G8R8;
        default:
            return EPF_B8G8R8A8;
    }
}

uint32_t tgaImageFormat(uint8_t depth) {
    return depth == 24 ? EPF_R8G8B8 : tgaFileFormat(depth);
}

// Decodes TGA run-length packets of `pixelBytes`-byte pixels from `input`
// into exactly `outputSize` bytes of `output`. A packet is cut at the end of
// the output; a packet that needs bytes past the end of the input, or input
// that ends before the output is full, fails. Neither buffer is passed.
bool decodeTgaRle(const uint8_t* input, size_t inputSize, uint32_t pixelBytes, uint8_t* output,
                  size_t outputSize) {
    size_t in = 0;
    size_t out = 0;
    while (out < outputSize) {
        if (in >= inputSize) {
            return false;
        }
        const uint8_t header = input[in++];
        const size_t count = size_t(header & 0x7F) + 1;
        const size_t bytes = std::min(count * pixelBytes, outputSize - out);
        if (header & 0x80) {
            if (inputSize - in < pixelBytes) {
                return false;
            }
            for (size_t i = 0; i < bytes; ++i) {
                output[out + i] = input[in + i % pixelBytes];
            }
            in += pixelBytes;
        } else {
            if (inputSize - in < count * pixelBytes) {
                return false;
            }
            std::memcpy(output + out, input + in, bytes);
            in += count * pixelBytes;
        }
        out += bytes;
    }
    return true;
}

// The pixel data after header, ID and colour map, as stored in the file
// (run-length data decoded), in a new block. Null after a logged error.
std::unique_ptr<uint8_t[]> tgaReadPixels(io::IReadFile* file, const STgaHeader& h) {
    const uint64_t size = h.dataSize();
    const int64_t remaining = file->getSize() - file->getPos();
    if (remaining < 0 || size > pixel_format::kMaxImageBytes) {
        refuseImage(file, "read error");
        return nullptr;
    }
    if (h.imageType != 10) {
        if (uint64_t(remaining) < size) {
            refuseImage(file, "read error");
            return nullptr;
        }
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[size + 1]);
        if (file->read(pixels.get(), uint32_t(size)) != int32_t(size)) {
            refuseImage(file, "read error");
            return nullptr;
        }
        return pixels;
    }
    // Refuse before allocating: this much run-length data cannot fill more.
    if (size > uint64_t(remaining) * kTgaMaxRleRatio || remaining > INT32_MAX) {
        refuseImage(file, "corrupt TGA run-length data");
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> packed(new uint8_t[size_t(remaining) + 1]);
    if (file->read(packed.get(), uint32_t(remaining)) != int32_t(remaining)) {
        refuseImage(file, "read error");
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size + 1]);
    if (!decodeTgaRle(packed.get(), size_t(remaining), h.bytesPerPixel(), pixels.get(),
                      size_t(size))) {
        refuseImage(file, "corrupt TGA run-length data");
        return nullptr;
    }
    return pixels;
}

// What the file can hold decides the size a header may claim: every stored
// pixel, or for run-length data at most kTgaMaxRleRatio bytes of pixels per
// byte. Checked before a texture of the header's size is made.
bool tgaSizePlausible(io::IReadFile* file, const STgaHeader& h) {
    const int64_t remaining = file->getSize() - kTgaHeaderSize;
    const uint64_t available = remaining > 0 ? uint64_t(remaining) : 0;
    const uint64_t limit = h.imageType == 10 ? available * kTgaMaxRleRatio : available;
    if (h.dataSize() > limit || h.dataSize() > pixel_format::kMaxImageBytes) {
        return refuseImage(file, "TGA image of %ux%u is larger than its file can hold", h.width,
                           h.height);
    }
    return true;
}

class CImageReaderTGA final : public IImageReader {
public:
    bool acceptsExtension(const char* fileName) const override {
        return fileName && (std::strstr(fileName, ".tga") || std::strstr(fileName, ".TGA"));
    }

    bool acceptsSignature(io::IReadFile* file) const override {
        const int64_t size = file ? file->getSize() : 0;
        uint8_t footer[kTgaFooterSize];
        if (size < int64_t(kTgaFooterSize) || !file->seek(size - kTgaFooterSize) ||
            file->read(footer, kTgaFooterSize) != int32_t(kTgaFooterSize)) {
            return false;
        }
        return std::memcmp(footer + 8, kTgaFooterSignature, sizeof kTgaFooterSignature) == 0;
    }

    bool readHeader(io::IReadFile* file, STextureDescription& d) const override {
        STgaHeader h;
        if (!tgaReadHeader(file, h) || !tgaTypeSupported(file, h) || !tgaDepthSupported(file, h) ||
            !tgaSizePlausible(file, h)) {
            return false;
        }
        d.pixelFormat = tgaFileFormat(h.pixelDepth);
        d.width = h.width;
        d.height = h.height;
        return true;
    }

    bool loadData(io::IReadFile* file, const STextureDescription& d,
                  ITexture* texture) const override {
        STgaHeader h;
        if (!tgaReadHeader(file, h) || !tgaTypeSupported(file, h)) {
            return false;
        }
        if (h.width != d.width || h.height != d.height) {
            return refuseLowResMipmap(file, "TGA");
        }
        if (!textureFitsSingleLevel(file, texture, h.width, h.height, "TGA")) {
            return false;
        }
        if (!tgaDepthSupported(file, h) ||
            (h.colorMapType != 0 && !file->seek(h.colorMapBytes(), true))) {
            return false;
        }
        std::unique_ptr<uint8_t[]> pixels = tgaReadPixels(file, h);
        if (!pixels) {
            return false;
        }
        // The texture data reader takes rows top-down.
        const uint32_t format = tgaFileFormat(h.pixelDepth);
        if (!h.topDown() && !pixel_format::copy(format, pixels.get(), 0, pixels.get(), 0, h.width,
                                                h.height, true, 0)) {
            return false;
        }
        STextureDescription fileDescription;
        fileDescription.type = ETT_2D;
        fileDescription.pixelFormat = format;
        fileDescription.width = h.width;
        fileDescription.height = h.height;
        fileDescription.depth = 1;
        fileDescription.mipmaps = 0;
        Ref<io::IReadFile> memory = io::createMemoryReadFile(
            pixels.release(), int64_t(h.dataSize()), file->getFileName(), true);
        if (!memory) {
            return false;
        }
        CSequentialTextureReader source(memory.get(), fileDescription);
        return loadTextureFromReader(source, fileDescription, texture);
    }

    CImage* loadImage(io::IReadFile* file) const override {
        STgaHeader h;
        if (!tgaReadHeader(file, h) || !tgaTypeSupported(file, h)) {
            return nullptr;
        }
        if ((h.colorMapType != 0 && !file->seek(h.colorMapBytes(), true)) ||
            !tgaDepthSupported(file, h)) {
            return nullptr;
        }
        std::unique_ptr<uint8_t[]> pixels = tgaReadPixels(file, h);
        if (!pixels) {
            return nullptr;
        }
        const uint32_t format = tgaImageFormat(h.pixelDepth);
        auto* image = new CImage(format, core::dimension2d<uint32_t>(h.width, h.height));
        image->grab();
        if (!pixel_format::convert(tgaFileFormat(h.pixelDepth), pixels.get(), 0, format,
                                   image->getData(), image->getPitch(), h.width, h.height,
                                   !h.topDown(), 0)) {
            image->drop();
            return nullptr;
        }
        return image;
    }
};

}  // namespace

IImageReader* createImageReaderTGA() {
    return new CImageReaderTGA();
}

}  // namespace vertix::video
