// A node that shows one level of detail of a group of nodes and hides the
// others. Its children are the representations of every level, arranged in a
// level tree: a coarse representation (a tree node's merged node) stands for
// a whole subtree of finer ones. Once per engine frame the node asks its
// selector which level the active camera needs and, when the answer changes,
// shows exactly that level's representation. The node draws nothing itself.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/scene/lod_selector.h"
#include "vertix/scene/scene_node.h"

namespace vertix::scene {

// One node of the level tree. Made with create() from a process-wide pool
// (main thread only) and given back with destroy(), which destroys the
// subtrees first, then drops the detail and merged nodes.
struct SLODTreeNode {
    Ref<ISceneNode> merged;  // the whole subtree at this node's level; may be null
    SLODTreeNode* parent = nullptr;
    std::vector<Ref<ISceneNode>> details;  // shown whenever this node is expanded
    std::vector<SLODTreeNode*> subtrees;

    static SLODTreeNode* create(SLODTreeNode* parent);
    static void destroy(SLODTreeNode* node);
    // A new subtree appended to this node.
    SLODTreeNode* addSubtree();
    // Tree nodes currently taken from the pool (for leak checks).
    static uint32_t getLiveCount();
};

inline constexpr uint32_t kTypeLOD = makeTypeCode('l', 'o', 'd', '_');

class CLODSceneNode : public ISceneNode {
public:
    CLODSceneNode(ILODSelector* selector, int32_t id);
    ~CLODSceneNode() override;

    // The level tree, for the scene builder to fill before adoptLevelTree.
    SLODTreeNode* getLevelTree() { return tree_; }
    // Replaces the children by every node of the tree, depth first (merged
    // node, detail nodes, then the subtrees); the box becomes the root's
    // merged node's world box (empty without one).
    void adoptLevelTree();

    void render(uint64_t data) override { (void)data; }
    // Nothing of its own to draw; the walk descends into the visible children.
    bool registerItem(uint32_t item) override;
    // Shows every child again (all levels at once).
    void showAllLevels();
    void advanceAnimation(float timeMs) override;
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    uint32_t getType() const override { return kTypeLOD; }
    // LOD nodes are not cloned.
    Ref<ISceneNode> clone() override { return nullptr; }
    void* getObjectOfType(core::STypeId id) override;

    ILODSelector* getSelector() const { return selector_.get(); }
    int32_t getCurrentLevel() const { return currentLevel_; }

private:
    void showLevel(int32_t depth, int32_t target, SLODTreeNode* node);
    void growBox(ISceneNode* node);

    Ref<ILODSelector> selector_;
    SLODTreeNode* tree_;
    core::aabbox3df box_;
    int32_t currentLevel_ = -1;
    uint32_t lastFrame_ = 0xFFFFFFFFu;
};

}  // namespace vertix::scene
