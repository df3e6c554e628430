#include "vertix/collada/collada_modular_skinned_mesh.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include <boost/unordered_map.hpp>

#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_skin_technique.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/type_registry.h"
#include "vertix/io/attributes.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/task_threads.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/shader.h"
#include "vertix/video/unpack_triangles.h"
#include "vertix/video/vertex_streams_cache.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

// Static buffers everywhere for the parts: the variant keeps no copy of its
// own for the processor to overwrite.
constexpr SBufferCreationParams kModuleStaticParams{9, 0, 6};
constexpr SBufferCreationParams kModuleOutputParams{9, 2, 0};

// The literal that names the empty choice of a module attribute.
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

// ---- the mesh

namespace {

// The material technique a buffer draws with (null without a renderer).
const video::STechnique* modularTechnique(const video::CMaterial* material) {
    if (material == nullptr || material->getRenderer() == nullptr) {
        return nullptr;
    }
    return material->getRenderer()->getTechnique(material->getTechniqueIndex());
}

// The attributes the passes of the material's technique read; `fallback`
// while a shader is not linked yet (its inputs are known from then on).
uint32_t modularRequiredAttributes(const video::CMaterial* material, uint32_t fallback) {
    const video::STechnique* technique = modularTechnique(material);
    if (technique == nullptr) {
        return fallback;
    }
    uint32_t mask = 0;
    for (const video::SRenderPass& pass : technique->passes) {
        if (pass.shader == nullptr) {
            continue;
        }
        if (!pass.shader->isLinked()) {
            return fallback;
        }
        mask |= pass.shader->getVertexAttributeMask();
    }
    return mask != 0 ? mask : fallback;
}

CColladaSkinnedMesh* modularPart(ISkinnedMesh* mesh) {
    static const core::STypeId skinned = core::registerTypeName("CColladaSkinnedMesh");
    return mesh != nullptr ? static_cast<CColladaSkinnedMesh*>(mesh->cast(skinned)) : nullptr;
}

// Whether the part's buffer is skinned on the processor (also while its
// technique is not chosen yet).
bool modularSkinsOnProcessor(CColladaSkinnedMesh* part, uint32_t buffer) {
    const ISkinTechnique* technique = part != nullptr ? part->getTechnique(buffer) : nullptr;
    return technique == nullptr || technique->needsProcessor();
}

// The stream's elements for `count` vertices in client memory, or null when
// they are not all there.
const uint8_t* modularStreamData(const video::SVertexStream& s, uint32_t count) {
    if (s.buffer == nullptr || s.buffer->getClientData() == nullptr || count == 0 ||
        s.type >= video::EVVT_COUNT || s.count == 0) {
        return nullptr;
    }
    const uint64_t element = uint64_t(video::VertexValueTypeSize[s.type]) * s.count;
    const uint64_t stride = s.stride != 0 ? s.stride : element;
    if (s.offset + stride * (count - 1) + element > s.buffer->getSize()) {
        return nullptr;
    }
    return static_cast<const uint8_t*>(s.buffer->getClientData()) + s.offset;
}

// Three floats per vertex in client memory (what the processor skins).
const uint8_t* modularFloat3Data(const video::SVertexStream& s, uint32_t count) {
    return s.type == video::EVVT_FLOAT && s.count >= 3 ? modularStreamData(s, count) : nullptr;
}

uint32_t modularIndexAt(const uint8_t* indices, uint32_t type, uint32_t i) {
    if (type == video::EIT_16BIT) {
        uint16_t v;
        std::memcpy(&v, indices + size_t(i) * 2, 2);
        return v;
    }
    if (type == video::EIT_32BIT) {
        uint32_t v;
        std::memcpy(&v, indices + size_t(i) * 4, 4);
        return v;
    }
    return indices[i];
}

// The buffer's indices in client memory when every one of them names one of
// its `vertices` and its primitives become triangles; null otherwise.
const uint8_t* modularIndexData(const scene::CMeshBuffer& b, uint32_t vertices) {
    if (b.indexBuffer == nullptr || b.indexBuffer->getClientData() == nullptr || vertices == 0 ||
        (b.primitiveType != video::EPT_TRIANGLES && b.primitiveType != video::EPT_TRIANGLE_STRIP &&
         b.primitiveType != video::EPT_TRIANGLE_FAN) ||
        video::getTriangleCount(b.primitiveType, b.indexCount) == 0) {
        return nullptr;
    }
    const uint32_t size = video::getIndexTypeSize(b.indexType);
    if (size == 0 || (uint64_t(b.indexOffset) + b.indexCount) * size > b.indexBuffer->getSize()) {
        return nullptr;
    }
    const uint8_t* indices =
        static_cast<const uint8_t*>(b.indexBuffer->getClientData()) + size_t(b.indexOffset) * size;
    for (uint32_t i = 0; i < b.indexCount; ++i) {
        if (modularIndexAt(indices, b.indexType, i) >= vertices) {
            return nullptr;
        }
    }
    return indices;
}

// The vertex stream an attribute of a member is copied from: the part's
// output stream, or the source's when the output has no data there.
const video::SVertexStream* modularMemberStream(const scene::CMeshBuffer& output,
                                                const scene::CMeshBuffer* source,
                                                uint32_t attribute, uint32_t count) {
    const uint8_t o = output.streams->findStream(attribute);
    if (o != 255 && modularStreamData(output.streams->getStream(o), count) != nullptr) {
        return &output.streams->getStream(o);
    }
    const uint8_t s = source != nullptr && source->streams != nullptr
                          ? source->streams->findStream(attribute)
                          : 255;
    if (s != 255 && modularStreamData(source->streams->getStream(s), count) != nullptr) {
        return &source->streams->getStream(s);
    }
    return nullptr;
}

float modularReadComponent(const uint8_t* at, uint8_t type) {
    switch (type) {
        case video::EVVT_BYTE:
            return static_cast<float>(static_cast<int8_t>(*at));
        case video::EVVT_UBYTE:
            return static_cast<float>(*at);
        case video::EVVT_SHORT: {
            int16_t v;
            std::memcpy(&v, at, 2);
            return v;
        }
        case video::EVVT_USHORT: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            return v;
        }
        case video::EVVT_INT: {
            int32_t v;
            std::memcpy(&v, at, 4);
            return static_cast<float>(v);
        }
        case video::EVVT_UINT: {
            uint32_t v;
            std::memcpy(&v, at, 4);
            return static_cast<float>(v);
        }
        default: {
            float v;
            std::memcpy(&v, at, 4);
            return v;
        }
    }
}

// Copies `count` vertices of one attribute into the combined slot, each
// component converted to the slot's type (colours between bytes and floats
// scaled by 255); components the member lacks stay zero.
void modularCopyAttribute(const video::SVertexStream& from, const uint8_t* data, uint32_t count,
                          const SModularAttributeSlot& slot, uint8_t* to, uint32_t toStride) {
    const uint32_t fromSize = video::VertexValueTypeSize[from.type];
    const uint32_t fromStride = from.stride != 0 ? from.stride : fromSize * from.count;
    const uint32_t components = std::min<uint32_t>(from.count, slot.count);
    const bool colour = slot.attribute == video::EVA_COLOR0 || slot.attribute == video::EVA_COLOR1;
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* in = data + size_t(v) * fromStride;
        uint8_t* out = to + size_t(v) * toStride + slot.offset;
        if (from.type == slot.type) {
            std::memcpy(out, in, size_t(components) * fromSize);
            continue;
        }
        for (uint32_t c = 0; c < components; ++c) {
            float value = modularReadComponent(in + size_t(c) * fromSize, from.type);
            if (slot.type == video::EVVT_UBYTE) {
                value = colour && from.type == video::EVVT_FLOAT ? value * 255.0f : value;
                const auto byte = static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
                out[c] = byte;
            } else {
                value = colour && from.type == video::EVVT_UBYTE ? value / 255.0f : value;
                std::memcpy(out + size_t(c) * 4, &value, 4);
            }
        }
    }
}

// Bytes of one vertex of the attributes of `mask` at their default formats.
uint32_t modularDefaultStride(uint32_t mask) {
    uint32_t stride = 0;
    for (uint32_t a = 0; a < video::EVA_COUNT; ++a) {
        if ((mask & (1u << a)) != 0) {
            const video::SVertexAttributeFormat f = video::getDefaultAttributeFormat(a);
            stride += f.type < video::EVVT_COUNT ? video::VertexValueTypeSize[f.type] * f.count : 0;
        }
    }
    return stride;
}

// A skinning shader drawing processor-skinned vertices must leave them as
// they are: identity joint matrices and every weight.
void modularNeutralPalette(video::CMaterial* material, uint32_t influences) {
    video::CMaterialRenderer* renderer = material != nullptr ? material->getRenderer() : nullptr;
    if (renderer == nullptr || skinningShaderJointCapacity(modularTechnique(material)) == 0) {
        return;
    }
    const uint16_t matrices = renderer->findParameterByKind(video::ESPT_BONE_MATRICES, 0);
    if (matrices != video::kInvalidParameterId &&
        matrices < renderer->getParameterDefinitions().size()) {
        const uint32_t size = renderer->getParameterDefinitions()[matrices].arraySize;
        for (uint32_t e = 0; e < std::max(size, 1u); ++e) {
            material->setParameter(matrices, e, core::matrix4());
        }
    }
    const uint16_t mask = renderer->findParameterByKind(video::ESPT_WEIGHT_MASK, 0);
    if (mask != video::kInvalidParameterId) {
        const uint32_t k = std::min(influences, 4u);
        material->setParameter(mask, 0,
                               core::vector4d<float>(k > 0 ? 1.0f : 0.0f, k > 1 ? 1.0f : 0.0f,
                                                     k > 2 ? 1.0f : 0.0f, k > 3 ? 1.0f : 0.0f));
    }
    material->setHashDirty(material->getTechniqueIndex(), true);
}

}  // namespace

// The shared part of the combined buffers of every skinned group: what the
// cache keeps for the meshes showing the same parts of the same file.
struct CColladaModularSkinnedMesh::SCombinedBuffers : IRefCounted {
    struct SGroup {
        Ref<video::IBuffer> staticVertices;
        Ref<video::IBuffer> indices;
        // Streams over the shared buffers; dynamic attributes without one.
        Ref<scene::CMeshBuffer> combined;
        Ref<video::CMaterialVertexAttributeMap> attributeMap;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        uint32_t required = 0;
        uint32_t statics = 0;
    };
    std::vector<SGroup> groups;
};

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
      outputUsage_(outputUsage) {
    flags_ |= kMergeAll | kRebuildNeeded | kBoxOutOfDate |
              (sharesProcessBuffer ? kSharesProcessBuffer : 0u);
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

Ref<ISkinnedMesh> CColladaModularSkinnedMesh::buildVariant(uint32_t module,
                                                           uint32_t variant) const {
    const uint8_t* instance = variantInstance(module, variant);
    if (instance == nullptr) {
        return nullptr;
    }
    // The part is built through a view whose factory asks for static
    // buffers; every other decision stays the database's factory's.
    CModuleFactory factory(db_->getFactory());
    CColladaDatabase view = CColladaDatabase::view(db_->getFile(), &factory);
    Ref<scene::IMesh> mesh = constructControllerInstance(view, driver_, instance, root_);
    static const core::STypeId skinned = core::registerTypeName("collada::ISkinnedMesh");
    auto* skin = mesh != nullptr ? static_cast<ISkinnedMesh*>(mesh->cast(skinned)) : nullptr;
    return skin != nullptr ? Ref<ISkinnedMesh>(skin) : nullptr;
}

void CColladaModularSkinnedMesh::selectVariant(uint32_t module, int32_t variant, bool rebuildNow) {
    if (module >= recordCount_ || variant == slots_[module].selected) {
        return;
    }
    SModuleSlot& slot = slots_[module];
    slot.mesh = nullptr;
    slot.warmUp = nullptr;
    slot.selected = -1;
    if (variant >= 0) {
        slot.mesh = buildVariant(module, uint32_t(variant));
        if (slot.mesh != nullptr) {
            slot.selected = variant;
            slot.warmUp = findWarmUp(slot, slot.mesh->getMaterial(0).get());
        }
    }
    flags_ |= kRebuildNeeded;
    if (rebuildNow) {
        rebuild();
    }
}

void CColladaModularSkinnedMesh::setMergeBuffers(bool merge) {
    if (merge != getMergeBuffers()) {
        flags_ = (merge ? flags_ | kMergeAll : flags_ & ~kMergeAll) | kRebuildNeeded;
    }
}

void CColladaModularSkinnedMesh::releaseCombined() {
    if (!key_.empty()) {
        CModularBufferCache::instance().release(key_);
        key_ = SCombinedBufferKey();
    }
}

void CColladaModularSkinnedMesh::rebuild() {
    flags_ &= ~(kRebuildNeeded | kProcessorGroups | kOwnOutput | kMergedByCopy);
    bufferBits_ = 0;
    releaseCombined();
    groups_.clear();
    std::vector<SModularMemberInfo> members;
    for (uint32_t u = 0; u < slots_.size(); ++u) {
        ISkinnedMesh* mesh = slots_[u].mesh.get();
        if (mesh == nullptr) {
            continue;
        }
        CColladaSkinnedMesh* part = modularPart(mesh);
        // Only parts skinned into world space have vertices that can stand
        // beside another part's.
        const bool worldSpace = (mesh->getSkinFlags() & kWorldSpace) != 0;
        for (uint32_t j = 0; j < mesh->getBufferCount(); ++j) {
            if (part != nullptr) {
                // Drawn on its own unless a group gives it a palette place.
                part->setJointOffset(j, 0);
                part->setInfluenceOverride(j, 255);
            }
            SModularMemberInfo m;
            m.slot = u;
            m.buffer = j;
            m.material = mesh->getMaterial(j).get();
            m.jointCount = part != nullptr ? part->getSkin().getJointCount() : 0;
            m.processorSkinned = modularSkinsOnProcessor(part, j);
            m.jointBudget = m.processorSkinned
                                ? ~0u
                                : skinningShaderJointCapacity(modularTechnique(m.material));
            Ref<scene::CMeshBuffer> b = mesh->getBuffer(j);
            Ref<scene::CMeshBuffer> source = part != nullptr ? part->getSourceBuffer(j) : nullptr;
            const uint32_t count =
                b != nullptr && b->streams != nullptr ? b->streams->getVertexCount() : 0;
            bool readable = getMergeBuffers() && part != nullptr && worldSpace &&
                            m.material != nullptr && count != 0 &&
                            modularIndexData(*b, count) != nullptr;
            if (readable && m.processorSkinned) {
                // The processor reads the part's bind-pose positions.
                const uint8_t p = source != nullptr && source->streams != nullptr
                                      ? source->streams->findStream(video::EVA_POSITION)
                                      : 255;
                readable = p != 255 && source->streams->getVertexCount() == count &&
                           modularFloat3Data(source->streams->getStream(p), count) != nullptr;
            } else if (readable) {
                // The shader reads the joints each vertex names.
                readable = modularMemberStream(*b, source.get(), video::EVA_SKIN_INDICES, count) &&
                           modularMemberStream(*b, source.get(), video::EVA_SKIN_WEIGHTS, count) &&
                           modularMemberStream(*b, source.get(), video::EVA_POSITION, count);
            }
            m.mergeable = readable;
            members.push_back(m);
        }
    }
    for (const SModularGroup& formed : groupModularBuffers(members, true, &modularMaterialsMatch)) {
        SBufferGroup g;
        g.members = formed.members;
        g.flags = formed.flags;
        g.jointBudget = formed.jointBudget;
        g.usedJoints = formed.usedJoints;
        const auto& lead = g.members.front();
        ISkinnedMesh* leadMesh = slots_[lead.first].mesh.get();
        g.material = leadMesh->getMaterial(lead.second);
        g.attributeMap = leadMesh->getVertexAttributeMap(lead.second);
        for (const auto& m : g.members) {
            ISkinnedMesh* mesh = slots_[m.first].mesh.get();
            g.memberProcessor.push_back(modularSkinsOnProcessor(modularPart(mesh), m.second));
            Ref<scene::CMeshBuffer> b = mesh->getBuffer(m.second);
            g.attributeMask |=
                b != nullptr && b->streams != nullptr ? b->streams->getAttributeMask() : 0u;
        }
        if ((g.flags & kModularGroupProcessor) != 0) {
            flags_ |= kProcessorGroups;
        }
        groups_.push_back(std::move(g));
    }
    combineGroups();
    // A group that could not be combined is drawn part by part.
    std::vector<SBufferGroup> drawn;
    for (SBufferGroup& g : groups_) {
        if (g.combined != nullptr || g.members.size() == 1) {
            drawn.push_back(std::move(g));
            continue;
        }
        for (size_t m = 0; m < g.members.size(); ++m) {
            SBufferGroup own;
            own.members = {g.members[m]};
            own.memberProcessor = {g.memberProcessor[m]};
            ISkinnedMesh* mesh = slots_[g.members[m].first].mesh.get();
            own.material = mesh->getMaterial(g.members[m].second);
            own.attributeMap = mesh->getVertexAttributeMap(g.members[m].second);
            drawn.push_back(std::move(own));
        }
    }
    groups_ = std::move(drawn);
    // Storage of its own is skinned at the update, and buffers drawn from
    // their part need no per-draw work where the part needs none.
    for (uint32_t g = 0; g < groups_.size() && g < 64; ++g) {
        const SBufferGroup& group = groups_[g];
        if (group.output != nullptr) {
            bufferBits_ |= uint64_t{1} << g;
        }
        if (group.combined != nullptr) {
            continue;
        }
        const auto& only = group.members.front();
        const uint64_t partBits = slots_[only.first].mesh->getBufferBits();
        if (only.second < 64 && (partBits & (uint64_t{1} << only.second)) != 0) {
            bufferBits_ |= uint64_t{1} << g;
        }
    }
    flags_ |= kBoxOutOfDate;
}

void CColladaModularSkinnedMesh::combineGroups() {
    SCombinedBufferKey key;
    key.identity = reinterpret_cast<uintptr_t>(db_->getFile());
    std::vector<SModularGroupMasks> masks(groups_.size());
    std::vector<uint32_t> vertexCounts(groups_.size(), 0);
    std::vector<uint32_t> indexCounts(groups_.size(), 0);
    for (size_t k = 0; k < groups_.size(); ++k) {
        SBufferGroup& g = groups_[k];
        if ((g.flags & (kModularGroupProcessor | kModularGroupShader)) == 0) {
            continue;
        }
        const bool processor = (g.flags & kModularGroupProcessor) != 0;
        g.requiredMask = modularRequiredAttributes(g.material.get(), g.attributeMask);
        masks[k] = modularGroupMasks(g.requiredMask, g.attributeMask, processor);
        // Members side by side, each its whole vertex range; each member's
        // joints after those of the members before it.
        uint64_t vertices = 0;
        uint64_t indices = 0;
        uint32_t joints = 0;
        for (const auto& m : g.members) {
            ISkinnedMesh* mesh = slots_[m.first].mesh.get();
            Ref<scene::CMeshBuffer> b = mesh->getBuffer(m.second);
            CColladaSkinnedMesh* part = modularPart(mesh);
            g.vertexBase.push_back(static_cast<uint32_t>(vertices));
            g.jointBase.push_back(joints);
            vertices += b->streams->getVertexCount();
            indices += 3ull * video::getTriangleCount(b->primitiveType, b->indexCount);
            joints += part != nullptr ? part->getSkin().getJointCount() : 0;
        }
        const uint64_t widest = uint64_t(std::max(modularDefaultStride(masks[k].required), 64u));
        if (vertices * widest > UINT32_MAX || indices * 4 > UINT32_MAX) {
            // Too large to combine: the members are drawn on their own.
            g.flags = 0;
            continue;
        }
        vertexCounts[k] = static_cast<uint32_t>(vertices);
        indexCounts[k] = static_cast<uint32_t>(indices);
        key.attributeMasks.push_back(masks[k].available);
    }
    if (key.attributeMasks.empty()) {
        key = SCombinedBufferKey();
    } else {
        for (uint32_t u = 0; u < slots_.size(); ++u) {
            if (slots_[u].mesh != nullptr) {
                key.nameHashes.push_back(
                    modularNameHash(getVariantName(u, uint32_t(slots_[u].selected))));
            }
        }
    }

    // The shared buffers: from the cache, or built here under the build
    // lock and cached. An entry made for other groups (another mesh with
    // the same parts but other materials) is not used: this mesh builds its
    // own and keeps it out of the cache.
    Ref<SCombinedBuffers> shared;
    bool cached = false;
    std::unique_lock<std::mutex> building;
    if (!key.empty()) {
        CModularBufferCache& cache = CModularBufferCache::instance();
        Ref<IRefCounted> found = cache.acquire(key);
        if (found == nullptr) {
            building = lockModularBuild(cache.buildLock());
            found = cache.acquire(key);
        }
        shared = Ref<SCombinedBuffers>(static_cast<SCombinedBuffers*>(found.get()));
        cached = shared != nullptr;
        size_t s = 0;
        for (size_t k = 0; shared != nullptr && k < groups_.size(); ++k) {
            if ((groups_[k].flags & (kModularGroupProcessor | kModularGroupShader)) == 0) {
                continue;
            }
            const SCombinedBuffers::SGroup* entry =
                s < shared->groups.size() ? &shared->groups[s] : nullptr;
            if (entry == nullptr || entry->vertexCount != vertexCounts[k] ||
                entry->indexCount != indexCounts[k] || entry->required != masks[k].required ||
                entry->statics != masks[k].statics) {
                shared = nullptr;
            }
            ++s;
        }
        if (cached && shared == nullptr) {
            cache.release(key);
        }
    }
    const bool build = shared == nullptr;
    if (build) {
        shared = Ref<SCombinedBuffers>(new SCombinedBuffers);
    }

    size_t s = 0;
    for (size_t k = 0; k < groups_.size(); ++k) {
        SBufferGroup& g = groups_[k];
        if ((g.flags & (kModularGroupProcessor | kModularGroupShader)) == 0) {
            continue;
        }
        if (build) {
            buildGroup(g, masks[k], vertexCounts[k], indexCounts[k], *shared);
        }
        const SCombinedBuffers::SGroup& entry = shared->groups[s++];
        if (entry.combined == nullptr) {
            g.flags = 0;
            continue;
        }
        g.staticVertices = entry.staticVertices;
        g.indices = entry.indices;
        g.combined = entry.combined->clone();
        // Each mesh points the dynamic streams at its own storage.
        g.combined->streams = entry.combined->streams->clone();
        // The parts' maps follow their own streams, not the combined ones.
        g.attributeMap = entry.attributeMap;
        flags_ |= kMergedByCopy;
        const bool processor = (g.flags & kModularGroupProcessor) != 0;
        g.skinnedMask = processor ? masks[k].dynamics & kSkinnableAttributes &
                                        (g.attributeMask | (1u << video::EVA_POSITION))
                                  : 0u;
        // Each member's place in the palette, and the influences the
        // combined weights carry.
        const uint8_t weights = g.combined->streams->findStream(video::EVA_SKIN_WEIGHTS);
        const uint32_t both = (1u << video::EVA_SKIN_WEIGHTS) | (1u << video::EVA_SKIN_INDICES);
        if ((masks[k].available & both) == both && weights != 255) {
            for (size_t m = 0; m < g.members.size(); ++m) {
                CColladaSkinnedMesh* part = modularPart(slots_[g.members[m].first].mesh.get());
                if (part != nullptr && g.jointBase[m] <= 255) {
                    part->setJointOffset(g.members[m].second, static_cast<uint8_t>(g.jointBase[m]));
                    part->setInfluenceOverride(g.members[m].second,
                                               g.combined->streams->getStream(weights).count);
                }
            }
        }
        if (processor && !sharesProcessBuffer()) {
            createOutput(g);
            if (g.output != nullptr) {
                flags_ |= kOwnOutput;
            }
        }
    }
    if (!key.empty()) {
        if (build && !cached) {
            CModularBufferCache::instance().insert(key, Ref<IRefCounted>(shared.get()));
            key_ = key;
        } else if (!build) {
            key_ = key;
        }
    }
}

void CColladaModularSkinnedMesh::buildGroup(SBufferGroup& g, const SModularGroupMasks& masks,
                                            uint32_t vertexCount, uint32_t indexCount,
                                            SCombinedBuffers& into) {
    into.groups.emplace_back();
    SCombinedBuffers::SGroup& out = into.groups.back();
    out.vertexCount = vertexCount;
    out.indexCount = indexCount;
    out.required = masks.required;
    out.statics = masks.statics;
    if (driver_ == nullptr || vertexCount == 0 || indexCount == 0) {
        return;
    }
    std::vector<Ref<scene::CMeshBuffer>> buffers;
    std::vector<Ref<scene::CMeshBuffer>> sources;
    std::vector<const video::CVertexStreams*> streams;
    for (const auto& m : g.members) {
        ISkinnedMesh* mesh = slots_[m.first].mesh.get();
        CColladaSkinnedMesh* part = modularPart(mesh);
        buffers.push_back(mesh->getBuffer(m.second));
        sources.push_back(part != nullptr ? part->getSourceBuffer(m.second) : nullptr);
        streams.push_back(buffers.back()->streams.get());
    }
    const SModularStaticLayout layout = layoutModularStatics(masks.statics, streams);
    // Client memory only when the output asks for it; a static buffer
    // otherwise.
    const uint32_t usage =
        outputUsage_.usage == video::EBU_NONE ? video::EBU_NONE : video::EBU_STATIC_DRAW;

    // Static vertices: each member's attributes converted into its range.
    if (masks.statics != 0 && layout.stride != 0) {
        const uint64_t bytes = uint64_t(layout.stride) * vertexCount;
        auto* data = new uint8_t[bytes]();
        for (size_t m = 0; m < g.members.size(); ++m) {
            const uint32_t count = buffers[m]->streams->getVertexCount();
            uint8_t* base = data + size_t(g.vertexBase[m]) * layout.stride;
            for (const SModularAttributeSlot& slot : layout.slots) {
                const video::SVertexStream* from =
                    modularMemberStream(*buffers[m], sources[m].get(), slot.attribute, count);
                if (from == nullptr) {
                    continue;
                }
                modularCopyAttribute(*from, modularStreamData(*from, count), count, slot, base,
                                     layout.stride);
                if (slot.attribute == video::EVA_SKIN_INDICES) {
                    // One palette for the group; a member whose indices
                    // would pass one byte keeps its own (only a processor
                    // group can get there, and it does not read them).
                    rebaseJointIndices(base + slot.offset, count, layout.stride, g.jointBase[m]);
                }
            }
        }
        video::IBuffer::SDescription d;
        d.type = video::EBT_VERTEX;
        d.usage = usage;
        d.size = static_cast<uint32_t>(bytes);
        d.clientData = data;
        d.ownsData = true;
        out.staticVertices = driver_->createBuffer(d);
        if (out.staticVertices == nullptr) {
            delete[] data;
            return;
        }
    }

    // Indices: every member's primitives as a triangle list after those of
    // the members before it, moved to the member's vertex range.
    const uint32_t indexType = vertexCount <= 0x10000 ? video::EIT_16BIT : video::EIT_32BIT;
    const uint32_t indexSize = video::getIndexTypeSize(indexType);
    auto* indexData = new uint8_t[size_t(indexCount) * indexSize]();
    uint32_t written = 0;
    for (size_t m = 0; m < g.members.size(); ++m) {
        const scene::CMeshBuffer& b = *buffers[m];
        const uint8_t* in = modularIndexData(b, b.streams->getVertexCount());
        const uint32_t primitives = video::getPrimitiveCount(b.primitiveType, b.indexCount);
        const uint32_t triangles = video::getTriangleCount(b.primitiveType, b.indexCount);
        if (in == nullptr || written + 3ull * triangles > indexCount) {
            continue;
        }
        uint8_t* at = indexData + size_t(written) * indexSize;
        if (indexType == video::EIT_16BIT) {
            auto* first = reinterpret_cast<uint16_t*>(at);
            uint16_t* end = video::unpackTriangles(b.primitiveType, 0, primitives, b.indexType, in,
                                                   first, 6, g.vertexBase[m]);
            written += static_cast<uint32_t>(end - first);
        } else {
            auto* first = reinterpret_cast<uint32_t*>(at);
            uint32_t* end = video::unpackTriangles(b.primitiveType, 0, primitives, b.indexType, in,
                                                   first, 12, g.vertexBase[m]);
            written += static_cast<uint32_t>(end - first);
        }
    }
    video::IBuffer::SDescription d;
    d.type = video::EBT_INDEX;
    d.usage = usage;
    d.size = indexCount * indexSize;
    d.clientData = indexData;
    d.ownsData = true;
    out.indices = driver_->createBuffer(d);
    if (out.indices == nullptr) {
        delete[] indexData;
        out.staticVertices = nullptr;
        return;
    }

    // The combined description: the required attributes, static ones in
    // the static buffer, the others without a buffer (the skinned output
    // is attached per mesh; what no member has stays unbound).
    uint32_t texcoordSets = 0;
    for (uint32_t a = video::EVA_TEXCOORD0; a <= video::EVA_TEXCOORD13; ++a) {
        if ((masks.required & (1u << a)) != 0) {
            texcoordSets = a;
        }
    }
    Ref<video::CVertexStreams> combinedStreams =
        video::CVertexStreams::allocate(texcoordSets, masks.required);
    for (video::SVertexStream& s : *combinedStreams) {
        const video::SVertexAttributeFormat f = video::getDefaultAttributeFormat(s.attribute);
        s.type = f.type;
        s.count = f.count;
        for (const SModularAttributeSlot& slot : layout.slots) {
            if (slot.attribute == s.attribute) {
                s.buffer = out.staticVertices;
                s.offset = slot.offset;
                s.type = slot.type;
                s.count = slot.count;
                s.stride = static_cast<uint16_t>(layout.stride);
            }
        }
    }
    combinedStreams->setVertexCount(vertexCount);
    combinedStreams->updateSharedBufferFlag(false);
    auto combined = Ref<scene::CMeshBuffer>(new scene::CMeshBuffer);
    combined->streams = combinedStreams;
    combined->indexBuffer = out.indices;
    combined->indexType = static_cast<uint16_t>(indexType);
    combined->indexCount = written;
    combined->vertexOffset = 0;
    combined->vertexCount = vertexCount;
    combined->primitiveType = video::EPT_TRIANGLES;
    out.combined = combined;
    video::CMaterialRenderer* renderer =
        g.material != nullptr ? g.material->getRenderer() : nullptr;
    if (renderer != nullptr) {
        out.attributeMap = video::CMaterialVertexAttributeMap::allocate(
            Ref<video::CMaterialRenderer>(renderer), combinedStreams.get());
    }
}

void CColladaModularSkinnedMesh::createOutput(SBufferGroup& g) {
    if (g.combined == nullptr || g.skinnedMask == 0 || driver_ == nullptr) {
        return;
    }
    const uint64_t bytes = uint64_t(modularDefaultStride(g.skinnedMask)) * g.combined->vertexCount;
    if (bytes == 0 || bytes > UINT32_MAX) {
        return;
    }
    video::IBuffer::SDescription d;
    d.type = video::EBT_VERTEX;
    d.usage = outputUsage_.usage <= video::EBU_NONE ? outputUsage_.usage : video::EBU_DYNAMIC_DRAW;
    d.size = static_cast<uint32_t>(bytes);
    auto* data = new uint8_t[bytes]();
    d.clientData = data;
    d.ownsData = true;
    g.output = driver_->createBuffer(d);
    if (g.output == nullptr) {
        delete[] data;
        return;
    }
    video::CVertexStreams& streams = *g.combined->streams;
    streams.setBuffer(g.output, g.skinnedMask, true, false);
    g.outputStreams.clear();
    for (const video::SVertexStream& s : streams) {
        if (s.attribute < 32 && (g.skinnedMask & (1u << s.attribute)) != 0) {
            g.outputStreams.push_back(s);
        }
    }
    g.outputCurrent = false;
}

void CColladaModularSkinnedMesh::skinGroup(SBufferGroup& g) {
    if ((g.flags & kModularGroupShader) != 0) {
        // Each member's joints go to its place in the group material's
        // palette (the member's joint offset).
        for (size_t m = 0; m < g.members.size(); ++m) {
            CColladaSkinnedMesh* part = modularPart(slots_[g.members[m].first].mesh.get());
            if (part != nullptr && !modularSkinsOnProcessor(part, g.members[m].second)) {
                part->runTechniquePass(g.members[m].second, g.material.get());
            }
        }
        return;
    }
    if ((g.flags & kModularGroupProcessor) == 0 || g.combined == nullptr) {
        return;
    }
    video::CVertexStreams& streams = *g.combined->streams;
    const uint8_t p = streams.findStream(video::EVA_POSITION);
    video::IBuffer* target = p != 255 ? streams.getStream(p).buffer.get() : nullptr;
    if (target == nullptr) {
        return;
    }
    auto* out = static_cast<uint8_t*>(
        target->map(video::EBMA_WRITE, 0, target->getSize(), video::EBMF_INVALIDATE_RANGE));
    if (out == nullptr) {
        return;
    }
    uint32_t influences = 0;
    for (size_t m = 0; m < g.members.size(); ++m) {
        const uint32_t j = g.members[m].second;
        CColladaSkinnedMesh* part = modularPart(slots_[g.members[m].first].mesh.get());
        Ref<scene::CMeshBuffer> source = part != nullptr ? part->getSourceBuffer(j) : nullptr;
        if (source == nullptr || source->streams == nullptr) {
            continue;
        }
        const uint32_t base = g.vertexBase[m];
        const uint32_t count =
            m + 1 < g.members.size() ? g.vertexBase[m + 1] - base : g.combined->vertexCount - base;
        const uint8_t sp = source->streams->findStream(video::EVA_POSITION);
        const video::SVertexStream* from = sp != 255 ? &source->streams->getStream(sp) : nullptr;
        const uint8_t* positions = from != nullptr ? modularFloat3Data(*from, count) : nullptr;
        // Every target stream of the member's range must lie in the buffer.
        auto place = [&](const video::SVertexStream& s) -> uint8_t* {
            const uint64_t stride = s.stride != 0 ? s.stride : 12;
            if (s.buffer.get() != target || count == 0 ||
                s.offset + stride * (uint64_t(base) + count - 1) + 12 > target->getSize()) {
                return nullptr;
            }
            return out + s.offset + size_t(stride) * base;
        };
        uint8_t* outPositions = place(streams.getStream(p));
        if (positions == nullptr || outPositions == nullptr) {
            continue;
        }
        SSkinDirection directions[video::EVA_COUNT];
        uint32_t directionCount = 0;
        for (const video::SVertexStream& s : streams) {
            if (s.attribute == video::EVA_POSITION || s.attribute >= 32 ||
                (g.skinnedMask & (1u << s.attribute)) == 0) {
                continue;
            }
            uint8_t* at = place(s);
            if (at == nullptr) {
                continue;
            }
            const uint8_t d = source->streams->findStream(s.attribute);
            const uint8_t* in =
                d != 255 ? modularFloat3Data(source->streams->getStream(d), count) : nullptr;
            const uint32_t stride = s.stride != 0 ? s.stride : 12;
            if (in == nullptr) {
                // The member has none: zeros, not what the storage held.
                for (uint32_t v = 0; v < count; ++v) {
                    std::memset(at + size_t(v) * stride, 0, 12);
                }
                continue;
            }
            const video::SVertexStream& input = source->streams->getStream(d);
            directions[directionCount++] = {in, input.stride != 0 ? input.stride : 12u, at, stride};
        }
        const video::SVertexStream& outPosition = streams.getStream(p);
        skinOnProcessor(part->getSkinningMatrices(), part->getInfluences(j), count, positions,
                        from->stride != 0 ? from->stride : 12u, outPositions,
                        outPosition.stride != 0 ? outPosition.stride : 12u, directions,
                        directionCount);
        if (part->getSkin().get() != nullptr) {
            influences = std::max<uint32_t>(influences, part->getSkin().get()->influencesPerVertex);
        }
    }
    target->unmap();
    modularNeutralPalette(g.material.get(), influences);
}

bool CColladaModularSkinnedMesh::groupsOutOfDate() const {
    for (const SBufferGroup& g : groups_) {
        for (size_t m = 0; m < g.members.size(); ++m) {
            const auto& member = g.members[m];
            ISkinnedMesh* mesh = slots_[member.first].mesh.get();
            if (mesh == nullptr) {
                return true;
            }
            // The technique of a part is settled at its first draw: a part
            // drawn on its own until then may now join a group.
            if (modularSkinsOnProcessor(modularPart(mesh), member.second) != g.memberProcessor[m]) {
                return true;
            }
        }
        if ((g.flags & (kModularGroupProcessor | kModularGroupShader)) != 0 &&
            modularRequiredAttributes(g.material.get(), g.attributeMask) != g.requiredMask) {
            return true;
        }
    }
    return false;
}

uint32_t CColladaModularSkinnedMesh::getGroupFlags(uint32_t g) const {
    return g < groups_.size() ? groups_[g].flags : 0;
}

std::vector<std::pair<uint32_t, uint32_t>> CColladaModularSkinnedMesh::getGroupMembers(
    uint32_t g) const {
    return g < groups_.size() ? groups_[g].members : std::vector<std::pair<uint32_t, uint32_t>>();
}

uint32_t CColladaModularSkinnedMesh::getGroupJointBudget(uint32_t g) const {
    return g < groups_.size() ? groups_[g].jointBudget : ~0u;
}

uint32_t CColladaModularSkinnedMesh::getGroupUsedJoints(uint32_t g) const {
    return g < groups_.size() ? groups_[g].usedJoints : 0;
}

uint32_t CColladaModularSkinnedMesh::getMemberVertexBase(uint32_t g, uint32_t m) const {
    return g < groups_.size() && m < groups_[g].vertexBase.size() ? groups_[g].vertexBase[m] : 0;
}

uint32_t CColladaModularSkinnedMesh::getMemberJointBase(uint32_t g, uint32_t m) const {
    return g < groups_.size() && m < groups_[g].jointBase.size() ? groups_[g].jointBase[m] : 0;
}

uint32_t CColladaModularSkinnedMesh::getBufferCount() const {
    return static_cast<uint32_t>(groups_.size());
}

Ref<scene::CMeshBuffer> CColladaModularSkinnedMesh::getBuffer(uint32_t i) const {
    if (i >= groups_.size()) {
        return nullptr;
    }
    const SBufferGroup& g = groups_[i];
    if (g.combined != nullptr) {
        return g.combined;
    }
    ISkinnedMesh* mesh = slots_[g.members.front().first].mesh.get();
    return mesh != nullptr ? mesh->getBuffer(g.members.front().second) : nullptr;
}

Ref<video::CMaterial> CColladaModularSkinnedMesh::getMaterial(uint32_t i) const {
    if (i >= groups_.size()) {
        return nullptr;
    }
    const SBufferGroup& g = groups_[i];
    if (g.combined != nullptr) {
        return g.material;
    }
    ISkinnedMesh* mesh = slots_[g.members.front().first].mesh.get();
    return mesh != nullptr ? mesh->getMaterial(g.members.front().second) : nullptr;
}

Ref<video::CMaterialVertexAttributeMap> CColladaModularSkinnedMesh::getVertexAttributeMap(
    uint32_t i) const {
    if (i >= groups_.size()) {
        return nullptr;
    }
    const SBufferGroup& g = groups_[i];
    if (g.combined != nullptr) {
        return g.attributeMap;
    }
    // A part's map follows its own streams, which its technique may lay
    // out again.
    ISkinnedMesh* mesh = slots_[g.members.front().first].mesh.get();
    return mesh != nullptr ? mesh->getVertexAttributeMap(g.members.front().second) : nullptr;
}

void CColladaModularSkinnedMesh::setMaterial(
    uint32_t i, const Ref<video::CMaterial>& material,
    const Ref<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (i >= groups_.size()) {
        return;
    }
    SBufferGroup& g = groups_[i];
    // The parts keep the material too, so that later groups are formed
    // with it; each keeps the map of its own streams.
    for (const auto& m : g.members) {
        ISkinnedMesh* mesh = slots_[m.first].mesh.get();
        if (mesh != nullptr) {
            mesh->setMaterial(
                m.second, material,
                g.combined != nullptr ? mesh->getVertexAttributeMap(m.second) : attributeMap);
        }
    }
    g.material = material;
    g.attributeMap = attributeMap;
}

void CColladaModularSkinnedMesh::recomputeBoundingBox() const {
    // The parts' boxes follow their joints.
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
    auto* self = const_cast<CColladaModularSkinnedMesh*>(this);
    self->flags_ = (self->flags_ & ~kBoxOutOfDate) | kBoxRecomputed;
}

const core::aabbox3df& CColladaModularSkinnedMesh::getBoundingBox() const {
    if ((flags_ & kBoxOutOfDate) != 0) {
        recomputeBoundingBox();
    }
    return box_;
}

void CColladaModularSkinnedMesh::onAnimate(float timeMs) {
    for (SModuleSlot& slot : slots_) {
        if (slot.mesh != nullptr) {
            slot.mesh->onAnimate(timeMs);
        }
    }
    for (SBufferGroup& g : groups_) {
        g.outputCurrent = false;
    }
    flags_ = (flags_ & ~kBoxRecomputed) | kBoxOutOfDate;
}

void CColladaModularSkinnedMesh::update() {
    if ((flags_ & kRebuildNeeded) != 0) {
        rebuild();
    }
    for (SModuleSlot& slot : slots_) {
        if (slot.mesh != nullptr) {
            slot.mesh->update();
        }
    }
    if (groupsOutOfDate()) {
        rebuild();
    }
    // Groups with storage of their own are skinned once per animation step
    // and need nothing at their draws.
    for (SBufferGroup& g : groups_) {
        if (g.output != nullptr && !g.lent && !g.outputCurrent) {
            skinGroup(g);
            g.outputCurrent = true;
        }
    }
}

uint32_t CColladaModularSkinnedMesh::beginBuffer(uint32_t phase, video::IVideoDriver* driver,
                                                 uint32_t buffer) {
    if ((flags_ & kRebuildNeeded) != 0) {
        rebuild();
    }
    if (buffer >= groups_.size()) {
        return EBB_DRAW;
    }
    SBufferGroup& g = groups_[buffer];
    if ((g.flags & (kModularGroupProcessor | kModularGroupShader)) == 0 || g.combined == nullptr) {
        const auto& only = g.members.front();
        ISkinnedMesh* mesh = slots_[only.first].mesh.get();
        return mesh != nullptr ? mesh->beginBuffer(phase, driver, only.second) : EBB_DRAW;
    }
    if (phase != EBP_DRAW) {
        return EBB_DRAW;
    }
    if ((g.flags & kModularGroupShader) != 0) {
        skinGroup(g);
        return EBB_DRAW;
    }
    if (g.output != nullptr) {
        if (!g.outputCurrent) {
            skinGroup(g);
            g.outputCurrent = true;
        }
        return EBB_DRAW;
    }
    // Storage the driver lends for this draw; without it the group gets
    // storage of its own.
    video::CVertexStreams& streams = *g.combined->streams;
    if (driver != nullptr && g.skinnedMask != 0 &&
        driver->prepareVertexStreams(0, 0, g.combined->vertexCount, g.skinnedMask, streams,
                                     nullptr) == video::EVSCR_SUCCESS) {
        g.lent = true;
        skinGroup(g);
        return EBB_DRAW_AND_END;
    }
    createOutput(g);
    skinGroup(g);
    g.outputCurrent = true;
    return EBB_DRAW;
}

void CColladaModularSkinnedMesh::endBuffer(video::IVideoDriver* driver, uint32_t buffer) {
    if (buffer >= groups_.size()) {
        return;
    }
    SBufferGroup& g = groups_[buffer];
    if ((g.flags & (kModularGroupProcessor | kModularGroupShader)) == 0 || g.combined == nullptr) {
        const auto& only = g.members.front();
        if (slots_[only.first].mesh != nullptr) {
            slots_[only.first].mesh->endBuffer(driver, only.second);
        }
        return;
    }
    // Only a lent buffer goes back.
    if (!g.lent || driver == nullptr) {
        return;
    }
    g.lent = false;
    video::CVertexStreams& streams = *g.combined->streams;
    driver->releaseVertexStreams(0, streams, g.skinnedMask, nullptr);
    for (video::SVertexStream& s : streams) {
        for (const video::SVertexStream& own : g.outputStreams) {
            if (own.attribute == s.attribute) {
                s = own;
            }
        }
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
    for (SBufferGroup& g : groups_) {
        g.outputCurrent = false;
    }
    flags_ |= kBoxOutOfDate;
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

// ---- warm-up

std::vector<CColladaModularSkinnedMesh::SVariantMaterial>
CColladaModularSkinnedMesh::collectVariantMaterials(uint32_t module) {
    std::vector<SVariantMaterial> collected;
    const int32_t count = getVariantCount(module);
    for (int32_t j = 0; j < count; ++j) {
        Ref<ISkinnedMesh> mesh = buildVariant(module, uint32_t(j));
        for (uint32_t b = 0; mesh != nullptr && b < mesh->getBufferCount(); ++b) {
            Ref<video::CMaterial> material = mesh->getMaterial(b);
            Ref<scene::CMeshBuffer> buffer = mesh->getBuffer(b);
            if (material == nullptr || buffer == nullptr || buffer->streams == nullptr) {
                continue;
            }
            const uint32_t vertices = buffer->streams->getVertexCount();
            // Drawn as a triangle list of 16-bit indices.
            const uint32_t indices =
                3 * video::getTriangleCount(buffer->primitiveType, buffer->indexCount);
            bool merged = false;
            for (SVariantMaterial& entry : collected) {
                if (modularMaterialsMatch(entry.material.get(), material.get())) {
                    entry.vertexCount = std::max(entry.vertexCount, vertices);
                    entry.indexCount = std::max(entry.indexCount, indices);
                    merged = true;
                    break;
                }
            }
            if (!merged) {
                collected.push_back({material, vertices, indices});
            }
        }
    }
    return collected;
}

void CColladaModularSkinnedMesh::setWarmUpBuffer(uint32_t module, video::CMaterial* material,
                                                 const Ref<scene::CMeshBuffer>& buffer) {
    if (module < slots_.size()) {
        slots_[module].warmUps[material] = buffer;
    }
}

void CColladaModularSkinnedMesh::pickWarmUpBuffers() {
    for (SModuleSlot& slot : slots_) {
        slot.warmUp = nullptr;
        if (slot.mesh == nullptr || slot.mesh->getBufferCount() == 0) {
            continue;
        }
        slot.warmUp = findWarmUp(slot, slot.mesh->getMaterial(0).get());
    }
    flags_ |= kRebuildNeeded;
}

Ref<scene::CMeshBuffer> CColladaModularSkinnedMesh::findWarmUp(const SModuleSlot& slot,
                                                               video::CMaterial* material) {
    auto found = slot.warmUps.find(material);
    if (found != slot.warmUps.end()) {
        return found->second;
    }
    // A variant's material may be another object that draws alike.
    for (const auto& [warmed, buffer] : slot.warmUps) {
        if (modularMaterialsMatch(warmed, material)) {
            return buffer;
        }
    }
    return nullptr;
}

Ref<scene::CMeshBuffer> CColladaModularSkinnedMesh::getWarmUpBuffer(uint32_t module) const {
    return module < slots_.size() ? slots_[module].warmUp : nullptr;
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

void CModularSkinnedMeshSceneNode::render(uint64_t data) {
    if (data == kWarmUpItem) {
        warmUp();
        return;
    }
    CSkinnedMeshSceneNode::render(data);
}

bool CModularSkinnedMeshSceneNode::registerForWarmUp() {
    scene::CSceneManager* manager = getSceneManager();
    if (manager != nullptr) {
        manager->addToRenderPass(this, nullptr, nullptr, kWarmUpItem, scene::ESNRP_AUTOMATIC,
                                 nullptr, 0x7FFFFFFF);
    }
    return true;
}

void CModularSkinnedMeshSceneNode::warmUp() {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (driver == nullptr || modular_ == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < modular_->getModuleCount(); ++i) {
        for (const CColladaModularSkinnedMesh::SVariantMaterial& entry :
             modular_->collectVariantMaterials(i)) {
            // Zeros in the layout the material reads: every triangle is a
            // point, nothing reaches the screen, but the driver has made
            // the material's programs and states ready.
            const uint32_t required =
                modularRequiredAttributes(entry.material.get(), 1u << video::EVA_POSITION);
            Ref<video::CVertexStreams> streams = video::CVertexStreams::allocateFromMask(required);
            const uint32_t stride = modularDefaultStride(streams->getAttributeMask());
            const uint64_t vertexBytes = uint64_t(stride) * entry.vertexCount;
            const uint64_t indexBytes = 2ull * entry.indexCount;
            if (stride == 0 || entry.vertexCount == 0 || entry.vertexCount > 0x10000 ||
                entry.indexCount == 0 || vertexBytes > UINT32_MAX || indexBytes > UINT32_MAX) {
                continue;
            }
            video::IBuffer::SDescription v;
            v.type = video::EBT_VERTEX;
            v.usage = video::EBU_NONE;
            v.size = static_cast<uint32_t>(vertexBytes);
            v.clientData = new uint8_t[vertexBytes]();
            v.ownsData = true;
            Ref<video::IBuffer> vertices = driver->createBuffer(v);
            video::IBuffer::SDescription x;
            x.type = video::EBT_INDEX;
            x.usage = video::EBU_NONE;
            x.size = static_cast<uint32_t>(indexBytes);
            x.clientData = new uint8_t[indexBytes]();
            x.ownsData = true;
            Ref<video::IBuffer> indices = driver->createBuffer(x);
            if (vertices == nullptr || indices == nullptr) {
                if (vertices == nullptr) {
                    delete[] static_cast<uint8_t*>(v.clientData);
                }
                if (indices == nullptr) {
                    delete[] static_cast<uint8_t*>(x.clientData);
                }
                continue;
            }
            streams->setBuffer(vertices, streams->getAttributeMask(), false, false);
            streams->setVertexCount(entry.vertexCount);
            auto buffer = Ref<scene::CMeshBuffer>(new scene::CMeshBuffer);
            buffer->streams = streams;
            buffer->indexBuffer = indices;
            buffer->indexType = video::EIT_16BIT;
            buffer->indexCount = entry.indexCount;
            buffer->vertexOffset = 0;
            buffer->vertexCount = entry.vertexCount;
            buffer->primitiveType = video::EPT_TRIANGLES;
            Ref<video::CMaterial> material = entry.material;
            driver->setMaterial(material, nullptr);
            drawMeshBuffer(driver, *buffer);
            modular_->setWarmUpBuffer(i, entry.material.get(), buffer);
        }
    }
    modular_->pickWarmUpBuffers();
}

void* CModularSkinnedMeshSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own =
        core::registerTypeName("collada::CModularSkinnedMeshSceneNode");
    return id == own ? this : CSkinnedMeshSceneNode::getObjectOfType(id);
}

}  // namespace vertix::collada
