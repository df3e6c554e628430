#include "vertix/collada/collada_modular_skinned_mesh.h"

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

void CColladaModularSkinnedMesh::rebuild() {
    rebuildNeeded_ = false;
    buffers_.clear();
    for (uint32_t u = 0; u < slots_.size(); ++u) {
        if (slots_[u].mesh == nullptr) {
            continue;
        }
        for (uint32_t j = 0; j < slots_[u].mesh->getBufferCount(); ++j) {
            buffers_.emplace_back(u, j);
        }
    }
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

bool CColladaModularSkinnedMesh::locate(uint32_t i, uint32_t& slot, uint32_t& buffer) const {
    if (i >= buffers_.size()) {
        return false;
    }
    slot = buffers_[i].first;
    buffer = buffers_[i].second;
    return slots_[slot].mesh != nullptr;
}

uint32_t CColladaModularSkinnedMesh::getBufferCount() const {
    return static_cast<uint32_t>(buffers_.size());
}

Ref<scene::CMeshBuffer> CColladaModularSkinnedMesh::getBuffer(uint32_t i) const {
    uint32_t slot = 0;
    uint32_t buffer = 0;
    return locate(i, slot, buffer) ? slots_[slot].mesh->getBuffer(buffer) : nullptr;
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
    uint32_t slot = 0;
    uint32_t buffer = 0;
    if (locate(i, slot, buffer)) {
        slots_[slot].mesh->setMaterial(buffer, material, attributeMap);
    }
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
