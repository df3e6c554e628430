// Vertex-stream descriptions: which records an allocation makes, how buffers
// are laid out and copied between descriptions, the two flag bits kept in
// step with the buffers, the position box read through a buffer mapping, and
// the primitive-count rules.
#include "vertix/video/vertex_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vertix/video/null_objects.h"

namespace vertix::video {
namespace {

constexpr uint32_t bit(uint32_t attribute) {
    return 1u << attribute;
}

// A buffer over processor memory; null data makes one without client data.
Ref<IBuffer> hostBuffer(const void* data, uint32_t size) {
    IBuffer::SDescription d;
    d.size = size;
    d.usage = EBU_STATIC_DRAW;
    if (data != nullptr) {
        auto* copy = new uint8_t[size];
        std::memcpy(copy, data, size);
        d.clientData = copy;
        d.ownsData = true;
    }
    return Ref<IBuffer>(new CNullBuffer(nullptr, d));
}

std::vector<uint32_t> attributes(const CVertexStreams& s) {
    std::vector<uint32_t> out;
    for (const SVertexStream& r : s) {
        out.push_back(r.attribute);
    }
    return out;
}

TEST(VertexStreams, AllocationKeepsPositionAndTheFirstTexcoordSets) {
    Ref<CVertexStreams> s = CVertexStreams::allocate(2, bit(EVA_NORMAL) | bit(EVA_COLOR0));
    EXPECT_EQ(attributes(*s), (std::vector<uint32_t>{0, 1, 2, 15, 16}));
    EXPECT_EQ(s->getStreamCount(), 5);
    EXPECT_EQ(s->getTexcoordSetCount(), 2);
    EXPECT_EQ(s->getFlags(), 3);
    EXPECT_EQ(s->getVertexCount(), 0u);
    for (const SVertexStream& r : *s) {
        EXPECT_EQ(r.buffer, nullptr);
        EXPECT_EQ(r.type, 255);
        EXPECT_EQ(r.stride, 0);
    }
    // Texcoord bits of the mask only count: sets 0 and 1, not 2 and 6.
    Ref<CVertexStreams> m = CVertexStreams::allocateFromMask(bit(3) | bit(7));
    EXPECT_EQ(attributes(*m), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(VertexStreams, SetBufferInterleavesTheMaskedAttributes) {
    Ref<CVertexStreams> s =
        CVertexStreams::allocate(1, bit(EVA_NORMAL) | bit(EVA_COLOR0) | bit(EVA_TANGENT0));
    Ref<IBuffer> b = hostBuffer(nullptr, 64);
    const uint32_t mask = bit(EVA_POSITION) | bit(EVA_NORMAL) | bit(EVA_COLOR0);
    EXPECT_EQ(s->setBuffer(b, mask, false, false), 28u);
    const SVertexStream* p = s->findStream(EVA_POSITION, s->begin());
    const SVertexStream* n = s->findStream(EVA_NORMAL, s->begin());
    const SVertexStream* c = s->findStream(EVA_COLOR0, s->begin());
    EXPECT_EQ(p->offset, 0u);
    EXPECT_EQ(n->offset, 12u);
    EXPECT_EQ(c->offset, 24u);
    EXPECT_EQ(c->type, EVVT_UBYTE);
    EXPECT_EQ(c->count, 4);
    for (const SVertexStream* r : {p, n, c}) {
        EXPECT_EQ(r->stride, 28);
        EXPECT_EQ(r->buffer, b);
    }
    // Records outside the mask were cleared, keeping their ids.
    const SVertexStream* t = s->findStream(EVA_TANGENT0, s->begin());
    EXPECT_EQ(t->buffer, nullptr);
    EXPECT_EQ(t->attribute, EVA_TANGENT0);
    EXPECT_EQ(t->type, 255);
    EXPECT_NE(s->getFlags() & CVertexStreams::kSharedBuffer, 0);

    // A second buffer for the tangents alone, keeping the rest: no longer
    // one buffer; with markUnshared the bit is cleared whatever the buffers.
    Ref<IBuffer> other = hostBuffer(nullptr, 16);
    EXPECT_EQ(s->setBuffer(other, bit(EVA_TANGENT0), true, false), 12u);
    EXPECT_EQ(s->findStream(EVA_NORMAL, s->begin())->buffer, b);
    EXPECT_EQ(s->getFlags() & CVertexStreams::kSharedBuffer, 0);
    s->setBuffer(b, bit(EVA_TANGENT0), true, false);
    EXPECT_NE(s->getFlags() & CVertexStreams::kSharedBuffer, 0);
    s->setBuffer(b, bit(EVA_TANGENT0), true, true);
    EXPECT_EQ(s->getFlags() & CVertexStreams::kSharedBuffer, 0);
}

TEST(VertexStreams, FindStreamStopsAtLargerIds) {
    Ref<CVertexStreams> s = CVertexStreams::allocate(0, bit(EVA_NORMAL) | bit(EVA_COLOR1));
    EXPECT_EQ(s->findStream(EVA_COLOR1, s->begin()), s->begin() + 2);
    // Searching from past the record misses it.
    EXPECT_EQ(s->findStream(EVA_NORMAL, s->begin() + 2), s->end());
    EXPECT_EQ(s->findStream(EVA_COLOR0, s->begin()), s->end());
    EXPECT_EQ(s->findStream(EVA_COLOR0), 255);
}

TEST(VertexStreams, AttributeMapsMarkAbsentAttributes) {
    Ref<CVertexStreams> s = CVertexStreams::allocate(1, bit(EVA_COLOR0));
    Ref<CStreamAttributeMap> map = s->createAttributeMap();
    EXPECT_EQ(map->map[EVA_POSITION], 0);
    EXPECT_EQ(map->map[EVA_TEXCOORD0], 1);
    EXPECT_EQ(map->map[EVA_COLOR0], 2);
    EXPECT_EQ(map->map[EVA_NORMAL], 255);

    // Slot 5 reads the colour, slot 6 the position; the unknown normal leaves
    // slot 7 alone. Without advance each pair searches from the start.
    Ref<CStreamAttributeMap> custom(new CStreamAttributeMap);
    const uint8_t pairs[] = {5, EVA_COLOR0, 6, EVA_POSITION, 7, EVA_NORMAL};
    s->updateAttributeMap(*custom, pairs, 3, false);
    EXPECT_EQ(custom->map[5], 2);
    EXPECT_EQ(custom->map[6], 0);
    EXPECT_EQ(custom->map[7], 255);
    // With advance (pairs expected sorted) the position after the colour is
    // not found any more.
    Ref<CStreamAttributeMap> advanced(new CStreamAttributeMap);
    s->updateAttributeMap(*advanced, pairs, 3, true);
    EXPECT_EQ(advanced->map[5], 2);
    EXPECT_EQ(advanced->map[6], 255);
}

TEST(VertexStreams, CopyAndSetStreamsTakeOnlyTheCommonAttributes) {
    Ref<CVertexStreams> source = CVertexStreams::allocate(1, bit(EVA_NORMAL));
    Ref<IBuffer> b = hostBuffer(nullptr, 128);
    source->setBuffer(b, source->getAttributeMask(), false, false);
    Ref<CVertexStreams> target = CVertexStreams::allocate(0, bit(EVA_NORMAL) | bit(EVA_COLOR0));
    EXPECT_EQ(target->copyStreams(*source, 0xFFFFFFFFu, 100, false),
              bit(EVA_POSITION) | bit(EVA_NORMAL));
    const SVertexStream* n = target->findStream(EVA_NORMAL, target->begin());
    EXPECT_EQ(n->buffer, b);
    EXPECT_EQ(n->offset, 20u + 100u);  // position 12 + texcoord 8, then moved
    EXPECT_EQ(n->stride, 32);
    EXPECT_EQ(target->findStream(EVA_COLOR0, target->begin())->buffer, nullptr);

    SVertexStream records[2];
    records[0].buffer = b;
    records[0].offset = 4;
    records[0].type = EVVT_FLOAT;
    records[0].count = 3;
    records[0].stride = 12;
    records[1] = records[0];
    records[1].offset = 40;
    records[1].extra = 7;
    EXPECT_EQ(
        target->setStreams(records, bit(EVA_POSITION) | bit(EVA_COLOR0) | bit(EVA_CUSTOM), false),
        bit(EVA_POSITION) | bit(EVA_COLOR0));
    EXPECT_EQ(target->begin()[0].offset, 4u);
    EXPECT_EQ(target->begin()[1].buffer, nullptr);  // the normal was cleared
    EXPECT_EQ(target->begin()[2].offset, 40u);
    EXPECT_EQ(target->begin()[2].extra, 7);
    target->addOffset(8);
    EXPECT_EQ(target->begin()[0].offset, 12u);
    EXPECT_EQ(target->begin()[2].offset, 48u);
}

TEST(VertexStreams, CloneSharesBuffersButNotRecords) {
    Ref<CVertexStreams> s = CVertexStreams::allocate(1, 0);
    Ref<IBuffer> b = hostBuffer(nullptr, 40);
    s->setBuffer(b, s->getAttributeMask(), false, false);
    s->setVertexCount(2);
    s->getDequantization()[6] = 3.0f;
    s->setFlags(s->getFlags() | CVertexStreams::kQuantizedPosition);
    Ref<CVertexStreams> c = s->clone();
    EXPECT_EQ(c->getAttributeMask(), s->getAttributeMask());
    EXPECT_EQ(c->getVertexCount(), 2u);
    EXPECT_EQ(c->getFlags(), s->getFlags());
    EXPECT_EQ(c->getDequantization()[6], 3.0f);
    EXPECT_EQ(c->begin()->buffer, b);
    EXPECT_EQ(b->getReferenceCount(), 5);  // ours + two records in each
    c->addOffset(4);
    EXPECT_EQ(s->begin()[1].offset, 12u);
}

TEST(VertexStreams, UpdateFlagsFollowsTheBuffers) {
    const float data[6] = {};
    Ref<CVertexStreams> s = CVertexStreams::allocate(0, bit(EVA_NORMAL));
    Ref<IBuffer> withData = hostBuffer(data, sizeof data);
    Ref<IBuffer> withoutData = hostBuffer(nullptr, sizeof data);
    s->begin()[0].buffer = withData;
    s->begin()[1].buffer = withData;
    s->setFlags(0);
    s->updateFlags(false);
    EXPECT_EQ(s->getFlags(), 3);
    s->updateFlags(true);
    EXPECT_EQ(s->getFlags(), 2);
    s->begin()[1].buffer = withoutData;
    s->updateFlags(false);
    EXPECT_EQ(s->getFlags(), 0);
}

TEST(VertexStreams, BoundingBoxOfAVertexRangeIsDequantised) {
    // Three vertices of stride 16 (position and 4 spare bytes).
    const float v[12] = {1, 2, 3, 0, -1, 5, 0, 0, 4, -2, 1, 0};
    Ref<CVertexStreams> s = CVertexStreams::allocate(0, 0);
    SVertexStream& p = s->begin()[0];
    p.buffer = hostBuffer(v, sizeof v);
    p.type = EVVT_FLOAT;
    p.count = 3;
    p.stride = 16;
    core::aabbox3d<float> box;
    ASSERT_TRUE(s->computeBoundingBox(0, 3, box));
    EXPECT_EQ(box, core::aabbox3d<float>(-1, -2, 0, 4, 5, 3));
    ASSERT_TRUE(s->computeBoundingBox(1, 2, box));
    EXPECT_EQ(box, core::aabbox3d<float>(-1, 5, 0, -1, 5, 0));

    // Quantised: corner × scale + offset; a negative scale keeps min below max.
    const float record[6] = {2, 1, -1, 10, 0, 0};
    std::memcpy(s->getDequantization(), record, sizeof record);
    s->setFlags(s->getFlags() | CVertexStreams::kQuantizedPosition);
    ASSERT_TRUE(s->computeBoundingBox(0, 3, box));
    EXPECT_EQ(box, core::aabbox3d<float>(8, -2, -3, 18, 5, 0));

    // A range past the buffer, an empty range and a buffer without data to
    // map answer false and the zero box.
    EXPECT_FALSE(s->computeBoundingBox(0, 4, box));
    EXPECT_EQ(box, core::aabbox3d<float>(0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(s->computeBoundingBox(2, 2, box));
    p.buffer = hostBuffer(nullptr, sizeof v);
    EXPECT_FALSE(s->computeBoundingBox(0, 3, box));
}

TEST(VertexStreams, PrimitiveCountTable) {
    struct Row {
        uint32_t type, n, primitives, triangles, indicesForN;
    };
    const Row rows[] = {
        {EPT_POINTS, 5, 5, 0, 5},
        {EPT_LINE_STRIP, 5, 4, 0, 6},
        {EPT_LINE_STRIP, 0, 0, 0, 1},
        {EPT_LINE_LOOP, 5, 5, 0, 5},
        {EPT_LINES, 5, 2, 0, 10},
        {EPT_TRIANGLE_STRIP, 1, 0, 0, 3},
        {EPT_TRIANGLE_FAN, 6, 4, 4, 8},
        {EPT_TRIANGLES, 7, 2, 2, 21},
        {EPT_QUAD_STRIP, 7, 2, 4, 16},
        {EPT_QUADS, 10, 2, 4, 40},
        {9, 10, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(getPrimitiveCount(r.type, r.n), r.primitives) << r.type;
        EXPECT_EQ(getTriangleCount(r.type, r.n), r.triangles) << r.type;
        // getIndexCount reads its argument as a primitive count.
        EXPECT_EQ(getIndexCount(r.type, r.n), r.indicesForN) << r.type;
    }
}

}  // namespace
}  // namespace vertix::video
