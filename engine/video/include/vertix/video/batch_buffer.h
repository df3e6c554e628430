// One buffer of the driver's 2D batch, and the two records the driver hands
// to a batcher (the shader extension of a material's shader) when it appends
// a draw: where the vertices come from and where in the batch they go.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/ref_counted.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {

class CMaterial;
class IVideoDriver;

// Vertex and index storage in processor memory for consecutive small draws
// that are drawn as one. Owned by the driver; the batcher lays out its vertex
// format and fills it.
class CBatchBuffer {
public:
    // Buffers of usage EBU_NONE with processor storage of the given byte
    // capacities; streams over every attribute; a triangle list of `indexType`.
    CBatchBuffer(uint32_t vertexCapacity, uint32_t indexCapacity, IVideoDriver* driver,
                 uint32_t usage, uint32_t attributeMask, E_INDEX_TYPE indexType);
    CBatchBuffer(const CBatchBuffer&) = delete;
    CBatchBuffer& operator=(const CBatchBuffer&) = delete;

    void clear() {
        vertexBytesUsed = 0;
        indexBytesUsed = 0;
    }

    Ref<IBuffer> vertexBuffer;
    Ref<IBuffer> indexBuffer;
    Ref<CVertexStreams> streams;
    CPrimitiveStream primitives;
    // Capacities are 0 when the storage could not be made.
    uint32_t vertexCapacity = 0;
    uint32_t vertexBytesUsed = 0;
    uint32_t indexCapacity = 0;
    uint32_t indexBytesUsed = 0;
    // Set by the batcher with the vertex format; 0 takes no draw.
    uint32_t vertexStride = 0;
    uint32_t indexSize = 2;
    E_INDEX_TYPE indexType = EIT_16BIT;
    // The batcher's description of the vertex format; two batches share a
    // format when the strings are equal.
    std::string vertexFormat;
    void* pending = nullptr;
    uint32_t pendingSize = 0;
};

// A stream index per vertex attribute, 0xFF where none.
using SAttributeTable = uint8_t[EVA_COUNT];

// The draw being appended.
struct SBatchSourceItem {
    CVertexStreams* streams = nullptr;
    const CPrimitiveStream* primitives = nullptr;
    CMaterial* material = nullptr;
    uint8_t technique = 255;
    const uint8_t* attributes = nullptr;
    uint32_t firstVertex = 0;
    uint32_t endVertex = 0;
    uint32_t firstPrimitive = 0;
    uint32_t primitiveCount = 0;
    uint8_t reserved = 0;
};

// Where the draw goes in the batch.
struct SBatchTargetItem {
    CVertexStreams* streams = nullptr;
    CPrimitiveStream* primitives = nullptr;
    CMaterial* material = nullptr;
    const uint8_t* attributes = nullptr;
    uint32_t firstVertex = 0;
    uint32_t endVertex = 0;
    uint32_t firstPrimitive = 0;
    uint32_t endPrimitive = 0;
    int32_t reserved = -1;
};

}  // namespace vertix::video
