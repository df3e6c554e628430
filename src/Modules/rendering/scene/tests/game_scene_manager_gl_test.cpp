// A frame of the game scene manager on a real OpenGL ES 3.0 context: a green
// square in the generic layer, cleared blue from the layer file, and a red
// square in a mask layer linked into it that draws over it without a clear
// of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_scene_gl_fixture.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/vertex_streams.h"

namespace {

using vertix::Ref;
using vertix::core::vector3df;
using vertix::video::test::kSize;
namespace scene = vertix::scene;
namespace video = vertix::video;

const std::string kDataFolder = KQ_SCENE_TEST_DATA;

class GameSceneManagerGL : public GameSceneGLFixture {
protected:
    GameSceneManagerGL() : GameSceneGLFixture("game-scene-layers") {}

    // A square of two triangles, `half` wide each way, in the plane z.
    Ref<scene::CMeshSceneNode> square(float half, float z, video::SColor colour) {
        Ref<scene::CMesh> mesh = flatSquareMesh(half, z, colour);
        Ref<scene::CMeshSceneNode> node(
            new scene::CMeshSceneNode(mesh.get(), 1, vector3df(0, 0, 0)));
        manager_->getRootSceneNode()->addChild(node.get());
        return node;
    }
};

TEST_F(GameSceneManagerGL, TwoLinkedLayersDrawIntoOneTarget) {
    const std::string layers = R"xml(<attributes>
  <group name="ESNL_GENERIC">
    <vector4d name="ClearColor" value="0,0,1,1"/>
    <string name="LinkLayer" value="STR_TOKENS(ESNL_MASK_0)"/>
  </group>
  <group name="ESNL_MASK_0">
    <vector4d name="ClearColor" value="1,1,1,1"/>
  </group>
</attributes>)xml";
    loadLayers(layers);

    Ref<scene::CMeshSceneNode> green = square(0.8f, 0.0f, video::SColor(0, 255, 0, 255));
    // Nearer the camera, in the mask layer only.
    Ref<scene::CMeshSceneNode> red = square(0.3f, 0.5f, video::SColor(255, 0, 0, 255));
    Ref<SRenderLayerInfo> mask(new SRenderLayerInfo());
    mask->layerBits = 1u << ESNL_MASK_0;
    red->setRenderLayerInfo(mask.get());
    Ref<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(-1, vector3df(0.0f, 0.0f, 2.0f), vector3df(0.0f, 0.0f, 0.0f)));
    manager_->getRootSceneNode()->addChild(camera.get());
    manager_->setCurrentCamera(camera.get());

    // A clear colour of the frame's that the layer's must replace.
    driver->setClearColor(video::SColor(200, 200, 200, 255));
    manager_->advanceAnimation(0, 16.0f);
    manager_->drawAll(nullptr, 0);
    driver->commitRenderTarget();
    EXPECT_EQ(manager_->solidCount, 2);
    EXPECT_EQ(readPixel(1, 1), video::test::kBlue);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), 0xFF0000FFu);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 4), 0xFF00FF00u);
    const std::vector<uint32_t> pixels = screenshot();
    video::test::ExpectLikeGolden(kDataFolder + "/layers_frame.png", pixels, kSize, kSize,
                                  kSize * kSize / 50);
    red->remove();
    green->remove();
    camera->remove();
}

}  // namespace
