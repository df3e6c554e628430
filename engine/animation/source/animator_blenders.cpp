/*
 * Blends the output of several child animators into one set of target values. The synchronized
 * blender plays its children at a common phase: its own timeline is as long as the weighted sum of
 * their ranges, and each step moves that clock once, samples the active children into slots and
 * blends the slots. The track blender mixes exactly two children with a factor per target, using
 * masks so that a child is evaluated only for targets it contributes to. Both narrow the shared
 * binding while they work, so the order in which masks and list modes are set matters.
 */
#include "vertix/animation/animator_blenders.h"

#include <algorithm>
#include <cstring>

#include "blend_binding.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/logger.h"

namespace vertix::collada {

namespace {

const char* const kTrackBlenderMessage =
    "A CSceneNodeAnimatorTrackBlender can't be evaluated. See "
    "CSceneNodeAnimatorTrackBlender::applyAnimationValues(...)";

// Start and end of a timeline's range (the current sub-clip's when it has a
// table); timelines that are not range controllers answer their current
// clip's.
struct SBlenderRange {
    float start = 0.0f;
    float end = 0.0f;
    float length() const { return end - start; }
};

// A null timeline gives an empty range, so a child without one adds nothing to the total length.
SBlenderRange blenderRangeOf(scene::IPlaybackController* timeline) {
    if (timeline == nullptr) {
        return {};
    }
    if (auto* range = dynamic_cast<scene::CRangePlaybackController*>(timeline)) {
        return {range->getRangeStart(), range->getRangeEnd()};
    }
    return {timeline->getCurrentClipStart(), timeline->getCurrentClipEnd()};
}

Ref<CTrackMask> makeBlenderMask(CAnimationSet* set) {
    Ref<CTrackMask> mask(new CTrackMask(set));
    mask->allocateWords();
    return mask;
}

}  // namespace

// ---- CSceneNodeAnimatorSynchronizedBlender

CSceneNodeAnimatorSynchronizedBlender::CSceneNodeAnimatorSynchronizedBlender(CAnimationSet* set)
    : set_(set) {
    setController(createTimelineController().get());
}

CSceneNodeAnimatorSynchronizedBlender::~CSceneNodeAnimatorSynchronizedBlender() = default;

CSceneNodeAnimatorPlayer* CSceneNodeAnimatorSynchronizedBlender::getPlayer(int32_t index) const {
    if (index < 0 || index >= getChildCount()) {
        return nullptr;
    }
    // The cast is unchecked and relies on children_ holding only players, which is what
    // setChildCount puts there.
    return static_cast<CSceneNodeAnimatorPlayer*>(children_[size_t(index)].get());
}

float CSceneNodeAnimatorSynchronizedBlender::childRangeLength(int32_t index) const {
    const CSceneNodeAnimatorPlayer* player = getPlayer(index);
    return player != nullptr ? blenderRangeOf(player->getTimeline()).length() : 0.0f;
}

void CSceneNodeAnimatorSynchronizedBlender::rescale() {
    scene::IPlaybackController* timeline = getController().get();
    if (timeline == nullptr) {
        return;
    }
    // The old end must be read before setRange replaces it. The time is scaled with the range so
    // that the phase stays put: at time 0.5 of 2.0, a new length of 3.0 gives time 0.75, and the
    // phase is 0.25 both before and after.
    const float oldEnd = blenderRangeOf(timeline).end;
    const float time = timeline->getTime();
    timeline->setRange(0.0f, totalLength_, false);
    // Written directly: a rescale moves no clip time, so the listener must
    // not hear a reset and the timeline must not count it as set.
    scene::CForwardingPlaybackController(timeline).setTimeValue(
        oldEnd != 0.0f ? totalLength_ * time / oldEnd : 0.0f);
}

void CSceneNodeAnimatorSynchronizedBlender::addLength(float change) {
    // Controllers set every weight every frame, mostly to what it was: a
    // rescale by a factor of one would only add rounding to the time.
    if (change == 0.0f) {
        return;
    }
    totalLength_ += change;
    rescale();
}

// The blender's range starts at zero, so time over end is already the phase. An empty range
// answers 0 and avoids the division.
float CSceneNodeAnimatorSynchronizedBlender::phase() const {
    scene::IPlaybackController* timeline = getController().get();
    if (timeline == nullptr) {
        return 0.0f;
    }
    const float end = blenderRangeOf(timeline).end;
    return end > 0.0f ? timeline->getTime() / end : 0.0f;
}

void CSceneNodeAnimatorSynchronizedBlender::setWeight(int32_t index, float weight) {
    if (index < 0 || index >= getChildCount()) {
        return;
    }
    // totalLength_ is kept as the sum of weight times range length and is updated by differences.
    // The old weight is still needed here, so the base may store the new one only afterwards. For
    // a child of length 800, going from 0.25 to 0.75 adds 400.
    addLength(childRangeLength(index) * (weight - weights_[size_t(index)]));
    CSceneNodeAnimatorBlenderBase::setWeight(index, weight);
}

void CSceneNodeAnimatorSynchronizedBlender::setChildClip(int32_t index, int32_t clip,
                                                         int32_t subClip) {
    CSceneNodeAnimatorPlayer* player = getPlayer(index);
    if (player == nullptr) {
        return;
    }
    // The length is measured on both sides of the clip change, because the total must move by the
    // weighted difference: from 1000 to 1600 at weight 0.5 it grows by 300. Changing a player's
    // clip without going through here would leave the total out of step.
    const float before = childRangeLength(index);
    player->setAnimation(clip);
    if (scene::IPlaybackController* timeline = player->getTimeline()) {
        timeline->setClip(subClip);
    }
    const float after = childRangeLength(index);
    addLength((after - before) * weights_[size_t(index)]);
}

void CSceneNodeAnimatorSynchronizedBlender::setChildCount(int32_t count) {
    count = std::max(count, 0);
    const int32_t old = getChildCount();
    if (count == old) {
        return;
    }
    // Children about to go first give back their share of the length, while their players and
    // weights still exist to work it out from. New children start at weight 0 and so need no such
    // correction.
    for (int32_t j = old - 1; j >= count; --j) {
        addLength(childRangeLength(j) * (0.0f - weights_[size_t(j)]));
        CSceneNodeAnimatorBlenderBase::setWeight(j, 0.0f);
    }
    children_.resize(size_t(count));
    weights_.resize(size_t(count), 0.0f);
    activeWeights_.resize(size_t(count), 0.0f);
    for (int32_t j = old; j < count; ++j) {
        children_[size_t(j)] = Ref<CSceneNodeAnimator>(new CSceneNodeAnimatorPlayer(set_.get()));
    }
}

// Null, or an animation that is not a clip, leaves the child as it was. The library part of the
// reference selects the player's animation and the clip part the sub-clip within it.
void CSceneNodeAnimatorSynchronizedBlender::setInput(int32_t index, IRefCounted* animation) {
    const auto* clip = dynamic_cast<const CClipAnimation*>(animation);
    if (clip == nullptr) {
        return;
    }
    setChildClip(index, clip->getClipReference().library, clip->getClipReference().clip);
}

void CSceneNodeAnimatorSynchronizedBlender::bindTargets(scene::ISceneNode* node,
                                                        CAnimationTargetTable* binding) {
    // The mask follows the binding's own animation set, which is also what deltaPass checks it
    // against; the blender's set is used only when there is no binding.
    workingMask_ = makeBlenderMask(binding != nullptr ? binding->getAnimationSet() : set_.get());
    binding_ = binding;
    for (const Ref<CSceneNodeAnimator>& child : children_) {
        child->bindTargets(node, binding);
    }
}

void CSceneNodeAnimatorSynchronizedBlender::unbindTargets(scene::ISceneNode* node,
                                                          CAnimationTargetTable* binding) {
    for (const Ref<CSceneNodeAnimator>& child : children_) {
        child->unbindTargets(node, binding);
    }
}

void CSceneNodeAnimatorSynchronizedBlender::sampleChild(CAnimationTargetTable* binding,
                                                        int32_t child,
                                                        CAnimationValuesBuffer& buffer,
                                                        int32_t slot, float p, bool deltas) {
    CSceneNodeAnimatorPlayer* player = getPlayer(child);
    if (player == nullptr || slot >= buffer.getSlotCount()) {
        return;
    }
    // The shared phase is mapped into the child's own range, which is what keeps children of
    // different lengths in step: at phase 0.25 a range of 200 to 600 is sampled at 300.
    const SBlenderRange range = blenderRangeOf(player->getTimeline());
    const float time = range.start + p * range.length();
    const SAnimationOutputSlot out{&buffer, slot};
    if (deltas) {
        // The samples of delta targets are plain values; the change is
        // worked out from them afterwards.
        player->evaluateList(binding, out, time, false);
    } else {
        player->evaluateValuesAt(binding, out, time);
    }
}

// Reads the phase as it stands, so the clock must have been advanced already. Slots go to active
// children only, in child order: if child 1 of three is inactive, child 2 writes slot 1. The
// caller's list mode is put back at the end, and the result never exceeds the slots the buffer
// has.
int32_t CSceneNodeAnimatorSynchronizedBlender::sampleAbsolute(CAnimationTargetTable* binding,
                                                              CAnimationValuesBuffer& buffer) {
    const int32_t listMode = binding->getListMode();
    binding->setListMode(2);
    const float p = phase();
    int32_t k = 0;
    for (int32_t i = 0; i < getChildCount(); ++i) {
        if (isActiveBlendWeight(weights_[size_t(i)])) {
            sampleChild(binding, i, buffer, k++, p, false);
        }
    }
    binding->setListMode(listMode);
    return std::min(k, buffer.getSlotCount());
}

// Moves the clock, reports the phases the deltas are to be taken between, and fires the events.
// Without a timeline the two outputs are left untouched, so callers that pass them must set them
// beforehand.
void CSceneNodeAnimatorSynchronizedBlender::advanceClock(float step, float* fromPhase,
                                                         float* toPhase) {
    scene::IPlaybackController* timeline = getController().get();
    if (timeline == nullptr) {
        return;
    }
    // The starting phase, the wrap test and the direction all describe the state before the step
    // and have to be read before advance changes it.
    const float p0 = phase();
    const bool wrap = timeline->isLooping() && timeline->willLeaveRange(step);
    const bool backwards = timeline->getSpeed() < 0.0f;
    timeline->advance(step);
    const float p1 = phase();
    // After a wrap the last stretch begins at the edge where play re-entered. Going forwards from
    // 0.9 to 0.1 it starts at 0; going backwards from 0.1 to 0.9 it starts at 1.
    if (fromPhase != nullptr) {
        *fromPhase = wrap ? (backwards ? 1.0f : 0.0f) : p0;
    }
    if (toPhase != nullptr) {
        *toPhase = p1;
    }
    // Only the first child's events fire, mapped through its sub-clip. On a
    // forward wrap the events track is told of the whole stretch played
    // (from before the end round to after the start), so that the keys at
    // the end of the lap fire as they do for a player.
    CSceneNodeAnimatorPlayer* first = getPlayer(0);
    CAnimationEventTrack* events = first != nullptr ? first->getEventsHandler() : nullptr;
    if (events == nullptr) {
        return;
    }
    scene::IPlaybackController* clock = first->getTimeline();
    if (clock == nullptr) {
        return;
    }
    const float start = clock->getCurrentClipStart();
    const float end = clock->getCurrentClipEnd();
    const float length = clock->getCurrentClipLength();
    const float eventsFrom = wrap && backwards ? 1.0f : p0;
    events->fireBetween(eventsFrom * length + start, p1 * length + start, start, end);
}

// Takes two samples per active child, or four when the step wraps, and returns that number. Zero
// means that no slots could be made; the clock has moved even then.
int32_t CSceneNodeAnimatorSynchronizedBlender::sampleDeltas(CAnimationTargetTable* binding,
                                                            CAnimationValuesBuffer& buffer,
                                                            float step) {
    scene::IPlaybackController* timeline = getController().get();
    const float p0 = phase();
    const bool wrap =
        timeline != nullptr && timeline->isLooping() && timeline->willLeaveRange(step);
    const bool backwards = timeline != nullptr && timeline->getSpeed() < 0.0f;
    const int32_t n = wrap ? 4 : 2;
    if (!makeSlots(binding, buffer, n * activeCount_)) {
        advanceClock(step, nullptr, nullptr);
        return 0;
    }
    // A wrapped step consists of two stretches. For a forward step from phase 0.9 to 0.1, slots 2
    // and 3 of a child hold the samples at 1 and 0.9, and slots 0 and 1 those at 0.1 and 0.
    if (wrap) {
        int32_t k = 0;
        for (int32_t i = 0; i < getChildCount(); ++i) {
            if (!isActiveBlendWeight(weights_[size_t(i)])) {
                continue;
            }
            // The boundary in the direction of play, then where the lap left.
            sampleChild(binding, i, buffer, 4 * k + 2, backwards ? 0.0f : 1.0f, true);
            sampleChild(binding, i, buffer, 4 * k + 3, p0, true);
            ++k;
        }
    }
    float from = p0;
    float p1 = 0.0f;
    advanceClock(step, &from, &p1);
    int32_t k = 0;
    for (int32_t i = 0; i < getChildCount(); ++i) {
        if (!isActiveBlendWeight(weights_[size_t(i)])) {
            continue;
        }
        sampleChild(binding, i, buffer, k * n, p1, true);
        sampleChild(binding, i, buffer, k * n + 1, from, true);
        ++k;
    }
    return n;
}

// Works out the change over the step for the delta targets and writes it to one slot per active
// child. It also moves the clock, on every path exactly once.
void CSceneNodeAnimatorSynchronizedBlender::deltaPass(CAnimationTargetTable* binding,
                                                      CAnimationValuesBuffer& out, float step) {
    const SAnimationApplyOverrides* overrides = binding->getApplyOverrides();
    blend::SNarrowedBinding scope(*binding);
    binding->setListMode(1);
    // Masks are sized by the binding's tracks: one made for another binding
    // would be read past its words.
    if (!workingMask_ || workingMask_->getSource() != binding->getAnimationSet()) {
        workingMask_ = makeBlenderMask(binding->getAnimationSet());
    }
    const CTrackMask* deltaMask = overrides->getDeltaMask();
    if (deltaMask != nullptr) {
        workingMask_->copyFrom(*deltaMask);
    } else {
        workingMask_->setAll();
    }
    // The targets handled are those in the delta mask that the caller had enabled too, so a
    // parent's narrowing still holds here.
    if (scope.savedMask() != nullptr) {
        workingMask_->intersect(*scope.savedMask());
    }
    // With no delta targets there is nothing to sample, but the clock must still move because
    // sampleAbsolute reads the new phase afterwards.
    if (deltaMask == nullptr || workingMask_->isEmpty()) {
        advanceClock(step, nullptr, nullptr);
        return;
    }
    binding->setEnabledMask(workingMask_.get());
    CAnimationValuesBuffer samples;
    const int32_t n = sampleDeltas(binding, samples, step);
    if (n == 0) {
        return;
    }
    blend::forEachEnabledTarget(*binding, [&](int32_t target) {
        const IAnimationTrackHandler* handler = binding->getTrackHandler(target);
        if (handler == nullptr) {
            return;
        }
        const uint32_t mode = overrides->getMode(target);
        for (int32_t k = 0; k < activeCount_ && k < out.getSlotCount(); ++k) {
            // The n samples of child k start at slot k * n and can be passed as one array, since a
            // target's slots are adjacent. With n = 4, child 1 uses slots 4 to 7 and its combined
            // change goes to slot 1 of the output.
            blend::combineSamples(*handler, samples.valueOf(target, k * n), n, mode,
                                  out.valueOf(target, k), binding->getValueSize(target));
        }
    });
}

int32_t CSceneNodeAnimatorSynchronizedBlender::fillSlots(CAnimationTargetTable* binding,
                                                         CAnimationValuesBuffer& buffer,
                                                         float step) {
    // The delta pass has to come first: it needs the phase from before the step, while the
    // absolute samples are taken at the phase after it.
    if (binding->getApplyOverrides() != nullptr) {
        deltaPass(binding, buffer, step);
    } else {
        advanceClock(step, nullptr, nullptr);
    }
    return sampleAbsolute(binding, buffer);
}

// Returns true when nothing was written to the output. In both of those cases the clock stays
// where it was.
bool CSceneNodeAnimatorSynchronizedBlender::evaluateValues(CAnimationTargetTable* binding,
                                                           const SAnimationOutputSlot& out,
                                                           float step) {
    if (activeCount_ <= 0) {
        log(kAllWeightsNullMessage, ELL_ERROR);
        return true;
    }
    normalizeWeights();
    CAnimationValuesBuffer buffer;
    if (!makeSlots(binding, buffer, activeCount_)) {
        return true;
    }
    const int32_t count = fillSlots(binding, buffer, step);
    blendInto(binding, buffer, count, out);
    return false;
}

// Takes the same path as evaluateValues, but the blend goes straight to the bound targets instead
// of an output slot.
void CSceneNodeAnimatorSynchronizedBlender::applyValues(CAnimationTargetTable* binding,
                                                        float step) {
    if (activeCount_ <= 0) {
        log(kAllWeightsNullMessage, ELL_ERROR);
        return;
    }
    normalizeWeights();
    CAnimationValuesBuffer buffer;
    if (!makeSlots(binding, buffer, activeCount_)) {
        return;
    }
    const int32_t count = fillSlots(binding, buffer, step);
    blendOntoTargets(binding, buffer, count);
}

void CSceneNodeAnimatorSynchronizedBlender::evaluateTrack(int32_t track, void* destination,
                                                          float time) {
    (void)track;
    (void)destination;
    (void)time;
}

// ---- CParametricBlendController

CParametricBlendController::CParametricBlendController(
    CParametricController* controller, CSceneNodeAnimatorSynchronizedBlender* blender)
    : controller_(controller), blender_(blender) {}

bool CParametricBlendController::setParameter(const core::vector3df& parameter,
                                              core::vector3df* clamped) {
    if (!controller_ || !blender_) {
        return false;
    }
    return controller_->applyToBlender(*blender_, parameter, clamped);
}

// ---- CSceneNodeAnimatorTrackBlender

CSceneNodeAnimatorTrackBlender::~CSceneNodeAnimatorTrackBlender() = default;

// The three masks are made together from one set, so checking the source of workingMask_ is enough
// to tell whether all of them fit a binding.
void CSceneNodeAnimatorTrackBlender::makeMasks(CAnimationTargetTable* binding) {
    CAnimationSet* set = binding != nullptr ? binding->getAnimationSet() : getAnimationSet();
    workingMask_ = makeBlenderMask(set);
    childMasks_[0] = makeBlenderMask(set);
    childMasks_[1] = makeBlenderMask(set);
}

void CSceneNodeAnimatorTrackBlender::bindTargets(scene::ISceneNode* node,
                                                 CAnimationTargetTable* binding) {
    CSceneNodeAnimatorSet::bindTargets(node, binding);
    makeMasks(binding);
}

void CSceneNodeAnimatorTrackBlender::unbindTargets(scene::ISceneNode* node,
                                                   CAnimationTargetTable* binding) {
    CSceneNodeAnimatorSet::unbindTargets(node, binding);
    workingMask_.reset();
    childMasks_[0].reset();
    childMasks_[1].reset();
}

// A null out means that the values are applied to the targets themselves; otherwise they are
// written to that slot.
bool CSceneNodeAnimatorTrackBlender::blend(CAnimationTargetTable* binding,
                                           const SAnimationOutputSlot* out, float step) {
    if (activeCount_ <= 0 || children_.size() != 2) {
        log(kTrackBlenderMessage, ELL_ERROR);
        return true;
    }
    // factorOf only scales the second weight, so at zero it has no effect and the first child can
    // run without masks or slots. The reverse case takes the long way: with weights 0 and 1 and a
    // track factor of 0.25, the first child still gets 0.75 of that target.
    if (activeCount_ == 1 && weights_[1] == 0.0f) {
        if (out != nullptr) {
            return children_[0]->evaluateValues(binding, *out, step);
        }
        children_[0]->applyValues(binding, step);
        return false;
    }
    // Masks are sized by the binding's tracks: ones made for another binding
    // would be read past their words.
    if (!workingMask_ || workingMask_->getSource() != binding->getAnimationSet()) {
        makeMasks(binding);
    }
    blend::SNarrowedBinding scope(*binding);
    const CTrackMask* remembered = scope.savedMask();
    CTrackMask& working = *workingMask_;
    CTrackMask* const masks[2] = {childMasks_[0].get(), childMasks_[1].get()};

    working.setAll();
    if (remembered != nullptr) {
        working.intersect(*remembered);
    }
    binding->setEnabledMask(&working);

    activeWeights_.resize(2);
    activeWeights_[0] = weights_[0];
    activeWeights_[1] = weights_[1];
    if (rawWeights_ == 0) {
        // Both entries count here, active or not: weights (0, w) must give
        // the second child everything.
        normalizeActiveWeights(2);
    }
    const bool raw = rawWeights_ != 0;
    auto factorsOf = [&](int32_t target, float* factors) {
        // With an active second weight of 0.8 and a track factor of 0.5, the factors are 0.6 and
        // 0.4. Raw weights do not have to add up to one, so there the first factor is its own
        // weight.
        const float second = factorOf(target) * activeWeights_[1];
        factors[0] = raw ? activeWeights_[0] : 1.0f - second;
        factors[1] = second;
    };

    masks[0]->copyFrom(working);
    masks[1]->copyFrom(working);
    // This walks the targets enabled through working, so bits are cleared in the child masks only.
    // A target whose factor is zero is then not asked of that child at all.
    blend::forEachEnabledTarget(*binding, [&](int32_t target) {
        float factors[2];
        factorsOf(target, factors);
        if (factors[0] == 0.0f) {
            masks[0]->clearBit(target);
        }
        if (factors[1] == 0.0f) {
            masks[1]->clearBit(target);
        }
    });

    CAnimationValuesBuffer buffer;
    if (!makeSlots(binding, buffer, 2)) {
        return true;
    }
    // Child i is evaluated under its own mask into slot i. If child 0 has targets 0 and 1 and
    // child 1 has targets 1 and 2, target 0 is written in the first round, target 2 in the second,
    // and target 1 waits for the blend below.
    for (int32_t i = 0; i < 2; ++i) {
        binding->setEnabledMask(masks[i]);
        if (children_[size_t(i)]->evaluateValues(binding, SAnimationOutputSlot{&buffer, i}, step)) {
            return true;
        }
        // The targets only this child contributes to take its value as it is.
        working.copyFrom(*masks[1 - i]);
        working.invert();
        working.intersect(*masks[i]);
        if (remembered != nullptr) {
            working.intersect(*remembered);
        }
        binding->setEnabledMask(&working);
        blend::forEachEnabledTarget(*binding, [&](int32_t target) {
            const uint8_t* value = buffer.valueOf(target, i);
            if (out == nullptr) {
                applySlotValue(binding, target, value);
            } else if (uint8_t* destination = out->valueOf(target)) {
                std::memcpy(destination, value, binding->getValueSize(target));
            }
        });
    }

    // What remains are the targets both children contribute to. They can be blended only now, when
    // both slots are filled.
    working.copyFrom(*masks[0]);
    working.intersect(*masks[1]);
    if (remembered != nullptr) {
        working.intersect(*remembered);
    }
    binding->setEnabledMask(&working);
    blend::forEachEnabledTarget(*binding, [&](int32_t target) {
        float factors[2];
        factorsOf(target, factors);
        // Points at slot 0 of the target with slot 1 right behind it, in the same order as the two
        // factors.
        const uint8_t* values = buffer.targetValues(target);
        if (out == nullptr) {
            blendTargetOnto(binding, target, values, factors, 2);
            return;
        }
        const IAnimationTrackHandler* handler = binding->getTrackHandler(target);
        uint8_t* destination = out->valueOf(target);
        if (handler == nullptr || destination == nullptr) {
            return;
        }
        if (raw) {
            handler->blendAdditive(values, factors, 2, destination);
        } else {
            handler->blend(values, factors, 2, destination);
        }
    });
    return false;
}

bool CSceneNodeAnimatorTrackBlender::evaluateValues(CAnimationTargetTable* binding,
                                                    const SAnimationOutputSlot& out, float step) {
    return blend(binding, &out, step);
}

void CSceneNodeAnimatorTrackBlender::applyValues(CAnimationTargetTable* binding, float step) {
    blend(binding, nullptr, step);
}

}  // namespace vertix::collada
