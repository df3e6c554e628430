// Writer of a streamed level's "batch_info.bin": a 4-byte header and one
// fixed-size record per batch (one material, one vertex layout).
//
// A record is the material index (u16), the number n of techniques that
// carry pass states (u8), 30 bytes of render state per pass of each of
// those techniques, then the batch's vertex layout in the engine's own
// vertex-layout block, the block the engine's mesh loader reads:
//   u8    0 (unused)
//   u32   stream count (1 to 30)
//   per stream, 12 bytes: u32 byte offset in the vertex, u16 attribute
//         (0 position, 1-14 texture coordinates 0-13, 15 normal, 16-17
//         colours, ...), u8 value type, u8 component count, u8 extra, u8 0,
//         u16 stride
//   6 floats of dequantisation for the position and for each texture
//         coordinate set (scale x, y, z, offset x, y, z)
//   u32   vertex count, then count x stride bytes of vertex data
//   6 x u32 index description (second: index type, 1 = 16-bit; third:
//         index count), then the index data.
// The first stream's stride is the batch's vertex stride. Records are
// padded with zeros to the size of the largest; that size goes into
// "stream_info.bin".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

struct BatchVertexStream {
    uint32_t offset = 0;
    uint16_t attribute = 0;
    uint8_t type = 0;
    uint8_t count = 0;
    uint8_t extra = 0;
    uint16_t stride = 0;
};

struct BatchDescription {
    uint16_t materialId = 0;
    // Per technique, per pass: 30 bytes of render state.
    std::vector<std::vector<std::array<uint8_t, 30>>> passStates;
    std::vector<BatchVertexStream> streams;
    // Dequantisation floats: 6 for the position and 6 per texture
    // coordinate set; missing ones are written as 0.
    std::vector<float> dequantization;
    // Initial vertices (vertexData holds vertexCount x stride bytes).
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertexData;
    uint32_t indexInfo[6] = {0, 1, 0, 0, 0, 0};
    std::vector<uint8_t> indexData;
};

// One record, unpadded. False (with `error`) when the description is not
// writable: no stream, more than 30, or data sizes that disagree with the
// counts.
bool writeBatchRecord(const BatchDescription& batch, std::vector<uint8_t>& out,
                      std::string* error = nullptr);

// The whole file; `recordSize` receives the record size for
// "stream_info.bin". A non-zero `minRecordSize` pads records further.
bool writeBatchInfo(const std::vector<BatchDescription>& batches, std::vector<uint8_t>& out,
                    uint32_t& recordSize, uint32_t minRecordSize = 0, std::string* error = nullptr);

// A batch of interleaved position (3 floats) and colour (4 bytes) vertices,
// 16 bytes each, with no initial geometry: the layout the streamed city's
// objects use.
BatchDescription makePositionColourBatch(uint16_t materialId);

}  // namespace kqtools
