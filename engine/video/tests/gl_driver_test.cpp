// The common GL layer on a real context: clears, draws, depth, blending and
// read-back, checked through the driver's own read-back and a plain
// glReadPixels. Built twice: against an ES 3.0 context and, in a program of
// its own, against a real ES 2.0 context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gl_call_recorder.h"
#include "gl_test_support.h"
#include "vertix/video/render_target.h"

namespace vertix::video {
namespace {

using test::kSize;

using test::kRGBA8;

using GLDriver = test::GLDriverFixture<>;

using test::kBlue;
using test::kGreen;
using test::kRed;

TEST_F(GLDriver, InitialisesAgainstTheContext) {
    EXPECT_EQ(driver->getDriverType(), static_cast<E_DRIVER_TYPE>(test::kTestDriverType));
    // The version counts in hundreds, so 300 is ES 3.0. Driver type 16 needs at least that; type 8
    // must lie from 200 to 299, which shows that its program really got an ES 2.0 context.
    EXPECT_GE(driver->getContextVersion(), test::kTestDriverType == 16 ? 300u : 200u);
    if (test::kTestDriverType == 8) {
        EXPECT_LT(driver->getContextVersion(), 300u);
    }
    // Searching backwards from position 0 can match only at the start, so this asks for a prefix.
    EXPECT_EQ(std::string(driver->getName()).rfind("OpenGL", 0), 0u);
    EXPECT_TRUE(driver->queryFeature(EDF_FRAMEBUFFER_OBJECT));
    EXPECT_TRUE(driver->queryFeature(EDF_NOT_POWERVR));
    EXPECT_LE(driver->getLimits().textureUnits, 8);
    EXPECT_EQ(driver->getLimits().lightCount, 8);
    // 2 is the mode outside 2D drawing; enter2DMode changes it to 1.
    EXPECT_EQ(driver->getRenderMode(), 2);
    EXPECT_EQ(driver->getReservedLimit(), 10u);
}

// Each clear must keep the colour and scissor that held when it was asked for. The scissor is off
// again before the read-back, so clears that looked at the state only when they ran would leave
// the whole screen green.
TEST_F(GLDriver, DeferredClearsRunInOrderAndUnderTheScissor) {
    driver->setClearColor(SColor(255, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR);
    IRenderTarget* screen = driver->getScreenRenderTarget(0);
    ASSERT_NE(screen, nullptr);
    core::rect<int32_t> scissor(0, 0, kSize / 2, kSize / 2);
    screen->setScissor(scissor);
    screen->enableScissor(true);
    driver->setClearColor(SColor(0, 255, 0, 255));
    driver->clearBuffers(ECB_COLOR);
    screen->enableScissor(false);

    const std::vector<uint32_t> shot = screenshot();
    // The scissor is the top-left quarter in screen coordinates.
    EXPECT_EQ(shot[1 * kSize + 1], kGreen);
    // The screenshot is indexed y * kSize + x with row 0 at the top. This is the top-right corner
    // and the next one the bottom-left, both outside the scissor and still red from the first
    // clear.
    EXPECT_EQ(shot[1 * kSize + kSize - 2], kRed);
    EXPECT_EQ(shot[(kSize - 2) * kSize + 1], kRed);
    // GL counts rows from the bottom.
    EXPECT_EQ(readPixel(1, kSize - 2), kGreen);
    EXPECT_EQ(readPixel(1, 1), kRed);
    EXPECT_EQ(readPixel(kSize - 2, kSize - 2), kRed);
}

TEST_F(GLDriver, DrawsATriangleInTheMaterialColour) {
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->setColor(1, 0, 0, 1);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kRed);
    // In GL rows this is the screen's top-left corner, the same pixel as shot[0] below; the
    // triangle does not reach it.
    EXPECT_EQ(readPixel(0, kSize - 1), kBlue);
    const std::vector<uint32_t> shot = screenshot();
    EXPECT_EQ(shot[(kSize / 2) * kSize + kSize / 2], kRed);
    EXPECT_EQ(shot[0], kBlue);
    // A draw without blending counts under EFC_DRAW_3D_A; the blending test below finds its draw
    // under EFC_DRAW_3D_B.
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_PRIMITIVES), 1u);
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_3D_A), 1u);
}

TEST_F(GLDriver, ClientMemoryVerticesDrawToo) {
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    // EBU_NONE keeps the vertices in client memory. GL takes a vertex pointer as a client address
    // only while no array buffer is bound, so one left bound by the driver would spoil this draw.
    Ref<CVertexStreams> streams = triangle(0.0f, EBU_NONE);
    driver->setColor(0, 1, 0, 1);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kGreen);
    // Drawing must not have made a GL buffer for the stream.
    EXPECT_FALSE(streams->getStream(0).buffer->isBound());
}

// A quad strip's quad has the perimeter 0, 1, 3, 2: its two triangles share
// the edge 1-2, so a square of four strip vertices is covered whole.
TEST_F(GLDriver, AQuadStripCoversItsWholeQuad) {
    // Strip order: bottom left, bottom right, top left, top right. The shared edge 1-2 is the
    // diagonal from bottom right to top left.
    const float square[12] = {-0.8f, -0.8f, 0.0f, 0.8f, -0.8f, 0.0f,
                              -0.8f, 0.8f,  0.0f, 0.8f, 0.8f,  0.0f};
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    Ref<CVertexStreams> streams = positionStreams(square, 4);
    // No index buffer is given, so the vertices are used in order.
    CPrimitiveStream strip(nullptr, EIT_16BIT, EPT_QUAD_STRIP);
    strip.setVertexRange(0, 4, 4);
    driver->setColor(0, 1, 0, 1);
    driver->drawVertexPrimitiveList(streams.get(), strip, 0);
    // One point inside each quarter of the square.
    for (const auto& [x, y] :
         {std::pair{6, 12}, std::pair{12, 25}, std::pair{25, 19}, std::pair{19, 6}}) {
        // The quarters are those cut by the two diagonals. The triangle 0, 1, 2 covers the left
        // and bottom ones and the other triangle the right and top ones, so a missing or wrongly
        // split triangle leaves a point blue.
        EXPECT_EQ(readPixel(x, y), kGreen) << x << "," << y;
    }
}

// Red is nearer, at z = -0.5 against 0.5. With red drawn first only the depth test can keep it;
// with red drawn second it must still pass the test and replace the green.
TEST_F(GLDriver, DepthTestKeepsTheNearerTriangleInBothOrders) {
    Ref<CVertexStreams> nearTriangle = triangle(-0.5f);
    Ref<CVertexStreams> farTriangle = triangle(0.5f);
    for (bool nearFirst : {true, false}) {
        driver->setClearColor(SColor(0, 0, 0, 255));
        // Depth is cleared in each round too, or the near triangle's depth from the first round
        // would hide the far one in the second.
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        for (int i = 0; i < 2; ++i) {
            // With nearFirst false, i = 0 gives true == false, so the far triangle is drawn first,
            // and i = 1 gives false == false, so the near one follows.
            const bool drawNear = (i == 0) == nearFirst;
            if (drawNear) {
                driver->setColor(1, 0, 0, 1);
            } else {
                driver->setColor(0, 1, 0, 1);
            }
            driver->drawVertexPrimitiveList((drawNear ? nearTriangle : farTriangle).get(),
                                            triangles(3), 0);
        }
        EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kRed) << nearFirst;
        EXPECT_EQ(screenshot()[(kSize / 2) * kSize + kSize / 2], kRed) << nearFirst;
    }
    EXPECT_TRUE(driver->getDepthWritten());
}

TEST_F(GLDriver, BlendsWithTheSourceAlpha) {
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    // The state is changed in place through the reference; setRenderStateDirty is what tells the
    // driver to look at it again.
    SRenderState& state = driver->getRenderState();
    state.setBlend(true);
    state.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    driver->setRenderStateDirty();
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->setColor(1, 0, 0, 0.5f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    const uint32_t blended = readPixel(kSize / 2, kSize / 2);
    // Half red over blue is about 127.5 in both channels, which may round either way, hence
    // near(). The top byte is masked off because alpha is blended too: 0.5 * 0.5 + 1 * 0.5 = 0.75.
    EXPECT_TRUE(near(blended & 0x00FFFFFFu, 0x007F0080u)) << std::hex << blended;
    EXPECT_TRUE(near(screenshot()[(kSize / 2) * kSize + kSize / 2] & 0x00FFFFFFu, 0x007F0080u));
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_3D_B), 1u);
}

// First draws once so that the pending clear and the cull state have reached GL, then records what
// a repeat of the same state sends.
TEST_F(GLDriver, StateReachesGLOnlyWhenItChanged) {
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->clearBuffers(ECB_COLOR);
    driver->getRenderState().setCull(true);
    driver->setRenderStateDirty();
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);

    test::CGLCallRecorder recorder;
    // Sets the value it already has and marks the state dirty: the driver has to compare values,
    // not just trust the mark.
    driver->getRenderState().setCull(true);
    driver->setRenderStateDirty();
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    driver->setViewport(core::rect<int32_t>(0, 0, kSize, kSize));
    for (const char* call : {"glEnable", "glDisable", "glCullFace", "glViewport", "glBindBuffer",
                             "glBindFramebuffer", "glClear"}) {
        EXPECT_EQ(test::glCallLog().count(call), 0u) << call;
    }
    // The zeros above mean something only if the draw itself was made.
    EXPECT_EQ(test::glCallLog().count("glDrawArrays"), 1u);

    recorder.reset();
    // A real change goes through exactly once, at the next draw.
    driver->getRenderState().setCull(false);
    driver->setRenderStateDirty();
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(test::glCallLog().count("glDisable"), 1u);
    // The viewport is sent by setViewport itself, as no draw follows before the count.
    driver->setViewport(core::rect<int32_t>(0, 0, kSize / 2, kSize / 2));
    EXPECT_EQ(test::glCallLog().count("glViewport"), 1u);
}

TEST_F(GLDriver, PrimitiveTypesAndWireframeDrawTheRightCalls) {
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->clearBuffers(ECB_COLOR);
    // Runs the pending clear and sets up the buffers before recording begins, so that the cases
    // count their own draws.
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    test::CGLCallRecorder recorder;
    // One draw with the number of GL calls expected from it.
    struct Case {
        E_PRIMITIVE_TYPE type;
        uint32_t vertices;
        uint32_t polygonMode;
        size_t drawArrays;
        size_t drawElements;
    };
    // In line mode each triangle is a call of its own: a strip of 5 vertices has 5 - 2 = 3
    // triangles, and a list of 7 has 7 / 3 = 2 with the spare vertex dropped.
    const Case cases[] = {
        // A quad list of 3 vertices draws nothing; a quad strip of 4 is
        // one indexed draw of two triangles.
        {EPT_QUADS, 3, EPM_FILL, 0, 0},          {EPT_QUAD_STRIP, 4, EPM_FILL, 0, 1},
        {EPT_TRIANGLE_STRIP, 5, EPM_LINE, 3, 0}, {EPT_TRIANGLES, 7, EPM_LINE, 2, 0},
        {EPT_TRIANGLES, 3, EPM_POINT, 1, 0},
    };
    for (const Case& c : cases) {
        driver->getRenderState().setPolygonMode(c.polygonMode);
        driver->setRenderStateDirty();
        // Reset for each case, since the counts are compared as totals.
        recorder.reset();
        CPrimitiveStream p(nullptr, EIT_16BIT, c.type);
        p.setVertexRange(0, c.vertices, c.vertices);
        driver->drawVertexPrimitiveList(streams.get(), p, 0);
        EXPECT_EQ(test::glCallLog().count("glDrawArrays"), c.drawArrays) << c.type;
        EXPECT_EQ(test::glCallLog().count("glDrawElements"), c.drawElements) << c.type;
    }
}

TEST_F(GLDriver, IndexedPrimitiveTypesAndWireframe) {
    Ref<CVertexStreams> streams = triangle(0.0f);
    // Eight indices over three vertices: enough for two quads, while the vertex range stays 0 to
    // 3. The array is declared before the buffer and so outlives it.
    const uint16_t indices[8] = {0, 1, 2, 0, 1, 2, 0, 1};
    IBuffer::SDescription d;
    d.type = EBT_INDEX;
    d.size = sizeof indices;
    d.clientData = const_cast<uint16_t*>(indices);
    Ref<IBuffer> indexBuffer = driver->createBuffer(d);
    driver->clearBuffers(ECB_COLOR);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    test::CGLCallRecorder recorder;
    struct Case {
        E_PRIMITIVE_TYPE type;
        uint32_t offset;
        uint32_t count;
        uint32_t polygonMode;
        size_t drawElements;
    };
    // Quads give 8 / 4 = 2 calls. The strip takes the 5 indices from offset 2 on and gives 5 - 2 =
    // 3 outlines, the 7 indices give 2 whole triangles, and the filled list goes out in one call.
    const Case cases[] = {
        // One strip of 4 indices per quad, from the stream's first index.
        {EPT_QUADS, 0, 8, EPM_FILL, 2},
        {EPT_TRIANGLE_STRIP, 2, 5, EPM_LINE, 3},
        {EPT_TRIANGLES, 0, 7, EPM_LINE, 2},
        {EPT_TRIANGLES, 0, 6, EPM_FILL, 1},
    };
    for (const Case& c : cases) {
        driver->getRenderState().setPolygonMode(c.polygonMode);
        driver->setRenderStateDirty();
        recorder.reset();
        CPrimitiveStream p(indexBuffer, EIT_16BIT, c.type);
        p.setIndexRange(c.offset, c.count);
        p.setVertexRange(0, 3, 3);
        driver->drawVertexPrimitiveList(streams.get(), p, 0);
        EXPECT_EQ(test::glCallLog().count("glDrawElements"), c.drawElements) << c.type;
        // Falling back to glDrawArrays would ignore the indices, so it must not happen for any
        // case.
        EXPECT_EQ(test::glCallLog().count("glDrawArrays"), 0u) << c.type;
    }
}

TEST_F(GLDriver, IndexedDrawsUseTheIndexBuffer) {
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    Ref<CVertexStreams> streams = triangle(0.0f);
    const uint16_t indices[3] = {0, 1, 2};
    IBuffer::SDescription d;
    d.type = EBT_INDEX;
    d.size = sizeof indices;
    d.clientData = const_cast<uint16_t*>(indices);
    Ref<IBuffer> indexBuffer = driver->createBuffer(d);
    CPrimitiveStream p(indexBuffer, EIT_16BIT, EPT_TRIANGLES);
    // The index range says what is drawn; the vertex range says which vertices those indices may
    // name.
    p.setIndexRange(0, 3);
    p.setVertexRange(0, 3, 3);
    driver->setColor(1, 0, 0, 1);
    driver->drawVertexPrimitiveList(streams.get(), p, 0);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kRed);
    // Unlike the client-memory vertices above, the index buffer has its GL object after the draw.
    EXPECT_TRUE(indexBuffer->isBound());
}

TEST_F(GLDriver, ReadingOneRowNeverFlips) {
    driver->setClearColor(SColor(0, 255, 0, 255));
    driver->clearBuffers(ECB_COLOR);
    // Room for exactly one row, with its size passed as the pitch, so there is no second row to
    // swap with.
    uint32_t row[kSize] = {};
    ASSERT_TRUE(
        driver->readFramebuffer(core::rect<int32_t>(0, 3, kSize, 4), kRGBA8, sizeof row, 0, row));
    EXPECT_EQ(row[0], kGreen);
}

TEST_F(GLDriver, ReadBackConvertsToTheCallersFormatAndRefusesShortRows) {
    driver->setClearColor(SColor(255, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR);
    // Blue, green, red, alpha bytes: the read's red lands in byte 2.
    std::vector<uint8_t> bgra(2 * 2 * 4);
    ASSERT_TRUE(
        driver->readFramebuffer(core::rect<int32_t>(0, 0, 2, 2), EPF_B8G8R8A8, 8, 0, bgra.data()));
    // Steps through whole pixels: blue is 0, while red and alpha are full after the red clear.
    for (size_t p = 0; p < bgra.size(); p += 4) {
        EXPECT_EQ(bgra[p], 0);
        EXPECT_EQ(bgra[p + 2], 255);
        EXPECT_EQ(bgra[p + 3], 255);
    }
    driver->setClearColor(SColor(0, 255, 0, 255));
    driver->clearBuffers(ECB_COLOR);
    // Rows of three 16-bit pixels, a pitch of 8 bytes: the padding stays.
    std::vector<uint16_t> packed(4 * 2, 0xABCD);
    ASSERT_TRUE(
        driver->readFramebuffer(core::rect<int32_t>(0, 0, 3, 2), EPF_R5G6B5, 8, 0, packed.data()));
    // Full green in 5-6-5 bits is 63 << 5 = 0x07E0. A pitch of 8 bytes is four 16-bit units, so
    // the rows start at 0 and 4, and units 3 and 7 are padding that must keep its 0xABCD.
    for (const size_t at : {0u, 1u, 2u, 4u, 5u, 6u}) {
        EXPECT_EQ(packed[at], 0x07E0u) << at;
    }
    EXPECT_EQ(packed[3], 0xABCDu);
    EXPECT_EQ(packed[7], 0xABCDu);

    // A pitch below one row of the rectangle would run every row into the
    // next and the last one past the caller's buffer: refused, untouched.
    std::vector<uint8_t> tight(8 * 2, 0x5A);
    EXPECT_FALSE(
        driver->readFramebuffer(core::rect<int32_t>(0, 0, 4, 2), kRGBA8, 8, 0, tight.data()));
    EXPECT_FALSE(
        driver->readFramebuffer(core::rect<int32_t>(0, 0, 4, 2), EPF_R5G6B5, 4, 0, tight.data()));
    // The two requests needed 16 and 8 bytes a row but offered 8 and 4. The fill value must
    // survive throughout, so the refusal has to come before the first write.
    for (const uint8_t byte : tight) {
        EXPECT_EQ(byte, 0x5A);
    }
}

TEST_F(GLDriver, TwoDModeSavesAndRestoresTheTransformsAndOption) {
    core::CMatrix4<float> view;
    // Element 12 is the x translation, an easy mark to show whether the caller's view was put
    // aside and brought back.
    view[12] = 5.0f;
    driver->setTransform(ETS_VIEW, view, 0);
    // The option has to be off beforehand, or its return to off after leave2DMode would prove
    // nothing.
    ASSERT_FALSE(driver->hasOption(EDO_BATCH_2D));
    driver->enter2DMode();
    EXPECT_EQ(driver->getRenderMode(), 1);
    EXPECT_TRUE(driver->hasOption(EDO_BATCH_2D));
    EXPECT_EQ(driver->getTransform(ETS_VIEW)[12], 0.0f);
    const core::CMatrix4<float>& projection = driver->getTransform(ETS_PROJECTION);
    // Maps pixels to GL's -1 to 1: x scales by 2 / kSize, and y by the negative because screen
    // rows count downwards. The translation puts x = 0 at -1, moved right by 0.375 of a pixel.
    EXPECT_FLOAT_EQ(projection[0], 2.0f / kSize);
    EXPECT_FLOAT_EQ(projection[5], -2.0f / kSize);
    EXPECT_FLOAT_EQ(projection[12], 0.375f * 2.0f / kSize - 1.0f);
    driver->leave2DMode();
    EXPECT_EQ(driver->getRenderMode(), 2);
    EXPECT_FALSE(driver->hasOption(EDO_BATCH_2D));
    EXPECT_EQ(driver->getTransform(ETS_VIEW)[12], 5.0f);
    // The projection was the identity before, so its first element returns to 1. It is fetched
    // again rather than read through the reference taken in 2D mode.
    EXPECT_EQ(driver->getTransform(ETS_PROJECTION)[0], 1.0f);
}

TEST_F(GLDriver, ScreenRectanglesBecomeGLWindowCoordinates) {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(
        driver->screenToDeviceRect(core::rect<int32_t>(2, 4, 12, 9), x, y, w, h, false, false));
    EXPECT_EQ(x, 2);
    // GL measures from the bottom to the rectangle's lower edge: top 4 plus height 5 leaves kSize
    // - 9.
    EXPECT_EQ(y, kSize - 4 - 5);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 5);
    // A rectangle of no width is refused unless the first flag is set, as in the call that
    // follows.
    EXPECT_FALSE(
        driver->screenToDeviceRect(core::rect<int32_t>(0, 0, 0, 10), x, y, w, h, false, false));
    EXPECT_TRUE(
        driver->screenToDeviceRect(core::rect<int32_t>(0, 0, 0, 10), x, y, w, h, true, false));
}

// A screen framebuffer that stands alone, for the orientation mapping.
class CBareFramebuffer : public IVideoDriver::IFramebuffer {
public:
    // Built with no driver, so the mapping can be tested without a GL context; bind and unbind
    // have nothing to do.
    CBareFramebuffer(int32_t w, int32_t h) : IFramebuffer(nullptr, {w, h}) {}
    // Only the quarter turns: setOrientation also moves the logical screen.
    void turn(int32_t orientation) { orientation_ = orientation; }
    void bind() override {}
    void unbind(bool, IRenderTarget*) override {}
};

TEST(ScreenFramebuffer, OrientationsMapBothWays) {
    Ref<CBareFramebuffer> screen(new CBareFramebuffer(480, 320));
    core::rect<int32_t> r(10, 20, 110, 70);
    screen->screen2Device(r);
    // With no margin, offset or turn set, the mapping must leave the rectangle alone.
    EXPECT_EQ(r, core::rect<int32_t>(10, 20, 110, 70));
    screen->setMargin({8, 4});
    screen->setOffset({2, 1});
    // Goes through the four quarter turns and maps there and back. The corners must also come out
    // in order, since a turn moves a different corner to the upper left.
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
        screen->turn(orientation);
        core::rect<int32_t> mapped(10, 20, 110, 70);
        screen->screen2Device(mapped);
        EXPECT_LE(mapped.upperLeftCorner.x, mapped.lowerRightCorner.x) << orientation;
        EXPECT_LE(mapped.upperLeftCorner.y, mapped.lowerRightCorner.y) << orientation;
        screen->device2Screen(mapped);
        EXPECT_EQ(mapped, core::rect<int32_t>(10, 20, 110, 70)) << orientation;
    }
    screen->turn(1);
    // By hand: x' runs from 0 + 1 to 20 + 1. The turned width W' is 480 plus the margin of 8, so
    // y' runs from 488 - (10 + 2) = 476 to 488 - (0 + 2) = 486.
    core::rect<int32_t> turned(0, 0, 10, 20);
    screen->screen2Device(turned);
    // A quarter turn: x' = y + offset, y' = W' - (x + offset).
    EXPECT_EQ(turned, core::rect<int32_t>(1, 488 - 12, 21, 488 - 2));
}

}  // namespace
}  // namespace vertix::video
