// Modular skinned meshes: one skinned character assembled from exchangeable
// parts. The instance record lists module slots; each module offers variants
// (skin controllers with their bound materials) and shows at most one of
// them. Variants are built through a forwarding factory that asks for static
// buffers and process-buffer sharing, whatever the database's factory says
// otherwise.
//
// The mesh's buffers are those of the shown variants, module by module. Each
// variant skins its own buffers; merging them into combined buffers is done
// by the combined-buffer helpers below (grouping under a joint budget, the
// joint-index rebasing and the process-wide cache of shared combined
// buffers).
//
// Every count and offset of the records is checked against the image: a
// damaged module reads as one without variants.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vertix/collada/collada_forwarding_factory.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_skinned_mesh.h"

namespace vertix::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace vertix::io

namespace vertix::collada {

// The modular instance record (a node instance of kind 13).
constexpr uint32_t kModularModuleCount = 0;
constexpr uint32_t kModularModules = 4;  // rel to the module records
constexpr uint32_t kModularExtraSlots = 8;
constexpr uint32_t kModularLayer = 16;
constexpr uint32_t kModularRecordSize = 20;
// A module record.
constexpr uint32_t kModuleName = 0;
constexpr uint32_t kModuleShown = 8;
constexpr uint32_t kModuleVariantCount = 16;
constexpr uint32_t kModuleVariants = 20;  // rel to the variant slots
constexpr uint32_t kModuleRecordSize = 24;
// A variant slot: rel to the variant's controller instance, 4 unread bytes.
constexpr uint32_t kModuleVariantSlotSize = 8;
// The part of a controller instance the variant construction reads.
constexpr uint32_t kModuleControllerInstanceSize = 36;

// The factory variants are built with: static buffers (usage 9) for every
// vertex and index buffer, processor-skinning output without a binding, and
// process-buffer sharing; everything else is the database factory's.
class CModuleFactory : public CForwardingColladaFactory {
public:
    explicit CModuleFactory(CColladaFactory* wrapped) : CForwardingColladaFactory(wrapped) {}

    using CForwardingColladaFactory::getIndexBufferParams;
    using CForwardingColladaFactory::getVertexBufferParams;
    using CForwardingColladaFactory::isSharingProcessBuffer;

    SBufferCreationParams getVertexBufferParams(CColladaDatabase& db,
                                                const SGeometryRecord* geometry) override;
    SBufferCreationParams getIndexBufferParams(CColladaDatabase& db,
                                               const SGeometryRecord* geometry) override;
    SBufferCreationParams getVertexBufferParams(CColladaDatabase& db,
                                                const SControllerRecord* controller) override;
    SBufferCreationParams getVertexBufferParams(CColladaDatabase& db,
                                                const SModularMeshData* modularMesh) override;
    bool isSharingProcessBuffer(CColladaDatabase& db, const SGeometryRecord* geometry) override;
    bool isSharingProcessBuffer(CColladaDatabase& db, const SControllerRecord* controller) override;
    bool isSharingProcessBuffer(CColladaDatabase& db, const SModularMeshData* modularMesh) override;
};

// ---- combined buffers

// Joint indices are bytes: one group never addresses more joints than this.
constexpr uint32_t kModularMaxGroupJoints = 256;

// One buffer of a shown variant, as grouping sees it.
struct SModularMemberInfo {
    uint32_t slot = 0;
    uint32_t buffer = 0;
    video::CMaterial* material = nullptr;
    // Joints the buffer's vertices index.
    uint32_t jointCount = 0;
    bool processorSkinned = true;
    // The joint-matrix array size of the material's skinning shader (~0u:
    // no limit).
    uint32_t jointBudget = ~0u;
};

struct SModularGroup {
    // (module slot, buffer of that module's mesh), in order.
    std::vector<std::pair<uint32_t, uint32_t>> members;
    video::CMaterial* material = nullptr;
    uint32_t jointBudget = ~0u;
    uint32_t usedJoints = 0;
    // Bit 0: skinned on the processor; bit 1: skinned in the shader within
    // a joint budget.
    uint32_t flags = 0;
};

// Groups buffers with compatible materials while their joints fit both the
// budget and the one-byte joint index; with `mergeAll` clear only
// processor-skinned buffers are merged.
std::vector<SModularGroup> groupModularBuffers(const std::vector<SModularMemberInfo>& members,
                                               bool mergeAll);

// Adds `base` to `count` vertices' four joint-index bytes (at `stride`
// bytes). False, and nothing written, when an index would pass 255: the
// member does not fit this group's palette.
bool rebaseJointIndices(uint8_t* indices, uint32_t count, uint32_t stride, uint32_t base);

// The folded string hash the cache key keeps per shown variant (low 32 bits).
uint32_t modularNameHash(const char* name);

struct SCombinedBufferKey {
    uint64_t identity = 0;
    std::vector<uint32_t> attributeMasks;
    std::vector<uint32_t> nameHashes;

    bool empty() const { return identity == 0 && attributeMasks.empty() && nameHashes.empty(); }
    bool operator==(const SCombinedBufferKey& other) const = default;
};
std::size_t hash_value(const SCombinedBufferKey& key);

// The process-wide cache of combined buffers: one entry per key, alive while
// any mesh holds the key.
class CModularBufferCache {
public:
    static CModularBufferCache& instance();

    // The entry's buffers, one more use; null on a miss.
    Ref<IRefCounted> acquire(const SCombinedBufferKey& key);
    // Inserts with use count 1; an existing entry gets one more use and
    // keeps its buffers (answered).
    Ref<IRefCounted> insert(const SCombinedBufferKey& key, const Ref<IRefCounted>& buffers);
    // One use fewer; the last use erases the entry.
    void release(const SCombinedBufferKey& key);
    uint32_t getUseCount(const SCombinedBufferKey& key) const;
    // Serialises building of combined buffers.
    std::mutex& buildLock() { return buildLock_; }

private:
    struct SEntry;
    CModularBufferCache();
    ~CModularBufferCache();
    struct SImpl;
    SImpl* impl_;
    std::mutex buildLock_;
};

// ---- the mesh

class CColladaModularSkinnedMesh : public ISkinnedMesh {
public:
    // Reads the instance record and shows each module's default variant.
    CColladaModularSkinnedMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                               const uint8_t* instanceRecord, CRootSceneNode* root,
                               bool sharesProcessBuffer, const SBufferCreationParams& outputUsage);

    uint32_t getModuleCount() const;
    // Null past the module records.
    const char* getModuleName(uint32_t module) const;
    int32_t getVariantCount(uint32_t module) const;
    const char* getVariantName(uint32_t module, uint32_t variant) const;
    int32_t getSelectedVariant(uint32_t module) const;
    int32_t findVariant(uint32_t module, const char* name) const;
    // -1 hides the module. A variant that cannot be built leaves it empty.
    void selectVariant(uint32_t module, int32_t variant, bool rebuildNow);
    // The shown variant's mesh (null when none).
    ISkinnedMesh* getVariantMesh(uint32_t module) const;
    // What the factory chose for the skinned output.
    const SBufferCreationParams& getOutputUsage() const { return outputUsage_; }
    bool sharesProcessBuffer() const { return sharesProcessBuffer_; }
    // Whether buffers of the shown parts with the same material and the same
    // vertex layout are drawn as one combined buffer (on by default); takes
    // effect at the next rebuild.
    void setMergeBuffers(bool merge);
    bool getMergeBuffers() const { return merge_; }
    // The cache key of the combined index data this mesh holds (empty when
    // nothing is combined).
    const SCombinedBufferKey& getCombinedBufferKey() const { return key_; }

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
    uint32_t getMeshKind() const override { return 3; }
    void onAnimate(float timeMs) override;
    void update() override;
    uint32_t beginBuffer(uint32_t phase, video::IVideoDriver* driver, uint32_t buffer) override;
    void endBuffer(video::IVideoDriver* driver, uint32_t buffer) override;
    void prepareBuffers(video::IVideoDriver*, bool, const SBufferCreationParams&,
                        const SBufferCreationParams&) override {}
    void setWorldTransform(video::IVideoDriver* driver, const core::matrix4& matrix,
                           const core::aabbox3df& box) override;
    const SMeshData* getMeshData() const override { return nullptr; }
    void* cast(core::STypeId id) override;

    // ---- skinned mesh
    core::matrix4 getRenderTransform(const core::matrix4& nodeMatrix) override;
    void setRootNode(CRootSceneNode* root, uint32_t flags) override;

protected:
    ~CColladaModularSkinnedMesh() override;

private:
    struct SModuleSlot {
        int32_t selected = -1;
        Ref<ISkinnedMesh> mesh;
    };

    // One drawn buffer: a part's own buffer (one member, no combined
    // buffer) or several parts' buffers side by side in a combined one.
    struct SDrawGroup {
        std::vector<std::pair<uint32_t, uint32_t>> members;
        Ref<scene::CMeshBuffer> combined;
        Ref<video::CMaterial> material;
        Ref<video::CMaterialVertexAttributeMap> attributeMap;
        // First vertex of each member in the combined vertex data.
        std::vector<uint32_t> vertexBase;
    };
    struct SCombinedIndices;

    const uint8_t* moduleRecord(uint32_t module) const;
    const uint8_t* variantInstance(uint32_t module, uint32_t variant) const;
    void rebuild();
    // (slot, buffer) of mesh buffer i; false past the buffers.
    bool locate(uint32_t i, uint32_t& slot, uint32_t& buffer) const;
    void releaseCombined();
    // The combined buffers of the groups with several members, index data
    // from the cache or built and cached.
    void combineGroups();
    // Copies the parts' skinned vertices into the combined vertex data;
    // with `all` the static joint data too, rebased onto one palette.
    void refreshCombined(bool all);

    CColladaDatabase* db_;
    video::IVideoDriver* driver_;
    CRootSceneNode* root_;
    const uint8_t* record_;
    uint32_t recordCount_ = 0;
    std::vector<SModuleSlot> slots_;
    SBufferCreationParams outputUsage_;
    bool sharesProcessBuffer_ = false;
    bool rebuildNeeded_ = true;
    bool merge_ = true;
    std::vector<SDrawGroup> groups_;
    SCombinedBufferKey key_;
    mutable core::aabbox3df box_;
};

// The node that shows a modular skinned mesh; each module is an enumeration
// attribute named after it (the variants' names, then "not used (-1)").
class CModularSkinnedMeshSceneNode : public CSkinnedMeshSceneNode {
public:
    explicit CModularSkinnedMeshSceneNode(CColladaModularSkinnedMesh* mesh);

    uint32_t getType() const override { return kTypeColladaModularSkinnedMesh; }
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    void* getObjectOfType(core::STypeId id) override;

    CColladaModularSkinnedMesh* getModularMesh() const { return modular_.get(); }

protected:
    ~CModularSkinnedMeshSceneNode() override;

private:
    Ref<CColladaModularSkinnedMesh> modular_;
};

}  // namespace vertix::collada
