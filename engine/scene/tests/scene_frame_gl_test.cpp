// A whole scene frame on a real OpenGL ES 3.0 context: the active camera
// culls, registers and loads its matrices into the programmable driver, and
// the mesh lands where the camera sees it.
#include <gtest/gtest.h>

#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::scene {
namespace {

using video::test::kSize;

constexpr uint32_t kFrameGreen = 0xFF00FF00u;

class SceneFrameGL : public video::test::GLFlatColourFixture {
protected:
    SceneFrameGL() : GLFlatColourFixture("vertix-scene-frame") {}

    void SetUp() override {
        GLFlatColourFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        material_ = Ref<video::CMaterial>(new video::CMaterial(renderer_, 0));
        ASSERT_TRUE(material_->setParameter(0, 0, video::SColor(0, 255, 0, 255)));

        manager_ = Ref<CSceneManager>(
            new CSceneManager(driver.get(), nullptr, new CSceneGraphTraversalBasedCuller()));
    }
    void TearDown() override {
        manager_ = nullptr;
        material_ = nullptr;
        GLFlatColourFixture::TearDown();
    }

    // A square of two triangles, 1.6 wide, in the plane z = 0.
    Ref<CMesh> squareMesh() {
        const float positions[12] = {-0.8f, -0.8f, 0.0f, 0.8f,  -0.8f, 0.0f,
                                     0.8f,  0.8f,  0.0f, -0.8f, 0.8f,  0.0f};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        Ref<CMeshBuffer> b(new CMeshBuffer);
        b->streams = positionStreams(positions, 4);
        b->indexBuffer = driver->createBuffer(
            video::test::bufferDescription(video::EBT_INDEX, video::EBU_STATIC_DRAW, 12, indices));
        b->indexCount = 6;
        b->vertexCount = 4;
        Ref<CMesh> mesh(new CMesh);
        mesh->addMeshBuffer(
            b, material_,
            video::CMaterialVertexAttributeMap::allocate(renderer_, b->streams.get()));
        mesh->recomputeBoundingBox();
        return mesh;
    }

    void frame() {
        driver->setClearColor(video::SColor(0, 0, 255, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        manager_->advanceAnimation(0, 16.0f);
        manager_->drawFrame(nullptr, false, true);
        // A frame that draws nothing still shows its clear.
        driver->commitRenderTarget();
    }

    Ref<video::CMaterial> material_;
    Ref<CSceneManager> manager_;
};

TEST_F(SceneFrameGL, TheCameraFramesTheMeshAndCullsItWhenItLooksAway) {
    Ref<CMesh> mesh = squareMesh();
    Ref<CMeshSceneNode> node(new CMeshSceneNode(mesh.get(), 1, core::vector3df(0, 0, 0)));
    node->setAutomaticCulling(0, EAC_FRUSTUM_BOX);
    ISceneNode* root = manager_->getRootSceneNode();
    root->addChild(node.get());
    // Two units in front of the square: 72 degrees high, the square covers
    // the middle of the square target.
    Ref<CCameraSceneNode> camera(new CCameraSceneNode(-1, core::vector3df(0.0f, 0.0f, 2.0f),
                                                      core::vector3df(0.0f, 0.0f, 0.0f)));
    root->addChild(camera.get());
    manager_->setCurrentCamera(camera.get());
    EXPECT_FLOAT_EQ(camera->getAspect(), 1.0f);

    frame();
    EXPECT_EQ(driver->getTransform(video::ETS_VIEW), camera->getViewMatrix());
    EXPECT_EQ(driver->getTransform(video::ETS_PROJECTION), camera->getProjectionMatrix());
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kFrameGreen);
    EXPECT_EQ(readPixel(1, 1), video::test::kBlue);
    EXPECT_EQ(manager_->getStatistic(CSceneManager::ESS_CULLED), 0u);

    // Moved to the left, the square shows in the right half of the picture.
    camera->setPosition(core::vector3df(-1.5f, 0.0f, 2.0f));
    camera->setTarget(core::vector3df(-1.5f, 0.0f, 0.0f));
    frame();
    EXPECT_EQ(readPixel(kSize * 7 / 8, kSize / 2), kFrameGreen);
    EXPECT_EQ(readPixel(kSize / 8, kSize / 2), video::test::kBlue);

    // Turned away, the square is culled and nothing is drawn.
    camera->setTarget(core::vector3df(-1.5f, 0.0f, 10.0f));
    frame();
    EXPECT_EQ(manager_->getStatistic(CSceneManager::ESS_CULLED), 1u);
    EXPECT_EQ(readPixel(kSize * 7 / 8, kSize / 2), video::test::kBlue);
}

}  // namespace
}  // namespace vertix::scene
