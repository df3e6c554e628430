// The objects the channels of an animation write to, resolved once when an
// animator is attached to a root node built from a scene file: every track
// of the channel set finds its node, camera, light or material by its target
// name and type, and material-parameter tracks get the parameter's id as
// their argument. The table also keeps three channel-index lists,
// partitioned by a primary and a secondary mask, rebuilt lazily.
//
// An unresolvable channel stays unbound (null target and argument); nothing
// is reported. Targets are borrowed from the root; arguments are owned.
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
}

namespace vertix::collada {

class CBinaryResourceFile;
class CRootSceneNode;

// The name that binds a node-transform channel to the root itself.
constexpr const char* kMotionNodeName = "Vertix_MotionNode-node";

// (UID, node) pairs of a subtree in walk order; roots of other files and
// their subtrees are left out.
using SNodeByUID = std::pair<std::string, scene::ISceneNode*>;
void collectNodesByUID(scene::ISceneNode* node, std::vector<SNodeByUID>& list,
                       const CBinaryResourceFile* file);

class CAnimationTargetTable : public IRefCounted {
public:
    // Binds every track of `channels` below `root`.
    CAnimationTargetTable(CRootSceneNode* root, CAnimationSet* channels);

    void bindTargets(CRootSceneNode* root);
    // Rebuilds the three lists when the masks changed (setMasks).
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
    bool dirty_ = true;
    std::vector<uint16_t> listA_, listAB_, listANotB_;
    uint32_t totalValueSize_ = 0;
    std::vector<void*> targets_;
    std::vector<std::unique_ptr<SArgument>> arguments_;
};

}  // namespace vertix::collada
