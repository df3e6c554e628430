// KTX 1.1 files: 1D, 2D, 3D and cube-map textures, compressed or not, in
// either byte order, with complete mip chains. KTX goes only into textures:
// there is no whole-file image path.
#include <algorithm>
#include <cstring>

#include "vertix/logger.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_data_reader.h"

namespace vertix::video {

namespace {

// Compared as raw bytes with memcmp, so the check works for files of either byte order and can run
// before any field is swapped.
constexpr uint8_t kKtxIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                        0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kKtxHeaderSize = 64;

// The header is read from the file straight into this record, so the order and width of the fields
// are the file layout. ktxReadHeader also walks the twelve words from glType to
// bytesOfKeyValueData as one array: a field added, removed or moved breaks both.
struct SKtxHeader {
    uint8_t identifier[12];
    uint32_t endianness;
    uint32_t glType;
    uint32_t glTypeSize;
    uint32_t glFormat;
    uint32_t glInternalFormat;
    uint32_t glBaseInternalFormat;
    uint32_t pixelWidth;
    uint32_t pixelHeight;
    uint32_t pixelDepth;
    uint32_t numberOfArrayElements;
    uint32_t numberOfFaces;
    uint32_t numberOfMipmapLevels;
    uint32_t bytesOfKeyValueData;
};
// 12 identifier bytes plus 13 words of 4 bytes make 64. Padding or an extra field would shift
// every later value, and this stops the build instead.
static_assert(sizeof(SKtxHeader) == kKtxHeaderSize);

// Reverses the four bytes: 0x01020304 becomes 0x04030201. Used for the header words and again for
// each level's size word.
uint32_t ktxSwap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Counts the halvings until 1 is reached, so 256 gives 8 and 300 also gives 8. Both 0 and 1 give
// 0.
uint32_t ktxFloorLog2(uint32_t v) {
    uint32_t r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 96 & 95 is
// 64. Zero would pass that test too, so it is excluded first.
bool ktxIsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// The header check shared by readHeader and loadData. `native` tells
// whether the file was written in this machine's (little-endian) order.
bool ktxReadHeader(io::IReadFile* file, SKtxHeader& header, bool& native) {
    // On success the file stands just behind the 64 header bytes. loadData depends on that,
    // because it skips the key/value data with a relative seek.
    if (!file->seek(0) ||
        file->read(&header, kKtxHeaderSize) != static_cast<int32_t>(kKtxHeaderSize) ||
        std::memcmp(header.identifier, kKtxIdentifier, sizeof kKtxIdentifier) != 0) {
        return false;
    }
    // Looks at the first stored byte of the endianness word, which is 1 when the least significant
    // byte of 0x04030201 comes first. The word itself is never swapped; the result also decides
    // packed pixel formats and the reading of size words.
    native = reinterpret_cast<const uint8_t*>(&header.endianness)[0] == 1;
    // The swap has to come before the checks below: a width of 256 from a file in the other order
    // would otherwise read as 65536. It covers the twelve words after endianness and leaves the
    // identifier alone.
    if (header.endianness == 0x01020304u) {
        uint32_t* fields = &header.glType;
        for (int i = 0; i < 12; ++i) {
            fields[i] = ktxSwap32(fields[i]);
        }
    }
    const char* name = file->getFileName();
    if (header.numberOfArrayElements != 0) {
        logf(ELL_ERROR, "loading %s: texture arrays not supported", name);
        return false;
    }
    if (header.pixelWidth == 0) {
        logf(ELL_ERROR, "loading %s: null width in file", name);
        return false;
    }
    // A height of 0 marks a 1D texture, which cannot have a depth. After this check, a zero height
    // implies a zero depth, and readHeader relies on it when it picks the type.
    if (header.pixelHeight == 0 && header.pixelDepth != 0) {
        logf(ELL_ERROR, "loading %s: invalid dimensions in file (height == 0 while detph > 0)",
             name);
        return false;
    }
    // A chain must go down to 1 x 1 x 1. For 256 x 64 the logarithms are 8, 6 and 0, so exactly 9
    // levels are accepted. Counts of 0 and 1 both mean a single level and skip the test. Since no
    // logarithm exceeds 31, an accepted count is at most 32 and fits the uint8_t level numbers
    // used later.
    if (header.numberOfMipmapLevels > 1) {
        const uint32_t largest = std::max({ktxFloorLog2(header.pixelWidth),
                                           ktxFloorLog2(std::max(header.pixelHeight, 1u)),
                                           ktxFloorLog2(std::max(header.pixelDepth, 1u))});
        if (header.numberOfMipmapLevels != largest + 1) {
            logf(ELL_ERROR, "loading %s: incomplete mipmap chain not supported", name);
            return false;
        }
    }
    // Only 1 or 6 faces get past this point, and six faces always come with a height and no depth,
    // so readHeader can test for a cube map first.
    if (header.numberOfFaces == 6) {
        if (header.pixelHeight == 0 || header.pixelDepth != 0) {
            logf(ELL_ERROR, "loading %s: invalid cube map dimensions", name);
            return false;
        }
    } else if (header.numberOfFaces != 1) {
        logf(ELL_ERROR, "loading %s: invalid number of faces in file", name);
        return false;
    }
    return true;
}

// Maps a format and type pair to the engine's format; a pair not listed gives EPF_UNKNOWN rather
// than an error, and loadData refuses that value later. `littleEndian` is the file's byte order as
// found by ktxReadHeader.
uint32_t ktxUncompressedFormat(uint32_t glFormat, uint32_t glType, bool littleEndian) {
    switch (glFormat) {
        case 0x1902:  // GL_DEPTH_COMPONENT
            return glType == 0x1403 ? EPF_DEPTH16 : glType == 0x1405 ? EPF_DEPTH32 : EPF_UNKNOWN;
        case 0x1906:  // GL_ALPHA
            return glType == 0x1401 ? EPF_A8 : EPF_UNKNOWN;
        case 0x1907:  // GL_RGB
            switch (glType) {
                case 0x1401:
                    return EPF_R8G8B8;
                case 0x1406:
                    return EPF_RGB32F;
                case 0x8363:
                    return EPF_R5G6B5;
                case 0x8D61:
                    return EPF_RGB16F;
                default:
                    return EPF_UNKNOWN;
            }
        case 0x1908:  // GL_RGBA
            switch (glType) {
                case 0x1401:
                    return EPF_R8G8B8A8;
                case 0x1406:
                    return EPF_RGBA32F;
                case 0x8033:
                    return EPF_R4G4B4A4;
                case 0x8034:
                    return EPF_R5G5B5A1;
                // Types 0x8035 and 0x8367 pack a pixel into one 32-bit word, and the loader copies
                // pixel bytes as stored. The file's byte order therefore decides which channel
                // comes first in memory, and the two types give mirrored results. The GL_BGRA case
                // follows the same pattern.
                case 0x8035:
                    return littleEndian ? EPF_A8B8G8R8 : EPF_R8G8B8A8;
                case 0x8367:
                    return littleEndian ? EPF_R8G8B8A8 : EPF_A8B8G8R8;
                case 0x8368:
                    return EPF_A2B10G10R10;
                case 0x8D61:
                    return EPF_RGBA16F;
                default:
                    return EPF_UNKNOWN;
            }
        case 0x1909:  // GL_LUMINANCE
            switch (glType) {
                case 0x1401:
                    return EPF_L8;
                case 0x1403:
                    return EPF_L16;
                case 0x1406:
                    return EPF_LF;
                default:
                    return EPF_UNKNOWN;
            }
        case 0x190A:  // GL_LUMINANCE_ALPHA
            return glType == 0x1401 ? EPF_L8A8 : EPF_UNKNOWN;
        case 0x80E0:  // GL_BGR
            return glType == 0x1401 ? EPF_B8G8R8 : EPF_UNKNOWN;
        case 0x80E1:  // GL_BGRA
            switch (glType) {
                case 0x1401:
                    return EPF_B8G8R8A8;
                case 0x8035:
                    return littleEndian ? EPF_A8R8G8B8 : EPF_B8G8R8A8;
                case 0x8367:
                    return littleEndian ? EPF_B8G8R8A8 : EPF_A8R8G8B8;
                case 0x8365:
                    return EPF_A4R4G4B4;
                case 0x8366:
                    return EPF_A1R5G5B5;
                default:
                    return EPF_UNKNOWN;
            }
        case 0x84F9:  // GL_DEPTH_STENCIL_OES
            return glType == 0x84FA ? EPF_DEPTH24_STENCIL8 : EPF_UNKNOWN;
        case 0x8D99:  // GL_RGBA_INTEGER
            return glType == 0x1404 ? EPF_RGBA32I : EPF_UNKNOWN;
        default:
            return EPF_UNKNOWN;
    }
}

// Linear search by GL internal format. The sRGB variants have entries of their own, so the colour
// space of compressed data survives the mapping; an unlisted code gives EPF_UNKNOWN.
uint32_t ktxCompressedFormat(uint32_t internalFormat) {
    struct SEntry {
        uint32_t gl;
        uint32_t format;
    };
    static constexpr SEntry kTable[] = {
        {0x83F0, EPF_COMPRESSED_RGB_S3TC_DXT1},
        {0x83F1, EPF_COMPRESSED_RGBA_S3TC_DXT1},
        {0x83F2, EPF_COMPRESSED_RGBA_S3TC_DXT3},
        {0x83F3, EPF_COMPRESSED_RGBA_S3TC_DXT5},
        {0x8C4C, EPF_COMPRESSED_SRGB_S3TC_DXT1},
        {0x8C4D, EPF_COMPRESSED_SRGB_ALPHA_S3TC_DXT1},
        {0x8C4E, EPF_COMPRESSED_SRGB_ALPHA_S3TC_DXT3},
        {0x8C4F, EPF_COMPRESSED_SRGB_ALPHA_S3TC_DXT5},
        {0x8C00, EPF_COMPRESSED_RGB_PVRTC_4BPP},
        {0x8C01, EPF_COMPRESSED_RGB_PVRTC_2BPP},
        {0x8C02, EPF_COMPRESSED_RGBA_PVRTC_4BPP},
        {0x8C03, EPF_COMPRESSED_RGBA_PVRTC_2BPP},
        {0x8A54, EPF_COMPRESSED_SRGB_PVRTC_2BPP},
        {0x8A55, EPF_COMPRESSED_SRGB_PVRTC_4BPP},
        {0x8A56, EPF_COMPRESSED_SRGB_ALPHA_PVRTC_2BPP},
        {0x8A57, EPF_COMPRESSED_SRGB_ALPHA_PVRTC_4BPP},
        {0x9137, EPF_COMPRESSED_RGBA_PVRTC2_2BPP},
        {0x9138, EPF_COMPRESSED_RGBA_PVRTC2_4BPP},
        {0x93F0, EPF_COMPRESSED_SRGB_ALPHA_PVRTC2_2BPP},
        {0x93F1, EPF_COMPRESSED_SRGB_ALPHA_PVRTC2_4BPP},
        {0x8D64, EPF_COMPRESSED_RGB8_ETC},
        {0x9274, EPF_COMPRESSED_RGB8_ETC2},
        {0x9275, EPF_COMPRESSED_SRGB8_ETC2},
        {0x9276, EPF_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2},
        {0x9277, EPF_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2},
        {0x9278, EPF_COMPRESSED_RGB8_ETC2_EAC},
        {0x9279, EPF_COMPRESSED_SRGB8_ETC2_EAC},
        {0x9270, EPF_COMPRESSED_R11_EAC},
        {0x9271, EPF_COMPRESSED_SIGNED_R11_EAC},
        {0x9272, EPF_COMPRESSED_RG11_EAC},
        {0x9273, EPF_COMPRESSED_SIGNED_RG11_EAC},
        {0x8C92, EPF_COMPRESSED_ATC_RGB},
        {0x8C93, EPF_COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA},
        {0x87EE, EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA},
        {0x87F9, EPF_COMPRESSED_3DC_X},
        {0x87FA, EPF_COMPRESSED_3DC_XY},
    };
    for (const SEntry& entry : kTable) {
        if (entry.gl == internalFormat) {
            return entry.format;
        }
    }
    return EPF_UNKNOWN;
}

// A range test on the engine's enumeration: it holds only while the PVRTC and PVRTC2 formats stay
// together between these two values. A new PVRTC format placed outside them would miss the
// power-of-two check and the swizzled layout in readHeader.
bool ktxIsPvrtc(uint32_t format) {
    return format >= EPF_COMPRESSED_RGB_PVRTC_2BPP &&
           format <= EPF_COMPRESSED_SRGB_ALPHA_PVRTC2_4BPP;
}

// KTX writes glFormat as 0 for compressed data, and only then does glInternalFormat choose the
// format. For uncompressed data the internal format is not consulted.
uint32_t ktxFormatOf(const SKtxHeader& header, bool native) {
    return header.glFormat == 0 ? ktxCompressedFormat(header.glInternalFormat)
                                : ktxUncompressedFormat(header.glFormat, header.glType, native);
}

// Every level's size word and data must lie in the file: sizes from the
// header are compared, in 64 bits, with the bytes present before a texture
// of that size exists. Rows padded to four bytes only add to the data, so
// the unpadded sizes are a lower bound.
bool ktxDataFits(io::IReadFile* file, const SKtxHeader& header, uint32_t format) {
    // No size can be computed for an unknown format, so the check passes it. loadData refuses such
    // a description itself, with its own message.
    if (format >= EPF_UNKNOWN) {
        return true;
    }
    const uint32_t levels = std::max(header.numberOfMipmapLevels, 1u);
    // The first operand is 64 bits wide, so the sum cannot wrap at 32 bits even with a huge
    // bytesOfKeyValueData. A 4 x 4 R8G8B8A8 texture with one level and no key data needs 64 + 0 +
    // 4 + 64 = 132 bytes.
    const uint64_t needed = uint64_t(kKtxHeaderSize) + header.bytesOfKeyValueData +
                            uint64_t(levels) * 4 +
                            pixel_format::computeChainSize64(
                                format, header.pixelWidth, std::max(header.pixelHeight, 1u),
                                std::max(header.pixelDepth, 1u), levels, header.numberOfFaces);
    const int64_t size = file->getSize();
    if (size < 0 || needed > uint64_t(size)) {
        logf(ELL_ERROR,
             "loading %s: the header's %ux%ux%u texture needs more data than the file holds",
             file->getFileName(), header.pixelWidth, header.pixelHeight, header.pixelDepth);
        return false;
    }
    return true;
}

// The file's levels one (face, level) piece at a time: each level starts
// with its own size word, and every face is padded to four bytes.
class CKtxTextureSource : public STextureDataReader {
public:
    // Dimensions and pixel format come from the description, while the face and level counts come
    // from the file's header. The two can disagree, which is why readNextLevel compares each size
    // word with the described format.
    CKtxTextureSource(io::IReadFile* readFile, const SKtxHeader& header,
                      const STextureDescription& description, bool native)
        : STextureDataReader(readFile, description.width, description.height, description.depth),
          header_(header),
          format_(description.pixelFormat) {
        nativeByteOrder = native ? 1 : 0;
        directRead = 0;
        faceCount_ = header.numberOfFaces;
    }

    // Expects the file at the first level's size word, where loadData leaves it. It walks over the
    // levels before `first` and stops with the size word of `first` already read, which is the
    // state readNextLevel starts from. `end` is clamped to the levels present, and an empty range
    // fails.
    bool selectLevels(uint8_t first, uint8_t end) override {
        const uint32_t levelCount = std::max(header_.numberOfMipmapLevels, 1u);
        end = static_cast<uint8_t>(std::min<uint32_t>(end, levelCount));
        if (first >= end) {
            return false;
        }
        for (uint32_t level = 0; level < first; ++level) {
            uint32_t size = 0;
            if (!readSizeWord(size)) {
                return false;
            }
            // The size word counts one face, so it is padded and then multiplied by the face
            // count: 75 bytes in a cube map skip 76 * 6 = 456. The cast comes before the
            // multiplication because six large faces can pass 32 bits.
            const int64_t skip = static_cast<int64_t>(padded(size)) * faceCount_;
            if (!file->seek(skip, true)) {
                logf(ELL_ERROR, "loading %s: seek error", getFileName());
                return false;
            }
        }
        if (!readSizeWord(imageSize_)) {
            return false;
        }
        currentLevel_ = first;
        currentFace_ = 0;
        return STextureDataReader::selectLevels(first, end);
    }

    // KTX data never goes in one piece: every level carries its own size.
    bool readAll(void*) override { return false; }
    bool readFace(ITexture*, void*) override { return false; }

    // Delivers one face of one level per call, all faces of a level before the next level. False
    // is returned both at the end of the range and on a failure. The level handed out counts from
    // firstLevel: with firstLevel 2, file level 2 is reported as 0, while the size calculations
    // keep using the file's own level number.
    bool readNextLevel(STextureLevelWriter& writer, uint32_t* face, uint8_t* level) override {
        if (currentLevel_ >= endLevel) {
            return false;
        }
        *face = currentFace_;
        *level = static_cast<uint8_t>(currentLevel_ - firstLevel);
        // The file's size word must fit the buffer the loader sized for this
        // format, or a crafted (or misdescribed) file writes past it; the
        // luminance-float format is one such mismatch.
        const uint32_t capacity = pixel_format::computeLevelSize(
            format_, width, height, std::max(depth, 1u), currentLevel_, false);
        const uint32_t levelWidth = std::max(1u, width >> currentLevel_);
        // Depth slices follow each other as further rows, and depth halves per level like height:
        // 8 rows by 4 slices at level 0 become 4 * 2 = 8 rows at level 1.
        const uint32_t rows = std::max(1u, height >> currentLevel_) *
                              std::max(1u, std::max(depth, 1u) >> currentLevel_);
        const uint32_t pitch = pixel_format::computePitch(format_, levelWidth);
        const uint32_t paddedPitch = (pitch + 3u) & ~3u;
        // Uncompressed rows are stored padded to four bytes (RGB8, L8 and
        // LA8 rows of most widths): such a level is read row by row and its
        // padding dropped.
        const bool paddedRows = imageSize_ > capacity && !pixel_format::isCompressed(format_) &&
                                paddedPitch != pitch &&
                                uint64_t(imageSize_) == uint64_t(paddedPitch) * rows;
        // For RGB8 at 5 x 5 the pitch is 15 and the padded pitch 16. A size word of 80 exceeds the
        // capacity of 75 but equals 16 * 5, so it is taken as padded rows; 81 matches neither and
        // is refused.
        if (imageSize_ > capacity && !paddedRows) {
            logf(ELL_ERROR,
                 "loading %s: level %u holds %u bytes, more than the %u its format allows",
                 getFileName(), currentLevel_, imageSize_, capacity);
            return false;
        }
        // The buffer is requested only after the size check, so a refused level never reaches the
        // writer.
        void* buffer = writer.getReadBuffer(*face, *level);
        writer.currentBuffer = buffer;
        if (!buffer) {
            return false;
        }
        if (paddedRows) {
            auto* out = static_cast<uint8_t*>(buffer);
            // Rows are packed at `pitch` in the buffer while the file advances by `paddedPitch`.
            // In the 5 x 5 example each turn reads 15 bytes and skips 1, so 75 bytes are written
            // out of the 80 stored.
            for (uint32_t row = 0; row < rows; ++row) {
                if (file->read(out + size_t(row) * pitch, pitch) != static_cast<int32_t>(pitch) ||
                    !file->seek(paddedPitch - pitch, true)) {
                    return false;
                }
            }
        } else if (file->read(buffer, imageSize_) != static_cast<int32_t>(imageSize_)) {
            return false;
        }
        // Aligns the file to the next face or size word. Tightly stored 75 bytes leave 1 byte to
        // skip; a level with padded rows is already a multiple of four and leaves none.
        const uint32_t padding = padded(imageSize_) - imageSize_;
        if (padding != 0 && !file->seek(padding, true)) {
            return false;
        }
        // The size word appears once per level, not once per face, so imageSize_ is kept until the
        // last face is done. The next word is read only if another selected level follows; past
        // the last one there may be nothing left to read.
        if (++currentFace_ >= faceCount_) {
            currentFace_ = 0;
            ++currentLevel_;
            if (currentLevel_ < endLevel && !readSizeWord(imageSize_)) {
                return false;
            }
        }
        return true;
    }

private:
    // Rounds up to a multiple of four: 75 gives 76 and 76 stays 76. The sum cannot wrap, because
    // readSizeWord rejects sizes above INT32_MAX.
    static uint32_t padded(uint32_t size) { return (size + 3u) & ~3u; }

    bool readSizeWord(uint32_t& size) {
        uint32_t word = 0;
        if (file->read(&word, 4) != 4) {
            logf(ELL_ERROR, "loading %s: read error", getFileName());
            return false;
        }
        // ktxReadHeader swaps header fields only. Size words lie among the level data and need
        // their own swap, or a size of 256 would read as 65536.
        size = nativeByteOrder ? word : ktxSwap32(word);
        // Sizes are signed in the file's producers; a negative one is corrupt,
        // and anything past INT32_MAX cannot be read in one piece anyway.
        return static_cast<int32_t>(size) >= 0;
    }

    SKtxHeader header_;
    uint32_t format_;
    uint32_t faceCount_ = 1;
    // Bytes in one face of currentLevel_, without the padding behind it. It must be filled before
    // the first face of a level is read: selectLevels does so for the first level and
    // readNextLevel for the later ones.
    uint32_t imageSize_ = 0;
    // With currentFace_, the piece the next readNextLevel call delivers. This is the level's
    // number in the file, not its position in the selected range.
    uint32_t currentLevel_ = 0;
    uint32_t currentFace_ = 0;
};

// Holds no state between calls: readHeader and loadData each read and check the header again, so
// neither depends on the other having run on the same file object.
class CImageReaderKTX : public IImageReader {
public:
    bool acceptsExtension(const char* fileName) const override {
        return fileName && std::strstr(fileName, ".ktx") != nullptr;
    }

    // Reads at the current position, so the file has to stand at its start, and leaves it 12 bytes
    // further on. ktxReadHeader seeks to 0 itself and is not affected by the move.
    bool acceptsSignature(io::IReadFile* file) const override {
        uint8_t bytes[12];
        return file && file->read(bytes, 12) == 12 &&
               std::memcmp(bytes, kKtxIdentifier, sizeof kKtxIdentifier) == 0;
    }

    CImage* loadImage(io::IReadFile*) const override { return nullptr; }
    // Goes with loadImage, which returns null for every file; the two have to change together.
    bool canLoadImage() const override { return false; }

    bool readHeader(io::IReadFile* file, STextureDescription& description) const override {
        SKtxHeader header;
        bool native = true;
        if (!file || !ktxReadHeader(file, header, native)) {
            return false;
        }
        // The order of the tests matters. A cube map also has a height and no depth, so it would
        // end up as 2D if faces were not tested first. A height of 1 is a 2D texture; only a
        // stored 0 means 1D.
        if (header.numberOfFaces == 6) {
            description.type = ETT_CUBE_MAP;
        } else if (header.pixelHeight == 0) {
            description.type = ETT_1D;
        } else if (header.pixelDepth != 0) {
            description.type = ETT_3D;
        } else {
            description.type = ETT_2D;
        }
        description.width = header.pixelWidth;
        // Absent dimensions are stored as 0 and become 1 here, so later size calculations never
        // multiply by zero. The type above is chosen from the raw values, before that difference
        // is lost.
        description.height = std::max(header.pixelHeight, 1u);
        description.depth = std::max(header.pixelDepth, 1u);
        // A yes or no flag, not a count: 9 levels give 1, while 0 or 1 level gives 0.
        description.mipmaps = header.numberOfMipmapLevels > 1 ? 1 : 0;
        const uint32_t format = ktxFormatOf(header, native);
        description.pixelFormat = format;
        if (ktxIsPvrtc(format) &&
            (!ktxIsPowerOfTwo(header.pixelWidth) ||
             (header.pixelHeight != 0 && !ktxIsPowerOfTwo(header.pixelHeight)))) {
            logf(ELL_ERROR, "loading %s: NPOT PVRTC textures not supported", file->getFileName());
            return false;
        }
        description.layout = ktxIsPvrtc(format) ? ETL_SWIZZLED : ETL_LINEAR;
        // An unknown format still yields true here, with the format recorded as unknown in the
        // description; the refusal comes in loadData.
        return ktxDataFits(file, header, format);
    }

    bool loadData(io::IReadFile* file, const STextureDescription& description,
                  ITexture* texture) const override {
        SKtxHeader header;
        bool native = true;
        // The order is fixed: the header read leaves the file at byte 64, the size check only asks
        // for the file size, and the relative seek then lands on the first level's size word. With
        // 32 bytes of key data that is byte 96.
        if (!file || !ktxReadHeader(file, header, native) ||
            !ktxDataFits(file, header, ktxFormatOf(header, native)) ||
            !file->seek(header.bytesOfKeyValueData, true)) {
            return false;
        }
        // Tests the caller's description, not the format derived from the header, because the
        // description's format is the one the source uses to size levels.
        if (description.pixelFormat >= EPF_UNKNOWN) {
            logf(ELL_ERROR, "loading %s: unknown pixel format", file->getFileName());
            return false;
        }
        CKtxTextureSource source(file, header, description, native);
        return loadTextureFromReader(source, description, texture);
    }
};

}  // namespace

IImageReader* createImageReaderKTX() {
    return new CImageReaderKTX();
}

}  // namespace vertix::video
