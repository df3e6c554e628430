/*
 * Decides which scene nodes reach the render lists for the active camera. The walk in start()
 * tests the world box of a node against the camera frustum and then drops the subtree, registers
 * it without more tests, or registers the node and goes on to its children. Nodes hand their items
 * to one of two visitors, and those pass the accepted items to the render delegate. The walk and
 * the culling visitor share one context, so both add to the same test and cull counts, which
 * start() publishes when it ends.
 */
#include "vertix/scene/scene_culler.h"

#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/node_walk.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node.h"

#include <type_traits>

namespace vertix::scene {

namespace {

// Edges that touch count as inside, so a box equal to the outer one is accepted.
bool boxInsideBox(const core::aabbox3df& inner, const core::aabbox3df& outer) {
    return inner.minEdge.x >= outer.minEdge.x && inner.minEdge.y >= outer.minEdge.y &&
           inner.minEdge.z >= outer.minEdge.z && inner.maxEdge.x <= outer.maxEdge.x &&
           inner.maxEdge.y <= outer.maxEdge.y && inner.maxEdge.z <= outer.maxEdge.z;
}

// One separated axis is enough. The comparisons are strict, so boxes that only share a face are
// not disjoint: x ranges 0..5 and 5..9 overlap, 0..5 and 6..9 do not.
bool boxesDisjoint(const core::aabbox3df& a, const core::aabbox3df& b) {
    return a.maxEdge.x < b.minEdge.x || a.minEdge.x > b.maxEdge.x || a.maxEdge.y < b.minEdge.y ||
           a.minEdge.y > b.maxEdge.y || a.maxEdge.z < b.minEdge.z || a.minEdge.z > b.maxEdge.z;
}

}  // namespace

// The plane test of one plane: outside when even the corner deepest inside
// is outside, crossing when the opposite corner is outside.
uint32_t testPlanes(const SCameraFrustum& frustum, const int* planes, int count,
                    const core::aabbox3df& box) {
    // Starts at inside and can only be lowered to crossing; a single plane with the box wholly on
    // its positive side ends the test. A box near a frustum corner can be outside without lying
    // wholly beyond one plane, and it is then reported as crossing.
    uint32_t result = EFT_INSIDE;
    for (int i = 0; i < count; ++i) {
        const core::plane3df& plane = frustum.planes[planes[i]];
        const core::vector3df& n = plane.normal;
        // The sign of each normal component picks the corner with the smallest signed distance.
        // With normal (1,0,0), d = -10 and box x from 8 to 12, this corner gives 8 - 10 = -2, so
        // the box is not outside.
        const core::vector3df inner(n.x >= 0.0f ? box.minEdge.x : box.maxEdge.x,
                                    n.y >= 0.0f ? box.minEdge.y : box.maxEdge.y,
                                    n.z >= 0.0f ? box.minEdge.z : box.maxEdge.z);
        if (n.dotProduct(inner) + plane.d > 0.0f) {
            return EFT_OUTSIDE;
        }
        // The opposite corner has the largest signed distance. In the same example it gives 12 -
        // 10 = 2, so the box crosses the plane.
        const core::vector3df outer(n.x >= 0.0f ? box.maxEdge.x : box.minEdge.x,
                                    n.y >= 0.0f ? box.maxEdge.y : box.minEdge.y,
                                    n.z >= 0.0f ? box.maxEdge.z : box.minEdge.z);
        if (n.dotProduct(outer) + plane.d > 0.0f) {
            result = EFT_INTERSECTING;
        }
    }
    return result;
}

namespace {

constexpr int kAllPlanes[] = {SCameraFrustum::EP_FAR,    SCameraFrustum::EP_NEAR,
                              SCameraFrustum::EP_LEFT,   SCameraFrustum::EP_RIGHT,
                              SCameraFrustum::EP_BOTTOM, SCameraFrustum::EP_TOP};
constexpr int kThreePlanes[] = {SCameraFrustum::EP_FAR, SCameraFrustum::EP_LEFT,
                                SCameraFrustum::EP_RIGHT};

// A node class that presents its own sub-items to the visitor and is never
// descended into.
bool managesOwnItems(const ISceneNode* node) {
    return node->getType() == kTypeParticleGroup;
}

}  // namespace

namespace {

// The body of testBox, inlined into the culler's walk, which runs it for
// every node it reaches.
[[gnu::always_inline]] inline uint32_t testBoxInline(const SCameraFrustum& frustum, uint32_t mode,
                                                     const core::aabbox3df& box) {
    const core::aabbox3df& bounds = frustum.boundingBox;
    switch (mode) {
        // Uses the frustum's bounding box alone, so a box within those bounds but beyond a slanted
        // side plane is still kept.
        case 1:
            if (boxInsideBox(box, bounds)) {
                return EFT_INSIDE;
            }
            return boxesDisjoint(box, bounds) ? EFT_OUTSIDE : EFT_INTERSECTING;
        case 2:
            // The cheap box test comes first and spares distant nodes the six plane tests.
            if (boxesDisjoint(box, bounds)) {
                return EFT_OUTSIDE;
            }
            return testPlanes(frustum, kAllPlanes, 6, box);
        case 4:
            if (boxInsideBox(box, bounds)) {
                return EFT_INSIDE;
            }
            if (boxesDisjoint(box, bounds)) {
                return EFT_OUTSIDE;
            }
            // Only boxes that straddle the bounds get this far, and they are tested against three
            // planes instead of six.
            return testPlanes(frustum, kThreePlanes, 3, box);
        case 5:
            return EFT_OUTSIDE;
        // An unknown mode keeps the node but claims nothing for its children, which are tested
        // themselves.
        default:
            return EFT_INTERSECTING;
    }
}

}  // namespace

uint32_t testBox(const SCameraFrustum& frustum, uint32_t mode, const core::aabbox3df& box) {
    return testBoxInline(frustum, mode, box);
}

// Handles one item of a node, with the item's own visibility, mode and box. A rejected item
// affects no other item of the node.
void SCullingVisitor::visit(ISceneNode* node, uint32_t item) {
    if (!node->isVisible(item)) {
        return;
    }
    const uint32_t mode = node->getAutomaticCulling(item);
    if (mode == EAC_NEVER_REGISTERED) {
        return;
    }
    if (mode != EAC_OFF) {
        core::aabbox3df box;
        node->getWorldBoundingBox(item, box);
        const uint32_t result = testBoxInline(*context_->frustum, mode, box);
        ++context_->tests;
        if (result == EFT_OUTSIDE) {
            ++context_->culled;
            return;
        }
    }
    if (node->isVisible(item)) {
        node->getRenderDelegate()->registerItem(item);
    }
}

void SRegisteringVisitor::visit(ISceneNode* node, uint32_t item) {
    if (node->isVisible(item)) {
        node->getRenderDelegate()->registerItem(item);
    }
}

template <class Policy, class Context>
void CSceneGraphTraversalBasedCuller<Policy, Context>::start(CSceneManager* manager,
                                                             ISceneNode* rootNode) {
    // A null root stands for the whole scene. The counted reference keeps the start node alive
    // while registration calls out to delegates.
    Ref<ISceneNode> root(rootNode != nullptr ? rootNode : manager->getRootSceneNode());
    Context context;
    context.camera = Ref<ICameraSceneNode>(manager->getActiveCamera());
    uint32_t visited = 0;
    // The scene manager never culls without a camera; a direct caller that
    // does gets an empty pass rather than a crash.
    if (root && context.camera) {
        context.frustum = &context.camera->getFrustum();
        SCullingVisitor culling(&context);
        SRegisteringVisitor registering(&context);
        detail::walkSubtree(root.get(), [&](ISceneNode* node) {
            ++visited;
            node->prefetchNextSibling();
            const uint32_t flags = node->getFlags();
            // Both bits are required. Returning false from the callback keeps the walk out of the
            // node's subtree, so a hidden parent hides everything below it.
            if ((flags & (ESNF_VISIBLE | ESNF_PARENT_VISIBLE)) !=
                (ESNF_VISIBLE | ESNF_PARENT_VISIBLE)) {
                return false;
            }
            const uint32_t mode = flags & ESNF_CULLING_MASK;
            if (mode == EAC_NEVER_REGISTERED) {
                return false;
            }
            // A node with culling off keeps this value and so is never taken as inside; its
            // children still get their own tests.
            uint32_t result = EFT_INTERSECTING;
            if (mode != EAC_OFF) {
                // The standard policy calls the inlined test directly, while other policies supply
                // their own through Policy::test.
                if constexpr (std::is_same_v<Policy, SSceneGraphCuller>) {
                    result = testBoxInline(*context.frustum, mode, node->getWorldBoundingBox());
                } else {
                    result = Policy::test(context, mode, node->getWorldBoundingBox());
                }
                ++context.tests;
                // The whole subtree goes with the node, so a node's world box has to enclose its
                // descendants or they vanish with it.
                if (result == EFT_OUTSIDE) {
                    ++context.culled;
                    return false;
                }
            }
            if (managesOwnItems(node)) {
                node->acceptVisitor(culling);
                return false;
            }
            if (result == EFT_INSIDE) {
                // Everything below is inside as well: register without tests.
                detail::walkSubtree(node, [&](ISceneNode* inner) {
                    if ((inner->getFlags() & (ESNF_VISIBLE | ESNF_PARENT_VISIBLE)) !=
                        (ESNF_VISIBLE | ESNF_PARENT_VISIBLE)) {
                        return false;
                    }
                    inner->acceptVisitor(registering);
                    // The top node was found above to be no "daeg" node.
                    return inner == node || !managesOwnItems(inner);
                });
                return false;
            }
            // A crossing node has its items tested one by one, and the walk then goes on to its
            // children.
            node->acceptVisitor(culling);
            return true;
        });
    }
    this->visited_ = visited;
    this->tested_ = context.tests;
    this->culled_ = context.culled;
}

template <class Policy, class Context>
void CSceneGraphTraversalBasedCuller<Policy, Context>::start(
    CSceneManager* manager, const std::vector<Ref<ISceneNode>>& roots) {
    // Each single-root start() overwrites the three counters, so the sums are kept in locals and
    // stored after the last root. Roots that overlap are walked, registered and counted once for
    // each time they are reached.
    uint32_t visited = 0;
    uint32_t tested = 0;
    uint32_t culled = 0;
    for (const Ref<ISceneNode>& root : roots) {
        start(manager, root.get());
        visited += this->visited_;
        tested += this->tested_;
        culled += this->culled_;
    }
    this->visited_ = visited;
    this->tested_ = tested;
    this->culled_ = culled;
}

// The member templates are defined in this source file, so another policy and context pair needs
// its own instantiation here to link.
template class CSceneGraphTraversalBasedCuller<SSceneGraphCuller, SCameraContext>;

}  // namespace vertix::scene
