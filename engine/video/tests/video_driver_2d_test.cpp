/*
 * Draws 2D geometry and debug shapes through the video driver and checks, from copies taken at
 * draw time, which calls reach the implementation. Meshes and primitive streams go into
 * drawPrimitives, which appends them to a pending batch or draws them directly. flushBatch, a draw
 * the batch refuses, a full batch or a refused material turns the pending batch into a recorded
 * draw. The recorded material shows which path was taken: the batch material for batches, the
 * source material for direct draws. The tests without the fixture leave batching off, so each
 * accepted draw is recorded at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "clip_space_batcher.h"
#include "resource_descriptions.h"
#include "stub_driver.h"
#include "vertix/video/batch_buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/shader.h"
#include "vertix/video/transform_feedback.h"
#include "vertix/video/unpack_triangles.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {
namespace {

// What one draw handed to the implementation, copied at draw time: the
// driver's 2D buffers point at memory that lives for one call only.
struct SRecordedDraw {
    uint32_t primitiveType = 0;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    std::vector<float> positions;  // 3 per vertex
    std::vector<uint32_t> colors;  // "color0", one per vertex where present
    std::vector<uint16_t> indices;
    CMaterial* material = nullptr;
};

// Reads attribute `attribute` of vertex v as raw bytes.
const uint8_t* attributeAt(CVertexStreams& streams, uint32_t attribute, uint32_t v) {
    // findStream answers 255 for an attribute the streams lack; that and a stream without client
    // memory both become a null pointer, which the recorder takes as "nothing to copy".
    const uint8_t index = streams.findStream(attribute);
    if (index == 255) {
        return nullptr;
    }
    const SVertexStream& s = streams.getStream(index);
    if (!s.buffer || s.buffer->getClientData() == nullptr) {
        return nullptr;
    }
    // The stride covers one whole vertex, so with a 12-byte stride and offset 0 vertex 4 starts at
    // byte 48.
    return static_cast<const uint8_t*>(s.buffer->getClientData()) + s.offset + v * s.stride;
}

// Turns each implementation-level draw into an SRecordedDraw. The copy has to happen inside the
// call, because the next draw may reuse the same vertex and index memory.
class CRecording2DDriver : public test::TBatchAccess<test::CStubDriver> {
public:
    Ref<IBuffer> createBufferImpl(const IBuffer::SDescription& d) override {
        // Buffers live in host memory, so the recorder can read vertices and indices back through
        // getClientData.
        return Ref<IBuffer>(new test::CHostMemoryBuffer(this, d));
    }
    // Bit 0 of `what` asks for the pending batch to be drawn. Without it the batch stays
    // untouched, and the result is true only when flushBatch really drew something.
    bool flush(uint32_t what) override { return (what & 1u) != 0 && flushBatch(); }
    void drawVertexPrimitiveList(CVertexStreams* streams, const CPrimitiveStream& p,
                                 uint32_t) override {
        SRecordedDraw d;
        d.primitiveType = p.getPrimitiveType();
        d.indexCount = p.getIndexCount();
        d.vertexCount = p.getVertexCount();
        d.material = getCurrentMaterial();
        // Copying starts at vertex 0 and not at the range's first vertex, so an index value finds
        // its vertex at positions[index * 3] without any rebasing.
        for (uint32_t v = 0; v < p.getEndVertex(); ++v) {
            if (const uint8_t* at = attributeAt(*streams, EVA_POSITION, v)) {
                float xyz[3];
                // The bytes are copied out with memcpy because stream offset and stride promise no
                // float alignment.
                std::memcpy(xyz, at, sizeof xyz);
                d.positions.insert(d.positions.end(), xyz, xyz + 3);
            }
            // A mesh without colours, such as SMesh, leaves `colors` empty; the debug shapes fill
            // it with one value per vertex.
            if (const uint8_t* at = attributeAt(*streams, EVA_COLOR0, v)) {
                uint32_t c;
                std::memcpy(&c, at, 4);
                d.colors.push_back(c);
            }
        }
        // An unindexed draw has no index buffer and leaves `indices` empty, while indexCount still
        // holds the stream's count.
        if (IBuffer* indices = p.getIndexBuffer()) {
            const auto* first =
                static_cast<const uint8_t*>(indices->getClientData()) + p.getIndexOffset();
            // Indices are copied as 16-bit values, so a test that compares `indices` has to draw
            // with an EIT_16BIT stream.
            const auto* i16 = reinterpret_cast<const uint16_t*>(first);
            d.indices.assign(i16, i16 + p.getIndexCount());
        }
        draws.push_back(std::move(d));
    }

    // Sets or clears the scene flag alone, without the other work of beginScene and endScene, so
    // that a test can reach the in-scene path of setMaterial.
    void setInScene(bool on) { flags = on ? (flags | EDFL_IN_SCENE) : (flags & ~EDFL_IN_SCENE); }
    // Opens the driver's capture state to the tests. A null feedback with type 255 ends the
    // capture.
    void startCapture(ITransformFeedback* feedback, uint32_t type) {
        setActiveTransformFeedback(feedback, type);
    }

    std::vector<SRecordedDraw> draws;
};

// Vertex data in client memory, position only.
struct SMesh {
    SMesh(uint32_t vertices, CRecording2DDriver& driver) {
        IBuffer::SDescription d = test::bufferDescription(EBT_VERTEX, EBU_NONE, vertices * 12);
        auto* p = static_cast<float*>(d.clientData);
        // Float i holds the value i, so vertex v is at (3v, 3v + 1, 3v + 2). Vertex 3 has x = 9
        // and only vertex 0 has x = 0, which lets a test recognise where a copied mesh begins.
        for (uint32_t i = 0; i < vertices * 3; ++i) {
            p[i] = static_cast<float>(i);
        }
        streams = CVertexStreams::allocate(0, 0);
        SVertexStream& s = streams->getStream(0);
        s.buffer = driver.createBuffer(d);
        s.type = EVVT_FLOAT;
        s.count = 3;
        // Tightly packed: three floats of 4 bytes each.
        s.stride = 12;
        streams->setVertexCount(vertices);
    }
    Ref<CVertexStreams> streams;
};

// A stream over the first `vertices` vertices with no index buffer. The index range carries the
// number of vertices to draw, so a count of 0 gives an empty draw.
CPrimitiveStream unindexedStream(E_PRIMITIVE_TYPE type, uint32_t vertices) {
    CPrimitiveStream p(nullptr, EIT_16BIT, type);
    p.setIndexRange(0, vertices);
    p.setVertexRange(0, vertices, vertices);
    return p;
}

// Gives each test a fresh driver with a batch installed and batching switched on. Draws made while
// the batch's own materials are current are therefore collected until something flushes them.
class Batch2D : public ::testing::Test {
protected:
    Batch2D() : driver(new CRecording2DDriver) {
        driver->create2DResources();
        driver->useBatch(batch);
        driver->setOption(EDO_BATCH_2D, true);
    }
    // The body runs before the members are destroyed, and `batch` goes before `driver`. Unsetting
    // the material here makes the driver let go of it while the batch and its materials still
    // exist.
    ~Batch2D() override { driver->setCurrentMaterial(nullptr, 255, nullptr); }

    Ref<CRecording2DDriver> driver;
    test::SPositionOnlyBatch batch;
};

TEST_F(Batch2D, TwoQuadsAreDrawnWithOneCall) {
    SMesh quad(4, *driver);
    driver->drawPrimitives(quad.streams.get(), unindexedStream(EPT_TRIANGLE_STRIP, 4));
    driver->drawPrimitives(quad.streams.get(), unindexedStream(EPT_TRIANGLE_STRIP, 4));
    // Both quads were accepted but are still pending; the implementation has seen no draw.
    EXPECT_TRUE(driver->draws.empty());
    EXPECT_EQ(batch.batcher->appends, 2);

    ASSERT_TRUE(driver->flushBatch());
    ASSERT_EQ(driver->draws.size(), 1u);
    const SRecordedDraw& d = driver->draws[0];
    // Strips cannot be joined without connecting them, so the batch stores triangle lists. Each
    // 4-vertex strip becomes two triangles, 0 1 2 and 1 3 2, the second with its vertices swapped
    // to keep the strip's winding. Two quads give 8 vertices and 12 indices.
    EXPECT_EQ(d.primitiveType, EPT_TRIANGLES);
    EXPECT_EQ(d.vertexCount, 8u);
    EXPECT_EQ(d.indexCount, 12u);
    EXPECT_EQ(d.material, batch.batchMaterial.get());
    // The second quad's triangles use vertices 4 to 7.
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
    // Batch vertex 4 is the second quad's vertex 0, whose x is 0. Had the copy run on through the
    // source data, x would be 12.
    EXPECT_FLOAT_EQ(d.positions[4 * 3], 0.0f);
    // Drawn batches rotate; an empty batch draws nothing.
    EXPECT_EQ(driver->getCurrentBatchIndex(), 1u);
    EXPECT_FALSE(driver->flushBatch());
}

TEST_F(Batch2D, DrawsTheBatchCannotTakeGoDirectlyAfterThePendingBatch) {
    SMesh quad(4, *driver);
    SMesh big(17, *driver);
    driver->drawPrimitives(quad.streams.get(), unindexedStream(EPT_TRIANGLE_STRIP, 4));
    // 17 vertices is past the batch's vertex limit of 16.
    driver->drawPrimitives(big.streams.get(), unindexedStream(EPT_TRIANGLES, 15));
    // The limit of 16 holds for one draw and not for the whole batch: 4 + 15 = 19 vertices are
    // pending here.
    ASSERT_EQ(driver->draws.size(), 0u) << "15 triangles-list vertices fit";
    CPrimitiveStream seventeen = unindexedStream(EPT_TRIANGLES, 17);
    driver->drawPrimitives(big.streams.get(), seventeen);
    // The refused draw sends the pending batch out first, so what was requested earlier is also
    // drawn earlier. The batch carries 6 indices from the strip and 15 from the list.
    ASSERT_EQ(driver->draws.size(), 2u);
    EXPECT_EQ(driver->draws[0].indexCount, 6u + 15u);
    EXPECT_EQ(driver->draws[1].vertexCount, 17u);
    EXPECT_EQ(driver->draws[1].material, batch.source.get());

    // Line lists and 32-bit indices are never batched.
    driver->draws.clear();
    driver->drawPrimitives(quad.streams.get(), unindexedStream(EPT_LINES, 4));
    // Twelve bytes hold the three 32-bit indices that the range below names.
    CPrimitiveStream wide(driver->createBuffer(test::bufferDescription(EBT_INDEX, EBU_NONE, 12)),
                          EIT_32BIT, EPT_TRIANGLES);
    wide.setIndexRange(0, 3);
    wide.setVertexRange(0, 3, 3);
    driver->drawPrimitives(quad.streams.get(), wide);
    EXPECT_EQ(driver->draws.size(), 2u);
    // The count is still 2 from the quad and the 15-vertex list: the refused draws did not reach
    // the batcher's append.
    EXPECT_EQ(batch.batcher->appends, 2);
}

TEST_F(Batch2D, UnbatchedFirstLeavesThePendingBatchForLater) {
    // This option gives up the request order: a draw the batch refuses overtakes the pending batch
    // instead of flushing it.
    driver->setOption(EDO_UNBATCHED_FIRST, true);
    SMesh quad(4, *driver);
    SMesh big(17, *driver);
    driver->drawPrimitives(quad.streams.get(), unindexedStream(EPT_TRIANGLE_STRIP, 4));
    driver->drawPrimitives(big.streams.get(), unindexedStream(EPT_TRIANGLES, 17));
    // The 17-vertex draw is recorded alone although the quad was requested before it.
    ASSERT_EQ(driver->draws.size(), 1u);
    EXPECT_EQ(driver->draws[0].vertexCount, 17u);
    // The batch material is current again for the draws that follow.
    EXPECT_EQ(driver->getCurrentMaterial(), batch.batchMaterial.get());
    ASSERT_TRUE(driver->flushBatch());
    // The quad survived the direct draw and comes out second, with its 4 vertices intact.
    EXPECT_EQ(driver->draws[1].vertexCount, 4u);
}

TEST_F(Batch2D, AFullBatchIsDrawnAndTheNextDrawsGoToTheOtherOne) {
    // The default batch holds 0x8000 bytes of vertices (2730 positions) but
    // 0x1000 bytes of indices (682 triangles): quads fill the indices first.
    CBatchBuffer* first = driver->getCurrentBatch();
    // 0x1000 bytes of 2-byte indices are 2048 indices, and 2048 / 6 gives 341 quads. They use 2046
    // indices, and the 2 left over cannot take another quad. Their 1364 vertices stay well below
    // the vertex limit.
    const uint32_t quads = first->indexCapacity / first->indexSize / 6;
    SMesh quad(4, *driver);
    for (uint32_t i = 0; i < quads; ++i) {
        driver->drawPrimitives(quad.streams.get(), unindexedStream(EPT_TRIANGLE_STRIP, 4));
    }
    EXPECT_TRUE(driver->draws.empty());
    // One quad more than fits: the full batch is drawn, and this quad opens the other batch.
    driver->drawPrimitives(quad.streams.get(), unindexedStream(EPT_TRIANGLE_STRIP, 4));
    ASSERT_EQ(driver->draws.size(), 1u);
    EXPECT_EQ(driver->draws[0].indexCount, quads * 6);
    EXPECT_NE(driver->getCurrentBatch(), first);
    // The new batch holds just the quad that did not fit, 4 vertices of 12 bytes, and the drawn
    // batch is back at zero bytes, ready for its next turn.
    EXPECT_EQ(driver->getCurrentBatch()->vertexBytesUsed, 4u * 12u);
    EXPECT_EQ(first->vertexBytesUsed, 0u);
}

// A material the batcher refuses inside a scene draws the pending batch with
// the old batch material first; the new material's shader has no batcher, so
// its draws then go directly, each with the material itself.
TEST_F(Batch2D, RefusedMaterialDrawsThePendingBatchFirst) {
    SMesh quad(4, *driver);
    driver->drawPrimitives(quad.streams.get(), unindexedStream(EPT_TRIANGLE_STRIP, 4));
    Ref<CMaterial> other(new CMaterial(batch.renderer, 0));
    driver->setInScene(true);
    ASSERT_TRUE(driver->setMaterial(other.get()));
    ASSERT_EQ(driver->draws.size(), 1u);
    // The recorded material is the old one, so the flush ran before the new material became
    // current. In the other order the pending quad would be drawn with the wrong material.
    EXPECT_EQ(driver->draws[0].material, batch.batchMaterial.get());
    EXPECT_EQ(driver->getBatchMaterial(), nullptr);
    EXPECT_EQ(driver->getCurrentMaterial(), other.get());

    driver->drawPrimitives(quad.streams.get(), unindexedStream(EPT_TRIANGLE_STRIP, 4));
    ASSERT_EQ(driver->draws.size(), 2u);
    EXPECT_EQ(driver->draws[1].material, other.get());
    EXPECT_EQ(driver->draws[1].vertexCount, 4u);
    // The flag is cleared before the fixture's destructor changes the material once more.
    driver->setInScene(false);
}

// Without the batching option, with no current material or with a technique
// that is not batchable, drawPrimitives draws at once.
TEST(DebugDrawing, LinesTrianglesAndBoxesGoThroughDrawPrimitives) {
    Ref<CRecording2DDriver> driver(new CRecording2DDriver);
    driver->create2DResources();

    driver->draw2DLine({1, 2}, {3, 4}, SColor(0xFF0000FFu));
    ASSERT_EQ(driver->draws.size(), 1u);
    EXPECT_EQ(driver->draws[0].primitiveType, EPT_LINES);
    // 2D points get z = 0 on their way into the vertex buffer.
    EXPECT_EQ(driver->draws[0].positions, (std::vector<float>{1, 2, 0, 3, 4, 0}));
    EXPECT_EQ(driver->draws[0].colors, (std::vector<uint32_t>{0xFF0000FFu, 0xFF0000FFu}));

    const core::vector3d<float> points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // With `false` the triangle is an outline: its three edges as index pairs 0-1, 1-2 and 2-0
    // over three shared vertices. With `true` it is one filled triangle.
    driver->draw3DTriangle(points, SColor(7), false);
    ASSERT_EQ(driver->draws.size(), 2u);
    EXPECT_EQ(driver->draws[1].primitiveType, EPT_LINES);
    EXPECT_EQ(driver->draws[1].indices, (std::vector<uint16_t>{0, 1, 1, 2, 2, 0}));

    driver->draw3DTriangle(points, SColor(7), true);
    ASSERT_EQ(driver->draws.size(), 3u);
    EXPECT_EQ(driver->draws[2].primitiveType, EPT_TRIANGLES);
    EXPECT_EQ(driver->draws[2].colors, (std::vector<uint32_t>{7, 7, 7}));

    driver->draw3DBox(core::aabbox3d<float>(-1, -2, -3, 1, 2, 3), SColor(9));
    ASSERT_EQ(driver->draws.size(), 4u);
    const SRecordedDraw& box = driver->draws[3];
    // A box has 12 edges with two indices each, over 8 shared corners.
    EXPECT_EQ(box.indexCount, 24u);
    EXPECT_EQ(box.vertexCount, 8u);
    // Corner 5 (bits 2 and 0): maximum x and y, minimum z.
    EXPECT_FLOAT_EQ(box.positions[5 * 3], 1.0f);
    EXPECT_FLOAT_EQ(box.positions[5 * 3 + 1], 2.0f);
    EXPECT_FLOAT_EQ(box.positions[5 * 3 + 2], -3.0f);
    // The first edge joins corners 5 and 1, whose numbers differ in bit 2 alone, so it runs along
    // a single axis.
    EXPECT_EQ(box.indices[0], 5u);
    EXPECT_EQ(box.indices[1], 1u);

    const int32_t positions2D[4] = {10, 20, 30, 40};
    const uint16_t pair[2] = {0, 1};
    const SColor colors[2] = {SColor(1), SColor(2)};
    // Two vertices and one line: `pair` indexes the points (10, 20) and (30, 40), and each vertex
    // has its own colour.
    driver->draw2DLines(positions2D, pair, colors, 2, 1);
    ASSERT_EQ(driver->draws.size(), 5u);
    EXPECT_EQ(driver->draws[4].positions, (std::vector<float>{10, 20, 0, 30, 40, 0}));
    EXPECT_EQ(driver->draws[4].colors, (std::vector<uint32_t>{1, 2}));
}

TEST(DebugDrawing, FullScreenQuadCornersAndRestoredTransforms) {
    Ref<CRecording2DDriver> driver(new CRecording2DDriver);
    driver->create2DResources();
    core::CMatrix4<float> view;
    // A view matrix that would shift the quad, put there so that the test can see it come back
    // after the draw.
    view[12] = 5.0f;
    driver->setTransform(ETS_VIEW, view, 0);
    const SColor colors[4] = {SColor(10), SColor(11), SColor(12), SColor(13)};
    driver->drawFullScreenQuad(colors, true);
    ASSERT_EQ(driver->draws.size(), 1u);
    const SRecordedDraw& q = driver->draws[0];
    EXPECT_EQ(q.primitiveType, EPT_TRIANGLE_STRIP);
    EXPECT_EQ(q.positions, (std::vector<float>{1, -1, 0, 1, 1, 0, -1, -1, 0, -1, 1, 0}));
    // The strip starts at the right edge while the colours start at the left. Read against the
    // positions, colors[0] is bottom left, colors[1] top left, colors[2] bottom right and
    // colors[3] top right.
    EXPECT_EQ(q.colors, (std::vector<uint32_t>{12, 13, 10, 11}));
    EXPECT_FLOAT_EQ(driver->getTransform(ETS_VIEW)[12], 5.0f);
}

TEST(DebugDrawing, NothingIsDrawnForEmptyStreamsOrAMismatchedCapture) {
    Ref<CRecording2DDriver> driver(new CRecording2DDriver);
    driver->create2DResources();
    SMesh mesh(3, *driver);
    // A stream with no indices to draw ends in drawPrimitives and leaves no record.
    driver->drawPrimitives(mesh.streams.get(), unindexedStream(EPT_TRIANGLES, 0));
    // While a capture of triangle lists runs, indexed draws and other
    // primitive types are dropped.
    Ref<ITransformFeedback> feedback(
        new ITransformFeedback("capture", STransformFeedbackDescription{}));
    driver->startCapture(feedback.get(), EPT_TRIANGLES);
    driver->drawPrimitives(mesh.streams.get(), unindexedStream(EPT_LINES, 2));
    const uint16_t three[3] = {0, 1, 2};
    CPrimitiveStream indexed(
        driver->createBuffer(test::bufferDescription(EBT_INDEX, EBU_NONE, sizeof three, three)),
        EIT_16BIT, EPT_TRIANGLES);
    indexed.setIndexRange(0, 3);
    indexed.setVertexRange(0, 3, 3);
    driver->drawPrimitives(mesh.streams.get(), indexed);
    // One check covers three dropped draws: the empty one, the lines and the indexed triangles.
    EXPECT_TRUE(driver->draws.empty());
    // An unindexed triangle list matches the capture and goes through.
    driver->drawPrimitives(mesh.streams.get(), unindexedStream(EPT_TRIANGLES, 3));
    EXPECT_EQ(driver->draws.size(), 1u);
    // `feedback` is declared after `driver` and so is destroyed first; the capture ends while its
    // object still exists.
    driver->startCapture(nullptr, 255);
}

}  // namespace
}  // namespace vertix::video
