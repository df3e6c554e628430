// One frame's culling of a city of 50 000 boxes (in blocks of 64) along a
// recorded camera path: the game culler on the frame thread alone and with
// its worker, beside Bullet's dynamic AABB tree (btDbvt) queried with
// collideKDOP against the same frustum. Each iteration is one camera step;
// the time per iteration is the time per frame. The culler's city comes in
// two layouts (argument 0: a node per box; 1: the boxes as the renderables
// of one node per block, as the streamed city presents its objects, whose
// tests the worker shares).
//
// The counts must agree: the culler tests every box in mode 2 (the
// frustum's box, then its six planes) with the clip distance out of reach,
// and Bullet gets the six planes plus the six faces of the frustum's box.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <vector>

#include "culler_tasks.h"
#include "culler_test_scene.h"
#include "game_scene_culler.h"

namespace {

using culler_test::SRegistration;
using vertix::Ref;
using vertix::core::aabbox3df;
namespace scene = vertix::scene;

constexpr int32_t kBoxes = 50000;
constexpr int32_t kPathSteps = 64;

struct SCity {
    std::vector<SRegistration> log;
    std::vector<aabbox3df> boxes;
    Ref<CGameSceneCuller> culler;
    Ref<scene::CSceneManager> manager;
    Ref<scene::CCameraSceneNode> camera;
    std::vector<culler_test::SCameraStep> path;
    btDbvt tree;

    explicit SCity(culler_test::ECityLayout layout) {
        culler = Ref<CGameSceneCuller>(new CGameSceneCuller());
        manager =
            Ref<scene::CSceneManager>(new scene::CSceneManager(nullptr, nullptr, culler.get()));
        culler_test::buildCity(manager->getRootSceneNode(), kBoxes, &log, &boxes,
                               scene::EAC_FRUSTUM_BOX, layout);
        camera = culler_test::makeCamera(*manager);
        path = culler_test::recordedCameraPath(kPathSteps);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const aabbox3df& b = boxes[i];
            tree.insert(btDbvtVolume::FromMM(btVector3(b.minEdge.x, b.minEdge.y, b.minEdge.z),
                                             btVector3(b.maxEdge.x, b.maxEdge.y, b.maxEdge.z)),
                        reinterpret_cast<void*>(i));
        }
        tree.optimizeTopDown();
    }
    ~SCity() { manager->getRootSceneNode()->removeAll(); }
};

SCity& City(int64_t layout = 0) {
    static SCity boxNodes(culler_test::ECityLayout::BoxNodes);
    static SCity blockRenderables(culler_test::ECityLayout::BlockRenderables);
    return layout == 0 ? boxNodes : blockRenderables;
}

struct SCountLeaves : btDbvt::ICollide {
    int64_t count = 0;
    void Process(const btDbvtNode*) override { ++count; }
};

int64_t CullerFrame(SCity& city, size_t step) {
    culler_test::placeCamera(*city.camera, city.path[step]);
    city.log.clear();
    city.culler->start(city.manager.get(), nullptr);
    return static_cast<int64_t>(city.log.size());
}

// Bullet's collideKDOP fills its per-plane corner vectors only for the
// planes it tests; GCC cannot see that once it inlines the walk here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
int64_t BulletFrame(SCity& city, size_t step) {
    culler_test::placeCamera(*city.camera, city.path[step]);
    const scene::SCameraFrustum& f = city.camera->getFrustum();
    // Bullet keeps what lies on the positive side of each plane; the
    // frustum's normals point out of it.
    btVector3 normals[12];
    btScalar offsets[12];
    for (int i = 0; i < 6; ++i) {
        const vertix::core::plane3df& p = f.planes[i];
        normals[i] = btVector3(-p.normal.x, -p.normal.y, -p.normal.z);
        offsets[i] = -p.d;
    }
    const aabbox3df& b = f.boundingBox;
    const float axes[3][2] = {
        {b.minEdge.x, b.maxEdge.x}, {b.minEdge.y, b.maxEdge.y}, {b.minEdge.z, b.maxEdge.z}};
    for (int a = 0; a < 3; ++a) {
        btVector3 n(0, 0, 0);
        n[a] = 1;
        normals[6 + a * 2] = n;
        offsets[6 + a * 2] = -axes[a][0];
        normals[7 + a * 2] = -n;
        offsets[7 + a * 2] = axes[a][1];
    }
    SCountLeaves leaves;
    btDbvt::collideKDOP(city.tree.m_root, normals, offsets, 12, leaves);
    return leaves.count;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void SetUpLimits(bool multiThreaded) {
    // The clip distance out of reach: a frustum test only.
    SetCullerLimits(1e15f, 0.0f);
    InitMultiThreadedCuller(multiThreaded);
}

// One camera step per iteration, round the path; the visible count per frame
// is reported beside the time.
void RunPath(benchmark::State& state, int64_t (*frame)(SCity&, size_t)) {
    SCity& city = City(state.range(0));
    size_t step = 0;
    int64_t visible = 0;
    for (auto _ : state) {
        visible += frame(city, step);
        step = (step + 1) % city.path.size();
    }
    state.counters["visible_per_frame"] =
        benchmark::Counter(static_cast<double>(visible), benchmark::Counter::kAvgIterations);
}

// Before timing: the culler, single- and multithreaded, and Bullet must see
// the same boxes on every step of the path.
int64_t MismatchedSteps(int64_t layout, bool multiThreaded) {
    SCity& city = City(layout);
    SetUpLimits(multiThreaded);
    int64_t mismatches = 0;
    for (size_t step = 0; step < city.path.size(); ++step) {
        if (CullerFrame(city, step) != BulletFrame(city, step)) {
            ++mismatches;
        }
    }
    if (multiThreaded) {
        ShutdownMultiThreadedCuller();
        InitMultiThreadedCuller(false);
    }
    return mismatches;
}

void BM_GameCullerSingleThread(benchmark::State& state) {
    SetUpLimits(false);
    RunPath(state, &CullerFrame);
}
BENCHMARK(BM_GameCullerSingleThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GameCullerMultiThread(benchmark::State& state) {
    SetUpLimits(true);
    RunPath(state, &CullerFrame);
    ShutdownMultiThreadedCuller();
    InitMultiThreadedCuller(false);
}
BENCHMARK(BM_GameCullerMultiThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BulletDbvtCollideKDOP(benchmark::State& state) {
    RunPath(state, &BulletFrame);
}
BENCHMARK(BM_BulletDbvtCollideKDOP)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (const int64_t layout : {0, 1}) {
        for (const bool multiThreaded : {false, true}) {
            if (const int64_t mismatches = MismatchedSteps(layout, multiThreaded);
                mismatches != 0) {
                std::fprintf(stderr,
                             "bench_game_culler: the %s culler (layout %lld) and Bullet disagree "
                             "on %lld steps\n",
                             multiThreaded ? "multithreaded" : "single-threaded",
                             static_cast<long long>(layout), static_cast<long long>(mismatches));
                return 1;
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
