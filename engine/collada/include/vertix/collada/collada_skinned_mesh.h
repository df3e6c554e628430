// Skinned meshes of a scene file. A skin controller names an on-demand skin
// block: the joints (by ScopeID), their inverse bind matrices and boxes, the
// bind-shape matrix, the source geometry and two sub-blocks (a per-vertex
// stream of joint indexes and weights, and per-buffer influence lists). The
// first mesh of a controller loads the block under the skin lock; later
// meshes share it, and the last one to go frees it.
//
// CColladaSkinnedMesh wraps the plain mesh of the source geometry and keeps
// one output mesh buffer per source buffer. Skinning runs on the processor:
// after each animation step (at the next update) it writes the deformed positions and normals, in
// world space, into the output buffers' own vertex buffer (so the mesh draws with an identity world
// transform). Joints are the nodes found under the root node the mesh is bound to.
//
// Everything read from a loaded skin block is checked against that block
// before it is followed; a damaged skin is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/core/matrix4.h"

namespace vertix::video {
class IBuffer;
}

namespace vertix::collada {

class CColladaDatabase;

// The loaded skin block (offsets from its start; "rel" offsets count from
// their own field, pointer fields are relocated by the loader).
struct SSkinData {
    uint32_t unused;
    // rel -> jointCount inverse bind matrices (16 f32, column-major).
    int32_t inverseBindMatrices;
    float bindShape[16];
    // Pointer: "#" and the source geometry's name.
    uint64_t sourceUrl;
    uint32_t jointCount;
    // rel -> jointCount pointers to the joints' ScopeID texts.
    int32_t joints;
    // Per vertex: 4 u8 joint indexes, then influencesPerVertex f32 weights.
    SOnDemandBlock vertexSkin;
    // Per-buffer influence lists, read by processor skinning.
    SOnDemandBlock influences;
    // Not 0: jointBoxes names one box (min xyz, max xyz) per joint.
    uint32_t hasJointBoxes;
    int32_t jointBoxes;
    // Runtime slot, null in the file.
    video::IBuffer* vertexBuffer;
    uint8_t influencesPerVertex;
    uint8_t padding[7];
};
static_assert(offsetof(SSkinData, sourceUrl) == 72);
static_assert(offsetof(SSkinData, vertexSkin) == 88);
static_assert(offsetof(SSkinData, influences) == 120);
static_assert(offsetof(SSkinData, hasJointBoxes) == 152);
static_assert(offsetof(SSkinData, vertexBuffer) == 160);
static_assert(offsetof(SSkinData, influencesPerVertex) == 168);
static_assert(sizeof(SSkinData) == 176);

// The lock every load and unload of a skin block runs under.
std::mutex& skinLock();

// A checked view of a loaded skin block: every table it names lies inside
// the block. Invalid when the block is damaged.
class CSkinView {
public:
    CSkinView() = default;
    CSkinView(const SSkinData* skin, uint64_t size);

    bool isValid() const { return skin_ != nullptr; }
    const SSkinData* get() const { return skin_; }
    uint32_t getJointCount() const { return skin_ != nullptr ? skin_->jointCount : 0; }
    // The joint's ScopeID ("" when it leaves the block).
    const char* getJointName(uint32_t joint) const;
    const float* getInverseBindMatrix(uint32_t joint) const;
    // Six floats, or null without per-joint boxes.
    const float* getJointBox(uint32_t joint) const;
    // The source geometry's name without its leading "#".
    const char* getSourceName() const;

private:
    const SSkinData* skin_ = nullptr;
    uint64_t size_ = 0;
};

// The joint matrices a mesh is skinned with: pointers to the joint nodes'
// absolute matrices, in joint order (null for a joint with no node).
struct SSkinBinding {
    // Bit 0: joints must be looked up again; bit 1: box dirty.
    uint32_t changeBits = ~0u;
    std::vector<const core::matrix4*> jointMatrices;
    // ScopeID -> UID of the node the joint was bound to (kept across a
    // rebind); maximum load factor 1.
    boost::unordered_map<std::string, std::string, boost::hash<std::string>> jointNames;
};

class ISkinTechnique;

// What a skinned mesh keeps per buffer: the output buffer it draws, the
// processor's own vertex buffer when the buffer is skinned there, and the
// technique that deforms it.
struct SSkinnedBufferState {
    Ref<scene::CMeshBuffer> output;
    Ref<video::IBuffer> outputVertices;
    Ref<video::CMaterial> material;
    Ref<video::CMaterialVertexAttributeMap> attributeMap;
    // Owned by the mesh.
    ISkinTechnique* technique = nullptr;
    // False while the material's shaders are not linked yet.
    bool techniqueSettled = false;
    // Skinned on the processor but drawn through a skinning shader, which
    // is then handed identities.
    bool shaderSkinning = false;
    uint32_t outputStride = 0;
    bool hasNormals = false;
    // Stream index of the joint indexes in the output streams, 255 if none.
    uint8_t skinIndexStream = 255;
    // The group's first vertex in the skin's per-vertex data.
    uint32_t firstVertex = 0;
    // The element of the joint-matrix array that joint 0 fills.
    uint8_t jointOffset = 0;
    // Influences the weight mask enables; 255: the skin's own count.
    uint8_t influenceOverride = 255;
    // Attributes the processor writes.
    uint32_t processorMask = 0;
    uint32_t writtenThisFrame = 0;
    // Set once the processor skinned the buffer at its draw, into a buffer
    // the driver lent: from then on the own vertex buffer is no longer
    // skinned at each update.
    bool skinnedAtDraw = false;
};

// The box of a skinned mesh from its bound joints: with per-joint boxes the
// union of each valid box transformed by its joint's matrix, else the union
// of the joints' translations. Every joint counts (the count is never cut
// to 8 bits). Empty when no joint is bound.
core::aabbox3df computeSkinBox(const CSkinView& skin,
                               const std::vector<const core::matrix4*>& jointMatrices);

// Skinning matrix of joint j: joint absolute matrix x inverse bind matrix,
// identity for an unbound joint.
core::matrix4 skinningMatrix(const CSkinView& skin, const core::matrix4* joint, uint32_t j);

// One buffer's processor skinning, joint by joint from the influence lists:
// out[v] = sum of w * (M_j * p[v]) over the influences (w, v) of each joint,
// normals likewise with the rotation part only (when both normal pointers
// are given). Positions are 3 floats at `inStride` / `outStride` bytes.
// Influences naming a vertex at or past `vertexCount` are skipped.
struct SInfluence {
    float weight;
    uint16_t vertex;
    uint16_t unused;
};
struct SJointInfluences {
    const SInfluence* influences = nullptr;
    uint32_t count = 0;
};
void skinOnProcessor(const std::vector<core::matrix4>& matrices,
                     const std::vector<SJointInfluences>& joints, uint32_t vertexCount,
                     const uint8_t* positions, uint32_t inStride, const uint8_t* normals,
                     uint32_t normalStride, uint8_t* outPositions, uint32_t outStride,
                     uint8_t* outNormals, uint32_t outNormalStride);

// A direction stream skinned with the rotation part only (normals, tangents,
// binormals): 3 floats read at `in` + v * inStride, written at `out` +
// v * outStride.
struct SSkinDirection {
    const uint8_t* in = nullptr;
    uint32_t inStride = 0;
    uint8_t* out = nullptr;
    uint32_t outStride = 0;
};
void skinOnProcessor(const std::vector<core::matrix4>& matrices,
                     const std::vector<SJointInfluences>& joints, uint32_t vertexCount,
                     const uint8_t* positions, uint32_t inStride, uint8_t* outPositions,
                     uint32_t outStride, const SSkinDirection* directions, uint32_t directionCount);

// Processor skinning of buffer `index` of the skin into the state's own
// output buffer, from the source buffer's positions, normals, tangents and
// binormals: each attribute of the state's processor mask is written where
// the output streams place it.
void skinBufferOnProcessor(const CSkinView& skin, uint32_t index, SSkinnedBufferState& state,
                           const scene::CMeshBuffer& source,
                           const std::vector<core::matrix4>& matrices);

class ISkinnedMesh : public IColladaMesh, public IRootBoundMesh {
public:
    // Flag bits.
    static constexpr uint32_t kWorldSpace = 1u << 0;
    static constexpr uint32_t kBoxRecomputed = 1u << 8;

    uint32_t getSkinFlags() const { return flags_; }
    // The node matrix the mesh draws with (identity for world-space vertices).
    virtual core::matrix4 getRenderTransform(const core::matrix4& nodeMatrix) = 0;

protected:
    explicit ISkinnedMesh(const SGeometrySource& source) : IColladaMesh(source) {}
    ~ISkinnedMesh() override = default;

    uint32_t flags_ = 3;
};

class CColladaSkinnedMesh : public ISkinnedMesh {
public:
    // Loads (or shares) the controller's skin and builds the source mesh.
    // A damaged skin or a source that cannot be built leaves a mesh without
    // buffers (isValid() false).
    CColladaSkinnedMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                        const uint8_t* controllerRecord, CRootSceneNode* root);

    bool isValid() const { return sourceMesh_ != nullptr && skin_.isValid(); }
    const CSkinView& getSkin() const { return skin_; }
    const SSkinBinding& getBinding() const { return binding_; }
    video::IBuffer* getSkinVertexBuffer() const;

    // ---- engine mesh
    Ref<scene::IMesh> clone() const override { return nullptr; }
    uint32_t getBufferCount() const override;
    Ref<scene::CMeshBuffer> getBuffer(uint32_t i) const override;
    Ref<video::CMaterial> getMaterial(uint32_t i) const override;
    Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(uint32_t i) const override;
    void setMaterial(uint32_t i, const Ref<video::CMaterial>& material,
                     const Ref<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3df&) override {}

    // ---- collada mesh
    uint32_t getMeshKind() const override { return 2; }
    // Marks the vertices for skinning at the next update.
    void onAnimate(float timeMs) override;
    // Skins the buffers when an animation step came since the last update.
    void update() override;
    // Lets buffer i's technique work right before its draw.
    uint32_t beginBuffer(uint32_t phase, video::IVideoDriver* driver, uint32_t buffer) override;
    void endBuffer(video::IVideoDriver* driver, uint32_t buffer) override;
    void prepareBuffers(video::IVideoDriver* driver, bool sharesProcessBuffer,
                        const SBufferCreationParams& vertexParams,
                        const SBufferCreationParams& indexParams) override;
    void setWorldTransform(video::IVideoDriver* driver, const core::matrix4& matrix,
                           const core::aabbox3df& box) override;
    const SMeshData* getMeshData() const override;
    void* cast(core::STypeId id) override;

    // ---- skinned mesh
    core::matrix4 getRenderTransform(const core::matrix4& nodeMatrix) override;
    const float* getBindShapeMatrix() const;
    // Binds the joints to nodes under `root`. With keepNames (flag bit 0) and
    // a previous root, each joint keeps the node it had by that node's UID.
    void setRootNode(CRootSceneNode* root, uint32_t flags) override;
    // Binds to any node (tests, scenes built by hand).
    void setJointRoot(scene::ISceneNode* root, bool keepNames);
    // Skins every buffer now with the current joint matrices.
    void skinNow();
    // The technique buffer i is deformed with (null past the buffers).
    ISkinTechnique* getTechnique(uint32_t i) const {
        return i < states_.size() ? states_[i].technique : nullptr;
    }
    void recomputeBoundingBox();

protected:
    ~CColladaSkinnedMesh() override;

private:
    void acquireSkin(CColladaDatabase& db, video::IVideoDriver* driver,
                     const uint8_t* controllerRecord);
    void attachSourceMesh(CColladaDatabase& db, video::IVideoDriver* driver, CRootSceneNode* root);
    void applyTechnique(video::IVideoDriver* driver, uint32_t i);
    void refreshJoints();

    SOnDemandBlock* block_ = nullptr;
    CSkinView skin_;
    Ref<IColladaMesh> sourceMesh_;
    std::vector<SSkinnedBufferState> states_;
    scene::ISceneNode* root_ = nullptr;
    SSkinBinding binding_;
    // The driver the mesh was built for (not counted).
    video::IVideoDriver* driver_ = nullptr;
    Ref<ISkinTechnique> hardware_;
    Ref<ISkinTechnique> software_;
    mutable core::aabbox3df box_;
    mutable bool boxDirty_ = true;
    bool skinDirty_ = true;
};

// The node that shows a skinned mesh: its absolute transformation and world
// box come from the mesh (identity and the mesh's own box for world-space
// vertices).
class CSkinnedMeshSceneNode : public CMeshSceneNode {
public:
    explicit CSkinnedMeshSceneNode(ISkinnedMesh* mesh);

    void advanceAnimation(float timeMs) override;
    const core::aabbox3df& getWorldBoundingBox() override;
    const core::matrix4& getAbsoluteMatrix() const override;
    uint32_t getType() const override { return kTypeColladaSkinnedMesh; }
    void* getObjectOfType(core::STypeId id) override;

protected:
    ~CSkinnedMeshSceneNode() override;

private:
    ISkinnedMesh* skinned_;
    mutable core::matrix4 renderMatrix_;
    core::aabbox3df worldBox_;
};

}  // namespace vertix::collada
