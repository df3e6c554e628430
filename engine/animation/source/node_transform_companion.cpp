#include "vertix/animation/node_transform_companion.h"

#include <cstring>

#include "vertix/animation/animation_target_table.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"

namespace vertix::collada {

namespace {

// The mode byte holds two bits per vector component (0 absolute, 1 the
// change); x, y and z all arrive as changes. Rotations come as a change
// whatever the bits.
constexpr uint8_t kWholeChange = 0x15;

int32_t companionTargetType(const CAnimationSet& set, int32_t track) {
    int32_t type;
    std::memcpy(&type, set.getTrackTarget(track) + kTrackTargetType, sizeof(type));
    return type;
}

}  // namespace

CNodeTransformCompanion::CNodeTransformCompanion(scene::ISceneNode* node,
                                                 CAnimationTargetTable* binding, bool immediate)
    : node_(node), immediate_(immediate) {
    registerTargets(binding);
}

Ref<CNodeTransformCompanion> CNodeTransformCompanion::attach(scene::ISceneNode* node,
                                                             CAnimationTargetTable* binding,
                                                             bool immediate) {
    if (node == nullptr || binding == nullptr) {
        return nullptr;
    }
    Ref<CNodeTransformCompanion> companion(new CNodeTransformCompanion(node, binding, immediate));
    if (node->getType() == kTypeColladaRoot) {
        static_cast<CRootSceneNode*>(node)->setRootMotionBinding(companion.get());
    }
    return companion;
}

int32_t CNodeTransformCompanion::registerTargets(CAnimationTargetTable* binding) {
    if (binding == nullptr || binding->getAnimationSet() == nullptr || node_ == nullptr) {
        return 0;
    }
    CAnimationSet& set = *binding->getAnimationSet();
    Ref<SAnimationApplyOverrides> overrides(binding->getApplyOverrides());
    int32_t registered = 0;
    for (int32_t t = 0; t < binding->getChannelCount(); ++t) {
        if (binding->getTarget(t) != static_cast<void*>(node_)) {
            continue;
        }
        const int32_t type = companionTargetType(set, t);
        AnimationApplyFunction function = nullptr;
        if (type == kTargetPosition && size_t(binding->getValueSize(t)) >= 3 * sizeof(float)) {
            function = &CNodeTransformCompanion::applyTranslation;
        } else if (type == kTargetRotation &&
                   size_t(binding->getValueSize(t)) >= 4 * sizeof(float)) {
            function = &CNodeTransformCompanion::applyRotation;
        }
        if (function == nullptr) {
            continue;
        }
        if (!overrides) {
            overrides = Ref<SAnimationApplyOverrides>(new SAnimationApplyOverrides(&set));
        }
        overrides->setOverride(t, function, kWholeChange);
        targets_.push_back(t);
        ++registered;
    }
    if (registered > 0) {
        overrides->context = this;
        overrides->contextOwner = Ref<IRefCounted>(this);
        // Setting the overrides again also marks the lists out of date.
        binding->setApplyOverrides(overrides.get());
    }
    return registered;
}

void CNodeTransformCompanion::applyTranslation(const IAnimationTrackHandler*, void* target,
                                               const void*, uint8_t mode, const void* value,
                                               void* context) {
    auto* self = static_cast<CNodeTransformCompanion*>(context);
    auto* node = static_cast<scene::ISceneNode*>(target);
    if (self == nullptr || node == nullptr || value == nullptr) {
        return;
    }
    float v[3];
    std::memcpy(v, value, sizeof(v));
    const core::vector3df change(v[0], v[1], v[2]);
    node->setPosition(mode != 0 ? node->getPosition() + change : change);
    self->settle();
}

void CNodeTransformCompanion::applyRotation(const IAnimationTrackHandler*, void* target,
                                            const void*, uint8_t mode, const void* value,
                                            void* context) {
    auto* self = static_cast<CNodeTransformCompanion*>(context);
    auto* node = static_cast<scene::ISceneNode*>(target);
    if (self == nullptr || node == nullptr || value == nullptr) {
        return;
    }
    float q[4];
    std::memcpy(q, value, sizeof(q));
    const core::quaternion change(q[0], q[1], q[2], q[3]);
    core::quaternion rotation = mode != 0 ? node->getRotation() * change : change;
    node->setRotation(rotation.normalize());
    self->settle();
}

void CNodeTransformCompanion::settle() {
    if (immediate_ && node_ != nullptr) {
        node_->recomputeAbsoluteTransform(false, false);
    }
}

}  // namespace vertix::collada
