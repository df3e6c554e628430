#include "game_scene_culler.h"

#include <cmath>
#include <cstring>

#include "culler_tasks.h"
#include "dynamic_occlusion.h"
#include "game_scene_manager.h"
#include "kqf/task.h"
#include "kqf/thread.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/node_walk.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node.h"

using vertix::core::aabbox3df;
using vertix::core::vector3df;
using vertix::scene::ISceneNode;

namespace {

constexpr uint32_t kOutside = vertix::scene::EFT_OUTSIDE;
constexpr uint32_t kInside = vertix::scene::EFT_INSIDE;
constexpr uint32_t kIntersecting = vertix::scene::EFT_INTERSECTING;

bool trulyVisible(const ISceneNode* node) {
    constexpr uint32_t bits = vertix::scene::ESNF_VISIBLE | vertix::scene::ESNF_PARENT_VISIBLE;
    return (node->getFlags() & bits) == bits;
}

bool isParticleSystem(const ISceneNode* node) {
    return node->getType() == CGameSceneCuller::kParticleSystemType;
}

// Tests and culls counted by one thread, added to the cull's totals once
// per chunk (or once per walk) rather than once per test: two threads
// counting into one cache line would pay for it on every box.
struct SCounts {
    int32_t tested = 0;
    int32_t culled = 0;

    void addTo(SCullContext& context) const {
        context.testedCount.fetch_add(tested, std::memory_order_relaxed);
        context.culledCount.fetch_add(culled, std::memory_order_relaxed);
    }
};

// Tests one box in a culling mode: the frustum, the clip distance with its
// rescue, then the occluders; every mode but 0 and 5 counts as a test.
uint32_t testBoxInMode(uint32_t mode, const aabbox3df& box, const SCullContext& context,
                       SCounts& counts) {
    if (mode == vertix::scene::EAC_OFF) {
        return kIntersecting;
    }
    if (mode == vertix::scene::EAC_NEVER_REGISTERED) {
        return kOutside;
    }
    uint32_t result = CGameSceneCuller::FrustumTestBox(context.planes, mode, box);
    result = CGameSceneCuller::CullDistanceAndSize(result, box, context);
    if (result != kOutside && context.occlusion != nullptr &&
        context.occlusion->isBoxOccluded(box)) {
        result = kOutside;
    }
    ++counts.tested;
    if (result == kOutside) {
        ++counts.culled;
    }
    return result;
}

kqf::Task* makeTask(kqf::TaskFunctor* functor) {
    auto* task = new kqf::Task(true, functor);
    task->JoinCurrentGroup();
    return task;
}

}  // namespace

// ---- Chunks of a multithreaded cull ----

// Renderables whose own test the frame thread's walk handed out, and those
// of them that passed. Filled on the frame thread, tested on whichever
// thread takes its task; the renderables that passed are registered on the
// frame thread, directly or through one registration task.
struct SCullChunk {
    // Renderables first .. first + count - 1 of a node: a node's visitor
    // mostly presents its renderables in runs, which the walk hands out
    // without writing one entry each.
    struct SRange {
        ISceneNode* node;
        uint32_t first;
        uint32_t count;
    };
    using SItem = std::pair<ISceneNode*, uint32_t>;

    std::vector<SRange> ranges;
    // Renderables in the ranges.
    size_t size = 0;
    std::vector<SItem> passed;
    SCullContext* context = nullptr;
};

namespace {

void registerPassed(const SCullChunk& chunk) {
    for (const SCullChunk::SItem& item : chunk.passed) {
        item.first->registerItemThroughDelegate(item.second);
    }
}

class CChunkRegisterFunctor : public kqf::TaskFunctor {
public:
    explicit CChunkRegisterFunctor(const SCullChunk* chunk) : mChunk(chunk) {}
    void Invoke() override {
        registerPassed(*mChunk);
        mChunk->context->pendingTasks.fetch_sub(1, std::memory_order_release);
    }

private:
    const SCullChunk* mChunk;
};

void cullChunk(SCullChunk& chunk) {
    SCounts counts;
    chunk.passed.clear();
    for (const SCullChunk::SRange& range : chunk.ranges) {
        ISceneNode* node = range.node;
        for (uint32_t index = range.first; index != range.first + range.count; ++index) {
            if (!node->isVisible(index)) {
                continue;
            }
            aabbox3df box;
            node->getWorldBoundingBox(index, box);
            if (testBoxInMode(node->getAutomaticCulling(index), box, *chunk.context, counts) !=
                    kOutside &&
                node->isVisible(index)) {
                chunk.passed.emplace_back(node, index);
            }
        }
    }
    SCullContext& context = *chunk.context;
    counts.addTo(context);
    // The scene manager's lists belong to the frame thread.
    if (!IsCullerWorkerThread()) {
        registerPassed(chunk);
    } else if (!chunk.passed.empty()) {
        context.pendingTasks.fetch_add(1, std::memory_order_relaxed);
        PostRegisterTask(makeTask(new CChunkRegisterFunctor(&chunk)), true);
    }
    // The last touch of the chunk and the cull: the frame thread may return
    // from the cull as soon as this lands.
    context.pendingTasks.fetch_sub(1, std::memory_order_release);
}

class CChunkCullFunctor : public kqf::TaskFunctor {
public:
    explicit CChunkCullFunctor(SCullChunk* chunk) : mChunk(chunk) {}
    void Invoke() override { cullChunk(*mChunk); }

private:
    SCullChunk* mChunk;
};

// ---- The walk ----

// One cull's walk on the calling thread. Single-threaded it tests and
// registers everything itself; with chunks (a multithreaded cull on the
// frame thread) it still walks, tests the nodes and enumerates their
// renderables, so that every node's visitor runs on the frame thread, but
// gives the renderables' own tests to chunks.
class CCullWalk {
public:
    CCullWalk(SCullContext& context, std::vector<std::unique_ptr<SCullChunk>>* chunks)
        : mContext(context), mChunks(chunks) {}

    SCullContext& context() { return mContext; }

    uint32_t testNode(ISceneNode* node) {
        const uint32_t mode = node->getFlags() & vertix::scene::ESNF_CULLING_MASK;
        const aabbox3df& box = node->getWorldBoundingBox();
        const uint32_t result = testBoxInMode(mode, box, mContext, mCounts);
        mLast = {node, mode, result, false, box};
        return result;
    }

    // Called for each renderable of a node that passed its own test; only a
    // visible one is tested.
    void testRenderable(ISceneNode* node, uint32_t index) {
        // A node's only renderable usually is the node itself: the same box
        // in the same mode gives the node's result, which is counted as a
        // test of its own. Only a node's first renderable is compared, so
        // that a node of many renderables hands the rest out unread.
        const bool first = node == mLast.node && !mLast.renderableSeen;
        if (first || mChunks == nullptr) {
            if (!node->isVisible(index)) {
                return;
            }
            mLast.renderableSeen |= first;
            const uint32_t mode = node->getAutomaticCulling(index);
            aabbox3df box;
            if (mode != vertix::scene::EAC_OFF && mode != vertix::scene::EAC_NEVER_REGISTERED) {
                node->getWorldBoundingBox(index, box);
            }
            uint32_t result = 0;
            if (first && mode == mLast.mode && mode != vertix::scene::EAC_OFF &&
                mode != vertix::scene::EAC_NEVER_REGISTERED &&
                std::memcmp(&box, &mLast.box, sizeof box) == 0) {
                result = mLast.result;
                ++mCounts.tested;
                mCounts.culled += result == kOutside ? 1 : 0;
            } else if (mChunks == nullptr) {
                result = testBoxInMode(mode, box, mContext, mCounts);
            } else {
                handOut(node, index);
                return;
            }
            if (result != kOutside && node->isVisible(index)) {
                node->registerItemThroughDelegate(index);
            }
            return;
        }
        handOut(node, index);
    }

    // Hands out the last chunk and adds the walk's own counts.
    void finish() {
        if (mOpen != nullptr) {
            postOpenChunk();
        }
        mCounts.addTo(mContext);
    }

private:
    // The visibility of a handed-out renderable is read where it is tested.
    void handOut(ISceneNode* node, uint32_t index) {
        if (mOpen == nullptr) {
            openChunk();
        }
        std::vector<SCullChunk::SRange>& ranges = mOpen->ranges;
        if (!ranges.empty() && ranges.back().node == node &&
            ranges.back().first + ranges.back().count == index) {
            ++ranges.back().count;
        } else {
            ranges.push_back({node, index, 1});
        }
        if (++mOpen->size >= CGameSceneCuller::kChunkSize) {
            postOpenChunk();
        }
    }
    void openChunk() {
        if (mUsed == mChunks->size()) {
            mChunks->push_back(std::make_unique<SCullChunk>());
            mChunks->back()->ranges.reserve(CGameSceneCuller::kChunkSize);
        }
        mOpen = (*mChunks)[mUsed++].get();
        mOpen->ranges.clear();
        mOpen->size = 0;
        mOpen->context = &mContext;
    }
    void postOpenChunk() {
        mContext.pendingTasks.fetch_add(1, std::memory_order_relaxed);
        PostCullTask(makeTask(new CChunkCullFunctor(mOpen)), true);
        mOpen = nullptr;
    }

    SCullContext& mContext;
    std::vector<std::unique_ptr<SCullChunk>>* mChunks;
    SCullChunk* mOpen = nullptr;
    size_t mUsed = 0;
    SCounts mCounts;
    // The node tested last, with what its test read and answered.
    struct {
        const ISceneNode* node = nullptr;
        uint32_t mode = 0;
        uint32_t result = 0;
        bool renderableSeen = false;
        aabbox3df box;
    } mLast;
};

// ---- The renderable functors ----

class CUntestedVisitor : public vertix::scene::ISceneNodeVisitor {
public:
    explicit CUntestedVisitor(SCullContext* context) : ISceneNodeVisitor(context) {}
    void visit(ISceneNode* node, uint32_t index) override {
        if (node->isVisible(index)) {
            node->registerItemThroughDelegate(index);
        }
    }
};

class CTestedVisitor : public vertix::scene::ISceneNodeVisitor {
public:
    explicit CTestedVisitor(CCullWalk& walk) : ISceneNodeVisitor(&walk.context()), mWalk(walk) {}
    void visit(ISceneNode* node, uint32_t index) override { mWalk.testRenderable(node, index); }

private:
    CCullWalk& mWalk;
};

void registerSubtreeUntested(ISceneNode* start, SCullContext& context) {
    CUntestedVisitor untested(&context);
    vertix::scene::detail::walkSubtree(start, [&](ISceneNode* node) {
        if (!trulyVisible(node)) {
            return false;
        }
        node->acceptVisitor(untested);
        return !isParticleSystem(node);
    });
}

const IGameSceneOcclusion* sceneOcclusion(vertix::scene::CSceneManager* manager) {
    auto* layered = dynamic_cast<CLayeredSceneManager*>(manager);
    return layered != nullptr ? layered->GetOcclusion() : nullptr;
}

}  // namespace

CGameSceneCuller::CGameSceneCuller() = default;
CGameSceneCuller::~CGameSceneCuller() = default;

void SFrustumPlanes::set(const vertix::scene::SCameraFrustum& frustum) {
    for (int i = 0; i < kLanes; ++i) {
        if (i < vertix::scene::SCameraFrustum::EP_COUNT) {
            const vertix::core::plane3df& plane = frustum.planes[i];
            nx[i] = plane.normal.x;
            ny[i] = plane.normal.y;
            nz[i] = plane.normal.z;
            d[i] = plane.d;
        } else {
            // Never outside, never cut: lanes that only fill the row.
            nx[i] = ny[i] = nz[i] = 0.0f;
            d[i] = -3.4028235e38f;
        }
        positiveX[i] = nx[i] >= 0.0f ? -1 : 0;
        positiveY[i] = ny[i] >= 0.0f ? -1 : 0;
        positiveZ[i] = nz[i] >= 0.0f ? -1 : 0;
    }
    bounds = frustum.boundingBox;
}

namespace {

bool boxInsideBounds(const aabbox3df& box, const aabbox3df& bounds) {
    return box.minEdge.x >= bounds.minEdge.x && box.minEdge.y >= bounds.minEdge.y &&
           box.minEdge.z >= bounds.minEdge.z && box.maxEdge.x <= bounds.maxEdge.x &&
           box.maxEdge.y <= bounds.maxEdge.y && box.maxEdge.z <= bounds.maxEdge.z;
}

bool boxOutsideBounds(const aabbox3df& box, const aabbox3df& bounds) {
    return box.maxEdge.x < bounds.minEdge.x || box.minEdge.x > bounds.maxEdge.x ||
           box.maxEdge.y < bounds.minEdge.y || box.minEdge.y > bounds.maxEdge.y ||
           box.maxEdge.z < bounds.minEdge.z || box.minEdge.z > bounds.maxEdge.z;
}

// The planes whose lane bit is set in `lanes`, as the engine's plane test
// takes them one by one: outside as soon as the box's corner nearest inside
// is outside one of them, else cut when a farthest corner is outside one.
// Every lane computes the same sums in the same order as that test, so the
// answers are the same; the lanes only run side by side.
uint32_t testPlaneLanes(const SFrustumPlanes& p, uint32_t lanes, const aabbox3df& box) {
    const float loX = box.minEdge.x;
    const float loY = box.minEdge.y;
    const float loZ = box.minEdge.z;
    const float hiX = box.maxEdge.x;
    const float hiY = box.maxEdge.y;
    const float hiZ = box.maxEdge.z;
    uint32_t outside = 0;
    uint32_t cut = 0;
    for (int i = 0; i < SFrustumPlanes::kLanes; ++i) {
        const float innerX = p.positiveX[i] != 0 ? loX : hiX;
        const float innerY = p.positiveY[i] != 0 ? loY : hiY;
        const float innerZ = p.positiveZ[i] != 0 ? loZ : hiZ;
        const float outerX = p.positiveX[i] != 0 ? hiX : loX;
        const float outerY = p.positiveY[i] != 0 ? hiY : loY;
        const float outerZ = p.positiveZ[i] != 0 ? hiZ : loZ;
        const float inner = p.nx[i] * innerX + p.ny[i] * innerY + p.nz[i] * innerZ + p.d[i];
        const float outer = p.nx[i] * outerX + p.ny[i] * outerY + p.nz[i] * outerZ + p.d[i];
        outside |= static_cast<uint32_t>(inner > 0.0f) << i;
        cut |= static_cast<uint32_t>(outer > 0.0f) << i;
    }
    if ((outside & lanes) != 0) {
        return kOutside;
    }
    return (cut & lanes) != 0 ? kIntersecting : kInside;
}

constexpr uint32_t kAllPlaneLanes = 0x3Fu;
constexpr uint32_t kFarLeftRightLanes = (1u << vertix::scene::SCameraFrustum::EP_FAR) |
                                        (1u << vertix::scene::SCameraFrustum::EP_LEFT) |
                                        (1u << vertix::scene::SCameraFrustum::EP_RIGHT);

}  // namespace

uint32_t CGameSceneCuller::FrustumTestBox(const SFrustumPlanes& planes, uint32_t mode,
                                          const aabbox3df& box) {
    switch (mode) {
        case vertix::scene::EAC_BOX:
            if (boxInsideBounds(box, planes.bounds)) {
                return kInside;
            }
            return boxOutsideBounds(box, planes.bounds) ? kOutside : kIntersecting;
        case vertix::scene::EAC_FRUSTUM_BOX:
            if (boxOutsideBounds(box, planes.bounds)) {
                return kOutside;
            }
            return testPlaneLanes(planes, kAllPlaneLanes, box);
        case vertix::scene::EAC_FRUSTUM_BOX_3:
            // Mode 1 answers outside exactly when the two boxes do not
            // overlap; no shortcut for a box inside the frustum's box.
            if (boxOutsideBounds(box, planes.bounds)) {
                return kOutside;
            }
            return testPlaneLanes(planes, kFarLeftRightLanes, box);
        case vertix::scene::EAC_NEVER_REGISTERED:
            return kOutside;
        default:
            return kIntersecting;
    }
}

uint32_t CGameSceneCuller::FrustumTestBox(const vertix::scene::SCameraFrustum& frustum,
                                          uint32_t mode, const aabbox3df& box) {
    SFrustumPlanes planes;
    planes.set(frustum);
    return FrustumTestBox(planes, mode, box);
}

uint32_t CGameSceneCuller::CullDistanceAndSize(uint32_t result, const aabbox3df& box,
                                               const SCullContext& context) {
    if (result == kOutside) {
        return result;
    }
    const vector3df& c = context.cameraPosition;
    const vector3df& lo = box.minEdge;
    const vector3df& hi = box.maxEdge;
    const bool insideX = c.x > lo.x && c.x < hi.x;
    const bool insideY = c.y > lo.y && c.y < hi.y;
    if (insideX && insideY) {
        return c.z > lo.z && c.z < hi.z ? result : kIntersecting;
    }
    // The distance to the nearer face on each axis, even when the camera
    // lies between the two faces of that axis.
    const float dx = std::fmin(std::fabs(lo.x - c.x), std::fabs(hi.x - c.x));
    const float dy = std::fmin(std::fabs(lo.y - c.y), std::fabs(hi.y - c.y));
    if (dx * dx + dy * dy < context.clipDistanceSq) {
        return result;
    }
    const float* m = context.viewProj.pointer();
    const vector3df b = box.getCenter();
    const float w = b.x * m[3] + b.y * m[7] + b.z * m[11] + m[15];
    if (w <= 1.0f) {
        return kIntersecting;
    }
    const vector3df half = (hi - lo) * 0.5f;
    const float halfDiagonalSq = half.x * half.x + half.y * half.y + half.z * half.z;
    return halfDiagonalSq > context.sizeThreshold * w ? kIntersecting : kOutside;
}

bool CGameSceneCuller::animate(vertix::scene::CSceneManager* manager, bool absoluteTimeMode) {
    (void)absoluteTimeMode;
    if (mAnimationHook == nullptr) {
        return false;
    }
    mAnimationHook(manager);
    return true;
}

void CGameSceneCuller::setAnimationCulling(bool enabled, float radius) {
    // The game has no animation hook of its own to install: enabling keeps
    // the radius only.
    (void)enabled;
    mAnimationHook = nullptr;
    mHookRadius = radius;
}

void CGameSceneCuller::start(vertix::scene::CSceneManager* manager, ISceneNode* rootNode) {
    visited_ = 0;
    tested_ = 0;
    culled_ = 0;
    vertix::Ref<ISceneNode> root(rootNode != nullptr ? rootNode : manager->getRootSceneNode());
    vertix::scene::ICameraSceneNode* camera = manager->getActiveCamera();
    // The scene manager never culls without a camera; a direct caller that
    // does gets an empty cull.
    if (!root || camera == nullptr) {
        return;
    }
    SCullContext context;
    context.camera = vertix::Ref<vertix::scene::ICameraSceneNode>(camera);
    context.viewFrustum = camera->getFrustum();
    context.frustum = &context.viewFrustum;
    context.planes.set(context.viewFrustum);
    context.viewProj = camera->getProjectionMatrix() * camera->getViewMatrix();
    context.cameraPosition = CLayeredSceneManager::NodePosition(camera);
    const float clip = GetCullerClipDistance();
    const float threshold = GetCullerProjThreshold();
    context.clipDistanceSq = clip * clip;
    context.sizeThreshold = threshold * threshold * std::tan(camera->getFovy() * 0.5f);
    context.occlusion = mOcclusion != nullptr ? mOcclusion : sceneOcclusion(manager);
    context.multiThreaded = IsCullerMultiThreaded();
    // Chunks only from the frame thread: its registrations are the ones
    // that may be made directly.
    const bool chunked = context.multiThreaded && kqf::Thread::IsMainThread();

    uint32_t visited = 0;
    CCullWalk walk(context, chunked ? &mChunks : nullptr);
    CTestedVisitor tested(walk);
    vertix::scene::detail::walkSubtree(root.get(), [&](ISceneNode* node) {
        ++visited;
        if (!trulyVisible(node)) {
            return false;
        }
        const uint32_t result = walk.testNode(node);
        if (result == kOutside) {
            return false;
        }
        if (isParticleSystem(node)) {
            node->acceptVisitor(tested);
            return false;
        }
        if (result == kInside) {
            registerSubtreeUntested(node, context);
            return false;
        }
        node->acceptVisitor(tested);
        return true;
    });
    walk.finish();
    if (chunked) {
        HelpCullerTasksUntilDone(context.pendingTasks);
    }
    visited_ = visited;
    tested_ = static_cast<uint32_t>(context.testedCount.load(std::memory_order_acquire));
    culled_ = static_cast<uint32_t>(context.culledCount.load(std::memory_order_acquire));
}

void CGameSceneCuller::start(vertix::scene::CSceneManager* manager,
                             const std::vector<vertix::Ref<ISceneNode>>& roots) {
    uint32_t visited = 0;
    uint32_t tested = 0;
    uint32_t culled = 0;
    for (const vertix::Ref<ISceneNode>& root : roots) {
        start(manager, root.get());
        visited += visited_;
        tested += tested_;
        culled += culled_;
    }
    visited_ = visited;
    tested_ = tested;
    culled_ = culled;
}
