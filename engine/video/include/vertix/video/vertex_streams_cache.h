// Vertex data the engine writes on the processor, packed interleaved into one
// vertex buffer that is reused from call to call. CVertexStreamsCache owns
// that buffer; the free functions lay vertex streams out in it. The cache has
// no reference count: whoever asked for it deletes it.
#pragma once

#include <cstdint>
#include <memory>

#include "vertix/ref_counted.h"
#include "vertix/video/buffer.h"

namespace vertix::video {

class CVertexStreams;
class IVideoDriver;

// An engine object that can hand out vertex streams of its own, which the
// driver then draws from in place of the cache's buffer.
class IVertexStreamsSource {
public:
    virtual ~IVertexStreamsSource() = default;
    virtual CVertexStreams* getVertexStreams(uint32_t argument) = 0;
    // The vertices [first, end) the streams hold for the argument.
    virtual void getVertexRange(uint32_t argument, uint32_t& first, uint32_t& end) = 0;
};

// Result codes of the cache operations.
enum E_VERTEX_STREAMS_CACHE_RESULT : uint32_t {
    EVSCR_SUCCESS = 4,
    EVSCR_FAILURE = 8,
    EVSCR_DOES_NOT_FIT = 9,
    EVSCR_NO_BUFFER = 16,
};

class CVertexStreamsCache {
public:
    explicit CVertexStreamsCache(IVideoDriver* driver) : driver(driver) {}
    virtual ~CVertexStreamsCache();
    CVertexStreamsCache(const CVertexStreamsCache&) = delete;
    CVertexStreamsCache& operator=(const CVertexStreamsCache&) = delete;

    Ref<IBuffer> buffer;
    uint32_t vertexCount = 0;
    // Bit n set: attribute n is laid out in the buffer.
    uint32_t streamMask = 0;
    uint16_t stride = 0;
    // The source is used only while this is set.
    bool useSource = true;
    IVertexStreamsSource* source = nullptr;
    uint32_t sourceArgument = 0;
    IVideoDriver* driver;
};

std::unique_ptr<CVertexStreamsCache> createVertexStreamsCache(IVideoDriver* driver);

// Gives each stream of an attribute in the mask the running offset, in stream
// order, and answers the bytes of one vertex (0 for an empty mask).
uint32_t layoutStreams(uint32_t streamMask, CVertexStreams& streams);

// Sizes the cache's buffer for `vertexCount` vertices of the masked streams
// and points them into it. The buffer is made on first use (`usage`, which
// must be EBU_NONE unless `useBuffer` is set); a buffer too small grows, with
// client data when `keepClientData` or EBU_NONE asks for it, else as GL
// storage bound at once when `bindNow` is set. Answers an
// E_VERTEX_STREAMS_CACHE_RESULT.
uint32_t allocate(CVertexStreamsCache& cache, uint32_t vertexCount, uint32_t streamMask,
                  CVertexStreams& streams, uint32_t usage, bool useBuffer, bool keepClientData,
                  bool bindNow);
// Points the masked streams into the buffer again, laid out as before; 9 when
// the cache holds fewer vertices or other attributes, 16 without buffer.
uint32_t reuse(CVertexStreamsCache& cache, uint32_t vertexCount, uint32_t streamMask,
               CVertexStreams& streams);
// Every masked stream gets the buffer, the stride and `offset` added to its
// offset.
void attachBuffer(IBuffer* buffer, uint32_t stride, uint32_t offset, uint32_t streamMask,
                  CVertexStreams& streams);
// The buffer of the first masked stream; every masked stream loses its buffer
// and stride.
Ref<IBuffer> detachBuffer(uint32_t streamMask, CVertexStreams& streams);
// Detaches the masked streams and shrinks their buffer to nothing.
void releaseStreams(CVertexStreams& streams, uint32_t streamMask);
// Drops the buffer and forgets the layout.
void clear(CVertexStreamsCache& cache);

}  // namespace vertix::video
