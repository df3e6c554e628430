// A finger's scratch (screen pixels, drawn in the driver's 2D mode in the UI
// layer) and a muzzle-to-target bullet line (world space, two points,
// subdivided) drawn by the game scene manager on a real OpenGL ES context,
// against a golden picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bc_manager.h"
#include "game_scene_gl_fixture.h"
#include "pipeline_param_types.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/video/material.h"

namespace {

using vertix::Ref;
using vertix::core::vector3df;
using vertix::video::test::kSize;
namespace scene = vertix::scene;
namespace video = vertix::video;

const std::string kGoldenFolder = KQ_TRAILS_TEST_DATA;

class BCTrailsGL : public GameSceneGLFixture {
protected:
    BCTrailsGL() : GameSceneGLFixture("bc-trails") {}

    void SetUp() override {
        GameSceneGLFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // As the demo's layer file has it: the UI layer draws into the
        // world's target after it, so a scratch never clears the world away.
        loadLayers(R"xml(<attributes>
  <group name="ESNL_GENERIC">
    <vector4d name="ClearColor" value="0.15,0.15,0.25,1"/>
    <string name="LinkLayer" value="STR_TOKENS(ESNL_UI)"/>
  </group>
  <group name="ESNL_UI"><bool name="ForceClear" value="false"/></group>
</attributes>)xml");
    }

    // A trail group drawn in one flat colour.
    void FillGroup(CParamBlock& group, video::SColor colour, float width, const char* layer) {
        Ref<video::CMaterial> material(new video::CMaterial(renderer_, 0));
        EXPECT_TRUE(material->setParameter(0, 0, colour));
        const SBCKeys& k = BCKeys();
        WriteMaterialValue(group, k.material, "MTL(flat)", material.get());
        group.SetFloat(k.width, width);
        group.SetFloat(k.length, 1000.0f);
        group.SetString(k.renderLayer, layer);
    }
};

TEST_F(BCTrailsGL, ScratchAndBulletLine) {
    Ref<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(-1, vector3df(0.0f, 0.0f, 2.0f), vector3df(0.0f, 0.0f, 0.0f)));
    manager_->getRootSceneNode()->addChild(camera.get());
    manager_->setCurrentCamera(camera.get());
    {
        CBCManager trails(manager_.get(), 128);
        const SBCKeys& k = BCKeys();

        CParamBlock scratchGroup;
        FillGroup(scratchGroup, video::SColor(255, 220, 0, 255), 4.0f, "ESNL_UI");
        scratchGroup.SetInt(k.onScreen, 1);
        scratchGroup.SetInt(k.interpolated, 1);
        Ref<CScreenPointTracer> finger(new CScreenPointTracer());
        finger->SetPoint(3.0f, 4.0f);
        ASSERT_NE(trails.CreateTrail("DefaultScratch", finger.get(), scratchGroup), nullptr);

        CParamBlock bulletGroup;
        FillGroup(bulletGroup, video::SColor(255, 255, 255, 255), 0.12f, "ESNL_GENERIC");
        bulletGroup.SetInt(k.multiPointTrace, 1);
        bulletGroup.SetInt(k.interpolated, 1);
        Ref<CTwoPointTracer> gun(new CTwoPointTracer());
        gun->points[0] = vector3df(-0.7f, -0.4f, 0.0f);
        gun->points[1] = vector3df(0.7f, -0.2f, 0.0f);
        CBCTrail* bullet = trails.CreateTrail("HeliBullet", gun.get(), bulletGroup);
        ASSERT_NE(bullet, nullptr);

        // The finger sweeps across the top half, a sample a frame.
        for (int step = 1; step <= 6; ++step) {
            finger->SetPoint(3.0f + 4.5f * static_cast<float>(step),
                             4.0f + 1.5f * static_cast<float>(step));
            // As in the game's frame: the scene (and its camera) is animated
            // first, so the ribbons face where the camera is now.
            manager_->advanceAnimation(0, 16.0f);
            trails.Update(16.0f);
        }
        EXPECT_EQ(bullet->vertexCount, 12 * 3);

        manager_->drawAll(nullptr, 0);
        driver->commitRenderTarget();
        // The scratch passes screen pixel (16, 8), counted from the top.
        EXPECT_EQ(readPixel(16, kSize - 1 - 8), 0xFF00DCFFu);
        const std::vector<uint32_t> pixels = screenshot();
        int white = 0;
        for (uint32_t pixel : pixels) {
            white += pixel == 0xFFFFFFFFu ? 1 : 0;
        }
        EXPECT_GT(white, 10) << "the bullet line is missing";
        video::test::ExpectLikeGolden(kGoldenFolder + "/trails_frame.png", pixels, kSize, kSize,
                                      kSize * kSize / 50);
    }
    camera->remove();
}

}  // namespace
