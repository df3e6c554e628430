// A read-and-tessellated shape drawn by its own display code through the
// engine render handler on a real OpenGL ES context (3.0, or 2.0 in the ES 2.0
// test program), against golden pictures: a round fill of quadratic curves
// with a 1-pixel outline, upright and turned.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_render_gl_fixture.h"
#include "ui/display/generic_character.h"
#include "ui/display/shape_definition.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

class ShapeGL : public test::EngineRenderGL {
protected:
    ShapeGL() : EngineRenderGL("ui-shape-gl") {}
    void SetUp() override {
        EngineRenderGL::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        context_ = new PlayerContext(nullptr);
        setRenderHandler(handler_.get());
    }
    void TearDown() override {
        setRenderHandler(nullptr);
        if (context_.get() != nullptr) {
            context_->releaseScriptObjects();
            context_.reset();
        }
        EngineRenderGL::TearDown();
    }
    RefPtr<PlayerContext> context_;
};

// A closed path of four quadratic curves round (cx, cy) in twips, radius r,
// the control points on the square's corners.
ShapePath roundPath(float cx, float cy, float r, int32_t fill, int32_t line) {
    ShapePath p;
    p.rightFill = fill;
    p.lineStyle = line;
    p.startX = cx + r;
    p.startY = cy;
    const float k[4][4] = {{cx + r, cy + r, cx, cy + r},
                           {cx - r, cy + r, cx - r, cy},
                           {cx - r, cy - r, cx, cy - r},
                           {cx + r, cy - r, cx + r, cy}};
    for (const auto& e : k) {
        p.edges.push_back(ShapeEdge{e[0], e[1], e[2], e[3]});
    }
    return p;
}

TEST_F(ShapeGL, CurvedFillWithOutline) {
    RefPtr<ShapeDefinition> shape(new ShapeDefinition());
    shape->fillStyles().resize(1);
    shape->fillStyles()[0].color = Rgba{240, 140, 30, 255};
    shape->lineStyles().resize(1);
    shape->lineStyles()[0].color = Rgba{255, 255, 255, 255};
    shape->lineStyles()[0].pixelWidth = 1;
    // Centre (8, 8) pixels, radius 6.5 pixels.
    shape->paths().push_back(roundPath(160, 160, 130, 1, 1));
    shape->recomputeBounds();
    RefPtr<GenericCharacter> c(createGenericCharacter(context_.get(), shape.get(), nullptr, 1));
    std::vector<std::vector<uint32_t>> frames;
    Matrix upright;
    upright.m00 = upright.m11 = 1.75f;
    upright.m02 = upright.m12 = 2;
    Matrix turned;
    const float a = 0.5f;
    turned.m00 = 1.5f * std::cos(a);
    turned.m01 = -1.5f * std::sin(a);
    turned.m10 = 1.5f * std::sin(a);
    turned.m11 = 1.5f * std::cos(a);
    turned.m02 = 14;
    turned.m12 = 2;
    for (const Matrix& m : {upright, turned}) {
        c->setMatrix(m);
        frames.push_back(frame([&] { c->display(); }));
    }
    // Something was drawn in each: the centre of the round fill is orange.
    for (const auto& f : frames) {
        const uint32_t centre = f[static_cast<size_t>(16) * test::kSize + 16];
        EXPECT_GT(centre & 0xFF, 200u) << std::hex << centre;
    }
    expectGolden("shape", frames);
}

}  // namespace
}  // namespace swf
