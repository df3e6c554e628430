// The animator that plays one clip of an animation set on its own timeline.
// A clip of the set is one animation library (a scene file with channels);
// its sub-clips (the library's clip table) are named stretches of it that the
// timeline selects. Once a frame the player advances its timeline, asks the
// animation streaming manager for the key-data block of the clip part it is
// in, finds the keys around the time (once for all tracks when the clip's
// tracks share one key-time table) and lets each track's handler write its
// value: onto the target, or into a slot of a values buffer for a parent
// that blends.
//
// Delta targets (those the binding's apply overrides mark) receive the change
// since the previous frame instead of a value, measured across a wrap of a
// looping timeline as the change to the end plus the change from the start.
// In relative mode buffer evaluations give values relative to the pose at the
// sub-clip's reference time.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/animation/animator.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_database.h"

struct SAnimationChunk;
class AnimationStreamingManager;

namespace vertix::collada {

class CAnimationValuesBuffer;
class CClipTable;

class CSceneNodeAnimatorPlayer : public CSceneNodeAnimator {
public:
    // Plays the clips of a new animation set made of `library`.
    explicit CSceneNodeAnimatorPlayer(const CColladaDatabase& library);
    // Plays the clips of `set`, which it shares with its other users.
    explicit CSceneNodeAnimatorPlayer(CAnimationSet* set);

    // With a controller, stores it; with null, installs a looping timeline.
    // Either way the current clip's range, table and listener are given to it
    // again.
    void setController(scene::IPlaybackController* controller) override;
    CAnimationSet* getAnimationSet() const override;
    void bindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    void unbindTargets(scene::ISceneNode* node, CAnimationTargetTable* binding) override;
    bool evaluateValues(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                        float step) override;
    void applyValues(CAnimationTargetTable* binding, float step) override;
    void evaluateTrack(int32_t track, void* destination, float time) override;

    // Selects clip `clip` of the set; an index outside the set changes
    // nothing.
    virtual void setAnimation(int32_t clip);
    // The values at `time` into `out`, delta targets measured from `earlier`;
    // the timeline does not move. Answers false (values written).
    virtual bool evaluateValuesBetween(CAnimationTargetTable* binding,
                                       const SAnimationOutputSlot& out, float earlier, float time);

    // The values of the binding's current target list at `time` into `out`,
    // without moving the timeline (blenders sample their children with it).
    void evaluateValuesAt(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                          float time);
    // The same with the choice whether targets that receive changes through
    // an override function are left out (`skipDeltas`, as evaluateValuesAt
    // does) or evaluated too (as samples of a change are).
    void evaluateList(CAnimationTargetTable* binding, const SAnimationOutputSlot& out, float time,
                      bool skipDeltas);

    int32_t getAnimation() const { return clip_; }
    int32_t getTrackBase() const { return trackBase_; }
    // Relative mode: buffer evaluations answer values relative to the pose
    // at the current sub-clip's reference time (owners set it).
    void setRelativeMode(bool on) { relativeMode_ = on ? 1 : 0; }
    bool isRelativeMode() const { return relativeMode_ != 0; }
    bool isClipRelative() const { return clipIsRelative_ != 0; }
    // The player's clock (the installed controller).
    scene::IPlaybackController* getTimeline() const { return getController().get(); }
    const std::vector<int32_t>& getKeyHints() const { return keyHints_; }

protected:
    ~CSceneNodeAnimatorPlayer() override;

private:
    struct SPass;

    void setAnimationSet(CAnimationSet* set);
    void releaseSegment();
    // Whether the clip's tracks really share one key-time table.
    void examineKeyTimes(const CColladaDatabase& db);
    // The key-data block of the clip part that holds `time`, or null.
    const uint8_t* keyBlockAt(float time);
    // The key block, and the shared key search when the block allows it.
    void beginPass(SPass& pass, float time);
    const uint8_t* animatedChannel(int32_t track, CAnimationTargetTable* binding,
                                   const IAnimationTrackHandler*& handler) const;
    int32_t* hintFor(int32_t track);
    // One track's value into `out` / onto its target; false when the track
    // yields nothing at this time.
    bool passValue(SPass& pass, CAnimationTargetTable* binding, int32_t track, void* out);
    bool passApply(SPass& pass, CAnimationTargetTable* binding, int32_t track);
    void fillValue(SPass& pass, CAnimationTargetTable* binding, int32_t track, void* out);
    bool playable(CAnimationTargetTable* binding, int32_t track) const;
    void evaluateRelative(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                          float time, bool skipDeltas);
    void applyAt(CAnimationTargetTable* binding, float time);
    // Advances the timeline by `step` and samples the delta targets before
    // and after it; answers the sample count (2, 4 across a wrap; 0 when no
    // buffer could be had).
    int32_t takeDeltaSamples(CAnimationTargetTable* binding, CAnimationValuesBuffer& samples,
                             float step);
    // Advances the timeline and hands the delta targets their change: to
    // `out` when given, else to their override functions.
    void deltaPass(CAnimationTargetTable* binding, const SAnimationOutputSlot* out, float step);
    bool idle() const;

    Ref<CAnimationSet> set_;
    // Last key found per track: where the next search starts.
    std::vector<int32_t> keyHints_;
    int32_t trackBase_ = 0;
    int32_t clip_ = 0;
    int32_t relativeMode_ = 0;
    int32_t clipIsRelative_ = 0;
    // The sub-clips of the current clip (its parts), or null.
    Ref<const CClipTable> subClips_;
    // The channel whose key times the shared search reads (null when the
    // clip has no key-time data), and whether all tracks share them.
    const uint8_t* keyChannel_ = nullptr;
    bool sharedKeyTimes_ = false;
    // The streamed segment of the current clip part (one use of the
    // streaming manager's chunk) and the manager it came from.
    SAnimationChunk* segment_ = nullptr;
    AnimationStreamingManager* segmentOwner_ = nullptr;
};

}  // namespace vertix::collada
