// The light manager's level set-up on a real OpenGL ES context: the sun's
// shadow map it installs among the scene's passes, replaced by the next
// level's and taken away with the manager.
#include <gtest/gtest.h>

#include <memory>

#include "gl_programmable_fixture.h"
#include "light_manager.h"
#include "shadow_map.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

namespace scene = vertix::scene;
namespace video = vertix::video;
using vertix::Ref;

// The fixture keeps its own reference to the sun node, so tests can compare it with what the
// manager adopted. The manager receives only a raw scene pointer.
class LightManagerGL : public video::test::GLProgrammableFixture {
protected:
    LightManagerGL() : GLProgrammableFixture("light-manager") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the scene would be built on a context that failed to open.
        if (HasFatalFailure()) {
            return;
        }
        scene_ =
            Ref<scene::CSceneManager>(new scene::CSceneManager(driver.get(), nullptr, nullptr));
        sun_ = Ref<scene::CLightSceneNode>(new scene::CLightSceneNode());
        sun_->setName(CLightManager::kSunNodeName);
        scene_->getRootSceneNode()->addChild(sun_.get());
        lights_ = std::make_unique<CLightManager>(scene_.get(), nullptr);
    }
    void TearDown() override {
        // The manager goes first because it works through the raw scene pointer; the scene goes
        // before the base fixture tears down its context.
        lights_.reset();
        sun_ = nullptr;
        scene_ = nullptr;
        GLProgrammableFixture::TearDown();
    }
    // Filters by dynamic type, so other passes in the scene do not count. The pointers are
    // borrowed and may dangle once the manager replaces its map.
    std::vector<CLiSPShadowPass*> ShadowPasses() const {
        std::vector<CLiSPShadowPass*> found;
        for (const Ref<scene::IRenderTargetPass>& pass : scene_->getRenderTargetPasses()) {
            if (auto* shadow = dynamic_cast<CLiSPShadowPass*>(pass.get())) {
                found.push_back(shadow);
            }
        }
        return found;
    }

    Ref<scene::CSceneManager> scene_;
    Ref<scene::CLightSceneNode> sun_;
    std::unique_ptr<CLightManager> lights_;
};

TEST_F(LightManagerGL, EachLevelInstallsOneSunShadowThatLeavesWithTheManager) {
    // No sun yet: no map.
    lights_->CreateSunShadow(1024.0f);
    EXPECT_TRUE(ShadowPasses().empty());

    lights_->AdoptSunLight();
    ASSERT_EQ(lights_->SunNode(), sun_.get());
    EXPECT_EQ(sun_->getLight()->type, video::ELT_DIRECTIONAL);
    // Two calls stand for two levels: the second must leave one pass of width 512, not one of each
    // size.
    lights_->CreateSunShadow(1024.9f);
    lights_->CreateSunShadow(512.0f);
    const std::vector<CLiSPShadowPass*> passes = ShadowPasses();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0], lights_->SunShadow());
    EXPECT_EQ(passes[0]->GetMap()->GetMapWidth(), 512);

    // The scene outlives the manager here, so its pass list can still be inspected.
    lights_.reset();
    EXPECT_TRUE(ShadowPasses().empty());
}

}  // namespace
