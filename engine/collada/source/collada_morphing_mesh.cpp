/*
 * Draws a base mesh plus weighted target meshes as one mesh, blending positions and normals on the
 * CPU. Construction acquires a shared on-demand block, turns its target indices into record
 * addresses, builds the base and the targets, and gives each buffer an output with streams of its
 * own. Weights live in the block, so a change made by one mesh is noticed by the others and marks
 * their buffers dirty. Blending then runs from update or beginBuffer, into the mesh's own vertex
 * buffer, storage packed by the driver, or storage lent until endBuffer. A global lock covers
 * preparing and releasing the block.
 */
#include "vertix/collada/collada_morphing_mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "vertex_decoding.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/shader.h"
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
// Counts the base constructions now open on this thread. Being thread-local, it keeps loads on
// other threads from adding to this depth.
thread_local int morphNesting = 0;

// The `size` bytes the rel field at offset `field` names inside the block.
uint8_t* morphResolve(uint8_t* base, uint64_t total, uint64_t field, uint64_t size) {
    // The four bytes of the field must themselves lie in the block before they are read.
    if (field + 4 > total) {
        return nullptr;
    }
    int32_t rel = 0;
    std::memcpy(&rel, base + field, 4);
    // The distance counts from the field, not from the start of the block: a field at 40 that
    // holds 24 names offset 64. A distance of 0 counts as unset.
    const int64_t target = static_cast<int64_t>(field) + rel;
    // The size is held against the bytes left after the target, so no sum of target and size can
    // wrap round.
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
    // Unlike a rel field, this one holds a full address, so it is tested against the place where
    // the block lies in memory.
    uint64_t address = 0;
    std::memcpy(&address, base + field, 8);
    const auto begin = reinterpret_cast<uintptr_t>(base);
    if (address < begin || address >= begin + total) {
        return nullptr;
    }
    const auto* text = reinterpret_cast<const char*>(address);
    // The search stops at the end of the block, so a text without a terminator gives null instead
    // of a read beyond it.
    return std::memchr(text, 0, begin + total - address) != nullptr ? text : nullptr;
}

// Does no range check of its own: callers first hold the block's size against
// SMorphData::kMinimumSize. The copy avoids relying on the field's alignment.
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
    // Kept apart from the pointers because a block with no targets is valid although both tables
    // are null.
    bool valid = false;
};

// The one layout check behind both prepareMorphData and CMorphView. Each early return leaves
// `valid` false, and the count is filled in only once both tables are known to lie in the block.
SMorphTables morphTables(uint8_t* data, uint64_t size) {
    SMorphTables tables;
    if (data == nullptr || size < SMorphData::kMinimumSize ||
        morphText(data, size, SMorphData::kSource) == nullptr) {
        return tables;
    }
    const uint64_t count = morphU32(data, SMorphData::kTargetCount);
    // A target takes 8 bytes in one table and 4 in the other, so a block of 120 bytes cannot hold
    // more than 10. Larger counts are refused before the tables are looked up.
    if (count > size / 12) {
        return tables;
    }
    if (count != 0) {
        tables.targets = morphResolve(data, size, SMorphData::kTargets, 8 * count);
        tables.weights = morphResolve(data, size, SMorphData::kWeights, 4 * count);
        // Weights must be aligned because getWeightSlot hands out float pointers into them.
        // Targets are read and written by memcpy and need no such test.
        if (tables.targets == nullptr || tables.weights == nullptr ||
            reinterpret_cast<uintptr_t>(tables.weights) % alignof(float) != 0) {
            return tables;
        }
    }
    tables.count = static_cast<uint32_t>(count);
    tables.valid = true;
    return tables;
}

// The attributes a morph blends.
constexpr uint32_t kMorphPosition = 1u << video::EVA_POSITION;
constexpr uint32_t kMorphNormal = 1u << video::EVA_NORMAL;
constexpr uint32_t kMorphAttributes = kMorphPosition | kMorphNormal;

// The attribute's values of `vertexCount` vertices as 3 floats each, as the
// driver would draw them (readVertexFloats).
const uint8_t* blendInput(const scene::CMeshBuffer* buffer, uint32_t attribute,
                          uint32_t vertexCount, std::vector<float>& scratch, uint32_t& stride) {
    // Null means that there is nothing to blend from here, and blendMorphStream passes over such a
    // source. The scratch vector has to live as long as the returned pointer is used, since the
    // values may have been decoded into it.
    if (buffer == nullptr || buffer->streams == nullptr) {
        return nullptr;
    }
    return readVertexFloats(*buffer->streams, attribute, vertexCount, scratch, stride);
}

}  // namespace

// One mutex serves the morph blocks of all databases. As a local static it is built on first use,
// which the language makes sound even when several threads arrive at once.
std::mutex& morphLock() {
    static std::mutex lock;
    return lock;
}

// Leaves off the 8 bytes that each relocation takes: 1000 unpacked bytes with 5 relocations leave
// 960 of data. A negative count, or relocations larger than the block, gives 0, which morphTables
// refuses.
uint64_t morphBlockDataSize(const SOnDemandBlock& block) {
    const int64_t relocations = block.relocationCount;
    if (relocations < 0 || block.unpackedSize < 8 * static_cast<uint64_t>(relocations)) {
        return 0;
    }
    return block.unpackedSize - 8 * static_cast<uint64_t>(relocations);
}

// Must run just once on a loaded block, because it overwrites the indices it reads. On a second
// run the addresses would be taken for indices, which is what the block's kMorphPrepared state
// prevents.
bool prepareMorphData(uint8_t* data, uint64_t size, uint8_t* geometries, int32_t geometryCount) {
    const SMorphTables tables = morphTables(data, size);
    if (!tables.valid) {
        return false;
    }
    // All indices are checked before any is replaced, so a bad one leaves the table as it was and
    // not half indices, half addresses.
    for (uint32_t k = 0; k < tables.count; ++k) {
        uint64_t index = 0;
        std::memcpy(&index, tables.targets + 8ull * k, 8);
        if (geometries == nullptr || geometryCount <= 0 ||
            index >= static_cast<uint64_t>(geometryCount)) {
            return false;
        }
    }
    // Index 3 becomes the address of the geometry table plus 3 * kGeometryRecordSize. Both values
    // fill the same 8-byte slot.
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
    // Cannot be null here, as morphTables has already accepted the same field.
    const char* url = morphText(data, size, SMorphData::kSource);
    // A leading '#' is dropped, so "#body" is looked up as "body". The name points into the block
    // and lasts only as long as the block's data.
    source_ = url[0] == '#' ? url + 1 : url;
    data_ = data;
    targets_ = tables.targets;
    weights_ = tables.weights;
    count_ = tables.count;
    method_ = morphU32(data, SMorphData::kMethod);
}

// The slot holds a record address only after prepareMorphData has run; before that it is still an
// index.
const uint8_t* CMorphView::getTarget(uint32_t k) const {
    if (k >= count_) {
        return nullptr;
    }
    uint64_t address = 0;
    std::memcpy(&address, targets_ + 8ull * k, 8);
    return reinterpret_cast<const uint8_t*>(address);
}

// Points straight into the shared block, so a write reaches every mesh that uses it. Here k counts
// targets from 0, while entries_ has the base at 0, hence the k - 1 in the callers.
float* CMorphView::getWeightSlot(uint32_t k) const {
    return k < count_ ? reinterpret_cast<float*>(weights_) + k : nullptr;
}

// ---- blending

bool blendMorphStream(const std::vector<SMorphSource>& sources, uint32_t vertexCount, uint8_t* out,
                      uint32_t outStride) {
    // The first source that counts overwrites the output and later ones add to it, so the output
    // needs no clearing beforehand. With weights 0, 0.5 and 0.25 the second source writes and the
    // third adds.
    size_t first = sources.size();
    for (size_t e = 0; e < sources.size(); ++e) {
        if (sources[e].data != nullptr && std::fabs(sources[e].weight) > kMorphNegligibleWeight) {
            first = e;
            break;
        }
    }
    // With no usable source the output is left untouched and the caller is told so.
    if (first == sources.size() || out == nullptr) {
        return false;
    }
    const SMorphSource& head = sources[first];
    // One copy will do only when both sides are tightly packed; with any other stride it would run
    // over the bytes between the values.
    if (head.weight == 1.0f && head.stride == 12 && outStride == 12) {
        std::memcpy(out, head.data, size_t(vertexCount) * 12);
    } else {
        for (uint32_t v = 0; v < vertexCount; ++v) {
            // Values go through local arrays because offsets and strides need not suit float
            // alignment. Only 12 bytes per vertex are written, so an interleaved neighbour stays
            // intact.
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
        // Past the first writer only an exact zero is skipped, so even tiny weights are added
        // here.
        if (s.data == nullptr || s.weight == 0.0f) {
            continue;
        }
        for (uint32_t v = 0; v < vertexCount; ++v) {
            float p[3];
            float o[3];
            std::memcpy(p, s.data + size_t(v) * s.stride, 12);
            std::memcpy(o, out + size_t(v) * outStride, 12);
            for (int c = 0; c < 3; ++c) {
                // Sources are whole values, not differences from the base: base 2 at weight 1 plus
                // target 4 at weight 0.5 gives 4.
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
    // The view has to be set first: buildTargets takes the base's name, the targets and the
    // weights from it.
    if (view_.isValid()) {
        buildTargets(db, driver, root);
    }
}

CColladaMorphingMesh::~CColladaMorphingMesh() {
    for (SBufferState& state : states_) {
        // Storage lent for a draw that never ended goes back to the driver.
        if (state.lentMask != 0 && driver_ != nullptr && state.output != nullptr) {
            driver_->releaseVertexStreams(0, *state.output->streams, state.lentMask, nullptr);
        }
    }
    // The meshes and outputs go before the block is given back, and lent storage before them,
    // because releasing it needs the output's streams.
    states_.clear();
    entries_.clear();
    base_ = nullptr;
    if (block_ == nullptr) {
        return;
    }
    // Dropping the last reference and unloading happen under one lock, so they cannot fall in the
    // middle of another mesh's locked preparation.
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
    // The acquire load pairs with the release store made after preparation: a thread that sees
    // kMorphPrepared also sees the finished target addresses.
    if (held &&
        std::atomic_ref<uint8_t>(block->state).load(std::memory_order_acquire) == kMorphPrepared &&
        block->data != nullptr) {
        block_ = block;
        view_ = CMorphView(block->data, morphBlockDataSize(*block));
        return;
    }
    std::lock_guard<std::mutex> lock(morphLock());
    // Taken only if the fast path did not get a reference, so that each mesh holds exactly one for
    // its destructor to return.
    if (!held) {
        acquireOnDemandBlock(*block);
    }
    // Set before anything below can fail, so the destructor returns the reference even when the
    // block is refused.
    block_ = block;
    // Looked at again under the lock, since another thread may have prepared the block while this
    // one waited.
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
        // A block that fails to load and one that fails its checks end the same way: logged, with
        // view_ left as it was.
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
        // Stored last, because from here on other meshes may use the block through the fast path
        // without the lock.
        std::atomic_ref<uint8_t>(block->state).store(kMorphPrepared, std::memory_order_release);
    }
    view_ = CMorphView(block->data, morphBlockDataSize(*block));
}

void CColladaMorphingMesh::buildTargets(CColladaDatabase& db, video::IVideoDriver* driver,
                                        CRootSceneNode* root) {
    const char* name = view_.getSourceName();
    // The name test catches a morph whose base is itself. Longer loops, such as A on B on A, are
    // stopped by the depth count once 16 constructions are open.
    if (morphNesting >= kMaxMorphNesting || (name_ != nullptr && std::strcmp(name, name_) == 0)) {
        logf(ELL_ERROR, "morph \"%s\" refused: its base morphs itself in %s", getName(),
             db.getName());
        return;
    }
    ++morphNesting;
    // The base may be plain geometry or another controller. Building a controller can lead back
    // into this method, so the depth is raised around the call.
    Ref<scene::IMesh> mesh = db.findGeometry(name) != nullptr
                                 ? constructGeometry(db, driver, name)
                                 : constructControllerByName(db, driver, name, root);
    --morphNesting;
    IColladaMesh* base = asColladaMesh(mesh.get());
    // Returning here leaves base_ null, and the mesh then reports no buffers.
    if (base == nullptr || base == this) {
        return;
    }
    entries_.reserve(view_.getTargetCount() + 1);
    // Entry 0 is the base and target k becomes entry k + 1. The two numbers are the weight used
    // for blending and the weight last seen in the block.
    entries_.push_back(SEntry{Ref<IColladaMesh>(base), 1.0f, 1.0f});
    for (uint32_t k = 0; k < view_.getTargetCount(); ++k) {
        // A target that is not a plain mesh contributes nothing.
        Ref<scene::IMesh> target = constructGeometry(db, driver, view_.getTarget(k));
        const float weight = *view_.getWeightSlot(k);
        // An entry is added even when its mesh is null, which keeps the entry numbers in step with
        // the block's weight slots.
        entries_.push_back(SEntry{Ref<IColladaMesh>(asColladaMesh(target.get())), weight, weight});
    }
    base_ = Ref<IColladaMesh>(base);
    states_.resize(base->getBufferCount());
    for (uint32_t i = 0; i < states_.size(); ++i) {
        states_[i].material = base->getMaterial(i);
        states_[i].attributeMap = base->getVertexAttributeMap(i);
        setUpOutput(i);
        // Until the driver is asked for storage the mesh draws its own.
        attachOwnVertices(states_[i]);
    }
    dirty_ = ~uint64_t(0);
}

// Rebuilds a buffer's output from the base as it stands now. Positions and normals that will be
// blended end up without storage, so the caller must attach some or let the driver supply it
// before a blend can write.
void CColladaMorphingMesh::setUpOutput(uint32_t i) {
    SBufferState& state = states_[i];
    Ref<scene::CMeshBuffer> source = base_->getBuffer(i);
    if (source == nullptr || source->streams == nullptr) {
        state.output = nullptr;
        state.outputMask = 0;
        return;
    }
    const video::CVertexStreams& in = *source->streams;
    // An output with the same attributes and texture coordinate sets is reused, so whoever holds
    // it keeps the same object when prepareBuffers runs this again.
    if (state.output == nullptr || state.output->streams == nullptr ||
        state.output->streams->getAttributeMask() != in.getAttributeMask() ||
        state.output->streams->getTexcoordSetCount() != in.getTexcoordSetCount()) {
        // The base's index data, primitive and first vertex; streams of its own.
        state.output = source->clone();
        state.output->streams =
            video::CVertexStreams::allocate(in.getTexcoordSetCount(), in.getAttributeMask());
    }
    video::CVertexStreams& out = *state.output->streams;
    // All streams start as the base's; only the blended ones are redirected below, and the rest go
    // on using the base's data.
    out.copyStreams(in, ~0u, 0, false);
    out.setVertexCount(in.getVertexCount());
    std::memcpy(out.getDequantization(), in.getDequantization(),
                sizeof(float) *
                    std::min(out.getDequantizationFloatCount(), in.getDequantizationFloatCount()));
    std::vector<float> scratch;
    uint32_t stride = 0;
    const uint32_t vertexCount = in.getVertexCount();
    state.outputMask = 0;
    // A base whose positions cannot be read is drawn as it is.
    if (blendInput(source.get(), video::EVA_POSITION, vertexCount, scratch, stride) == nullptr) {
        out.setFlags(in.getFlags());
        return;
    }
    state.outputMask = kMorphPosition;
    // Normals join only when positions are readable too, so the mask is empty, positions alone, or
    // both. attachOwnVertices relies on this for its layout.
    if (blendInput(source.get(), video::EVA_NORMAL, vertexCount, scratch, stride) != nullptr) {
        state.outputMask |= kMorphNormal;
    }
    for (uint32_t attribute : {uint32_t(video::EVA_POSITION), uint32_t(video::EVA_NORMAL)}) {
        if ((state.outputMask & (1u << attribute)) == 0) {
            continue;
        }
        video::SVertexStream& stream = out.getStream(out.findStream(attribute));
        stream.buffer = nullptr;
        stream.offset = 0;
        stream.type = video::EVVT_FLOAT;
        stream.count = 3;
        stream.stride = 0;
    }
    // Blended positions are plain floats, whatever the base stores.
    out.setFlags(in.getFlags() & ~video::CVertexStreams::kQuantizedPosition);
    out.updateSharedBufferFlag(false);
}

// Positions lie at offset 0 and normals at 12 of each vertex, so 100 vertices take 2400 bytes with
// normals and 1200 without. A buffer that already has the right size is kept, and its streams are
// simply pointed at it again.
void CColladaMorphingMesh::attachOwnVertices(SBufferState& state) {
    if (state.output == nullptr || state.outputMask == 0) {
        return;
    }
    video::CVertexStreams& out = *state.output->streams;
    const bool normals = (state.outputMask & kMorphNormal) != 0;
    const uint32_t stride = normals ? 24 : 12;
    const uint64_t size = uint64_t(out.getVertexCount()) * stride;
    if (state.ownVertices == nullptr || state.ownVertices->getSize() != size) {
        state.ownVertices = nullptr;
        if (driver_ == nullptr || size == 0 || size > UINT32_MAX) {
            return;
        }
        video::IBuffer::SDescription description;
        description.type = video::EBT_VERTEX;
        description.usage = video::EBU_DYNAMIC_DRAW;
        description.size = static_cast<uint32_t>(size);
        auto* bytes = new uint8_t[description.size]();
        description.clientData = bytes;
        // The buffer takes over the array once it is created, so the array is deleted here only
        // when creation fails.
        description.ownsData = true;
        state.ownVertices = driver_->createBuffer(description);
        if (state.ownVertices == nullptr) {
            delete[] bytes;
            return;
        }
    }
    video::SVertexStream& position = out.getStream(out.findStream(video::EVA_POSITION));
    position.buffer = state.ownVertices;
    position.offset = 0;
    position.stride = static_cast<uint16_t>(stride);
    if (normals) {
        video::SVertexStream& normal = out.getStream(out.findStream(video::EVA_NORMAL));
        normal.buffer = state.ownVertices;
        normal.offset = 12;
        normal.stride = static_cast<uint16_t>(stride);
    }
}

// Joins what all passes of the current technique read, since one blend serves the whole draw. A
// draw whose shaders read no normals is thus spared blending them.
uint32_t CColladaMorphingMesh::neededAttributes(const SBufferState& state) const {
    const video::CMaterial* material = state.material.get();
    const video::STechnique* technique =
        material != nullptr && material->getRenderer() != nullptr
            ? material->getRenderer()->getTechnique(material->getTechniqueIndex())
            : nullptr;
    if (technique == nullptr) {
        // Nothing says what the draw reads: all of it.
        return state.outputMask;
    }
    uint32_t mask = 0;
    for (const video::SRenderPass& pass : technique->passes) {
        if (pass.shader != nullptr) {
            mask |= pass.shader->getVertexAttributeMask();
        }
    }
    return mask & state.outputMask;
}

float CColladaMorphingMesh::getWeight(uint32_t k) const {
    return k < entries_.size() ? entries_[k].weight : 0.0f;
}

void CColladaMorphingMesh::setWeight(uint32_t k, float weight) {
    // The base's weight cannot be set, because blendBuffer works it out afresh each time.
    if (k == 0 || k >= entries_.size()) {
        return;
    }
    // The block's slot is what every mesh of the controller follows.
    *view_.getWeightSlot(k - 1) = weight;
    // Recorded as seen, so followWeights does not take this mesh's own write for a change made
    // elsewhere.
    entries_[k].seen = weight;
    if (entries_[k].weight != weight) {
        entries_[k].weight = weight;
        dirty_ = ~uint64_t(0);
    }
}

// Picks up weights that other meshes, or anyone holding a slot, wrote into the block. One changed
// weight marks all buffers, because every buffer is blended with the same set.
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

void CColladaMorphingMesh::clearDirty(uint32_t i) {
    // Only the first 64 buffers have a bit, and shifting a 64-bit value by 64 or more is
    // undefined.
    if (i < 64) {
        dirty_ &= ~(uint64_t{1} << i);
    }
}

void CColladaMorphingMesh::blendDirtyBuffers() {
    if (!isValid()) {
        return;
    }
    followWeights();
    for (uint32_t i = 0; i < states_.size(); ++i) {
        const SBufferState& state = states_[i];
        // Lent storage was already blended when its draw began. Buffers passed over here keep
        // their dirty bit, so beginBuffer can still act on it.
        if (state.output == nullptr || state.outputMask == 0 || state.lentMask != 0 ||
            !isBufferDirty(i)) {
            continue;
        }
        // The driver's storage is blended when the buffer is registered or
        // drawn; the own vertex buffer whenever it is the one drawn.
        const video::CVertexStreams& out = *state.output->streams;
        const video::IBuffer* storage =
            out.getStream(out.findStream(video::EVA_POSITION)).buffer.get();
        if (storage == nullptr || storage != state.ownVertices.get()) {
            continue;
        }
        blendBuffer(i, state.outputMask, false);
        clearDirty(i);
    }
    // Bits past the last buffer stand for nothing.
    if (states_.size() < 64) {
        // With 3 buffers the mask is 7. At 64 buffers every bit is in use and the shift would be
        // undefined, hence the test.
        dirty_ &= (uint64_t{1} << states_.size()) - 1;
    }
}

// Sums all entries anew each time, so rounding errors do not build up over many weight changes.
// `keep` maps the storage for reading and writing; without it the old contents may be thrown away.
void CColladaMorphingMesh::blendBuffer(uint32_t i, uint32_t mask, bool keep) {
    SBufferState& state = states_[i];
    if (state.output == nullptr || state.output->streams == nullptr) {
        return;
    }
    entries_[0].weight = 1.0f;
    // In this mode the base gets what the targets leave of 1: targets at 0.25 and 0.5 leave it
    // 0.25. Targets that add up to more than 1 give it a negative weight.
    if (view_.isBaseWeightComplement() && entries_.size() > 1) {
        for (size_t k = 1; k < entries_.size(); ++k) {
            entries_[0].weight -= entries_[k].weight;
        }
    }
    video::CVertexStreams& out = *state.output->streams;
    const uint32_t vertexCount = out.getVertexCount();
    mask &= state.outputMask;
    // The output streams to write: each must lie whole in its storage.
    struct STarget {
        uint32_t attribute;
        video::SVertexStream* stream;
    };
    std::vector<STarget> targets;
    for (uint32_t attribute : {uint32_t(video::EVA_POSITION), uint32_t(video::EVA_NORMAL)}) {
        if ((mask & (1u << attribute)) == 0) {
            continue;
        }
        video::SVertexStream& stream = out.getStream(out.findStream(attribute));
        // A stride of 0 means tightly packed, which is 12 bytes for three floats.
        const uint32_t stride = stream.stride != 0 ? stream.stride : 12;
        // The last vertex needs its 12 bytes but not a full stride. Normals at offset 12 with
        // stride 24 and 100 vertices reach 12 + 24 * 99 + 12 = 2400, just the size of the own
        // buffer. The test for zero vertices must come first, or the subtraction would wrap.
        if (stream.buffer == nullptr || vertexCount == 0 ||
            uint64_t(stream.offset) + uint64_t(stride) * (vertexCount - 1) + 12 >
                stream.buffer->getSize()) {
            continue;
        }
        targets.push_back({attribute, &stream});
    }
    // Each storage buffer is mapped once, whole.
    std::vector<std::pair<video::IBuffer*, uint8_t*>> mapped;
    // Interleaved positions and normals share a buffer, and a second mapping that invalidates it
    // could discard what the first stream wrote.
    const auto mapOf = [&](video::IBuffer* buffer) -> uint8_t* {
        for (const auto& m : mapped) {
            if (m.first == buffer) {
                return m.second;
            }
        }
        auto* bytes = static_cast<uint8_t*>(
            keep ? buffer->map(video::EBMA_READ_WRITE, 0, buffer->getSize(), 0)
                 : buffer->map(video::EBMA_WRITE, 0, buffer->getSize(),
                               video::EBMF_INVALIDATE_RANGE));
        if (bytes != nullptr) {
            mapped.emplace_back(buffer, bytes);
        }
        return bytes;
    };
    // One vector per entry, because all sources are read together afterwards and a shared one
    // would be overwritten by the next entry.
    std::vector<std::vector<float>> scratch(entries_.size());
    std::vector<SMorphSource> sources(entries_.size());
    for (const STarget& target : targets) {
        uint8_t* bytes = mapOf(target.stream->buffer.get());
        if (bytes == nullptr) {
            continue;
        }
        for (size_t k = 0; k < entries_.size(); ++k) {
            Ref<scene::CMeshBuffer> buffer =
                entries_[k].mesh != nullptr ? entries_[k].mesh->getBuffer(i) : nullptr;
            sources[k].weight = entries_[k].weight;
            sources[k].data = blendInput(buffer.get(), target.attribute, vertexCount, scratch[k],
                                         sources[k].stride);
        }
        // Normals are not renormalised.
        blendMorphStream(sources, vertexCount, bytes + target.stream->offset,
                         target.stream->stride != 0 ? target.stream->stride : 12);
    }
    // Unmapped only after the last stream, as several streams may write through the same mapping.
    for (const auto& m : mapped) {
        m.first->unmap();
    }
}

uint32_t CColladaMorphingMesh::getBufferCount() const {
    return base_ != nullptr ? static_cast<uint32_t>(states_.size()) : 0;
}

// Gives the blended output, not the base's buffer. It is null past the end and where the base has
// no streams.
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
    // The base is told as well, since prepareBuffers reads materials back from it when the buffer
    // count changes. It cannot be null here, because states_ stays empty until there is a base.
    base_->setMaterial(i, material, attributeMap);
    states_[i].material = material;
    states_[i].attributeMap = attributeMap;
}

// This is the base's box alone: targets and weights do not widen it.
const core::aabbox3df& CColladaMorphingMesh::getBoundingBox() const {
    static const core::aabbox3df empty;
    return base_ != nullptr ? base_->getBoundingBox() : empty;
}

void CColladaMorphingMesh::update() {
    blendDirtyBuffers();
}

uint32_t CColladaMorphingMesh::beginBuffer(uint32_t phase, video::IVideoDriver* driver,
                                           uint32_t buffer) {
    // The base begins first, as it may have to bring its own vertices up to date before they are
    // read as input here.
    const uint32_t answer = base_ != nullptr ? base_->beginBuffer(phase, driver, buffer) : EBB_DRAW;
    if (!isValid() || buffer >= states_.size() || states_[buffer].output == nullptr ||
        states_[buffer].outputMask == 0) {
        return answer;
    }
    SBufferState& state = states_[buffer];
    video::CVertexStreams& streams = *state.output->streams;
    // Buffers from 64 on get no bit, so bufferBits_ cannot record any driver storage for them.
    const uint64_t bit = buffer < 64 ? uint64_t{1} << buffer : 0;
    followWeights();
    if (phase == EBP_DRAW) {
        const uint32_t mask = neededAttributes(state);
        const uint32_t status = driver != nullptr
                                    ? driver->prepareVertexStreams(0, 0, streams.getVertexCount(),
                                                                   mask, streams, &state.binding)
                                    : uint32_t(video::EVSCR_FAILURE);
        if ((status & video::EVSCR_SUCCESS) != 0) {
            // Storage lent for this draw: blended now, handed back at the end.
            bufferBits_ |= bit;
            // Remembers exactly what was asked for, so that endBuffer or the destructor hands back
            // the same streams.
            state.lentMask = mask;
            blendBuffer(buffer, mask, status == 5);
        } else if ((bufferBits_ & bit) == 0 || bit == 0) {
            // Nothing lent: the own vertex buffer, blended when stale.
            attachOwnVertices(state);
            if (isBufferDirty(buffer)) {
                blendBuffer(buffer, state.outputMask, false);
                clearDirty(buffer);
            }
        }
        // The base's own begin may need its end too.
        return status | (answer & EBB_DRAW_AND_END);
    }
    if ((bufferBits_ & bit) != 0) {
        // Storage of the mesh's own from the driver: blended when a weight changed.
        if (isBufferDirty(buffer)) {
            blendBuffer(buffer, state.outputMask, answer == 5);
            clearDirty(buffer);
        }
        return answer;
    }
    // Storage obtained in this phase is not noted as lent: lentMask stays as it is, so endBuffer
    // returns nothing for it.
    const uint32_t status =
        driver != nullptr
            ? driver->prepareVertexStreams(1, 0, streams.getVertexCount(), neededAttributes(state),
                                           streams, &state.binding)
            : uint32_t(video::EVSCR_NO_BUFFER);
    if ((status & video::EVSCR_SUCCESS) != 0) {
        blendBuffer(buffer, neededAttributes(state), status == 5);
    }
    return status;
}

void CColladaMorphingMesh::endBuffer(video::IVideoDriver* driver, uint32_t buffer) {
    if (base_ != nullptr) {
        base_->endBuffer(driver, buffer);
    }
    // Only storage lent by a begin goes back: a second end changes nothing.
    if (buffer >= states_.size() || states_[buffer].lentMask == 0) {
        return;
    }
    SBufferState& state = states_[buffer];
    if (driver != nullptr && state.output != nullptr && state.output->streams != nullptr) {
        driver->releaseVertexStreams(0, *state.output->streams, state.lentMask, nullptr);
    }
    state.lentMask = 0;
    if (buffer < 64) {
        // With the bit cleared, a later draw that is lent nothing falls back to the own vertex
        // buffer.
        bufferBits_ &= ~(uint64_t{1} << buffer);
    }
}

void CColladaMorphingMesh::prepareBuffers(video::IVideoDriver* driver, bool sharesProcessBuffer,
                                          const SBufferCreationParams& vertexParams,
                                          const SBufferCreationParams& indexParams) {
    (void)indexParams;
    if (base_ == nullptr) {
        return;
    }
    // The base is prepared with settings fixed here; the caller's vertex settings apply to the
    // blended output only.
    base_->prepareBuffers(driver, sharesProcessBuffer, SBufferCreationParams{6, 2, 0},
                          SBufferCreationParams{9, 2, 0});
    const uint32_t count = base_->getBufferCount();
    if (count == 0) {
        return;
    }
    // Remembered for the own vertex buffers and for the destructor. A null argument keeps the
    // earlier driver.
    if (driver != nullptr) {
        driver_ = driver;
    }
    if (count != states_.size()) {
        states_.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            states_[i].material = base_->getMaterial(i);
            states_[i].attributeMap = base_->getVertexAttributeMap(i);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        SBufferState& state = states_[i];
        const uint64_t bit = i < 64 ? uint64_t{1} << i : 0;
        // Run again because preparing the base may have changed the streams that the output copied
        // from it.
        setUpOutput(i);
        bufferBits_ &= ~bit;
        state.lentMask = 0;
        if (state.output == nullptr || state.outputMask == 0) {
            // Nothing blended: nothing to do per draw either.
            bufferBits_ |= bit;
            continue;
        }
        if (sharesProcessBuffer) {
            // The driver lends storage for each draw.
            state.binding.reset();
            state.ownVertices = nullptr;
            continue;
        }
        const uint32_t status = driver_ != nullptr
                                    ? driver_->packVertexStreams(
                                          state.output->streams->getVertexCount(), state.outputMask,
                                          *state.output->streams, state.binding, vertexParams.usage,
                                          vertexParams.usage != video::EBU_NONE, true,
                                          vertexParams.bindAfterCreate != 0)
                                    : uint32_t(video::EVSCR_FAILURE);
        // Packed storage is kept only where a bit can record it. From buffer 64 on, beginBuffer
        // could not tell it was there, so those buffers take the other branch.
        if (status == video::EVSCR_SUCCESS && bit != 0) {
            bufferBits_ |= bit;
            state.ownVertices = nullptr;
        } else {
            // The driver made nothing: lent storage per draw, else our own.
            state.binding.reset();
            // Puts the streams back to a known state first, since the packing attempt was given
            // them to work on.
            setUpOutput(i);
            attachOwnVertices(state);
        }
    }
    // The storage chosen above may hold no blended values yet, so every buffer counts as stale
    // whether or not a weight has changed.
    dirty_ = ~uint64_t(0);
}

const SMeshData* CColladaMorphingMesh::getMeshData() const {
    return base_ != nullptr ? base_->getMeshData() : nullptr;
}

void* CColladaMorphingMesh::cast(core::STypeId id) {
    // The name is registered once, on the first call. Other ids go on to the parent class, so
    // casts to its types still work.
    static const core::STypeId own = core::registerTypeName("CColladaMorphingMesh");
    return id == own ? this : IColladaMesh::cast(id);
}

}  // namespace vertix::collada
