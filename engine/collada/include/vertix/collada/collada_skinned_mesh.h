// Skinned meshes of a scene file. A skin controller names an on-demand skin
// block: the joints (by ScopeID), their inverse bind matrices and boxes, the
// bind-shape matrix, the source geometry and two sub-blocks (a per-vertex
// stream of joint indexes and weights, and per-buffer influence lists). The
// first mesh of a controller loads the block under the skin lock; later
// meshes share it, and the last one to go frees it.
//
// CColladaSkinnedMesh wraps the plain mesh of the source geometry and keeps
// one output mesh buffer per source buffer. Each buffer is skinned by a
// skinning shader or on the processor (collada_skin_technique.h). The
// processor writes the deformed vertices in world space (so the mesh draws
// with an identity world transform), into a buffer the driver's stream cache
// keeps from draw to draw, or, when the factory says the mesh shares the
// processing buffer, into a buffer the driver lends for each draw. Joints are
// the nodes found under the root node the mesh is bound to.
//
// Everything read from a loaded skin block is checked against that block
// before it is followed; a damaged skin is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/core/matrix4.h"
#include "vertix/video/vertex_streams_cache.h"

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
// buffer the processor writes into when the buffer is skinned there, and the
// technique that deforms it. Move-only: it owns the driver's stream cache.
struct SSkinnedBufferState {
    Ref<scene::CMeshBuffer> output;
    // The stream cache's buffer, which keeps the processor's vertices from
    // draw to draw; null when they are skinned into a buffer lent per draw.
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
    // Stream index of the joint indexes in the output streams, 255 if none.
    uint8_t skinIndexStream = 255;
    // The group's first vertex in the skin's per-vertex data.
    uint32_t firstVertex = 0;
    // The element of the joint-matrix array that joint 0 fills.
    uint8_t jointOffset = 0;
    // Influences the weight mask enables; 255: the skin's own count.
    uint8_t influenceOverride = 255;
    // Attributes the processor keeps in outputVertices.
    uint32_t processorMask = 0;
    // Attributes written into outputVertices since the last animation step,
    // and the step before.
    uint32_t writtenThisFrame = 0;
    uint32_t writtenFrameBefore = 0;
    // Set once the driver's check at a registration had the buffer skinned:
    // from then on the update no longer skins it.
    bool skinnedAtDraw = false;
    // Attributes of a buffer the driver lent for the current draw (given
    // back when the draw ends), 0 when none is lent.
    uint32_t lentMask = 0;
    // The driver's stream cache holding outputVertices.
    std::unique_ptr<video::CVertexStreamsCache> processCache;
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

// The light a processor-skinned buffer turns into each vertex's bind space
// (for an object-space normal map drawn by the fixed-function colour
// generation): mode 1 a directional light along `light`, mode 2 a point
// light at `light`; `valid` false when the light could not be read (the
// vectors are then 0).
struct SSkinLightVector {
    uint8_t mode = 0;
    bool valid = false;
    core::vector3df light;
};

// Processor skinning of buffer `index` of the skin from the source buffer's
// positions, normals, tangents and binormals into the buffer the output
// streams of the attributes in `mask` share, each written where those
// streams place it. With a light vector (and attribute 16 in the mask) the
// vertices are skinned one by one from their skin records and attribute 16
// gets (0.5 l + 0.5, 1), l the light direction in the vertex's bind space;
// otherwise joint by joint from the influence lists (from the skin records
// when the block has none: every vertex is written, so that a buffer lent
// with undefined contents is drawn whole). `discard` maps the buffer
// without keeping its contents. False when nothing was written.
bool skinBufferOnProcessor(const CSkinView& skin, uint32_t index, SSkinnedBufferState& state,
                           const scene::CMeshBuffer& source,
                           const std::vector<core::matrix4>& matrices, uint32_t mask, bool discard,
                           const SSkinLightVector* light);

// The light-vector kernel on its own: vertex v's skin record (4 joint
// indexes, then `influences` weights) at skinRecords + v * (4 + 4 *
// influences); skinning stops at the first zero weight. Positions and each
// direction as in skinOnProcessor; colours (4 floats) at outColours + v *
// colourStride.
void skinVerticesWithLight(const std::vector<core::matrix4>& matrices, const uint8_t* skinRecords,
                           uint32_t influences, uint32_t vertexCount, const uint8_t* positions,
                           uint32_t inStride, uint8_t* outPositions, uint32_t outStride,
                           const SSkinDirection* directions, uint32_t directionCount,
                           const SSkinLightVector& light, uint8_t* outColours,
                           uint32_t colourStride);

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
    // Whether any buffer, its technique chosen again for its material, is
    // skinned on the processor.
    bool needsProcessorSkinning();
    bool bufferNeedsProcessorSkinning(uint32_t i) const;
    // How the processor's vertex buffers are made (the factory's answer
    // given to prepareBuffers).
    const SBufferCreationParams& getVertexBufferParams() const { return vertexParams_; }
    void recomputeBoundingBox();

    // ---- for modular meshes, which draw several parts' buffers as one
    // The source mesh's buffer i (the bind-pose vertices).
    Ref<scene::CMeshBuffer> getSourceBuffer(uint32_t i) const;
    // The joints' skinning matrices, the joints bound first when asked.
    std::vector<core::matrix4> getSkinningMatrices();
    // Buffer i's influence lists, one per joint, each checked against the
    // influence block (empty lists where the block has none).
    std::vector<SJointInfluences> getInfluences(uint32_t i) const;
    // The element of the joint-matrix array joint 0 of buffer i fills, and
    // the influences its weight mask enables (255: the skin's own count).
    uint8_t getJointOffset(uint32_t i) const;
    void setJointOffset(uint32_t i, uint8_t offset);
    uint8_t getInfluenceOverride(uint32_t i) const;
    void setInfluenceOverride(uint32_t i, uint8_t count);
    // Runs buffer i's technique pass for `material` (the shader technique
    // writes the joint matrices into it).
    void runTechniquePass(uint32_t i, video::CMaterial* material);

protected:
    ~CColladaSkinnedMesh() override;

private:
    void acquireSkin(CColladaDatabase& db, video::IVideoDriver* driver,
                     const uint8_t* controllerRecord);
    void attachSourceMesh(CColladaDatabase& db, video::IVideoDriver* driver, CRootSceneNode* root);
    // Chooses buffer i's technique and applies it when the choice changed
    // (always with `force`).
    void applyTechnique(video::IVideoDriver* driver, uint32_t i, bool force = false);
    void refreshJoints();

    SOnDemandBlock* block_ = nullptr;
    CSkinView skin_;
    Ref<IColladaMesh> sourceMesh_;
    std::vector<SSkinnedBufferState> states_;
    scene::ISceneNode* root_ = nullptr;
    SSkinBinding binding_;
    // The driver the mesh was built for (not counted).
    video::IVideoDriver* driver_ = nullptr;
    // What the factory answered for the controller: the processing buffer
    // is shared (skinned per draw), and how the processor's buffers are made.
    bool sharesProcessBuffer_ = false;
    SBufferCreationParams vertexParams_{6, 2, 0};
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
