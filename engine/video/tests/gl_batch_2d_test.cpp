// 2D drawing on a real context: two quads drawn in 2D mode reach GL as one
// draw call through the 2D batch, the driver's quad covers its rectangle, and
// quads past 16-bit indices are refused. Built for ES 3.0 and for ES 2.0.
#include <gtest/gtest.h>

#include <cstring>

#include "clip_space_batcher.h"
#include "gl_call_recorder.h"
#include "gl_test_support.h"
#include "resource_descriptions.h"
#include "vertix/video/batch_buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace vertix::video {
namespace {

using test::kBlue;
using test::kRed;
using test::kSize;

using CBatchGLDriver = test::TBatchAccess<test::CTestGLDriver>;

class GLBatch2D : public test::GLDriverFixture<CBatchGLDriver> {
protected:
    // A quad from x0 to x1 over the full height, in clip space, as a strip.
    Ref<CVertexStreams> quad(float x0, float x1) {
        const float positions[12] = {x0, -1, 0, x0, 1, 0, x1, -1, 0, x1, 1, 0};
        return positionStreams(positions, 4, EBU_NONE);
    }
    static CPrimitiveStream strip() {
        CPrimitiveStream p(nullptr, EIT_16BIT, EPT_TRIANGLE_STRIP);
        p.setIndexRange(0, 4);
        p.setVertexRange(0, 4, 4);
        return p;
    }
};

TEST_F(GLBatch2D, TwoQuadsInTwoDModeAreOneDrawCall) {
    test::SPositionOnlyBatch batch;
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->setColor(1, 0, 0, 1);
    driver->enter2DMode();
    driver->useBatch(batch);
    Ref<CVertexStreams> left = quad(-1.0f, -0.5f);
    Ref<CVertexStreams> right = quad(0.5f, 1.0f);
    driver->drawPrimitives(left.get(), strip());
    driver->drawPrimitives(right.get(), strip());
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_2D_A), 0u);
    ASSERT_TRUE(driver->flush(1));
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_2D_A), 1u);
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_PRIMITIVES), 4u);
    driver->leave2DMode();
    driver->dropBatch();

    EXPECT_EQ(readPixel(2, kSize / 2), kRed);
    EXPECT_EQ(readPixel(kSize - 3, kSize / 2), kRed);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kBlue);
}

TEST_F(GLBatch2D, DrawQuadCoversItsRectangle) {
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->setColor(1, 0, 0, 1);
    const SColor white[4] = {SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu),
                             SColor(0xFFFFFFFFu)};
    // The test program reads positions as clip space: the left half.
    driver->drawQuad(core::rect<float>(-1, -1, 0, 1), core::rect<float>(0, 0, 1, 1), white);
    EXPECT_EQ(readPixel(2, 2), kRed);
    EXPECT_EQ(readPixel(kSize / 2 - 2, kSize - 3), kRed);
    EXPECT_EQ(readPixel(kSize / 2 + 2, kSize / 2), kBlue);
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_PRIMITIVES), 2u);
}

// Unindexed quads are drawn through a 16-bit index array: quads whose
// vertices pass index 65535 are refused rather than wrapped onto the first
// vertices of the buffer.
TEST_F(GLBatch2D, UnindexedQuadsPast16BitIndicesAreRefused) {
    constexpr uint32_t kVertices = 65540;
    Ref<CVertexStreams> streams = CVertexStreams::allocate(0, 0);
    SVertexStream& s = streams->getStream(0);
    s.buffer = driver->createBuffer(test::bufferDescription(EBT_VERTEX, EBU_NONE, kVertices * 12));
    s.type = EVVT_FLOAT;
    s.count = 3;
    s.stride = 12;
    streams->setVertexCount(kVertices);
    struct Case {
        uint32_t type;
        uint32_t first;
        uint32_t count;
        size_t draws;
    };
    const Case cases[] = {
        {EPT_QUADS, 0, 8, 1},          {EPT_QUADS, 65528, 8, 1},  // last index 65535
        {EPT_QUADS, 65532, 8, 0},                                 // would reach 65539
        {EPT_QUAD_STRIP, 65532, 4, 1}, {EPT_QUAD_STRIP, 65534, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " from " << c.first);
        CPrimitiveStream p(nullptr, EIT_16BIT, static_cast<E_PRIMITIVE_TYPE>(c.type));
        p.setIndexRange(0, c.count);
        p.setVertexRange(c.first, c.count, c.first + c.count);
        test::CGLCallRecorder recorder;
        driver->drawVertexPrimitiveList(streams.get(), p, 0);
        EXPECT_EQ(test::glCallLog().count("glDrawElements"), c.draws);
    }
}

}  // namespace
}  // namespace vertix::video
