// A whole frame through the engine device on the null driver: nodes built on
// a worker thread are attached by the device's frame step, then the device's
// scene manager animates, culls, registers and draws, and the active camera
// loads its matrices into the driver.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "kqf/app.h"
#include "kqf/host.h"
#include "kqf/thread.h"
#include "temp_sandbox.h"
#include "vertix/device.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/timer.h"
#include "vertix/video/material.h"
#include "vertix/video/video_driver.h"

namespace vertix {
namespace {

// A box that counts its draws in the solid pass.
class CFrameProbe : public scene::CEmptySceneNode {
public:
    CFrameProbe() : scene::CEmptySceneNode(7) {}
    bool registerItem(uint32_t) override {
        getSceneManager()->getRegistrationTarget()->addToRenderPass(this, nullptr, nullptr, 0,
                                                                    scene::ESNRP_SOLID);
        return true;
    }
    // One item for the culler.
    void acceptVisitor(scene::ISceneNodeVisitor& visitor) override { visitor.visit(this, 0); }
    void render(uint64_t) override { ++draws; }
    int draws = 0;
};

// Moves its node one unit along x per call.
class CStepAnimator : public scene::ISceneNodeAnimator {
public:
    void applyAnimation(scene::ISceneNode* node, float timeMs) override {
        lastElapsed = timeMs;
        if (node != nullptr) {
            node->setPosition(node->getPosition() + core::vector3df(1.0f, 0.0f, 0.0f));
        }
    }
    Ref<scene::ISceneNodeAnimator> clone() override { return nullptr; }
    float lastElapsed = -1.0f;
};

class CFrameApp : public kqf::App {
public:
    bool OnEvent(kqf::CoreEvent&) override { return false; }
};

class DeviceSceneFrame : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_.emplace("vertix-device-frame");
        ASSERT_TRUE(sandbox_->Ok());
        host_ = std::make_unique<kqf::Host>();
        app_ = new CFrameApp();
        app_->GetCreationSettings()->width = 480;
        app_->GetCreationSettings()->height = 320;
        app_->SetScreenMetrics(480, 320, 1.0f);
        resetDeviceWindowSize();
    }
    void TearDown() override {
        device_ = nullptr;
        app_->Destroy();
        host_.reset();
        sandbox_.reset();
    }

    std::optional<platform::testing::TempSandbox> sandbox_;
    std::unique_ptr<kqf::Host> host_;
    kqf::App* app_ = nullptr;
    Ref<CKqfDevice> device_;
};

TEST_F(DeviceSceneFrame, AFrameAttachesAnimatesCullsAndDraws) {
    ASSERT_TRUE(kqf::Thread::IsMainThread());
    device_ = createDevice(app_);
    ASSERT_TRUE(device_);
    scene::CSceneManager* manager = device_->getSceneManager();
    ASSERT_NE(manager, nullptr);
    video::IVideoDriver* driver = device_->getVideoDriver();
    scene::ISceneNode* root = manager->getRootSceneNode();

    Ref<scene::CCameraSceneNode> camera(new scene::CCameraSceneNode(
        -1, core::vector3df(0.0f, 0.0f, -10.0f), core::vector3df(0.0f, 0.0f, 0.0f)));
    root->addChild(camera.get());
    manager->setCurrentCamera(camera.get());
    // The camera takes the aspect of the device's 480 x 320 screen.
    EXPECT_FLOAT_EQ(camera->getAspect(), 1.5f);

    // A loading thread builds the probe and asks for it to be attached.
    Ref<CFrameProbe> probe(new CFrameProbe());
    Ref<CStepAnimator> animator(new CStepAnimator());
    probe->addAnimator(animator.get());
    std::thread loader([&] { root->addChildOnMainThread(probe.get()); });
    loader.join();
    EXPECT_EQ(probe->getParent(), nullptr);

    EXPECT_TRUE(device_->run());
    EXPECT_EQ(probe->getParent(), root);

    manager->advanceAnimation(0, scene::kTimeFromTimer);
    EXPECT_GE(animator->lastElapsed, 0.0f);
    EXPECT_EQ(probe->getAbsoluteMatrix().getTranslation(), core::vector3df(1.0f, 0.0f, 0.0f));
    manager->drawFrame(nullptr, false, true);
    EXPECT_EQ(probe->draws, 1);
    EXPECT_EQ(driver->getTransform(video::ETS_VIEW), camera->getViewMatrix());
    EXPECT_EQ(driver->getTransform(video::ETS_PROJECTION), camera->getProjectionMatrix());
    // Root, camera, probe: visited; the probe's box was tested and kept.
    EXPECT_EQ(manager->getStatistic(scene::CSceneManager::ESS_VISITED), 3u);

    // Out of view, the probe is culled and not drawn.
    probe->setAutomaticCulling(0, scene::EAC_FRUSTUM_BOX);
    probe->setPosition(core::vector3df(0.0f, 0.0f, -50.0f));
    EXPECT_TRUE(device_->run());
    manager->advanceAnimation(0, scene::kTimeFromTimer);
    manager->drawFrame(nullptr, false, true);
    EXPECT_EQ(probe->draws, 1);
    EXPECT_EQ(manager->getStatistic(scene::CSceneManager::ESS_CULLED), 1u);
}

}  // namespace
}  // namespace vertix
