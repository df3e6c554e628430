// Culling and registering 10,000 nodes per frame through the scene manager
// and its traversal culler, beside a plain loop that tests the same world
// boxes against the same frustum: the difference is what the graph walk, the
// visitors and the render lists cost on top of the box tests. Both must find
// the same visible nodes before either is timed.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"

namespace {

using namespace vertix;
using namespace vertix::scene;

constexpr int kNodeCount = 10000;

// A box that registers one solid item when the culler lets it.
class CBenchNode : public CEmptySceneNode {
public:
    CBenchNode() : CEmptySceneNode(0) {}
    void acceptVisitor(ISceneNodeVisitor& visitor) override { visitor.visit(this, 0); }
    bool registerItem(uint32_t) override {
        getSceneManager()->getRegistrationTarget()->addToRenderPass(this, nullptr, nullptr, 0,
                                                                    ESNRP_SOLID);
        return true;
    }
};

// 10,000 unit boxes scattered around a camera that sees roughly a fifth of
// them, in groups of 100 under 100 group nodes.
struct SBenchScene {
    Ref<CSceneManager> manager;
    Ref<CCameraSceneNode> camera;
    std::vector<core::aabbox3df> boxes;

    explicit SBenchScene(uint32_t mode) {
        manager = Ref<CSceneManager>(
            new CSceneManager(nullptr, nullptr, new CSceneGraphTraversalBasedCuller()));
        camera = Ref<CCameraSceneNode>(new CCameraSceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f),
                                                            core::vector3df(0.0f, 0.0f, 100.0f)));
        camera->setZFar(500.0f);
        manager->getRootSceneNode()->addChild(camera.get());
        manager->setCurrentCamera(camera.get());
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> spread(-400.0f, 400.0f);
        for (int g = 0; g < kNodeCount / 100; ++g) {
            Ref<CEmptySceneNode> group(new CEmptySceneNode(g));
            manager->getRootSceneNode()->addChild(group.get());
            for (int i = 0; i < 100; ++i) {
                Ref<CBenchNode> node(new CBenchNode());
                node->setPosition(core::vector3df(spread(rng), spread(rng) * 0.25f, spread(rng)));
                node->setAutomaticCulling(0, mode);
                group->addChild(node.get());
            }
        }
        manager->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
        camera->updateView();
        for (ISceneNode* group : manager->getRootSceneNode()->getChildren()) {
            for (ISceneNode* node : group->getChildren()) {
                boxes.push_back(node->getWorldBoundingBox());
            }
        }
    }
};

size_t cullThroughTheManager(SBenchScene& scene) {
    scene.manager->prepareCamera();
    scene.manager->cull(nullptr);
    const size_t registered = scene.manager->getRenderListSize(ESNRP_SOLID);
    scene.manager->clearRenderLists();
    return registered;
}

size_t cullInAPlainLoop(const SBenchScene& scene, uint32_t mode) {
    size_t visible = 0;
    for (const core::aabbox3df& box : scene.boxes) {
        visible += testBox(scene.camera->getFrustum(), mode, box) != EFT_OUTSIDE;
    }
    return visible;
}

// Both sides must find the same number of visible nodes (and some) before
// either is timed.
bool cullTheSame(uint32_t mode) {
    SBenchScene scene(mode);
    const size_t plain = cullInAPlainLoop(scene, mode);
    return plain > 0 && cullThroughTheManager(scene) == plain;
}

void BM_CullAndRegisterThroughTheSceneManager(benchmark::State& state) {
    if (!cullTheSame(static_cast<uint32_t>(state.range(0)))) {
        state.SkipWithError("the scene manager and the plain loop see different nodes");
        return;
    }
    SBenchScene scene(static_cast<uint32_t>(state.range(0)));
    size_t registered = 0;
    for (auto _ : state) {
        scene.manager->prepareCamera();
        scene.manager->cull(nullptr);
        registered = scene.manager->getRenderListSize(ESNRP_SOLID);
        // Emptied without the sort and the draws: only culling and
        // registration are measured.
        scene.manager->clearRenderLists();
    }
    state.counters["registered"] = static_cast<double>(registered);
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_CullAndRegisterThroughTheSceneManager)->Arg(EAC_BOX)->Arg(EAC_FRUSTUM_BOX);

void BM_PlainLoopOverTheSameBoxes(benchmark::State& state) {
    if (!cullTheSame(static_cast<uint32_t>(state.range(0)))) {
        state.SkipWithError("the scene manager and the plain loop see different nodes");
        return;
    }
    SBenchScene scene(static_cast<uint32_t>(state.range(0)));
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    const SCameraFrustum& frustum = scene.camera->getFrustum();
    std::vector<const core::aabbox3df*> visible;
    visible.reserve(scene.boxes.size());
    for (auto _ : state) {
        visible.clear();
        for (const core::aabbox3df& box : scene.boxes) {
            if (testBox(frustum, mode, box) != EFT_OUTSIDE) {
                visible.push_back(&box);
            }
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["registered"] = static_cast<double>(visible.size());
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_PlainLoopOverTheSameBoxes)->Arg(EAC_BOX)->Arg(EAC_FRUSTUM_BOX);

}  // namespace

BENCHMARK_MAIN();
