// Material renderers from the fixed-function profile of generated effects on
// a real OpenGL ES 1.1 context: one pass per pass record with the shared
// fixed-function shader of its key and state block and its render state; the
// built-in renderers' effects file, compiled from the content source, gives
// every built-in renderer a fixed-function technique that draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "default_effects_file.h"
#include "gl_fixed_fixture.h"
#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_scene_writer.h"
#include "pak_test_device.h"
#include "scene_file_bytes.h"
#include "shader_test_support.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_effect_renderer.h"
#include "vertix/collada/effect_database.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/enum_names.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/texture.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

kqtools::BdaePass fixedPass(bool blend) {
    kqtools::BdaePass pass;
    video::SPixelStateRecord pixels;
    for (video::STexEnvRecord& stage : pixels.texEnv) {
        video::setDefaultTexEnv(stage);
    }
    pass.fixedState.resize(sizeof pixels);
    std::memcpy(pass.fixedState.data(), &pixels, sizeof pixels);
    if (blend) {
        pass.renderState[0] = 0xFF005454u;  // source alpha, one minus source alpha
        pass.renderState[3] |= 1u << 19;
    }
    return pass;
}

class EffectRendererFixedGL : public video::test::GLFixedFixture {};

TEST_F(EffectRendererFixedGL, FixedFunctionPassesShareTheirShaderAndKeepTheirStates) {
    kqtools::BdaeEffect effect;
    effect.id = "fixed";
    kqtools::BdaeTechnique technique;
    technique.name = "two passes";
    technique.passes = {fixedPass(false), fixedPass(true)};
    effect.fixedFunction.techniques = {technique};
    kqtools::BdaeSceneWriter writer;
    kqtools::writeEffects(writer, {effect});
    Ref<CBinaryResourceFile> file = test::buildSceneFile(writer, "fixed.bdae");
    ASSERT_TRUE(file->isLoaded());
    CColladaDatabase db(file.get());

    Ref<video::CMaterialRenderer> renderer = createMaterialRendererFromEffect(
        db, driver.get(), db.getEffect(0), "fixed", "fixed.bdae", nullptr);
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->getTechniqueCount(), 1);
    EXPECT_STREQ(renderer->getTechniqueName(0), "two passes");
    const video::SRenderPass* first = renderer->getPass(0, 0);
    const video::SRenderPass* second = renderer->getPass(0, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Equal key and block: one shared shader.
    EXPECT_EQ(first->shader, second->shader);
    EXPECT_EQ(first->renderState.getBlendSrc(), uint32_t(video::EBF_ONE));
    EXPECT_EQ(second->renderState.getBlendSrc(), uint32_t(video::EBF_SRC_ALPHA));
    EXPECT_EQ(second->renderState.getBlendDst(), uint32_t(video::EBF_ONE_MINUS_SRC_ALPHA));
}

// The fixed-function driver with a device whose file system mounts a
// sandbox's folder "pak", where the effects file is written.
class DefaultEffectsFixedGL : public video::test::GLFixedFixture,
                              protected video::testing::ShaderSandbox {
protected:
    void SetUp() override {
        GLFixedFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        openShaderSandbox("vertix-collada-fixed-effects");
        if (HasFatalFailure()) {
            return;
        }
        device_ =
            Ref<video::test::CPakTestDevice>(new video::test::CPakTestDevice(fileSystem_.get()));
    }
    void TearDown() override {
        if (driver) {
            video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
            for (uint32_t type = 0; type < video::EBMT_INVALID; ++type) {
                renderers.setBuiltInRenderer(type, nullptr);
            }
            driver->releaseMaterialBinding();
        }
        device_ = nullptr;
        closeShaderSandbox();
        GLFixedFixture::TearDown();
    }

    // Draws two triangles over the whole target with u running left to
    // right, on black.
    void drawQuad(video::CMaterial* material) {
        const float uv[12] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1};
        Ref<video::CVertexStreams> streams = fullTargetQuad(video::EVA_TEXCOORD0, uv, 2);
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        ASSERT_TRUE(driver->setMaterial(material));
        driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
    }

    Ref<video::test::CPakTestDevice> device_;
};

// The effects file of the built-in renderers, compiled from the content
// source as the build compiles it: on the fixed-function driver every
// built-in renderer is made from its effect's fixed-function profile (none is
// the pink stand-in, every pass has its shader and every binding its
// parameter), and the renderers draw their colour, texture and blending.
TEST_F(DefaultEffectsFixedGL, DefaultEffectsDrawWithoutThePinkFallback) {
    ASSERT_NO_FATAL_FAILURE(test::writeDefaultEffectsFile(VERTIX_DEMO_CONTENT, pakRoot_));

    Ref<CBinaryResourceFileManager> files(new CBinaryResourceFileManager(device_.get()));
    CEffectDatabaseFactory effects;
    video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    const char* const* names = video::getBuiltInRendererNames();
    for (uint32_t type = 0; type < video::EBMT_INVALID; ++type) {
        SCOPED_TRACE(names[type]);
        Ref<video::CMaterialRenderer> renderer =
            video::getBuiltInMaterialRenderer(renderers, driver.get(), type, &effects);
        ASSERT_NE(renderer, nullptr) << logger_->all();
        EXPECT_STREQ(renderer->getName(), names[type]);
        EXPECT_STREQ(renderer->getTechniqueName(0), "main") << logger_->all();
        const video::SRenderPass* pass = renderer->getPass(0, 0);
        ASSERT_NE(pass, nullptr);
        EXPECT_NE(dynamic_cast<video::CFixedGLShader*>(pass->shader.get()), nullptr);
        EXPECT_NE(renderer->getParameterID("Color"), video::kInvalidParameterId);
    }
    EXPECT_FALSE(logger_->saw("pink")) << logger_->all();
    EXPECT_FALSE(logger_->saw("shader creation failed")) << logger_->all();
    EXPECT_FALSE(logger_->saw("binding parameter")) << logger_->all();

    // The plain one draws its material colour.
    Ref<video::CMaterial> plain = video::createBuiltInTypeMaterial(
        renderers, driver.get(), video::EBMT_UNLIT_NON_TEXTURED, &effects);
    ASSERT_NE(plain, nullptr);
    const uint16_t plainColour = plain->getRenderer()->getParameterID("Color");
    ASSERT_TRUE(plain->setParameterCvt(plainColour, 0, video::SColor(0, 255, 0, 255)));
    drawQuad(plain.get());
    EXPECT_TRUE(near(readPixel(kSize / 2, kSize / 2), 0xFF00FF00u))
        << std::hex << readPixel(kSize / 2, kSize / 2);

    // The blending one lays half its colour over what is there (alpha too).
    Ref<video::CMaterial> blend = video::createBuiltInTypeMaterial(
        renderers, driver.get(), video::EBMT_UNLIT_NON_TEXTURED_BLEND, &effects);
    ASSERT_NE(blend, nullptr);
    const uint16_t blendColour = blend->getRenderer()->getParameterID("Color");
    ASSERT_TRUE(blend->setParameterCvt(blendColour, 0, video::SColor(0, 255, 0, 128)));
    driver->setClearColor(video::SColor(255, 0, 0, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    ASSERT_TRUE(driver->setMaterial(blend.get()));
    const float uv[12] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1};
    Ref<video::CVertexStreams> quad = fullTargetQuad(video::EVA_TEXCOORD0, uv, 2);
    driver->drawVertexPrimitiveList(quad.get(), triangles(6), 0);
    EXPECT_TRUE(near(readPixel(kSize / 2, kSize / 2), 0xBF00807Fu, 3))
        << std::hex << readPixel(kSize / 2, kSize / 2);

    // The textured one modulates its texture (red, white; nearest) by its
    // colour.
    Ref<video::CMaterial> textured = video::createBuiltInTypeMaterial(
        renderers, driver.get(), video::EBMT_UNLIT_TEXTURED, &effects);
    ASSERT_NE(textured, nullptr);
    video::STextureDescription d;
    d.pixelFormat = video::EPF_R8G8B8A8;
    d.width = 2;
    d.height = 1;
    Ref<video::ITexture> image = driver->createTexture("red-white", d);
    ASSERT_TRUE(image);
    auto* texels = static_cast<uint32_t*>(image->map(1, 0, 0));
    ASSERT_NE(texels, nullptr);
    texels[0] = 0xFF0000FFu;
    texels[1] = 0xFFFFFFFFu;
    image->unmap();
    image->setMinFilter(video::ETFT_NEAREST);
    image->setMagFilter(video::ETFT_NEAREST);
    const uint16_t texturedColour = textured->getRenderer()->getParameterID("Color");
    const uint16_t texture = textured->getRenderer()->getParameterID("Texture0");
    ASSERT_NE(texture, video::kInvalidParameterId);
    ASSERT_TRUE(textured->setParameterCvt(texturedColour, 0, video::SColor(255, 128, 255, 255)));
    video::ITexture* raw = image.get();
    ASSERT_TRUE(textured->setParameter(texture, 0, &raw, sizeof raw));
    drawQuad(textured.get());
    EXPECT_TRUE(near(readPixel(kSize / 4, kSize / 2), 0xFF0000FFu))
        << std::hex << readPixel(kSize / 4, kSize / 2);
    EXPECT_TRUE(near(readPixel(3 * kSize / 4, kSize / 2), 0xFFFF80FFu))
        << std::hex << readPixel(3 * kSize / 4, kSize / 2);

    // The two-texture one modulates the second texture on its own unit over
    // the second coordinate set: with that set mirrored, the same red-white
    // texture on both units gives red on both sides (a second unit reading
    // the first set, or left without its texture, would leave the right side
    // white).
    Ref<video::CMaterial> multi = video::createBuiltInTypeMaterial(
        renderers, driver.get(), video::EBMT_UNLIT_MULTI_TEXTURED_BLEND, &effects);
    ASSERT_NE(multi, nullptr);
    const uint16_t first = multi->getRenderer()->getParameterID("Texture0");
    const uint16_t second = multi->getRenderer()->getParameterID("Texture1");
    ASSERT_NE(second, video::kInvalidParameterId);
    ASSERT_TRUE(multi->setParameter(first, 0, &raw, sizeof raw));
    ASSERT_TRUE(multi->setParameter(second, 0, &raw, sizeof raw));
    const float mirrored[12] = {1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1};
    Ref<video::CVertexStreams> both = video::CVertexStreams::allocate(2, 0);
    Ref<video::CVertexStreams> set1 =
        fullTargetQuad(uint16_t(video::EVA_TEXCOORD0 + 1), mirrored, 2);
    both->getStream(0) = quad->getStream(0);
    both->getStream(1) = quad->getStream(1);
    both->getStream(2) = set1->getStream(1);
    both->setVertexCount(6);
    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    ASSERT_TRUE(driver->setMaterial(multi.get()));
    driver->drawVertexPrimitiveList(both.get(), triangles(6), 0);
    EXPECT_TRUE(near(readPixel(kSize / 4, kSize / 2), 0xFF0000FFu))
        << std::hex << readPixel(kSize / 4, kSize / 2);
    EXPECT_TRUE(near(readPixel(3 * kSize / 4, kSize / 2), 0xFF0000FFu))
        << std::hex << readPixel(3 * kSize / 4, kSize / 2);
}

}  // namespace
}  // namespace vertix::collada
