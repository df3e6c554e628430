// DirectDraw Surface files: 2D, volume and complete cube-map textures,
// block-compressed by FourCC or uncompressed by bit masks, with complete mip
// chains. The data goes into textures as it lies in the file; the whole-file
// image path takes DXT1, DXT3 and DXT5 2D files only.
#include <algorithm>
#include <cstring>
#include <new>

#include "vertix/logger.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_data_reader.h"

namespace vertix::video {

namespace {

// Counts the bytes after the four-byte magic, so the texture data starts at 4 + 124 = 128, the
// offset used below for the size checks and the final seek.
constexpr uint32_t kDdsHeaderSize = 124;

constexpr uint32_t kDdsFlagDepth = 0x800000;
constexpr uint32_t kDdsPixelAlphaPixels = 0x1;
constexpr uint32_t kDdsPixelAlpha = 0x2;
constexpr uint32_t kDdsPixelFourCC = 0x4;
constexpr uint32_t kDdsPixelRgb = 0x40;
constexpr uint32_t kDdsPixelLuminance = 0x20000;
constexpr uint32_t kDdsCaps2CubeMap = 0x200;
// Six adjacent bits, one per cube face; readHeader wants all of them set, so a cube map with five
// faces is refused.
constexpr uint32_t kDdsCaps2AllFaces = 0xFC00;
constexpr uint32_t kDdsCaps2Volume = 0x200000;

// Filled by one raw read with no byte swapping or field parsing, so the order and width of the
// fields must match the file exactly. Fields that no code here uses still have to stay, as they
// keep the later ones at their offsets.
struct SDdsHeader {
    uint32_t size;
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t pitchOrLinearSize;
    uint32_t depth;
    uint32_t mipMapCount;
    uint32_t reserved1[11];
    // From here to alphaMask the fields form a nested block of eight 4-byte values. That is the 32
    // which ddsReadHeader expects to find in this field.
    uint32_t pixelFormatSize;
    uint32_t pixelFormatFlags;
    char fourCC[4];
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
    uint32_t caps;
    uint32_t caps2;
    uint32_t caps3;
    uint32_t caps4;
    uint32_t reserved2;
};
static_assert(sizeof(SDdsHeader) == kDdsHeaderSize);

// Rounds down: 1 gives 0, 5 gives 2 and 256 gives 8. Zero also gives 0, so an empty dimension
// needs no special case when level counts are worked out.
uint32_t ddsFloorLog2(uint32_t v) {
    uint32_t r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

// Clearing the lowest set bit leaves nothing only when a single bit was set: 64 & 63 is 0, while
// 96 & 95 is 64. Zero would pass that test too, hence the separate check.
bool ddsIsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Seeks past the magic and reads the header; false without a message when
// the two size fields are not the ones of this format.
bool ddsReadHeader(io::IReadFile* file, SDdsHeader& header) {
    if (!file->seek(4)) {
        return false;
    }
    const int32_t got = file->read(&header, kDdsHeaderSize);
    // A short read fails here before the size fields are looked at, so a truncated file is never
    // judged by uninitialized header bytes.
    return got == static_cast<int32_t>(kDdsHeaderSize) && header.size == kDdsHeaderSize &&
           header.pixelFormatSize == 32;
}

// The four bytes are compared exactly, including case and the trailing space of "ATC ". The code
// in the header has no terminator, so it must not be handled as a C string.
uint32_t ddsFormatFromFourCC(const char code[4]) {
    struct SEntry {
        char code[5];
        uint32_t format;
    };
    // Several codes may share a format. DXT2 and DXT4 differ from DXT3 and DXT5 only in having
    // colour premultiplied by alpha, which the block layout doesn't show and the resulting format
    // doesn't record.
    static constexpr SEntry kTable[] = {
        {"DXT1", EPF_COMPRESSED_RGBA_S3TC_DXT1},
        {"DXT2", EPF_COMPRESSED_RGBA_S3TC_DXT3},
        {"DXT3", EPF_COMPRESSED_RGBA_S3TC_DXT3},
        {"DXT4", EPF_COMPRESSED_RGBA_S3TC_DXT5},
        {"DXT5", EPF_COMPRESSED_RGBA_S3TC_DXT5},
        {"PTC2", EPF_COMPRESSED_RGBA_PVRTC_2BPP},
        {"PTC4", EPF_COMPRESSED_RGBA_PVRTC_4BPP},
        {"ETC0", EPF_COMPRESSED_RGB8_ETC},
        {"ETC1", EPF_COMPRESSED_RGB8_ETC},
        {"ATC ", EPF_COMPRESSED_ATC_RGB},
        {"ATCA", EPF_COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA},
        {"ATCI", EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA},
        {"ATI1", EPF_COMPRESSED_3DC_X},
        {"ATI2", EPF_COMPRESSED_3DC_XY},
    };
    for (const SEntry& entry : kTable) {
        if (std::memcmp(entry.code, code, 4) == 0) {
            return entry.format;
        }
    }
    return EPF_UNKNOWN;
}

// Every face with its levels must lie in the file: the header's sizes are
// compared, in 64 bits, with the bytes present before a texture of that size
// is made.
bool ddsDataFits(io::IReadFile* file, const STextureDescription& d) {
    const uint32_t levels = d.mipmaps ? getFullLevelCount(d.width, d.height, d.depth) : 1;
    // The 128 covers magic and header. A 256x256 DXT1 texture without mipmaps has 64 x 64 blocks
    // of 8 bytes, 32768 in all, so the file must hold at least 32896 bytes; as a cube map it needs
    // 6 x 32768 + 128 = 196736.
    const uint64_t needed =
        128 + pixel_format::computeChainSize64(d.pixelFormat, d.width, d.height, d.depth, levels,
                                               d.type == ETT_CUBE_MAP ? 6 : 1);
    const int64_t size = file->getSize();
    // The negative size has to be ruled out before the cast, since -1 would turn into a huge
    // unsigned value and let every texture pass. Extra bytes after the data are accepted.
    if (d.width == 0 || d.height == 0 || size < 0 || needed > uint64_t(size)) {
        logf(ELL_ERROR,
             "loading %s: the header's %ux%ux%u texture needs more data than the file holds",
             file->getFileName(), d.width, d.height, d.depth);
        return false;
    }
    return true;
}

// Keeps no state between calls. For textures, readHeader fills a description that is then handed
// to loadData; loadImage is a separate route that parses the header itself and needs neither of
// them.
class CImageReaderDDS : public IImageReader {
public:
    bool acceptsExtension(const char* fileName) const override {
        return fileName && std::strstr(fileName, ".dds") != nullptr;
    }

    // Reads at the current position and moves it by up to four bytes. The loading methods are
    // unaffected, because ddsReadHeader seeks to an absolute offset.
    bool acceptsSignature(io::IReadFile* file) const override {
        char magic[4];
        return file && file->read(magic, 4) == 4 && std::memcmp(magic, "DDS ", 4) == 0;
    }

    // The description is filled step by step, so after a false return it may be partly written and
    // must not be used. Success is reported only through ddsDataFits, once type, size, mipmaps and
    // format are all set.
    bool readHeader(io::IReadFile* file, STextureDescription& description) const override {
        SDdsHeader header;
        if (!file || !ddsReadHeader(file, header)) {
            return false;
        }
        const char* name = file->getFileName();
        if (header.caps2 & kDdsCaps2CubeMap) {
            if ((header.caps2 & kDdsCaps2AllFaces) != kDdsCaps2AllFaces) {
                logf(ELL_ERROR, "loading %s: partial cube map not supported", name);
                return false;
            }
            description.type = ETT_CUBE_MAP;
        } else {
            description.type = (header.caps2 & kDdsCaps2Volume) ? ETT_3D : ETT_2D;
        }
        description.layout = ETL_LINEAR;
        description.width = header.width;
        description.height = header.height;
        // Without the depth flag the header's depth field is ignored and the texture is one slice
        // deep.
        description.depth = (header.flags & kDdsFlagDepth) ? header.depth : 1;
        description.mipmaps = 0;
        if (header.mipMapCount > 1) {
            description.mipmaps = 1;
            // The largest dimension decides the chain length: 256x64x1 gives max(8, 6, 0) + 1 = 9
            // levels. The description holds only a yes or no for mipmaps, so a shorter chain could
            // not be expressed. Counts of 0 and 1 both mean no mipmaps and skip this test.
            const uint32_t expected =
                std::max({ddsFloorLog2(header.width), ddsFloorLog2(header.height),
                          ddsFloorLog2(description.depth)}) +
                1;
            if (header.mipMapCount != expected) {
                logf(ELL_ERROR,
                     "loading %s: only complete mipmap chains are supported; expected %u, got %u",
                     name, expected, header.mipMapCount);
                return false;
            }
        }
        if (header.pixelFormatFlags & kDdsPixelFourCC) {
            const uint32_t format = ddsFormatFromFourCC(header.fourCC);
            description.pixelFormat = format;
            if (format == EPF_UNKNOWN) {
                logf(ELL_ERROR, "loading %s: unknown FourCC -- %c%c%c%c", name, header.fourCC[0],
                     header.fourCC[1], header.fourCC[2], header.fourCC[3]);
                return false;
            }
            if ((format == EPF_COMPRESSED_RGBA_PVRTC_2BPP ||
                 format == EPF_COMPRESSED_RGBA_PVRTC_4BPP) &&
                (!ddsIsPowerOfTwo(header.width) || !ddsIsPowerOfTwo(header.height))) {
                logf(ELL_ERROR, "loading %s: NPOT PVRTC tetures not supported", name);
                return false;
            }
            return ddsDataFits(file, description);
        }
        uint32_t red = 0;
        uint32_t green = 0;
        uint32_t blue = 0;
        if (header.pixelFormatFlags & (kDdsPixelRgb | kDdsPixelLuminance)) {
            red = header.redMask;
            // Luminance has a single mask, which is repeated for all three colours so that the
            // lookup sees a grey format: a red mask of 0xFF becomes 0xFF, 0xFF, 0xFF.
            if (header.pixelFormatFlags & kDdsPixelLuminance) {
                green = red;
                blue = red;
            } else {
                green = header.greenMask;
                blue = header.blueMask;
            }
        }
        // The alpha mask counts only when a flag announces alpha; otherwise leftover bits in that
        // field could select the wrong format.
        const uint32_t alpha = (header.pixelFormatFlags & (kDdsPixelAlphaPixels | kDdsPixelAlpha))
                                   ? header.alphaMask
                                   : 0;
        // Masks that are all 0 describe no channel at all (block formats,
        // whose masks are 0 too, come only by FourCC).
        uint32_t format = (red | green | blue | alpha) != 0
                              ? pixel_format::findByMasks(red, green, blue, alpha)
                              : uint32_t(EPF_UNKNOWN);
        // Without a FourCC the data is plain pixels, so a block format found by its masks would be
        // the wrong reading.
        if (pixel_format::isCompressed(format)) {
            format = EPF_UNKNOWN;
        }
        description.pixelFormat = format;
        if (format == EPF_UNKNOWN) {
            logf(ELL_ERROR, "loading %s: unknown pixel format (0x%08x, 0x%08x, 0x%08x, 0x%08x)",
                 name, red, green, blue, alpha);
            return false;
        }
        return ddsDataFits(file, description);
    }

    bool loadData(io::IReadFile* file, const STextureDescription& description,
                  ITexture* texture) const override {
        SDdsHeader header;
        // The header was already checked by readHeader; reading it again also leaves the file at
        // byte 128, where the first level begins. Formats from EPF_UNKNOWN upwards are refused.
        if (!file || !ddsReadHeader(file, header) || description.pixelFormat >= EPF_UNKNOWN) {
            return false;
        }
        CSequentialTextureReader source(file, description);
        return loadTextureFromReader(source, description, texture);
    }

    // Returns null on every failure, some of them without a log message. The size and format come
    // from the header alone, not from a description.
    CImage* loadImage(io::IReadFile* file) const override {
        SDdsHeader header;
        if (!file || !ddsReadHeader(file, header) || (header.flags & 0x1001) != 0x1001) {
            return nullptr;
        }
        // A depth of 0 is tolerated even with the flag set, and the file is then treated as 2D.
        if ((header.flags & kDdsFlagDepth) && header.depth != 0) {
            log("UNSUPORTED DDS FORMAT TEXTURE", ELL_ERROR);
            return nullptr;
        }
        if (!(header.pixelFormatFlags & kDdsPixelFourCC)) {
            log("UNKNOWN DDS FORMAT TEXTURE", ELL_ERROR);
            return nullptr;
        }
        uint32_t format;
        if (std::memcmp(header.fourCC, "DXT1", 4) == 0) {
            log("DDS : EPF_DXT1 format", ELL_INFORMATION);
            format = EPF_COMPRESSED_RGBA_S3TC_DXT1;
        } else if (std::memcmp(header.fourCC, "DXT2", 4) == 0 ||
                   std::memcmp(header.fourCC, "DXT3", 4) == 0) {
            log("DDS : EPF_DXT3 format", ELL_INFORMATION);
            format = EPF_COMPRESSED_RGBA_S3TC_DXT3;
        } else if (std::memcmp(header.fourCC, "DXT4", 4) == 0 ||
                   std::memcmp(header.fourCC, "DXT5", 4) == 0) {
            log("DDS : EPF_DXT5 format", ELL_INFORMATION);
            format = EPF_COMPRESSED_RGBA_S3TC_DXT5;
        } else {
            return nullptr;
        }
        if (header.width == 0 || header.height == 0) {
            return nullptr;
        }
        // A level count from the header beyond the full chain of the top
        // size describes levels that cannot exist; it is clamped to the chain
        // before any size is computed, and the data must really hold them.
        const uint32_t fullChain =
            std::max(ddsFloorLog2(header.width), ddsFloorLog2(header.height)) + 1;
        // A count of 0 becomes 1, as the top level is present in any case. For 256x64 the full
        // chain is 9, so a header claiming 20 levels gets 9.
        const uint32_t levels = std::min(std::max(header.mipMapCount, 1u), fullChain);
        uint64_t total = 0;
        for (uint32_t level = 0; level < levels; ++level) {
            total +=
                pixel_format::computeLevelSize(format, header.width, header.height, level, false);
        }
        // Files shorter than 128 bytes give a negative value here, which is tested before the cast
        // to unsigned. All the limits on total must hold before the allocation and before total is
        // narrowed to 32 bits.
        const int64_t available = file->getSize() - 128;
        if (total == 0 || available < 0 || total > static_cast<uint64_t>(available) ||
            total > pixel_format::kMaxImageBytes) {
            logf(ELL_ERROR, "loading %s: %u mip levels need more data than the file holds",
                 file->getFileName(), levels);
            return nullptr;
        }
        auto* block = new (std::nothrow) uint8_t[total];
        if (!block) {
            return nullptr;
        }
        // The levels are read in one piece, top level first, just as they lie in the file. The
        // block still belongs to this method here, so a failed seek or short read has to free it.
        if (!file->seek(128) ||
            file->read(block, static_cast<uint32_t>(total)) != static_cast<int32_t>(total)) {
            delete[] block;
            return nullptr;
        }
        // Takes the number of levels below the top one, so a 9-level chain passes 8 and a single
        // level passes 0.
        auto* image = new CImage(format, core::dimension2d<uint32_t>(header.width, header.height),
                                 block, static_cast<uint32_t>(total), levels - 1, true, true);
        image->grab();
        return image;
    }
};

}  // namespace

IImageReader* createImageReaderDDS() {
    return new CImageReaderDDS();
}

}  // namespace vertix::video
