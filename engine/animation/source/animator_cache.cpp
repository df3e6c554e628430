#include "vertix/animation/animator_cache.h"

#include <cstring>

#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/track_handler.h"
#include "vertix/animation/track_mask.h"

namespace vertix::collada {

CSceneNodeAnimatorCache::CSceneNodeAnimatorCache(CAnimationSet* set)
    : CSceneNodeAnimatorPlayer(set) {}

CSceneNodeAnimatorCache::~CSceneNodeAnimatorCache() {
    cache_.release();
    sub_ = nullptr;
    bound_ = nullptr;
}

void CSceneNodeAnimatorCache::setSubAnimator(CSceneNodeAnimator* animator) {
    sub_ = Ref<CSceneNodeAnimator>(animator);
}

namespace {

// Whether a buffer laid out for `served` holds every value of `binding` where
// `binding` expects it: each target of `binding` at the same offset with the
// same size. Bindings of one animation set always agree.
bool layoutServes(const CAnimationTargetTable& served, const CAnimationTargetTable& binding) {
    if (&served == &binding || served.getAnimationSet() == binding.getAnimationSet()) {
        return true;
    }
    if (served.getChannelCount() < binding.getChannelCount()) {
        return false;
    }
    for (int32_t t = 0; t < binding.getChannelCount(); ++t) {
        if (served.getValueOffset(t) != binding.getValueOffset(t) ||
            served.getValueSize(t) != binding.getValueSize(t)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool CSceneNodeAnimatorCache::fitBuffer(CAnimationTargetTable* binding) {
    if (binding == nullptr) {
        return cache_.getData() != nullptr;
    }
    // The buffer is kept for later bindings of the same layout. One of
    // another layout (another animation set whose targets lie elsewhere or
    // have other sizes), or one that needs more bytes, would have its values
    // written and read at the wrong places, or past the buffer's end: make
    // it again for this one.
    const CAnimationTargetTable* served = cache_.getBinding();
    if (cache_.getData() != nullptr && served != nullptr &&
        cache_.getByteSize() >= uint32_t(binding->getValueBytesPerSlot()) &&
        layoutServes(*served, *binding)) {
        return true;
    }
    if (!cache_.reset(binding, 1)) {
        return false;
    }
    std::memset(cache_.getData(), 0, cache_.getByteSize());
    // Nothing is cached for the new buffer yet.
    stale_ = true;
    return true;
}

void CSceneNodeAnimatorCache::bindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) {
    CSceneNodeAnimatorPlayer::bindTargets(node, binding);
    bound_ = Ref<CAnimationTargetTable>(binding);
    fitBuffer(binding);
    if (sub_) {
        sub_->bindTargets(node, binding);
    }
}

void CSceneNodeAnimatorCache::unbindTargets(scene::ISceneNode* /*node*/,
                                            CAnimationTargetTable* /*binding*/) {
    bound_ = nullptr;
}

const uint8_t* CSceneNodeAnimatorCache::cachedValue(const CAnimationTargetTable& binding,
                                                    int32_t target) const {
    // The buffer may serve another binding of the set (or, while the
    // sub-animator runs, a smaller one): read only what lies in it.
    const CAnimationTargetTable* served = cache_.getBinding();
    if (cache_.getData() == nullptr || served == nullptr || target >= served->getChannelCount() ||
        size_t(served->getValueOffset(target)) + binding.getValueSize(target) >
            cache_.getByteSize()) {
        return nullptr;
    }
    return cache_.valueOf(target, 0);
}

bool CSceneNodeAnimatorCache::refresh(CAnimationTargetTable* binding, float step) {
    // A request while the sub-animator runs is a cycle through the cache: it
    // gets what the buffer holds, and the buffer stays as it is.
    if (binding == nullptr || busy_ != 0 || !fitBuffer(binding)) {
        return false;
    }
    if (!sub_ || (binding->getFrameCounter() == generation_ && !stale_)) {
        return false;
    }
    generation_ = binding->getFrameCounter();
    stale_ = false;
    busy_ = 1;
    // Every target is cached, whatever the caller narrowed the binding to.
    Ref<CTrackMask> mask(binding->getEnabledMask());
    binding->setEnabledMask(nullptr);
    prepareBinding(binding);
    const bool nothing = sub_->evaluateValues(binding, SAnimationOutputSlot{&cache_, 0}, step);
    binding->setEnabledMask(mask.get());
    prepareBinding(binding);
    busy_ = 0;
    return nothing;
}

bool CSceneNodeAnimatorCache::evaluateValues(CAnimationTargetTable* binding,
                                             const SAnimationOutputSlot& out, float step) {
    if (refresh(binding, step)) {
        return true;
    }
    if (binding == nullptr) {
        return false;
    }
    for (uint16_t target : binding->getCurrentList()) {
        if (binding->getTarget(target) == nullptr) {
            continue;
        }
        const uint8_t* cached = cachedValue(*binding, target);
        uint8_t* place = out.valueOf(target);
        if (cached != nullptr && place != nullptr) {
            std::memcpy(place, cached, binding->getValueSize(target));
        }
    }
    return false;
}

void CSceneNodeAnimatorCache::applyValues(CAnimationTargetTable* binding, float step) {
    if (binding == nullptr) {
        return;
    }
    const int32_t listMode = binding->getListMode();
    binding->setListMode(2);
    if (!refresh(binding, step)) {
        for (uint16_t target : binding->getCurrentList()) {
            void* object = binding->getTarget(target);
            const IAnimationTrackHandler* handler = binding->getTrackHandler(target);
            const uint8_t* cached = cachedValue(*binding, target);
            if (object == nullptr || handler == nullptr || cached == nullptr) {
                continue;
            }
            handler->applyValue(cached, object, binding->getArgument(target));
        }
    }
    binding->setListMode(listMode);
}

}  // namespace vertix::collada
