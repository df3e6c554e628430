// Modular skinned meshes: one skinned character assembled from exchangeable
// parts. The instance record lists module slots; each module offers variants
// (skin controllers with their bound materials) and shows at most one of
// them. Variants are built through a forwarding factory that asks for static
// buffers and process-buffer sharing, whatever the database's factory says
// otherwise.
//
// The buffers of the shown variants are regrouped into as few draws as the
// materials and joint budgets allow. A group skinned on the processor draws
// one combined buffer whose positions and directions every member skins
// into, each into its own vertex range; a group skinned in the shader draws
// one combined buffer of the members' bind-pose vertices whose joint indices
// address one shared joint palette (each member's joints after those of the
// members before it, within the shader's joint array). The static part of
// the combined data (vertex layout, indices) is shared between every mesh
// showing the same parts of the same file through a process-wide cache.
//
// Every count and offset of the records is checked against the image: a
// damaged module reads as one without variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vertix/collada/collada_forwarding_factory.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_skinned_mesh.h"
#include "vertix/video/vertex_streams.h"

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

// Group flag bits.
constexpr uint32_t kModularGroupProcessor = 1u << 0;
constexpr uint32_t kModularGroupShader = 1u << 1;

// Attributes a processor-skinned group keeps static (everything but the
// position, the normal and the tangent and binormal sets).
constexpr uint32_t kModularProcessorStatics = 0xFC037FFEu;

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
    // False: the buffer cannot stand beside others (no material, or index
    // or vertex data the processor cannot read) and is drawn on its own.
    bool mergeable = true;
};

struct SModularGroup {
    // (module slot, buffer of that module's mesh), in order.
    std::vector<std::pair<uint32_t, uint32_t>> members;
    video::CMaterial* material = nullptr;
    uint32_t jointBudget = ~0u;
    uint32_t usedJoints = 0;
    // kModularGroupProcessor / kModularGroupShader; 0: one member drawn
    // from its own buffer.
    uint32_t flags = 0;
};

// Whether two materials can draw one combined buffer.
using ModularMaterialMatch = bool (*)(video::CMaterial* a, video::CMaterial* b);
// The same material, or materials whose draws batch (joint matrices and
// weight masks aside).
bool modularMaterialsMatch(video::CMaterial* a, video::CMaterial* b);

// Groups buffers: a processor-skinned buffer joins the first processor group
// of a matching material; with `mergeAll` a shader-skinned buffer joins the
// first shader group of a matching material whose joint budget (and the
// one-byte joint index) still holds its joints. Everything else starts a
// group of its own. Without `match` materials match when they are the same.
std::vector<SModularGroup> groupModularBuffers(const std::vector<SModularMemberInfo>& members,
                                               bool mergeAll, ModularMaterialMatch match = nullptr);

// Adds `base` to `count` vertices' four joint-index bytes (at `stride`
// bytes). False, and nothing written, when an index would pass 255: the
// member does not fit this group's palette.
bool rebaseJointIndices(uint8_t* indices, uint32_t count, uint32_t stride, uint32_t base);

// The folded string hash the cache key keeps per shown variant (low 32 bits).
uint32_t modularNameHash(const char* name);

// The attribute sets of one group: R what the material's passes read, A
// what of it the members have, S what is stored once in the combined static
// vertex buffer, D what is not (skinned output, or attributes no member
// has: streams without a buffer).
struct SModularGroupMasks {
    uint32_t required = 0;
    uint32_t available = 0;
    uint32_t statics = 0;
    uint32_t dynamics = 0;
};
SModularGroupMasks modularGroupMasks(uint32_t required, uint32_t groupMask, bool processor);

// The component type a combined buffer stores an attribute with.
uint8_t modularAttributeType(uint32_t attribute);

// The interleaved layout of a group's static attributes: in attribute order,
// each with its combined type and the largest component count any member
// has for it, aligned to the larger of 4 and its component size; the stride
// is aligned to the largest alignment used.
struct SModularAttributeSlot {
    uint8_t attribute = 0;
    uint8_t type = 0;
    uint8_t count = 0;
    uint32_t offset = 0;
};
struct SModularStaticLayout {
    std::vector<SModularAttributeSlot> slots;
    uint32_t stride = 0;
};
SModularStaticLayout layoutModularStatics(uint32_t statics,
                                          const std::vector<const video::CVertexStreams*>& members);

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

// Takes the build lock. On the main thread it keeps running queued graphics
// tasks between tries, so that a loader thread holding the lock while it
// waits for one of them can finish.
std::unique_lock<std::mutex> lockModularBuild(std::mutex& lock);

// ---- the mesh

class CColladaModularSkinnedMesh : public ISkinnedMesh {
public:
    // Mesh flag bits (bits 0 to 8 are the skinned mesh's).
    // No output storage of its own: processor groups skin into storage the
    // driver lends for each draw.
    static constexpr uint32_t kSharesProcessBuffer = 1u << 9;
    // Some group is skinned on the processor.
    static constexpr uint32_t kProcessorGroups = 1u << 10;
    // Some processor group has output storage of its own.
    static constexpr uint32_t kOwnOutput = 1u << 11;
    // Shader-skinned buffers are merged too.
    static constexpr uint32_t kMergeAll = 1u << 12;
    // Some member is merged by copying its vertices into a combined buffer.
    static constexpr uint32_t kMergedByCopy = 1u << 14;
    static constexpr uint32_t kRebuildNeeded = 1u << 15;
    static constexpr uint32_t kBoxOutOfDate = 1u << 16;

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
    bool sharesProcessBuffer() const { return (flags_ & kSharesProcessBuffer) != 0; }
    // Whether buffers of the shown parts are merged into combined buffers
    // (on by default; off draws every part's buffer on its own); takes
    // effect at the next rebuild.
    void setMergeBuffers(bool merge);
    bool getMergeBuffers() const { return (flags_ & kMergeAll) != 0; }
    // The cache key of the combined buffers this mesh holds (empty when
    // nothing is combined).
    const SCombinedBufferKey& getCombinedBufferKey() const { return key_; }

    // ---- groups
    // kModularGroup* bits of buffer g's group (0 past the groups).
    uint32_t getGroupFlags(uint32_t g) const;
    // The group's members, (module slot, buffer of the variant), in order.
    std::vector<std::pair<uint32_t, uint32_t>> getGroupMembers(uint32_t g) const;
    // Joint-matrix array size of a shader group's material (~0u: none) and
    // the palette entries its members use.
    uint32_t getGroupJointBudget(uint32_t g) const;
    uint32_t getGroupUsedJoints(uint32_t g) const;
    // First vertex and first palette entry of member m of group g.
    uint32_t getMemberVertexBase(uint32_t g, uint32_t m) const;
    uint32_t getMemberJointBase(uint32_t g, uint32_t m) const;

    // ---- warm-up
    // One material any variant of the module draws with, and the most
    // vertices and indices a buffer of that material has.
    struct SVariantMaterial {
        Ref<video::CMaterial> material;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
    };
    // Builds every variant of the module once; materials that match share
    // one entry.
    std::vector<SVariantMaterial> collectVariantMaterials(uint32_t module);
    // The module's warm-up buffer for `material` (replaces an earlier one).
    void setWarmUpBuffer(uint32_t module, video::CMaterial* material,
                         const Ref<scene::CMeshBuffer>& buffer);
    // For every module, the warm-up buffer of the material of buffer 0 of
    // the shown variant (or none); marks the mesh for a rebuild.
    void pickWarmUpBuffers();
    Ref<scene::CMeshBuffer> getWarmUpBuffer(uint32_t module) const;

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
        // The warm-up buffer of the shown variant's first material, and
        // every warm-up buffer of the module by material.
        Ref<scene::CMeshBuffer> warmUp;
        std::map<video::CMaterial*, Ref<scene::CMeshBuffer>> warmUps;
    };

    // One drawn buffer: a part's own buffer (flags 0, one member) or several
    // parts' vertices side by side in a combined buffer.
    struct SBufferGroup {
        std::vector<std::pair<uint32_t, uint32_t>> members;
        // How each member was skinned when the group was formed.
        std::vector<bool> memberProcessor;
        std::vector<uint32_t> vertexBase;
        std::vector<uint32_t> jointBase;
        Ref<video::CMaterial> material;
        Ref<video::CMaterialVertexAttributeMap> attributeMap;
        // Shared through the cache.
        Ref<video::IBuffer> staticVertices;
        Ref<video::IBuffer> indices;
        // This mesh's combined buffer (its streams are its own).
        Ref<scene::CMeshBuffer> combined;
        // Union of the members' stream masks, and what the material read
        // when the group was formed.
        uint32_t attributeMask = 0;
        uint32_t requiredMask = 0;
        // Attributes the processor writes into the output storage.
        uint32_t skinnedMask = 0;
        // The output storage of its own (processor groups, unless the
        // process buffer is shared) and where its streams lie.
        Ref<video::IBuffer> output;
        std::vector<video::SVertexStream> outputStreams;
        uint32_t jointBudget = ~0u;
        uint32_t usedJoints = 0;
        uint32_t flags = 0;
        // The output storage holds this animation step's vertices.
        bool outputCurrent = false;
        // The streams point at a buffer the driver lent for this draw.
        bool lent = false;
    };
    struct SCombinedBuffers;

    const uint8_t* moduleRecord(uint32_t module) const;
    const uint8_t* variantInstance(uint32_t module, uint32_t variant) const;
    Ref<ISkinnedMesh> buildVariant(uint32_t module, uint32_t variant) const;
    // The slot's warm-up buffer of the material, or of one that draws alike.
    static Ref<scene::CMeshBuffer> findWarmUp(const SModuleSlot& slot, video::CMaterial* material);
    void rebuild();
    void releaseCombined();
    // The combined buffers of the skinned groups, from the cache or built
    // and cached.
    void combineGroups();
    // Builds the shared buffers of one skinned group into `into`.
    void buildGroup(SBufferGroup& g, const SModularGroupMasks& masks, uint32_t vertexCount,
                    uint32_t indexCount, SCombinedBuffers& into);
    void createOutput(SBufferGroup& g);
    // Skins the group's processor members into the streams of its combined
    // buffer (own or lent storage); writes a shader group's palette.
    void skinGroup(SBufferGroup& g);
    // Whether a member's skinning or its material's inputs changed since
    // the group was formed.
    bool groupsOutOfDate() const;
    void recomputeBoundingBox() const;

    CColladaDatabase* db_;
    video::IVideoDriver* driver_;
    CRootSceneNode* root_;
    const uint8_t* record_;
    uint32_t recordCount_ = 0;
    std::vector<SModuleSlot> slots_;
    SBufferCreationParams outputUsage_;
    std::vector<SBufferGroup> groups_;
    SCombinedBufferKey key_;
    mutable core::aabbox3df box_;
};

// The node that shows a modular skinned mesh; each module is an enumeration
// attribute named after it (the variants' names, then "not used (-1)").
class CModularSkinnedMeshSceneNode : public CSkinnedMeshSceneNode {
public:
    // The render-queue item of the warm-up draw.
    static constexpr uint64_t kWarmUpItem = 0xFFFFFFFFu;

    explicit CModularSkinnedMeshSceneNode(CColladaModularSkinnedMesh* mesh);

    uint32_t getType() const override { return kTypeColladaModularSkinnedMesh; }
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    void* getObjectOfType(core::STypeId id) override;
    // The warm-up item draws the warm-up; other items the mesh's buffers.
    void render(uint64_t data) override;

    // Queues the warm-up draw once with the scene manager. Always true.
    bool registerForWarmUp();
    // Draws a zero-filled buffer of every material any variant could show,
    // so that the driver prepares them before they are needed, and hands the
    // mesh those buffers.
    void warmUp();

    CColladaModularSkinnedMesh* getModularMesh() const { return modular_.get(); }

protected:
    ~CModularSkinnedMeshSceneNode() override;

private:
    Ref<CColladaModularSkinnedMesh> modular_;
};

}  // namespace vertix::collada
