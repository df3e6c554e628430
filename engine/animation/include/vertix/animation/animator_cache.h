// The animator cache: lets several parents share one expensive animator (a
// blend tree, say). Once per frame of its binding it evaluates its
// sub-animator for every target of the binding into a buffer of its own;
// every later request in the same frame, and a request that comes back to
// it while the sub-animator is still running (a cycle through the cache),
// gets a copy of the cached values instead.
//
// It is a player so that it can stand wherever a player stands; its own
// clip and timeline are not used by its evaluations.
#pragma once

#include <cstdint>

#include "vertix/animation/animation_values_buffer.h"
#include "vertix/animation/animator_player.h"

namespace vertix::collada {

class CSceneNodeAnimatorCache : public CSceneNodeAnimatorPlayer {
public:
    explicit CSceneNodeAnimatorCache(CAnimationSet* set);

    // The animator whose output is cached (null: the copies come from
    // whatever the buffer holds).
    void setSubAnimator(CSceneNodeAnimator* animator);
    CSceneNodeAnimator* getSubAnimator() const { return sub_.get(); }

    // Keeps the binding and makes the cache buffer for it (again, when the
    // binding needs more bytes than the buffer has or lays its values out
    // otherwise); binds the sub-animator.
    void bindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    // Lets the binding go; the buffer stays and the sub-animator is not told.
    void unbindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    // Refreshes the cache once per binding frame, then copies the values of
    // the binding's current target list into `out`. Answers false, or true
    // when the sub-animator produced nothing this frame.
    bool evaluateValues(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                        float step) override;
    // Refreshes the cache once per binding frame, then writes the cached
    // values onto the targets.
    void applyValues(CAnimationTargetTable* binding, float step) override;

    const CAnimationValuesBuffer& getCacheBuffer() const { return cache_; }
    // The binding frame counter of the last evaluation.
    int32_t getGeneration() const { return generation_; }

protected:
    ~CSceneNodeAnimatorCache() override;

private:
    // Evaluates the sub-animator for all targets when the frame changed;
    // true when it answered that it produced no values.
    bool refresh(CAnimationTargetTable* binding, float step);
    // Makes the buffer fit `binding` (one slot); false when it cannot.
    bool fitBuffer(CAnimationTargetTable* binding);
    // The cached value of a target of `binding`; null when the buffer does
    // not hold it.
    const uint8_t* cachedValue(const CAnimationTargetTable& binding, int32_t target) const;

    CAnimationValuesBuffer cache_{CAnimationValuesBuffer::kLongLived};
    Ref<CAnimationTargetTable> bound_;
    Ref<CSceneNodeAnimator> sub_;
    uint8_t busy_ = 0;
    int32_t generation_ = 0;
    // The buffer was made anew since the last evaluation.
    bool stale_ = false;
};

}  // namespace vertix::collada
