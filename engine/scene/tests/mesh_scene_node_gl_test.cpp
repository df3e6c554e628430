// A mesh node drawn by the scene manager through the programmable driver on
// a real OpenGL ES 3.0 context (and, in a program of its own, ES 2.0): its
// material's colour lands where the node's transformation puts the mesh,
// normally and instanced; a light node's light reaches the driver's dynamic
// lights when the light pass is drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::scene {
namespace {

using video::test::kSize;

constexpr uint32_t kOrange = 0xFF0080FFu;

class MeshSceneNodeGL : public video::test::GLFlatColourFixture {
protected:
    MeshSceneNodeGL() : GLFlatColourFixture("vertix-scene-mesh") {}

    void SetUp() override {
        GLFlatColourFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        material_ = Ref<video::CMaterial>(new video::CMaterial(renderer_, 0));
        ASSERT_TRUE(material_->setParameter(0, 0, video::SColor(255, 128, 0, 255)));

        manager_ = Ref<CSceneManager>(new CSceneManager(driver.get(), nullptr, nullptr));
    }
    void TearDown() override {
        manager_ = nullptr;
        material_ = nullptr;
        GLFlatColourFixture::TearDown();
    }

    // One indexed triangle over the middle of the target.
    Ref<CMesh> triangleMesh() {
        const float positions[9] = {-0.8f, -0.8f, 0.0f, 0.8f, -0.8f, 0.0f, 0.0f, 0.8f, 0.0f};
        const uint16_t indices[3] = {0, 1, 2};
        Ref<CMeshBuffer> b(new CMeshBuffer);
        b->streams = positionStreams(positions, 3);
        b->indexBuffer = driver->createBuffer(
            video::test::bufferDescription(video::EBT_INDEX, video::EBU_STATIC_DRAW, 6, indices));
        b->indexCount = 3;
        b->vertexCount = 3;
        Ref<CMesh> mesh(new CMesh);
        mesh->addMeshBuffer(
            b, material_,
            video::CMaterialVertexAttributeMap::allocate(renderer_, b->streams.get()));
        mesh->recomputeBoundingBox();
        return mesh;
    }
    // Registers the scene without a culler and draws the lists.
    void drawScene() {
        driver->setClearColor(video::SColor(0, 0, 255, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        manager_->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
        manager_->registerVisibleNodes(nullptr);
        manager_->renderAll(driver.get(), true);
    }

    Ref<video::CMaterial> material_;
    Ref<CSceneManager> manager_;
};

TEST_F(MeshSceneNodeGL, TheNodesTransformationPlacesTheMesh) {
    Ref<CMesh> mesh = triangleMesh();
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(-0.8f, -0.8f, 0.0f, 0.8f, 0.8f, 0.0f));
    Ref<CMeshSceneNode> node(new CMeshSceneNode(mesh.get(), 1, core::vector3df(0, 0, 0)));
    manager_->getRootSceneNode()->addChild(node.get());
    drawScene();
    EXPECT_EQ(readPixel(kSize / 2 - 2, kSize / 2), kOrange);
    EXPECT_EQ(readPixel(kSize * 7 / 8, kSize / 2), video::test::kBlue);

    // Half size, moved into the right half.
    node->setScale(core::vector3df(0.5f, 0.5f, 1.0f));
    node->setPosition(core::vector3df(0.5f, 0.0f, 0.0f));
    drawScene();
    EXPECT_EQ(readPixel(kSize / 2 - 2, kSize / 2), video::test::kBlue);
    EXPECT_EQ(readPixel(kSize * 3 / 4, kSize / 2), kOrange);

    // A hidden node is not registered. Nothing is drawn, so the read-back
    // that commits the pending clear shows the frame.
    node->setVisible(false);
    drawScene();
    EXPECT_EQ(screenshot()[(kSize / 2) * kSize + kSize * 3 / 4], video::test::kBlue);
}

TEST_F(MeshSceneNodeGL, InstancedDrawsNeedTheDriversSupport) {
    const bool instancing = driver->queryFeature(video::EDF_INSTANCED_DRAW) ||
                            driver->queryFeature(video::EDF_INSTANCED_ARRAYS);
    if (video::test::kTestDriverType == 16) {
        EXPECT_TRUE(instancing);
    } else {
        EXPECT_LT(driver->getContextVersion(), 300u);
    }
    Ref<CMesh> mesh = triangleMesh();
    Ref<CMeshSceneNode> node(new CMeshSceneNode(mesh.get(), 1, core::vector3df(0, 0, 0)));
    node->setInstanceCount(3);
    manager_->getRootSceneNode()->addChild(node.get());
    drawScene();
    // Without instancing nothing is drawn; the read-back commits the clear.
    const std::vector<uint32_t> shot = screenshot();
    EXPECT_EQ(shot[(kSize / 2) * kSize + kSize / 2], instancing ? kOrange : video::test::kBlue);
    EXPECT_EQ(shot[0], video::test::kBlue);
}

TEST_F(MeshSceneNodeGL, LightNodesAddTheirLightsEachFrame) {
    Ref<CLightSceneNode> light(new CLightSceneNode);
    light->setPosition(core::vector3df(0, 3, 0));
    manager_->getRootSceneNode()->addChild(light.get());
    for (int frame = 0; frame < 2; ++frame) {
        drawScene();
        EXPECT_EQ(driver->getBoundDynamicLightCount(), 1u) << frame;
    }
    EXPECT_EQ(light->getLight()->getTransformation()->getTranslation(), core::vector3df(0, 3, 0));
}

}  // namespace
}  // namespace vertix::scene
