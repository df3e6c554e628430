// A mesh buffer whose geometry is written at run time: it owns a vertex and
// an index buffer of fixed byte capacity, both in client memory, and its
// vertex layout is declared stream by stream (clearStreams, addStream per
// attribute with a running offset, setStride) by whoever is about to fill it,
// such as the batching code of a shader.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/scene/mesh.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::scene {

class CDynamicMeshBuffer : public CMeshBuffer {
public:
    // Buffers of `usage` (E_BUFFER_USAGE) with the given byte capacities;
    // streams for every attribute of `attributeMask`; a triangle list of
    // `indexType` (E_INDEX_TYPE). A capacity of 0 gets no client memory.
    CDynamicMeshBuffer(uint32_t vertexCapacity, uint32_t indexCapacity, video::IVideoDriver* driver,
                       uint32_t usage, uint32_t attributeMask, uint32_t indexType);
    CDynamicMeshBuffer(const CDynamicMeshBuffer&) = delete;
    CDynamicMeshBuffer& operator=(const CDynamicMeshBuffer&) = delete;

    // The attribute's stream reads this buffer's vertices at `offset` with
    // `components` values of `type` (E_VERTEX_VALUE_TYPE); its stride comes
    // with setStride. False, changing nothing, when the streams have no
    // record for the attribute.
    bool addStream(uint32_t attribute, uint32_t offset, uint32_t type, uint32_t components);
    // Every declared stream takes this stride.
    void setStride(uint32_t stride);
    // Forgets the declared layout and the bytes used.
    void clearStreams();
    // Marks both buffers empty; the layout stays.
    void resetUsage() {
        vertexBytesUsed_ = 0;
        indexBytesUsed_ = 0;
    }

    uint32_t getVertexCapacity() const { return vertexCapacity_; }
    uint32_t getIndexCapacity() const { return indexCapacity_; }
    uint32_t getVertexBytesUsed() const { return vertexBytesUsed_; }
    uint32_t getIndexBytesUsed() const { return indexBytesUsed_; }
    void setVertexBytesUsed(uint32_t bytes) { vertexBytesUsed_ = bytes; }
    void setIndexBytesUsed(uint32_t bytes) { indexBytesUsed_ = bytes; }
    uint32_t getVertexStride() const { return vertexStride_; }
    uint32_t getIndexSize() const { return indexSize_; }
    video::IBuffer* getVertexBuffer() const { return vertexBuffer_.get(); }
    video::IBuffer* getIndexBuffer() const { return indexBuffer_.get(); }
    bool ownsClientMemory() const { return ownsClientMemory_; }
    const std::vector<uint8_t>& getActiveAttributes() const { return activeAttributes_; }

protected:
    ~CDynamicMeshBuffer() override;

private:
    uint32_t vertexCapacity_;
    uint32_t vertexBytesUsed_ = 0;
    uint32_t indexCapacity_;
    uint32_t indexBytesUsed_ = 0;
    uint32_t vertexStride_ = 1;
    uint32_t indexSize_;
    // Scratch state of the writer filling the buffers; cleared with the
    // layout.
    uint8_t workArea_[32] = {};
    uint64_t range_[2] = {};
    Ref<video::IBuffer> vertexBuffer_;
    Ref<video::IBuffer> indexBuffer_;
    bool ownsClientMemory_ = false;
    std::vector<uint8_t> activeAttributes_;
};

}  // namespace vertix::scene
