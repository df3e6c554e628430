// The mesh viewer drawing a turned cube on a real OpenGL ES context, one
// picture for ES 3.0 and 2.0 (engine/gui/tests/data/mesh_viewer_cube.png):
// the sunken frame from the 2D drawer and a turned cube in one flat colour,
// drawn with the transforms of the driver's 2D mode inside the frame only. ES 1.1 draws the cube
// through a fixed-function material; it has no 2D drawer here (the built-in 2D renderers are
// shaders), so its frame is left out and only the inside of the frame is
// compared with the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_mesh_viewer.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#if defined(VERTIX_TEST_GLES1)
#include "gl_fixed_fixture.h"
#include "platform/image.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/gl_programmable_driver.h"
#else
#include "scene_gl_support.h"
#endif

namespace vertix {
namespace {

using video::test::kSize;

const std::string kGolden = std::string(VERTIX_GUI_TEST_DATA) + "/mesh_viewer_cube.png";
// The viewer's rectangle and the inside of its frame.
const core::rect<int32_t> kViewer(2, 2, 30, 30);
const core::rect<int32_t> kInside(3, 3, 29, 29);
const video::SColor kCubeColour(230, 140, 40, 255);

// `n` positions of three floats in one static vertex buffer, which every
// driver's material draws from.
Ref<video::CVertexStreams> positionStreams(video::IVideoDriver* driver, const float* p,
                                           uint32_t n) {
    Ref<video::CVertexStreams> s = video::CVertexStreams::allocate(0, 0);
    video::SVertexStream& stream = s->getStream(0);
    stream.buffer = driver->createBuffer(
        video::test::bufferDescription(video::EBT_VERTEX, video::EBU_STATIC_DRAW, n * 12u, p));
    stream.attribute = video::EVA_POSITION;
    stream.type = video::EVVT_FLOAT;
    stream.count = 3;
    stream.stride = 12;
    s->setVertexCount(n);
    return s;
}

// A cube turned a third of a turn about y and tilted about x, so that three
// faces show. The GUI draws in the driver's 2D mode, whose view is the
// identity and whose projection maps the target's pixels: the corners are
// given in those pixels, centred on the target, depth scaled into the clip
// range. The viewport then squeezes the target onto the inside of the frame.
Ref<scene::CMeshBuffer> cubeBuffer(video::IVideoDriver* driver) {
    const float a = 0.6f, t = 0.5f;
    float corners[24];
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? 0.5f : -0.5f;
        const float y = (i & 2) ? 0.5f : -0.5f;
        const float z = (i & 4) ? 0.5f : -0.5f;
        const float x1 = x * std::cos(a) + z * std::sin(a);
        const float z1 = -x * std::sin(a) + z * std::cos(a);
        const float y2 = y * std::cos(t) - z1 * std::sin(t);
        const float z2 = y * std::sin(t) + z1 * std::cos(t);
        corners[i * 3 + 0] = kSize / 2.0f + x1 * 18.0f;
        corners[i * 3 + 1] = kSize / 2.0f + y2 * 18.0f;
        corners[i * 3 + 2] = z2 * 0.5f;
    }
    // Corner i has x from bit 0, y from bit 1, z from bit 2.
    static const uint16_t kIndices[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                          2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    Ref<scene::CMeshBuffer> b(new scene::CMeshBuffer);
    b->streams = positionStreams(driver, corners, 8);
    b->indexBuffer = driver->createBuffer(video::test::bufferDescription(
        video::EBT_INDEX, video::EBU_STATIC_DRAW, sizeof kIndices, kIndices));
    b->indexCount = 36;
    b->vertexCount = 8;
    return b;
}

// The viewer showing the cube in `material`, drawn once over a black target
// in the driver's 2D mode. The GUI is kept until the test has read the picture.
struct SDrawnViewer {
    Ref<CGUIEnvironment> env;
    Ref<CGUIMeshViewer> viewer;
    Ref<scene::CMesh> mesh;
};

SDrawnViewer drawCubeViewer(video::IVideoDriver* driver, const Ref<video::CMaterial>& material) {
    SDrawnViewer drawn;
    drawn.env = Ref<CGUIEnvironment>(new CGUIEnvironment(nullptr, driver, nullptr));
    drawn.viewer = drawn.env->addMeshViewer(kViewer);
    drawn.mesh = Ref<scene::CMesh>(new scene::CMesh);
    drawn.mesh->addMeshBuffer(cubeBuffer(driver), material, nullptr);
    drawn.viewer->setMesh(drawn.mesh.get());
    drawn.viewer->setMaterial(material.get());

    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    driver->enter2DMode();
    drawn.env->drawAll();
    driver->leave2DMode();
    driver->flush(1);
    driver->commitRenderTarget();
    return drawn;
}

#if defined(VERTIX_TEST_GLES1)

class GUIMeshViewerGL : public video::test::GLFixedFixture {};

TEST_F(GUIMeshViewerGL, ATurnedCubeFillsTheInsideOfTheFrame) {
    video::SPixelStateRecord pixel;
    for (video::STexEnvRecord& r : pixel.texEnv) {
        video::setDefaultTexEnv(r);
    }
    Ref<video::CFixedGLShader> unlit =
        driver->getFixedShaderManager()->getShader(nullptr, 0, pixel);
    ASSERT_NE(unlit, nullptr);
    video::STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].shader = unlit;
    technique.passes[0].renderState.setCull(false);
    video::SShaderParameterDef colour;
    colour.name = "diffuse_color";
    colour.type = video::ESPT_DIFFUSE_COLOR;
    colour.valueType = video::ESPVT_COLOR;
    colour.arraySize = 1;
    colour.offset = 0;
    video::buildPassBindings(technique.passes[0], {colour}, driver->getGlobalParameters());
    Ref<video::CMaterialRenderer> renderer(
        new video::CMaterialRenderer({technique}, {colour.type}, nullptr));
    renderer->setParameterDefinitions({colour});
    Ref<video::CMaterial> material(new video::CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(0, 0, kCubeColour));

    const SDrawnViewer drawn = drawCubeViewer(driver.get(), material);
    const std::vector<uint32_t> pixels = screenshot();

    platform::Image expected;
    ASSERT_TRUE(platform::ReadPng(kGolden, expected)) << kGolden;
    ASSERT_EQ(expected.width, kSize);
    int differing = 0, cube = 0;
    for (int y = kInside.upperLeftCorner.y; y < kInside.lowerRightCorner.y; ++y) {
        for (int x = kInside.upperLeftCorner.x; x < kInside.lowerRightCorner.x; ++x) {
            const uint32_t pixel = pixels[size_t(y) * kSize + size_t(x)];
            cube += near(pixel, 0xFF288CE6u, 8) ? 1 : 0;
            differing += near(pixel, expected.Pixel(x, y), 8) ? 0 : 1;
        }
    }
    EXPECT_GT(cube, 150);
    // Edges may rasterise a little differently from the shader drivers.
    EXPECT_LE(differing, 12) << "pixels unlike the golden picture";
}

#else

class GUIMeshViewerGL : public video::test::GLDrawerFixture {
protected:
    GUIMeshViewerGL() : GLDrawerFixture("vertix-gui-mesh-viewer") {}

    void SetUp() override {
        GLDrawerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        video::test::addFlatColourShaders(writer);
        addShaderVariant(writer, "flat", "GLSL/flat.vert", "GLSL/flat.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        Ref<video::IShader> shader = createShader("flat");
        ASSERT_NE(shader, nullptr) << logger_->all();
        renderer_ = onePassRenderer(shader, {def("Color", video::ESPVT_COLOR, 0)});
        ASSERT_TRUE(video::installBuiltIn2DRenderers(driver.get())) << logger_->all();
        drawerDevice_->drawer = Ref<video::C2DDrawer>(new video::C2DDrawer(driver.get()));
    }
    void TearDown() override {
        renderer_ = nullptr;
        GLDrawerFixture::TearDown();
    }
    Ref<video::CMaterialRenderer> renderer_;
};

TEST_F(GUIMeshViewerGL, ATurnedCubeFillsTheInsideOfTheFrame) {
    Ref<video::CMaterial> material(new video::CMaterial(renderer_, 0));
    ASSERT_TRUE(material->setParameter(0, 0, kCubeColour));
    const SDrawnViewer drawn = drawCubeViewer(driver.get(), material);
    const std::vector<uint32_t> pixels = screenshot();
    // The viewport came back: the whole target.
    EXPECT_EQ(driver->getCurrentRenderTarget()->getViewport(),
              core::rect<int32_t>(0, 0, kSize, kSize));
    int cube = 0, outside = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (near(pixels[size_t(y) * kSize + size_t(x)], 0xFF288CE6u, 8)) {
                ++cube;
                outside += kInside.isPointInside({x, y}) ? 0 : 1;
            }
        }
    }
    EXPECT_GT(cube, 150) << logger_->all();
    EXPECT_EQ(outside, 0);
    video::test::ExpectLikeGolden(kGolden, pixels, kSize, kSize, 6);
}

#endif

}  // namespace
}  // namespace vertix
