// PowerVR texture files with the legacy 52-byte header: 2D, volume and
// cube-map textures, uncompressed or block-compressed, with complete mip
// chains. The texture path takes many pixel types, the whole-file image path
// a smaller set.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "vertix/logger.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_data_reader.h"

namespace vertix::video {

namespace {

constexpr uint32_t kPvrHeaderSize = 52;
// The flags sit above the low byte of the flags word, which holds the pixel type. A word of 0x8118
// is type 0x18 (24) with mip maps and alpha.
constexpr uint32_t kPvrFlagMipmaps = 0x100;
constexpr uint32_t kPvrFlagTwiddled = 0x200;
constexpr uint32_t kPvrFlagCubeMap = 0x1000;
constexpr uint32_t kPvrFlagVolume = 0x4000;
constexpr uint32_t kPvrFlagAlpha = 0x8000;

// Filled by one raw read of the file's first bytes, so the order and width of the fields are the
// file format itself, and the numbers are taken in the host's byte order.
struct SPvrHeader {
    uint32_t headerSize;
    uint32_t height;
    uint32_t width;
    uint32_t mipMapCount;
    uint32_t flags;
    uint32_t dataSize;
    uint32_t bitCount;
    uint32_t masks[4];
    char magic[4];
    uint32_t surfaceCount;
};
// Thirteen 4-byte words with no padding. A field added or widened would shift what the raw read
// puts into the ones after it.
static_assert(sizeof(SPvrHeader) == kPvrHeaderSize);

// Counts the halvings until 1 is left: 5 gives 2, 256 gives 8. Both 0 and 1 give 0, so a zero size
// has to be caught separately.
uint32_t pvrFloorLog2(uint32_t v) {
    uint32_t r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

bool pvrIsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Must list the same types that pvrTextureFormat maps to PVRTC and PVRTC2 formats, because
// readHeader applies its power-of-two rule through this test.
bool pvrIsPvrtcType(uint32_t type) {
    return type == 12 || type == 13 || type == 24 || type == 25 || type == 28 || type == 29;
}

// The header check shared by every operation.
bool pvrReadHeader(io::IReadFile* file, SPvrHeader& header) {
    // The order matters: the struct is uninitialised until the full 52 bytes have arrived, so its
    // fields are looked at only after the read has succeeded. On success the file is left at byte
    // 52, the start of the pixel data.
    if (!file->seek(0) ||
        file->read(&header, kPvrHeaderSize) != static_cast<int32_t>(kPvrHeaderSize) ||
        header.headerSize != kPvrHeaderSize || std::memcmp(header.magic, "PVR!", 4) != 0) {
        return false;
    }
    const bool mipmaps = (header.flags & kPvrFlagMipmaps) != 0;
    if (mipmaps && header.mipMapCount == 0) {
        return false;
    }
    // A cube map stores one surface per face. The chain size in readHeader counts on these six.
    if ((header.flags & kPvrFlagCubeMap) && header.surfaceCount != 6) {
        return false;
    }
    // The count leaves out the top level, so a full chain has exactly as many entries as the
    // largest side can be halved: 256x64 needs 8, for nine levels in all. For a volume the depth
    // takes part too, and 4x4x16 needs 4.
    if (mipmaps) {
        uint32_t largest = std::max(pvrFloorLog2(header.width), pvrFloorLog2(header.height));
        if (header.flags & kPvrFlagVolume) {
            largest = std::max(largest, pvrFloorLog2(header.surfaceCount));
        }
        if (header.mipMapCount != largest) {
            logf(ELL_ERROR, "loading %s: incomplete mipmap chain not supported",
                 file->getFileName());
            return false;
        }
    }
    return true;
}

// Format for the texture path. Several type numbers share a format, such as 2 and 19 for R5G6B5.
// Alpha matters only for type 32; the PVRTC types give the RGBA format with or without it.
uint32_t pvrTextureFormat(uint32_t type, bool alpha) {
    switch (type) {
        case 0:
            return EPF_A4R4G4B4;
        case 1:
            return EPF_A1R5G5B5;
        case 2:
        case 19:
            return EPF_R5G6B5;
        case 4:
        case 21:
            return EPF_R8G8B8;
        case 5:
        case 26:
            return EPF_B8G8R8A8;
        case 7:
        case 22:
            return EPF_L8;
        case 8:
        case 23:
            return EPF_L8A8;
        case 12:
        case 24:
            return EPF_COMPRESSED_RGBA_PVRTC_2BPP;
        case 13:
        case 25:
            return EPF_COMPRESSED_RGBA_PVRTC_4BPP;
        case 16:
            return EPF_R4G4B4A4;
        case 17:
            return EPF_R5G5B5A1;
        case 18:
            return EPF_R8G8B8A8;
        case 28:
            return EPF_COMPRESSED_RGBA_PVRTC2_2BPP;
        case 29:
            return EPF_COMPRESSED_RGBA_PVRTC2_4BPP;
        case 32:
            return alpha ? EPF_COMPRESSED_RGBA_S3TC_DXT1 : EPF_COMPRESSED_RGB_S3TC_DXT1;
        case 33:
        case 34:
            return EPF_COMPRESSED_RGBA_S3TC_DXT3;
        case 35:
        case 36:
            return EPF_COMPRESSED_RGBA_S3TC_DXT5;
        case 42:
            return EPF_A2B10G10R10;
        case 54:
            return EPF_COMPRESSED_RGB8_ETC;
        case 57:
            return EPF_A8;
        case 59:
            return EPF_L16;
        case 80:
            return EPF_RGBA32F;
        case 83:
            return EPF_RGB32F;
        case 86:
            return EPF_RGBA16F;
        default:
            return EPF_UNKNOWN;
    }
}

// Format for loadImage. Unlike the texture table, it lets the alpha flag choose between RGB and
// RGBA for PVRTC types 24 and 25, and it knows no S3TC or float types, so a file can load as a
// texture and still be refused as an image.
uint32_t pvrImageFormat(uint32_t type, bool alpha) {
    switch (type) {
        case 1:
            return EPF_A1R5G5B5;
        case 16:
            return EPF_R4G4B4A4;
        case 17:
            return EPF_R5G5B5A1;
        case 18:
            return EPF_R8G8B8A8;
        case 19:
            return EPF_R5G6B5;
        case 21:
            return EPF_R8G8B8;
        case 22:
            return EPF_L8;
        case 23:
            return EPF_L8A8;
        case 24:
            return alpha ? EPF_COMPRESSED_RGBA_PVRTC_2BPP : EPF_COMPRESSED_RGB_PVRTC_2BPP;
        case 25:
            return alpha ? EPF_COMPRESSED_RGBA_PVRTC_4BPP : EPF_COMPRESSED_RGB_PVRTC_4BPP;
        case 28:
            return EPF_COMPRESSED_RGBA_PVRTC2_2BPP;
        case 29:
            return EPF_COMPRESSED_RGBA_PVRTC2_4BPP;
        case 54:
            return EPF_COMPRESSED_RGB8_ETC;
        default:
            return EPF_UNKNOWN;
    }
}

// Holds no state: each operation parses the header again from the file.
class CImageReaderPVR : public IImageReader {
public:
    // Matches ".pvr" anywhere in the name and only in lower case: "stone.pvr.bak" is accepted,
    // "stone.PVR" is not.
    bool acceptsExtension(const char* fileName) const override {
        return fileName && std::strstr(fileName, ".pvr") != nullptr;
    }

    // Reads from the current position without seeking, so the file must stand at its start. A
    // match promises only the size word and the magic; the mip and surface rules are tested later
    // by pvrReadHeader.
    bool acceptsSignature(io::IReadFile* file) const override {
        SPvrHeader header;
        return file &&
               file->read(&header, kPvrHeaderSize) == static_cast<int32_t>(kPvrHeaderSize) &&
               header.headerSize == kPvrHeaderSize && std::memcmp(header.magic, "PVR!", 4) == 0;
    }

    // The description is filled in along the way, so after a false return it may be partly written
    // and must not be used.
    bool readHeader(io::IReadFile* file, STextureDescription& description) const override {
        SPvrHeader header;
        if (!file || !pvrReadHeader(file, header)) {
            return false;
        }
        const char* name = file->getFileName();
        description.depth = 1;
        // With both flags set, the cube map wins and the depth stays 1.
        if (header.flags & kPvrFlagCubeMap) {
            description.type = ETT_CUBE_MAP;
        } else if (header.flags & kPvrFlagVolume) {
            description.type = ETT_3D;
            description.depth = header.surfaceCount;
        } else {
            description.type = ETT_2D;
        }
        description.layout = (header.flags & kPvrFlagTwiddled) ? ETL_SWIZZLED : ETL_LINEAR;
        description.width = header.width;
        description.height = header.height;
        description.mipmaps = (header.flags & kPvrFlagMipmaps) ? 1 : 0;
        // The data size counts one surface: six faces of 1000 bytes make a file of 6052. The
        // product is taken in 64 bits because two 32-bit factors can overflow 32. The match must
        // be exact, so trailing bytes are refused as well.
        const uint64_t expected =
            static_cast<uint64_t>(header.dataSize) * header.surfaceCount + kPvrHeaderSize;
        if (file->getSize() < 0 || static_cast<uint64_t>(file->getSize()) != expected) {
            logf(ELL_ERROR, "loading %s: file size mismatches header info", name);
            return false;
        }
        const uint32_t type = header.flags & 0xFF;
        const uint32_t format = pvrTextureFormat(type, (header.flags & kPvrFlagAlpha) != 0);
        description.pixelFormat = format;
        if (format == EPF_UNKNOWN) {
            // The historical text read "%0x02u": the type in hex followed by a
            // stray "02u". Print the type as the two hex digits it meant.
            logf(ELL_ERROR, "loading %s: pixel format 0x%02x not supported", name, type);
            return false;
        }
        if (pvrIsPvrtcType(type) &&
            (!pvrIsPowerOfTwo(header.width) || !pvrIsPowerOfTwo(header.height))) {
            logf(ELL_ERROR, "loading %s: NPOT PVRTC tetures not supported", name);
            return false;
        }
        // Twiddled data is taken only for block-compressed formats.
        if ((header.flags & kPvrFlagTwiddled) && !pixel_format::isCompressed(format)) {
            logf(ELL_ERROR, "loading %s: twiddled format not supported", name);
            return false;
        }
        // The data size is the header's word; the texture's size comes from
        // width and height, which must fit the bytes the file holds.
        const uint32_t levels =
            description.mipmaps ? getFullLevelCount(header.width, header.height, description.depth)
                                : 1;
        const uint64_t needed =
            pixel_format::computeChainSize64(format, header.width, header.height, description.depth,
                                             levels, description.type == ETT_CUBE_MAP ? 6 : 1);
        // The subtraction cannot wrap, since expected starts from the header size. A surface count
        // of 0 leaves no room for pixels, so any texture that needs bytes fails here.
        if (header.width == 0 || header.height == 0 || needed > expected - kPvrHeaderSize) {
            logf(ELL_ERROR, "loading %s: file size mismatches header info", name);
            return false;
        }
        return true;
    }

    bool loadData(io::IReadFile* file, const STextureDescription& description,
                  ITexture* texture) const override {
        SPvrHeader header;
        // Sizes and format come from the caller's description, not from this header. It is read
        // again for its checks and to place the file at byte 52, from where no further seek is
        // made. EPF_UNKNOWN serves as the upper bound of the usable formats.
        if (!file || !pvrReadHeader(file, header) || description.pixelFormat >= EPF_UNKNOWN) {
            return false;
        }
        CSequentialTextureReader source(file, description);
        return loadTextureFromReader(source, description, texture);
    }

    CImage* loadImage(io::IReadFile* file) const override {
        SPvrHeader header;
        if (!file || !pvrReadHeader(file, header)) {
            return nullptr;
        }
        // The data size is checked against the file before anything is
        // allocated for it.
        const int64_t available = file->getSize() - kPvrHeaderSize;
        // Only one surface is read, so a cube map or volume yields its first surface. Here the
        // file may be longer than the header claims, unlike in readHeader.
        if (header.dataSize == 0 || header.dataSize > pixel_format::kMaxImageBytes ||
            available < header.dataSize) {
            logWithHint("corrupt PVR file", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        // A failed allocation gives null instead of throwing and is reported like a corrupt file.
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[header.dataSize]);
        if (!block || !file->seek(kPvrHeaderSize) ||
            file->read(block.get(), header.dataSize) != static_cast<int32_t>(header.dataSize)) {
            logWithHint("corrupt PVR file", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        const uint32_t format =
            pvrImageFormat(header.flags & 0xFF, (header.flags & kPvrFlagAlpha) != 0);
        if (format == EPF_UNKNOWN) {
            logWithHint("PVR loader", "unsupported format", ELL_ERROR);
            return nullptr;
        }
        // The image lays its levels out by the format's level sizes, so the
        // block must hold that whole chain whatever the data size claims, and
        // (without the mip-map flag the header check leaves the count alone)
        // there cannot be more levels than the top size has.
        const uint32_t fullChain =
            std::max(pvrFloorLog2(header.width), pvrFloorLog2(header.height)) + 1;
        uint64_t needed = 0;
        // The count leaves out the top level, hence <=. An 8x8 R8G8B8A8 image with a count of 3
        // needs 256 + 64 + 16 + 4 = 340 bytes. The second bound keeps a wild count from driving
        // the loop; with a count of 0xFFFFFFFF the first test alone would never end it.
        for (uint32_t level = 0; level <= header.mipMapCount && level < fullChain; ++level) {
            needed +=
                pixel_format::computeLevelSize(format, header.width, header.height, level, false);
        }
        // The loop stops at the full chain, so a larger count must be refused here: 256x64 has
        // nine levels and allows a count of at most 8. A volume whose count follows its depth can
        // pass the header check and fail here.
        if (header.width == 0 || header.height == 0 || header.mipMapCount >= fullChain ||
            header.dataSize < needed) {
            logWithHint("corrupt PVR file", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        // The block is released only after the last check; every earlier return frees it through
        // the unique_ptr.
        auto* image = new CImage(format, core::dimension2d<uint32_t>(header.width, header.height),
                                 block.release(), header.dataSize, header.mipMapCount, true, true);
        // The caller receives the image with this reference already taken and has to drop it.
        image->grab();
        return image;
    }
};

}  // namespace

// Each call makes a new reader, which the caller owns.
IImageReader* createImageReaderPVR() {
    return new CImageReaderPVR();
}

}  // namespace vertix::video
