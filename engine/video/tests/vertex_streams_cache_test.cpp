#include "vertix/video/vertex_streams_cache.h"

#include <gtest/gtest.h>

#include "stub_driver.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

class CBufferDriver : public test::CStubDriver {
public:
    Ref<IBuffer> createBufferImpl(const IBuffer::SDescription& d) override {
        ++created;
        return Ref<IBuffer>(new test::CHostMemoryBuffer(this, d));
    }
    int created = 0;
};

constexpr uint32_t kMask = 1u << EVA_POSITION | 1u << EVA_TEXCOORD0 | 1u << EVA_COLOR0;

class VertexStreamsCacheTest : public ::testing::Test {
protected:
    VertexStreamsCacheTest() : driver(new CBufferDriver) {
        streams = CVertexStreams::allocate(1, 1u << EVA_COLOR0);
        const struct {
            uint8_t type, count;
        } formats[3] = {{EVVT_FLOAT, 3}, {EVVT_FLOAT, 2}, {EVVT_UBYTE, 4}};
        for (uint32_t i = 0; i < 3; ++i) {
            streams->getStream(i).type = formats[i].type;
            streams->getStream(i).count = formats[i].count;
        }
        cache = createVertexStreamsCache(driver.get());
    }
    ~VertexStreamsCacheTest() override { cache.reset(); }

    Ref<CBufferDriver> driver;
    Ref<CVertexStreams> streams;
    std::unique_ptr<CVertexStreamsCache> cache;
};

TEST_F(VertexStreamsCacheTest, LaysStreamsOutInterleaved) {
    EXPECT_EQ(layoutStreams(kMask, *streams), 24u);
    EXPECT_EQ(streams->getStream(0).offset, 0u);
    EXPECT_EQ(streams->getStream(1).offset, 12u);
    EXPECT_EQ(streams->getStream(2).offset, 20u);
    // Streams outside the mask keep their offsets and take no room.
    streams->getStream(1).offset = 77;
    EXPECT_EQ(layoutStreams(kMask & ~(1u << EVA_TEXCOORD0), *streams), 16u);
    EXPECT_EQ(streams->getStream(1).offset, 77u);
    EXPECT_EQ(streams->getStream(2).offset, 12u);
    EXPECT_EQ(layoutStreams(0, *streams), 0u);
}

TEST_F(VertexStreamsCacheTest, AllocateGrowsTheBufferOnlyWhenTooSmall) {
    ASSERT_EQ(allocate(*cache, 100, kMask, *streams, EBU_NONE, false, false, false), EVSCR_SUCCESS);
    ASSERT_TRUE(cache->buffer);
    IBuffer* buffer = cache->buffer.get();
    EXPECT_EQ(buffer->getSize(), 2400u);
    void* data = buffer->getClientData();
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(cache->stride, 24u);
    EXPECT_EQ(cache->vertexCount, 100u);
    EXPECT_EQ(cache->streamMask, kMask);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(streams->getStream(i).buffer.get(), buffer);
        EXPECT_EQ(streams->getStream(i).stride, 24u);
    }
    // Fewer vertices: the same buffer and storage.
    ASSERT_EQ(allocate(*cache, 50, kMask, *streams, EBU_NONE, false, false, false), EVSCR_SUCCESS);
    EXPECT_EQ(cache->buffer.get(), buffer);
    EXPECT_EQ(buffer->getSize(), 2400u);
    EXPECT_EQ(buffer->getClientData(), data);
    EXPECT_EQ(driver->created, 1);
}

TEST_F(VertexStreamsCacheTest, AllocateRefusals) {
    EXPECT_EQ(allocate(*cache, 0, kMask, *streams, EBU_NONE, false, false, false), EVSCR_FAILURE);
    EXPECT_EQ(allocate(*cache, 10, 0, *streams, EBU_NONE, false, false, false), EVSCR_FAILURE);
    // A GL usage needs useBuffer.
    EXPECT_EQ(allocate(*cache, 10, kMask, *streams, EBU_STATIC_DRAW, false, false, false),
              EVSCR_FAILURE);
    EXPECT_EQ(driver->created, 0);
    // Bytes beyond 32 bits would wrap to a buffer smaller than the streams.
    EXPECT_EQ(allocate(*cache, 0x10000000u, kMask, *streams, EBU_NONE, false, false, false),
              EVSCR_FAILURE);
    EXPECT_EQ(streams->getStream(0).buffer, nullptr);
}

TEST_F(VertexStreamsCacheTest, ReuseNeedsTheSameLayoutAndEnoughVertices) {
    EXPECT_EQ(reuse(*cache, 10, kMask, *streams), EVSCR_NO_BUFFER);
    ASSERT_EQ(allocate(*cache, 100, kMask, *streams, EBU_NONE, false, false, false), EVSCR_SUCCESS);
    Ref<IBuffer> detached = detachBuffer(kMask, *streams);
    EXPECT_EQ(detached, cache->buffer);
    EXPECT_EQ(streams->getStream(2).buffer, nullptr);
    EXPECT_EQ(streams->getStream(2).stride, 0u);

    EXPECT_EQ(reuse(*cache, 101, kMask, *streams), EVSCR_DOES_NOT_FIT);
    EXPECT_EQ(reuse(*cache, 10, 1u << EVA_POSITION, *streams), EVSCR_DOES_NOT_FIT);
    EXPECT_EQ(streams->getStream(0).buffer, nullptr);

    EXPECT_EQ(reuse(*cache, 100, kMask, *streams), EVSCR_SUCCESS);
    EXPECT_EQ(streams->getStream(2).buffer, cache->buffer);
    EXPECT_EQ(streams->getStream(2).offset, 20u);
    EXPECT_EQ(streams->getStream(2).stride, 24u);
}

TEST_F(VertexStreamsCacheTest, AttachAddsOffsetAndReleaseEmptiesTheBuffer) {
    layoutStreams(kMask, *streams);
    ASSERT_EQ(allocate(*cache, 4, kMask, *streams, EBU_NONE, false, false, false), EVSCR_SUCCESS);
    Ref<IBuffer> buffer = cache->buffer;
    attachBuffer(buffer.get(), 24, 96, 1u << EVA_COLOR0, *streams);
    EXPECT_EQ(streams->getStream(2).offset, 116u);
    EXPECT_EQ(streams->getStream(0).offset, 0u);

    releaseStreams(*streams, kMask);
    EXPECT_EQ(buffer->getSize(), 0u);
    EXPECT_EQ(streams->getStream(0).buffer, nullptr);

    clear(*cache);
    EXPECT_EQ(cache->buffer, nullptr);
    EXPECT_EQ(cache->vertexCount, 0u);
    EXPECT_EQ(cache->streamMask, 0u);
    EXPECT_EQ(cache->stride, 0u);
}

}  // namespace
}  // namespace vertix::video
