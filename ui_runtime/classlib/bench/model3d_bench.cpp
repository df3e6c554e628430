// Ten Model3Ds shown by a movie, one frame (advance and display) at a time,
// beside what a game writes without the runtime: the same ten models in one
// engine scene with the same camera, placements and projection, animated and
// drawn once a frame. Each Model3D has its own scene, so the movie pays ten
// scene draws, ten flushes of the 2D batches and ten transform updates where
// the engine's scene pays one. Both must show the first model before either
// is timed. The GL set-up is the test fixture's (a sandbox with the content's
// shaders and a file system over it), driven outside gtest.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_render_gl_fixture.h"
#include "kqtools/test_host.h"
#include "model3d_sources.h"
#include "swf_source.h"
#include "ui/classlib/model3d.h"
#include "ui/classlib/runtime.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"

namespace {

using swf::test::kSize;

constexpr int kModels = 10;

constexpr const char* kEmptyMovie = R"(<movie width="32" height="32"><frame/></movie>)";

class ModelScenes : public swf::test::EngineRenderGL {
public:
    ModelScenes() : EngineRenderGL("ui-model3d-bench") {}
    void TestBody() override {}

    bool open() {
        SetUp();
        if (HasFatalFailure()) {
            return false;
        }
        vertix::collada::installTrackHandlers();
        vertix::collada::installAnimators();
        swf::installRenderHandler(handler_.get());
        std::string error;
        const std::vector<uint8_t> bytes =
            swf::test::compileScene(swf::test::squareModelSource(false));
        kqtools::Bytes movie;
        if (bytes.empty() || !kqtools::compileSwfSource(kEmptyMovie, ".", movie, error)) {
            return false;
        }
        writeSceneFile("square.bdae", bytes);
        files_.addFile("models.swf", movie);
        swf::RuntimeConfig config;
        config.host = &files_;
        swf::initSwfRuntime(config);
        player_ = swf::RefPtr<swf::Player>(new swf::Player());
        if (player_->load("models.swf") == nullptr ||
            !player_->setViewport(0, 0, kSize, kSize, swf::Root::kExactFit)) {
            return false;
        }
        player_->advance(16, false);
        swf::sprite* root = player_->getRoot()->getRootMovie();
        for (int i = 0; i < kModels; ++i) {
            swf::RefPtr<swf::Model3D> model(new swf::Model3D(root->context()));
            model->load(swf::SwfString("square.bdae"), nullptr);
            model->scale = 0.5f;
            swf::Matrix place;
            place.m02 = 4.0f + 6.0f * float(i % 5);
            place.m12 = i < 5 ? 8.0f : 24.0f;
            model->setMatrix(place);
            root->placeCharacter(model.get(), 10 + i);
            models_.push_back(model);
        }
        if (!shows(modelFrame())) {
            return false;
        }
        // The engine's own scene: the same files, and the camera and model
        // placements the Model3Ds just computed, set anew each frame.
        scene_ = vertix::Ref<vertix::scene::CSceneManager>(new vertix::scene::CSceneManager(
            driver.get(), nullptr, new vertix::scene::CSceneGraphTraversalBasedCuller()));
        vertix::scene::ICameraSceneNode* first = models_[0]->camera.get();
        vertix::Ref<vertix::scene::CCameraSceneNode> eye(
            new vertix::scene::CCameraSceneNode(-1, first->getPosition(), first->getTarget()));
        eye->setUpVector(first->getUpVector());
        scene_->getRootSceneNode()->addChild(eye.get());
        scene_->setCurrentCamera(eye.get());
        eye->setProjectionMatrix(first->getProjectionMatrix(), false);
        for (const swf::RefPtr<swf::Model3D>& model : models_) {
            vertix::collada::CColladaDatabase database("square.bdae");
            vertix::Ref<vertix::collada::CRootSceneNode> node =
                vertix::collada::constructScene(database, driver.get(), 64);
            if (!node) {
                return false;
            }
            scene_->getRootSceneNode()->addChild(node.get());
            nodes_.push_back(node);
            placements_.push_back(model->modelNode->getRelativeMatrix());
        }
        return shows(engineFrame());
    }
    void close() {
        if (scene_) {
            scene_->getRootSceneNode()->removeAllNow();
        }
        nodes_.clear();
        scene_ = nullptr;
        models_.clear();
        player_ = nullptr;
        handler_.release();
        swf::shutdownSwfRuntime();
        swf::setHostInterface(&host_);
        TearDown();
    }

    std::vector<uint32_t> modelFrame() {
        clear();
        player_->advance(16, false);
        player_->display();
        driver->commitRenderTarget();
        return screenshot();
    }
    std::vector<uint32_t> engineFrame() {
        clear();
        scene_->advanceAnimation(0, vertix::scene::kTimeFromTimer);
        // Placed every frame, as the Model3Ds are.
        for (size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i]->setRelativeMatrix(placements_[i]);
        }
        scene_->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
        scene_->drawFrame(static_cast<vertix::scene::ISceneNode*>(nullptr), false, true);
        driver->commitRenderTarget();
        return screenshot();
    }
    // The first model's centre is red.
    static bool shows(const std::vector<uint32_t>& frame) {
        return (frame[size_t(8) * kSize + 4] & 0xFFFFFF) == 0x0000FF;
    }

private:
    void clear() {
        driver->setClearColor(vertix::video::SColor(20, 30, 60, 255));
        driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH);
    }

    kqtools::TestHost files_;
    swf::RefPtr<swf::Player> player_;
    std::vector<swf::RefPtr<swf::Model3D>> models_;
    vertix::Ref<vertix::scene::CSceneManager> scene_;
    std::vector<vertix::Ref<vertix::collada::CRootSceneNode>> nodes_;
    std::vector<vertix::core::matrix4> placements_;
};

void BM_TenModel3DsPerFrame(benchmark::State& state) {
    ModelScenes scenes;
    if (!scenes.open()) {
        state.SkipWithError("no GL context, or the models do not show");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(scenes.modelFrame().data());
    }
    scenes.close();
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_TenModel3DsPerFrame)->Unit(benchmark::kMicrosecond);

void BM_TenModelsInOneEngineScene(benchmark::State& state) {
    ModelScenes scenes;
    if (!scenes.open()) {
        state.SkipWithError("no GL context, or the models do not show");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(scenes.engineFrame().data());
    }
    scenes.close();
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_TenModelsInOneEngineScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
