// Morphing meshes of a scene file. A morph controller (controller kind 1)
// names an on-demand morph block: the base mesh (a geometry or another
// controller, by "#" and its name), how the base is weighted, and its
// targets (geometry records) with one default weight each. The first mesh
// of a controller loads the block under the morph lock; later meshes share
// it and the last one to go frees it.
//
// The target weights live in the loaded block: animation tracks write them
// there (the database hands out their addresses) and every mesh of the
// controller follows them. A mesh blends on the processor the weighted sum
// of its meshes' positions and normals (quantised or packed sources are
// decoded first); every other attribute, the indices and the materials come
// from the base mesh.
//
// Where the blended streams live is the driver's choice. Without a shared
// process buffer the driver makes storage of the mesh's own for each buffer
// (packVertexStreams), blended at registration when a weight changed; such
// buffers need no work per draw (their bit in getBufferBits()). With a
// shared process buffer the driver lends storage for each draw
// (prepareVertexStreams), which is blended right then and handed back in
// endBuffer. A vertex buffer of the mesh's own is drawn only when the
// driver lends nothing (and before the buffers are prepared).
//
// Everything read from a loaded morph block is checked against that block
// before it is followed; a damaged morph is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vertix/collada/collada_mesh.h"
#include "vertix/video/vertex_streams_cache.h"

namespace vertix::video {
class IBuffer;
}

namespace vertix::collada {

class CColladaDatabase;
class CRootSceneNode;

// The loaded morph block (offsets from its start; "rel" offsets count from
// their own field, pointer fields are relocated by the loader). Read through
// memcpy: the block only guarantees 4-byte alignment of its fields.
struct SMorphData {
    static constexpr uint32_t kSource = 0;        // pointer: "#" + geometry/controller id
    static constexpr uint32_t kMethod = 8;        // u32: 0 = base weight 1 - sum of targets
    static constexpr uint32_t kTargetCount = 20;  // u32 n
    static constexpr uint32_t kTargets = 24;      // rel -> n 8-byte target references
    static constexpr uint32_t kWeights = 32;      // rel -> n f32 default weights
    static constexpr uint32_t kMinimumSize = 36;
};

// The lock every load and unload of a morph block runs under.
std::mutex& morphLock();

// A checked view of a loaded, prepared morph block (target references
// already turned into geometry-record addresses). Invalid when damaged.
class CMorphView {
public:
    CMorphView() = default;
    CMorphView(uint8_t* data, uint64_t size);

    bool isValid() const { return data_ != nullptr; }
    uint32_t getTargetCount() const { return count_; }
    bool isBaseWeightComplement() const { return method_ == 0; }
    // The source's name without its leading "#".
    const char* getSourceName() const { return source_; }
    // The target's geometry record (prepared blocks only).
    const uint8_t* getTarget(uint32_t k) const;
    // The weight slot of target k (what animation tracks write).
    float* getWeightSlot(uint32_t k) const;

private:
    uint8_t* data_ = nullptr;
    uint8_t* targets_ = nullptr;
    uint8_t* weights_ = nullptr;
    const char* source_ = "";
    uint32_t count_ = 0;
    uint32_t method_ = 0;
};

// The data size of an on-demand block without its relocation table.
uint64_t morphBlockDataSize(const SOnDemandBlock& block);

// Turns the target references of a freshly loaded morph block into the
// addresses of the geometry records they index (table of `geometryCount`
// records of 24 bytes at `geometries`). False, changing nothing, when the
// block is damaged or a reference is not a record index.
bool prepareMorphData(uint8_t* data, uint64_t size, uint8_t* geometries, int32_t geometryCount);

// One buffer's blend: out = sum of weight[k] * source[k] over the entries,
// 3 floats per vertex at the given strides. The first entry whose weight is
// above 1e-6 in size writes (a copy at weight 1), later non-zero ones add.
// Sources that are null are skipped. Nothing is written when no entry
// counts; answers whether anything was written.
struct SMorphSource {
    const uint8_t* data = nullptr;
    uint32_t stride = 12;
    float weight = 0.0f;
};
bool blendMorphStream(const std::vector<SMorphSource>& sources, uint32_t vertexCount, uint8_t* out,
                      uint32_t outStride);

class CColladaMorphingMesh : public IColladaMesh {
public:
    // Loads (or shares) the controller's morph block and builds the base and
    // target meshes. A damaged morph or a base that cannot be built leaves a
    // mesh without buffers (isValid() false).
    CColladaMorphingMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                         const uint8_t* controllerRecord, CRootSceneNode* root);

    bool isValid() const { return base_ != nullptr && view_.isValid(); }
    uint32_t getTargetCount() const { return view_.getTargetCount(); }
    // Weight of entry k (0 the base, 1..n the targets).
    float getWeight(uint32_t k) const;
    // Replaces target k's weight (k from 1); a changed value marks every
    // buffer for blending.
    void setWeight(uint32_t k, float weight);
    uint64_t getDirtyMask() const { return dirty_; }
    bool isBufferDirty(uint32_t i) const { return i >= 64 || (dirty_ & (1ull << i)) != 0; }
    // The weighted list as animation tracks write it: getWeightCount()
    // weights getWeightStride() bytes apart (entry 0 the base), and the dirty
    // mask a writer sets to all ones when it changes a weight.
    float* getWeightList() { return entries_.empty() ? nullptr : &entries_[0].weight; }
    uint32_t getWeightStride() const { return sizeof(SEntry); }
    int32_t getWeightCount() const { return static_cast<int32_t>(entries_.size()); }
    uint64_t* getDirtyMaskWord() { return &dirty_; }
    // Follows the weights in the morph block and blends now every buffer
    // marked dirty that is drawn from the mesh's own vertex buffer (the
    // driver's storage is blended when it is registered or drawn).
    void blendDirtyBuffers();
    // The blended attributes of buffer i (position, and normal when the base
    // has normals); 0 when the base buffer's positions cannot be read.
    uint32_t getBlendedAttributes(uint32_t i) const {
        return i < states_.size() ? states_[i].outputMask : 0;
    }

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
    uint32_t getMeshKind() const override { return 1; }
    // blendDirtyBuffers().
    void update() override;
    uint32_t beginBuffer(uint32_t phase, video::IVideoDriver* driver, uint32_t buffer) override;
    void endBuffer(video::IVideoDriver* driver, uint32_t buffer) override;
    void prepareBuffers(video::IVideoDriver* driver, bool sharesProcessBuffer,
                        const SBufferCreationParams& vertexParams,
                        const SBufferCreationParams& indexParams) override;
    const SMeshData* getMeshData() const override;
    void* cast(core::STypeId id) override;

protected:
    ~CColladaMorphingMesh() override;

private:
    struct SEntry {
        Ref<IColladaMesh> mesh;
        float weight = 0.0f;
        // The block's weight slot as last seen: a new value there (written
        // through the target address) replaces the weight.
        float seen = 0.0f;
    };
    struct SBufferState {
        Ref<scene::CMeshBuffer> output;
        // The driver's storage object for the blended streams: made by the
        // driver when the process buffer is not shared, else whatever the
        // driver hands back when storage is prepared.
        std::unique_ptr<video::CVertexStreamsCache> binding;
        // Drawn only when the driver lends nothing.
        Ref<video::IBuffer> ownVertices;
        Ref<video::CMaterial> material;
        Ref<video::CMaterialVertexAttributeMap> attributeMap;
        // Attributes blended into the output (position, normal).
        uint32_t outputMask = 0;
        // Attributes of storage lent for the draw in progress (0: none).
        uint32_t lentMask = 0;
    };

    void acquireMorph(CColladaDatabase& db, const uint8_t* controllerRecord);
    void buildTargets(CColladaDatabase& db, video::IVideoDriver* driver, CRootSceneNode* root);
    void setUpOutput(uint32_t i);
    void attachOwnVertices(SBufferState& state);
    uint32_t neededAttributes(const SBufferState& state) const;
    void followWeights();
    void clearDirty(uint32_t i);
    // Blends the attributes of `mask` into the storage the output streams
    // point at; `keep` maps it without discarding what it holds.
    void blendBuffer(uint32_t i, uint32_t mask, bool keep);

    SOnDemandBlock* block_ = nullptr;
    CMorphView view_;
    Ref<IColladaMesh> base_;
    std::vector<SEntry> entries_;
    std::vector<SBufferState> states_;
    video::IVideoDriver* driver_ = nullptr;
    uint64_t dirty_ = ~uint64_t(0);
};

}  // namespace vertix::collada
