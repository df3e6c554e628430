// What the blenders read and change of a binding, in one place: the target
// walk (bound targets of the current list that the enabled mask lets
// through), the apply overrides, and the mask and list mode that blenders
// narrow for the duration of a call.
#pragma once

#include <cstdint>
#include <cstring>

#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/track_handler.h"
#include "vertix/animation/track_mask.h"

namespace vertix::collada::blend {

inline bool isEnabled(const CAnimationTargetTable& binding, int32_t target) {
    const CTrackMask* mask = binding.getEnabledMask();
    return mask == nullptr || mask->testBit(target);
}

// Calls f(target) for every bound target of the binding's current list that
// its enabled mask lets through.
template <class F>
void forEachEnabledTarget(const CAnimationTargetTable& binding, F&& f) {
    const CTrackMask* mask = binding.getEnabledMask();
    for (uint16_t target : binding.getCurrentList()) {
        if (binding.getTarget(target) == nullptr) {
            continue;
        }
        if (mask != nullptr && !mask->testBit(target)) {
            continue;
        }
        f(int32_t(target));
    }
}

inline bool hasOverride(const CAnimationTargetTable& binding, int32_t target) {
    const SAnimationApplyOverrides* overrides = binding.getApplyOverrides();
    return overrides != nullptr && overrides->getFunction(target) != nullptr;
}

// Hands a value (or a change, for a delta target) of `target` to the
// binding's apply override for it; false when the target has none.
inline bool applyThroughOverride(const CAnimationTargetTable& binding, int32_t target,
                                 const IAnimationTrackHandler* handler, const void* value) {
    const SAnimationApplyOverrides* overrides = binding.getApplyOverrides();
    if (overrides == nullptr) {
        return false;
    }
    const AnimationApplyFunction function = overrides->getFunction(target);
    if (function == nullptr) {
        return false;
    }
    function(handler, binding.getTarget(target), binding.getArgument(target),
             overrides->getMode(target), value, overrides->context);
    return true;
}

// Combines `count` samples of a delta target (pairs of a later and an
// earlier value) with the target's mode byte into the change.
// Components the mode byte marks neither absolute nor changed come out 0.
inline void combineSamples(const IAnimationTrackHandler& handler, const uint8_t* samples,
                           int32_t count, uint32_t mode, uint8_t* out, uint8_t valueSize) {
    if (samples == nullptr || out == nullptr) {
        return;
    }
    std::memset(out, 0, valueSize);
    handler.getMaskedRelativeValue(samples, count, mode, out);
}

// Puts a mask (or the caller's saved one) and a list mode on the binding for
// the life of the scope, then restores what was there.
class SNarrowedBinding {
public:
    explicit SNarrowedBinding(CAnimationTargetTable& binding)
        : binding_(binding), mask_(binding.getEnabledMask()), listMode_(binding.getListMode()) {}
    ~SNarrowedBinding() {
        binding_.setEnabledMask(mask_.get());
        binding_.setListMode(listMode_);
    }
    SNarrowedBinding(const SNarrowedBinding&) = delete;
    SNarrowedBinding& operator=(const SNarrowedBinding&) = delete;

    CTrackMask* savedMask() const { return mask_.get(); }
    int32_t savedListMode() const { return listMode_; }

private:
    CAnimationTargetTable& binding_;
    Ref<CTrackMask> mask_;
    int32_t listMode_;
};

}  // namespace vertix::collada::blend
