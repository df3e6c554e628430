// The common base of the engine's collada animators: players, weighted sets,
// blenders and caches. An animator is a scene-node animator; attached to a
// node it binds the animated targets below that node (the binding, a
// CAnimationTargetTable) and, once a frame, advances its timeline and writes
// the values of its tracks to those targets. Blenders drive their children
// through the evaluation entry points instead: a child writes its values into
// a slot of a values buffer and the parent mixes the slots.
//
// Animators are reference counted; every holder keeps a counted reference.
// They run on the thread of the scene graph's animate pass and lock nothing.
#pragma once

#include <cstdint>

#include "vertix/animation/animation_event_track.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_node_animator.h"

namespace vertix::collada {

class CAnimationSet;
class CAnimationTargetTable;
struct SAnimationOutputSlot;

// Interpolation modes of an animator (any value not listed interpolates
// linearly).
constexpr int32_t kInterpolationLinear = 0;
// The key at or before the time, never a mix of two keys.
constexpr int32_t kInterpolationNone = 1;
// Near a key (a fraction below 0.25 or above 0.75) the nearer key is taken
// as it is; in between the keys are interpolated.
constexpr int32_t kInterpolationSnap = 3;

class CSceneNodeAnimator : public scene::ISceneNodeAnimator {
public:
    // ---- the scene graph's side
    // Once a frame: counts a frame on the binding and applies the values
    // (prepareAndApply). The node is not used: the binding holds the targets.
    void applyAnimation(scene::ISceneNode* node, float timeMs) override;
    Ref<scene::ISceneNodeAnimator> clone() override { return {}; }
    // Binds the targets below `node` (a new binding replaces the old one),
    // then lets the node's transform companion apply node transforms.
    void onAttach(scene::ISceneNode* node) override;
    void onDetach(scene::ISceneNode* node) override;

    // ---- the animator's own operations
    // Moves the timeline by the step (ms).
    virtual void advanceTimeline(float step);
    // Length in ms of the timeline range chosen by the last clip selection.
    virtual float getDuration() const { return duration_; }
    virtual CAnimationSet* getAnimationSet() const = 0;
    // Called with the binding made for a node (by attach or by a parent that
    // binds its children); `unbindTargets` when it is given up.
    virtual void bindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding);
    virtual void unbindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding);
    // Brings the binding's target lists up to date, then applyValues.
    virtual void prepareAndApply(CAnimationTargetTable* binding, float step);
    // Advances by the step and writes the values of the binding's current
    // target list into `out`. True when it produced no values (the caller
    // then stops); false when it wrote them.
    virtual bool evaluateValues(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                                float step) = 0;
    // Advances by the step and writes the values onto the targets.
    virtual void applyValues(CAnimationTargetTable* binding, float step) = 0;
    // The value of one track at a time (ms) into `destination`.
    virtual void evaluateTrack(int32_t track, void* destination, float time) = 0;

    // The function that receives the events of the played clips, with its
    // user data; kept for clips selected later, handed at once to an events
    // handler that exists.
    void setEventsCallback(AnimationEventsCallback callback, void* userData);
    AnimationEventsCallback getEventsCallback() const { return eventsCallback_; }
    void* getEventsUserData() const { return eventsUserData_; }
    CAnimationEventTrack* getEventsHandler() const { return eventsHandler_.get(); }

    CAnimationTargetTable* getBinding() const { return binding_.get(); }
    // Owners choose the interpolation mode (kInterpolation*).
    void setInterpolationMode(int32_t mode) { interpolationMode_ = mode; }
    int32_t getInterpolationMode() const { return interpolationMode_; }

protected:
    CSceneNodeAnimator();
    ~CSceneNodeAnimator() override;

    // Logs that an event reached no handler (the callback of players whose
    // owner set none).
    static void defaultEventsCallback(const SAnimationEvent* event, void* userData,
                                      float timeOffset);

    Ref<CAnimationTargetTable> binding_;
    int32_t interpolationMode_ = kInterpolationLinear;
    float duration_ = 0.0f;
    Ref<CAnimationEventTrack> eventsHandler_;
    AnimationEventsCallback eventsCallback_ = nullptr;
    void* eventsUserData_ = nullptr;
};

}  // namespace vertix::collada
