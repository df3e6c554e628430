/*
 * Sets up a mesh buffer whose vertex and index buffers have a fixed byte capacity and whose vertex
 * layout is described at run time. The constructor creates both buffers and the streams for the
 * attribute mask. addStream then binds attributes to the vertex buffer, setStride gives the bound
 * ones their stride, and clearStreams undoes the bindings so that a new layout can be described.
 */
#include "vertix/scene/dynamic_mesh_buffer.h"

#include <cstring>

#include "vertix/video/video_driver.h"

namespace vertix::scene {

namespace {

// Makes a buffer of the type, usage and byte capacity; gives it client
// memory of the capacity when the driver gave it none. Answers whether the
// memory was allocated here.
bool makeDynamicBuffer(video::IVideoDriver* driver, uint32_t type, uint32_t usage,
                       uint32_t capacity, Ref<video::IBuffer>& out) {
    video::IBuffer::SDescription description;
    description.type = type;
    description.usage = usage;
    out = driver->createBuffer(description);
    // False covers three cases: no buffer was made, the capacity is 0, or the driver supplied
    // memory itself.
    if (!out || capacity == 0 || out->getClientData() != nullptr) {
        return false;
    }
    // The empty parentheses zero the new memory.
    out->reset(capacity, new uint8_t[capacity](), true);
    return true;
}

}  // namespace

CDynamicMeshBuffer::CDynamicMeshBuffer(uint32_t vertexCapacity, uint32_t indexCapacity,
                                       video::IVideoDriver* driver, uint32_t usage,
                                       uint32_t attributeMask, uint32_t indexType)
    : vertexCapacity_(vertexCapacity),
      indexCapacity_(indexCapacity),
      indexSize_(video::getIndexTypeSize(indexType)) {
    streams = video::CVertexStreams::allocateFromMask(attributeMask);
    this->indexType = 255;
    primitiveType = video::EPT_TRIANGLES;
    if (driver != nullptr) {
        // Both results are stored before they are combined; calling the function inside the ||
        // would skip the index buffer whenever vertex memory was allocated.
        const bool vertexMemory =
            makeDynamicBuffer(driver, video::EBT_VERTEX, usage, vertexCapacity, vertexBuffer_);
        const bool indexMemory =
            makeDynamicBuffer(driver, video::EBT_INDEX, usage, indexCapacity, indexBuffer_);
        ownsClientMemory_ = vertexMemory || indexMemory;
    }
    indexBuffer = indexBuffer_;
    this->indexType = static_cast<uint16_t>(indexType);
    indexCount = 0;
    vertexCount = 0;
}

CDynamicMeshBuffer::~CDynamicMeshBuffer() {
    std::memset(workArea_, 0, sizeof workArea_);
    activeAttributes_.clear();
    activeAttributes_.shrink_to_fit();
    vertexBuffer_ = nullptr;
    indexBuffer_ = nullptr;
}

bool CDynamicMeshBuffer::addStream(uint32_t attribute, uint32_t offset, uint32_t type,
                                   uint32_t components) {
    if (!streams) {
        return false;
    }
    const uint8_t index = streams->findStream(attribute);
    // 255 means that the streams have no such attribute.
    if (index == 255) {
        return false;
    }
    video::SVertexStream& stream = streams->getStream(index);
    stream.buffer = vertexBuffer_;
    stream.offset = offset;
    stream.type = static_cast<uint8_t>(type);
    stream.count = static_cast<uint8_t>(components);
    // The stride stays 0 until setStride runs, so call that after the last addStream.
    stream.stride = 0;
    streams->updateSharedBufferFlag(false);
    activeAttributes_.push_back(static_cast<uint8_t>(attribute));
    return true;
}

void CDynamicMeshBuffer::setStride(uint32_t stride) {
    for (const uint8_t attribute : activeAttributes_) {
        const uint8_t index = streams->findStream(attribute);
        if (index != 255) {
            // The stream keeps 16 bits, so the stride must not exceed 65535.
            streams->getStream(index).stride = static_cast<uint16_t>(stride);
        }
    }
    vertexStride_ = stride;
}

void CDynamicMeshBuffer::clearStreams() {
    std::memset(workArea_, 0, sizeof workArea_);
    range_[0] = 0;
    range_[1] = 0;
    vertexBytesUsed_ = 0;
    indexBytesUsed_ = 0;
    if (streams) {
        // Only the streams are detached; vertexBuffer_ and indexBuffer_ stay for reuse. The
        // attribute list is emptied last because this loop reads it.
        for (const uint8_t attribute : activeAttributes_) {
            const uint8_t index = streams->findStream(attribute);
            if (index != 255) {
                streams->getStream(index).buffer = nullptr;
            }
        }
        streams->updateSharedBufferFlag(false);
    }
    activeAttributes_.clear();
}

}  // namespace vertix::scene
