#include "vertix/collada/collada_morphing_mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

// Controller entry fields.
constexpr uint32_t kMorphControllerName = 8;
constexpr uint32_t kMorphControllerData = 16;
// State of a loaded block whose target references are record addresses.
constexpr uint8_t kMorphPrepared = 1;
// A weight this small counts as none for the first writer.
constexpr float kMorphNegligibleWeight = 1e-6f;
// Morphs built from morphs: a damaged file may make them loop.
constexpr int kMaxMorphNesting = 16;
thread_local int morphNesting = 0;

// The `size` bytes the rel field at offset `field` names inside the block.
uint8_t* morphResolve(uint8_t* base, uint64_t total, uint64_t field, uint64_t size) {
    if (field + 4 > total) {
        return nullptr;
    }
    int32_t rel = 0;
    std::memcpy(&rel, base + field, 4);
    const int64_t target = static_cast<int64_t>(field) + rel;
    if (rel == 0 || target < 0 || static_cast<uint64_t>(target) > total ||
        size > total - static_cast<uint64_t>(target)) {
        return nullptr;
    }
    return base + target;
}

// A zero-terminated text the pointer field names, lying whole in the block.
const char* morphText(const uint8_t* base, uint64_t total, uint64_t field) {
    if (field + 8 > total) {
        return nullptr;
    }
    uint64_t address = 0;
    std::memcpy(&address, base + field, 8);
    const auto begin = reinterpret_cast<uintptr_t>(base);
    if (address < begin || address >= begin + total) {
        return nullptr;
    }
    const auto* text = reinterpret_cast<const char*>(address);
    return std::memchr(text, 0, begin + total - address) != nullptr ? text : nullptr;
}

uint32_t morphU32(const uint8_t* base, uint64_t field) {
    uint32_t value = 0;
    std::memcpy(&value, base + field, 4);
    return value;
}

// The table positions of a block's targets and weights (null when the
// block is damaged).
struct SMorphTables {
    uint8_t* targets = nullptr;
    uint8_t* weights = nullptr;
    uint32_t count = 0;
    bool valid = false;
};

SMorphTables morphTables(uint8_t* data, uint64_t size) {
    SMorphTables tables;
    if (data == nullptr || size < SMorphData::kMinimumSize ||
        morphText(data, size, SMorphData::kSource) == nullptr) {
        return tables;
    }
    const uint64_t count = morphU32(data, SMorphData::kTargetCount);
    if (count > size / 12) {
        return tables;
    }
    if (count != 0) {
        tables.targets = morphResolve(data, size, SMorphData::kTargets, 8 * count);
        tables.weights = morphResolve(data, size, SMorphData::kWeights, 4 * count);
        if (tables.targets == nullptr || tables.weights == nullptr ||
            reinterpret_cast<uintptr_t>(tables.weights) % alignof(float) != 0) {
            return tables;
        }
    }
    tables.count = static_cast<uint32_t>(count);
    tables.valid = true;
    return tables;
}

// A vertex stream's 3-float data for `vertexCount` vertices, or null when
// it is not float data in memory that covers them.
const uint8_t* readableStream(const video::SVertexStream& s, uint32_t vertexCount,
                              uint32_t& stride) {
    if (s.buffer == nullptr || s.buffer->getClientData() == nullptr ||
        s.type != video::EVVT_FLOAT || s.count < 3 || vertexCount == 0) {
        return nullptr;
    }
    stride = s.stride != 0 ? s.stride : 12;
    const uint64_t end = uint64_t(s.offset) + uint64_t(stride) * (vertexCount - 1) + 12;
    return end <= s.buffer->getSize()
               ? static_cast<const uint8_t*>(s.buffer->getClientData()) + s.offset
               : nullptr;
}

const uint8_t* readableAttribute(const scene::CMeshBuffer* buffer, uint32_t attribute,
                                 uint32_t vertexCount, uint32_t& stride) {
    if (buffer == nullptr || buffer->streams == nullptr) {
        return nullptr;
    }
    const uint8_t index = buffer->streams->findStream(attribute);
    if (index == 255) {
        return nullptr;
    }
    return readableStream(buffer->streams->getStream(index), vertexCount, stride);
}

}  // namespace

std::mutex& morphLock() {
    static std::mutex lock;
    return lock;
}

uint64_t morphBlockDataSize(const SOnDemandBlock& block) {
    const int64_t relocations = block.relocationCount;
    if (relocations < 0 || block.unpackedSize < 8 * static_cast<uint64_t>(relocations)) {
        return 0;
    }
    return block.unpackedSize - 8 * static_cast<uint64_t>(relocations);
}

bool prepareMorphData(uint8_t* data, uint64_t size, uint8_t* geometries, int32_t geometryCount) {
    const SMorphTables tables = morphTables(data, size);
    if (!tables.valid) {
        return false;
    }
    for (uint32_t k = 0; k < tables.count; ++k) {
        uint64_t index = 0;
        std::memcpy(&index, tables.targets + 8ull * k, 8);
        if (geometries == nullptr || geometryCount <= 0 ||
            index >= static_cast<uint64_t>(geometryCount)) {
            return false;
        }
    }
    for (uint32_t k = 0; k < tables.count; ++k) {
        uint64_t index = 0;
        std::memcpy(&index, tables.targets + 8ull * k, 8);
        const auto address = reinterpret_cast<uint64_t>(geometries + kGeometryRecordSize * index);
        std::memcpy(tables.targets + 8ull * k, &address, 8);
    }
    return true;
}

// ---- CMorphView

CMorphView::CMorphView(uint8_t* data, uint64_t size) {
    const SMorphTables tables = morphTables(data, size);
    if (!tables.valid) {
        return;
    }
    const char* url = morphText(data, size, SMorphData::kSource);
    source_ = url[0] == '#' ? url + 1 : url;
    data_ = data;
    targets_ = tables.targets;
    weights_ = tables.weights;
    count_ = tables.count;
    method_ = morphU32(data, SMorphData::kMethod);
}

const uint8_t* CMorphView::getTarget(uint32_t k) const {
    if (k >= count_) {
        return nullptr;
    }
    uint64_t address = 0;
    std::memcpy(&address, targets_ + 8ull * k, 8);
    return reinterpret_cast<const uint8_t*>(address);
}

float* CMorphView::getWeightSlot(uint32_t k) const {
    return k < count_ ? reinterpret_cast<float*>(weights_) + k : nullptr;
}

// ---- blending

bool blendMorphStream(const std::vector<SMorphSource>& sources, uint32_t vertexCount, uint8_t* out,
                      uint32_t outStride) {
    size_t first = sources.size();
    for (size_t e = 0; e < sources.size(); ++e) {
        if (sources[e].data != nullptr && std::fabs(sources[e].weight) > kMorphNegligibleWeight) {
            first = e;
            break;
        }
    }
    if (first == sources.size() || out == nullptr) {
        return false;
    }
    const SMorphSource& head = sources[first];
    if (head.weight == 1.0f && head.stride == 12 && outStride == 12) {
        std::memcpy(out, head.data, size_t(vertexCount) * 12);
    } else {
        for (uint32_t v = 0; v < vertexCount; ++v) {
            float p[3];
            std::memcpy(p, head.data + size_t(v) * head.stride, 12);
            if (head.weight != 1.0f) {
                p[0] *= head.weight;
                p[1] *= head.weight;
                p[2] *= head.weight;
            }
            std::memcpy(out + size_t(v) * outStride, p, 12);
        }
    }
    for (size_t e = first + 1; e < sources.size(); ++e) {
        const SMorphSource& s = sources[e];
        if (s.data == nullptr || s.weight == 0.0f) {
            continue;
        }
        for (uint32_t v = 0; v < vertexCount; ++v) {
            float p[3];
            float o[3];
            std::memcpy(p, s.data + size_t(v) * s.stride, 12);
            std::memcpy(o, out + size_t(v) * outStride, 12);
            for (int c = 0; c < 3; ++c) {
                o[c] += s.weight == 1.0f ? p[c] : s.weight * p[c];
            }
            std::memcpy(out + size_t(v) * outStride, o, 12);
        }
    }
    return true;
}

// ---- CColladaMorphingMesh

CColladaMorphingMesh::CColladaMorphingMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                           const uint8_t* controllerRecord, CRootSceneNode* root)
    : IColladaMesh(getGeometrySource(db)), driver_(driver) {
    if (controllerRecord == nullptr) {
        return;
    }
    name_ = db.getText(controllerRecord + kMorphControllerName);
    acquireMorph(db, controllerRecord);
    if (view_.isValid()) {
        buildTargets(db, driver, root);
    }
}

CColladaMorphingMesh::~CColladaMorphingMesh() {
    states_.clear();
    entries_.clear();
    base_ = nullptr;
    if (block_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(morphLock());
    if (releaseOnDemandBlock(*block_) <= 0 && block_->data != nullptr) {
        unloadOnDemandBlock(*block_);
    }
}

void CColladaMorphingMesh::acquireMorph(CColladaDatabase& db, const uint8_t* controllerRecord) {
    uint8_t* at = db.resolve(controllerRecord + kMorphControllerData, sizeof(SOnDemandBlock));
    SOnDemandBlock* block = at != nullptr ? onDemandBlockAt(at) : nullptr;
    if (block == nullptr) {
        return;
    }
    // Fast path: a morph another mesh prepared, shared without the lock.
    const bool held = tryAcquireOnDemandBlock(*block);
    if (held &&
        std::atomic_ref<uint8_t>(block->state).load(std::memory_order_acquire) == kMorphPrepared &&
        block->data != nullptr) {
        block_ = block;
        view_ = CMorphView(block->data, morphBlockDataSize(*block));
        return;
    }
    std::lock_guard<std::mutex> lock(morphLock());
    if (!held) {
        acquireOnDemandBlock(*block);
    }
    block_ = block;
    if (block->data == nullptr || block->state != kMorphPrepared) {
        if (block->data == nullptr) {
            const SGeometrySource& source = getSource();
            if (source.file == nullptr) {
                return;
            }
            std::unique_ptr<COnDemandReader> reader =
                source.openedFile != nullptr
                    ? std::make_unique<COnDemandReader>(*source.file, source.openedFile.get())
                    : std::make_unique<COnDemandReader>(*source.file, source.fileSystem);
            loadOnDemandBlock(*block, *reader, 0);
        }
        const STable geometries = db.getTable(kRootGeometries, kGeometryRecordSize);
        if (block->data == nullptr || !prepareMorphData(block->data, morphBlockDataSize(*block),
                                                        geometries.first, geometries.count)) {
            logf(ELL_ERROR, "morph \"%s\" refused: damaged morph block in %s", name_ ? name_ : "",
                 db.getName());
            if (block->data != nullptr) {
                unloadOnDemandBlock(*block);
            }
            return;
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        std::atomic_ref<uint8_t>(block->state).store(kMorphPrepared, std::memory_order_release);
    }
    view_ = CMorphView(block->data, morphBlockDataSize(*block));
}

void CColladaMorphingMesh::buildTargets(CColladaDatabase& db, video::IVideoDriver* driver,
                                        CRootSceneNode* root) {
    const char* name = view_.getSourceName();
    if (morphNesting >= kMaxMorphNesting || (name_ != nullptr && std::strcmp(name, name_) == 0)) {
        logf(ELL_ERROR, "morph \"%s\" refused: its base morphs itself in %s", getName(),
             db.getName());
        return;
    }
    ++morphNesting;
    Ref<scene::IMesh> mesh = db.findGeometry(name) != nullptr
                                 ? constructGeometry(db, driver, name)
                                 : constructControllerByName(db, driver, name, root);
    --morphNesting;
    IColladaMesh* base = asColladaMesh(mesh.get());
    if (base == nullptr || base == this) {
        return;
    }
    entries_.reserve(view_.getTargetCount() + 1);
    entries_.push_back(SEntry{Ref<IColladaMesh>(base), 1.0f, 1.0f});
    for (uint32_t k = 0; k < view_.getTargetCount(); ++k) {
        // A target that is not a plain mesh contributes nothing.
        Ref<scene::IMesh> target = constructGeometry(db, driver, view_.getTarget(k));
        const float weight = *view_.getWeightSlot(k);
        entries_.push_back(SEntry{Ref<IColladaMesh>(asColladaMesh(target.get())), weight, weight});
    }
    base_ = Ref<IColladaMesh>(base);
    states_.resize(base->getBufferCount());
    for (uint32_t i = 0; i < states_.size(); ++i) {
        states_[i].material = base->getMaterial(i);
        states_[i].attributeMap = base->getVertexAttributeMap(i);
    }
    buildOutputs();
}

void CColladaMorphingMesh::buildOutputs() {
    for (uint32_t i = 0; i < states_.size(); ++i) {
        SBufferState& state = states_[i];
        Ref<scene::CMeshBuffer> source = base_->getBuffer(i);
        state.output = nullptr;
        state.outputVertices = nullptr;
        if (source == nullptr || source->streams == nullptr) {
            continue;
        }
        const video::CVertexStreams& in = *source->streams;
        state.output = source->clone();
        Ref<video::CVertexStreams> out =
            video::CVertexStreams::allocate(in.getTexcoordSetCount(), in.getAttributeMask());
        out->copyStreams(in, ~0u, 0, false);
        out->setVertexCount(in.getVertexCount());
        out->setFlags(in.getFlags());
        std::memcpy(out->getDequantization(), in.getDequantization(),
                    sizeof(float) * std::min(out->getDequantizationFloatCount(),
                                             in.getDequantizationFloatCount()));
        state.output->streams = out;
        const uint32_t vertexCount = in.getVertexCount();
        uint32_t stride = 0;
        // Quantised positions are drawn as stored (never blended).
        if (driver_ == nullptr ||
            readableAttribute(source.get(), video::EVA_POSITION, vertexCount, stride) == nullptr) {
            continue;
        }
        state.hasNormals =
            readableAttribute(source.get(), video::EVA_NORMAL, vertexCount, stride) != nullptr;
        state.outputStride = state.hasNormals ? 24 : 12;
        video::IBuffer::SDescription description;
        description.type = video::EBT_VERTEX;
        description.usage = video::EBU_DYNAMIC_DRAW;
        description.size = vertexCount * state.outputStride;
        auto* bytes = new uint8_t[description.size]();
        description.clientData = bytes;
        description.ownsData = true;
        state.outputVertices = driver_->createBuffer(description);
        if (state.outputVertices == nullptr) {
            delete[] bytes;
            continue;
        }
        video::SVertexStream& position = out->getStream(out->findStream(video::EVA_POSITION));
        position.buffer = state.outputVertices;
        position.type = video::EVVT_FLOAT;
        position.count = 3;
        position.offset = 0;
        position.stride = static_cast<uint16_t>(state.outputStride);
        if (state.hasNormals) {
            video::SVertexStream& normal = out->getStream(out->findStream(video::EVA_NORMAL));
            normal.buffer = state.outputVertices;
            normal.type = video::EVVT_FLOAT;
            normal.count = 3;
            normal.offset = 12;
            normal.stride = static_cast<uint16_t>(state.outputStride);
        }
        out->updateSharedBufferFlag(false);
    }
    dirty_ = ~uint64_t(0);
}

float CColladaMorphingMesh::getWeight(uint32_t k) const {
    return k < entries_.size() ? entries_[k].weight : 0.0f;
}

void CColladaMorphingMesh::setWeight(uint32_t k, float weight) {
    if (k == 0 || k >= entries_.size()) {
        return;
    }
    // The block's slot is what every mesh of the controller follows.
    *view_.getWeightSlot(k - 1) = weight;
    entries_[k].seen = weight;
    if (entries_[k].weight != weight) {
        entries_[k].weight = weight;
        dirty_ = ~uint64_t(0);
    }
}

void CColladaMorphingMesh::followWeights() {
    for (uint32_t k = 1; k < entries_.size(); ++k) {
        const float weight = *view_.getWeightSlot(k - 1);
        if (entries_[k].seen != weight) {
            entries_[k].seen = weight;
            if (entries_[k].weight != weight) {
                entries_[k].weight = weight;
                dirty_ = ~uint64_t(0);
            }
        }
    }
}

void CColladaMorphingMesh::blendDirtyBuffers() {
    if (!isValid()) {
        return;
    }
    followWeights();
    for (uint32_t i = 0; i < states_.size(); ++i) {
        if (isBufferDirty(i)) {
            blendBuffer(i);
        }
    }
    dirty_ = 0;
}

void CColladaMorphingMesh::blendBuffer(uint32_t i) {
    SBufferState& state = states_[i];
    if (state.outputVertices == nullptr || state.output == nullptr) {
        return;
    }
    entries_[0].weight = 1.0f;
    if (view_.isBaseWeightComplement() && entries_.size() > 1) {
        for (size_t k = 1; k < entries_.size(); ++k) {
            entries_[0].weight -= entries_[k].weight;
        }
    }
    const uint32_t vertexCount = state.output->streams->getVertexCount();
    std::vector<SMorphSource> positions(entries_.size());
    std::vector<SMorphSource> normals(entries_.size());
    for (size_t k = 0; k < entries_.size(); ++k) {
        Ref<scene::CMeshBuffer> buffer =
            entries_[k].mesh != nullptr ? entries_[k].mesh->getBuffer(i) : nullptr;
        positions[k].weight = normals[k].weight = entries_[k].weight;
        positions[k].data =
            readableAttribute(buffer.get(), video::EVA_POSITION, vertexCount, positions[k].stride);
        if (state.hasNormals) {
            normals[k].data =
                readableAttribute(buffer.get(), video::EVA_NORMAL, vertexCount, normals[k].stride);
        }
    }
    auto* out = static_cast<uint8_t*>(
        state.outputVertices->map(video::EBMA_WRITE, 0, state.outputVertices->getSize(), 0));
    if (out == nullptr) {
        return;
    }
    blendMorphStream(positions, vertexCount, out, state.outputStride);
    if (state.hasNormals) {
        // Normals are not renormalised.
        blendMorphStream(normals, vertexCount, out + 12, state.outputStride);
    }
    state.outputVertices->unmap();
}

uint32_t CColladaMorphingMesh::getBufferCount() const {
    return base_ != nullptr ? static_cast<uint32_t>(states_.size()) : 0;
}

Ref<scene::CMeshBuffer> CColladaMorphingMesh::getBuffer(uint32_t i) const {
    return i < states_.size() ? states_[i].output : nullptr;
}

Ref<video::CMaterial> CColladaMorphingMesh::getMaterial(uint32_t i) const {
    return i < states_.size() ? states_[i].material : nullptr;
}

Ref<video::CMaterialVertexAttributeMap> CColladaMorphingMesh::getVertexAttributeMap(
    uint32_t i) const {
    return i < states_.size() ? states_[i].attributeMap : nullptr;
}

void CColladaMorphingMesh::setMaterial(
    uint32_t i, const Ref<video::CMaterial>& material,
    const Ref<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (i >= states_.size()) {
        return;
    }
    base_->setMaterial(i, material, attributeMap);
    states_[i].material = material;
    states_[i].attributeMap = attributeMap;
}

const core::aabbox3df& CColladaMorphingMesh::getBoundingBox() const {
    static const core::aabbox3df empty;
    return base_ != nullptr ? base_->getBoundingBox() : empty;
}

void CColladaMorphingMesh::update() {
    blendDirtyBuffers();
}

uint32_t CColladaMorphingMesh::beginBuffer(uint32_t phase, video::IVideoDriver* driver,
                                           uint32_t buffer) {
    const uint32_t answer = base_ != nullptr ? base_->beginBuffer(phase, driver, buffer) : EBB_DRAW;
    if (phase == EBP_REGISTER && buffer < states_.size()) {
        followWeights();
        if (isBufferDirty(buffer)) {
            blendBuffer(buffer);
            if (buffer < 64) {
                dirty_ &= ~(1ull << buffer);
            }
        }
    }
    return answer;
}

void CColladaMorphingMesh::endBuffer(video::IVideoDriver* driver, uint32_t buffer) {
    if (base_ != nullptr) {
        base_->endBuffer(driver, buffer);
    }
}

void CColladaMorphingMesh::prepareBuffers(video::IVideoDriver* driver, bool sharesProcessBuffer,
                                          const SBufferCreationParams& vertexParams,
                                          const SBufferCreationParams& indexParams) {
    (void)vertexParams;
    (void)indexParams;
    (void)sharesProcessBuffer;
    if (base_ == nullptr) {
        return;
    }
    base_->prepareBuffers(driver, false, SBufferCreationParams{6, 2, 0},
                          SBufferCreationParams{9, 2, 0});
    if (base_->getBufferCount() != states_.size()) {
        states_.resize(base_->getBufferCount());
        for (uint32_t i = 0; i < states_.size(); ++i) {
            states_[i].material = base_->getMaterial(i);
            states_[i].attributeMap = base_->getVertexAttributeMap(i);
        }
    }
    buildOutputs();
}

const SMeshData* CColladaMorphingMesh::getMeshData() const {
    return base_ != nullptr ? base_->getMeshData() : nullptr;
}

void* CColladaMorphingMesh::cast(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CColladaMorphingMesh");
    return id == own ? this : IColladaMesh::cast(id);
}

}  // namespace vertix::collada
