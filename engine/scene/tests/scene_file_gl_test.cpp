// A hand-written scene file drawn on a real OpenGL ES context (3.0, or 2.0 in
// the ES 2.0 test program): loaded through the default factory, given flat
// materials, drawn by the scene manager and compared with the picture kept
// beside the test. VERTIX_WRITE_GOLDEN=1 writes that picture anew instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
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

const std::string kDataFolder = VERTIX_SCENE_TEST_DATA;

class SceneFileGL : public video::test::GLFlatColourFixture {
protected:
    SceneFileGL() : GLFlatColourFixture("vertix-scene-file") {}

    void SetUp() override {
        GLFlatColourFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        manager_ = Ref<CSceneManager>(
            new CSceneManager(driver.get(), nullptr, new CSceneGraphTraversalBasedCuller()));
    }
    void TearDown() override {
        manager_ = nullptr;
        GLFlatColourFixture::TearDown();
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
    video::test::ExpectLikeGolden(golden, pixels, kSize, kSize, kSize * kSize / 50);
}

}  // namespace
}  // namespace vertix::scene
