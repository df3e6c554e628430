// Layout constants of the level archive's "stream_info.bin" and
// "batch_info.bin", shared by their reader (the batch streamer) and their
// writer (tools/level_writer), so that both follow one description.
//
// "stream_info.bin", little-endian, 32 bytes:
//   0  6 x f32  world box: min x, y, z, max x, y, z
//   24 u32      scratch bytes handed to every streamer update
//   28 u32      size of one record of "batch_info.bin"
//
// "batch_info.bin", little-endian: a 4-byte header that is not read, then
// fixed-size records. Batch i starts at 4 + i x record size:
//   u16   material index in the level's material file
//   u8    n, techniques that carry pass states
//   n x (passes of technique j) x 30 bytes of render state
//   the engine's vertex-layout block (CMeshBuffer::readVertexLayout): u8,
//   u32 stream count, 12-byte stream records, dequantisation floats, the
//   vertex count and its vertex data, the six-word index description and
//   its index data.
#pragma once

#include <cstdint>

namespace stream_format {

inline constexpr uint32_t kStreamInfoBytes = 32;
inline constexpr uint32_t kBatchInfoHeaderBytes = 4;
inline constexpr uint32_t kPassStateBytes = 30;
// The status array has one byte per batch index; keys 8190 and 8191 have
// no byte and are refused.
inline constexpr uint32_t kStatusBytes = 8190;
inline constexpr uint32_t kVariantShift = 13;
inline constexpr uint32_t kBatchIndexMask = 0x1FFF;
// Status-byte bits: 1, 2 and 4 mark the variants, 8 the plain batch.
inline constexpr uint8_t kStatusPlain = 0x08;
inline constexpr uint8_t kStatusVariants = 0x07;
// Vertex data starts this far past the start of a batch's vertex region.
inline constexpr uint32_t kRegionDataOffset = 16;

}  // namespace stream_format
