// What the deferred lists save the engine: primitives submitted through the
// engine render handler, replayed in state order and batched, counted as
// draw calls at a driver that writes them down.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <vector>

#include "ui/render/engine_batch.h"
#include "ui/render/engine_render_handler.h"
#include "ui/script/image.h"
#include "vertix/core/const_string.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/vertex_streams.h"

namespace swf {
namespace {

namespace video = vertix::video;

// Counts the draw calls and the primitive type of each.
class DrawCountingDriver : public video::CNullDriver {
public:
    DrawCountingDriver() : CNullDriver(nullptr, 128, 128) {}
    void drawVertexPrimitiveList(video::CVertexStreams*, const video::CPrimitiveStream& p,
                                 uint32_t) override {
        primitives.push_back(p.getPrimitiveType());
    }
    std::vector<uint32_t> primitives;
};

class DeferredBatches : public testing::Test {
protected:
    void SetUp() override {
        vertix::core::SConstString::TPool::initHeap();
        driver = vertix::Ref<DrawCountingDriver>(new DrawCountingDriver());
        RenderConfig config;
        config.driver = driver.get();
        handler = std::make_unique<EngineRenderHandler>(config);
        // Without the effects file slot 0 needs a material for batches to
        // reach the driver.
        std::vector<video::STechnique> techniques(1);
        techniques[0].passes.resize(1);
        vertix::Ref<video::CMaterialRenderer> renderer(
            new video::CMaterialRenderer(std::move(techniques), {}, nullptr));
        renderer->setTechniqueNames({"default"});
        handler->batch().configureSlot(renderer.get(), 0, "default");
        handler->setClipRect(Rect{0, 128, 0, 128});
        handler->beginDisplay(0, 0, 0, 128, 128, 0, 128, 0, 128);
        for (int i = 0; i < 2; ++i) {
            ImageRgba* image = ImageRgba::create(4, 4);
            BitmapDescriptor d;
            d.kind = BitmapDescriptor::kRgba;
            d.width = d.imageWidth = d.height = d.imageHeight = 4;
            d.image = image;
            d.label = "paint";
            bitmaps[i] = handler->createBitmapInfo(d);
        }
        driver->primitives.clear();
    }
    void TearDown() override {
        bitmaps[0].reset();
        bitmaps[1].reset();
        handler.reset();
        driver = nullptr;
    }

    // A 10 x 10 square at x, painted with a bitmap (0 or 1) or, for -1, a
    // colour.
    void square(float x, int32_t bitmap, uint32_t color = 0xFF0000FFu) {
        static const uint16_t kIndices[6] = {0, 1, 2, 1, 2, 3};
        squares.push_back({x, 0, x + 10, 0, x, 10, x + 10, 10});
        DrawPrimitive p;
        p.coords = squares.back().data();
        p.indices = kIndices;
        p.vertexCount = 4;
        p.indexCount = 6;
        p.bounds = Rect{x, x + 10, 0, 10};
        handler->state.color = color;
        handler->state.paintBitmap = bitmap >= 0 ? bitmaps[bitmap].get() : nullptr;
        handler->submit(p);
    }
    size_t drawsAfterFlush() {
        handler->flushAll();
        return driver->primitives.size();
    }

    vertix::Ref<DrawCountingDriver> driver;
    std::unique_ptr<EngineRenderHandler> handler;
    RefPtr<BitmapInfo> bitmaps[2];
    // The lists keep pointers to the coordinates until they are replayed.
    std::deque<std::array<float, 8>> squares;
};

TEST_F(DeferredBatches, DifferentColoursShareOneDraw) {
    for (uint32_t i = 0; i < 5; ++i) {
        square(i * 12.0f, -1, 0xFF000000u | i);
    }
    EXPECT_EQ(drawsAfterFlush(), 1u);
    EXPECT_EQ(driver->primitives[0], 6u);  // a triangle list
}

// Alternating textures: apart, the runs of each texture are drawn together;
// overlapping, the order must stay and every change of texture costs a draw.
TEST_F(DeferredBatches, AlternatingTexturesBatchOnlyWhereNothingOverlaps) {
    for (int i = 0; i < 6; ++i) {
        square(i * 20.0f, i % 2);
    }
    EXPECT_EQ(drawsAfterFlush(), 2u);

    driver->primitives.clear();
    for (int i = 0; i < 6; ++i) {
        square(i * 5.0f, i % 2);
    }
    EXPECT_EQ(drawsAfterFlush(), 6u);
}

}  // namespace
}  // namespace swf
