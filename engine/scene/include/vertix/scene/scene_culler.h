// Scene cullers: once per frame, after animation and before drawing, the
// scene manager asks each culler to walk the graph from a root with the
// active camera. A culler tests node boxes against the camera's frustum and
// hands a visitor to every node that passes; the node registers its own
// items with the scene manager. A culler never draws and keeps no node; it
// answers three counters per pass.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/camera_frustum.h"

namespace vertix::scene {

class CSceneManager;
class ICameraSceneNode;
class ISceneNode;

// Result of a frustum test.
enum E_FRUSTUM_TEST : uint32_t {
    EFT_OUTSIDE = 0,
    EFT_INSIDE = 1,
    EFT_INTERSECTING = 2,
};

// Tests a box against the frustum in one automatic-culling mode: 1 the
// frustum's box only, 2 the box and all six planes, 4 the box and the far,
// left and right planes, 5 answers outside, and 0, 3, 6, 7 answer
// intersecting without looking at the box.
uint32_t testBox(const SCameraFrustum& frustum, uint32_t mode, const core::aabbox3df& box);

// Tests a box against `count` of the frustum's planes (indices into
// SCameraFrustum::planes, in order): outside as soon as the box lies outside
// one, intersecting when any plane cuts it, else inside.
uint32_t testPlanes(const SCameraFrustum& frustum, const int* planes, int count,
                    const core::aabbox3df& box);

// Whether a culling mode counts as a test (every mode but 0 and 5).
inline bool cullingModeCountsTest(uint32_t mode) {
    return mode != 0 && mode != 5;
}

class ISceneGraphCuller : public IRefCounted {
public:
    virtual void reserved3() {}
    // True when the culler animated the scene itself; the scene manager
    // animates the graph when no culler does.
    virtual bool animate(CSceneManager* manager, bool absoluteTimeMode) {
        (void)manager;
        (void)absoluteTimeMode;
        return false;
    }
    // One pass from root (the manager's root when null) with the manager's
    // active camera, which the caller guarantees.
    virtual void start(CSceneManager* manager, ISceneNode* root) = 0;
    virtual void start(CSceneManager* manager, const std::vector<Ref<ISceneNode>>& roots) = 0;
    // A child was added to or removed from parent (parent, child), or a
    // node's animator list changed (null, node).
    virtual void onGraphChanged(ISceneNode* parent, ISceneNode* node) {
        (void)parent;
        (void)node;
    }
    virtual void onVisibilityChanged(ISceneNode* node) { (void)node; }
    virtual void onActiveCameraChanged(CSceneManager* manager) { (void)manager; }
    virtual void onSceneManagerAttached(CSceneManager* manager, ISceneNode* node) {
        (void)manager;
        (void)node;
    }
    virtual uint32_t getVisitedNodeCount() const { return visited_; }
    virtual uint32_t getTestedNodeCount() const { return tested_; }
    virtual uint32_t getCulledNodeCount() const { return culled_; }
    virtual uint32_t getAnimatedNodeCount() const { return 0; }

protected:
    ~ISceneGraphCuller() override = default;

    uint32_t visited_ = 0;
    uint32_t tested_ = 0;
    uint32_t culled_ = 0;
};

// The former name of the culler interface.
using ISceneCuller = ISceneGraphCuller;

// The camera of one pass and its counters; lives on the stack.
struct SCameraContext {
    Ref<ICameraSceneNode> camera;
    const SCameraFrustum* frustum = nullptr;
    uint32_t tests = 0;
    uint32_t culled = 0;
};

// What a culler hands a node: the node calls visit(this, item) for each of
// its drawable items (0 for ordinary nodes). Lives on the stack.
class ISceneNodeVisitor {
public:
    explicit ISceneNodeVisitor(SCameraContext* context) : context_(context) {}
    virtual ~ISceneNodeVisitor() = default;
    virtual void visit(ISceneNode* node, uint32_t item) = 0;

    SCameraContext* getContext() const { return context_; }

protected:
    SCameraContext* context_;
};

// Tests the item against the frustum, then registers it.
class SCullingVisitor : public ISceneNodeVisitor {
public:
    using ISceneNodeVisitor::ISceneNodeVisitor;
    void visit(ISceneNode* node, uint32_t item) override;
};

// Registers the item without a test (its subtree lies inside the frustum).
class SRegisteringVisitor : public ISceneNodeVisitor {
public:
    using ISceneNodeVisitor::ISceneNodeVisitor;
    void visit(ISceneNode* node, uint32_t item) override;
};

// The frustum-testing policy of the traversal culler.
struct SSceneGraphCuller {
    static uint32_t test(SCameraContext& context, uint32_t mode, const core::aabbox3df& box) {
        return testBox(*context.frustum, mode, box);
    }
};

// A depth-first traversal of the node tree, without recursion or
// allocation; a subtree completely inside the frustum is registered without
// further tests.
template <class Policy = SSceneGraphCuller, class Context = SCameraContext>
class CSceneGraphTraversalBasedCuller : public ISceneGraphCuller {
public:
    void start(CSceneManager* manager, ISceneNode* root) override;
    void start(CSceneManager* manager, const std::vector<Ref<ISceneNode>>& roots) override;
};

extern template class CSceneGraphTraversalBasedCuller<SSceneGraphCuller, SCameraContext>;

}  // namespace vertix::scene
