/*
 * Checks how buffers hand out mapped memory and how vertex streams are laid out. The mapping tests
 * open ranges on a host-memory buffer and compare pointers and nesting, with each successful map
 * paired with an unmap. The buffer count test reads the stored count together with the logged
 * warning. The stream test builds layouts from a count or a mask and looks up where each attribute
 * landed.
 */
#include "vertix/video/buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../core/tests/capturing_logger.h"
#include "batch_fixtures.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::HostBuffer;

TEST(Buffer, NestedMapsShareTheOuterMapping) {
    Ref<HostBuffer> buffer = HostBuffer::create(256);
    uint8_t* outer = static_cast<uint8_t*>(buffer->map(EBMA_WRITE, 100, 50, 0));
    ASSERT_EQ(outer, buffer->bytes() + 100);
    // Offsets count from the start of the buffer, not of the outer mapping: 120 - 100 = 20.
    EXPECT_EQ(buffer->map(EBMA_READ, 120, 10, 0), outer + 20);
    EXPECT_EQ(buffer->getMapNesting(), 2u);
    buffer->unmap();
    EXPECT_TRUE(buffer->isMapped());
    buffer->unmap();
    EXPECT_FALSE(buffer->isMapped());
}

TEST(Buffer, RefusesMapsOutsideItsBytes) {
    Ref<HostBuffer> buffer = HostBuffer::create(64);
    EXPECT_EQ(buffer->map(EBMA_WRITE, 60, 8, 0), nullptr);
    // The end wraps in 32 bits to 0x10, which would seem to fit in 64 bytes.
    EXPECT_EQ(buffer->map(EBMA_WRITE, 0xFFFFFFF0u, 0x20, 0), nullptr);
    ASSERT_NE(buffer->map(EBMA_WRITE, 16, 16, 0), nullptr);
    // Inside the buffer but outside the open mapping.
    EXPECT_EQ(buffer->map(EBMA_READ, 0, 8, 0), nullptr);
    // One unmap is enough, because the refused maps added no nesting.
    buffer->unmap();
    EXPECT_FALSE(buffer->isMapped());
}

TEST(Buffer, ClampsTheHostBufferCount) {
    struct Case {
        uint8_t count;
        uint32_t stored;
        const char* warning;  // null: none
    };
    const Case cases[] = {
        {0, 1, "buffer count 0 clamped between 1 and VERTIX_MAX_HOST_BUFFER_COUNT (= 3)"},
        {5, 3, "buffer count 5 clamped between 1 and VERTIX_MAX_HOST_BUFFER_COUNT (= 3)"},
        {2, 2, nullptr},
    };
    for (const Case& c : cases) {
        vertix::test::ScopedCapture capture;
        // Opens the protected constructor, since create has no way to set hostBufferCount.
        struct Counted : HostBuffer {
            explicit Counted(const SDescription& d) : HostBuffer(d) {}
        };
        IBuffer::SDescription description;
        description.size = 16;
        description.hostBufferCount = c.count;
        Ref<IBuffer> buffer(new Counted(description));
        EXPECT_EQ(buffer->getHostBufferCount(), c.stored);
        if (c.warning) {
            EXPECT_THAT(capture->lines(), ::testing::ElementsAre(c.warning));
        } else {
            EXPECT_TRUE(capture->lines().empty());
        }
    }
}

TEST(VertexStreams, AllocateKeepsPositionAndTheFirstTexcoordSets) {
    // One position, two texcoord sets and one stream for each of the two mask bits make five.
    Ref<CVertexStreams> streams = CVertexStreams::allocate(2, 1u << 15 | 1u << 16);
    ASSERT_EQ(streams->getStreamCount(), 5);
    const uint16_t expected[] = {EVA_POSITION, 1, 2, EVA_NORMAL, EVA_COLOR0};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(streams->getStream(i).attribute, expected[i]);
    }
    Ref<CVertexStreams> fromMask = CVertexStreams::allocateFromMask(1u << 3 | 1u << 7);
    // Bits 3 and 7 are not kept: two texcoord bits become the first two sets, next to position,
    // hence 0x7.
    EXPECT_EQ(fromMask->getAttributeMask(), 0x7u);
    uint8_t map[EVA_COUNT];
    fromMask->buildAttributeMap(map);
    EXPECT_EQ(map[EVA_TEXCOORD0 + 1], 2);
    // 255 marks an attribute that has no stream.
    EXPECT_EQ(map[EVA_NORMAL], 255);
}

}  // namespace
}  // namespace vertix::video
