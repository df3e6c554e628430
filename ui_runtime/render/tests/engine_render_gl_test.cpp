// The engine render handler on a real OpenGL ES context (3.0, or 2.0 in the
// ES 2.0 test program) with the UI effects file and shaders of the content
// folder, compiled here as the build compiles them: every fill kind, 1-pixel
// lines, each blend mode and nested masks, drawn by handing primitives and
// meshes straight to the handler, and a morph shape drawn by the display
// objects at three ratios, against golden pictures.
// VERTIX_WRITE_GOLDEN=1 writes the golden pictures anew instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine_render_gl_fixture.h"
#include "kqtools/shape_writer.h"
#include "shape_test_support.h"
#include "ui/display/generic_character.h"
#include "ui/display/morph_shape.h"
#include "ui/script_objects/player_context.h"
#include "vertix/video/material_renderer.h"

namespace swf {
namespace {

using test::EngineRenderGL;
using test::kQuadIndices;

TEST_F(EngineRenderGL, EffectsFileGivesEverySlotItsTechnique) {
    EngineBatch& batch = handler_->batch();
    const struct {
        int32_t slot;
        const char* technique;
        const char* premultiplied;  // for render targets' pictures
    } slots[] = {{0, "default", "default-premultiplied"},
                 {3, "multiply", "multiply-premultiplied"},
                 {4, "screen", "screen-premultiplied"},
                 {13, "overlay", "overlay-premultiplied"},
                 {8, "add", "add-premultiplied"},
                 {15, "target", "target-premultiplied"},
                 {23, "bitmap-mask", "bitmap-mask-premultiplied"},
                 {24, "target-copy", "target-copy"},
                 {25, "default", "default-premultiplied"},
                 {27, "default", "default"},
                 {28, "multiply", "multiply"},
                 {29, "screen", "screen"},
                 {30, "overlay", "overlay"}};
    for (const auto& s : slots) {
        const MaterialSlot& slot = batch.slots[s.slot];
        ASSERT_NE(slot.material, nullptr) << s.slot;
        EXPECT_STREQ(slot.renderer->getTechniqueName(slot.technique), s.technique) << s.slot;
        EXPECT_STREQ(slot.renderer->getTechniqueName(slot.premultipliedTechnique), s.premultiplied)
            << s.slot;
    }
    EXPECT_NE(batch.slots[23].textureMapParam, 0xFFFF);
    EXPECT_NE(batch.slots[23].uvMatrixParam, 0xFFFF);
    EXPECT_STREQ(batch.slots[0].renderer->getTechniqueName(batch.slots[0].splitTechnique),
                 "default-split");
    EXPECT_NE(batch.slots[0].textureParam, 0xFFFF);
    EXPECT_NE(batch.slots[0].channelMaskParam, 0xFFFF);
    EXPECT_NE(batch.slots[0].additiveColorParam, 0xFFFF);
    EXPECT_NE(batch.slots[27].cbParam, 0xFFFF);
    EXPECT_NE(batch.slots[27].crParam, 0xFFFF);
    EXPECT_EQ(batch.slots[5].material, nullptr);
    for (const std::string& line : host_.lines) {
        EXPECT_EQ(line.find("unsupported"), std::string::npos) << line;
    }
    // Every uniform of every technique is fed, the split technique's alpha
    // part included.
    EXPECT_EQ(logger_->all().find("unbound parameter"), std::string::npos) << logger_->all();
}

TEST_F(EngineRenderGL, FillKinds) {
    std::vector<std::vector<uint32_t>> frames;
    // Solid, and solid under a colour transform with an additive part.
    frames.push_back(frame([&] {
        handler_->setFillColor(0, 0xFF2020E0u);
        rect(2, 2, 30, 14);
        ColorTransform tint;
        tint.rMul = 0.5f;
        tint.gAdd = 128;
        handler_->setColorTransform(tint);
        handler_->setFillColor(0, 0xC0FF2020u);
        rect(2, 18, 30, 30);
        handler_->setColorTransform(ColorTransform());
    }));
    // A linear gradient: a 256 x 1 ramp from red to yellow mapped across.
    RefPtr<BitmapInfo> ramp =
        rgbaBitmap(256, 1, [](int x, int) { return 0xFF0000FFu | uint32_t(x) << 8; });
    frames.push_back(frame([&] {
        Matrix toRamp;
        toRamp.m00 = 256.0f / 28.0f;
        toRamp.m02 = -2 * toRamp.m00;
        handler_->setFillBitmap(0, ramp.get(), toRamp, 1);
        rect(2, 2, 30, 30);
    }));
    // A radial gradient: a 64 x 64 picture of the distance from its centre.
    RefPtr<BitmapInfo> radial = rgbaBitmap(64, 64, [](int x, int y) {
        const float d = std::min(1.0f, std::hypot(x - 31.5f, y - 31.5f) / 32.0f);
        const uint32_t g = static_cast<uint32_t>(255 * (1 - d));
        return 0xFF000000u | g << 8 | (255 - g) << 16;
    });
    frames.push_back(frame([&] {
        Matrix toImage;
        toImage.m00 = toImage.m11 = 64.0f / 28.0f;
        toImage.m02 = toImage.m12 = -2 * toImage.m00;
        handler_->setFillBitmap(0, radial.get(), toImage, 1);
        rect(2, 2, 30, 30);
    }));
    // A 4 x 4 checker repeated, and clamped to its edge past its size.
    RefPtr<BitmapInfo> checker = rgbaBitmap(
        4, 4, [](int x, int y) { return ((x / 2 + y / 2) & 1) != 0 ? 0xFFFFFFFFu : 0xFF00A000u; });
    for (int32_t clamp : {0, 1}) {
        frames.push_back(frame([&] {
            Matrix toBitmap;
            toBitmap.m00 = toBitmap.m11 = 0.5f;  // one texel every two pixels
            handler_->setFillBitmap(0, checker.get(), toBitmap, clamp);
            rect(0, 0, 32, 32);
        }));
    }
    // drawBitmap at half alpha over a solid bar.
    frames.push_back(frame([&] {
        handler_->setFillColor(0, 0xFFFFFFFFu);
        rect(0, 12, 32, 20);
        Matrix place;
        place.m00 = place.m11 = 6;
        place.m02 = place.m12 = 4;
        handler_->drawBitmap(place, checker.get(), Rect{0, 4, 0, 4}, Rect{0, 1, 0, 1}, 0x80FFFFFFu);
    }));
    expectGolden("fills", frames);
}

TEST_F(EngineRenderGL, OnePixelLines) {
    auto frames = std::vector<std::vector<uint32_t>>{frame([&] {
        handler_->setLineColor(0xFFFFFFFFu);
        handler_->setLineWidth(1);
        // A closed outline at pixel centres, and a diagonal.
        const float outline[] = {4.5f, 4.5f, 27.5f, 4.5f, 27.5f, 27.5f, 4.5f, 27.5f, 4.5f, 4.5f};
        DrawPrimitive p;
        p.kind = DrawPrimitive::kLineStrip;
        p.coords = outline;
        p.vertexCount = 5;
        handler_->drawPrimitive(p);
        handler_->setLineColor(0xFF00FFFFu);
        const float diagonal[] = {8, 8, 24, 24};
        p.coords = diagonal;
        p.vertexCount = 2;
        handler_->drawPrimitive(p);
    })};
    EXPECT_EQ(handler_->batch().drawCalls, 2u);
    expectGolden("lines", frames);
}

TEST_F(EngineRenderGL, BlendModes) {
    std::vector<std::vector<uint32_t>> frames;
    // Normal, multiply, screen, overlay, add, and lighten (drawn as normal).
    for (int32_t mode : {0, 3, 4, 13, 8, 5}) {
        frames.push_back(frame([&] {
            handler_->setBlendMode(0);
            handler_->setFillColor(0, 0xFF404040u);
            rect(0, 0, 16, 32);
            handler_->setFillColor(0, 0xFFC0C0C0u);
            rect(16, 0, 32, 32);
            handler_->setBlendMode(mode);
            handler_->setFillColor(0, 0xC02080FFu);
            rect(4, 8, 28, 24);
            handler_->setBlendMode(0);
        }));
    }
    // Lighten has no technique: it must look exactly like normal.
    EXPECT_EQ(frames[5], frames[0]);
    expectGolden("blend_modes", frames);
}

TEST_F(EngineRenderGL, NestedMasksThroughTheDeferredList) {
    std::vector<std::vector<uint32_t>> frames;
    frames.push_back(frame([&] {
        handler_->beginSubmitMask();
        submitRect(2, 2, 22, 22, 0xFFFFFFFFu);
        handler_->endSubmitMask();
        handler_->beginSubmitMask();
        submitRect(10, 10, 30, 30, 0xFFFFFFFFu);
        handler_->endSubmitMask();
        // A full-screen quad shows only where both masks overlap.
        submitRect(0, 0, 32, 32, 0xFF20E020u);
        handler_->disableMask();
        // Inside the outer mask only.
        submitRect(0, 0, 32, 6, 0xFFE02020u);
        handler_->disableMask();
        // No mask any more.
        submitRect(26, 0, 32, 32, 0xFFE0E020u);
    }));
    EXPECT_EQ(handler_->maskLevel(), 0);
    expectGolden("masks", frames);
}

// A morph shape read from a tag the project's writer made, placed and drawn
// by the display objects through this handler at ratios 0, 0.5 and 1: a red
// square with a bulging side and a white outline becoming a wide blue bar.
TEST_F(EngineRenderGL, MorphAtThreeRatios) {
    kqtools::SwfMorphShapeBits bits;
    bits.startBounds = {120, 520, 120, 520};
    bits.endBounds = {40, 600, 200, 440};
    kqtools::SwfMorphFillBits fill;
    const uint8_t red[4] = {230, 40, 40, 255};
    const uint8_t blue[4] = {40, 80, 230, 255};
    std::copy(red, red + 4, fill.startRgba);
    std::copy(blue, blue + 4, fill.endRgba);
    bits.fills.push_back(fill);
    kqtools::SwfMorphLineBits line;
    line.startWidth = line.endWidth = 20;
    const uint8_t white[4] = {255, 255, 255, 255};
    std::copy(white, white + 4, line.startRgba);
    std::copy(white, white + 4, line.endRgba);
    bits.lines.push_back(line);
    auto outline = [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t bulge, bool styles) {
        return std::vector<kqtools::SwfShapeRecordBits>{
            kqtools::shapeMove(x, y, -1, styles ? 1 : -1, styles ? 1 : -1),
            kqtools::shapeLine(w, 0), kqtools::shapeCurve(bulge, h / 2, -bulge, h / 2),
            kqtools::shapeLine(-w, 0), kqtools::shapeLine(0, -h)};
    };
    bits.startRecords = outline(120, 120, 300, 400, 200, true);
    bits.endRecords = outline(40, 200, 560, 240, 0, false);
    bool whole = false;
    RefPtr<MorphShapeDefinition> morph = test::readMorphBody(46, bits, &whole);
    ASSERT_TRUE(whole);

    setRenderHandler(handler_.get());
    RenderDisplayHooks hooks;
    hooks.displayCharacter = [](Character* c) { c->display(); };
    setRenderDisplayHooks(hooks);
    RefPtr<PlayerContext> context(new PlayerContext(nullptr));
    std::vector<std::vector<uint32_t>> frames;
    {
        RefPtr<GenericCharacter> instance(
            createGenericCharacter(context.get(), morph.get(), nullptr, 1));
        for (float ratio : {0.0f, 0.5f, 1.0f}) {
            instance->ratio = ratio;
            frames.push_back(frame([&] {
                instance->display();
                handler_->flushAll();
            }));
        }
    }
    context->releaseScriptObjects();
    setRenderDisplayHooks(RenderDisplayHooks());
    setRenderHandler(nullptr);
    EXPECT_EQ(morph->meshSetBuilds(), 3);
    expectGolden("morph", frames);
}

}  // namespace
}  // namespace swf
