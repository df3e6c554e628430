/*
 * Exercises the three jobs of CStreamBatcher: copying a range of primitives into a shared triangle
 * list, converting a drawable's vertices into a shared vertex buffer, and composing the texture
 * matrix that the conversion applies. The tests keep streams in host memory, run one call and
 * compare the target's bytes with values worked out by hand. Failures are judged by the return
 * value, the captured log lines and, in the index and range tests, by the buffers being unmapped
 * again. Many tests are tables of cases, with a fresh log capture for each case where messages
 * matter.
 */
#include "vertix/core/stream_batcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../core/tests/capturing_logger.h"
#include "batch_fixtures.h"

namespace vertix::core {
namespace {

using test::HostBuffer;
using test::TableMaterial;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using video::CPrimitiveStream;
using video::CVertexStreams;

// ---------------------------------------------------------------------------
// Indices

struct IndexCase {
    const char* name;
    video::E_PRIMITIVE_TYPE type;
    std::vector<uint16_t> source;  // empty: no index buffer
    // A half-open range counted in primitives of the source type, not in indices: 2 to 4 on a
    // strip means its triangles 2 and 3.
    uint32_t first, end;
    video::E_INDEX_TYPE targetType;
    uint32_t targetTriangles;  // size of the target buffer
    uint32_t targetFirstTriangle;
    // Added to each index on the way, so that indices which counted from the drawable's first
    // vertex count from its place in the batch.
    int32_t vertexOffset;
    std::vector<uint32_t> expected;  // written from targetFirstTriangle; empty = refused
};

// Reads count indices from index number from, which is not a byte offset, and widens both sizes to
// 32 bits so that one expected list serves either target type.
std::vector<uint32_t> readIndices(HostBuffer& buffer, video::E_INDEX_TYPE type, size_t from,
                                  size_t count) {
    std::vector<uint32_t> values;
    for (size_t i = from; i < from + count; ++i) {
        values.push_back(type == video::EIT_16BIT ? buffer.at<uint16_t>(2 * i)
                                                  : buffer.at<uint32_t>(4 * i));
    }
    return values;
}

TEST(StreamBatcherIndices, WritesTrianglesAndRefusesWhatDoesNotFit) {
    // In the strip case triangle 2 reads 9, 10, 11 and becomes 109, 110, 111. Triangle 3 reads 10,
    // 11, 12 and is written as 111, 110, 112, because every second triangle of a strip has its
    // first two corners swapped to keep the winding. The list without an index buffer counts
    // vertices itself: triangles 1 and 2 are vertices 3 to 8, plus 5.
    const IndexCase cases[] = {
        {"strip shifted",
         video::EPT_TRIANGLE_STRIP,
         {7, 8, 9, 10, 11, 12},
         2,
         4,
         video::EIT_16BIT,
         4,
         1,
         100,
         {109, 110, 111, 111, 110, 112}},
        {"non-indexed list into 32 bits",
         video::EPT_TRIANGLES,
         {},
         1,
         3,
         video::EIT_32BIT,
         2,
         0,
         5,
         {8, 9, 10, 11, 12, 13}},
        {"quads take two triangles each",
         video::EPT_QUADS,
         {0, 1, 2, 3, 4, 5, 6, 7},
         0,
         2,
         video::EIT_16BIT,
         4,
         0,
         0,
         {1, 0, 2, 2, 0, 3, 5, 4, 6, 6, 4, 7}},
        {"quads one triangle short",
         video::EPT_QUADS,
         {0, 1, 2, 3, 4, 5, 6, 7},
         0,
         2,
         video::EIT_16BIT,
         3,
         0,
         0,
         {}},
        {"range past the end", video::EPT_TRIANGLES, {}, 0, 2, video::EIT_32BIT, 2, 1, 0, {}},
        {"source holds too few indices",
         video::EPT_TRIANGLES,
         {0, 1, 2, 3, 4, 5},
         1,
         3,
         video::EIT_16BIT,
         4,
         0,
         0,
         {}},
        {"8-bit target", video::EPT_TRIANGLES, {}, 0, 1, video::EIT_8BIT, 4, 0, 0, {}},
        {"lines give no triangles", video::EPT_LINES, {}, 0, 1, video::EIT_16BIT, 4, 0, 0, {}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedCapture capture;
        Ref<HostBuffer> sourceBuffer;
        // Stays null for a case without source indices, which makes the source stream a
        // non-indexed one.
        if (!c.source.empty()) {
            sourceBuffer =
                HostBuffer::create(static_cast<uint32_t>(c.source.size() * 2), video::EBT_INDEX);
            std::memcpy(sourceBuffer->bytes(), c.source.data(), c.source.size() * 2);
        }
        // The 8-bit case also gets two bytes per index. That only sizes its buffer, as the call is
        // expected to refuse the type.
        const uint32_t indexSize = c.targetType == video::EIT_32BIT ? 4 : 2;
        Ref<HostBuffer> targetBuffer =
            HostBuffer::create(c.targetTriangles * 3 * indexSize, video::EBT_INDEX);
        // A known pattern makes a stray write visible: a refused call must leave the target equal
        // to this snapshot, so the fit has to be checked before the first triangle is written.
        std::memset(targetBuffer->bytes(), 0xEE, targetBuffer->getSize());
        const std::vector<uint8_t> before(targetBuffer->bytes(),
                                          targetBuffer->bytes() + targetBuffer->getSize());

        CPrimitiveStream source(sourceBuffer, video::EIT_16BIT, c.type);
        CPrimitiveStream target(targetBuffer, c.targetType, video::EPT_TRIANGLES);
        const uint32_t bytes = CStreamBatcher::batchIndices(source, c.first, c.end, target,
                                                            c.targetFirstTriangle, c.vertexOffset);
        // Checked before the two outcomes part, since a refused call must release its mappings
        // just as a successful one does.
        EXPECT_FALSE(targetBuffer->isMapped());
        if (sourceBuffer) {
            EXPECT_FALSE(sourceBuffer->isMapped());
        }
        if (c.expected.empty()) {
            EXPECT_EQ(bytes, 0u);
            EXPECT_FALSE(capture->lines().empty());
            EXPECT_EQ(std::vector<uint8_t>(targetBuffer->bytes(),
                                           targetBuffer->bytes() + targetBuffer->getSize()),
                      before);
            continue;
        }
        // The result is a size in bytes, so 0 can stand for failure: six 16-bit indices give 12.
        EXPECT_EQ(bytes, c.expected.size() * indexSize);
        EXPECT_EQ(
            readIndices(*targetBuffer, c.targetType, c.targetFirstTriangle * 3, c.expected.size()),
            c.expected);
        EXPECT_TRUE(capture->lines().empty());
    }
}

TEST(StreamBatcherIndices, ReportsEachFailureWithItsMessage) {
    test::ScopedCapture capture;
    Ref<HostBuffer> target = HostBuffer::create(64, video::EBT_INDEX);
    CPrimitiveStream none;
    CPrimitiveStream bytesTarget(target, video::EIT_8BIT, video::EPT_TRIANGLES);
    // The source here is a default stream with no buffer, yet the message is about the target's
    // index type, so that type is looked at first.
    EXPECT_EQ(CStreamBatcher::batchIndices(none, 0, 1, bytesTarget, 0, 0), 0u);

    // Four bytes hold two 16-bit indices, one short of a triangle, so the range cannot be mapped.
    // The 64-byte target has ample room and is not the cause.
    Ref<HostBuffer> shortSource = HostBuffer::create(4, video::EBT_INDEX);
    CPrimitiveStream source(shortSource, video::EIT_16BIT, video::EPT_TRIANGLES);
    CPrimitiveStream wordTarget(target, video::EIT_16BIT, video::EPT_TRIANGLES);
    EXPECT_EQ(CStreamBatcher::batchIndices(source, 0, 1, wordTarget, 0, 0), 0u);

    // Points need no source buffer to fail: they pass the type check and are turned away when
    // triangles are made from them.
    CPrimitiveStream points(nullptr, video::EIT_16BIT, video::EPT_POINTS);
    EXPECT_EQ(CStreamBatcher::batchIndices(points, 0, 1, wordTarget, 0, 0), 0u);

    // The whole list is compared, so each of the three calls must log exactly one line, in the
    // order of the calls.
    EXPECT_THAT(capture->lines(),
                ElementsAre("Trying to batch object with not supported/corrupted index type: 0.",
                            "Cannot map input buffer for primitive.",
                            "There was an error with triangles unpacking."));
    for (int32_t level : capture->levels()) {
        EXPECT_EQ(level, ELL_ERROR);
    }
}

// ---------------------------------------------------------------------------
// Vertices

struct StreamSpec {
    // Used as a bit number in a 32-bit mask, so it must be below 32.
    uint16_t attribute;
    uint8_t type;
    uint8_t count;
    // Byte offset within one vertex; makeStreams gives every stream the same stride.
    uint32_t offset;
};

// Streams interleaved in one buffer of `vertices` × `stride` bytes.
Ref<CVertexStreams> makeStreams(const std::vector<StreamSpec>& specs, uint16_t stride,
                                uint32_t vertices, Ref<HostBuffer>& buffer) {
    uint32_t mask = 0;
    uint32_t sets = 0;
    for (const StreamSpec& spec : specs) {
        mask |= 1u << spec.attribute;
        // Attributes 1 to 14 are counted apart because allocate takes their number beside the
        // mask.
        if (spec.attribute >= 1 && spec.attribute <= 14) {
            ++sets;
        }
    }
    Ref<CVertexStreams> streams = CVertexStreams::allocate(sets, mask);
    // The buffer is handed back through the reference parameter and shared by all the streams, so
    // callers can fill it or read it directly.
    buffer = HostBuffer::create(vertices * stride);
    for (const StreamSpec& spec : specs) {
        // The slot is looked up by attribute because the order of the specs need not be the order
        // in which allocate lays out the streams.
        video::SVertexStream& stream = streams->getStream(streams->findStream(spec.attribute));
        stream.buffer = buffer;
        stream.type = spec.type;
        stream.count = spec.count;
        stream.offset = spec.offset;
        stream.stride = stride;
    }
    return streams;
}

// Each input starts with 0 in its second field. A pass whose parameter records belong to some
// inputs only must set firstParameter afterwards, as the vertex fixture does.
video::SRenderPass passWithInputs(const std::vector<uint8_t>& attributes) {
    video::SRenderPass pass;
    for (uint8_t attribute : attributes) {
        pass.inputs.push_back({attribute, 0});
    }
    return pass;
}

// A batch of four vertices: position, texcoord0, normal, color0, instance_id.
struct Batch {
    // One vertex takes 40 bytes: position at 0, texcoord at 12, normal at 20, colour at 32 and the
    // one-byte instance id at 36, followed by three unused bytes. The target points into this
    // object's own map, so a copied Batch would still refer to the map of the one it was copied
    // from.
    Batch() {
        streams = makeStreams({{video::EVA_POSITION, video::EVVT_FLOAT, 3, 0},
                               {video::EVA_TEXCOORD0, video::EVVT_FLOAT, 2, 12},
                               {video::EVA_NORMAL, video::EVVT_FLOAT, 3, 20},
                               {video::EVA_COLOR0, video::EVVT_UBYTE, 4, 32},
                               {video::EVA_INSTANCE_ID, video::EVVT_UBYTE, 1, 36}},
                              kStride, 4, buffer);
        streams->buildAttributeMap(map);
        target.attributeMap = map;
        target.streams = streams.get();
        // Leaves vertices 0 and 1 as room before the drawable's place, so that writes in front of
        // it can be noticed.
        target.firstVertex = 2;
    }
    float f(uint32_t vertex, uint32_t byte) { return buffer->at<float>(vertex * kStride + byte); }
    // Takes n floats that follow each other inside one vertex; byte counts from the start of that
    // vertex.
    std::vector<float> floats(uint32_t vertex, uint32_t byte, int n) {
        std::vector<float> values;
        for (int i = 0; i < n; ++i) {
            values.push_back(f(vertex, byte + 4 * i));
        }
        return values;
    }

    static constexpr uint16_t kStride = 40;
    Ref<HostBuffer> buffer;
    Ref<CVertexStreams> streams;
    // Indexed by attribute and holding the stream's index; 255 marks an attribute that has no
    // stream.
    uint8_t map[video::EVA_COUNT];
    SBatchTarget target;
};

// The matrix is stored by columns, with the translation in elements 12 to 14. It takes (x, y, z)
// to (10 - y, 20 + x, 30 + z), so (2, 2, 3) becomes (8, 22, 33).
CMatrix4<float> quarterTurnAboutZ() {
    CMatrix4<float> m;
    m[0] = 0.0f;
    m[1] = 1.0f;
    m[4] = -1.0f;
    m[5] = 0.0f;
    m[12] = 10.0f;
    m[13] = 20.0f;
    m[14] = 30.0f;
    return m;
}

// Sets up one drawable with a material and an empty batch. The source refers to members of the
// fixture, and tests change those members or the source's fields to reach a single rule.
class StreamBatcherVertices : public ::testing::Test {
protected:
    void SetUp() override {
        // Source: position float3, texcoord0 float2, normal short3, colour,
        // interleaved in 32 bytes; three vertices.
        sourceStreams = makeStreams({{video::EVA_POSITION, video::EVVT_FLOAT, 3, 0},
                                     {video::EVA_TEXCOORD0, video::EVVT_FLOAT, 2, 12},
                                     {video::EVA_NORMAL, video::EVVT_SHORT, 3, 20},
                                     {video::EVA_COLOR0, video::EVVT_UBYTE, 4, 28}},
                                    32, 3, sourceBuffer);
        // Only position x, texcoord u and the colour vary with the vertex, so an expected value
        // tells which source vertex it came from: vertex 1 is at (2, 2, 3) with u = 0.5 and colour
        // 0x11223345.
        for (uint32_t v = 0; v < 3; ++v) {
            const size_t base = v * 32;
            sourceBuffer->put<float>(base + 0, 1.0f + v);
            sourceBuffer->put<float>(base + 4, 2.0f);
            sourceBuffer->put<float>(base + 8, 3.0f);
            sourceBuffer->put<float>(base + 12, 0.5f * v);
            sourceBuffer->put<float>(base + 16, 1.0f);
            // The three shorts end at byte 26, and two bytes of padding bring the colour to 28.
            sourceBuffer->put<int16_t>(base + 20, 32767);
            sourceBuffer->put<int16_t>(base + 22, 0);
            sourceBuffer->put<int16_t>(base + 24, 0);
            sourceBuffer->put<uint32_t>(base + 28, 0x11223344u + v);
        }
        sourceStreams->buildAttributeMap(sourceMap);

        video::SRenderPass pass =
            passWithInputs({video::EVA_POSITION, video::EVA_TEXCOORD0, video::EVA_NORMAL,
                            video::EVA_COLOR0, video::EVA_INSTANCE_ID});
        // texcoord0 is bound to one texcoord_scale_offset (material parameter 0).
        pass.parameters.push_back({video::ESPT_TEXCOORD_SCALE_OFFSET, video::ESPVT_FLOAT4, 0});
        // Inputs 2 to 4 start past the single record at index 0, which leaves that record to
        // texcoord0. With their start still at 0 they would claim it too.
        pass.inputs[2].firstParameter = 1;
        pass.inputs[3].firstParameter = 1;
        pass.inputs[4].firstParameter = 1;
        // Runs parallel to pass.parameters: record 0 reads material parameter 0.
        pass.parameterIds = {0};
        // The position in this type list is the parameter's id, so values[0] is the scale and
        // offset and values[1] the diffuse colour, which is left unset here.
        renderer = Ref<video::CMaterialRenderer>(new video::CMaterialRenderer(
            {video::STechnique{{pass}}},
            {video::ESPT_TEXCOORD_SCALE_OFFSET, video::ESPT_DIFFUSE_COLOR}, nullptr));
        material.setRenderer(renderer.get());
        // Scale in the first two components, offset in the last two.
        material.values[0] = vector4d<float>{2.0f, 3.0f, 0.5f, 0.25f};

        source.attributeMap = sourceMap;
        source.streams = sourceStreams.get();
        // The range is half-open, so vertices 1 and 2 are batched and vertex 0 is skipped.
        // Starting past 0 shows whether firstVertex is honoured on the source side.
        source.firstVertex = 1;
        source.endVertex = 3;
        source.material = &material;
        source.instanceId = 7;
    }

    Ref<HostBuffer> sourceBuffer;
    Ref<CVertexStreams> sourceStreams;
    uint8_t sourceMap[video::EVA_COUNT];
    Ref<video::CMaterialRenderer> renderer;
    TableMaterial material;
    SBatchSource source;
    Batch batch;
};

TEST_F(StreamBatcherVertices, ConvertsEveryInputIntoTheBatchSpace) {
    test::ScopedCapture capture;
    test::PlacedNode node(quarterTurnAboutZ());
    // The first two switches let the node's transform reach positions and normals, and the third
    // turns the texture matrix on.
    ASSERT_TRUE(CStreamBatcher::batch(source, batch.target, &node, true, true, true));
    EXPECT_TRUE(capture->lines().empty());

    // Source vertices 1 and 2 land on batch vertices 2 and 3.
    EXPECT_THAT(batch.floats(2, 0, 3), ElementsAre(8.0f, 22.0f, 33.0f));
    // Source vertex 2 is at (3, 2, 3), and the quarter turn with its shift gives (10 - 2, 20 + 3,
    // 30 + 3).
    EXPECT_THAT(batch.floats(3, 0, 3), ElementsAre(8.0f, 23.0f, 33.0f));
    // (u, v) = (0.5 v, 1) becomes (2u + 0.5, 3v + 0.25).
    EXPECT_THAT(batch.floats(2, 12, 2), ElementsAre(1.5f, 3.25f));
    // u is 1.0 for source vertex 2, so 2 * 1.0 + 0.5 = 2.5, and v gives 3 * 1 + 0.25 = 3.25.
    EXPECT_THAT(batch.floats(3, 12, 2), ElementsAre(2.5f, 3.25f));
    // A 16-bit normal of 32767 is 1.0, then turned with the node.
    EXPECT_THAT(batch.floats(2, 20, 3), ElementsAre(0.0f, 1.0f, 0.0f));
    // Colours are compared as whole words, since all four bytes must arrive unchanged and in the
    // same order.
    EXPECT_EQ(batch.buffer->at<uint32_t>(2 * 40 + 32), 0x11223345u);
    EXPECT_EQ(batch.buffer->at<uint32_t>(3 * 40 + 32), 0x11223346u);
    // The source has no instance_id stream, so the value comes from source.instanceId.
    EXPECT_EQ(batch.buffer->at<uint8_t>(3 * 40 + 36), 7);
    // The vertices before the drawable's place are untouched.
    EXPECT_THAT(batch.floats(1, 0, 3), ElementsAre(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(batch.buffer->isMapped());
    EXPECT_FALSE(sourceBuffer->isMapped());
}

TEST_F(StreamBatcherVertices, MeshNodeCallsKeepObjectSpace) {
    test::PlacedNode node(quarterTurnAboutZ());
    // With the first two switches off the node is passed but has no effect: source vertex 1 keeps
    // (2, 2, 3) and its normal stays on the x axis.
    ASSERT_TRUE(CStreamBatcher::batch(source, batch.target, &node, false, false, true));
    EXPECT_THAT(batch.floats(2, 0, 3), ElementsAre(2.0f, 2.0f, 3.0f));
    EXPECT_THAT(batch.floats(2, 20, 3), ElementsAre(1.0f, 0.0f, 0.0f));

    // An explicit transform wins over the node and the switches.
    CMatrix4<float> shift;
    // A new matrix is the identity, so setting this one element makes a pure shift of 100 along x.
    shift[12] = 100.0f;
    source.explicitTransform = &shift;
    ASSERT_TRUE(CStreamBatcher::batch(source, batch.target, &node, false, false, false));
    EXPECT_THAT(batch.floats(3, 0, 3), ElementsAre(103.0f, 2.0f, 3.0f));
    // Without texture matrices the coordinates are copied.
    EXPECT_THAT(batch.floats(3, 12, 2), ElementsAre(1.0f, 1.0f));
}

// Hides all source streams but the position and checks what fills the gaps. The normal becomes (0,
// 1, 0), the colour is the material's diffuse colour or else white, and the instance id still
// comes from the source.
TEST_F(StreamBatcherVertices, MissingAttributesGetDefaults) {
    struct Case {
        const char* name;
        bool withDiffuse;
        uint32_t expectedColor;
    };
    const Case cases[] = {{"material colour", true, 0x80402010u}, {"white", false, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch fresh;
        uint8_t onlyPosition[video::EVA_COUNT];
        // The streams themselves stay in place; the map alone decides what counts as present, so
        // 255 is enough to hide an attribute.
        std::fill(std::begin(onlyPosition), std::end(onlyPosition), 255);
        onlyPosition[video::EVA_POSITION] = sourceMap[video::EVA_POSITION];
        source.attributeMap = onlyPosition;
        // Removed at the start of each case, so the white case does not find the colour that the
        // case before it stored.
        material.values.erase(1);
        if (c.withDiffuse) {
            material.values[1] = video::SColor(0x80402010u);
        }
        ASSERT_TRUE(CStreamBatcher::batch(source, fresh.target, nullptr, false, false, true));
        // The default coordinates stay at zero although the texture matrix is switched on. Sending
        // (0, 0) through the material's scale and offset would give (0.5, 0.25).
        EXPECT_THAT(fresh.floats(2, 12, 2), ElementsAre(0.0f, 0.0f));
        EXPECT_THAT(fresh.floats(3, 20, 3), ElementsAre(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(fresh.buffer->at<uint32_t>(3 * 40 + 32), c.expectedColor);
        EXPECT_EQ(fresh.buffer->at<uint8_t>(2 * 40 + 36), 7);
    }
}

TEST_F(StreamBatcherVertices, UpdateMaskAndEmptyRangeLeaveTheBatchAlone) {
    std::memset(batch.buffer->bytes(), 0x5A, batch.buffer->getSize());
    // One bit per attribute, as in the stream mask. The cleared bit must keep the normal from
    // being written, while the other inputs still go through.
    batch.target.updateMask = ~(1u << video::EVA_NORMAL);
    ASSERT_TRUE(CStreamBatcher::batch(source, batch.target, nullptr, false, false, false));
    EXPECT_EQ(batch.buffer->at<uint32_t>(2 * 40 + 20), 0x5A5A5A5Au);
    // The position's y was written by the same call, so the kept pattern in the normal is not due
    // to a call that did nothing.
    EXPECT_EQ(batch.f(2, 4), 2.0f);

    Batch untouched;
    std::memset(untouched.buffer->bytes(), 0x5A, untouched.buffer->getSize());
    const std::vector<uint8_t> before(untouched.buffer->bytes(),
                                      untouched.buffer->bytes() + untouched.buffer->getSize());
    // An empty range counts as success and writes nothing, not even the defaults or the instance
    // id.
    source.endVertex = source.firstVertex;
    ASSERT_TRUE(CStreamBatcher::batch(source, untouched.target, nullptr, true, true, true));
    EXPECT_EQ(std::vector<uint8_t>(untouched.buffer->bytes(),
                                   untouched.buffer->bytes() + untouched.buffer->getSize()),
              before);
}

TEST_F(StreamBatcherVertices, ReadsEachValueTypeByItsRule) {
    test::ScopedCapture capture;
    video::SVertexStream& position = sourceStreams->getStream(sourceMap[video::EVA_POSITION]);
    position.type = video::EVVT_UBYTE;  // not a position type: skipped silently
    video::SVertexStream& normal = sourceStreams->getStream(sourceMap[video::EVA_NORMAL]);
    normal.type = video::EVVT_BYTE;
    // Byte 32 is where source vertex 1 starts, the first one batched. Signed bytes are scaled by
    // 127, so -127 and 127 become exactly -1 and 1.
    sourceBuffer->put<int8_t>(32 + 20, -127);
    sourceBuffer->put<int8_t>(32 + 21, 127);
    sourceBuffer->put<int8_t>(32 + 22, 0);
    std::memset(batch.buffer->bytes(), 0x5A, batch.buffer->getSize());

    ASSERT_TRUE(CStreamBatcher::batch(source, batch.target, nullptr, false, false, false));
    EXPECT_TRUE(capture->lines().empty());
    // The skipped position keeps the old bytes of the batch, and the call still succeeds and logs
    // nothing, so the result alone does not tell a caller that it was left out.
    EXPECT_EQ(batch.buffer->at<uint32_t>(2 * 40), 0x5A5A5A5Au);
    EXPECT_THAT(batch.floats(2, 20, 3), ElementsAre(-1.0f, 1.0f, 0.0f));
}

// Quantised values are scaled and offset from the stream's table before any transform. Vertices
// here are 10 bytes, three shorts of position and two of texcoord, and only vertex 1 is filled and
// batched.
TEST_F(StreamBatcherVertices, QuantisedStreamsAreDecodedFirst) {
    Ref<HostBuffer> packed;
    Ref<CVertexStreams> streams = makeStreams({{video::EVA_POSITION, video::EVVT_SHORT, 3, 0},
                                               {video::EVA_TEXCOORD0, video::EVVT_SHORT, 2, 6}},
                                              10, 2, packed);
    streams->setFlags(streams->getFlags() | CVertexStreams::kQuantizedPosition |
                      CVertexStreams::quantizedTexcoordFlag(0));
    float* table = streams->getDequantization();
    // Entries 0 to 2 scale the position and 3 to 5 are added to it. For the texcoord, entries 6
    // and 7 scale u and v, and 9 and 10 are added, so the offset does not directly follow the two
    // scales in use.
    const float values[] = {0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.25f, 0.5f, 0.0f, 1.0f, 2.0f};
    std::copy(std::begin(values), std::end(values), table);
    packed->put<int16_t>(10, 1);
    packed->put<int16_t>(12, 2);
    packed->put<int16_t>(14, 3);
    packed->put<int16_t>(16, 4);
    packed->put<int16_t>(18, 8);
    uint8_t map[video::EVA_COUNT];
    streams->buildAttributeMap(map);
    source.attributeMap = map;
    source.streams = streams.get();
    source.firstVertex = 1;
    source.endVertex = 2;
    CMatrix4<float> shift;
    shift[12] = 100.0f;
    source.explicitTransform = &shift;

    ASSERT_TRUE(CStreamBatcher::batch(source, batch.target, nullptr, false, false, false));
    // x is 1 * 0.5 + 1 = 1.5 and then shifted by 100. Shifting the raw value first would give 101
    // * 0.5 + 1 = 51.5, so this also fixes the order of the two steps.
    EXPECT_THAT(batch.floats(2, 0, 3), ElementsAre(101.5f, 2.0f, 2.5f));
    // 4 * 0.25 + 1 = 2 and 8 * 0.5 + 2 = 6. Decoding is separate from the texture matrix, which is
    // switched off in this call.
    EXPECT_THAT(batch.floats(2, 12, 2), ElementsAre(2.0f, 6.0f));
}

TEST_F(StreamBatcherVertices, RefusesRangesOutsideTheBuffers) {
    struct Case {
        const char* name;
        int32_t targetFirst;
        uint32_t sourceEnd;
        const char* message;
    };
    // Each case breaks one limit. Two vertices from place 3 would need places 3 and 4 of a batch
    // that ends at 3. The range 1 to 5 holds four vertices and would just fit the batch from place
    // 0, so only the source, with its three vertices, can refuse it.
    const Case cases[] = {
        {"batch too small", 3, 3, "[input] The batch is too small for stream position"},
        {"source range past its buffer", 0, 5, "[input] The vertex range lies outside"},
        {"negative place", -1, 3, "negative position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedCapture capture;
        Batch small;
        small.target.firstVertex = c.targetFirst;
        source.endVertex = c.sourceEnd;
        EXPECT_FALSE(CStreamBatcher::batch(source, small.target, nullptr, false, false, false));
        ASSERT_FALSE(capture->lines().empty());
        // Only the first line is compared, which leaves room for further messages from the same
        // call.
        EXPECT_THAT(capture->lines().front(), HasSubstr(c.message));
        // A refusal must not leave either buffer mapped, whichever side the bad range was on.
        EXPECT_FALSE(small.buffer->isMapped());
        EXPECT_FALSE(sourceBuffer->isMapped());
    }
}

TEST_F(StreamBatcherVertices, ReportsInputsItCannotBatch) {
    struct Case {
        const char* name;
        uint8_t attribute;
        bool sourceHasIt;
        bool targetHasBuffer;
        const char* message;
    };
    // The word in brackets tells the path taken: input when the source has the stream, constant
    // when the value has to be made up. The same attribute without a rule is sent down both paths.
    const Case cases[] = {
        {"input without rule", video::EVA_SKIN_WEIGHTS, true, true,
         "[input] No rule to batch stream skin_weights."},
        {"constant without rule", video::EVA_SKIN_WEIGHTS, false, true,
         "[constant] No rule to batch stream skin_weights."},
        {"no output buffer", video::EVA_NORMAL, true, false,
         "[input] There is no output buffer for stream normal (remapped to normal)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedCapture capture;
        Ref<HostBuffer> sourceData;
        Ref<CVertexStreams> in =
            makeStreams({{c.attribute, video::EVVT_FLOAT, 4, 0}}, 16, 3, sourceData);
        uint8_t inMap[video::EVA_COUNT];
        in->buildAttributeMap(inMap);
        // The stream and its data remain, but the map entry now says absent, which is what sends
        // the attribute down the constant path.
        if (!c.sourceHasIt) {
            inMap[c.attribute] = 255;
        }
        Ref<HostBuffer> targetData;
        Ref<CVertexStreams> out =
            makeStreams({{c.attribute, video::EVVT_FLOAT, 4, 0}}, 16, 4, targetData);
        // The stream is still declared in the target's layout and loses only its buffer.
        if (!c.targetHasBuffer) {
            out->getStream(out->findStream(c.attribute)).buffer.reset();
        }
        uint8_t outMap[video::EVA_COUNT];
        out->buildAttributeMap(outMap);

        video::CMaterialRenderer single({video::STechnique{{passWithInputs({c.attribute})}}}, {},
                                        nullptr);
        TableMaterial plain(&single);
        // Works on a copy, so the vertex range 1 to 3 is kept while the fixture's source stays as
        // it was. That range fits both buffers, so no range message can get in the way.
        SBatchSource s = source;
        s.attributeMap = inMap;
        s.streams = in.get();
        s.material = &plain;
        SBatchTarget t{outMap, out.get(), 0, 0xFFFFFFFFu};
        EXPECT_FALSE(CStreamBatcher::batch(s, t, nullptr, false, false, false));
        // Exactly one line is expected, so a failing input is reported once and nothing else is
        // logged after it.
        EXPECT_THAT(capture->lines(), ElementsAre(c.message));
        EXPECT_THAT(capture->levels(), ElementsAre(ELL_ERROR));
    }
}

// ---------------------------------------------------------------------------
// Texture matrices

class ScaledTexture : public video::ITexture {
public:
    // The texture reports a place inside a larger image: u is halved and moved by 0.5, and v is
    // quartered.
    ScaledTexture() : ITexture("atlas") {}
    void getTextureCoordinateScaleOffset(float scale[3], float offset[2]) const override {
        scale[0] = 0.5f;
        scale[1] = 0.25f;
        scale[2] = 1.0f;
        offset[0] = 0.5f;
        offset[1] = 0.0f;
    }
};

struct Record {
    uint8_t semantic;
    uint8_t valueType;
    uint8_t texcoordId;
    // An index into the material's values. With the bit 0x8000 set, the rest indexes the
    // renderer's global values instead, so 0x8003 is global 3; 0xFFFF marks a record bound to
    // nothing.
    uint16_t id;
};

// Builds a pass with texcoord0 as its one input. The parameters and their ids are parallel arrays
// and must grow together, or a record would read another record's value.
video::SRenderPass passWithRecords(const std::vector<Record>& records) {
    video::SRenderPass pass = passWithInputs({video::EVA_TEXCOORD0});
    for (const Record& r : records) {
        pass.parameters.push_back({r.semantic, r.valueType, r.texcoordId});
        pass.parameterIds.push_back(r.id);
    }
    return pass;
}

// (u, v) through the 2D part of the matrix.
std::pair<float, float> apply(const CMatrix4<float>& t, float u, float v) {
    // The point is taken as (u, v, 1), so the shift sits in the third column, elements 8 and 9,
    // and not in elements 12 and 13 as for positions.
    return {t[8] + t[0] * u + t[4] * v, t[9] + t[1] * u + t[5] * v};
}

TEST(StreamBatcherTextureMatrix, ComposesTheBoundRecordsInOrder) {
    TableMaterial globals;
    // Reached through the renderer, which is given this table, and not through the material's own
    // values.
    globals.values[3] = vector4d<float>{1.0f, 1.0f, 0.0f, 1.0f};
    video::CMaterialRenderer renderer({}, {}, &globals);
    TableMaterial material(&renderer);
    CMatrix3<float> m3;
    // Also stored by columns: 2 and 3 scale u and v, and elements 6 and 7 are the shift.
    m3[0] = 2.0f;
    m3[4] = 3.0f;
    m3[6] = 0.5f;
    m3[7] = 0.25f;
    material.values[0] = m3;
    boost::intrusive_ptr<video::ITexture> atlas(new ScaledTexture);
    material.values[1] = atlas;
    material.values[2] = vector2d<float>{2.0f, 4.0f};
    material.values[4] = vector2d<float>{1.0f, 1.0f};

    struct Case {
        const char* name;
        std::vector<Record> records;
        uint32_t components;
        std::pair<float, float> expected;  // (u, v) = (1, 1)
        bool texture;
    };
    // Later records act on the result of earlier ones. The texture takes (1, 1) to (1, 0.25) and
    // the global offset then adds 1 to v, giving 1.25; the other way round v would be (1 + 1) *
    // 0.25 = 0.5. A scale and its offset give 2 * 1 + 1 = 3 and 4 * 1 + 1 = 5.
    const Case cases[] = {
        {"3x3 matrix",
         {{video::ESPT_TEXTURE_MATRIX, video::ESPVT_FLOAT3X3, 0, 0}},
         2,
         {2.5f, 3.25f},
         false},
        {"texture then global scale-offset",
         {{video::ESPT_TEXTURE, video::ESPVT_UNKNOWN, 0, 1},
          {video::ESPT_TEXCOORD_SCALE_OFFSET, video::ESPVT_FLOAT4, 0, 0x8003}},
         2,
         {1.0f, 1.25f},
         true},
        {"unbound record",
         {{video::ESPT_TEXTURE_MATRIX, video::ESPVT_FLOAT4X4, 0, 0xFFFF}},
         2,
         {1.0f, 1.0f},
         false},
        {"scale with its offset",
         {{video::ESPT_TEXCOORD_SCALE, video::ESPVT_FLOAT2, 0, 2},
          {video::ESPT_TEXCOORD_OFFSET, video::ESPVT_FLOAT2, 0, 4}},
         2,
         {3.0f, 5.0f},
         false},
        {"scale ignored for four components",
         {{video::ESPT_TEXCOORD_SCALE, video::ESPVT_FLOAT2, 0, 2}},
         4,
         {1.0f, 1.0f},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedCapture capture;
        boost::intrusive_ptr<video::ITexture> texture;
        const CMatrix4<float> t = CStreamBatcher::getTextureMatrix(
            &material, passWithRecords(c.records), c.components, 0, &texture);
        const auto [u, v] = apply(t, 1.0f, 1.0f);
        EXPECT_FLOAT_EQ(u, c.expected.first);
        EXPECT_FLOAT_EQ(v, c.expected.second);
        // The out parameter receives the texture whose scale and offset went into the matrix, and
        // stays null when no texture record took part.
        EXPECT_EQ(texture.get(), c.texture ? atlas.get() : nullptr);
        EXPECT_TRUE(capture->lines().empty());
    }
}

// The third axis of a scale record takes the value's z, and a float2 value has
// none: it is 0, so a record composed after it meets that zero.
TEST(StreamBatcherTextureMatrix, ScaleSetsTheThirdAxisFromTheValue) {
    video::CMaterialRenderer renderer({}, {}, nullptr);
    TableMaterial material(&renderer);
    material.values[0] = vector2d<float>{2.0f, 4.0f};
    material.values[1] = vector3d<float>{2.0f, 4.0f, 8.0f};

    struct Case {
        const char* name;
        uint8_t valueType;
        uint16_t id;
        uint32_t components;
        float z;
    };
    // The third axis follows the value's type and not the number of components asked for: the
    // float3 sets it to 8 even with two components.
    const Case cases[] = {
        {"float2, two components", video::ESPVT_FLOAT2, 0, 2, 0.0f},
        {"float2, three components", video::ESPVT_FLOAT2, 0, 3, 0.0f},
        {"float3, two components", video::ESPVT_FLOAT3, 1, 2, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CMatrix4<float> t = CStreamBatcher::getTextureMatrix(
            &material, passWithRecords({{video::ESPT_TEXCOORD_SCALE, c.valueType, 0, c.id}}),
            c.components, 0, nullptr);
        EXPECT_FLOAT_EQ(t[10], c.z);
        const auto [u, v] = apply(t, 1.0f, 1.0f);
        EXPECT_FLOAT_EQ(u, 2.0f);
        EXPECT_FLOAT_EQ(v, 4.0f);
    }
}

TEST(StreamBatcherTextureMatrix, UnsupportedRecordsGiveIdentityAndAMessage) {
    video::CMaterialRenderer renderer({}, {}, nullptr);
    TableMaterial material(&renderer);
    boost::intrusive_ptr<video::ITexture> atlas(new ScaledTexture);
    material.values[0] = atlas;
    material.values[1] = video::SColor(0xFFFFFFFFu);

    struct Case {
        std::vector<Record> records;
        const char* message;
    };
    // Both cases begin with a texture record that is fine by itself, so the failure comes after
    // some work is done. The unbound float4 matrix is still refused, while the unbound 4x4 one in
    // the earlier test passes silently, so the value type matters even without a bound value.
    const Case cases[] = {
        {{{video::ESPT_TEXTURE, video::ESPVT_UNKNOWN, 0, 0},
          {video::ESPT_TEXTURE_MATRIX, video::ESPVT_FLOAT4, 0, 0xFFFF}},
         "Unsupported texture matrix: 11. Only matrix 3X3 and 4X4 are supported."},
        {{{video::ESPT_TEXTURE, video::ESPVT_UNKNOWN, 0, 0},
          {video::ESPT_DIFFUSE_COLOR, video::ESPVT_UNKNOWN, 0, 1}},
         "Unsupported parameter type: 6."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        test::ScopedCapture capture;
        boost::intrusive_ptr<video::ITexture> texture;
        const CMatrix4<float> t =
            CStreamBatcher::getTextureMatrix(&material, passWithRecords(c.records), 2, 0, &texture);
        // One bad record discards the whole result: the texture's scale and offset are gone from
        // the matrix, and the texture is not handed out either.
        EXPECT_TRUE(t.isIdentity());
        EXPECT_EQ(texture, nullptr);
        EXPECT_THAT(capture->lines(), ElementsAre(c.message));
    }
}

}  // namespace
}  // namespace vertix::core
