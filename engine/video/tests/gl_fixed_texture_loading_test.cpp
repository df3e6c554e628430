// The ES 1.1 driver drawing a material's texture whose full data is still
// loading: the stand-in made of the file's smallest levels shows until the
// load ran, then level 0; and pictures of every shape loaded on it and on
// the null driver.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../core/tests/capturing_logger.h"
#include "gl_fixed_fixture.h"
#include "gl_test_support.h"
#include "kqf/task_manager.h"
#include "kqtools/image_fixtures.h"
#include "temp_sandbox.h"
#include "two_colour_chain.h"
#include "vertix/io/file_system.h"
#include "vertix/io/write_file.h"
#include "vertix/task_threads.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/image.h"
#include "vertix/video/image_writer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"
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

constexpr uint32_t kLeft = 0xFF2040E0u;   // R8G8B8A8 bytes E0 40 20 FF
constexpr uint32_t kRight = 0xFF30C020u;  // 20 C0 30 FF

// A picture whose left half is kLeft and right half kRight, as a PNG in
// `folder`; answers its file name.
std::string writePicture(const std::string& folder, uint32_t width, uint32_t height) {
    Ref<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<uint32_t>(width, height)));
    EXPECT_NE(image->getData(), nullptr);
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->getData() + y * image->getPitch());
        for (uint32_t x = 0; x < width; ++x) {
            row[x] = x < width / 2 ? kLeft : kRight;
        }
    }
    const std::string name = "p" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    Ref<IImageWriter> png(createImageWriterPNG());
    Ref<io::IWriteFile> file = io::createWriteFile((folder + "/" + name).c_str(), false, false);
    EXPECT_TRUE(file && png->writeImage(file.get(), image.get(), 0));
    return name;
}

uint32_t pixelAt(ITexture* texture, uint32_t x, uint32_t y) {
    const auto* data = static_cast<const uint8_t*>(texture->getData());
    uint32_t pixel = 0;
    std::memcpy(&pixel, data + size_t(y) * texture->getLevelPitch(0) + size_t(x) * 4, 4);
    return pixel;
}

// Pictures of every shape through the texture manager on the drivers that
// take fewer sizes than OpenGL ES 2.0: the ES 1.1 driver, which has no
// textures of any size, gets them resampled to the next powers of two with
// the whole picture kept; the null driver, which draws nothing, takes them as
// they are. Either way the picture is there, and nothing is refused.
TEST_F(GLFixedTextureLoading, PicturesOfEveryShapeLoadWholeOnTheES1AndNullDrivers) {
    Ref<IVideoDriver> null = createNullDriver(nullptr);
    struct SDriverCase {
        const char* name;
        IVideoDriver* driver;
        bool powersOfTwo;
    };
    const SDriverCase drivers[] = {{"es1", driver.get(), true}, {"null", null.get(), false}};
    struct SSizeCase {
        uint32_t width, height, es1Width, es1Height;
    };
    // The loading logos (256 x 96), the publisher's (512 x 256), a tall one,
    // one of odd sides and a power-of-two square.
    const SSizeCase sizes[] = {{256, 96, 256, 128},
                               {512, 256, 512, 256},
                               {96, 256, 128, 256},
                               {100, 3, 128, 4},
                               {64, 64, 64, 64}};
    for (const SDriverCase& d : drivers) {
        CTextureManager* manager = d.driver->getTextureManager();
        ASSERT_NE(manager, nullptr);
        manager->setFileSystem(fileSystem_.get());
        // Creation flag 0x01 keeps the client data past the upload, for the
        // checks below.
        manager->setCreationFlags(manager->getCreationFlags() | 0x01u);
        for (const SSizeCase& s : sizes) {
            SCOPED_TRACE(std::string(d.name) + " " + std::to_string(s.width) + "x" +
                         std::to_string(s.height));
            const std::string file = writePicture(folder_, s.width, s.height);
            vertix::test::ScopedCapture capture;
            boost::intrusive_ptr<ITexture> texture = manager->getTexture(file.c_str(), nullptr);
            ASSERT_NE(texture, nullptr);
            for (const std::string& line : capture->lines()) {
                EXPECT_EQ(line.find("not supported"), std::string::npos) << line;
            }
            const uint32_t width = d.powersOfTwo ? s.es1Width : s.width;
            const uint32_t height = d.powersOfTwo ? s.es1Height : s.height;
            EXPECT_EQ(texture->getWidth(), width);
            EXPECT_EQ(texture->getHeight(), height);
            EXPECT_EQ(capture->sawLine("adding texture " + file + ": resampling " +
                                       std::to_string(s.width) + "x" + std::to_string(s.height) +
                                       " to " + std::to_string(width) + "x" +
                                       std::to_string(height) + " for the driver"),
                      width != s.width || height != s.height);
            // The whole picture, stretched: its two halves reach the edges.
            ASSERT_NE(texture->getData(), nullptr);
            ASSERT_EQ(texture->getPixelFormat(), EPF_R8G8B8A8);
            EXPECT_EQ(pixelAt(texture.get(), 0, 0), kLeft);
            EXPECT_EQ(pixelAt(texture.get(), 0, height - 1), kLeft);
            EXPECT_EQ(pixelAt(texture.get(), width - 1, 0), kRight);
            EXPECT_EQ(pixelAt(texture.get(), width - 1, height - 1), kRight);
            manager->removeTexture(texture);
        }
    }
}

}  // namespace
}  // namespace vertix::video
