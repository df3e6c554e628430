// The sun's shadow map on a real OpenGL ES 3.0 context: a synthetic street
// (ground, three towers) drawn from the warped light camera into the map's
// depth texture, then the texture shown texel for texel as a golden picture.
// VERTIX_WRITE_GOLDEN=1 writes the picture anew instead of comparing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "shadow_map.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/texture.h"

namespace {

using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::matrix4;
using vertix::core::vector3df;
namespace scene = vertix::scene;
namespace video = vertix::video;
using video::test::kSize;

constexpr const char* kCasterVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr const char* kCasterFragment =
    "precision mediump float;\n"
    "void main() { gl_FragColor = vec4(1.0); }\n";
// The map texel under each pixel, as grey: nearer the light is darker.
constexpr const char* kShowFragment =
    "precision mediump float;\n"
    "uniform sampler2D ShadowMap;\n"
    "void main() {\n"
    "  float d = texture2D(ShadowMap, gl_FragCoord.xy / 32.0).r;\n"
    "  gl_FragColor = vec4(d, d, d, 1.0);\n"
    "}\n";

// The triangles of a box's six faces.
void AddBox(std::vector<float>& out, const aabbox3df& box) {
    // Corners are copied out per triangle, so no index buffer is needed. With two triangles to a
    // face, a box adds 36 vertices, or 108 floats.
    vector3df c[8];
    lispsm::BoxCorners(box, c);
    for (const uint8_t* tri : lispsm::kBoxTriangles) {
        for (int k = 0; k < 3; ++k) {
            out.push_back(c[tri[k]].x);
            out.push_back(c[tri[k]].y);
            out.push_back(c[tri[k]].z);
        }
    }
}

// Builds the shader pak, a z-up scene with one viewer, and a sun. The light reads its direction
// through a pointer to lightMatrix_, so that member has to stay alive as long as light_ is used.
class LiSPShadowMapGL : public video::test::GLProgrammableFixture {
protected:
    LiSPShadowMapGL() : GLProgrammableFixture("game-lisp-shadow") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so this one has to
        // stop by itself before it uses the driver.
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/caster.vert", kCasterVertex);
        writer.addSource("GLSL/caster.frag", kCasterFragment);
        writer.addSource("GLSL/show.frag", kShowFragment);
        addShaderVariant(writer, "caster", "GLSL/caster.vert", "GLSL/caster.frag");
        // The show variant reuses the caster's vertex shader; identity transforms let its quad
        // through unchanged.
        addShaderVariant(writer, "show", "GLSL/caster.vert", "GLSL/show.frag");
        // The pak has to be on disk before Material asks for a shader by name.
        ASSERT_TRUE(writer.write(pakRoot_));

        scene_ = Ref<scene::CSceneManager>(new scene::CSceneManager(driver.get(), nullptr, nullptr));
        viewer_ = Ref<scene::CCameraSceneNode>(
            new scene::CCameraSceneNode(1, vector3df(20, -160, 70), vector3df(0, 0, 10)));
        scene_->getRootSceneNode()->addChild(viewer_.get());
        scene_->setCurrentCamera(viewer_.get());
        viewer_->setUpVector(vector3df(0, 0, 1));
        viewer_->setAspect(1.0f);
        // The node's transform and then the view are recomputed here, after the up vector and
        // aspect are set, so that the map is fitted to the finished camera.
        viewer_->recomputeAbsoluteTransform(false, true);
        viewer_->updateView();
        vertix::core::CMatrix4<float>** slot = nullptr;
        // create hands back the address of the light's matrix pointer, which is then aimed at
        // lightMatrix_.
        light_ = video::CLight::create(&slot);
        vector3df sun(0.4f, 0.3f, 1.0f);
        sun.normalize();
        // Elements 8 to 10 are the matrix's z axis, which holds the unit direction towards the
        // sun: (0.4, 0.3, 1) becomes about (0.36, 0.27, 0.89).
        lightMatrix_[8] = sun.x;
        lightMatrix_[9] = sun.y;
        lightMatrix_[10] = sun.z;
        *slot = &lightMatrix_;
    }
    void TearDown() override {
        // The scene was built on the driver, so the scene objects are let go before the base
        // fixture tears down.
        viewer_ = nullptr;
        scene_ = nullptr;
        light_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // Builds a one-pass material for either half of the test. A null map gives the caster
    // material, which tests and writes depth; a given map becomes the pass's only parameter, and
    // depth is switched off so the full-screen quad is drawn whatever the depth buffer holds.
    Ref<video::CMaterial> Material(const char* shaderName, const video::ITexture* map) {
        Ref<video::IShader> shader = createShader(shaderName);
        // An ASSERT cannot be used in a function that returns a value, so a failed shader is only
        // recorded here, together with the log.
        EXPECT_NE(shader, nullptr) << logger_->all();
        std::vector<video::SShaderParameterDef> defs;
        std::vector<uint8_t> types;
        if (map != nullptr) {
            // defs and types run in parallel: the sampler is entry 0 in both, the same index that
            // setParameter uses below.
            defs.push_back(def("ShadowMap", video::ESPVT_SAMPLER2D, 0));
            types.push_back(video::ESPT_TEXTURE);
        }
        video::STechnique technique;
        technique.passes.resize(1);
        technique.passes[0].shader = shader;
        technique.passes[0].renderState.setDepthTest(map == nullptr);
        technique.passes[0].renderState.setDepthWrite(map == nullptr);
        // The bindings are built while defs is still filled and before the technique is copied
        // into the renderer; the move further down empties defs.
        video::buildPassBindings(technique.passes[0], defs, driver->getGlobalParameters());
        Ref<video::CMaterialRenderer> renderer(
            new video::CMaterialRenderer({technique}, types, nullptr));
        renderer->setParameterDefinitions(std::move(defs));
        Ref<video::CMaterial> m(new video::CMaterial(renderer, 0));
        if (map != nullptr) {
            EXPECT_TRUE(m->setParameter(0, 0, boost::intrusive_ptr<video::ITexture>(
                                                  const_cast<video::ITexture*>(map))));
        }
        return m;
    }

    Ref<scene::CSceneManager> scene_;
    Ref<scene::CCameraSceneNode> viewer_;
    matrix4 lightMatrix_;
    Ref<video::CLight> light_;
};

// Runs a whole shadow frame by hand. Update fits the light camera, Begin and End enclose the
// caster drawing, and a second pass then shows the depth texture on a quad for the screenshot.
TEST_F(LiSPShadowMapGL, TheCastersDepthFromTheWarpedLightCameraDrawsAsTheGoldenPicture) {
    // The map has one texel for each screenshot pixel. The show shader divides gl_FragCoord by
    // 32.0, so pixel 0 samples at 0.5 / 32, the middle of texel 0; kSize and that divisor have to
    // change together.
    Ref<CLiSPShadowMap> map(new CLiSPShadowMap(light_.get(), kSize, scene_.get(), driver.get(), 0.75f));
    ASSERT_TRUE(map->getTexture()) << logger_->all();
    EXPECT_EQ(map->getTexture()->getPixelFormat(), static_cast<uint32_t>(video::EPF_DEPTH24_STENCIL8));
    EXPECT_EQ(map->getTexture()->getMagFilter(), 0u);
    EXPECT_EQ(map->getTexture()->getMinFilter(), 0u);

    // The first box is the ground slab, with its top at z = 0 where the three towers stand.
    const aabbox3df boxes[] = {{-80, -80, -1, 80, 80, 0},
                               {-40, -20, 0, -20, 0, 50},
                               {10, 10, 0, 40, 30, 30},
                               {-10, 40, 0, 20, 60, 80}};
    std::vector<float> positions;
    aabbox3df casters;
    for (const aabbox3df& box : boxes) {
        AddBox(positions, box);
        casters.addInternalPoint(box.minEdge);
        casters.addInternalPoint(box.maxEdge);
    }
    // The boxes the scene manager hands the technique.
    aabbox3df focus = casters;
    // Taking in the viewer stretches the focus box along y, from -80 down to -160.
    focus.addInternalPoint(viewer_->getSortPosition());
    const vector3df c = (casters.minEdge + casters.maxEdge) * 0.5f;
    const vector3df s = casters.maxEdge - casters.minEdge;
    map->SetFocusBox(focus);
    // The scene box is the casters' box doubled about its centre: c is (0, 0, 39.5) and s is (160,
    // 160, 81), so z runs from -41.5 to 120.5.
    map->SetSceneBox(aabbox3df(c - s, c + s));

    Ref<video::CVertexStreams> geometry =
        positionStreams(positions.data(), static_cast<uint32_t>(positions.size() / 3));
    Ref<video::CMaterial> caster = Material("caster", nullptr);
    map->Update(driver.get());
    // The light matrix is the identity until a warp succeeds, so this stops the test before it
    // draws with a camera that was never fitted.
    ASSERT_FALSE(map->GetLightSpaceMatrix().isIdentity());
    map->Begin(driver.get());
    map->SetViewport(driver.get());
    // The clear comes after Begin so that it reaches the map, and before the casters so that their
    // depth starts from a cleared buffer.
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    scene::ICameraSceneNode* camera = map->getCamera();
    // The casters are drawn with the matrices of the map's own camera, which are valid only after
    // Update.
    driver->setTransform(video::ETS_PROJECTION, camera->getProjectionMatrix(), 0);
    driver->setTransform(video::ETS_VIEW, camera->getViewMatrix(), 0);
    driver->setTransform(video::ETS_WORLD, matrix4(), 0);
    ASSERT_TRUE(driver->setMaterial(caster.get()));
    driver->drawVertexPrimitiveList(geometry.get(),
                                    triangles(static_cast<uint32_t>(positions.size() / 3)), 0);
    map->End(driver.get());
    EXPECT_FALSE(map->isActive());

    // What the receivers read: the matrix and the map.
    video::CGlobalMaterialParameterManager* globals = driver->getGlobalParameters();
    matrix4 published;
    // The size is in bytes: sixteen floats of four bytes make 64.
    ASSERT_TRUE(globals->getParameter(map->GetMatrixParameterId(), 0, &published, 64));
    EXPECT_EQ(published, map->GetLightSpaceMatrix());

    // The world transform is still the identity from the caster pass, so with these two the quad's
    // corners at -1 and 1 are clip coordinates and fill the target.
    driver->setTransform(video::ETS_PROJECTION, matrix4(), 0);
    driver->setTransform(video::ETS_VIEW, matrix4(), 0);
    const float square[18] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
    Ref<video::CVertexStreams> quad = positionStreams(square, 6);
    // The map is sampled only after End, because OpenGL leaves the result undefined when a texture
    // is read while it is being rendered to.
    Ref<video::CMaterial> show = Material("show", map->getTexture().get());
    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    ASSERT_TRUE(driver->setMaterial(show.get()));
    driver->drawVertexPrimitiveList(quad.get(), triangles(6), 0);
    driver->commitRenderTarget();
    const std::vector<uint32_t> pixels = screenshot();
    // Not a blank map: the towers stand out from the ground.
    uint32_t darkest = 255;
    uint32_t lightest = 0;
    for (uint32_t p : pixels) {
        // The show shader writes the same depth to red, green and blue, so the lowest byte is
        // enough.
        darkest = std::min(darkest, p & 0xFFu);
        lightest = std::max(lightest, p & 0xFFu);
    }
    EXPECT_GT(lightest - darkest, 16u);
    // The last argument is a fiftieth of the picture's pixels, rounded down: 20 of 1024 at 32 by
    // 32.
    video::test::ExpectLikeGolden(std::string(KQ_SHADOW_TEST_DATA) + "/shadow_depth_map.png",
                                  pixels, kSize, kSize, kSize * kSize / 50);
}

}  // namespace
