// Software decoding of PVRTC, the PowerVR texture compression, into 32-bit
// R, G, B, A pixels. Both variants are decoded: 4 bits per pixel (blocks of
// 4 × 4 pixels) and 2 bits per pixel (blocks of 8 × 4 pixels).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vertix::video {

// Bytes of compressed data that an image of this size takes: 8 bytes per
// block over a grid of at least 2 × 2 blocks. 0 for sides below 1.
size_t getPVRTCDataSize(int twoBitsPerPixel, int width, int height);

// Decodes `width` × `height` pixels (sides powers of two) into `output`
// (width × height × 4 bytes, row after row). The compressed blocks are
// 64-bit words (modulation word, then colour word, little-endian) in
// twiddled order. Answers false, writing nothing, for sides that are not
// positive powers of two or when `compressedSize` is below
// getPVRTCDataSize().
bool decompressPVRTC(const void* compressed, size_t compressedSize, int twoBitsPerPixel, int width,
                     int height, uint8_t* output);

}  // namespace vertix::video
