// Level-of-detail trees (node instance kind 15): a tree of node records
// gathered into a scene::CLODSceneNode. Each tree record holds the tree
// node's own node (the whole subtree at that node's level), the level nodes
// shown while the node is expanded, and its child trees. The selector is a
// controller of another scene file, linked to the top record when the file
// was prepared.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/collada/collada_database.h"
#include "vertix/scene/lod_scene_node.h"

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::collada {

class CRootSceneNode;

// Fields of a level-of-detail tree record.
inline constexpr uint32_t kLODTreeFile = 0;
inline constexpr uint32_t kLODTreeUrl = 8;
inline constexpr uint32_t kLODTreeNode = 16;
inline constexpr uint32_t kLODTreeLevelCount = 112;
inline constexpr uint32_t kLODTreeLevels = 116;
inline constexpr uint32_t kLODTreeChildCount = 120;
inline constexpr uint32_t kLODTreeChildren = 124;
// Read on the top record only: the link to the selector's controller entry.
inline constexpr uint32_t kLODTreeSelector = 128;
inline constexpr uint32_t kLODTreeRecordSize = 132;

// Fills `treeNode` from `record` (its own node, its level nodes) and, one
// fresh tree node each, its child trees. A record that reaches itself again
// or a tree deeper than the construction allows stops there.
void constructLODTree(CColladaDatabase& db, const uint8_t* record, scene::SLODTreeNode* treeNode,
                      scene::SLODTreeNode* parent, video::IVideoDriver* driver,
                      CRootSceneNode* root);

// Appends to `list` what shows level `target` of the tree under `treeNode`,
// which stands at level `depth`: its own node when the levels meet, else its
// level nodes and what its child trees give one level further down.
void collectLODLevelNodes(int32_t depth, int32_t target, scene::SLODTreeNode* treeNode,
                          std::vector<Ref<scene::ISceneNode>>& list);

// The tree `full` (over a selector of `count` levels) reduced to the levels
// `mask` keeps, for the selector `levels` of those levels: a chain of tree
// nodes, coarsest kept level first, each showing what that level shows in
// the full tree. The nodes move out of `full`. A node has one parent, so a
// level node that several kept levels show is placed once: as a level node
// of the chain node above the first such level, or, when every kept level
// shows it, beside the reduced LOD node under one empty node, which is then
// answered instead.
Ref<scene::ISceneNode> reduceLODTree(scene::CLODSceneNode& full, scene::ILODSelector* levels,
                                     uint32_t count, uint32_t mask);

// The node of a level-of-detail tree instance: the whole tree, or the tree
// reduced to the levels the factory's mask keeps (see reduceLODTree). Null
// without the selector or when the mask keeps none of the selector's levels.
Ref<scene::ISceneNode> constructLODTreeInstance(CColladaDatabase& db, video::IVideoDriver* driver,
                                                const uint8_t* instance, const uint8_t* nodeRecord,
                                                CRootSceneNode* root);

}  // namespace vertix::collada
