/*
 * Blends the output of several child animators by weight. Active weights are packed to the front
 * of activeWeights_ in child order, and children fill the value buffer in that same order, so slot
 * k always belongs to factor k. The set then blends either into a caller's slot or onto the
 * targets, going through an override where one exists. When exactly one child is active, it does
 * the work directly and no blend takes place. The active count steers this choice and sizes the
 * buffer, so it has to agree with the weights.
 */
#include "vertix/animation/animator_set.h"

#include <algorithm>

#include "blend_binding.h"
#include "vertix/logger.h"

namespace vertix::collada {

const char* const kAllWeightsNullMessage =
    "[VERTIX] - Animation Blender - All blending weigths are null";

namespace {

// Room for the largest value a track handler produces (a value size is one
// byte), aligned for the floats the handlers write.
struct alignas(16) SBlendValueScratch {
    uint8_t bytes[256];
};

}  // namespace

// ---- CSceneNodeAnimatorBlenderBase

void CSceneNodeAnimatorBlenderBase::normalizeWeights() {
    // Sized for all weights before packing, so next can't run past the end. If 2 and 6 are the
    // active ones among four weights, they land in entries 0 and 1 and become 0.25 and 0.75.
    activeWeights_.resize(weights_.size());
    size_t next = 0;
    for (float weight : weights_) {
        if (isActiveBlendWeight(weight)) {
            activeWeights_[next++] = weight;
        }
    }
    // Raw weights go to the additive blend as they are, so they need not add up to 1.
    if (rawWeights_ != 0) {
        return;
    }
    normalizeActiveWeights(activeCount_);
}

void CSceneNodeAnimatorBlenderBase::normalizeActiveWeights(int32_t count) {
    // The count is limited to the stored weights, because an owner may have set it by hand.
    const int32_t n = std::clamp(count, 0, int32_t(activeWeights_.size()));
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        sum += activeWeights_[size_t(i)];
    }
    // Weights of opposite sign can cancel out, and a count of 0 gives no sum at all. Dividing
    // would then produce infinities or NaN, so the first factor is set to 1 instead.
    if (sum != 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            activeWeights_[size_t(i)] /= sum;
        }
    } else if (!weights_.empty()) {
        activeWeights_[0] = 1.0f;
    }
}

int32_t CSceneNodeAnimatorBlenderBase::firstActiveChild() const {
    for (size_t i = 0; i < weights_.size() && i < children_.size(); ++i) {
        if (isActiveBlendWeight(weights_[i])) {
            return int32_t(i);
        }
    }
    // Reached when the count says one child is active but no weight agrees. The callers then carry
    // on with the general blend path.
    return -1;
}

int32_t CSceneNodeAnimatorBlenderBase::evaluateActiveChildren(CAnimationTargetTable* binding,
                                                              CAnimationValuesBuffer& buffer,
                                                              float step) {
    int32_t k = 0;
    for (size_t i = 0; i < weights_.size() && i < children_.size(); ++i) {
        // An inactive child isn't called at all, so this step doesn't reach its timeline. k counts
        // only the active ones, which keeps slots and packed factors in line.
        if (!isActiveBlendWeight(weights_[i])) {
            continue;
        }
        // The buffer has one slot per counted weight; an active count that an
        // owner set by hand must not make a child write past it.
        if (k >= buffer.getSlotCount()) {
            break;
        }
        if (children_[i]->evaluateValues(binding, SAnimationOutputSlot{&buffer, k}, step)) {
            // One child giving up cancels the whole blend. The children before it have already
            // been evaluated with this step.
            return -1;
        }
        ++k;
    }
    return k;
}

bool CSceneNodeAnimatorBlenderBase::makeSlots(CAnimationTargetTable* binding,
                                              CAnimationValuesBuffer& buffer, int32_t slots) {
    if (buffer.reset(binding, slots)) {
        return true;
    }
    // A binding without values needs no bytes; anything else means the
    // frame heap refused and nothing can be evaluated this frame.
    return binding != nullptr && binding->getValueBytesPerSlot() == 0;
}

void CSceneNodeAnimatorBlenderBase::blendInto(CAnimationTargetTable* binding,
                                              const CAnimationValuesBuffer& buffer, int32_t count,
                                              const SAnimationOutputSlot& out) const {
    const float* factors = activeWeights_.data();
    const bool raw = rawWeights_ != 0;
    blend::forEachEnabledTarget(*binding, [&](int32_t target) {
        const IAnimationTrackHandler* handler = binding->getTrackHandler(target);
        uint8_t* destination = out.valueOf(target);
        if (handler == nullptr || destination == nullptr) {
            return;
        }
        const uint8_t* values = buffer.targetValues(target);
        // The blend kind must match normalizeWeights: additive for weights left raw, the normal
        // blend for factors scaled to a sum of 1.
        if (raw) {
            handler->blendAdditive(values, factors, count, destination);
        } else {
            handler->blend(values, factors, count, destination);
        }
    });
}

void CSceneNodeAnimatorBlenderBase::blendOntoTargets(CAnimationTargetTable* binding,
                                                     const CAnimationValuesBuffer& buffer,
                                                     int32_t count) const {
    blend::forEachEnabledTarget(*binding, [&](int32_t target) {
        blendTargetOnto(binding, target, buffer.targetValues(target), activeWeights_.data(), count);
    });
}

void CSceneNodeAnimatorBlenderBase::blendTargetOnto(CAnimationTargetTable* binding, int32_t target,
                                                    const uint8_t* values, const float* factors,
                                                    int32_t count) const {
    const IAnimationTrackHandler* handler = binding->getTrackHandler(target);
    if (handler == nullptr || values == nullptr) {
        return;
    }
    const bool raw = rawWeights_ != 0;
    // An override function takes a finished value, so the blend goes into the scratch buffer
    // first. Without an override the handler blends and writes the target in one call.
    if (blend::hasOverride(*binding, target)) {
        SBlendValueScratch value;
        if (raw) {
            handler->blendAdditive(values, factors, count, value.bytes);
        } else {
            handler->blend(values, factors, count, value.bytes);
        }
        blend::applyThroughOverride(*binding, target, handler, value.bytes);
        return;
    }
    void* object = binding->getTarget(target);
    const void* argument = binding->getArgument(target);
    if (raw) {
        handler->blendAdditiveAndApply(values, factors, count, object, argument);
    } else {
        handler->blendAndApply(values, factors, count, object, argument);
    }
}

void CSceneNodeAnimatorBlenderBase::applySlotValue(CAnimationTargetTable* binding, int32_t target,
                                                   const uint8_t* value) {
    const IAnimationTrackHandler* handler = binding->getTrackHandler(target);
    if (handler == nullptr || value == nullptr) {
        return;
    }
    // A false result means no override took the value, and the handler then writes it to the
    // target itself.
    if (!blend::applyThroughOverride(*binding, target, handler, value)) {
        handler->applyValue(value, binding->getTarget(target), binding->getArgument(target));
    }
}

// ---- CSceneNodeAnimatorSet

void CSceneNodeAnimatorSet::addAnimator(CSceneNodeAnimator* animator) {
    children_.emplace_back(animator);
    // A new child starts with weight 0, while the weights already set keep their places. Children
    // and weights share their indices, so the arrays have to grow together.
    weights_.resize(children_.size(), 0.0f);
    activeWeights_.resize(children_.size(), 0.0f);
}

float CSceneNodeAnimatorSet::getDuration() const {
    // The first child answers for the set, whatever its weight is; an empty set lasts 0.
    return children_.empty() ? 0.0f : children_.front()->getDuration();
}

CAnimationSet* CSceneNodeAnimatorSet::getAnimationSet() const {
    return children_.empty() ? nullptr : children_.front()->getAnimationSet();
}

void CSceneNodeAnimatorSet::bindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) {
    binding_ = binding;
    for (const Ref<CSceneNodeAnimator>& child : children_) {
        // All children work on the same table. This lets their slots be blended target by target.
        child->bindTargets(node, binding);
    }
}

void CSceneNodeAnimatorSet::unbindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) {
    for (const Ref<CSceneNodeAnimator>& child : children_) {
        child->unbindTargets(node, binding);
    }
}

bool CSceneNodeAnimatorSet::evaluateValues(CAnimationTargetTable* binding,
                                           const SAnimationOutputSlot& out, float step) {
    if (activeCount_ <= 0) {
        log(kAllWeightsNullMessage, ELL_ERROR);
        // True tells a parent blender that there is no value here and that the out slot was not
        // filled.
        return true;
    }
    if (activeCount_ == 1) {
        const int32_t only = firstActiveChild();
        if (only >= 0) {
            // The child writes straight into the caller's slot, without a buffer. When weights are
            // normalized the result is the same, since a lone weight of 0.3 would be scaled to 1.
            return children_[size_t(only)]->evaluateValues(binding, out, step);
        }
    }
    // The factors must be packed and scaled before blendInto reads them; weights may have changed
    // since the last frame.
    normalizeWeights();
    CAnimationValuesBuffer buffer;
    if (!makeSlots(binding, buffer, activeCount_)) {
        return true;
    }
    const int32_t count = evaluateActiveChildren(binding, buffer, step);
    if (count < 0) {
        return true;
    }
    blendInto(binding, buffer, count, out);
    return false;
}

void CSceneNodeAnimatorSet::applyValues(CAnimationTargetTable* binding, float step) {
    if (activeCount_ <= 0) {
        log(kAllWeightsNullMessage, ELL_ERROR);
        return;
    }
    if (activeCount_ == 1) {
        const int32_t only = firstActiveChild();
        if (only >= 0) {
            // The lone child applies its values itself, so its own handling of overrides is used
            // instead of the set's.
            children_[size_t(only)]->applyValues(binding, step);
            return;
        }
    }
    normalizeWeights();
    CAnimationValuesBuffer buffer;
    if (!makeSlots(binding, buffer, activeCount_)) {
        return;
    }
    const int32_t count = evaluateActiveChildren(binding, buffer, step);
    // Nothing has been applied yet at this point, so after a failed child the targets keep their
    // values from before this call.
    if (count < 0) {
        return;
    }
    // count is the number of slots really filled. It can be lower than activeCount_, and passing
    // the larger number would blend slots that no child wrote.
    blendOntoTargets(binding, buffer, count);
}

void CSceneNodeAnimatorSet::evaluateTrack(int32_t track, void* destination, float time) {
    (void)track;
    (void)destination;
    (void)time;
}

}  // namespace vertix::collada
