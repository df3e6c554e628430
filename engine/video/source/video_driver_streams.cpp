// The driver's vertex-stream operations: processor-side vertex data moved
// into buffers before a draw, through a stream cache or, for one draw only,
// through pooled client-memory buffers that borrow process-buffer blocks.
#include "vertix/video/video_driver.h"

#include "vertix/core/heap.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {

// Both packVertexStreams and prepareVertexStreams call this only when the caller's cache pointer
// is still empty, so a cache is built on first use and then kept by the caller.
std::unique_ptr<CVertexStreamsCache> IVideoDriver::createVertexStreamsCache() {
    // The namespace qualifier is needed: inside this method the plain name would find the method
    // itself, which takes no argument, and not the free function.
    return video::createVertexStreamsCache(this);
}

uint32_t IVideoDriver::packVertexStreams(uint32_t vertexCount, uint32_t mask,
                                         CVertexStreams& streams,
                                         std::unique_ptr<CVertexStreamsCache>& cache,
                                         uint32_t usage, bool useBuffer, bool keepClientData,
                                         bool bindNow) {
    if (!cache) {
        cache = createVertexStreamsCache();
    }
    return allocate(*cache, vertexCount, mask, streams, usage, useBuffer, keepClientData, bindNow);
}

// Mode 1 points the streams at data held by a cache, and mode 0 gives them a pooled buffer over a
// temporary block. Other modes succeed without touching anything. Whatever mode is used here must
// also be passed to releaseVertexStreams, which undoes each one differently.
uint32_t IVideoDriver::prepareVertexStreams(uint32_t mode, uint32_t first, uint32_t end,
                                            uint32_t mask, CVertexStreams& streams,
                                            std::unique_ptr<CVertexStreamsCache>* cache) {
    if (mode == 1) {
        if (cache == nullptr) {
            return EVSCR_FAILURE;
        }
        if (!*cache) {
            *cache = createVertexStreamsCache();
        }
        CVertexStreamsCache& c = **cache;
        if (c.source == nullptr || !c.useSource) {
            return reuse(c, end - first, mask, streams);
        }
        clear(c);
        CVertexStreams* source = c.source->getVertexStreams(c.sourceArgument);
        // On this failure the cache has already been cleared, but no entry of streams has been
        // written.
        if (source == nullptr || source->getStreamCount() == 0) {
            return EVSCR_FAILURE;
        }
        uint32_t rangeFirst = 0;
        uint32_t rangeEnd = 0;
        c.source->getVertexRange(c.sourceArgument, rangeFirst, rangeEnd);
        // Shifts the offsets so that vertex number first of the draw reads the source's vertex
        // rangeFirst. With rangeFirst 10, first 4 and stride 12 the shift is +72 bytes; with
        // rangeFirst 0 it is -48, which is why the sum is done in signed 64-bit.
        const int64_t byteOffset = (static_cast<int64_t>(rangeFirst) - first) *
                                   static_cast<int64_t>(source->getStream(0).stride);
        // The attribute is not copied, so a target entry keeps its own meaning and takes over only
        // where its data lies.
        auto copyEntry = [byteOffset](SVertexStream& to, const SVertexStream& from) {
            to.buffer = from.buffer;
            to.type = from.type;
            to.count = from.count;
            to.stride = from.stride;
            to.offset = static_cast<uint32_t>(static_cast<int64_t>(from.offset) + byteOffset);
        };
        // These two masks go straight to stream 0 on both sides, with no search by attribute.
        if (mask == 1u || mask == 0x8001u) {
            if (mask == 0x8001u) {
                // The entry after the last stream; both sides must have it.
                const uint32_t to = streams.getStreamCount() + 1u;
                const uint32_t from = source->getStreamCount() + 1u;
                if (to < EVA_COUNT && from < EVA_COUNT) {
                    copyEntry(streams.getStream(to), source->getStream(from));
                }
            }
            if (streams.getStreamCount() != 0) {
                copyEntry(streams.getStream(0), source->getStream(0));
            }
        } else {
            for (uint32_t i = 0; i < streams.getStreamCount(); ++i) {
                SVertexStream& stream = streams.getStream(i);
                // The range test comes first, so the shift runs only for attributes below
                // EVA_COUNT.
                if (stream.attribute >= EVA_COUNT || (mask & (1u << stream.attribute)) == 0) {
                    continue;
                }
                const uint8_t index = source->findStream(stream.attribute);
                // An index at or past the stream count means the source lacks this attribute; the
                // target entry then stays as it was.
                if (index < source->getStreamCount()) {
                    copyEntry(stream, source->getStream(index));
                }
            }
        }
        return 5;
    }
    if (mode != 0) {
        return EVSCR_SUCCESS;
    }
    // A cache that already has a non-empty buffer or a source is refused here, before the pool is
    // touched. A null cache, as beginDynamicUpdate passes, skips the test.
    if (cache != nullptr && *cache &&
        (((*cache)->buffer && (*cache)->buffer->getSize() != 0) || (*cache)->source != nullptr)) {
        return EVSCR_NO_BUFFER;
    }
    // The new buffer goes into the pool first and is taken out further down, so a failure in
    // between leaves it there for the next call.
    if (clientBufferPool.empty()) {
        IBuffer::SDescription d;
        d.type = EBT_VERTEX;
        d.usage = EBU_NONE;
        d.size = 0;
        d.ownsData = true;
        Ref<IBuffer> buffer = createBuffer(d);
        if (!buffer) {
            return EVSCR_FAILURE;
        }
        clientBufferPool.push_back(std::move(buffer));
    }
    // Must precede the subtraction below: with first 5 and end 3 the unsigned difference would
    // wrap to 4294967294 vertices.
    if (first >= end || mask == 0) {
        return EVSCR_FAILURE;
    }
    const uint32_t stride = layoutStreams(mask, streams);
    // The product is taken in 64 bits so that the limit test can see an overflow. A stride of 64
    // with 67108864 vertices gives 2^32, which would wrap to 0 in 32 bits.
    const uint64_t bytes = static_cast<uint64_t>(stride) * (end - first);
    if (stride == 0 || bytes > UINT32_MAX) {
        return EVSCR_FAILURE;
    }
    // The block lives until releaseVertexStreams gives it back.
    void* block = core::allocProcessBuffer(static_cast<uint32_t>(bytes));
    if (block == nullptr) {
        return EVSCR_FAILURE;
    }
    // Taken only once the block exists, so every failure above leaves the pool intact. While in
    // use the buffer is out of the pool, and releaseVertexStreams gets it back through
    // detachBuffer.
    Ref<IBuffer> buffer = std::move(clientBufferPool.back());
    clientBufferPool.pop_back();
    buffer->reset(static_cast<uint32_t>(bytes), block, false);
    attachBuffer(buffer.get(), stride, 0, mask, streams);
    return EVSCR_SUCCESS;
}

void IVideoDriver::releaseVertexStreams(uint32_t mode, CVertexStreams& streams, uint32_t mask,
                                        CVertexStreamsCache*) {
    if (mode == 1) {
        releaseStreams(streams, mask);
        return;
    }
    if (mode != 0 || mask == 0) {
        return;
    }
    Ref<IBuffer> buffer = detachBuffer(mask, streams);
    if (!buffer) {
        return;
    }
    // The block must be fetched before the reset below, which replaces the buffer's pointer with
    // null.
    if (void* block = buffer->getClientData()) {
        core::releaseProcessBuffer(block);
    }
    buffer->reset(0, nullptr, true);
    // The pool grows to the largest number of buffers in use at once: two overlapping updates
    // create two buffers, and both are kept for later draws.
    clientBufferPool.push_back(std::move(buffer));
}

// EBU_NONE as usage turns useBuffer off, and any other usage turns it on. The cache in object is
// created on the first call and used again on later ones.
void IVideoDriver::prepareDynamicBuffer(std::unique_ptr<CVertexStreamsCache>& object,
                                        uint32_t vertexCount, uint32_t mask,
                                        CVertexStreams& streams, uint32_t usage, uint32_t kind,
                                        bool bindNow) {
    (void)kind;
    // The processor writes every vertex, so the client copy stays and each
    // fill's last unmap uploads it.
    packVertexStreams(vertexCount, mask, streams, object, usage, usage != EBU_NONE, true, bindNow);
}

// Covers vertices 0 up to vertexCount in mode 0, so a zero count or a zero mask fails. After a
// success, endDynamicUpdate must follow to return the block.
uint32_t IVideoDriver::beginDynamicUpdate(uint32_t vertexCount, uint32_t mask,
                                          CVertexStreams& streams) {
    return prepareVertexStreams(0, 0, vertexCount, mask, streams, nullptr);
}

void IVideoDriver::endDynamicUpdate(CVertexStreams& streams, uint32_t mask) {
    releaseVertexStreams(0, streams, mask, nullptr);
}

// Does nothing, so the cache and its streams stay with the caller.
uint32_t IVideoDriver::releaseDynamicBuffer(CVertexStreams&, uint32_t, CVertexStreamsCache*) {
    return 0;
}

}  // namespace vertix::video
