// A hand-written scene file drawn on a real OpenGL ES context (3.0, or 2.0 in
// the ES 2.0 test program): loaded through the default factory, given flat
// materials, drawn by the scene manager and compared with the picture kept
// beside the test. VERTIX_WRITE_GOLDEN=1 writes that picture anew instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "platform/image.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace vertix::scene {
namespace {

using video::test::kSize;

constexpr const char* kFlatVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr const char* kFlatFragment =
    "precision mediump float;\n"
    "uniform vec4 Color;\n"
    "VERTIX_ALPHA_REF_UNIFORM\n"
    "void main() { vec4 c = Color; VERTIX_ALPHA_TEST(c.a) gl_FragColor = c; }\n";

const std::string kDataFolder = VERTIX_SCENE_TEST_DATA;

class SceneFileGL : public video::test::GLProgrammableFixture {
protected:
    SceneFileGL() : GLProgrammableFixture("vertix-scene-file") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/flat.vert", kFlatVertex);
        writer.addSource("GLSL/flat.frag", kFlatFragment);
        addShaderVariant(writer, "flat", "GLSL/flat.vert", "GLSL/flat.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        Ref<video::IShader> shader = createShader("flat");
        ASSERT_NE(shader, nullptr) << logger_->all();

        std::vector<video::SShaderParameterDef> defs = {def("Color", video::ESPVT_COLOR, 0)};
        video::STechnique technique;
        technique.passes.resize(1);
        technique.passes[0].shader = shader;
        video::buildPassBindings(technique.passes[0], defs, driver->getGlobalParameters());
        const uint8_t type = defs[0].type;
        renderer_ = Ref<video::CMaterialRenderer>(
            new video::CMaterialRenderer({technique}, {type}, nullptr));
        renderer_->setParameterDefinitions(std::move(defs));
        manager_ = Ref<CSceneManager>(
            new CSceneManager(driver.get(), nullptr, new CSceneGraphTraversalBasedCuller()));
    }
    void TearDown() override {
        manager_ = nullptr;
        renderer_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // Every buffer of the named mesh node drawn in one flat colour.
    void paint(const char* name, video::SColor color) {
        Ref<ISceneNode> found = manager_->findNodeByName(name);
        ASSERT_TRUE(found) << name;
        auto* node = static_cast<CMeshSceneNode*>(found.get());
        ASSERT_NE(node->getMesh(), nullptr) << name;
        Ref<video::CMaterial> material(new video::CMaterial(renderer_, 0));
        ASSERT_TRUE(material->setParameter(0, 0, color));
        IMesh* mesh = node->getMesh();
        for (uint32_t i = 0; i < mesh->getBufferCount(); ++i) {
            mesh->setMaterial(i, material,
                              video::CMaterialVertexAttributeMap::allocate(
                                  renderer_, mesh->getBuffer(i)->streams.get()));
        }
    }

    Ref<video::CMaterialRenderer> renderer_;
    Ref<CSceneManager> manager_;
};

TEST_F(SceneFileGL, AHandWrittenSceneDrawsAsTheGoldenPicture) {
    Ref<io::IReadFile> file = io::createReadFile((kDataFolder + "/five_nodes.vtx_scene").c_str());
    ASSERT_TRUE(file);
    ASSERT_TRUE(manager_->readScene(file.get(), nullptr)) << logger_->all();
    ASSERT_NE(manager_->getActiveCamera(), nullptr);
    EXPECT_STREQ(manager_->getActiveCamera()->getName(), "eye");
    ASSERT_TRUE(manager_->findNodeByName("lamp"));
    ASSERT_TRUE(manager_->findNodeByName("pivot"));
    paint("box", video::SColor(200, 40, 40, 255));
    paint("ball", video::SColor(240, 200, 40, 255));

    driver->setClearColor(video::SColor(20, 30, 60, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    manager_->advanceAnimation(0, 16.0f);
    manager_->drawFrame(nullptr, false, true);
    driver->commitRenderTarget();
    const std::vector<uint32_t> pixels = screenshot();

    const std::string golden = kDataFolder + "/five_nodes.png";
    const char* write = std::getenv("VERTIX_WRITE_GOLDEN");
    if (write != nullptr && std::string(write) == "1") {
        platform::Image image;
        image.width = kSize;
        image.height = kSize;
        image.rgba.resize(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            for (int k = 0; k < 4; ++k) {
                image.rgba[i * 4 + k] = static_cast<uint8_t>(pixels[i] >> (8 * k));
            }
        }
        ASSERT_TRUE(platform::WritePng(golden, image));
        GTEST_SKIP() << "wrote " << golden;
    }
    platform::Image expected;
    ASSERT_TRUE(platform::ReadPng(golden, expected)) << golden;
    ASSERT_EQ(expected.width, kSize);
    ASSERT_EQ(expected.height, kSize);
    // Edges may rasterise a little differently from one GL to the next: a
    // few pixels may stray, none by much elsewhere.
    int differing = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (!near(pixels[static_cast<size_t>(y * kSize + x)], expected.Pixel(x, y), 8)) {
                ++differing;
            }
        }
    }
    EXPECT_LE(differing, kSize * kSize / 50) << "pixels unlike the golden picture";
}

}  // namespace
}  // namespace vertix::scene
