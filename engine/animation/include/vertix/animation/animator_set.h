// Weighted mixing of child animators.
//
// CSceneNodeAnimatorBlenderBase holds what every blender shares: one weight
// per child, the blend factors of the active children and the count of
// active weights. A weight is active when it is above kActiveBlendWeight;
// inactive children are neither evaluated nor blended.
//
// CSceneNodeAnimatorSet is the plain weighted set: each active child writes
// its values into its own slot of a frame-temporary values buffer, then each
// target's track handler blends the slots with the normalised factors (or
// with the raw weights) and the result goes to the target or to the caller's
// output slot. A single active child gets the whole call, untouched by its
// weight.
//
// Children are held by counted references in insertion order and live as
// long as the set. Runs on the animate pass's thread; nothing here locks.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/animation/animation_values_buffer.h"
#include "vertix/animation/animator.h"
#include "vertix/ref_counted.h"

namespace vertix::collada {

class CAnimationTargetTable;
class IAnimationTrackHandler;

// Weights at or below this (the single-precision epsilon) are inactive.
constexpr float kActiveBlendWeight = 1.1920929e-7f;
inline bool isActiveBlendWeight(float weight) {
    return weight > kActiveBlendWeight;
}

// The error every blender logs when it has nothing to mix.
extern const char* const kAllWeightsNullMessage;

class CSceneNodeAnimatorBlenderBase {
public:
    // Keeps the active count in step with the weight at `index`, which must
    // be below the child count.
    void setWeight(int32_t index, float weight) {
        float& stored = weights_[size_t(index)];
        if (isActiveBlendWeight(stored)) {
            --activeCount_;
        }
        stored = weight;
        if (isActiveBlendWeight(weight)) {
            ++activeCount_;
        }
    }
    float getWeight(int32_t index) const { return weights_[size_t(index)]; }
    int32_t getActiveCount() const { return activeCount_; }
    int32_t getChildCount() const { return int32_t(children_.size()); }
    CSceneNodeAnimator* getChild(int32_t index) const { return children_[size_t(index)].get(); }

    // When set, the factors are the weights as they are and the handlers'
    // raw-weight blend mixes them.
    void setRawWeights(bool raw) { rawWeights_ = raw ? 1 : 0; }
    bool usesRawWeights() const { return rawWeights_ != 0; }

    // Copies the active weights, in child order, to the front of the factor
    // list and (unless raw) scales them to sum 1. With nothing to scale by,
    // factor 0 becomes 1.
    void normalizeWeights();
    // The scaling half of normalizeWeights, on the first `count` factors as
    // they stand.
    void normalizeActiveWeights(int32_t count);
    // The blend factors of the last normalisation.
    const std::vector<float>& getActiveWeights() const { return activeWeights_; }

protected:
    CSceneNodeAnimatorBlenderBase() = default;
    ~CSceneNodeAnimatorBlenderBase() = default;

    // The first child whose weight is active, or -1.
    int32_t firstActiveChild() const;
    // Takes `slots` frame-temporary slots for the binding; false when the
    // frame heap refused them.
    static bool makeSlots(CAnimationTargetTable* binding, CAnimationValuesBuffer& buffer,
                          int32_t slots);
    // Lets each active child, in order, evaluate into the next slot of
    // `buffer`; answers the slots filled, or -1 when a child answered that it
    // produced nothing.
    int32_t evaluateActiveChildren(CAnimationTargetTable* binding, CAnimationValuesBuffer& buffer,
                                   float step);
    // Blends the first `count` slots of every bound, enabled target of the
    // binding's current list with the first `count` factors, into `out`.
    void blendInto(CAnimationTargetTable* binding, const CAnimationValuesBuffer& buffer,
                   int32_t count, const SAnimationOutputSlot& out) const;
    // The same blend written onto the targets (apply overrides honoured).
    void blendOntoTargets(CAnimationTargetTable* binding, const CAnimationValuesBuffer& buffer,
                          int32_t count) const;
    // Blends `count` values of one target with `factors` onto the target.
    void blendTargetOnto(CAnimationTargetTable* binding, int32_t target, const uint8_t* values,
                         const float* factors, int32_t count) const;
    // Writes one value of a target onto it (apply overrides honoured).
    static void applySlotValue(CAnimationTargetTable* binding, int32_t target,
                               const uint8_t* value);

    std::vector<float> weights_;
    std::vector<float> activeWeights_;
    std::vector<Ref<CSceneNodeAnimator>> children_;
    int32_t activeCount_ = 0;
    int32_t rawWeights_ = 0;
};

class CSceneNodeAnimatorSet : public CSceneNodeAnimator, public CSceneNodeAnimatorBlenderBase {
public:
    CSceneNodeAnimatorSet() = default;

    // Owners call it once their children are added; nothing to do here.
    virtual void onAnimatorsAdded() {}
    // Appends the animator with weight 0. The same animator may be added
    // twice and then has two weights.
    virtual void addAnimator(CSceneNodeAnimator* animator);

    // The first child's; children must exist.
    float getDuration() const override;
    CAnimationSet* getAnimationSet() const override;
    void bindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    void unbindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    bool evaluateValues(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                        float step) override;
    void applyValues(CAnimationTargetTable* binding, float step) override;
    void evaluateTrack(int32_t track, void* destination, float time) override;

protected:
    ~CSceneNodeAnimatorSet() override = default;
};

}  // namespace vertix::collada
