// The two specialised blenders.
//
// CSceneNodeAnimatorSynchronizedBlender mixes clips of one animation set that
// must stay in step, such as walk and run cycles of different lengths: it
// makes its own child players, runs one timeline over the weighted sum of
// their lengths and maps that timeline's phase onto every child's range, so
// that all children are always at the same fraction of their cycle. A
// parametric controller drives it through IParametricBlender.
//
// CSceneNodeAnimatorTrackBlender mixes exactly two children with a weight
// that differs per target: the second child's share of target t is the
// owner's factor for t times the second weight (an upper-body clip laid over
// a walk). A target only one child contributes to takes that child's value.
//
// Both are reference counted and run on the animate pass's thread.
#pragma once

#include <cstdint>

#include "vertix/animation/animator_set.h"
#include "vertix/animation/track_mask.h"
#include "vertix/collada/parametric_controller.h"

namespace vertix::collada {

class CSceneNodeAnimatorPlayer;

class CSceneNodeAnimatorSynchronizedBlender : public CSceneNodeAnimator,
                                              public CSceneNodeAnimatorBlenderBase,
                                              public IParametricBlender {
public:
    explicit CSceneNodeAnimatorSynchronizedBlender(CAnimationSet* set);

    // Grows with new players on the blender's set (clip 0, weight 0) or
    // drops the last children after taking their weights to 0.
    void setChildCount(int32_t count);
    // Plays clip `clip`, sub-clip `subClip` on child `index`.
    void setChildClip(int32_t index, int32_t clip, int32_t subClip);
    // Also keeps the total length, and the timeline's phase, in step.
    void setWeight(int32_t index, float weight) override;
    float getWeight(int32_t index) const override {
        return CSceneNodeAnimatorBlenderBase::getWeight(index);
    }
    int32_t getActiveCount() const override { return activeCount_; }
    CSceneNodeAnimatorPlayer* getPlayer(int32_t index) const;
    // Sum over the children of weight times range length (ms).
    float getTotalLength() const { return totalLength_; }

    // ---- IParametricBlender: inputs are the children; an input's animation
    // is a CClipAnimation naming (clip, sub-clip) of the blender's set.
    int32_t getInputCount() const override { return getChildCount(); }
    void resizeInputs(int32_t count) override { setChildCount(count); }
    void setInput(int32_t index, IRefCounted* animation) override;
    void setActiveCount(int32_t count) override { activeCount_ = count; }

    // ---- animator
    float getDuration() const override { return totalLength_; }
    CAnimationSet* getAnimationSet() const override { return set_.get(); }
    void bindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    void unbindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    bool evaluateValues(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                        float step) override;
    void applyValues(CAnimationTargetTable* binding, float step) override;
    void evaluateTrack(int32_t track, void* destination, float time) override;

protected:
    ~CSceneNodeAnimatorSynchronizedBlender() override;

private:
    float childRangeLength(int32_t index) const;
    // Writes the timeline's range [0, total length] and keeps its phase.
    void rescale();
    // Changes the total length and rescales.
    void addLength(float change);
    // time / range end, or 0 for an empty range.
    float phase() const;
    // Advances the timeline and tells the first child's events track what was
    // played; the phases before and after for the delta samples.
    void advanceClock(float step, float* fromPhase, float* toPhase);
    // Child `child` at phase `p` of its range into slot `slot`: the targets
    // of the current list, with `deltas` also those that receive changes.
    void sampleChild(CAnimationTargetTable* binding, int32_t child, CAnimationValuesBuffer& buffer,
                     int32_t slot, float p, bool deltas);
    // Every active child at the timeline's phase into its slot; answers the
    // slots filled.
    int32_t sampleAbsolute(CAnimationTargetTable* binding, CAnimationValuesBuffer& buffer);
    int32_t sampleDeltas(CAnimationTargetTable* binding, CAnimationValuesBuffer& buffer,
                         float step);
    void deltaPass(CAnimationTargetTable* binding, CAnimationValuesBuffer& out, float step);
    // Fills one slot per active child; answers the active children's count.
    int32_t fillSlots(CAnimationTargetTable* binding, CAnimationValuesBuffer& buffer, float step);

    Ref<CAnimationSet> set_;
    float totalLength_ = 0.0f;
    Ref<CTrackMask> workingMask_;
};

// Drives a synchronized blender from a parametric controller: each new
// parameter point picks the controller's clips and weights for the
// blender's children (and zeroes the weights of the others).
class CParametricBlendController : public IRefCounted {
public:
    CParametricBlendController(CParametricController* controller,
                               CSceneNodeAnimatorSynchronizedBlender* blender);

    // False, and the blender unchanged, when the controller gives no pairs.
    bool setParameter(const core::vector3df& parameter, core::vector3df* clamped = nullptr);
    CParametricController* getController() const { return controller_.get(); }
    CSceneNodeAnimatorSynchronizedBlender* getBlender() const { return blender_.get(); }

protected:
    ~CParametricBlendController() override = default;

private:
    Ref<CParametricController> controller_;
    Ref<CSceneNodeAnimatorSynchronizedBlender> blender_;
};

class CSceneNodeAnimatorTrackBlender : public CSceneNodeAnimatorSet {
public:
    CSceneNodeAnimatorTrackBlender() = default;

    // One factor per target index of the binding, kept by the owner for as
    // long as the blender evaluates; a target beyond `count` has factor 1.
    void setTargetFactors(const float* factors, int32_t count) {
        factors_ = factors;
        factorCount_ = count;
    }
    const float* getTargetFactors() const { return factors_; }

    void bindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    void unbindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    bool evaluateValues(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                        float step) override;
    void applyValues(CAnimationTargetTable* binding, float step) override;

protected:
    ~CSceneNodeAnimatorTrackBlender() override;

private:
    // The working mask and the two child masks, over the binding's tracks.
    void makeMasks(CAnimationTargetTable* binding);
    // The shared path of both operations; `out` null applies to targets.
    bool blend(CAnimationTargetTable* binding, const SAnimationOutputSlot* out, float step);
    float factorOf(int32_t target) const {
        return factors_ != nullptr && target < factorCount_ ? factors_[target] : 1.0f;
    }

    const float* factors_ = nullptr;
    int32_t factorCount_ = 0;
    Ref<CTrackMask> workingMask_;
    Ref<CTrackMask> childMasks_[2];
};

}  // namespace vertix::collada
