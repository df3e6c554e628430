/*
 * Keeps one vertex buffer that a chosen set of vertex streams shares in interleaved form. Streams
 * are picked by a mask with one bit per attribute. Both allocate and reuse first lay out the
 * offsets and then attach the buffer, in that order, because attaching adds to the offsets already
 * there. The count, mask and stride that allocate stores in the cache are what reuse later
 * compares and attaches with.
 */
#include "vertix/video/vertex_streams_cache.h"

#include <limits>
#include <new>

#include "vertix/video/vertex_attribute.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {
namespace {

bool inMask(uint32_t streamMask, const SVertexStream& stream) {
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    return stream.attribute < 32 && ((streamMask >> stream.attribute) & 1u) != 0;
}

uint32_t streamBytes(const SVertexStream& stream) {
    // A type outside the size table counts as zero bytes, so its stream takes no room in the
    // vertex.
    const uint32_t size = stream.type < EVVT_COUNT ? VertexValueTypeSize[stream.type] : 0;
    return size * stream.count;
}

}  // namespace

CVertexStreamsCache::~CVertexStreamsCache() = default;

std::unique_ptr<CVertexStreamsCache> createVertexStreamsCache(IVideoDriver* driver) {
    return std::make_unique<CVertexStreamsCache>(driver);
}

// Packs the chosen streams in their order without padding and returns the stride: sizes 12, 4 and
// 8 get offsets 0, 12 and 16, and the result is 24. Other streams keep their offsets.
uint32_t layoutStreams(uint32_t streamMask, CVertexStreams& streams) {
    uint32_t offset = 0;
    for (uint32_t i = 0; i < streams.getStreamCount(); ++i) {
        SVertexStream& stream = streams.getStream(i);
        if (!inMask(streamMask, stream)) {
            continue;
        }
        stream.offset = offset;
        offset += streamBytes(stream);
    }
    return offset;
}

void attachBuffer(IBuffer* buffer, uint32_t stride, uint32_t offset, uint32_t streamMask,
                  CVertexStreams& streams) {
    for (uint32_t i = 0; i < streams.getStreamCount(); ++i) {
        SVertexStream& stream = streams.getStream(i);
        if (!inMask(streamMask, stream)) {
            continue;
        }
        stream.buffer = Ref<IBuffer>(buffer);
        stream.stride = static_cast<uint16_t>(stride);
        // Added, not assigned: the offset within the vertex comes from layoutStreams, and a second
        // attach without a new layout would add to it again.
        stream.offset += offset;
    }
}

Ref<IBuffer> detachBuffer(uint32_t streamMask, CVertexStreams& streams) {
    Ref<IBuffer> detached;
    for (uint32_t i = 0; i < streams.getStreamCount(); ++i) {
        SVertexStream& stream = streams.getStream(i);
        if (!inMask(streamMask, stream)) {
            continue;
        }
        // The first buffer found stands for the whole group; buffers of later streams are let go
        // without being returned.
        if (!detached) {
            detached = stream.buffer;
        }
        stream.buffer = nullptr;
        stream.stride = 0;
    }
    return detached;
}

void releaseStreams(CVertexStreams& streams, uint32_t streamMask) {
    if (Ref<IBuffer> buffer = detachBuffer(streamMask, streams)) {
        buffer->reset(0, nullptr, false);
    }
}

// The driver pointer stays, so the next allocate can create a new buffer; until then reuse answers
// EVSCR_NO_BUFFER.
void clear(CVertexStreamsCache& cache) {
    cache.buffer = nullptr;
    cache.vertexCount = 0;
    cache.streamMask = 0;
    cache.stride = 0;
}

uint32_t allocate(CVertexStreamsCache& cache, uint32_t vertexCount, uint32_t streamMask,
                  CVertexStreams& streams, uint32_t usage, bool useBuffer, bool keepClientData,
                  bool bindNow) {
    if (vertexCount == 0 || streamMask == 0) {
        return EVSCR_FAILURE;
    }
    if (usage != EBU_NONE && !useBuffer) {
        return EVSCR_FAILURE;
    }
    if (!cache.buffer) {
        if (cache.driver == nullptr) {
            return EVSCR_FAILURE;
        }
        IBuffer::SDescription description;
        description.type = EBT_VERTEX;
        description.usage = usage;
        // Created empty; the size comparison further down gives it its storage.
        description.size = 0;
        description.clientData = nullptr;
        description.ownsData = true;
        description.hostBufferCount = 1;
        cache.buffer = cache.driver->createBuffer(description);
        if (!cache.buffer) {
            return EVSCR_FAILURE;
        }
    }
    const uint32_t stride = layoutStreams(streamMask, streams);
    // The buffer size is 32-bit: a vertex count whose bytes pass it is
    // refused rather than wrapped to a smaller buffer than the streams use.
    const uint64_t size = static_cast<uint64_t>(vertexCount) * stride;
    if (size > std::numeric_limits<uint32_t>::max()) {
        return EVSCR_FAILURE;
    }
    IBuffer& buffer = *cache.buffer;
    // The buffer grows but does not shrink: with a stride of 20, one that held 100 vertices (2000
    // bytes) serves 40 (800 bytes) as it is.
    if (buffer.getSize() < size) {
        if (keepClientData || usage == EBU_NONE) {
            // The new bytes are uninitialised, so the caller has to fill them before they are
            // drawn.
            uint8_t* data = new (std::nothrow) uint8_t[size];
            if (data == nullptr) {
                return EVSCR_FAILURE;
            }
            buffer.reset(static_cast<uint32_t>(size), data, true);
        } else {
            buffer.reset(static_cast<uint32_t>(size), nullptr, false);
            // Binding at once brings a failure out here, as a return code, before the streams are
            // attached.
            if (bindNow) {
                buffer.bind(6, 0xFFFFFFFFu);
                if ((buffer.getFlags() & IBuffer::kFailed) != 0) {
                    return EVSCR_FAILURE;
                }
            }
        }
    }
    attachBuffer(&buffer, stride, 0, streamMask, streams);
    cache.vertexCount = vertexCount;
    cache.streamMask = streamMask;
    cache.stride = static_cast<uint16_t>(stride);
    return EVSCR_SUCCESS;
}

uint32_t reuse(CVertexStreamsCache& cache, uint32_t vertexCount, uint32_t streamMask,
               CVertexStreams& streams) {
    if (!cache.buffer) {
        return EVSCR_NO_BUFFER;
    }
    // The mask must match exactly, since another set of streams has another stride and other
    // offsets. A smaller count fits: room for 100 vertices serves 60.
    if (cache.vertexCount < vertexCount || cache.streamMask != streamMask) {
        return EVSCR_DOES_NOT_FIT;
    }
    layoutStreams(streamMask, streams);
    // Uses the stride stored by allocate, so the streams must still have the types and counts they
    // had then.
    attachBuffer(cache.buffer.get(), cache.stride, 0, streamMask, streams);
    return EVSCR_SUCCESS;
}

}  // namespace vertix::video
