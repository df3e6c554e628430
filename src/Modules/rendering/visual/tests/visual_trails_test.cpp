// The visual manager's trails: screen trails keyed by touch (start, move,
// end with its fade) and trails on any tracer, over the trail manager with a
// null driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bc_manager.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"
#include "visual_manager.h"

namespace {

using vertix::Ref;
namespace scene = vertix::scene;
namespace video = vertix::video;

// Answers each request with a fresh material holding one default technique and ignores its
// arguments, so trails can be built with no shader or texture behind them.
class CTrailMaterials : public IMaterialFactory {
public:
    Ref<video::CMaterial> createMaterial(video::IVideoDriver*, const std::string&,
                                         const char*) override {
        Ref<video::CMaterialRenderer> renderer(new video::CMaterialRenderer(
            std::vector<video::STechnique>(1), std::vector<uint8_t>{}, nullptr));
        return Ref<video::CMaterial>(new video::CMaterial(renderer, 0));
    }
};

// Each test gets its own driver, scene, camera and pair of managers, plus one trail group named
// "DefaultScratch". Nothing here hands manager_ to visual_, yet trails started through visual_
// appear in manager_->Trails().
class VisualTrailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver_ = Ref<video::CNullDriver>(new video::CNullDriver(nullptr, 64, 64));
        scene_ =
            Ref<scene::CSceneManager>(new scene::CSceneManager(driver_.get(), nullptr, nullptr));
        camera_ = Ref<scene::CCameraSceneNode>(new scene::CCameraSceneNode(
            -1, vertix::core::vector3df(0, 0, 10), vertix::core::vector3df(0, 0, 0)));
        scene_->getRootSceneNode()->addChild(camera_.get());
        scene_->setCurrentCamera(camera_.get());
        manager_ = std::make_unique<CBCManager>(scene_.get(), 128);
        visual_ = std::make_unique<CVisualManager>();
        // No file system: the table stays empty, with the material kinds on it.
        visual_->LoadTrailTable(nullptr, "BC.xml", &materials_);
        // The group goes through the table's own XML loader from memory, so the tests depend on
        // this exact group name and on its material, width and length entries being readable.
        const std::string xml =
            "<attributes><group name=\"DefaultScratch\">"
            "<string name=\"BCP_Material\" value=\"MTL(BCTrail, bc_trail.bdae)\"/>"
            "<float name=\"BCP_Width\" value=\"8\"/><float name=\"BCP_Length\" value=\"500\"/>"
            "<int name=\"BCP_OnScreen\" value=\"1\"/></group></attributes>";
        Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
            xml.data(), static_cast<int64_t>(xml.size()), "BC.xml", false));
        visual_->TrailTable().LoadFromXml(file.get());
    }
    // The managers go in the reverse order of their creation, while the scene and driver are still
    // alive. The camera is then taken out of the root node it was added to in SetUp.
    void TearDown() override {
        visual_.reset();
        manager_.reset();
        camera_->remove();
    }

    // Declared first and therefore destroyed last, because LoadTrailTable received its address.
    CTrailMaterials materials_;
    Ref<video::CNullDriver> driver_;
    Ref<scene::CSceneManager> scene_;
    Ref<scene::CCameraSceneNode> camera_;
    std::unique_ptr<CBCManager> manager_;
    std::unique_ptr<CVisualManager> visual_;
};

TEST_F(VisualTrailsTest, SecondStartOnALiveKeyAddsATrailOnTheSameTracer) {
    visual_->StartScreenTrail(10, 20, 7, "DefaultScratch");
    visual_->StartScreenTrail(30, 40, 7, "DefaultScratch");
    ASSERT_EQ(manager_->Trails().size(), 2u);
    EXPECT_EQ(visual_->GetScreenTracerCount(), 1u);
    CTracer* tracer = manager_->Trails()[0]->tracer.get();
    EXPECT_EQ(manager_->Trails()[1]->tracer.get(), tracer);
    EXPECT_EQ(manager_->Trails()[0]->name, "DefaultScratch");
    // The second start also moved the shared tracer, so the first trail now follows (30, 40)
    // instead of its own start point (10, 20). Screen points have z = 0.
    vertix::core::vector3df point;
    ASSERT_TRUE(tracer->GetVector(TracerKeyPos(), point));
    EXPECT_EQ(point, vertix::core::vector3df(30, 40, 0));
    visual_->MoveScreenTrail(50, 60, 7);
    ASSERT_TRUE(tracer->GetVector(TracerKeyPos(), point));
    EXPECT_EQ(point, vertix::core::vector3df(50, 60, 0));
    // Another key gets its own tracer.
    visual_->StartScreenTrail(1, 1, 8, "DefaultScratch");
    EXPECT_EQ(visual_->GetScreenTracerCount(), 2u);
    EXPECT_NE(manager_->Trails()[2]->tracer.get(), tracer);
}

TEST_F(VisualTrailsTest, EndFadesOverAHundredMillisecondsThenTheTrailGoes) {
    visual_->StartScreenTrail(10, 20, 3, "DefaultScratch");
    // One update runs the trail normally before the end is requested.
    manager_->Update(16.0f);
    // This reference keeps the tracer alive for the checks below, even after the manager has
    // dropped the trail.
    Ref<CTracer> tracer = manager_->Trails()[0]->tracer;
    // Ending does three things at once: it moves the tracer to the last point, frees the key and
    // starts the fade. The tracer count falls to 0 while the trail itself still exists.
    visual_->EndScreenTrail(90, 20, 3);
    EXPECT_EQ(visual_->GetScreenTracerCount(), 0u);
    EXPECT_TRUE(tracer->stopping);
    EXPECT_EQ(tracer->remainingStopTimeMs, 100.0f);
    EXPECT_EQ(tracer->stopDurationMs, 100.0f);
    // A move or end after the end reaches nothing.
    visual_->MoveScreenTrail(0, 0, 3);
    visual_->EndScreenTrail(0, 0, 3);
    vertix::core::vector3df point;
    ASSERT_TRUE(tracer->GetVector(TracerKeyPos(), point));
    EXPECT_EQ(point.x, 90.0f);
    // Two steps of 50 ms use up the 100 ms fade exactly. The tracer turns inactive in the second
    // step, but its trail is removed only by the next update, so three updates are needed.
    manager_->Update(50.0f);
    manager_->Update(50.0f);
    EXPECT_FALSE(tracer->active);
    EXPECT_EQ(manager_->Trails().size(), 1u);
    manager_->Update(16.0f);
    EXPECT_TRUE(manager_->Trails().empty());
}

TEST_F(VisualTrailsTest, UnknownGroupIsMadeEmptyAndMakesNoTrail) {
    Ref<CScreenPointTracer> tracer(new CScreenPointTracer());
    EXPECT_EQ(visual_->AddTrail("HeliBullet", tracer.get(), "NoSuchGroup"), nullptr);
    // The failed lookup leaves an empty group in the table, so finding the group later doesn't
    // prove that it was loaded.
    EXPECT_NE(visual_->TrailTable().FindGroup("NoSuchGroup"), nullptr);
    EXPECT_NE(visual_->AddTrail("Scratch", tracer.get(), "DefaultScratch"), nullptr);
    // Without a trail manager nothing is made.
    manager_.reset();
    EXPECT_EQ(visual_->AddTrail("Scratch", tracer.get(), "DefaultScratch"), nullptr);
}

}  // namespace
