// The ES 1.1 driver drawing a material's texture whose full data is still
// loading: the stand-in made of the file's smallest levels shows until the
// load ran, then level 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gl_fixed_fixture.h"
#include "gl_test_support.h"
#include "kqf/task_manager.h"
#include "kqtools/image_fixtures.h"
#include "temp_sandbox.h"
#include "two_colour_chain.h"
#include "vertix/io/file_system.h"
#include "vertix/task_threads.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::kGreen;
using test::kRed;
using test::kSize;

class GLFixedTextureLoading : public test::GLFixedFixture {
protected:
    void SetUp() override {
        GLFixedFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        folder_ = platform::testing::MakeTempFolder("fixed-texture-loading");
        ASSERT_FALSE(folder_.empty());
        ASSERT_TRUE(kqtools::writeImageBytes(folder_ + "/chain.ktx", test::TwoColourChain()));
        fileSystem_ = io::createFileSystem(nullptr);
        ASSERT_TRUE(fileSystem_->addFolderArchive(folder_.c_str(), false, false));
        driver->getTextureManager()->setFileSystem(fileSystem_.get());
    }
    void TearDown() override {
        kqf::TaskManager* loading = kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>();
        loading->SetPaused(false);
        while (loading->RunOne()) {
        }
        GLFixedFixture::TearDown();
        fileSystem_ = nullptr;
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }

    Ref<io::CFileSystem> fileSystem_;
    std::string folder_;
};

TEST_F(GLFixedTextureLoading, ADrawShowsTheStandInUntilTheLoadRanThenLevelZero) {
    // Unlit: unit 0 modulates the white vertex colour by "texture0".
    SPixelStateRecord pixelState;
    for (STexEnvRecord& r : pixelState.texEnv) {
        setDefaultTexEnv(r);
    }
    pixelState.word = 1u << 4;
    Ref<CFixedGLShader> textured =
        driver->getFixedShaderManager()->getShader(nullptr, 0, pixelState);
    ASSERT_NE(textured, nullptr);
    std::vector<SShaderParameterDef> definitions(1);
    definitions[0].name = "texture0";
    definitions[0].type = ESPT_TEXTURE;
    definitions[0].valueType = ESPVT_SAMPLER2D;
    definitions[0].arraySize = 1;
    STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].shader = textured;
    technique.passes[0].renderState.setCull(false);
    buildPassBindings(technique.passes[0], definitions, driver->getGlobalParameters());
    Ref<CMaterialRenderer> renderer(new CMaterialRenderer({technique}, {ESPT_TEXTURE}, nullptr));
    renderer->setParameterDefinitions(std::move(definitions));

    CTextureManager* manager = driver->getTextureManager();
    CTextureLoader* loader = manager->getLoader();
    kqf::TaskManager* loading = kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>();
    loading->SetPaused(true);
    boost::intrusive_ptr<ITexture> texture = manager->getTexture("chain.ktx", nullptr);
    ASSERT_NE(texture, nullptr);
    ASSERT_GT(texture->getLevelCount(), 1u);
    const uint32_t jobs = loader->getJobCount();

    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ITexture* raw = texture.get();
    ASSERT_TRUE(material->setParameter(0, 0, &raw, sizeof raw));
    Ref<CVertexStreams> streams = triangle(0.0f);
    auto draw = [&] {
        EXPECT_TRUE(driver->setMaterial(material.get()));
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        return readPixel(kSize / 2, kSize / 2);
    };
    // No texture coordinates: every fragment samples (0, 0) of the base
    // level, the stand-in's green while the load waits.
    for (int i = 0; i < 2; ++i) {
        const uint32_t pixel = draw();
        EXPECT_TRUE(near(pixel, kGreen)) << std::hex << pixel;
    }
    EXPECT_EQ(loader->getJobCount(), jobs + 1);

    loading->SetPaused(false);
    while (loading->RunOne()) {
    }
    const uint32_t pixel = draw();
    EXPECT_TRUE(near(pixel, kRed)) << std::hex << pixel;
    EXPECT_EQ(loader->getJobCount(), jobs + 1);
    driver->releaseMaterialBinding();
}

}  // namespace
}  // namespace vertix::video
