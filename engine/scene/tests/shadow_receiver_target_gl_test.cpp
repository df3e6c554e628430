// The shadow receiver's depth target on a real OpenGL ES context: the depth
// texture and its off-screen target for the driver at hand, the camera
// placed at the light, bind and unbind on the driver's target stack, a
// target released without ever being set up, and a receiver drawn against a
// caster's depth as a golden picture (ES 3.0).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/shadow_receiver_target.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture_manager.h"

namespace vertix::scene {
namespace {

using video::test::kSize;

const std::string kShadowDataFolder = VERTIX_SCENE_TEST_DATA;

constexpr const char* kShadowVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr const char* kCasterFragment =
    "precision mediump float;\n"
    "void main() { gl_FragColor = vec4(1.0); }\n";
// The receiver lies in the light's view as the screen does: a fragment is
// in shadow when the caster's depth in the map is nearer than its own. The
// driver keeps a render target's texture top row first, so the map is read
// upside down against window coordinates.
constexpr const char* kReceiverFragment =
    "precision mediump float;\n"
    "uniform sampler2D ShadowMap;\n"
    "void main() {\n"
    "  vec2 texel = vec2(gl_FragCoord.x, 32.0 - gl_FragCoord.y) / 32.0;\n"
    "  float nearest = texture2D(ShadowMap, texel).r;\n"
    "  bool shadowed = nearest + 0.01 < gl_FragCoord.z;\n"
    "  gl_FragColor = shadowed ? vec4(0.15, 0.1, 0.3, 1.0) : vec4(0.95, 0.85, 0.5, 1.0);\n"
    "}\n";

using ITexturePtr = IShadowReceiverTarget::ITexturePtr;

// SetUp packs the two shaders and makes the light; each test then builds its own target around a
// light, and only the golden picture goes on to material(), which turns the packed shaders into
// something to draw with.
class ShadowReceiverTargetGL : public video::test::GLProgrammableFixture {
protected:
    ShadowReceiverTargetGL() : GLProgrammableFixture("vertix-shadow-target") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // asked for here, before the members it should have filled are used.
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/shadow.vert", kShadowVertex);
        writer.addSource("GLSL/caster.frag", kCasterFragment);
        writer.addSource("GLSL/receiver.frag", kReceiverFragment);
        addShaderVariant(writer, "caster", "GLSL/shadow.vert", "GLSL/caster.frag");
        addShaderVariant(writer, "receiver", "GLSL/shadow.vert", "GLSL/receiver.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        // The fixture's reference is the only one at this point; the reference counts of 2 and 1
        // in the first test rest on that.
        light_ = video::CLight::create();
    }
    void TearDown() override {
        light_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // The map is as large as the screen picture. The receiver shader divides window coordinates by
    // a literal 32 to find its texel, so this size and that number belong together.
    static video::STextureDescription depthMap(uint32_t format = video::EPF_DEPTH16) {
        video::STextureDescription d;
        d.type = video::ETT_2D;
        d.pixelFormat = format;
        d.width = kSize;
        d.height = kSize;
        d.renderTarget = 1;
        return d;
    }

    // Makes a material of one technique with one pass. With a shadow map, definition 0 and type 0
    // describe the sampler and the texture goes into parameter 0; without one, both lists stay
    // empty and the shader gets only the driver's global parameters.
    Ref<video::CMaterial> material(const char* shaderName, bool depthTest,
                                   const ITexturePtr& shadowMap) {
        Ref<video::IShader> shader = createShader(shaderName);
        EXPECT_NE(shader, nullptr) << logger_->all();
        std::vector<video::SShaderParameterDef> defs;
        std::vector<uint8_t> types;
        if (shadowMap) {
            defs.push_back(def("ShadowMap", video::ESPVT_SAMPLER2D, 0));
            types.push_back(video::ESPT_TEXTURE);
        }
        video::STechnique technique;
        technique.passes.resize(1);
        technique.passes[0].shader = shader;
        // One flag drives both states. The caster passes true, for its depth must be written into
        // the map; the receiver passes false, so its fragments are neither tested nor written and
        // the comparison with the map is left to the shader.
        technique.passes[0].renderState.setDepthTest(depthTest);
        technique.passes[0].renderState.setDepthWrite(depthTest);
        video::buildPassBindings(technique.passes[0], defs, driver->getGlobalParameters());
        Ref<video::CMaterialRenderer> renderer(
            new video::CMaterialRenderer({technique}, types, nullptr));
        renderer->setParameterDefinitions(std::move(defs));
        Ref<video::CMaterial> m(new video::CMaterial(renderer, 0));
        if (shadowMap) {
            EXPECT_TRUE(m->setParameter(0, 0, shadowMap));
        }
        return m;
    }

    Ref<video::CLight> light_;
};

// The target holds a counted reference to its light from construction to destruction, even if
// setupTexture is never called: the count goes from 1 to 2 and back to 1.
TEST_F(ShadowReceiverTargetGL, ATargetThatWasNeverSetUpIsReleasedSafely) {
    Ref<IShadowReceiverTarget> target(new IShadowReceiverTarget(light_.get(), 0.5f));
    EXPECT_EQ(light_->getReferenceCount(), 2);
    EXPECT_EQ(target->getTexture(), nullptr);
    EXPECT_EQ(target->getRenderTarget(), nullptr);
    target->unbind(driver.get());
    target = nullptr;
    EXPECT_EQ(light_->getReferenceCount(), 1);
}

TEST_F(ShadowReceiverTargetGL, ADepthMapOnTheDriverAttachesAsItsDriverTypeAsks) {
    video::CTextureManager* textures = driver->getTextureManager();
    ASSERT_NE(textures, nullptr);
    // Both switches the setup turns off while it works come back as they were.
    driver->setOption(video::EDO_TEXTURE_DEFAULT, true);
    textures->setCreationFlags(textures->getCreationFlags() | 0x01u);
    const uint32_t flagsBefore = textures->getCreationFlags();

    Ref<IShadowReceiverTarget> target(new IShadowReceiverTarget(light_.get(), 1.0f));
    const bool depthTextures = driver->queryFeature(video::EDF_DEPTH_TEXTURE);
    // The result tells whether the texture really holds depth. False does not mean an empty
    // target: the checks below still find a texture and an off-screen target, with a colour
    // texture in place of the depth one.
    EXPECT_EQ(target->setupTexture(depthMap(), driver.get()), depthTextures);
    EXPECT_TRUE(driver->hasOption(video::EDO_TEXTURE_DEFAULT));
    EXPECT_EQ(textures->getCreationFlags(), flagsBefore);

    ITexturePtr texture = target->getTexture();
    ASSERT_NE(texture, nullptr) << logger_->all();
    EXPECT_EQ(texture->getName().rfind(IShadowReceiverTarget::kTextureName, 0), 0u);
    auto* offscreen = dynamic_cast<video::IOffscreenRenderTarget*>(target->getRenderTarget());
    ASSERT_NE(offscreen, nullptr);
    using Slot = video::IOffscreenRenderTarget;
    // Without depth textures the map is an RGBA colour texture beside a 16-bit depth object. ES 2
    // has the depth texture plus an R5G6B5 colour object, and the remaining drivers attach the
    // depth texture alone, with no colour at all.
    if (!depthTextures) {
        EXPECT_EQ(texture->getPixelFormat(), static_cast<uint32_t>(video::EPF_R8G8B8A8));
        EXPECT_EQ(offscreen->getAttachment(Slot::ES_COLOR0).texture, texture);
        EXPECT_EQ(Slot::getObjectFormat(offscreen->getAttachment(Slot::ES_DEPTH)),
                  static_cast<uint32_t>(video::EPF_DEPTH16));
    } else if (driver->getDriverType() == video::EDT_OGLES2) {
        EXPECT_EQ(offscreen->getAttachment(Slot::ES_DEPTH).texture, texture);
        EXPECT_EQ(Slot::getObjectFormat(offscreen->getAttachment(Slot::ES_COLOR0)),
                  static_cast<uint32_t>(video::EPF_R5G6B5));
    } else {
        EXPECT_EQ(offscreen->getAttachment(Slot::ES_DEPTH).texture, texture);
        EXPECT_TRUE(offscreen->getAttachment(Slot::ES_COLOR0).empty());
        EXPECT_EQ(offscreen->getColorCount(), 0);
    }
    // The test's own reference must go first, or the texture would outlive the target and the name
    // check below would still find it.
    texture = nullptr;
    // The texture leaves the manager with the target.
    const std::string name = target->getTexture()->getName();
    target = nullptr;
    ITexturePtr existing;
    std::string unique;
    EXPECT_TRUE(textures->makeUniqueName(name.c_str(), true, unique, existing));
    EXPECT_EQ(existing, nullptr);
}

TEST_F(ShadowReceiverTargetGL, TheCameraLooksFromTheLightAlongItsZAxis) {
    // The light reads its matrix from a node's slot.
    core::CMatrix4<float>** slot = nullptr;
    Ref<video::CLight> lamp = video::CLight::create(&slot);
    ASSERT_NE(slot, nullptr);
    core::CMatrix4<float> m;
    // Elements 12 to 14 are the translation; the rest stays the identity, so the light sits at
    // (10, 20, 30) and its z axis is (0, 0, 1).
    m[12] = 10;
    m[13] = 20;
    m[14] = 30;
    *slot = &m;
    Ref<IShadowReceiverTarget> target(new IShadowReceiverTarget(lamp.get(), 1.0f));
    EXPECT_EQ(target->getCamera()->getTarget(), core::vector3df(0, 0, 100));
    target->setupCamera();
    EXPECT_EQ(target->getCamera()->getPosition(), core::vector3df(10, 20, 30));
    // The target is one unit along the light's z axis from the position: 30 + 1 = 31. Until
    // setupCamera runs, the camera keeps the (0, 0, 100) it was made with.
    EXPECT_EQ(target->getCamera()->getTarget(), core::vector3df(10, 20, 31));
    target->setParameter(2.5f);
    EXPECT_EQ(target->getParameter(), 2.5f);
}

// bind and unbind keep to the driver's stack of render targets. The target remembers whether it is
// active, so an unbind without a matching bind, before or after, must not pop an entry that
// someone else pushed.
TEST_F(ShadowReceiverTargetGL, UnbindPopsOnlyWhatBindPushed) {
    Ref<IShadowReceiverTarget> target(new IShadowReceiverTarget(light_.get(), 1.0f));
    target->setupTexture(depthMap(), driver.get());
    const uint32_t depth = driver->getRenderTargetDepth();
    target->unbind(driver.get());
    EXPECT_EQ(driver->getRenderTargetDepth(), depth);
    target->bind(driver.get());
    EXPECT_TRUE(target->isActive());
    EXPECT_EQ(driver->getRenderTargetDepth(), depth + 1);
    EXPECT_EQ(driver->getCurrentRenderTarget(), target->getRenderTarget());
    target->unbind(driver.get());
    target->unbind(driver.get());
    EXPECT_FALSE(target->isActive());
    EXPECT_EQ(driver->getRenderTargetDepth(), depth);
}

#ifndef VERTIX_TEST_GLES2
// A caster triangle halfway into the light's view shades a receiver plane
// behind it: the receiver reads the caster's depth from the target's
// texture. VERTIX_WRITE_GOLDEN=1 writes the picture anew instead.
TEST_F(ShadowReceiverTargetGL, AReceiverBehindACasterDrawsAsTheGoldenPicture) {
    Ref<IShadowReceiverTarget> target(new IShadowReceiverTarget(light_.get(), 1.0f));
    ASSERT_TRUE(target->setupTexture(depthMap(), driver.get())) << logger_->all();
    ITexturePtr map = target->getTexture();
    ASSERT_NE(map, nullptr);
    // Depth is read texel by texel.
    map->setMinFilter(video::ETFT_NEAREST);
    map->setMagFilter(video::ETFT_NEAREST);

    Ref<video::CMaterial> caster = material("caster", true, nullptr);
    Ref<video::CMaterial> receiver = material("receiver", false, map);
    // With an identity matrix and the usual depth range, z = 0.5 becomes window depth 0.75 and the
    // caster at z = 0 becomes 0.5. Under the caster 0.5 + 0.01 < 0.75 gives shadow; elsewhere the
    // cleared depth 1 gives 1.01, which is not less, so the plane is lit.
    const float square[18] = {-1, -1, 0.5f, 1, -1, 0.5f, 1,  1, 0.5f,
                              -1, -1, 0.5f, 1, 1,  0.5f, -1, 1, 0.5f};
    Ref<video::CVertexStreams> casterTriangle = triangle(0.0f);
    Ref<video::CVertexStreams> plane = positionStreams(square, 6);

    // The map is filled first and unbound before the receiver samples it; OpenGL leaves the result
    // undefined when a texture is read while it is attached to the target being drawn.
    target->bind(driver.get());
    driver->clearBuffers(video::ECB_DEPTH);
    ASSERT_TRUE(driver->setMaterial(caster.get()));
    driver->drawVertexPrimitiveList(casterTriangle.get(), triangles(3), 0);
    target->unbind(driver.get());

    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    ASSERT_TRUE(driver->setMaterial(receiver.get()));
    driver->drawVertexPrimitiveList(plane.get(), triangles(6), 0);
    driver->commitRenderTarget();
    const std::vector<uint32_t> pixels = screenshot();

    const std::string golden = kShadowDataFolder + "/shadow_receiver.png";
    video::test::ExpectLikeGolden(golden, pixels, kSize, kSize, kSize * kSize / 50);
}
#endif

}  // namespace
}  // namespace vertix::scene
