// Turns level-of-detail holders of loaded models into engine LOD mesh nodes.
// A holder's children are its levels, named with a prefix and a two-digit
// level number ("lod_00", "LOD_01"); each level's meshes, with their
// placement below the holder baked into their vertices, become one mesh list
// of a new collada::CLODMeshSceneNode that takes the holder's place in the
// scene graph. The replaced holder and its level nodes leave the scene; the
// meshes live on in the LOD node.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/ref_counted.h"

namespace vertix::scene {
class ILODSelector;
class ISceneNode;
}  // namespace vertix::scene

namespace vertix::collada {
class CLODMeshSceneNode;
class IColladaMesh;
}  // namespace vertix::collada

// One level child of a holder and the number its name gives.
struct SLODEntry {
    int32_t level = 0;
    vertix::Ref<vertix::scene::ISceneNode> node;
};

// Replaces each holder that has level children (and a parent of its own) by
// a LOD mesh node driven by `rule`; holders without level children stay as
// they are. Answers the number of holders replaced.
uint32_t BuildLODMeshSceneNodes(const std::vector<vertix::Ref<vertix::scene::ISceneNode>>& parents,
                                vertix::scene::ILODSelector* rule, const char* prefix,
                                uint32_t maximum);

// The level children of `parent` whose lower-cased names start with `prefix`,
// sorted by level number and cut to `maximum`; every other child is reported
// on the console and left out.
void CollectLODChildren(vertix::scene::ISceneNode* parent, std::vector<SLODEntry>& entries,
                        const char* prefix, uint32_t maximum);

// The LOD mesh node for the sorted `entries` of `parent`: the meshes of the
// entry at position i fill mesh list i (entries past the rule's lists are
// dropped), every mesh with its placement below `parent` baked in.
vertix::Ref<vertix::collada::CLODMeshSceneNode> CreateLODMeshSceneNode(
    vertix::scene::ISceneNode* parent, const std::vector<SLODEntry>& entries,
    vertix::scene::ILODSelector* rule);

// Answers the mesh of `meshNode` with the node's transformation relative to
// `ancestor` (the ancestor's own excluded) moved into its vertices: a copy
// of the mesh whose mesh buffers and vertex buffers are its own, so the node
// and every other mesh of the geometry keep theirs. Positions are
// transformed, normals by the inverse transpose (the cofactor matrix when
// the transform has no inverse), not renormalised; the copy's box is the
// moved positions' box. A mesh that cannot be copied is answered unbaked;
// null for a node without a mesh.
vertix::Ref<vertix::collada::IColladaMesh> BakeTransformIntoMesh(
    vertix::scene::ISceneNode* ancestor, vertix::scene::ISceneNode* meshNode);
