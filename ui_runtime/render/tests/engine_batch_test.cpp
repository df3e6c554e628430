// The engine render handler's batcher over a driver that records its draws:
// what ends a batch, how strips join, line widths, the bitmap wrap modes,
// transparent fills, mask depths, meshes larger than the first buffers, and
// the material slots blend modes choose, and the vertices a mesh keeps
// between draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/render/engine_batch.h"
#include "ui/render/engine_render_handler.h"
#include "ui/render/glyph_mesh_set.h"
#include "ui/script/host.h"
#include "ui/script/image.h"
#include "vertix/core/const_string.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/vertex_streams.h"

namespace swf {
namespace {

// One engine draw as the batcher issued it, with the vertices it covered.
struct RecordedDraw {
    uint32_t primitive = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    std::vector<uint16_t> indices;
    // Starts at vertex 0 of the stream, not at firstVertex, so the values in indices can be used
    // on it directly.
    std::vector<UiVertex> vertices;
    float lineWidth = 0;
};

// Issues nothing to a device. Each draw is copied out while the call runs, so a record stays as it
// was however the batcher refills its buffers for later batches.
class RecordingDriver : public vertix::video::CNullDriver {
public:
    RecordingDriver() : CNullDriver(nullptr, 256, 256) {}
    void drawVertexPrimitiveList(vertix::video::CVertexStreams* streams,
                                 const vertix::video::CPrimitiveStream& p, uint32_t) override {
        RecordedDraw d;
        d.primitive = p.getPrimitiveType();
        d.indexCount = p.getIndexCount();
        d.firstVertex = p.getFirstVertex();
        d.vertexCount = p.getVertexCount();
        // The width is not part of the primitive stream, so it is read from the driver's render
        // state as it stands at the moment of the draw.
        d.lineWidth = getRenderState().lineWidth;
        // A draw with no index buffer, or with one that has no client memory, leaves indices empty
        // instead of failing.
        if (p.getIndexBuffer() != nullptr && p.getIndexBuffer()->getClientData() != nullptr) {
            const auto* all = static_cast<const uint16_t*>(p.getIndexBuffer()->getClientData());
            // The index offset counts bytes and an index takes two: an offset of 12 starts the
            // copy at the seventh index.
            const uint16_t* first = all + p.getIndexOffset() / 2;
            d.indices.assign(first, first + d.indexCount);
        }
        const vertix::video::IBuffer* vb = streams->getStream(0).buffer.get();
        if (vb != nullptr && vb->getClientData() != nullptr) {
            const auto* all = static_cast<const UiVertex*>(vb->getClientData());
            // Copies from the start of the stream up to the end of this draw's range, so vertices
            // left by earlier meshes in the buffer can come first.
            d.vertices.assign(all, all + p.getEndVertex());
        }
        draws.push_back(std::move(d));
    }
    std::vector<RecordedDraw> draws;
};

// Keeps what the code under test logs, so tests can count and read the lines. Tests that do so
// clear it first, to leave out whatever was logged while setting up.
class LogCapture : public HostInterface {
public:
    void logLine(int32_t, const char* line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// A renderer with the named techniques (one empty pass each) for slots.
vertix::Ref<vertix::video::CMaterialRenderer> makeRenderer(std::vector<std::string> names) {
    // Sized before names is moved away below. Technique i answers to names[i], which is why tests
    // can expect "multiply" at index 1 of their own list.
    std::vector<vertix::video::STechnique> techniques(names.size());
    for (auto& t : techniques) {
        t.passes.resize(1);
    }
    vertix::Ref<vertix::video::CMaterialRenderer> r(
        new vertix::video::CMaterialRenderer(std::move(techniques), {}, nullptr));
    r->setTechniqueNames(std::move(names));
    return r;
}

// Each test starts inside an open 256 by 256 pass with only slot 0 given a material. The last test
// of the fixture also calls SetUp and TearDown by hand, so both have to work more than once on the
// same object.
class EngineBatchTest : public testing::Test {
protected:
    void SetUp() override {
        // The engine's name pool, as the device sets it up.
        vertix::core::SConstString::TPool::initHeap();
        // The log target is in place before the handler is built, so lines logged during
        // construction reach host_ too.
        setHostInterface(&host_);
        driver_ = vertix::Ref<RecordingDriver>(new RecordingDriver());
        RenderConfig config;
        config.driver = driver_.get();
        config.host = &host_;
        handler_ = std::make_unique<EngineRenderHandler>(config);
        // No effects file here: slot 0 gets a material of its own so that
        // batches are drawn.
        handler_->batch().configureSlot(makeRenderer({"default"}).get(), 0, "default");
        // The pixel size and the unit range are both 256, so one unit is one pixel and vertex
        // positions can be compared with plain numbers.
        handler_->beginDisplay(0, 0, 0, 256, 256, 0, 256, 0, 256);
        // Drops anything recorded so far, so that tests count their own draws from zero.
        driver_->draws.clear();
    }
    void TearDown() override {
        // The handler goes first: it was configured with a plain pointer to the driver, which is
        // released on the next line, and with host_.
        handler_.reset();
        driver_ = nullptr;
        setHostInterface(nullptr);
    }

    // An RGBA bitmap of the handler with a texture.
    RefPtr<BitmapInfo> bitmap(int32_t w, int32_t h) {
        ImageRgba* image = ImageRgba::create(w, h);
        BitmapDescriptor d;
        d.kind = BitmapDescriptor::kRgba;
        // The bitmap's own size and its image's size are kept equal, so texture coordinates can be
        // worked out from w and h alone.
        d.width = d.imageWidth = w;
        d.height = d.imageHeight = h;
        d.image = image;
        d.label = "test";
        return RefPtr<BitmapInfo>(handler_->createBitmapInfo(d));
    }

    // The corners come in strip order: (0, 0), (10, 0), (0, 10), (10, 10). With null indices and a
    // count of 0 the four are taken in order as a strip; as a triangle list the caller passes
    // indices that pick the two triangles.
    void drawSquare(uint8_t kind, const uint16_t* indices, uint16_t indexCount) {
        static const float kSquare[] = {0, 0, 10, 0, 0, 10, 10, 10};
        DrawPrimitive p;
        p.kind = kind;
        p.coords = kSquare;
        p.vertexCount = 4;
        p.indices = indices;
        p.indexCount = indexCount;
        handler_->drawPrimitive(p);
    }
    void drawLine(float x1) {
        // An array on the stack is enough because a line strip reaches the driver within
        // drawPrimitive; LineWidthFollowsTheMatrixScale reads its draw without a flush.
        const float line[] = {0, 0, x1, 0};
        DrawPrimitive p;
        p.kind = DrawPrimitive::kLineStrip;
        p.coords = line;
        p.vertexCount = 2;
        handler_->drawPrimitive(p);
    }

    LogCapture host_;
    vertix::Ref<RecordingDriver> driver_;
    std::unique_ptr<EngineRenderHandler> handler_;
};

// The two triangles share the edge between corners 1 and 2, so this list covers the same square as
// the four corners drawn as a strip.
constexpr uint16_t kBatchQuadIndices[] = {0, 1, 2, 1, 2, 3};

TEST_F(EngineBatchTest, StripsInARowJoinInOneDrawThroughDegenerates) {
    handler_->setFillColor(0, 0xFF0000FFu);
    for (int i = 0; i < 3; ++i) {
        drawSquare(DrawPrimitive::kTriangleStrip, nullptr, 0);
    }
    handler_->flush();
    ASSERT_EQ(driver_->draws.size(), 1u);
    const RecordedDraw& d = driver_->draws[0];
    // The type numbers are the driver's: the draws in these tests show 4 for strips, 6 for
    // triangle lists and 1 for line strips.
    EXPECT_EQ(d.primitive, 4u);
    // 4 + 1 for the first strip, 1 + 4 + 1 for each following one.
    EXPECT_EQ(d.vertexCount, 17u);
    // Joining copies vertices instead of reusing indices, so both counts are 5 + 6 + 6 = 17.
    EXPECT_EQ(d.indexCount, 17u);
    // The second strip starts by repeating the first's last vertex and its
    // own first one.
    ASSERT_EQ(d.vertices.size(), 17u);
    // Vertex 4 repeats corner (10, 10) of the first square; 5 and 6 are both corner (0, 0) of the
    // second. The triangles across the join have no area. Each following strip adds six vertices,
    // so the real corners start at 0, 6 and 12, all even, and every square keeps the same winding.
    EXPECT_EQ(d.vertices[4].x, d.vertices[3].x);
    EXPECT_EQ(d.vertices[5].x, d.vertices[6].x);
    EXPECT_EQ(d.vertices[5].y, d.vertices[6].y);
}

TEST_F(EngineBatchTest, LineStripsAreDrawnAloneBetweenMeshes) {
    handler_->setFillColor(0, 0xFF00FF00u);
    handler_->setLineColor(0xFFFFFFFFu);
    handler_->setLineWidth(1);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    drawLine(10);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    handler_->flush();
    // The two squares have the same state but may not merge: the line lies between them in
    // painting order, so it ends the first batch and the second square starts another.
    ASSERT_EQ(driver_->draws.size(), 3u);
    EXPECT_EQ(driver_->draws[0].primitive, 6u);
    EXPECT_EQ(driver_->draws[1].primitive, 1u);
    // Two vertices and no more: a line strip gets none of the repeated vertices used to join
    // triangle strips.
    EXPECT_EQ(driver_->draws[1].vertexCount, 2u);
    EXPECT_EQ(driver_->draws[2].primitive, 6u);
}

TEST_F(EngineBatchTest, LineWidthFollowsTheMatrixScale) {
    Matrix m;
    // Only x is scaled; y stays at 1. The expected width of 1.5 is the mean of the two scales, (2
    // + 1) / 2, times the line width of 1.
    m.m00 = 2;
    handler_->setMatrix(m);
    handler_->setLineColor(0xFFFFFFFFu);
    handler_->setLineWidth(1);
    drawLine(10);
    EXPECT_FLOAT_EQ(handler_->batch().lineWidth, 1.5f);
    ASSERT_EQ(driver_->draws.size(), 1u);
    EXPECT_FLOAT_EQ(driver_->draws[0].lineWidth, 1.5f);
    // The matrix is applied before the vertex is stored: x is 10 * 2 = 20 in the buffer itself.
    EXPECT_FLOAT_EQ(driver_->draws[0].vertices[1].x, 20.0f);
}

TEST_F(EngineBatchTest, BitmapWrapModes) {
    struct Case {
        int32_t clamp;
        bool viaDrawBitmap;
        uint32_t wrap;
    };
    // drawBitmap takes no clamp argument, so its two rows expect the same mode; for a fill, the
    // clamp flag alone decides between 0 and 2.
    const Case cases[] = {{0, false, 0}, {1, false, 2}, {0, true, 1}, {1, true, 1}};
    for (const Case& c : cases) {
        // A new bitmap for each case, so a wrap mode left on the texture by the case before cannot
        // make this one pass.
        RefPtr<BitmapInfo> b = bitmap(4, 4);
        if (c.viaDrawBitmap) {
            handler_->drawBitmap(Matrix(), b.get(), Rect{0, 4, 0, 4}, Rect{0, 1, 0, 1},
                                 0xFFFFFFFFu);
        } else {
            handler_->setFillBitmap(0, b.get(), Matrix(), c.clamp);
            drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
        }
        vertix::video::ITexture* texture = b->getTexture();
        ASSERT_NE(texture, nullptr);
        // Read before the flush: the mode is already on the texture once the primitive has been
        // taken in, and on all three axes.
        for (uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(texture->getWrap(axis), c.wrap)
                << "clamp " << c.clamp << " drawBitmap " << c.viaDrawBitmap << " axis " << axis;
        }
        // getTexture hands out a reference that the caller has to give back.
        texture->drop();
        // Draws the pending square while b is still held; it is released at the end of this turn
        // of the loop.
        handler_->flush();
    }
}

TEST_F(EngineBatchTest, BitmapFillMapsThroughItsMatrixIntoTextureUnits) {
    RefPtr<BitmapInfo> b = bitmap(20, 10);
    Matrix toBitmap;
    toBitmap.m00 = 2;  // shape units to bitmap pixels
    handler_->setFillBitmap(0, b.get(), toBitmap, 1);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    handler_->flush();
    ASSERT_EQ(driver_->draws.size(), 1u);
    const UiVertex& corner = driver_->draws[0].vertices[3];  // (10, 10)
    // The corner's x of 10 becomes bitmap pixel 20, divided by the width of 20; its y stays 10 and
    // is divided by the height of 10. Both give 1.
    EXPECT_FLOAT_EQ(corner.u, 1.0f);
    EXPECT_FLOAT_EQ(corner.v, 1.0f);
    // White leaves the texture's colours as they are: a bitmap fill does not take a colour from an
    // earlier solid fill.
    EXPECT_EQ(corner.color, 0xFFFFFFFFu);
}

TEST_F(EngineBatchTest, TransparentFillsMakeNoVerticesAndNoFlush) {
    handler_->setFillColor(0, 0xFF0000FFu);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    // The top byte is the alpha: this is the same colour as before with an alpha of 0.
    handler_->setFillColor(0, 0x000000FFu);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    ColorTransform invisible;
    // The second way to become invisible: the fill itself is opaque, but the transform multiplies
    // its alpha by 0.
    invisible.aMul = 0;
    handler_->setColorTransform(invisible);
    handler_->setFillColor(0, 0xFFFFFFFFu);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    EXPECT_TRUE(driver_->draws.empty());
    // Four vertices are the first square alone, still waiting in its batch; storing the invisible
    // ones as well would give 12.
    EXPECT_EQ(handler_->batch().items[0].vertexCount, 4);
}

TEST_F(EngineBatchTest, NestedMasksRaiseTheDepthAndStopKeepsIt) {
    handler_->startMaskWrite();
    // Mask shapes are drawn through slot 25 whatever the blend mode; startMaskTest goes back to
    // the slot of the mode, here 0.
    EXPECT_EQ(handler_->batch().currentSlot, 25);
    EXPECT_EQ(handler_->batch().maskMode, EngineBatch::kMaskWrite);
    handler_->startMaskTest();
    EXPECT_EQ(handler_->batch().currentSlot, 0);
    EXPECT_EQ(handler_->batch().maskReference, 1);
    handler_->startMaskWrite();
    EXPECT_EQ(handler_->maskLevel(), 2);
    // Each level adds 0.001, so the second mask lies at 0.002.
    EXPECT_FLOAT_EQ(handler_->maskDepth(), 0.002f);
    handler_->startMaskTest();
    handler_->setFillColor(0, 0xFFFFFFFFu);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    handler_->stopMask();
    // Only the level goes down. The depth stays at that of the deepest mask so far, until the next
    // beginDisplay puts it back to 0.
    EXPECT_EQ(handler_->maskLevel(), 1);
    EXPECT_FLOAT_EQ(handler_->maskDepth(), 0.002f);
    EXPECT_EQ(handler_->batch().maskMode, EngineBatch::kMaskNone);
    // No flush was called here: stopMask itself issues the waiting square, which has to be drawn
    // while the mask test still applies.
    ASSERT_EQ(driver_->draws.size(), 1u);
    EXPECT_FLOAT_EQ(driver_->draws[0].vertices[0].z, 0.002f);
    // A new pass starts from depth 0.
    handler_->beginDisplay(0, 0, 0, 256, 256, 0, 256, 0, 256);
    EXPECT_EQ(handler_->maskLevel(), 0);
    EXPECT_EQ(handler_->maskDepth(), 0.0f);
}

// A mesh larger than the first buffers, meshes the 16-bit indices cannot
// address, and an index past its mesh.
TEST_F(EngineBatchTest, LargeMeshesFitOrSplitAndBadIndicesAreRefused) {
    handler_->setFillColor(0, 0xFFFFFFFFu);
    // 65535 is the largest count the 16-bit vertexCount can hold; each vertex takes two floats.
    // The values do not matter, only the counts are checked.
    std::vector<float> coords(2 * 65535);
    for (size_t i = 0; i < coords.size(); ++i) {
        coords[i] = static_cast<float>(i % 97);
    }
    std::vector<uint16_t> indices(3000);
    for (uint16_t i = 0; i < 3000; ++i) {
        indices[i] = i;
    }
    DrawPrimitive mesh;
    mesh.kind = DrawPrimitive::kTriangleList;
    mesh.coords = coords.data();
    mesh.vertexCount = 3000;
    mesh.indices = indices.data();
    mesh.indexCount = 3000;
    handler_->drawPrimitive(mesh);
    handler_->flush();
    ASSERT_EQ(driver_->draws.size(), 1u);
    EXPECT_EQ(driver_->draws[0].vertexCount, 3000u);
    EXPECT_GE(handler_->batch().vertexCapacity, 3000);

    // The longest strip a primitive can carry is split where indices end.
    driver_->draws.clear();
    // A triangle list without indices despite its name: every three vertices make a triangle, so
    // 65535 vertices are 21845 whole triangles.
    DrawPrimitive strip;
    strip.kind = DrawPrimitive::kTriangleList;
    strip.coords = coords.data();
    strip.vertexCount = 65535;
    handler_->drawPrimitive(strip);
    handler_->flush();
    ASSERT_EQ(driver_->draws.size(), 2u);
    uint32_t total = 0;
    for (const RecordedDraw& d : driver_->draws) {
        // The split has to fall between triangles; a remainder here would mean one was cut in two.
        EXPECT_EQ(d.indexCount % 3, 0u);
        for (uint16_t index : d.indices) {
            EXPECT_LT(index, d.firstVertex + d.vertexCount);
        }
        total += d.indexCount;
    }
    // Together with the whole triangles above, the total shows that the split neither drops nor
    // repeats an index.
    EXPECT_EQ(total, 65535u);

    driver_->draws.clear();
    host_.lines.clear();
    // Index 7 lies outside the square's four vertices. The whole mesh is refused, including the
    // valid indices 0 and 1, and one line is logged.
    const uint16_t bad[] = {0, 1, 7};
    drawSquare(DrawPrimitive::kTriangleList, bad, 3);
    handler_->flush();
    EXPECT_TRUE(driver_->draws.empty());
    ASSERT_EQ(host_.lines.size(), 1u);
    EXPECT_NE(host_.lines[0].find("past its 4 vertices"), std::string::npos);
}

// Indices are rebased into the shared buffer several at a time: meshes and
// strips of every length around the group size, one after another in one
// batch, must come out exactly as rebasing them one by one would.
TEST_F(EngineBatchTest, RebasedIndicesMatchOneByOneForEveryLength) {
    handler_->setFillColor(0, 0xFFFFFFFFu);
    // 64 vertices are more than enough: the longest mesh below uses 11 + 2 = 13.
    std::vector<float> coords(2 * 64);
    for (size_t i = 0; i < coords.size(); ++i) {
        coords[i] = static_cast<float>(i);
    }
    std::vector<uint16_t> expected;
    int32_t base = 0;
    for (uint16_t n = 1; n <= 11; ++n) {
        std::vector<uint16_t> indices(n);
        for (uint16_t i = 0; i < n; ++i) {
            // Gives a shuffled order that stays below the mesh's n + 2 vertices: for n = 3 the
            // indices are 3, 0, 2. Plain ascending indices would not tell adding the base from
            // simply counting up.
            indices[i] = static_cast<uint16_t>((i * 7 + n) % (n + 2));
        }
        DrawPrimitive mesh;
        mesh.kind = DrawPrimitive::kTriangleList;
        mesh.coords = coords.data();
        mesh.vertexCount = static_cast<uint16_t>(n + 2);
        mesh.indices = indices.data();
        // Most of these counts are not whole triangles. That is intended, as only the index values
        // are compared.
        mesh.indexCount = n;
        handler_->drawPrimitive(mesh);
        for (uint16_t index : indices) {
            // base is the number of vertices placed by the meshes before: 0, 3 and 7 for the first
            // three. The third mesh's 3, 0, 2 therefore become 10, 7, 9.
            expected.push_back(static_cast<uint16_t>(index + base));
        }
        base += n + 2;
    }
    handler_->flush();
    // One draw is a condition of the comparison: a batch ended midway would start its numbering
    // again and the running base would no longer hold.
    ASSERT_EQ(driver_->draws.size(), 1u);
    EXPECT_EQ(driver_->draws[0].indices, expected);

    // Runs number their vertices in order from where they start.
    driver_->draws.clear();
    expected.clear();
    // The flush above ended the batch, so numbering starts again at 0. With lengths 1 to 11 the
    // result is 0 to 65 without a gap.
    base = 0;
    for (uint16_t n = 1; n <= 11; ++n) {
        DrawPrimitive strip;
        strip.kind = DrawPrimitive::kTriangleList;
        strip.coords = coords.data();
        strip.vertexCount = n;
        handler_->drawPrimitive(strip);
        for (uint16_t i = 0; i < n; ++i) {
            expected.push_back(static_cast<uint16_t>(base + i));
        }
        base += n;
    }
    handler_->flush();
    ASSERT_EQ(driver_->draws.size(), 1u);
    EXPECT_EQ(driver_->draws[0].indices, expected);
}

// A solid fill set again with the same colour keeps its style; a new colour
// transform, colour or a bitmap fill in between makes it anew.
TEST_F(EngineBatchTest, SolidFillFollowsEveryChangeOfItsInputs) {
    handler_->setFillColor(0, 0xFF204080u);
    EXPECT_EQ(handler_->paintStyle(0).color, 0xFF204080u);
    ColorTransform half;
    half.rMul = half.gMul = half.bMul = 0.5f;
    half.rAdd = 300;  // clamped to 255 in the style
    handler_->setColorTransform(half);
    // The same colour as before on purpose: remembering the colour alone would keep the old style,
    // although the transform has changed.
    handler_->setFillColor(0, 0xFF204080u);
    // Red is the lowest byte: 0x80 halves to 0x40, and adding 300 takes it to the limit of 0xFF.
    // Green 0x40 becomes 0x20 and blue 0x20 becomes 0x10.
    EXPECT_EQ(handler_->paintStyle(0).color, 0xFF1020FFu);
    EXPECT_TRUE(handler_->paintStyle(0).hasAdditive);
    EXPECT_EQ(handler_->paintStyle(0).colorTransform.rAdd, 255.0f);
    handler_->setFillColor(0, 0xFF000000u);
    EXPECT_EQ(handler_->paintStyle(0).color, 0xFF0000FFu);
    RefPtr<BitmapInfo> b = bitmap(4, 4);
    Matrix toBitmap;
    toBitmap.m00 = 3;
    handler_->setFillBitmap(0, b.get(), toBitmap, 1);
    EXPECT_EQ(handler_->paintStyle(0).mode, PaintStyle::kBitmapClamp);
    // Again the colour set last, but the bitmap fill in between replaced the mode and the matrix.
    // Both have to be made anew, so m00 returns from 3 to 1.
    handler_->setFillColor(0, 0xFF000000u);
    EXPECT_EQ(handler_->paintStyle(0).mode, PaintStyle::kSolid);
    EXPECT_EQ(handler_->paintStyle(0).bitmapMatrix.m00, 1.0f);
    EXPECT_EQ(handler_->paintStyle(0).color, 0xFF0000FFu);
    // A line colour changes the line style the fill memo of style 2 knew.
    handler_->setColorTransform(ColorTransform());
    handler_->setFillColor(2, 0xFF00FF00u);
    handler_->setLineColor(0xFFFF0000u);
    handler_->setFillColor(2, 0xFF00FF00u);
    // Would read 0xFFFF0000, the line's colour, if the repeated fill colour were taken as
    // unchanged.
    EXPECT_EQ(handler_->paintStyle(2).color, 0xFF00FF00u);
}

TEST_F(EngineBatchTest, BlendModesChooseSlotsAndMissingTechniquesAreLoggedPerSlot) {
    EngineBatch& batch = handler_->batch();
    host_.lines.clear();
    // The position in this list is the technique's index: "default" 0, "multiply" 1,
    // "default-split" 2. There is no "overlay" and no "multiply-split", for the two fallbacks
    // below.
    auto renderer = makeRenderer({"default", "multiply", "default-split"});
    for (int32_t slot : {0, 3, 13, 25}) {
        batch.configureSlot(renderer.get(), slot,
                            slot == 3    ? "multiply"
                            : slot == 13 ? "overlay"
                                         : "default");
    }
    // Only the missing "overlay" is logged; the absent "multiply-split" passes silently.
    ASSERT_EQ(host_.lines.size(), 1u);
    EXPECT_EQ(host_.lines[0], "unsupported blend mode technique: overlay\n");
    EXPECT_EQ(batch.slots[3].technique, 1);
    EXPECT_EQ(batch.slots[0].splitTechnique, 2);
    // Without a split technique of its own, the slot uses its plain one, 1, for split textures as
    // well. Slot 13, whose plain technique is missing, falls back to index 0.
    EXPECT_EQ(batch.slots[3].splitTechnique, 1);
    EXPECT_EQ(batch.slots[13].technique, 0);

    struct Case {
        int32_t mode;
        int32_t slot;
        const vertix::video::CMaterial* material;
    };
    // Mode 5 selects slot 5, which has no material, so drawing borrows that of slot 0 while
    // currentSlot stays 5. Mode 99 is out of range and selects slot 0 itself.
    const Case cases[] = {{5, 5, batch.slots[0].material.get()},
                          {3, 3, batch.slots[3].material.get()},
                          {0, 0, batch.slots[0].material.get()},
                          {99, 0, batch.slots[0].material.get()}};
    for (const Case& c : cases) {
        handler_->setBlendMode(c.mode);
        EXPECT_EQ(batch.currentSlot, c.slot) << c.mode;
        EXPECT_EQ(batch.drawingSlot().material.get(), c.material) << c.mode;
    }
    handler_->startMaskWrite();
    // While a mask is being written, a new blend mode must not take the drawing away from the mask
    // slot.
    handler_->setBlendMode(3);
    EXPECT_EQ(batch.currentSlot, 25);
}

// A texture loaded as colour and alpha parts draws with the "-split"
// technique, which takes over the render states of the plain one.
TEST_F(EngineBatchTest, SeparateAlphaTexturesSwitchToTheSplitTechnique) {
    EngineBatch& batch = handler_->batch();
    batch.configureSlot(makeRenderer({"default", "default-split"}).get(), 0, "default");
    RefPtr<BitmapInfo> colour = bitmap(4, 4);
    RefPtr<BitmapInfo> alpha = bitmap(4, 4);
    // Nothing has been drawn with these bitmaps yet, so their textures are made here before
    // getTexture asks for them.
    colour->realize();
    alpha->realize();
    vertix::video::ITexture* texture = colour->getTexture();
    vertix::video::ITexture* alphaPart = alpha->getTexture();
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(alphaPart, nullptr);
    ASSERT_TRUE(texture->setAlphaTexture(alphaPart, 0));
    handler_->setFillBitmap(0, colour.get(), Matrix(), 1);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    handler_->flush();
    vertix::video::CMaterial* material = batch.slots[0].material.get();
    EXPECT_EQ(material->getTechniqueIndex(), 1);
    // makeRenderer gives both techniques empty passes, so blending found here on the split one was
    // carried over from the slot's plain technique.
    EXPECT_TRUE(material->getPass(0)->renderState.getBlend());
    handler_->setFillColor(0, 0xFFFFFFFFu);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    handler_->flush();
    // The switch is made for each batch: a solid fill goes back to the plain technique, which also
    // keeps the two squares in separate draws.
    EXPECT_EQ(material->getTechniqueIndex(), 0);
    EXPECT_EQ(driver_->draws.size(), 2u);
    // Unlinks the alpha part first, then gives back the two references taken by getTexture.
    texture->setAlphaTexture(nullptr, 0);
    texture->drop();
    alphaPart->drop();
}

// Normal drawing into a target of its own uses slot 15 (the target's
// technique), which ends the batch drawn on the screen. Every mode drawn as
// normal does so.
TEST_F(EngineBatchTest, NormalBlendInsideATargetUsesItsOwnSlot) {
    handler_->setFillColor(0, 0xFFFFFFFFu);
    handler_->setBlendMode(0);
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    vertix::Ref<vertix::video::IRenderTarget> target(new vertix::video::CNullFramebuffer(
        driver_.get(), vertix::core::dimension2d<int32_t>(16, 16)));
    driver_->pushRenderTarget(target.get());
    // The target was pushed after mode 0 had been set, so the slot is chosen again on each call,
    // even for the final 0 that repeats the screen's mode.
    for (int32_t mode : {1, 2, 5, 14, 0}) {
        handler_->setBlendMode(mode);
        EXPECT_EQ(handler_->batch().currentSlot, 15) << mode;
    }
    drawSquare(DrawPrimitive::kTriangleList, kBatchQuadIndices, 6);
    // Flushed before the target is popped, or the waiting square would be drawn on the screen
    // instead.
    handler_->flush();
    driver_->popRenderTarget();
    EXPECT_EQ(driver_->draws.size(), 2u);
}

// Quads of one page and colour share an item; the set is moved to whole
// pixels and coloured once, and drawn as one batch per page.
TEST_F(EngineBatchTest, GlyphMeshSetsMergeQuadsAndDrawOnWholePixels) {
    RefPtr<BitmapInfo> page = bitmap(8, 8);
    RefPtr<BitmapInfo> other = bitmap(8, 8);
    GlyphMeshSet set;
    set.init(2);
    const float quad[] = {0, 0, 4, 0, 0, 4, 4, 4};
    const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    ASSERT_TRUE(set.addQuads(page.get(), quad, uv, 4, 0xFF0000FFu, kBatchQuadIndices, 6));
    ASSERT_TRUE(set.addQuads(page.get(), quad, uv, 4, 0xFF0000FFu, kBatchQuadIndices, 6));
    ASSERT_TRUE(set.addQuads(other.get(), quad, uv, 4, 0xFF0000FFu, kBatchQuadIndices, 6));
    // Index 4 is one past the quad's four vertices. The call returns false and adds no item, as
    // the counts below show.
    const uint16_t bad[] = {0, 1, 4};
    EXPECT_FALSE(set.addQuads(page.get(), quad, uv, 4, 0xFF0000FFu, bad, 3));
    ASSERT_EQ(set.items.size(), 2u);
    EXPECT_EQ(set.items[0].vertexCount, 8);
    EXPECT_EQ(set.indices[6], 4);   // the second quad's first index, moved past the first
    EXPECT_EQ(set.indices[12], 0);  // a new item starts again from 0

    BitmapInfo* pages[] = {page.get(), other.get()};
    EXPECT_FALSE(set.isCurrent(pages, 2, nullptr));
    // A set that has just been filled is still marked for rebuilding; it counts as current only
    // once this is cleared and the pages match in number and order.
    set.rebuild = 0;
    EXPECT_TRUE(set.isCurrent(pages, 2, nullptr));
    BitmapInfo* swapped[] = {other.get(), page.get()};
    EXPECT_FALSE(set.isCurrent(swapped, 2, nullptr));

    set.matrix.m02 = 10.4f;
    set.matrix.m12 = 3.6f;
    set.colorTransform.rMul = 0.5f;
    handler_->drawGlyphMeshSet(set, nullptr);
    handler_->flush();
    ASSERT_EQ(driver_->draws.size(), 2u);
    // Vertex 5 is the second quad's corner (4, 0). The offsets 10.4 and 3.6 round to 10 and 4,
    // giving (14, 4). Red 0xFF halves to 127.5 and is cut to 0x7F. The set's own vertices are
    // changed, not a copy.
    const UiVertex& v = set.vertices[5];
    EXPECT_FLOAT_EQ(v.x, 14.0f);
    EXPECT_FLOAT_EQ(v.y, 4.0f);
    EXPECT_EQ(v.color, 0xFF00007Fu);
    EXPECT_EQ(driver_->draws[0].indexCount, 12u);
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// A BitmapData batch opens a pass on the screen and another inside the
// picture's target: each end must put back what its own begin found, or the
// screen keeps the picture's camera and viewport for everything after it.
TEST_F(EngineBatchTest, NestedPassesEachRestoreTheirOwnDriverState) {
    // Closes the pass opened by SetUp, so that the next beginDisplay is the outermost and finds
    // the game's matrices.
    handler_->endDisplay();
    vertix::core::CMatrix4<float> game;
    game[0] = 3;
    game[14] = 7;
    driver_->setTransform(vertix::video::ETS_PROJECTION, game, 0);
    driver_->setTransform(vertix::video::ETS_VIEW, game, 0);
    handler_->beginDisplay(0, 0, 0, 24, 24, 0, 24, 0, 24);
    // Held as a copy, because the inner pass sets a view of its own before the comparison.
    const vertix::core::CMatrix4<float> outerPass = driver_->getTransform(vertix::video::ETS_VIEW);
    handler_->beginDisplay(0, 0, 0, 16, 8, 0, 16, 0, 8);
    handler_->endDisplay();
    EXPECT_EQ(driver_->getTransform(vertix::video::ETS_VIEW), outerPass);
    handler_->endDisplay();
    EXPECT_EQ(driver_->getTransform(vertix::video::ETS_PROJECTION), game);
    EXPECT_EQ(driver_->getTransform(vertix::video::ETS_VIEW), game);
    // An end with no pass under way changes nothing.
    handler_->endDisplay();
    EXPECT_EQ(driver_->getTransform(vertix::video::ETS_VIEW), game);
    // Leaves a pass open, as SetUp did, for TearDown to find the usual state.
    handler_->beginDisplay(0, 0, 0, 256, 256, 0, 256, 0, 256);
}

// A mesh that keeps its vertices between draws must hand the batch what it
// would place afresh, whatever of its placing changed in between.
TEST_F(EngineBatchTest, KeptMeshVerticesAreRemadeWhenWhatPlacedThemChanges) {
    // Static because the default members of the local struct below refer to kSquare and edges, and
    // a local class cannot use automatic variables of its function.
    static const float kSquare[] = {0, 0, 10, 0, 0, 10, 10, 10};
    static const float kOtherSquare[] = {0, 0, 20, 0, 0, 20, 20, 20};
    static const uint8_t kEdges[] = {1, 0, 1, 0};
    static const uint8_t kOtherEdges[] = {0, 1, 0, 1};
    static const EdgeAlphaRecord edges{kEdges, 0};
    static const EdgeAlphaRecord otherEdges{kOtherEdges, 0};
    RefPtr<BitmapInfo> b = bitmap(8, 8);
    Matrix scaled;
    scaled.m00 = 2;
    scaled.m12 = 3;
    const struct {
        const char* name;
        std::function<void()> change;
        const float* coords = kSquare;
        const EdgeAlphaRecord* fringe = &edges;
    } cases[] = {
        {"nothing", [] {}},
        {"matrix", [&] { handler_->setMatrix(scaled); }},
        {"colour transform",
         [&] {
             // The transform enters the style when the fill is set, so the same colour is set
             // again to bring it in.
             ColorTransform half;
             half.gMul = 0.5f;
             handler_->setColorTransform(half);
             handler_->setFillColor(0, 0xFF00FF00u);
         }},
        {"fill colour", [&] { handler_->setFillColor(0, 0xFF0000FFu); }},
        {"mask depth",
         [&] {
             // Raises the mask level to 1, which changes the z stored in each vertex and nothing
             // else about its placing.
             handler_->startMaskWrite();
             handler_->startMaskTest();
         }},
        {"bitmap fill", [&] { handler_->setFillBitmap(0, b.get(), Matrix(), 1); }},
        {"bitmap matrix", [&] { handler_->setFillBitmap(0, b.get(), scaled, 1); }},
        {"coordinates", [] {}, kOtherSquare},
        {"fringe edges", [] {}, kSquare, &otherEdges},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // This case starts with the bitmap already as its fill, so that the matrix is the one
        // thing that changes; from a solid fill it would only repeat the "bitmap fill" case.
        if (std::strncmp(c.name, "bitmap matrix", 13) == 0) {
            handler_->setFillBitmap(0, b.get(), Matrix(), 1);
        } else {
            handler_->setFillColor(0, 0xFF00FF00u);
        }
        MeshVertexCache cache;
        DrawPrimitive p;
        p.coords = kSquare;
        p.vertexCount = 4;
        p.indices = kBatchQuadIndices;
        p.indexCount = 6;
        p.edgeAlpha = &edges;
        p.vertexCache = &cache;
        // The first of three draws fills the cache. The second follows the change and has to
        // notice it. The third goes without a cache and places the mesh afresh, as the reference.
        handler_->drawPrimitive(p);
        c.change();
        p.coords = c.coords;
        p.edgeAlpha = c.fringe;
        handler_->drawPrimitive(p);
        EXPECT_TRUE(cache.valid);
        p.vertexCache = nullptr;
        handler_->drawPrimitive(p);
        handler_->flush();
        ASSERT_FALSE(driver_->draws.empty());
        // A change may end the batch of the first draw, but the second and third share their
        // state, so both are in the last one.
        const std::vector<UiVertex>& v = driver_->draws.back().vertices;
        ASSERT_GE(v.size(), 8u);
        // The last four vertices are the reference and the four before them came through the
        // cache: with 12 vertices, 8 to 11 are compared with 4 to 7, byte for byte.
        for (size_t i = v.size() - 4; i < v.size(); ++i) {
            EXPECT_EQ(std::memcmp(&v[i - 4], &v[i], sizeof(UiVertex)), 0) << "vertex " << i;
        }
        TearDown();
    }
    // The loop has taken the fixture down, so it is set up once more for the TearDown that the
    // test framework runs itself.
    SetUp();
}

}  // namespace
}  // namespace swf
