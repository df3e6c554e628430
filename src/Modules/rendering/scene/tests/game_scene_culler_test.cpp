// The game culler: its frustum modes, the clip distance with the size
// rescue, which nodes and renderables a cull tests and registers, the task
// queues and worker of multithreaded culling, and that a multithreaded cull
// registers exactly what a single-threaded one does.
#include "game_scene_culler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

#include "culler_tasks.h"
#include "culler_test_scene.h"
#include "dynamic_occlusion.h"
#include "game_scene_manager.h"
#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "kqtools/occluder_writer.h"
#include "vertix/io/read_file.h"
#include "vertix/video/null_driver.h"

namespace {

using culler_test::addProbe;
using culler_test::CCullProbe;
using culler_test::SRegistration;
using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::vector3df;
namespace scene = vertix::scene;

// Must run before anything sets the limits: the values before the render
// set-up.
TEST(CullerTasksTest, LimitsBeforeSetUpThenTheSettings) {
    EXPECT_EQ(GetCullerClipDistance(), 10000.0f);
    EXPECT_EQ(GetCullerProjThreshold(), 4.0f);
    SetCullerLimits(0.0f, 0.0f);
    EXPECT_EQ(GetCullerClipDistance(), 0.0f);
    EXPECT_EQ(GetCullerProjThreshold(), 0.0f);
    SetCullerLimits(kDefaultCullerClipDistance, kDefaultCullerProjThreshold);
}

// A camera at the origin looking down +z (y up): 72 degrees high, 4:3, near
// 1, far 3000. At depth z the frustum is 0.9687·z wide on each side.
class GameSceneCullerTest : public ::testing::Test {
protected:
    void SetUp() override {
        culler_ = Ref<CGameSceneCuller>(new CGameSceneCuller());
        manager_ =
            Ref<scene::CSceneManager>(new scene::CSceneManager(nullptr, nullptr, culler_.get()));
        camera_ = Ref<scene::CCameraSceneNode>(new scene::CCameraSceneNode(
            -1, vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 100.0f)));
        manager_->setCurrentCamera(camera_.get());
        camera_->updateView();
        SetCullerLimits(kDefaultCullerClipDistance, kDefaultCullerProjThreshold);
    }
    void TearDown() override {
        manager_->getRootSceneNode()->removeAll();
        SetCullerLimits(kDefaultCullerClipDistance, kDefaultCullerProjThreshold);
    }
    std::vector<SRegistration> cull() {
        log_.clear();
        culler_->start(manager_.get(), nullptr);
        std::vector<SRegistration> got = log_;
        std::sort(got.begin(), got.end());
        return got;
    }

    std::vector<SRegistration> log_;
    Ref<CGameSceneCuller> culler_;
    Ref<scene::CSceneManager> manager_;
    Ref<scene::CCameraSceneNode> camera_;
};

// Off the view axis: a box around the camera's X or Y is never cut by
// distance and never entirely inside.
const aabbox3df kInside(9.0f, 9.0f, 49.0f, 11.0f, 11.0f, 51.0f);
const aabbox3df kBehind(9.0f, 9.0f, -51.0f, 11.0f, 11.0f, -49.0f);
// Outside the left plane but inside the frustum's box.
const aabbox3df kBeside(1499.0f, -1.0f, 99.0f, 1501.0f, 1.0f, 101.0f);
// Cut by the left plane only, well inside the frustum's box.
const aabbox3df kOnLeftEdge(90.0f, -1.0f, 99.0f, 100.0f, 1.0f, 101.0f);
// Above the top plane, inside the far, left and right planes.
const aabbox3df kAboveTop(-10.0f, 1900.0f, 2000.0f, 10.0f, 2000.0f, 2100.0f);

TEST_F(GameSceneCullerTest, FrustumModes) {
    struct SCase {
        uint32_t mode;
        const aabbox3df* box;
        uint32_t result;
    };
    const SCase cases[] = {
        {1, &kInside, 1},
        {1, &kBehind, 0},
        {1, &kBeside, 1},
        {2, &kInside, 1},
        {2, &kBehind, 0},
        {2, &kBeside, 0},
        {2, &kOnLeftEdge, 2},
        {2, &kAboveTop, 0},
        // Only the far, left and right planes: a box above the top plane is
        // inside, one on the left edge is cut even inside the frustum's box.
        {4, &kInside, 1},
        {4, &kBehind, 0},
        {4, &kBeside, 0},
        {4, &kOnLeftEdge, 2},
        {4, &kAboveTop, 1},
        {5, &kInside, 0},
        {3, &kBehind, 2},
        {6, &kBehind, 2},
        {7, &kBehind, 2},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CGameSceneCuller::FrustumTestBox(camera_->getFrustum(), c.mode, *c.box), c.result)
            << "mode " << c.mode << " box min " << c.box->minEdge.x << "," << c.box->minEdge.z;
    }
}

// The culler's plane lanes answer as the engine's box and plane tests do,
// box for box, from cameras looking every way: random boxes, boxes with a
// corner on a frustum corner, flat and inverted boxes, and one with a NaN.
TEST_F(GameSceneCullerTest, FrustumModesAnswerAsTheEngineTests) {
    std::mt19937 rng(20131113);
    std::uniform_real_distribution<float> place(-3500.0f, 3500.0f);
    std::uniform_real_distribution<float> size(0.0f, 400.0f);
    static constexpr int kFarLeftRight[] = {scene::SCameraFrustum::EP_FAR,
                                            scene::SCameraFrustum::EP_LEFT,
                                            scene::SCameraFrustum::EP_RIGHT};
    int mismatches = 0;
    // Answers of mode 2 by value: the boxes must give all three.
    int answers[3] = {0, 0, 0};
    for (int view = 0; view < 8; ++view) {
        culler_test::placeCamera(
            *camera_, {vector3df(place(rng) * 0.1f, place(rng) * 0.1f, place(rng) * 0.1f),
                       vector3df(place(rng), place(rng), place(rng))});
        const scene::SCameraFrustum& frustum = camera_->getFrustum();
        std::vector<aabbox3df> boxes;
        for (int i = 0; i < 2000; ++i) {
            const vector3df lo(place(rng), place(rng), place(rng));
            boxes.emplace_back(lo, lo + vector3df(size(rng), size(rng), size(rng)));
        }
        const aabbox3df& bounds = frustum.boundingBox;
        boxes.emplace_back(bounds.minEdge, bounds.minEdge);
        boxes.emplace_back(bounds.minEdge, bounds.maxEdge);
        boxes.emplace_back(bounds.maxEdge, bounds.minEdge);
        boxes.emplace_back(vector3df(0, 0, 0), vector3df(0, 0, std::nanf("")));
        for (const aabbox3df& box : boxes) {
            for (uint32_t mode = 1; mode <= 7; ++mode) {
                uint32_t expected = scene::testBox(frustum, mode, box);
                if (mode == scene::EAC_FRUSTUM_BOX_3) {
                    expected = scene::testBox(frustum, scene::EAC_BOX, box) == 0
                                   ? 0u
                                   : scene::testPlanes(frustum, kFarLeftRight, 3, box);
                }
                const uint32_t got = CGameSceneCuller::FrustumTestBox(frustum, mode, box);
                mismatches += got != expected;
                if (mode == scene::EAC_FRUSTUM_BOX && got < 3) {
                    ++answers[got];
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(answers[0], 0);
    EXPECT_GT(answers[1], 0);
    EXPECT_GT(answers[2], 0);
}

TEST(GameSceneCullerDistanceTest, NearerFacesAndRescue) {
    // viewProj with w = z + 1 for a point (x, y, z): m[11] = 1, m[15] = 1.
    SCullContext context;
    context.viewProj.makeIdentity();
    float* m = context.viewProj.pointer();
    m[3] = 0.0f;
    m[7] = 0.0f;
    m[11] = 1.0f;
    m[15] = 1.0f;
    context.cameraPosition = vector3df(500.0f, 30.0f, 0.0f);
    context.clipDistanceSq = 300.0f * 300.0f;
    // The long box: X 0..1000, Y 0..10. The camera lies between its X faces,
    // yet the distance is taken to the nearer X face (dx = 500, dy = 20), so
    // it is beyond the clip distance.
    const aabbox3df longBox(0.0f, 0.0f, 0.0f, 1000.0f, 10.0f, 40.0f);
    // Centre z = 20, w = 21; half-diagonal² = 500² + 5² + 20² = 250425.
    context.sizeThreshold = 250425.0f / 21.0f + 1.0f;
    EXPECT_EQ(CGameSceneCuller::CullDistanceAndSize(1, longBox, context), 0u);
    context.sizeThreshold = 250425.0f / 21.0f - 1.0f;
    EXPECT_EQ(CGameSceneCuller::CullDistanceAndSize(1, longBox, context), 2u);

    struct SCase {
        const char* what;
        aabbox3df box;
        vector3df camera;
        float clip;
        float threshold;
        uint32_t in;
        uint32_t out;
    };
    const SCase cases[] = {
        {"outside stays outside", aabbox3df(0, 0, 0, 1, 1, 1), {0, 0, 0}, 0.0f, 0.0f, 0, 0},
        {"camera inside the box", aabbox3df(-5, -5, -5, 5, 5, 5), {0, 0, 0}, 0.0f, 1e9f, 1, 1},
        {"camera inside in X-Y only", aabbox3df(-5, -5, 2, 5, 5, 5), {0, 0, 0}, 0.0f, 1e9f, 1, 2},
        {"near enough", aabbox3df(100, 0, 0, 110, 10, 10), {0, 5, 0}, 101.0f, 1e9f, 1, 1},
        {"on the clip distance", aabbox3df(100, 0, 0, 110, 10, 10), {0, 5, 0}, 100.0f, 1e9f, 1, 0},
        // Behind or at the eye (w <= 1) a far box is kept.
        {"w at most 1", aabbox3df(100, 0, -10, 110, 10, 0), {0, 5, 0}, 1.0f, 1e9f, 1, 2},
        // Clip 0 and threshold 0: cut and at once rescued, as intersecting.
        {"zero limits", aabbox3df(100, 0, 0, 110, 10, 10), {0, 5, 0}, 0.0f, 0.0f, 1, 2},
    };
    for (const SCase& c : cases) {
        context.cameraPosition = c.camera;
        context.clipDistanceSq = c.clip * c.clip;
        context.sizeThreshold = c.threshold;
        EXPECT_EQ(CGameSceneCuller::CullDistanceAndSize(c.in, c.box, context), c.out) << c.what;
    }
}

TEST_F(GameSceneCullerTest, WalkTestsByModeAndSkipsWhatItMust) {
    scene::ISceneNode* root = manager_->getRootSceneNode();
    // Mode 0: never tested itself, its renderables one by one, children
    // visited.
    Ref<CCullProbe> off = addProbe(root, 1, kBehind, scene::EAC_OFF, &log_);
    off->addRenderable(kInside, scene::EAC_BOX);
    off->addRenderable(kInside, scene::EAC_OFF);
    addProbe(off.get(), 2, kInside, scene::EAC_FRUSTUM_BOX, &log_);
    // Mode 5: neither it nor its subtree.
    Ref<CCullProbe> never = addProbe(root, 3, kInside, scene::EAC_NEVER_REGISTERED, &log_);
    addProbe(never.get(), 4, kInside, scene::EAC_OFF, &log_);
    // A particle system: its renderables, never its children.
    Ref<CCullProbe> particles = addProbe(root, 5, kInside, scene::EAC_FRUSTUM_BOX, &log_);
    particles->type = CGameSceneCuller::kParticleSystemType;
    addProbe(particles.get(), 6, kInside, scene::EAC_OFF, &log_);
    // Entirely inside: the subtree registers untested, even a child whose
    // own box would fail, but not a hidden one or a hidden renderable.
    Ref<CCullProbe> inside = addProbe(root, 7, kInside, scene::EAC_FRUSTUM_BOX, &log_);
    addProbe(inside.get(), 8, kBehind, scene::EAC_FRUSTUM_BOX, &log_);
    addProbe(inside.get(), 9, kInside, scene::EAC_FRUSTUM_BOX, &log_)->setVisible(false);
    inside->addRenderable(kInside, scene::EAC_FRUSTUM_BOX, false);
    // Outside: its subtree is skipped.
    Ref<CCullProbe> behind = addProbe(root, 10, kBehind, scene::EAC_FRUSTUM_BOX, &log_);
    addProbe(behind.get(), 11, kInside, scene::EAC_OFF, &log_);

    const std::vector<SRegistration> expected = {{1, 1}, {1, 2}, {2, 0}, {5, 0}, {7, 0}, {8, 0}};
    EXPECT_EQ(cull(), expected);
    // Tests: node 1's two mode-1 renderables (one culled), node 2 (inside,
    // so its renderable goes untested), node 5 and its renderable, node 7,
    // node 10 (culled).
    EXPECT_EQ(culler_->getTestedNodeCount(), 7u);
    EXPECT_EQ(culler_->getCulledNodeCount(), 2u);
    // Root, 1, 2, 3, 5, 7, 10: the subtree of an inside or skipped node is
    // not visited by the walk.
    EXPECT_EQ(culler_->getVisitedNodeCount(), 7u);
}

// A node's renderables are tested on their own boxes and modes, also the
// first one, which the culler compares with the node's own test, on the
// frame thread alone and with the worker.
TEST_F(GameSceneCullerTest, RenderablesAreTestedOnTheirOwnBoxes) {
    Ref<CCullProbe> node(new CCullProbe(1, kOnLeftEdge, scene::EAC_FRUSTUM_BOX, &log_));
    node->addRenderable(kBehind, scene::EAC_FRUSTUM_BOX);
    node->addRenderable(kOnLeftEdge, scene::EAC_FRUSTUM_BOX);
    node->addRenderable(kBeside, scene::EAC_BOX);
    node->addRenderable(kBeside, scene::EAC_FRUSTUM_BOX);
    manager_->getRootSceneNode()->addChild(node.get());
    const std::vector<SRegistration> expected = {{1, 1}, {1, 2}};
    for (const bool multiThreaded : {false, true}) {
        InitMultiThreadedCuller(multiThreaded);
        EXPECT_EQ(cull(), expected) << (multiThreaded ? "with the worker" : "frame thread");
        EXPECT_EQ(culler_->getTestedNodeCount(), 5u);
        EXPECT_EQ(culler_->getCulledNodeCount(), 2u);
    }
    ShutdownMultiThreadedCuller();
    InitMultiThreadedCuller(false);
}

TEST_F(GameSceneCullerTest, DistantBoxesGoUnlessLargeEnough) {
    scene::ISceneNode* root = manager_->getRootSceneNode();
    SetCullerLimits(300.0f, 0.1f);
    // At depth 1000, 800 to the side: in view, but beyond the clip distance
    // in X-Y. The small box goes; the large one is rescued by its projected
    // size and is then intersecting, so its child is still tested (and
    // fails).
    Ref<CCullProbe> small = addProbe(root, 1, aabbox3df(799, -1, 999, 801, 1, 1001), 1, &log_);
    Ref<CCullProbe> large = addProbe(root, 2, aabbox3df(700, -100, 900, 900, 100, 1100), 1, &log_);
    addProbe(large.get(), 3, kBehind, scene::EAC_FRUSTUM_BOX, &log_);
    const std::vector<SRegistration> expected = {{2, 0}};
    EXPECT_EQ(cull(), expected);
    // With clip 0 and threshold 0 nothing is cut by distance.
    SetCullerLimits(0.0f, 0.0f);
    const std::vector<SRegistration> all = {{1, 0}, {2, 0}};
    EXPECT_EQ(cull(), all);
}

TEST_F(GameSceneCullerTest, CountersOfSeveralRootsAreSums) {
    Ref<CCullProbe> a = addProbe(manager_->getRootSceneNode(), 1, kInside, 2, &log_);
    Ref<CCullProbe> b = addProbe(manager_->getRootSceneNode(), 2, kBehind, 2, &log_);
    std::vector<Ref<scene::ISceneNode>> roots = {Ref<scene::ISceneNode>(a.get()),
                                                 Ref<scene::ISceneNode>(b.get())};
    culler_->start(manager_.get(), roots);
    EXPECT_EQ(culler_->getVisitedNodeCount(), 2u);
    EXPECT_EQ(culler_->getTestedNodeCount(), 2u);
    EXPECT_EQ(culler_->getCulledNodeCount(), 1u);
    EXPECT_FALSE(culler_->animate(manager_.get(), false));
}

// A box the level's occluders hide is dropped after the frustum test and
// counted as culled; one beside the occluder is kept, and so is a building
// whose box is the occluder itself. (z up, looking +y.)
TEST(GameSceneCullerOcclusionTest, OccludedBoxesAreDropped) {
    std::vector<SRegistration> log;
    Ref<CGameSceneCuller> culler(new CGameSceneCuller());
    Ref<scene::CSceneManager> manager(new scene::CSceneManager(nullptr, nullptr, culler.get()));
    Ref<scene::CCameraSceneNode> camera = culler_test::makeCamera(*manager);
    culler_test::placeCamera(*camera, {vector3df(0, 0, 0), vector3df(0, 100, 0)});
    CDynamicOcclusionManager occlusion;
    occlusion.setOwner(manager.get());
    occlusion.setSizeThreshold(0.0f);
    const std::vector<uint8_t> bytes =
        kqtools::buildOccluderFile({kqtools::occluderFromBox({-20, 50, -20}, {20, 52, 20})});
    Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
        bytes.data(), static_cast<int64_t>(bytes.size()), "level_01.docc", false);
    ASSERT_TRUE(occlusion.load(file));
    for (int i = 0; i < 3; ++i) {
        occlusion.update();
    }
    culler->setOcclusion(&occlusion);
    addProbe(manager->getRootSceneNode(), 1, aabbox3df(-2, 80, -2, 2, 84, 2), 1, &log);
    addProbe(manager->getRootSceneNode(), 2, aabbox3df(40, 80, -2, 44, 84, 2), 1, &log);
    addProbe(manager->getRootSceneNode(), 3, aabbox3df(-20, 50, -20, 20, 52, 20), 1, &log);
    culler->start(manager.get(), nullptr);
    const std::vector<SRegistration> expected = {{2, 0}, {3, 0}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(culler->getCulledNodeCount(), 1u);
    manager->getRootSceneNode()->removeAll();
}

// The game scene manager culls through the game culler and keeps the one it
// was made with.
TEST(GameSceneCullerManagerTest, SceneManagerPutsTheGameCullerFirst) {
    Ref<vertix::video::CNullDriver> driver(new vertix::video::CNullDriver(nullptr, 64, 64));
    Ref<scene::ISceneGraphCuller> engine(new scene::CSceneGraphTraversalBasedCuller());
    Ref<CGameSceneManager> manager(new CGameSceneManager(driver.get(), nullptr, engine.get()));
    EXPECT_NE(dynamic_cast<CGameSceneCuller*>(manager->getSceneCuller()), nullptr);
    EXPECT_EQ(manager->GetGameCuller(), manager->getSceneCuller());
    EXPECT_EQ(manager->GetEngineCuller(), engine.get());
    manager->setAnimationCulling(false, 25.0f);
    EXPECT_EQ(static_cast<CGameSceneCuller*>(manager->GetGameCuller())->getAnimationHookRadius(),
              25.0f);
}

// ---- Task queues and the worker ----

class CFunctionFunctor : public kqf::TaskFunctor {
public:
    explicit CFunctionFunctor(void (*fn)()) : mFn(fn) {}
    void Invoke() override { mFn(); }

private:
    void (*mFn)();
};

std::atomic<int32_t> gMainTasksRun{0};
std::atomic<int32_t> gMainTasksOffThread{0};

void mainThreadTask() {
    if (!kqf::Thread::IsMainThread()) {
        gMainTasksOffThread.fetch_add(1);
    }
    gMainTasksRun.fetch_add(1);
}

void cullTaskPostingMainTask() {
    // Give the worker a chance to be the one running this.
    kqf::Thread::Sleep(1);
    PostRegisterTask(new kqf::Task(true, new CFunctionFunctor(&mainThreadTask)), true);
}

TEST(CullerTasksTest, SingleThreadedHasNoWorkerAndNothingToWaitFor) {
    InitMultiThreadedCuller(false);
    EXPECT_FALSE(IsCullerMultiThreaded());
    EXPECT_EQ(CullerThreads().count, 0);
    SyncCullerTasks();
    ShutdownMultiThreadedCuller();
    EXPECT_EQ(CullerThreads().count, 0);
}

TEST(CullerTasksTest, OneWorkerAndMainThreadTasksDoneAtSync) {
    InitMultiThreadedCuller(true);
    InitMultiThreadedCuller(true);
    ASSERT_TRUE(IsCullerMultiThreaded());
    EXPECT_EQ(CullerThreads().count, 1);
    gMainTasksRun = 0;
    gMainTasksOffThread = 0;
    constexpr int32_t kTasks = 50;
    for (int32_t i = 0; i < kTasks; ++i) {
        PostCullTask(new kqf::Task(true, new CFunctionFunctor(&cullTaskPostingMainTask)), true);
    }
    SyncCullerTasks();
    EXPECT_EQ(gMainTasksRun.load(), kTasks);
    EXPECT_EQ(gMainTasksOffThread.load(), 0);
    EXPECT_EQ(kqf::TaskManager::GetInstance<CULLER_TASK>()->GetQueuedCount(), 0);
    ShutdownMultiThreadedCuller();
    EXPECT_EQ(CullerThreads().count, 0);
    // The switch keeps its value; culling falls back to no worker.
    EXPECT_TRUE(IsCullerMultiThreaded());
    InitMultiThreadedCuller(false);
}

// Over a camera path through a city, the multithreaded cull registers the
// same renderables as the single-threaded one, all on the frame thread, with
// the same test counts: with a node per box (each node's one renderable the
// node itself) and with the boxes as the renderables of one node per block,
// whose tests go to the worker in chunks.
TEST(GameSceneCullerThreadsTest, SameRegistrationsSingleAndMultiThreaded) {
    for (const culler_test::ECityLayout layout :
         {culler_test::ECityLayout::BoxNodes, culler_test::ECityLayout::BlockRenderables}) {
        SCOPED_TRACE(layout == culler_test::ECityLayout::BoxNodes ? "box nodes"
                                                                  : "block renderables");
        std::vector<SRegistration> log;
        Ref<CGameSceneCuller> culler(new CGameSceneCuller());
        Ref<scene::CSceneManager> manager(new scene::CSceneManager(nullptr, nullptr, culler.get()));
        culler_test::buildCity(manager->getRootSceneNode(), 2000, &log, nullptr, scene::EAC_BOX,
                               layout);
        // Some blocks entirely in view take the untested path; a particle
        // system and a hidden renderable ride along.
        Ref<CCullProbe> particles = addProbe(manager->getRootSceneNode(), 90000,
                                             aabbox3df(0, 0, 0, 3000, 3000, 50), 1, &log);
        particles->type = CGameSceneCuller::kParticleSystemType;
        particles->addRenderable(aabbox3df(0, 0, 0, 10, 10, 10), 2, false);
        Ref<scene::CCameraSceneNode> camera = culler_test::makeCamera(*manager);
        SetCullerLimits(1500.0f, 0.3f);
        CCullProbe::offFrameThread = 0;
        size_t total = 0;
        for (const culler_test::SCameraStep& step : culler_test::recordedCameraPath(24)) {
            culler_test::placeCamera(*camera, step);
            InitMultiThreadedCuller(false);
            log.clear();
            culler->start(manager.get(), nullptr);
            std::vector<SRegistration> single = log;
            const uint32_t tested = culler->getTestedNodeCount();
            const uint32_t culled = culler->getCulledNodeCount();
            InitMultiThreadedCuller(true);
            log.clear();
            culler->start(manager.get(), nullptr);
            std::vector<SRegistration> multi = log;
            std::sort(single.begin(), single.end());
            std::sort(multi.begin(), multi.end());
            ASSERT_EQ(single, multi);
            EXPECT_EQ(culler->getTestedNodeCount(), tested);
            EXPECT_EQ(culler->getCulledNodeCount(), culled);
            total += single.size();
        }
        ShutdownMultiThreadedCuller();
        InitMultiThreadedCuller(false);
        SetCullerLimits(kDefaultCullerClipDistance, kDefaultCullerProjThreshold);
        EXPECT_EQ(CCullProbe::offFrameThread.load(), 0);
        // The path sees part of the city, never none and never all of it.
        EXPECT_GT(total, 0u);
        EXPECT_LT(total, 24u * 2001u);
        manager->getRootSceneNode()->removeAll();
    }
}

// What the game's scene manager holds after a cull: its generic layer's
// solid entries (node id, data) in order, and the engine's camera list.
std::vector<SRegistration> solidEntries(CGameSceneManager& manager) {
    std::vector<SRegistration> entries;
    for (const SRenderEntry& entry : manager.getLayerLists(ESNL_GENERIC).solidStatic) {
        entries.emplace_back(entry.node->getID(), static_cast<uint32_t>(entry.data));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

void clearLists(CGameSceneManager& manager) {
    for (uint32_t layer = 0; layer < ESNL_COUNT; ++layer) {
        manager.getLayerLists(layer).solidStatic.clear();
    }
    manager.clearRenderLists();
}

// The game's scene manager with its camera inside the scene and with nodes
// that register themselves from their own visits, as the streamed city
// does: a multithreaded cull fills the layer lists exactly as a
// single-threaded one, and the camera registers (recomputing its frustum)
// while the worker tests. The ThreadSanitizer build watches the lists and
// the frustum.
TEST(GameSceneCullerThreadsTest, LayerListsSameWithSelfRegisteringNodesAndTheCameraInTheScene) {
    Ref<vertix::video::CNullDriver> driver(new vertix::video::CNullDriver(nullptr, 64, 64));
    Ref<scene::ISceneGraphCuller> engine(new scene::CSceneGraphTraversalBasedCuller());
    Ref<CGameSceneManager> manager(new CGameSceneManager(driver.get(), nullptr, engine.get()));
    auto* culler = static_cast<CGameSceneCuller*>(manager->GetGameCuller());
    scene::ISceneNode* root = manager->getRootSceneNode();
    Ref<scene::CCameraSceneNode> camera = culler_test::makeCamera(*manager);
    // First in the walk, untested: it registers (and recomputes its
    // frustum) while the chunks behind it are tested.
    camera->setAutomaticCulling(0, scene::EAC_OFF);
    root->addChild(camera.get());
    std::vector<SRegistration> log;
    std::vector<Ref<CCullProbe>> probes;
    culler_test::buildCity(root, 3000, &log, nullptr, scene::EAC_BOX,
                           culler_test::ECityLayout::BlockRenderables, &probes);
    for (const Ref<CCullProbe>& probe : probes) {
        probe->registersInManager = true;
        probe->registersFromVisitor = true;
    }
    SetCullerLimits(1500.0f, 0.3f);
    CCullProbe::offFrameThread = 0;
    size_t total = 0;
    for (const culler_test::SCameraStep& step : culler_test::recordedCameraPath(16)) {
        culler_test::placeCamera(*camera, step);
        InitMultiThreadedCuller(false);
        clearLists(*manager);
        culler->start(manager.get(), nullptr);
        const std::vector<SRegistration> single = solidEntries(*manager);
        EXPECT_EQ(manager->getRenderListSize(scene::ESNRP_CAMERA), 1u);
        InitMultiThreadedCuller(true);
        clearLists(*manager);
        culler->start(manager.get(), nullptr);
        ASSERT_EQ(solidEntries(*manager), single);
        EXPECT_EQ(manager->getRenderListSize(scene::ESNRP_CAMERA), 1u);
        total += single.size();
    }
    ShutdownMultiThreadedCuller();
    InitMultiThreadedCuller(false);
    SetCullerLimits(kDefaultCullerClipDistance, kDefaultCullerProjThreshold);
    EXPECT_EQ(CCullProbe::offFrameThread.load(), 0);
    EXPECT_GT(total, 0u);
    clearLists(*manager);
    root->removeAll();
}

// Registers one item of a node with a scene manager from whichever thread
// runs it, and says when it has run.
class CRegisterFromTask : public kqf::TaskFunctor {
public:
    CRegisterFromTask(scene::CSceneManager* manager, scene::ISceneNode* node,
                      std::atomic<bool>* ran)
        : mManager(manager), mNode(node), mRan(ran) {}
    void Invoke() override {
        mManager->addToRenderPass(mNode, nullptr, nullptr, 7, scene::ESNRP_SOLID);
        mRan->store(true, std::memory_order_release);
    }

private:
    scene::CSceneManager* mManager;
    scene::ISceneNode* mNode;
    std::atomic<bool>* mRan;
};

// A registration asked of the game's scene manager on the culling worker is
// posted back and made when the frame thread next waits for culling work.
TEST(GameSceneCullerThreadsTest, RegistrationOnTheWorkerIsMadeOnTheFrameThread) {
    Ref<vertix::video::CNullDriver> driver(new vertix::video::CNullDriver(nullptr, 64, 64));
    Ref<scene::ISceneGraphCuller> engine(new scene::CSceneGraphTraversalBasedCuller());
    Ref<CGameSceneManager> manager(new CGameSceneManager(driver.get(), nullptr, engine.get()));
    std::vector<SRegistration> log;
    Ref<CCullProbe> node = addProbe(manager->getRootSceneNode(), 5, kInside, 2, &log);
    InitMultiThreadedCuller(true);
    std::atomic<bool> ran{false};
    PostCullTask(new kqf::Task(true, new CRegisterFromTask(manager.get(), node.get(), &ran)), true);
    // The frame thread takes no task here, so the worker runs it.
    for (int i = 0; i < 5000 && !ran.load(std::memory_order_acquire); ++i) {
        kqf::Thread::Sleep(1);
    }
    ASSERT_TRUE(ran.load());
    EXPECT_TRUE(manager->getLayerLists(ESNL_GENERIC).solidStatic.empty());
    SyncCullerTasks();
    const std::vector<SRegistration> expected = {{5, 7}};
    EXPECT_EQ(solidEntries(*manager), expected);
    ShutdownMultiThreadedCuller();
    InitMultiThreadedCuller(false);
    clearLists(*manager);
    manager->getRootSceneNode()->removeAll();
}

}  // namespace
