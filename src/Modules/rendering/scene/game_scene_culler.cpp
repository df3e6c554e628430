#include "game_scene_culler.h"

#include <cmath>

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

// Tests one box in a culling mode: the frustum, the clip distance with its
// rescue, then the occluders; every mode but 0 and 5 counts as a test.
uint32_t testBoxInMode(uint32_t mode, const aabbox3df& box, SCullContext& context) {
    if (mode == vertix::scene::EAC_OFF) {
        return kIntersecting;
    }
    if (mode == vertix::scene::EAC_NEVER_REGISTERED) {
        return kOutside;
    }
    uint32_t result = CGameSceneCuller::FrustumTestBox(*context.frustum, mode, box);
    result = CGameSceneCuller::CullDistanceAndSize(result, box, context);
    if (result != kOutside && context.occlusion != nullptr &&
        context.occlusion->isBoxOccluded(box)) {
        result = kOutside;
    }
    context.testedCount.fetch_add(1, std::memory_order_relaxed);
    if (result == kOutside) {
        context.culledCount.fetch_add(1, std::memory_order_relaxed);
    }
    return result;
}

// ---- Tasks: a node's subtree, one renderable, one registration ----

void cullNodeBody(ISceneNode* node, SCullContext& context);
void cullRenderableBody(ISceneNode* node, uint32_t index, SCullContext& context);

class CNodeCullFunctor : public kqf::TaskFunctor {
public:
    CNodeCullFunctor(ISceneNode* node, SCullContext* context) : mNode(node), mContext(context) {}
    void Invoke() override { cullNodeBody(mNode, *mContext); }

private:
    ISceneNode* mNode;
    SCullContext* mContext;
};

class CRenderableCullFunctor : public kqf::TaskFunctor {
public:
    CRenderableCullFunctor(ISceneNode* node, uint32_t index, SCullContext* context)
        : mNode(node), mIndex(index), mContext(context) {}
    void Invoke() override { cullRenderableBody(mNode, mIndex, *mContext); }

private:
    ISceneNode* mNode;
    uint32_t mIndex;
    SCullContext* mContext;
};

class CRegisterFunctor : public kqf::TaskFunctor {
public:
    CRegisterFunctor(ISceneNode* node, uint32_t index) : mNode(node), mIndex(index) {}
    void Invoke() override { mNode->registerItemThroughDelegate(mIndex); }

private:
    ISceneNode* mNode;
    uint32_t mIndex;
};

kqf::Task* makeTask(kqf::TaskFunctor* functor) {
    auto* task = new kqf::Task(true, functor);
    task->JoinCurrentGroup();
    return task;
}

// The scene manager's lists belong to the frame thread: a renderable that
// passes on a worker is handed back to it.
void registerRenderable(ISceneNode* node, uint32_t index, const SCullContext& context) {
    if (context.multiThreaded && !kqf::Thread::IsMainThread()) {
        PostRegisterTask(makeTask(new CRegisterFunctor(node, index)), true);
        return;
    }
    node->registerItemThroughDelegate(index);
}

// ---- The renderable functors ----

class CUntestedVisitor : public vertix::scene::ISceneNodeVisitor {
public:
    explicit CUntestedVisitor(SCullContext* context) : ISceneNodeVisitor(context) {}
    void visit(ISceneNode* node, uint32_t index) override {
        if (node->isVisible(index)) {
            registerRenderable(node, index, *static_cast<SCullContext*>(context_));
        }
    }
};

class CTestedVisitor : public vertix::scene::ISceneNodeVisitor {
public:
    explicit CTestedVisitor(SCullContext* context) : ISceneNodeVisitor(context) {}
    void visit(ISceneNode* node, uint32_t index) override {
        auto& context = *static_cast<SCullContext*>(context_);
        if (!node->isVisible(index)) {
            return;
        }
        if (context.multiThreaded) {
            // The test registers what passes itself, here or on the frame
            // thread.
            if (kqf::Thread::IsMainThread()) {
                PostCullTask(makeTask(new CRenderableCullFunctor(node, index, &context)), true);
            } else {
                cullRenderableBody(node, index, context);
            }
            return;
        }
        aabbox3df box;
        node->getWorldBoundingBox(index, box);
        if (testBoxInMode(node->getAutomaticCulling(index), box, context) != kOutside &&
            node->isVisible(index)) {
            node->registerItemThroughDelegate(index);
        }
    }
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

uint32_t testNode(ISceneNode* node, SCullContext& context) {
    const uint32_t mode = node->getFlags() & vertix::scene::ESNF_CULLING_MASK;
    return testBoxInMode(mode, node->getWorldBoundingBox(), context);
}

// A node's test on a thread of a multithreaded cull: it acts on its result
// itself and carries on into the subtree inline (posting again only when it
// runs on the frame thread).
void cullNodeBody(ISceneNode* node, SCullContext& context) {
    const uint32_t result = testNode(node, context);
    if (result == kOutside) {
        return;
    }
    if (isParticleSystem(node)) {
        CTestedVisitor tested(&context);
        node->acceptVisitor(tested);
        return;
    }
    if (result == kInside) {
        registerSubtreeUntested(node, context);
        return;
    }
    CTestedVisitor tested(&context);
    node->acceptVisitor(tested);
    for (ISceneNode* child : node->getChildren()) {
        if (!trulyVisible(child)) {
            continue;
        }
        if (kqf::Thread::IsMainThread()) {
            PostCullTask(makeTask(new CNodeCullFunctor(child, &context)), true);
        } else {
            cullNodeBody(child, context);
        }
    }
}

void cullRenderableBody(ISceneNode* node, uint32_t index, SCullContext& context) {
    aabbox3df box;
    node->getWorldBoundingBox(index, box);
    if (testBoxInMode(node->getAutomaticCulling(index), box, context) != kOutside &&
        node->isVisible(index)) {
        registerRenderable(node, index, context);
    }
}

const IGameSceneOcclusion* sceneOcclusion(vertix::scene::CSceneManager* manager) {
    auto* layered = dynamic_cast<CLayeredSceneManager*>(manager);
    return layered != nullptr ? layered->GetOcclusion() : nullptr;
}

}  // namespace

uint32_t CGameSceneCuller::FrustumTestBox(const vertix::scene::SCameraFrustum& frustum,
                                          uint32_t mode, const aabbox3df& box) {
    if (mode != vertix::scene::EAC_FRUSTUM_BOX_3) {
        return vertix::scene::testBox(frustum, mode, box);
    }
    // Mode 1 answers outside exactly when the two boxes do not overlap.
    if (vertix::scene::testBox(frustum, vertix::scene::EAC_BOX, box) == kOutside) {
        return kOutside;
    }
    static constexpr int kFarLeftRight[] = {vertix::scene::SCameraFrustum::EP_FAR,
                                            vertix::scene::SCameraFrustum::EP_LEFT,
                                            vertix::scene::SCameraFrustum::EP_RIGHT};
    return vertix::scene::testPlanes(frustum, kFarLeftRight, 3, box);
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
    context.frustum = &camera->getFrustum();
    context.viewProj = camera->getProjectionMatrix() * camera->getViewMatrix();
    context.cameraPosition = CLayeredSceneManager::NodePosition(camera);
    const float clip = GetCullerClipDistance();
    const float threshold = GetCullerProjThreshold();
    context.clipDistanceSq = clip * clip;
    context.sizeThreshold = threshold * threshold * std::tan(camera->getFovy() * 0.5f);
    context.occlusion = mOcclusion != nullptr ? mOcclusion : sceneOcclusion(manager);
    context.multiThreaded = IsCullerMultiThreaded();

    uint32_t visited = 0;
    CTestedVisitor tested(&context);
    vertix::scene::detail::walkSubtree(root.get(), [&](ISceneNode* node) {
        ++visited;
        if (!trulyVisible(node)) {
            return false;
        }
        if (context.multiThreaded && kqf::Thread::IsMainThread()) {
            // The task carries on from the node; the walk goes no deeper.
            PostCullTask(makeTask(new CNodeCullFunctor(node, &context)), true);
            return false;
        }
        const uint32_t result = testNode(node, context);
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
    if (context.multiThreaded) {
        SyncCullerTasks();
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
