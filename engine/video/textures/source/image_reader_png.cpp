// PNG files through libpng. Every colour type becomes 8-bit channels: grey as
// L8 or L8A8, colour and palette images as R8G8B8 or R8G8B8A8.
//
// libpng reports fatal errors by jumping back to the last jump point. Every
// call into the library that can fail therefore runs in a small C-style
// function of its own that sets the jump point and holds nothing with a
// destructor; the C++ callers see a plain false.
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

#include "single_pass_texture_source.h"
#include "vertix/core/heap.h"
#include "vertix/logger.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_data_reader.h"

namespace vertix::video {

namespace {

// Deflate never inflates a byte into more than 1032 bytes: a file claiming
// more pixels than that cannot hold them, and is refused before allocating.
constexpr uint64_t kPngMaxInflateRatio = 1032;

// Applies the fuzz build's choice to pass over failed checksums (CRC of
// every chunk, Adler-32 of the compressed stream).
void pngApplyChecksumPolicy(png_structp png) {
    if (!pngReaderIgnoresChecksums()) {
        return;
    }
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
}

void pngError(png_structp png, png_const_charp message) {
    logWithHint("PNG FATAL ERROR", message, ELL_ERROR);
    png_longjmp(png, 1);
}

void pngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<io::IReadFile*>(png_get_io_ptr(png));
    if (length > UINT32_MAX ||
        file->read(data, static_cast<uint32_t>(length)) != static_cast<int32_t>(length)) {
        png_error(png, "Read Error");
    }
}

// The library's two structures for one operation; destroyed by the owner.
struct SPngStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void pngDestroy(SPngStructs& s) {
    if (s.png) {
        png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    }
    s.png = nullptr;
    s.info = nullptr;
}

// The header fields after the information has been read.
struct SPngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool transparency = false;
};

// C-style frame: reads the information chunk. False after a library error.
bool pngReadInfo(png_structp png, png_infop info, SPngHeader* header) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colorType,
                 nullptr, nullptr, nullptr);
    header->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    return true;
}

// C-style frame: applies the transformations asked so far and answers the
// row length the library will write.
bool pngUpdateInfo(png_structp png, png_infop info, size_t* rowBytes, int* colorType) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    *colorType = png_get_color_type(png, info);
    return true;
}

// C-style frame: the whole image through the row table.
bool pngReadImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

uint32_t pngFormatFor(const SPngHeader& h) {
    switch (h.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            return h.transparency ? EPF_L8A8 : EPF_L8;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return EPF_L8A8;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_PALETTE:
            return h.transparency ? EPF_R8G8B8A8 : EPF_R8G8B8;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return EPF_R8G8B8A8;
        default:
            return EPF_UNKNOWN;
    }
}

// Creates the structures over `file` (seeking to 0 first) and reads the
// header; shared by readHeader and loadData.
bool pngSetUp(io::IReadFile* file, SPngStructs& s, SPngHeader& header) {
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, nullptr);
    if (!s.png) {
        logf(ELL_ERROR, "LOAD PNG \"%s\": Internal PNG create read struct failure",
             file->getFileName());
        return false;
    }
    if (!file->seek(0)) {
        return false;
    }
    pngApplyChecksumPolicy(s.png);
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        logf(ELL_ERROR, "LOAD PNG \"%s\": Internal PNG create info struct failure",
             file->getFileName());
        return false;
    }
    png_set_read_fn(s.png, file, pngRead);
    return pngReadInfo(s.png, s.info, &header);
}

// Refuses images whose filtered rows could not come out of a file this
// small, or whose 8-bit pixels do not fit the engine's 32-bit sizes.
bool pngPlausibleSize(io::IReadFile* file, const SPngHeader& h) {
    uint32_t channels = 1;
    switch (h.colorType) {
        case PNG_COLOR_TYPE_RGB:
            channels = 3;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            channels = 2;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            channels = 4;
            break;
        default:
            break;
    }
    const uint64_t rowBytes = (uint64_t(h.width) * channels * uint32_t(h.bitDepth) + 7) / 8;
    const uint64_t filtered = uint64_t(h.height) * (1 + rowBytes);
    const uint64_t fileSize = static_cast<uint64_t>(file->getSize());
    if (uint64_t(h.width) * h.height * 4 > pixel_format::kMaxImageBytes ||
        filtered > fileSize * kPngMaxInflateRatio) {
        refuseImage(file, "PNG image of %ux%u is larger than its file can hold", h.width, h.height);
        return false;
    }
    return true;
}

// Fills face 0, level 0 of the texture in one pass of the library.
class CPngTextureSource final : public CSinglePassTextureSource {
public:
    CPngTextureSource(io::IReadFile* readFile, png_structp png, const STextureDescription& d,
                      size_t rowBytes)
        : CSinglePassTextureSource(readFile, d), png_(png), rowBytes_(rowBytes) {
        nativeByteOrder = 0;
    }

protected:
    bool prepare(uint32_t pitch) override { return rowBytes_ <= pitch; }
    bool decodeRows(uint8_t** rows) override { return pngReadImage(png_, rows); }

private:
    png_structp png_;
    size_t rowBytes_;
};

class CImageReaderPNG final : public IImageReader {
public:
    bool acceptsExtension(const char* fileName) const override {
        const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
        return dot && (std::strcmp(dot, ".png") == 0 || std::strcmp(dot, ".PNG") == 0);
    }

    bool acceptsSignature(io::IReadFile* file) const override {
        png_byte signature[8];
        return file && file->read(signature, 8) == 8 && png_sig_cmp(signature, 0, 8) == 0;
    }

    bool readHeader(io::IReadFile* file, STextureDescription& d) const override {
        SPngStructs s;
        SPngHeader h;
        bool ok = pngSetUp(file, s, h) && pngPlausibleSize(file, h);
        if (ok) {
            d.type = ETT_2D;
            d.layout = ETL_LINEAR;
            d.mipmaps = 0;
            d.width = h.width;
            d.height = h.height;
            d.depth = 1;
            d.pixelFormat = pngFormatFor(h);
            ok = d.pixelFormat != EPF_UNKNOWN;
        }
        pngDestroy(s);
        return ok;
    }

    bool loadData(io::IReadFile* file, const STextureDescription& d,
                  ITexture* texture) const override {
        SPngStructs s;
        SPngHeader h;
        bool ok = pngSetUp(file, s, h);
        if (ok && (h.width != d.width || h.height != d.height)) {
            ok = refuseLowResMipmap(file, "PNG");
        }
        ok = ok && textureFitsSingleLevel(file, texture, h.width, h.height, "PNG");
        size_t rowBytes = 0;
        int colorType = 0;
        if (ok) {
            if (h.transparency) {
                png_set_tRNS_to_alpha(s.png);
            }
            if (h.bitDepth == 16) {
                png_set_strip_16(s.png);
            }
            if (h.bitDepth < 8) {
                if (h.colorType == PNG_COLOR_TYPE_GRAY ||
                    h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                    png_set_expand_gray_1_2_4_to_8(s.png);
                } else {
                    png_set_packing(s.png);
                }
            }
            if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
                png_set_palette_to_rgb(s.png);
            }
            if (d.pixelFormat == EPF_A8R8G8B8) {
                png_set_swap_alpha(s.png);
            }
            ok = pngPlausibleSize(file, h) && pngUpdateInfo(s.png, s.info, &rowBytes, &colorType);
        }
        if (ok) {
            CPngTextureSource source(file, s.png, d, rowBytes);
            ok = loadTextureFromReader(source, d, texture);
        }
        pngDestroy(s);
        return ok;
    }

    CImage* loadImage(io::IReadFile* file) const override {
        png_byte signature[8];
        if (file->read(signature, 8) != 8) {
            logWithHint("LOAD PNG: can't read file\n", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        if (png_sig_cmp(signature, 0, 8) != 0) {
            logWithHint("LOAD PNG: not really a png\n", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        SPngStructs s;
        s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, nullptr);
        if (!s.png) {
            logWithHint("LOAD PNG: Internal PNG create read struct failure\n", file->getFileName(),
                        ELL_ERROR);
            return nullptr;
        }
        s.info = png_create_info_struct(s.png);
        if (!s.info) {
            logWithHint("LOAD PNG: Internal PNG create info struct failure\n", file->getFileName(),
                        ELL_ERROR);
            pngDestroy(s);
            return nullptr;
        }
        png_set_read_fn(s.png, file, pngRead);
        png_set_sig_bytes(s.png, 8);
        pngApplyChecksumPolicy(s.png);
        SPngHeader h;
        CImage* image = nullptr;
        size_t rowBytes = 0;
        int colorType = 0;
        bool ok = pngReadInfo(s.png, s.info, &h);
        if (ok) {
            if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
                png_set_palette_to_rgb(s.png);
            }
            if (h.bitDepth < 8) {
                if (h.colorType == PNG_COLOR_TYPE_GRAY ||
                    h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                    png_set_expand_gray_1_2_4_to_8(s.png);
                } else {
                    png_set_packing(s.png);
                }
            }
            if (h.transparency) {
                png_set_tRNS_to_alpha(s.png);
            }
            if (h.bitDepth == 16) {
                png_set_strip_16(s.png);
            }
            if (h.colorType == PNG_COLOR_TYPE_GRAY || h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                png_set_gray_to_rgb(s.png);
            }
            ok = pngPlausibleSize(file, h) && pngUpdateInfo(s.png, s.info, &rowBytes, &colorType);
        }
        if (ok) {
            const uint32_t format =
                colorType == PNG_COLOR_TYPE_RGB_ALPHA ? EPF_R8G8B8A8 : EPF_R8G8B8;
            image = new CImage(format, core::dimension2d<uint32_t>(h.width, h.height));
            image->grab();
            const uint32_t pitch = image->getPitch();
            std::vector<png_bytep> rows(h.height);
            if (rowBytes > pitch || image->getData() == nullptr) {
                logWithHint("LOAD PNG: Internal PNG create row pointers failure\n",
                            file->getFileName(), ELL_ERROR);
                ok = false;
            } else {
                for (uint32_t y = 0; y < h.height; ++y) {
                    rows[y] = image->getData() + size_t(y) * pitch;
                }
                ok = pngReadImage(s.png, rows.data());
            }
        }
        pngDestroy(s);
        if (!ok && image) {
            image->drop();
            image = nullptr;
        }
        return image;
    }
};

}  // namespace

__attribute__((weak)) bool pngReaderIgnoresChecksums() {
    return false;
}

IImageReader* createImageReaderPNG() {
    return new CImageReaderPNG();
}

}  // namespace vertix::video
