/*
 * Ties an animator to a binding of a node's targets and drives it. onAttach makes the binding and
 * passes it to bindTargets, applyAnimation counts a frame, prepares the binding and applies the
 * values, and onDetach passes the same binding to unbindTargets. The two hooks are empty here and
 * are overridden by the blenders and the cache.
 */
#include "vertix/animation/animator.h"

#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/node_transform_companion.h"
#include "vertix/logger.h"

namespace vertix::collada {

CSceneNodeAnimator::CSceneNodeAnimator() = default;

CSceneNodeAnimator::~CSceneNodeAnimator() = default;

void CSceneNodeAnimator::applyAnimation(scene::ISceneNode* node, float timeMs) {
    (void)node;
    CAnimationTargetTable* binding = binding_.get();
    if (binding == nullptr) {
        return;
    }
    // CSceneNodeAnimatorCache compares this counter with that of its last evaluation, so it must
    // move before the values are applied, or the cache would serve the previous frame's.
    binding->incrementFrameCounter();
    prepareAndApply(binding, timeMs);
}

void CSceneNodeAnimator::onAttach(scene::ISceneNode* node) {
    // A previous binding (another node's) is released by the assignment.
    binding_ = makeAnimationBinding(node, getAnimationSet(), this);
    bindTargets(node, binding_.get());
    CNodeTransformCompanion::attach(node, this, true);
}

void CSceneNodeAnimator::onDetach(scene::ISceneNode* node) {
    unbindTargets(node, binding_.get());
}

void CSceneNodeAnimator::advanceTimeline(float step) {
    if (scene::IPlaybackController* timeline = getController().get()) {
        timeline->advance(step);
    }
}

void CSceneNodeAnimator::bindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) {
    (void)node;
    (void)binding;
}

void CSceneNodeAnimator::unbindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) {
    (void)node;
    (void)binding;
}

void CSceneNodeAnimator::prepareAndApply(CAnimationTargetTable* binding, float step) {
    prepareBinding(binding);
    applyValues(binding, step);
}

void CSceneNodeAnimator::setEventsCallback(AnimationEventsCallback callback, void* userData) {
    eventsCallback_ = callback;
    eventsUserData_ = userData;
    // The fields are stored even while there is no handler. A null callback reaches the handler as
    // the default one, so unhandled events are logged.
    if (eventsHandler_) {
        eventsHandler_->setCallback(callback != nullptr ? callback : &defaultEventsCallback,
                                    userData);
    }
}

void CSceneNodeAnimator::defaultEventsCallback(const SAnimationEvent* event, void* userData,
                                               float timeOffset) {
    (void)userData;
    (void)timeOffset;
    vertix::logf(
        ELL_INFORMATION, "%s",
        "Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback");
    vertix::logf(ELL_INFORMATION, "%s",
                 event != nullptr && event->name != nullptr ? event->name : "");
}

}  // namespace vertix::collada
