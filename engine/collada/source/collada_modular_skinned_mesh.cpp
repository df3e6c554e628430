#include "vertix/collada/collada_modular_skinned_mesh.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <boost/unordered_map.hpp>

#include "vertix/collada/collada_database.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/type_registry.h"
#include "vertix/io/attributes.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/material.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

// Static buffers everywhere for the parts: the variant keeps no copy of its
// own for the processor to overwrite.
constexpr SBufferCreationParams kModuleStaticParams{9, 0, 6};
constexpr SBufferCreationParams kModuleOutputParams{9, 2, 0};

// Texts "not used (-1)" names the empty choice of a module attribute.
constexpr const char* kModularNotUsed = "not used (-1)";

// The bytes of `count` entries of `size`, or 0 when that leaves 32 bits (a
// damaged count must not wrap into a small table).
uint32_t modularTableBytes(int32_t count, uint32_t size) {
    const uint64_t bytes = uint64_t(uint32_t(count)) * size;
    return count > 0 && bytes <= UINT32_MAX ? static_cast<uint32_t>(bytes) : 0;
}

template <typename T>
T modularField(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

}  // namespace

// ---- module factory

SBufferCreationParams CModuleFactory::getVertexBufferParams(CColladaDatabase&,
                                                            const SGeometryRecord*) {
    return kModuleStaticParams;
}

SBufferCreationParams CModuleFactory::getIndexBufferParams(CColladaDatabase&,
                                                           const SGeometryRecord*) {
    return kModuleStaticParams;
}

SBufferCreationParams CModuleFactory::getVertexBufferParams(CColladaDatabase&,
                                                            const SControllerRecord*) {
    return kModuleOutputParams;
}

SBufferCreationParams CModuleFactory::getVertexBufferParams(CColladaDatabase&,
                                                            const SModularMeshData*) {
    return kModuleOutputParams;
}

bool CModuleFactory::isSharingProcessBuffer(CColladaDatabase&, const SGeometryRecord*) {
    return true;
}

bool CModuleFactory::isSharingProcessBuffer(CColladaDatabase&, const SControllerRecord*) {
    return true;
}

bool CModuleFactory::isSharingProcessBuffer(CColladaDatabase&, const SModularMeshData*) {
    return true;
}

// ---- combined buffers

std::vector<SModularGroup> groupModularBuffers(const std::vector<SModularMemberInfo>& members,
                                               bool mergeAll) {
    std::vector<SModularGroup> groups;
    for (const SModularMemberInfo& m : members) {
        bool placed = false;
        if (mergeAll || m.processorSkinned) {
            for (SModularGroup& g : groups) {
                if (g.material != m.material) {
                    continue;
                }
                const bool processor = (g.flags & 1u) != 0;
                // 64-bit sums: a budget of ~0u means no limit, but the joint
                // indices of one group are still single bytes.
                const uint64_t used = uint64_t(g.usedJoints) + m.jointCount;
                const bool fits =
                    processor || (used <= g.jointBudget && used <= kModularMaxGroupJoints);
                if (!fits) {
                    continue;
                }
                g.members.emplace_back(m.slot, m.buffer);
                if (!processor) {
                    g.usedJoints = static_cast<uint32_t>(used);
                }
                placed = true;
                break;
            }
        }
        if (placed) {
            continue;
        }
        SModularGroup g;
        g.members.emplace_back(m.slot, m.buffer);
        g.material = m.material;
        g.flags = m.processorSkinned ? 1u : (mergeAll ? 2u : 0u);
        if ((g.flags & 2u) != 0) {
            g.jointBudget = m.jointBudget;
            g.usedJoints = m.jointCount;
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

bool rebaseJointIndices(uint8_t* indices, uint32_t count, uint32_t stride, uint32_t base) {
    if (indices == nullptr || count == 0) {
        return true;
    }
    if (base > 255 || stride < 4) {
        return false;
    }
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* index = indices + size_t(v) * stride;
        for (int k = 0; k < 4; ++k) {
            if (uint32_t(index[k]) + base > 255) {
                return false;
            }
        }
    }
    for (uint32_t v = 0; v < count; ++v) {
        uint8_t* index = indices + size_t(v) * stride;
        for (int k = 0; k < 4; ++k) {
            index[k] = static_cast<uint8_t>(index[k] + base);
        }
    }
    return true;
}

uint32_t modularNameHash(const char* name) {
    uint64_t h = 0;
    for (const char* c = name != nullptr ? name : ""; *c != '\0'; ++c) {
        h ^= (h << 6) + (h >> 2) + static_cast<uint64_t>(static_cast<unsigned char>(*c)) +
             0x9E3779B9ull;
    }
    return static_cast<uint32_t>(h);
}

std::size_t hash_value(const SCombinedBufferKey& key) {
    uint64_t h = key.identity;
    for (uint32_t v : key.attributeMasks) {
        h ^= uint64_t(v);
    }
    for (uint32_t v : key.nameHashes) {
        h ^= uint64_t(v);
    }
    return static_cast<std::size_t>(h);
}

struct CModularBufferCache::SEntry {
    Ref<IRefCounted> buffers;
    uint32_t uses = 0;
};

struct CModularBufferCache::SImpl {
    mutable std::mutex mutex;
    boost::unordered_map<SCombinedBufferKey, SEntry, boost::hash<SCombinedBufferKey>> map;
};

CModularBufferCache::CModularBufferCache() : impl_(new SImpl) {}

CModularBufferCache::~CModularBufferCache() {
    delete impl_;
}

CModularBufferCache& CModularBufferCache::instance() {
    static CModularBufferCache cache;
    return cache;
}

Ref<IRefCounted> CModularBufferCache::acquire(const SCombinedBufferKey& key) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->map.find(key);
    if (it == impl_->map.end()) {
        return nullptr;
    }
    ++it->second.uses;
    return it->second.buffers;
}

Ref<IRefCounted> CModularBufferCache::insert(const SCombinedBufferKey& key,
                                             const Ref<IRefCounted>& buffers) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    SEntry& entry = impl_->map[key];
    if (entry.uses == 0) {
        entry.buffers = buffers;
    }
    ++entry.uses;
    return entry.buffers;
}

void CModularBufferCache::release(const SCombinedBufferKey& key) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->map.find(key);
    if (it != impl_->map.end() && --it->second.uses == 0) {
        impl_->map.erase(it);
    }
}

uint32_t CModularBufferCache::getUseCount(const SCombinedBufferKey& key) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->map.find(key);
    return it != impl_->map.end() ? it->second.uses : 0;
}

// ---- the mesh

CColladaModularSkinnedMesh::CColladaModularSkinnedMesh(
    CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* instanceRecord,
    CRootSceneNode* root, bool sharesProcessBuffer, const SBufferCreationParams& outputUsage)
    : ISkinnedMesh(SGeometrySource{}),
      db_(new CColladaDatabase(db)),
      driver_(driver),
      root_(root),
      // Scene construction has checked that the record's bytes lie in the
      // image; what they point at is checked here.
      record_(instanceRecord),
      outputUsage_(outputUsage),
      sharesProcessBuffer_(sharesProcessBuffer) {
    if (record_ == nullptr) {
        return;
    }
    const int32_t count = modularField<int32_t>(record_ + kModularModuleCount);
    const uint32_t extra = modularField<uint32_t>(record_ + kModularExtraSlots);
    const uint32_t bytes = modularTableBytes(count, kModuleRecordSize);
    if (bytes != 0 && db_->resolve(record_ + kModularModules, bytes) != nullptr) {
        recordCount_ = uint32_t(count);
    }
    // Empty slots past the records cost a pointer each; a damaged count
    // must not allocate the memory's worth.
    slots_.resize(recordCount_ + (extra <= 256 ? extra : 0));
    for (uint32_t i = 0; i < recordCount_; ++i) {
        const char* shown = db_->getText(moduleRecord(i) + kModuleShown);
        selectVariant(i, shown != nullptr ? findVariant(i, shown) : -1, false);
    }
    rebuild();
}

CColladaModularSkinnedMesh::~CColladaModularSkinnedMesh() {
    releaseCombined();
    groups_.clear();
    slots_.clear();
    delete db_;
}

const uint8_t* CColladaModularSkinnedMesh::moduleRecord(uint32_t module) const {
    if (module >= recordCount_) {
        return nullptr;
    }
    const uint8_t* first =
        db_->resolve(record_ + kModularModules, recordCount_ * kModuleRecordSize);
    return first != nullptr ? first + size_t(module) * kModuleRecordSize : nullptr;
}

const uint8_t* CColladaModularSkinnedMesh::variantInstance(uint32_t module,
                                                           uint32_t variant) const {
    const uint8_t* m = moduleRecord(module);
    const int32_t count = getVariantCount(module);
    if (m == nullptr || variant >= uint32_t(count)) {
        return nullptr;
    }
    const uint8_t* slots =
        db_->resolve(m + kModuleVariants, uint32_t(count) * kModuleVariantSlotSize);
    if (slots == nullptr) {
        return nullptr;
    }
    return db_->resolve(slots + size_t(variant) * kModuleVariantSlotSize,
                        kModuleControllerInstanceSize);
}

uint32_t CColladaModularSkinnedMesh::getModuleCount() const {
    return recordCount_;
}

const char* CColladaModularSkinnedMesh::getModuleName(uint32_t module) const {
    const uint8_t* m = moduleRecord(module);
    return m != nullptr ? db_->getText(m + kModuleName) : nullptr;
}

int32_t CColladaModularSkinnedMesh::getVariantCount(uint32_t module) const {
    const uint8_t* m = moduleRecord(module);
    if (m == nullptr) {
        return -1;
    }
    const int32_t count = modularField<int32_t>(m + kModuleVariantCount);
    // A count whose slots leave the image reads as no variants.
    const uint32_t bytes = modularTableBytes(count, kModuleVariantSlotSize);
    if (bytes == 0 || db_->resolve(m + kModuleVariants, bytes) == nullptr) {
        return 0;
    }
    return count;
}

const char* CColladaModularSkinnedMesh::getVariantName(uint32_t module, uint32_t variant) const {
    const uint8_t* instance = variantInstance(module, variant);
    if (instance == nullptr) {
        return nullptr;
    }
    const char* url = db_->getText(instance + kInstanceUrl);
    return url != nullptr && url[0] == '#' ? url + 1 : url;
}

int32_t CColladaModularSkinnedMesh::getSelectedVariant(uint32_t module) const {
    return module < recordCount_ ? slots_[module].selected : -1;
}

int32_t CColladaModularSkinnedMesh::findVariant(uint32_t module, const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    const int32_t count = getVariantCount(module);
    for (int32_t j = 0; j < count; ++j) {
        const char* variant = getVariantName(module, uint32_t(j));
        if (variant != nullptr && std::strcmp(variant, name) == 0) {
            return j;
        }
    }
    return -1;
}

ISkinnedMesh* CColladaModularSkinnedMesh::getVariantMesh(uint32_t module) const {
    return module < slots_.size() ? slots_[module].mesh.get() : nullptr;
}

void CColladaModularSkinnedMesh::selectVariant(uint32_t module, int32_t variant, bool rebuildNow) {
    if (module >= recordCount_ || variant == slots_[module].selected) {
        return;
    }
    SModuleSlot& slot = slots_[module];
    slot.mesh = nullptr;
    slot.selected = -1;
    const uint8_t* instance = variant >= 0 ? variantInstance(module, uint32_t(variant)) : nullptr;
    if (instance != nullptr) {
        // The part is built through a view whose factory asks for static
        // buffers; every other decision stays the database's factory's.
        CModuleFactory factory(db_->getFactory());
        CColladaDatabase view = CColladaDatabase::view(db_->getFile(), &factory);
        Ref<scene::IMesh> mesh = constructControllerInstance(view, driver_, instance, root_);
        static const core::STypeId skinned = core::registerTypeName("collada::ISkinnedMesh");
        auto* skin = mesh != nullptr ? static_cast<ISkinnedMesh*>(mesh->cast(skinned)) : nullptr;
        if (skin != nullptr) {
            slot.mesh = Ref<ISkinnedMesh>(skin);
            slot.selected = variant;
        }
    }
    rebuildNeeded_ = true;
    if (rebuildNow) {
        rebuild();
    }
}

namespace {

// The distinct vertex buffers of a buffer's streams, in stream order, with
// their strides; `which` gets each stream's entry (255 for an empty one).
struct SModularVertexBuffers {
    std::vector<video::IBuffer*> buffers;
    std::vector<uint32_t> strides;
    std::vector<uint8_t> which;
};

SModularVertexBuffers modularVertexBuffers(const video::CVertexStreams& streams) {
    SModularVertexBuffers out;
    for (const video::SVertexStream& s : streams) {
        uint8_t index = 255;
        if (s.buffer != nullptr) {
            for (size_t k = 0; k < out.buffers.size(); ++k) {
                if (out.buffers[k] == s.buffer.get()) {
                    index = static_cast<uint8_t>(k);
                }
            }
            if (index == 255) {
                index = static_cast<uint8_t>(out.buffers.size());
                out.buffers.push_back(s.buffer.get());
                out.strides.push_back(s.stride);
            }
        }
        out.which.push_back(index);
    }
    return out;
}

// Vertices of a buffer whose every stream is interleaved in a vertex buffer
// with client data, all buffers holding the same number of whole vertices;
// 0 when it cannot be copied.
uint32_t modularVertexCount(const scene::CMeshBuffer& b) {
    const SModularVertexBuffers v = modularVertexBuffers(*b.streams);
    uint32_t count = 0;
    for (size_t k = 0; k < v.buffers.size(); ++k) {
        if (v.strides[k] == 0 || v.buffers[k]->getClientData() == nullptr ||
            v.buffers[k]->getSize() % v.strides[k] != 0) {
            return 0;
        }
        const uint32_t n = v.buffers[k]->getSize() / v.strides[k];
        if (k > 0 && n != count) {
            return 0;
        }
        count = n;
    }
    for (const video::SVertexStream& s : *b.streams) {
        if (s.buffer != nullptr && s.offset >= s.stride) {
            return 0;
        }
    }
    return count;
}

// A part buffer whose output can be copied into combined vertex data: a
// triangle list over interleaved vertex buffers with client data, and index
// data the processor can read.
bool modularCopyable(const scene::CMeshBuffer& b) {
    if (b.primitiveType != video::EPT_TRIANGLES || b.streams == nullptr ||
        b.indexBuffer == nullptr || b.indexBuffer->getClientData() == nullptr ||
        (b.indexType != video::EIT_16BIT && b.indexType != video::EIT_32BIT)) {
        return false;
    }
    const uint64_t indexEnd =
        (uint64_t(b.indexOffset) + b.indexCount) * video::getIndexTypeSize(b.indexType);
    if (indexEnd > b.indexBuffer->getSize()) {
        return false;
    }
    const uint32_t vertices = modularVertexCount(b);
    if (vertices == 0) {
        return false;
    }
    // Every index must name one of the buffer's vertices.
    const auto* data = static_cast<const uint8_t*>(b.indexBuffer->getClientData());
    for (uint32_t i = 0; i < b.indexCount; ++i) {
        uint32_t index = 0;
        if (b.indexType == video::EIT_16BIT) {
            uint16_t v;
            std::memcpy(&v, data + (size_t(b.indexOffset) + i) * 2, 2);
            index = v;
        } else {
            std::memcpy(&index, data + (size_t(b.indexOffset) + i) * 4, 4);
        }
        if (index >= vertices) {
            return false;
        }
    }
    return true;
}

bool modularSameLayout(const video::CVertexStreams& a, const video::CVertexStreams& b) {
    if (a.getAttributeMask() != b.getAttributeMask() || a.getStreamCount() != b.getStreamCount()) {
        return false;
    }
    for (uint32_t i = 0; i < a.getStreamCount(); ++i) {
        const video::SVertexStream& x = a.getStream(i);
        const video::SVertexStream& y = b.getStream(i);
        if ((x.buffer == nullptr) != (y.buffer == nullptr) || x.offset != y.offset ||
            x.attribute != y.attribute || x.type != y.type || x.count != y.count ||
            x.stride != y.stride) {
            return false;
        }
    }
    return modularVertexBuffers(a).which == modularVertexBuffers(b).which;
}

}  // namespace

// The index data of every combined group, shared through the cache by the
// meshes showing the same parts of the same file.
struct CColladaModularSkinnedMesh::SCombinedIndices : IRefCounted {
    std::vector<Ref<video::IBuffer>> buffers;
    std::vector<uint32_t> counts;
    std::vector<uint16_t> types;
};

void CColladaModularSkinnedMesh::setMergeBuffers(bool merge) {
    if (merge != merge_) {
        merge_ = merge;
        rebuildNeeded_ = true;
    }
}

void CColladaModularSkinnedMesh::releaseCombined() {
    if (!key_.empty()) {
        CModularBufferCache::instance().release(key_);
        key_ = SCombinedBufferKey();
    }
}

void CColladaModularSkinnedMesh::rebuild() {
    rebuildNeeded_ = false;
    releaseCombined();
    groups_.clear();
    std::vector<SModularMemberInfo> members;
    for (uint32_t u = 0; u < slots_.size(); ++u) {
        ISkinnedMesh* mesh = slots_[u].mesh.get();
        if (mesh == nullptr) {
            continue;
        }
        // Only parts skinned into world space on the processor have vertex
        // data that can stand beside another part's.
        const bool worldSpace = (mesh->getSkinFlags() & kWorldSpace) != 0;
        for (uint32_t j = 0; j < mesh->getBufferCount(); ++j) {
            SModularMemberInfo m;
            m.slot = u;
            m.buffer = j;
            m.material = mesh->getMaterial(j).get();
            Ref<scene::CMeshBuffer> b = mesh->getBuffer(j);
            m.processorSkinned = merge_ && worldSpace && b != nullptr && m.material != nullptr &&
                                 modularCopyable(*b);
            members.push_back(m);
        }
    }
    for (SModularGroup& g : groupModularBuffers(members, false)) {
        // Members must share the first one's vertex layout; the others are
        // drawn on their own.
        SDrawGroup first;
        for (const auto& member : g.members) {
            if (!first.members.empty()) {
                const auto& lead = first.members.front();
                Ref<scene::CMeshBuffer> a = slots_[lead.first].mesh->getBuffer(lead.second);
                Ref<scene::CMeshBuffer> b = slots_[member.first].mesh->getBuffer(member.second);
                if (!modularSameLayout(*a->streams, *b->streams)) {
                    SDrawGroup own;
                    own.members.push_back(member);
                    groups_.push_back(std::move(own));
                    continue;
                }
            }
            first.members.push_back(member);
        }
        groups_.push_back(std::move(first));
    }
    combineGroups();
    box_ = core::aabbox3df();
    bool first = true;
    for (const SModuleSlot& slot : slots_) {
        if (slot.mesh == nullptr) {
            continue;
        }
        const core::aabbox3df& box = slot.mesh->getBoundingBox();
        if (box.isEmpty()) {
            continue;
        }
        if (first) {
            box_ = box;
            first = false;
        } else {
            box_.addInternalBox(box);
        }
    }
}

void CColladaModularSkinnedMesh::combineGroups() {
    SCombinedBufferKey key;
    key.identity = reinterpret_cast<uintptr_t>(db_->getFile());
    for (SDrawGroup& g : groups_) {
        if (g.members.size() < 2) {
            continue;
        }
        const auto& lead = g.members.front();
        key.attributeMasks.push_back(
            slots_[lead.first].mesh->getBuffer(lead.second)->streams->getAttributeMask());
    }
    if (key.attributeMasks.empty()) {
        return;
    }
    for (uint32_t u = 0; u < slots_.size(); ++u) {
        if (slots_[u].mesh != nullptr) {
            key.nameHashes.push_back(
                modularNameHash(getVariantName(u, uint32_t(slots_[u].selected))));
        }
    }
    CModularBufferCache& cache = CModularBufferCache::instance();
    std::lock_guard<std::mutex> building(cache.buildLock());
    Ref<IRefCounted> shared = cache.acquire(key);
    auto* indices = static_cast<SCombinedIndices*>(shared.get());
    const bool build = indices == nullptr;
    Ref<SCombinedIndices> built;
    if (build) {
        built = Ref<SCombinedIndices>(new SCombinedIndices);
        indices = built.get();
    }
    uint32_t combinedIndex = 0;
    for (SDrawGroup& g : groups_) {
        const auto& lead = g.members.front();
        ISkinnedMesh* leadMesh = slots_[lead.first].mesh.get();
        g.material = leadMesh->getMaterial(lead.second);
        g.attributeMap = leadMesh->getVertexAttributeMap(lead.second);
        if (g.members.size() < 2) {
            continue;
        }
        Ref<scene::CMeshBuffer> leadBuffer = leadMesh->getBuffer(lead.second);
        // Member vertices side by side, each member's whole vertex range.
        uint64_t vertexCount = 0;
        uint64_t indexCount = 0;
        for (const auto& m : g.members) {
            Ref<scene::CMeshBuffer> b = slots_[m.first].mesh->getBuffer(m.second);
            g.vertexBase.push_back(static_cast<uint32_t>(vertexCount));
            vertexCount += modularVertexCount(*b);
            indexCount += b->indexCount;
        }
        const SModularVertexBuffers leadLayout = modularVertexBuffers(*leadBuffer->streams);
        uint64_t largestStride = 0;
        for (uint32_t stride : leadLayout.strides) {
            largestStride = std::max<uint64_t>(largestStride, stride);
        }
        if (vertexCount * largestStride > UINT32_MAX || indexCount * 4 > UINT32_MAX) {
            g.vertexBase.clear();
            continue;
        }
        if (build) {
            const uint16_t type = vertexCount <= 0x10000 ? video::EIT_16BIT : video::EIT_32BIT;
            const uint32_t size = static_cast<uint32_t>(indexCount) * video::getIndexTypeSize(type);
            auto* data = new uint8_t[size == 0 ? 1 : size];
            uint32_t written = 0;
            for (size_t k = 0; k < g.members.size(); ++k) {
                Ref<scene::CMeshBuffer> b =
                    slots_[g.members[k].first].mesh->getBuffer(g.members[k].second);
                const uint32_t base = g.vertexBase[k];
                const auto* source = static_cast<const uint8_t*>(b->indexBuffer->getClientData());
                for (uint32_t i = 0; i < b->indexCount; ++i) {
                    uint32_t index = 0;
                    if (b->indexType == video::EIT_16BIT) {
                        uint16_t v;
                        std::memcpy(&v, source + (size_t(b->indexOffset) + i) * 2, 2);
                        index = v;
                    } else {
                        std::memcpy(&index, source + (size_t(b->indexOffset) + i) * 4, 4);
                    }
                    index += base;
                    if (type == video::EIT_16BIT) {
                        const auto v = static_cast<uint16_t>(index);
                        std::memcpy(data + size_t(written) * 2, &v, 2);
                    } else {
                        std::memcpy(data + size_t(written) * 4, &index, 4);
                    }
                    ++written;
                }
            }
            video::IBuffer::SDescription d;
            d.type = video::EBT_INDEX;
            d.usage = video::EBU_STATIC_DRAW;
            d.size = size;
            d.clientData = data;
            d.ownsData = true;
            indices->buffers.push_back(driver_->createBuffer(d));
            indices->counts.push_back(written);
            indices->types.push_back(type);
        }
        if (combinedIndex >= indices->buffers.size() ||
            indices->buffers[combinedIndex] == nullptr) {
            g.vertexBase.clear();
            ++combinedIndex;
            continue;
        }
        // The vertex data is this mesh's own: each character skins its parts
        // into it. One combined buffer per vertex buffer of the layout.
        std::vector<Ref<video::IBuffer>> combinedVertices;
        for (size_t k = 0; k < leadLayout.buffers.size(); ++k) {
            const uint64_t bytes = vertexCount * leadLayout.strides[k];
            video::IBuffer::SDescription d;
            d.type = video::EBT_VERTEX;
            d.usage = leadLayout.buffers[k]->getUsage();
            d.size = static_cast<uint32_t>(bytes);
            d.clientData = new uint8_t[bytes == 0 ? 1 : bytes]();
            d.ownsData = true;
            combinedVertices.push_back(driver_->createBuffer(d));
        }
        Ref<video::CVertexStreams> streams = leadBuffer->streams->clone();
        for (uint32_t i = 0; i < streams->getStreamCount(); ++i) {
            if (leadLayout.which[i] != 255) {
                streams->getStream(i).buffer = combinedVertices[leadLayout.which[i]];
            }
        }
        streams->setVertexCount(static_cast<uint32_t>(vertexCount));
        auto combined = Ref<scene::CMeshBuffer>(new scene::CMeshBuffer);
        combined->streams = streams;
        combined->indexBuffer = indices->buffers[combinedIndex];
        combined->indexType = indices->types[combinedIndex];
        combined->indexCount = indices->counts[combinedIndex];
        combined->vertexOffset = 0;
        combined->vertexCount = static_cast<uint32_t>(vertexCount);
        combined->primitiveType = video::EPT_TRIANGLES;
        g.combined = combined;
        ++combinedIndex;
    }
    if (build) {
        cache.insert(key, Ref<IRefCounted>(built.get()));
    }
    key_ = key;
    refreshCombined(true);
}

void CColladaModularSkinnedMesh::refreshCombined(bool all) {
    static const core::STypeId skinnedMesh = core::registerTypeName("CColladaSkinnedMesh");
    for (SDrawGroup& g : groups_) {
        if (g.combined == nullptr) {
            continue;
        }
        const SModularVertexBuffers target = modularVertexBuffers(*g.combined->streams);
        // The joint indices are static: copied once, then moved onto the
        // group's one palette, each member after the joints of those before.
        const uint8_t jointStream = g.combined->streams->findStream(video::EVA_SKIN_INDICES);
        const uint8_t jointBuffer =
            jointStream != 255 ? target.which[jointStream] : static_cast<uint8_t>(255);
        for (size_t k = 0; k < g.members.size(); ++k) {
            Ref<scene::CMeshBuffer> b =
                slots_[g.members[k].first].mesh->getBuffer(g.members[k].second);
            if (b == nullptr || b->streams == nullptr) {
                continue;
            }
            const SModularVertexBuffers source = modularVertexBuffers(*b->streams);
            if (source.which != target.which) {
                continue;
            }
            for (size_t j = 0; j < source.buffers.size(); ++j) {
                if (!all && j == jointBuffer) {
                    continue;
                }
                const uint64_t at = uint64_t(g.vertexBase[k]) * target.strides[j];
                video::IBuffer* from = source.buffers[j];
                if (from->getClientData() == nullptr || source.strides[j] != target.strides[j] ||
                    at + from->getSize() > target.buffers[j]->getSize()) {
                    continue;
                }
                target.buffers[j]->setSubData(static_cast<uint32_t>(at), from->getSize(),
                                              from->getClientData(), 0, 0);
            }
        }
        if (!all || jointBuffer == 255) {
            continue;
        }
        auto* data = static_cast<uint8_t*>(target.buffers[jointBuffer]->getClientData());
        const video::SVertexStream& joints = g.combined->streams->getStream(jointStream);
        uint32_t base = 0;
        for (size_t k = 0; k < g.members.size(); ++k) {
            IColladaMesh* part = slots_[g.members[k].first].mesh.get();
            auto* skinned = static_cast<CColladaSkinnedMesh*>(part->cast(skinnedMesh));
            const uint32_t count = k + 1 < g.members.size()
                                       ? g.vertexBase[k + 1] - g.vertexBase[k]
                                       : g.combined->vertexCount - g.vertexBase[k];
            if (data != nullptr && base != 0 &&
                !rebaseJointIndices(data + size_t(g.vertexBase[k]) * joints.stride + joints.offset,
                                    count, joints.stride, base)) {
                // Past one byte of palette: the member keeps its own indices
                // (processor skinning does not read them).
                break;
            }
            base += skinned != nullptr ? skinned->getSkin().getJointCount() : 0;
        }
        target.buffers[jointBuffer]->setDirty(0);
    }
}

bool CColladaModularSkinnedMesh::locate(uint32_t i, uint32_t& slot, uint32_t& buffer) const {
    if (i >= groups_.size() || groups_[i].members.empty()) {
        return false;
    }
    slot = groups_[i].members.front().first;
    buffer = groups_[i].members.front().second;
    return slots_[slot].mesh != nullptr;
}

uint32_t CColladaModularSkinnedMesh::getBufferCount() const {
    return static_cast<uint32_t>(groups_.size());
}

Ref<scene::CMeshBuffer> CColladaModularSkinnedMesh::getBuffer(uint32_t i) const {
    uint32_t slot = 0;
    uint32_t buffer = 0;
    if (!locate(i, slot, buffer)) {
        return nullptr;
    }
    return groups_[i].combined != nullptr ? groups_[i].combined
                                          : slots_[slot].mesh->getBuffer(buffer);
}

Ref<video::CMaterial> CColladaModularSkinnedMesh::getMaterial(uint32_t i) const {
    uint32_t slot = 0;
    uint32_t buffer = 0;
    return locate(i, slot, buffer) ? slots_[slot].mesh->getMaterial(buffer) : nullptr;
}

Ref<video::CMaterialVertexAttributeMap> CColladaModularSkinnedMesh::getVertexAttributeMap(
    uint32_t i) const {
    uint32_t slot = 0;
    uint32_t buffer = 0;
    return locate(i, slot, buffer) ? slots_[slot].mesh->getVertexAttributeMap(buffer) : nullptr;
}

void CColladaModularSkinnedMesh::setMaterial(
    uint32_t i, const Ref<video::CMaterial>& material,
    const Ref<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (i >= groups_.size()) {
        return;
    }
    // A combined buffer draws its members with one material: all change.
    for (const auto& m : groups_[i].members) {
        if (slots_[m.first].mesh != nullptr) {
            slots_[m.first].mesh->setMaterial(m.second, material, attributeMap);
        }
    }
    groups_[i].material = material;
    groups_[i].attributeMap = attributeMap;
}

const core::aabbox3df& CColladaModularSkinnedMesh::getBoundingBox() const {
    // The parts' boxes follow their joints: gather them at every ask.
    core::aabbox3df box;
    bool first = true;
    for (const SModuleSlot& slot : slots_) {
        if (slot.mesh == nullptr) {
            continue;
        }
        const core::aabbox3df& part = slot.mesh->getBoundingBox();
        if (part.isEmpty()) {
            continue;
        }
        if (first) {
            box = part;
            first = false;
        } else {
            box.addInternalBox(part);
        }
    }
    box_ = box;
    return box_;
}

void CColladaModularSkinnedMesh::onAnimate(float timeMs) {
    for (SModuleSlot& slot : slots_) {
        if (slot.mesh != nullptr) {
            slot.mesh->onAnimate(timeMs);
        }
    }
}

void CColladaModularSkinnedMesh::update() {
    if (rebuildNeeded_) {
        rebuild();
    }
    for (SModuleSlot& slot : slots_) {
        if (slot.mesh != nullptr) {
            slot.mesh->update();
        }
    }
    refreshCombined(false);
}

uint32_t CColladaModularSkinnedMesh::beginBuffer(uint32_t phase, video::IVideoDriver* driver,
                                                 uint32_t buffer) {
    uint32_t slot = 0;
    uint32_t own = 0;
    return locate(buffer, slot, own) ? slots_[slot].mesh->beginBuffer(phase, driver, own)
                                     : EBB_DRAW;
}

void CColladaModularSkinnedMesh::endBuffer(video::IVideoDriver* driver, uint32_t buffer) {
    uint32_t slot = 0;
    uint32_t own = 0;
    if (locate(buffer, slot, own)) {
        slots_[slot].mesh->endBuffer(driver, own);
    }
}

void CColladaModularSkinnedMesh::setWorldTransform(video::IVideoDriver* driver,
                                                   const core::matrix4& matrix,
                                                   const core::aabbox3df& box) {
    if (driver != nullptr) {
        driver->setTransform(video::ETS_WORLD, getRenderTransform(matrix), box, 0);
    }
}

core::matrix4 CColladaModularSkinnedMesh::getRenderTransform(const core::matrix4& nodeMatrix) {
    // Every part skins into world space, or none is shown.
    for (SModuleSlot& slot : slots_) {
        if (slot.mesh != nullptr) {
            return slot.mesh->getRenderTransform(nodeMatrix);
        }
    }
    return nodeMatrix;
}

void CColladaModularSkinnedMesh::setRootNode(CRootSceneNode* root, uint32_t flags) {
    root_ = root;
    for (SModuleSlot& slot : slots_) {
        if (slot.mesh != nullptr) {
            slot.mesh->setRootNode(root, flags);
        }
    }
}

void* CColladaModularSkinnedMesh::cast(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CColladaModularSkinnedMesh");
    static const core::STypeId skinned = core::registerTypeName("collada::ISkinnedMesh");
    if (id == own) {
        return this;
    }
    if (id == skinned) {
        return static_cast<ISkinnedMesh*>(this);
    }
    return IColladaMesh::cast(id);
}

// ---- the node

CModularSkinnedMeshSceneNode::CModularSkinnedMeshSceneNode(CColladaModularSkinnedMesh* mesh)
    : CSkinnedMeshSceneNode(mesh), modular_(mesh) {}

CModularSkinnedMeshSceneNode::~CModularSkinnedMeshSceneNode() = default;

void CModularSkinnedMeshSceneNode::serializeAttributes(
    io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    CSkinnedMeshSceneNode::serializeAttributes(out, options);
    if (out == nullptr || modular_ == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < modular_->getModuleCount(); ++i) {
        const char* name = modular_->getModuleName(i);
        if (name == nullptr) {
            continue;
        }
        std::vector<const char*> literals;
        const int32_t count = modular_->getVariantCount(i);
        for (int32_t j = 0; j < count; ++j) {
            const char* variant = modular_->getVariantName(i, uint32_t(j));
            literals.push_back(variant != nullptr ? variant : "");
        }
        literals.push_back(kModularNotUsed);
        literals.push_back(nullptr);
        const int32_t selected = modular_->getSelectedVariant(i);
        // The empty choice is the literal after the variants.
        out->addEnum(name, selected >= 0 ? selected : count, literals.data(), false);
    }
}

void CModularSkinnedMeshSceneNode::deserializeAttributes(io::IAttributes* in,
                                                         io::SAttributeReadWriteOptions* options) {
    CSkinnedMeshSceneNode::deserializeAttributes(in, options);
    if (in == nullptr || modular_ == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < modular_->getModuleCount(); ++i) {
        const char* name = modular_->getModuleName(i);
        if (name == nullptr || in->findAttribute(name) < 0) {
            continue;
        }
        modular_->selectVariant(i, modular_->findVariant(i, in->getEnum(name)), true);
    }
}

void* CModularSkinnedMeshSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own =
        core::registerTypeName("collada::CModularSkinnedMeshSceneNode");
    return id == own ? this : CSkinnedMeshSceneNode::getObjectOfType(id);
}

}  // namespace vertix::collada
