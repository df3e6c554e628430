// The objects the channels of an animation write to, resolved once when an
// animator is attached to a root node built from a scene file: every track
// of the channel set finds its node, camera, light or material by its target
// name and type, and material-parameter tracks get the parameter's id as
// their argument. The table also keeps three channel-index lists,
// partitioned by a primary and a secondary mask, rebuilt lazily.
//
// An unresolvable channel stays unbound (null target and argument); nothing
// is reported. Targets are borrowed from the root; arguments are owned.
//
// The table is the binding of an animator to a node tree: the animators keep
// their per-binding state on it (the enabled-target mask, the apply
// overrides whose delta mask is the secondary mask, the list their
// evaluations walk, the frame counter), and it answers each target's place
// in a values buffer (value size, offset in a one-slot buffer) and track
// handler. Target index t is track t of the animation set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vertix/animation/animation_set.h"
#include "vertix/animation/track_handler.h"
#include "vertix/animation/track_mask.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace vertix::scene

namespace vertix::collada {

class CBinaryResourceFile;
class CRootSceneNode;

// What an apply override receives: the target's track handler, target object
// and parameter (the binding's argument), the target's mode byte, the value
// (mode 0) or the change since the previous frame (other modes), and the
// overrides' context.
using AnimationApplyFunction = void (*)(const IAnimationTrackHandler* handler, void* target,
                                        const void* parameter, uint8_t mode, const void* value,
                                        void* context);

// Per-target replacements of the handlers' own write: a target with a
// function has its values handed to it instead of being written. A target
// whose mode byte is not 0 is a delta target (its bit is set in the delta
// mask). Owned by counted references (a binding holds one).
struct SAnimationApplyOverrides : public IRefCounted {
    using ApplyFunction = AnimationApplyFunction;

    // Sized for the tracks of `source` (the binding's animation set).
    explicit SAnimationApplyOverrides(ITrackSource* source);

    // Sets target t's function and mode byte (ignored for t outside);
    // binding lists that depend on the delta mask must be marked out of date.
    void setOverride(int32_t target, AnimationApplyFunction function, uint8_t mode);
    AnimationApplyFunction getFunction(int32_t target) const;
    uint8_t getMode(int32_t target) const;
    CTrackMask* getDeltaMask() const { return deltaMask_.get(); }
    void* getContext() const { return context; }

    // Handed to every function.
    void* context = nullptr;
    // Keeps the object behind `context` alive while the overrides are.
    Ref<IRefCounted> contextOwner;

private:
    std::vector<AnimationApplyFunction> functions_;
    std::vector<uint8_t> modes_;
    Ref<CTrackMask> deltaMask_;
};

// The lists a binding keeps (setListMode chooses the one evaluations walk).
enum EBindingList : int32_t {
    // Every enabled target.
    kBindingListEnabled = 0,
    // Enabled delta targets.
    kBindingListDelta = 1,
    // Enabled targets that are not delta targets (every enabled target
    // without apply overrides).
    kBindingListAbsolute = 2,
};

// The name that binds a node-transform channel to the root itself.
constexpr const char* kMotionNodeName = "Vertix_MotionNode-node";

// (UID, node) pairs of a subtree in walk order; roots of other files and
// their subtrees are left out.
using SNodeByUID = std::pair<std::string, scene::ISceneNode*>;
void collectNodesByUID(scene::ISceneNode* node, std::vector<SNodeByUID>& list,
                       const CBinaryResourceFile* file);

class CAnimationTargetTable : public IRefCounted {
public:
    // Binds every track of `channels` below `root`. `animator` (may be
    // null) is the one the table is made for: an emitter named by an
    // emitter-link channel keeps a reference to it.
    CAnimationTargetTable(CRootSceneNode* root, CAnimationSet* channels,
                          scene::ISceneNodeAnimator* animator = nullptr);

    void bindTargets(CRootSceneNode* root, scene::ISceneNodeAnimator* animator = nullptr);
    // Rebuilds the three lists when the masks changed (setMasks). Without a
    // secondary mask the third list is the first.
    void rebuildChannelLists();
    // Primary mask A and secondary mask B (either may be null); marks the
    // lists for a rebuild.
    void setMasks(CTrackMask* primary, CTrackMask* secondary);

    int32_t getChannelCount() const { return int32_t(targets_.size()); }
    void* getTarget(int32_t channel) const { return targets_[size_t(channel)]; }
    const void* getArgument(int32_t channel) const;
    uint32_t getTotalValueSize() const { return totalValueSize_; }
    bool isDirty() const { return dirty_; }
    // Channels in A (every channel without A); in A and B; in A and not B.
    const std::vector<uint16_t>& getListA() const { return listA_; }
    const std::vector<uint16_t>& getListAB() const { return listAB_; }
    const std::vector<uint16_t>& getListANotB() const { return listANotB_; }

    // ---- the animators' side
    CAnimationSet* getAnimationSet() const { return channels_.get(); }
    // The handler source: the track handler of target t.
    IAnimationTrackHandler* getTrackHandler(int32_t t) const {
        return channels_->getTrackHandler(t);
    }
    uint8_t getValueSize(int32_t t) const { return channels_->getValueSize(t); }
    // Bytes from the start of a one-slot buffer.
    uint16_t getValueOffset(int32_t t) const { return channels_->getValueOffset(t); }
    int32_t getValueBytesPerSlot() const { return int32_t(totalValueSize_); }
    // Whether target t found an object in the node tree.
    bool isBound(int32_t t) const {
        return t >= 0 && size_t(t) < targets_.size() && targets_[size_t(t)] != nullptr;
    }
    // The enabled-target mask (null: every target); setting it marks the
    // lists out of date.
    CTrackMask* getEnabledMask() const { return primary_.get(); }
    void setEnabledMask(CTrackMask* mask);
    bool isEnabled(int32_t t) const { return !primary_ || primary_->testBit(t); }
    // The apply overrides (null: none); their delta mask becomes the
    // secondary mask, and the lists are marked out of date.
    SAnimationApplyOverrides* getApplyOverrides() const { return overrides_.get(); }
    void setApplyOverrides(SAnimationApplyOverrides* overrides);
    void markListsOutOfDate() { dirty_ = true; }
    // Which list evaluations walk (EBindingList).
    int32_t getListMode() const { return listMode_; }
    void setListMode(int32_t mode) { listMode_ = mode; }
    // A list by mode; the first list for a mode outside EBindingList.
    const std::vector<uint16_t>& getList(int32_t mode) const;
    const std::vector<uint16_t>& getCurrentList() const { return getList(listMode_); }
    // Increased by every animate call of an animator of this binding.
    int32_t getFrameCounter() const { return frameCounter_; }
    void incrementFrameCounter() { ++frameCounter_; }
    // Rebuilds the lists when they are out of date.
    void prepare() { rebuildChannelLists(); }

private:
    struct SArgument {
        SMaterialParameterArgument material;
        SMorphWeightArgument morph;
        // What a morph-weight channel writes: the morphing mesh's list.
        SMorphWeightTarget morphTarget;
        SConstraintArgument constraint;
        std::string parameterName;
        int kind = 0;
    };

    Ref<CAnimationSet> channels_;
    Ref<CTrackMask> primary_;
    Ref<CTrackMask> secondary_;
    Ref<SAnimationApplyOverrides> overrides_;
    int32_t listMode_ = kBindingListEnabled;
    int32_t frameCounter_ = 0;
    bool dirty_ = true;
    std::vector<uint16_t> listA_, listAB_, listANotB_;
    uint32_t totalValueSize_ = 0;
    std::vector<void*> targets_;
    std::vector<std::unique_ptr<SArgument>> arguments_;
};

// Brings a binding's target lists up to date (nothing for null).
void prepareBinding(CAnimationTargetTable* binding);

// The binding of an animator playing `set` on the tree below `node`: targets
// are found below a collada root node; below any other node (or none) every
// target stays unbound. `animator` is handed to the emitters the channels
// link to.
Ref<CAnimationTargetTable> makeAnimationBinding(scene::ISceneNode* node, CAnimationSet* set,
                                                scene::ISceneNodeAnimator* animator = nullptr);

}  // namespace vertix::collada
