// Small services of the object base built beside it: the render-pass masks
// of mesh nodes and the requests that switch them, walks over an object's
// scene nodes, and the rotation-matrix-to-quaternion conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/matrix4.h"
#include "vertix/core/quaternion.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_node.h"

// The passes a mesh node takes part in, read by the render pipeline. A node
// carries one in its user-object slot; the count is atomic because the render
// thread may hold a mask while the game thread replaces it.
class CRenderPassMask : public vertix::IRefCounted {
public:
    // A new mask with one reference for the caller.
    static CRenderPassMask* Create() {
        auto* mask = new CRenderPassMask();
        mask->grab();
        return mask;
    }

    void Grab() const { grab(); }
    void Drop() const { drop(); }
    // ORs the other's pass bits and bits B in, takes its kind and value 6.
    virtual void Merge(const CRenderPassMask& other);

    // The low 8 bits are the passes the node takes part in.
    int32_t passBits = 0;
    int32_t bitsB = 0;
    int32_t bitsC = 1;
    int32_t value4 = -1;
    int32_t kind = 14;
    int32_t value6 = 0;

protected:
    CRenderPassMask() = default;
    ~CRenderPassMask() override = default;
};

// The mask a node carries, or null.
CRenderPassMask* GetRenderPassMask(const vertix::scene::ISceneNode& node);
// Installs a mask (taking a reference), dropping the one the node had.
void SetRenderPassMask(vertix::scene::ISceneNode& node, CRenderPassMask* mask);

// Switches one pass bit on and another off in the masks of mesh nodes whose
// materials all have the technique; set and clear bit both 9 set the bits to
// `value` instead.
struct RenderPassRequest {
    int32_t setBit = 0;
    int32_t clearBit = 0;
    int32_t value = 0;
    std::string techniqueName;
};

// The two collada mesh node types (static and skinned).
bool IsColladaMeshNode(const vertix::scene::ISceneNode& node);
void ApplyRenderPassRequest(const RenderPassRequest& request, vertix::scene::ISceneNode* node);
// False for a node that is no mesh; true for a mesh without materials;
// otherwise whether every material's renderer has the technique.
bool NodeMaterialsHaveTechnique(const std::string& techniqueName, vertix::scene::ISceneNode* node);

// Collects nodes (each with a reference) by technique or by name prefix.
struct SceneNodeCollector {
    std::string key;  // the technique name or the name prefix
    std::vector<vertix::Ref<vertix::scene::ISceneNode>> nodes;
};
void CollectNodesWithTechnique(SceneNodeCollector& collector, vertix::scene::ISceneNode* node);
// Visits the root and its descendants depth first (a node before its
// children, children in order), keeping those whose name begins with the
// prefix; an empty prefix matches nothing. Answers the number visited.
int32_t CollectNodesByNamePrefix(SceneNodeCollector& collector, vertix::scene::ISceneNode* root);

// The same depth-first walk, calling `visit` on every node.
template <class Visit>
int32_t ForEachNodeDepthFirst(vertix::scene::ISceneNode* root, Visit&& visit) {
    if (root == nullptr) {
        return 0;
    }
    int32_t visited = 1;
    visit(root);
    for (vertix::scene::ISceneNode* child : root->getChildren()) {
        visited += ForEachNodeDepthFirst(child, visit);
    }
    return visited;
}

// The rotation of a 4 x 4 matrix (elements in storage order) as a unit
// quaternion (x, y, z, w), in the game's convention: the vector part is
// negated.
vertix::core::quaternion QuaternionFromMatrix(const vertix::core::matrix4& m);
