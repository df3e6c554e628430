// The iterative depth-first walk over a node's subtree that the node, the
// scene manager and the culler share: parent before children, children in
// list order, no recursion and no allocation.
#pragma once

#include "vertix/scene/scene_node.h"

namespace vertix::scene::detail {

// visit(n) answers whether to enter n's children; leave(n) runs once n's
// subtree is done (also for nodes that were not entered). The walk never
// leaves start's subtree, so start's siblings are never reached.
template <class Visit, class Leave>
void walkSubtree(ISceneNode* start, Visit&& visit, Leave&& leave) {
    ISceneNode* n = start;
    while (n != nullptr) {
        if (visit(n)) {
            if (ISceneNode* child = n->getFirstChild()) {
                n = child;
                continue;
            }
        }
        for (;;) {
            leave(n);
            if (n == start) {
                return;
            }
            ISceneNode* parent = n->getParent();
            if (n->siblings.next != parent->getChildListHead()) {
                n = ISceneNode::fromLink(n->siblings.next);
                break;
            }
            n = parent;
        }
    }
}

template <class Visit>
void walkSubtree(ISceneNode* start, Visit&& visit) {
    walkSubtree(start, static_cast<Visit&&>(visit), [](ISceneNode*) {});
}

}  // namespace vertix::scene::detail
