// What every pixel format is: one constant description per E_PIXEL_FORMAT
// value (flags, channel masks, storage unit, bytes and bits per pixel or
// block, channel bits, shifts and byte positions, block size, the smallest
// image size) and the sizes of rows, images, mip levels and chains computed
// from it. Constant tables: any thread may ask.
#pragma once

#include <cstdint>

#include "vertix/video/pixel_format.h"

namespace vertix::video {

// Flag bits of SPixelFormatDesc::Flags.
enum E_PIXEL_FORMAT_FLAG : uint32_t {
    EPFF_ALPHA = 0x01,
    EPFF_FLOAT = 0x02,
    EPFF_LUMINANCE = 0x04,
    EPFF_COMPRESSED = 0x08,
    EPFF_DEPTH = 0x10,
    EPFF_STENCIL = 0x20,
    EPFF_PACKED = 0x40,
    EPFF_SRGB = 0x80,
};

// Storage unit of a component (or of the packed word).
enum E_PIXEL_COMPONENT_TYPE : uint8_t {
    EPCT_INT8 = 0,
    EPCT_INT16 = 1,
    EPCT_INT32 = 2,
    EPCT_FLOAT16 = 3,
    EPCT_FLOAT32 = 4,
    EPCT_SUB_BYTE = 255,
};

struct SPixelFormatDesc {
    uint32_t Flags;
    // Red, green, blue, alpha masks inside the pixel word.
    uint32_t Masks[4];
    uint8_t ComponentType;
    // Bytes per pixel; per block for compressed formats.
    uint8_t BytesPerUnit;
    uint8_t BitsPerPixel;
    uint8_t ChannelCount;
    uint8_t ChannelBits[4];
    uint8_t ChannelShift[4];
    // Position in storage units; 255 when not addressable this way.
    uint8_t ChannelIndex[4];
    uint8_t BlockWidth;
    uint8_t BlockHeight;
    uint8_t BlockDepth;
    uint8_t MinDataSize;
};

namespace pixel_format {

// Names by value ("R8G8B8A8", "DEPTH24_STENCIL8", ...); entry 72 is null.
const char* const* getNames();
// The description of a format, 0 to 72.
const SPixelFormatDesc& getDesc(uint32_t format);
inline bool isCompressed(uint32_t format) {
    return format >= 20 && format <= 56;
}
// For each component position of `destination`, the component of `source`
// that feeds it (8-bit formats); other bytes of `map` are left alone.
uint8_t* computeComponentMap(uint32_t source, uint32_t destination, uint8_t map[4]);
// The first format whose four masks are these, EPF_UNKNOWN when none.
uint32_t findByMasks(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
// Bytes of one row (of one row of blocks for compressed formats).
uint32_t computePitch(uint32_t format, uint32_t width);
uint32_t computeImageSize(uint32_t format, uint32_t width, uint32_t height);
uint32_t computeImageSize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth);
// Size of mip level `level`; with `keepWidth` every level keeps level 0's width.
uint32_t computeLevelSize(uint32_t format, uint32_t width, uint32_t height, uint32_t level,
                          bool keepWidth);
uint32_t computeLevelSize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                          uint32_t level, bool keepWidth);
// Levels 0 to levelCount - 1 together.
uint32_t computeChainSize(uint32_t format, uint32_t width, uint32_t height, uint8_t levelCount,
                          bool keepWidth);
uint32_t computeChainSize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                          uint8_t levelCount, bool keepWidth);

// The sizes above stop at UINT32_MAX; these never stop, so that a size from
// a file's header can be compared with what the file and memory hold.
uint64_t computeImageSize64(uint32_t format, uint32_t width, uint32_t height, uint32_t depth = 1);
// Levels 0 to levelCount - 1 of every face together.
uint64_t computeChainSize64(uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                            uint32_t levelCount, uint32_t faceCount = 1);

// The largest pixel block of one image or texture the engine makes: a size
// read from a file is refused beyond it before anything is allocated, and
// every size below it fits the 32-bit sizes (and signed reads) of the engine.
inline constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;
// True when a width × height × depth image of the format has at least one
// pixel and its block stays within kMaxImageBytes.
bool isImageSizeAllowed(uint32_t format, uint32_t width, uint32_t height, uint32_t depth = 1);

}  // namespace pixel_format

// Byte size of a width × height image, never below the format's minimum
// (render buffers account their memory with it).
inline uint32_t getPixelFormatDataSize(uint32_t format, uint32_t width, uint32_t height) {
    return pixel_format::computeImageSize(format, width, height);
}

}  // namespace vertix::video
