// Moves a node by the change of its own transform tracks. When an animator
// is attached to a node, the tracks that target the node itself (the motion
// node of a scene file binds to the root) are turned into delta targets of
// the binding: the evaluation hands the companion the change of position and
// rotation since the previous frame, and the companion adds it to the node
// instead of overwriting the node's transform. A character thus walks on by
// its animation while the clip loops.
//
// The node keeps the companion (a collada root node holds one, a new one
// replaces the old); the companion borrows the node, as the binding's
// targets do. Runs on the thread of the animate pass.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/animator.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {
class ISceneNode;
}

namespace vertix::collada {

class CNodeTransformCompanion : public IRefCounted {
public:
    // Registers the node's position and rotation targets of the binding (see
    // registerTargets; null registers nothing). `immediate`: the node's
    // absolute transformation is brought up to date at once after each
    // change, so that what the same frame draws or reads already follows it.
    CNodeTransformCompanion(scene::ISceneNode* node, CAnimationTargetTable* binding,
                            bool immediate);

    // Makes a companion for (node, binding) and hands it to the node; a
    // collada root node keeps it in place of the previous one. Null without
    // a node or a binding.
    static Ref<CNodeTransformCompanion> attach(scene::ISceneNode* node,
                                               CAnimationTargetTable* binding, bool immediate);
    // The same for the binding of an attached animator.
    static Ref<CNodeTransformCompanion> attach(scene::ISceneNode* node,
                                               CSceneNodeAnimator* animator, bool immediate) {
        return attach(node, animator != nullptr ? animator->getBinding() : nullptr, immediate);
    }

    // Gives every bound position or rotation target of `binding` whose
    // object is the node a delta override that calls this companion; makes
    // the binding's apply overrides when it has none. Answers the number of
    // targets registered.
    int32_t registerTargets(CAnimationTargetTable* binding);

    scene::ISceneNode* getNode() const { return node_; }
    bool isImmediate() const { return immediate_; }
    const std::vector<int32_t>& getTargets() const { return targets_; }

private:
    static void applyTranslation(const IAnimationTrackHandler* handler, void* target,
                                 const void* parameter, uint8_t mode, const void* value,
                                 void* context);
    static void applyRotation(const IAnimationTrackHandler* handler, void* target,
                              const void* parameter, uint8_t mode, const void* value,
                              void* context);
    void settle();

    scene::ISceneNode* node_ = nullptr;
    bool immediate_ = false;
    std::vector<int32_t> targets_;
};

// The binding an animator makes when it is attached to `node`: over the
// animator's animation set, targets found below a collada root node (below
// any other node every target stays unbound). Null when the animator has no
// animation set.
inline Ref<CAnimationTargetTable> makeAnimationBinding(scene::ISceneNode* node,
                                                       CSceneNodeAnimator* animator) {
    CAnimationSet* set = animator != nullptr ? animator->getAnimationSet() : nullptr;
    return set != nullptr ? makeAnimationBinding(node, set) : nullptr;
}

// CNodeTransformCompanion::attach(node, animator, true): the companion with
// immediate application, handed to the node.
inline void installNodeTransformCompanion(scene::ISceneNode* node, CSceneNodeAnimator* animator) {
    CNodeTransformCompanion::attach(node, animator, true);
}

}  // namespace vertix::collada
