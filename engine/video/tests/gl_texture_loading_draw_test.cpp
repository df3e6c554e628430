// A material's texture whose full data is still loading, drawn on a real
// context: the draw shows the stand-in made of the file's smallest levels
// and schedules the one load, and once that load ran the next draw shows
// level 0. Built for ES 3.0 and, in a program of its own, for ES 2.0.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "kqf/task_manager.h"
#include "kqtools/image_fixtures.h"
#include "shader_pak/shader_pak_writer.h"
#include "two_colour_chain.h"
#include "vertix/task_threads.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/texture_memory_budget.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::kGreen;
using test::kRed;
using test::kSize;

constexpr const char* kLoadingDrawVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
// One fixed texel position: no derivatives, so the base level is sampled.
constexpr const char* kLoadingDrawFragment =
    "precision mediump float;\n"
    "uniform sampler2D Texture;\n"
    "void main() { gl_FragColor = texture2D(Texture, vec2(0.5)); }\n";

// The default policy, but the full data is asked for as soon as the
// stand-in is in place.
class CLoadingDrawBackgroundPolicy : public CTextureMemoryBudgetPolicy {
public:
    CLoadingDrawBackgroundPolicy()
        : CTextureMemoryBudgetPolicy(std::make_unique<CTextureMemoryBudget>(1u << 24, nullptr)) {}
    bool wantsBackgroundLoading(ITexture*) override { return true; }
};

class CLoadingDrawProvider : public ITexturePolicyProvider {
public:
    Ref<ITextureResidencyPolicy> getPolicy(ITexture*) override { return policy; }
    Ref<ITextureResidencyPolicy> policy{new CLoadingDrawBackgroundPolicy};
};

class GLTextureLoadingDraw : public test::GLProgrammableFixture {
protected:
    GLTextureLoadingDraw() : GLProgrammableFixture("vertix-loading-draw") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/plain.vert", kLoadingDrawVertex);
        writer.addSource("GLSL/sampler.frag", kLoadingDrawFragment);
        addShaderVariant(writer, "sampler", "GLSL/plain.vert", "GLSL/sampler.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        ASSERT_TRUE(kqtools::writeImageBytes(pakRoot_ + "/chain.ktx", test::TwoColourChain()));

        Ref<IShader> shader = createShader("sampler");
        ASSERT_NE(shader, nullptr) << logger_->all();
        std::vector<SShaderParameterDef> defs = {def("Texture", ESPVT_SAMPLER2D, 0)};
        std::vector<STechnique> techniques(1);
        techniques[0].passes.resize(1);
        techniques[0].passes[0].shader = shader;
        buildPassBindings(techniques[0].passes[0], defs, driver->getGlobalParameters());
        renderer_ = Ref<CMaterialRenderer>(
            new CMaterialRenderer(std::move(techniques), {ESPT_TEXTURE}, nullptr));
        renderer_->setParameterDefinitions(std::move(defs));
        map_ = CMaterialVertexAttributeMap::allocate(renderer_);
    }
    void TearDown() override {
        // Jobs nobody ran hold the texture and the loader: run them before
        // the driver (and with it the loader) goes.
        kqf::TaskManager* loading = kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>();
        loading->SetPaused(false);
        while (loading->RunOne()) {
        }
        if (driver != nullptr) {
            driver->getTextureManager()->getLoader()->setPolicyProvider(nullptr);
        }
        map_ = nullptr;
        renderer_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // The centre pixel of a triangle drawn with a material sampling the
    // texture.
    uint32_t drawWith(ITexture* texture) {
        Ref<CMaterial> material(new CMaterial(renderer_, 0));
        EXPECT_TRUE(material->setParameter(0, 0, &texture, sizeof texture));
        EXPECT_TRUE(driver->setMaterial(material, map_.get()));
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        Ref<CVertexStreams> streams = triangle(0.0f);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        const uint32_t pixel = readPixel(kSize / 2, kSize / 2);
        driver->setMaterial(static_cast<CMaterial*>(nullptr));
        return pixel;
    }

    Ref<CMaterialRenderer> renderer_;
    Ref<CMaterialVertexAttributeMap> map_;
    CLoadingDrawProvider provider_;
};

TEST_F(GLTextureLoadingDraw, ADrawShowsTheStandInUntilTheLoadRanThenLevelZero) {
    struct SCase {
        const char* name;
        bool background;
        // Jobs made by the load itself (a background policy asks at once;
        // the default one waits for the first draw).
        uint32_t jobsAfterLoad;
    };
    const SCase cases[] = {{"default policy", false, 0}, {"background policy", true, 1}};
    CTextureManager* manager = driver->getTextureManager();
    CTextureLoader* loader = manager->getLoader();
    kqf::TaskManager* loading = kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        loader->setPolicyProvider(c.background ? &provider_ : nullptr);
        loading->SetPaused(true);
        const uint32_t jobsBefore = loader->getJobCount();
        boost::intrusive_ptr<ITexture> texture = manager->getTexture("chain.ktx", c.name);
        ASSERT_NE(texture, nullptr) << logger_->all();
        ASSERT_GT(texture->getLevelCount(), 1u);
        EXPECT_EQ(loader->getJobCount() - jobsBefore, c.jobsAfterLoad);

        // While the load waits in the paused queue every draw shows the
        // stand-in's green; one job is made however often it is drawn.
        EXPECT_TRUE(test::GLDrawFixture::near(drawWith(texture.get()), kGreen))
            << std::hex << drawWith(texture.get());
        EXPECT_TRUE(test::GLDrawFixture::near(drawWith(texture.get()), kGreen));
        EXPECT_EQ(loader->getJobCount() - jobsBefore, 1u);

        loading->SetPaused(false);
        while (loading->RunOne()) {
        }
        EXPECT_EQ(loader->getTextureForRendering(texture.get()), texture);
        EXPECT_TRUE(test::GLDrawFixture::near(drawWith(texture.get()), kRed))
            << std::hex << drawWith(texture.get());
        EXPECT_EQ(loader->getJobCount() - jobsBefore, 1u);
        EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        manager->removeTexture(texture);
    }
}

// Textures the loader does not know (made by the driver directly) are
// bound as they are.
TEST_F(GLTextureLoadingDraw, AnUnknownTextureIsBoundItself) {
    STextureDescription description;
    description.type = ETT_2D;
    description.pixelFormat = test::kRGBA8;
    description.width = 2;
    description.height = 2;
    Ref<ITexture> texture = driver->createTextureImpl("plain", description);
    ASSERT_NE(texture, nullptr) << logger_->all();
    EXPECT_EQ(driver->getTextureForRendering(texture.get()), texture);
    EXPECT_EQ(driver->getTextureForRendering(nullptr), nullptr);
    const uint32_t jobs = driver->getTextureManager()->getLoader()->getJobCount();
    drawWith(texture.get());
    EXPECT_EQ(driver->getTextureManager()->getLoader()->getJobCount(), jobs);
}

}  // namespace
}  // namespace vertix::video
