/*
 * Gathers the index bytes of the city's visible objects and draws them with the vertex streams of
 * their batches. For solid objects, RebuildIndexBuffer packs the groups filled during culling into
 * one of two alternating index buffers, and DrawBatch then issues one draw per LOD group from the
 * buffer written last. Transparent objects go through AddDrawItem, which collects neighbours of
 * the same batch and LOD until FlushDrawItems draws them from a temporary block. Both paths read
 * the index pool through copyIndices and choose the technique by LOD byte. The rebuild has to
 * precede DrawBatch, because it assigns the group offsets.
 */
#include "streaming/streamed_city_node.h"

#include <algorithm>
#include <cstring>

#include "vertix/core/heap.h"
#include "vertix/core/type_registry.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/video_driver.h"

using vertix::Ref;
namespace video = vertix::video;
namespace scene = vertix::scene;
namespace core = vertix::core;

namespace {

// A host block for an index buffer whose usage keeps its bytes in memory.
void* CityIndexHostBlock(uint32_t usage, uint32_t bytes) {
    // The block is zero-filled. Other usages and a size of 0 give null, which the callers also
    // take to mean that the buffer owns no host memory.
    return usage == video::EBU_NONE && bytes > 0 ? new uint8_t[bytes]() : nullptr;
}

Ref<video::IBuffer> MakeCityIndexBuffer(video::IVideoDriver* driver, uint32_t usage,
                                        uint32_t bytes) {
    if (driver == nullptr) {
        return nullptr;
    }
    video::IBuffer::SDescription d;
    d.type = video::EBT_INDEX;
    d.usage = usage;
    d.size = bytes;
    d.clientData = CityIndexHostBlock(usage, bytes);
    d.ownsData = d.clientData != nullptr;
    return driver->createBuffer(d);
}

// The callback hand-off: one record for the whole program, valid only during
// a call.
SCityDrawRecord gCityDrawRecord;

uint64_t MixCitySignature(uint64_t h, uint64_t value) {
    // The shifts of the running value make the result depend on order, so the same values mixed in
    // another sequence normally give another signature.
    h ^= value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

}  // namespace

// ---- type ids

core::STypeId SegmentedMeshNodeTypeId() {
    // The local static registers the name on the first call and hands out the same id afterwards;
    // the three functions below work alike.
    static const core::STypeId id = core::registerTypeName("ISegmentedMeshSceneNode");
    return id;
}
core::STypeId RegistrableMeshNodeTypeId() {
    static const core::STypeId id = core::registerTypeName("IRegistrableMeshSceneNode");
    return id;
}
core::STypeId MeshSceneNodeTypeId() {
    static const core::STypeId id = core::registerTypeName("IMeshSceneNode");
    return id;
}
core::STypeId MeshTypeId() {
    static const core::STypeId id = core::registerTypeName("IMesh");
    return id;
}

void* ISegmentedMeshSceneNode::getObjectOfType(core::STypeId id) {
    // The pointer returned is that of the ISceneNode base, so a caller must cast the void pointer
    // back to that type and not directly to the segmented one.
    return id == SegmentedMeshNodeTypeId() ? static_cast<scene::ISceneNode*>(this)
                                           : IRegistrableMeshSceneNode::getObjectOfType(id);
}

CStreamedCityNode::DriverOptionOff::DriverOptionOff(video::IVideoDriver* driver)
    : driver_(driver), wasOn_(driver != nullptr && (driver->getOptions() & kDriverOption) != 0) {
    // Guards may nest, as drawGroup's does inside Render's: the inner one finds the option already
    // off, records that, and so does not switch it on again while the outer one still needs it
    // off.
    if (wasOn_) {
        driver_->setOption(kDriverOption, false);
    }
}

CStreamedCityNode::DriverOptionOff::~DriverOptionOff() {
    if (wasOn_) {
        driver_->setOption(kDriverOption, true);
    }
}

// ---- draw entries

bool CStreamedCityNode::SDrawEntry::HasObjects() const {
    // Groups outlive the frame with their item lists emptied, so the presence of a group does not
    // mean there is something to draw.
    for (const auto& [lod, group] : groups) {
        if (!group.items.empty()) {
            return true;
        }
    }
    return false;
}

uint32_t CStreamedCityNode::SDrawEntry::ObjectCount() const {
    uint32_t n = 0;
    for (const auto& [lod, group] : groups) {
        n += static_cast<uint32_t>(group.items.size());
    }
    return n;
}

// ---- construction

CStreamedCityNode::CStreamedCityNode(int32_t id, video::IVideoDriver* driver,
                                     CBatchStreamer* manager, uint32_t nodeIndexUsage,
                                     uint32_t nodeIndexBytes, bool option1, bool option2)
    : ISegmentedMeshSceneNode(id, core::vector3df(), core::quaternion(),
                              core::vector3df(1.0f, 1.0f, 1.0f)),
      manager_(manager),
      driver_(driver),
      groups_(16) {
    groups_.max_load_factor(1.0f);
    // Starts without storage; FlushDrawItems lends it a block for the length of one draw.
    immediateIndices_ = MakeCityIndexBuffer(driver, video::EBU_NONE, 0);
    for (Ref<video::IBuffer>& buffer : indexBuffers_) {
        buffer = MakeCityIndexBuffer(driver, nodeIndexUsage, nodeIndexBytes);
        if (buffer) {
            buffer->bind(0, 0);
        }
    }
    // The rebuild flag is set from the start, so the first Render call runs RebuildIndexBuffer
    // even if PrepareFrame has not been called.
    nodeFlags_ =
        kRebuildDue | (option1 ? kRegisterWholeNode : 0u) | (option2 ? kPerObjectCallback : 0u);
    cullingValue_ = scene::EAC_FRUSTUM_BOX;
}

CStreamedCityNode::~CStreamedCityNode() = default;

void CStreamedCityNode::SetVisibilityData(scene::CPVSData* data, bool enabled) {
    pvsData_ = Ref<scene::CPVSData>(data);
    pvsQuery_ = scene::SPVSQuery(data);
    pvsEnabled_ = enabled && data != nullptr;
    // A cell found in the previous data means nothing in the new data, so the test stays off until
    // PrepareFrame looks up the camera again.
    pvsCellFound_ = false;
}

CStreamedCityNode::SDrawEntry& CStreamedCityNode::entryFor(uint32_t key) {
    auto [it, inserted] = groups_.try_emplace(key);
    if (inserted) {
        // The key is stored because signatureOf starts its hash from it.
        it->second.key = key;
    }
    return it->second;
}

// Unlike entryFor, a lookup here does not create an entry; an unknown key gives null.
const CStreamedCityNode::SDrawEntry* CStreamedCityNode::FindDrawEntry(uint32_t key) const {
    auto it = groups_.find(key);
    return it != groups_.end() ? &it->second : nullptr;
}

// ---- materials

uint8_t CStreamedCityNode::techniqueFor(const video::CMaterial* material, uint8_t lod) {
    const video::CMaterialRenderer* renderer =
        material != nullptr ? material->getRenderer() : nullptr;
    if (renderer == nullptr) {
        return 0;
    }
    // A LOD byte the material has no technique for draws with its own.
    return lod != 255 && lod < renderer->getTechniqueCount() ? lod : material->getTechniqueIndex();
}

void CStreamedCityNode::SetDriverMaterial(video::IVideoDriver* driver, video::CMaterial* material,
                                          uint8_t lod,
                                          video::CMaterialVertexAttributeMap* attributeMap) {
    if (driver == nullptr) {
        return;
    }
    Ref<video::CMaterial> hold(material);
    const video::CMaterialRenderer* renderer =
        material != nullptr ? material->getRenderer() : nullptr;
    // With no renderer, LOD byte 255 or a byte past the technique count, the material is set with
    // the technique it already has.
    if (renderer == nullptr || lod == 255 || lod >= renderer->getTechniqueCount()) {
        driver->setMaterial(hold, attributeMap);
        return;
    }
    // The LOD byte picks the technique for this draw only.
    const uint8_t saved = material->getTechnique();
    const uint8_t shift = renderer->getTechniqueShift();
    // The technique number sits above the low shift bits: LOD 2 with a shift of 3 gives 16. A
    // shift of 8 or more would push it out of the byte, so the saved value is kept.
    material->setTechnique(shift < 8 ? static_cast<uint8_t>(lod << shift) : saved);
    driver->setMaterial(hold, attributeMap);
    // The material is shared by all draws of the batch, so its own choice is put back at once.
    material->setTechnique(saved);
}

video::CMaterialVertexAttributeMap* CStreamedCityNode::attributeMapFor(SDrawEntry& entry,
                                                                       const SStreamBatch& batch) {
    video::CMaterial* material = batch.material.get();
    video::CMaterialRenderer* renderer = material != nullptr ? material->getRenderer() : nullptr;
    const Ref<scene::CMeshBuffer>& mesh = batch.meshBuffers[0];
    if (renderer == nullptr || !mesh || !mesh->streams) {
        return nullptr;
    }
    // Both mesh buffers share one layout (only their vertex buffer differs),
    // so one map serves either.
    if (!entry.attributeMap || entry.mapMaterial != material || entry.mapRenderer != renderer) {
        // Allocated anew when the batch under this key has another material, or the material
        // another renderer; otherwise the entry's map is reused from draw to draw.
        entry.attributeMap = video::CMaterialVertexAttributeMap::allocate(
            Ref<video::CMaterialRenderer>(renderer), mesh->streams.get());
        entry.mapMaterial = material;
        entry.mapRenderer = renderer;
    }
    return entry.attributeMap.get();
}

// ---- index rebuild

bool CStreamedCityNode::copyIndices(const SStreamObject& object, uint8_t* out,
                                    uint64_t room) const {
    const uint8_t* host = manager_->GetIndexHost();
    const uint64_t poolBytes = const_cast<CBatchStreamer&>(*manager_).GetIndexPool().GetByteSize();
    // The smaller of the object's size and the room is the target, and success means that this
    // many bytes were copied.
    uint64_t left = std::min<uint64_t>(object.indexBytes[0], room);
    for (const RangePiece* piece = object.indexRange; piece != nullptr && left > 0;
         piece = piece->next) {
        // Lead and tail together must not exceed the length, or the unsigned subtraction in
        // DataBytes would wrap: length 8, lead 4 and tail 6 would give 4294967294.
        if (piece->length < uint32_t(piece->lead) + piece->tail) {
            return false;
        }
        const uint64_t start = piece->DataOffset();
        // The last piece may hold more than is needed: for 300 bytes in pieces of 200 and 160, the
        // second one gives 100.
        const uint64_t bytes = std::min<uint64_t>(piece->DataBytes(), left);
        // The sum is formed in 64 bits and cannot wrap. On a failure here the earlier pieces are
        // already in the output, so callers clear the object's whole share.
        if (start + bytes > poolBytes) {
            return false;
        }
        std::memcpy(out, host + start, bytes);
        out += bytes;
        left -= bytes;
    }
    // A chain that ends before the target is reached counts as a failure too.
    return left == 0;
}

// Hashes which objects are in which group and where their index chains begin, not the index bytes
// themselves. An object that received a different first piece thus changes the signature even
// though its size is the same.
uint64_t CStreamedCityNode::signatureOf(const SDrawEntry& entry) const {
    uint64_t h = entry.key;
    for (const auto& [lod, group] : entry.groups) {
        h = MixCitySignature(h, lod);
        for (const SItem& item : group.items) {
            h = MixCitySignature(h, static_cast<uint32_t>(item.value));
            h = MixCitySignature(h, reinterpret_cast<uintptr_t>(item.object));
            h = MixCitySignature(h, reinterpret_cast<uintptr_t>(item.object->indexRange));
        }
    }
    return h;
}

void CStreamedCityNode::RebuildIndexBuffer() {
    const bool forced = (nodeFlags_ & kRebuildForced) != 0;
    nodeFlags_ &= ~kRebuildForced;
    // Called outside the condition below, so it runs on every rebuild check, even when another
    // reason already settles the matter.
    const uint32_t changed = manager_->TakeChangedFlags();
    // A commit that changed the objects or their LOD choices may have moved
    // any object's indices; so may a forced rebuild or a new total.
    bool rebuild = forced || totalIndexBytes_ != builtIndexBytes_ || changed != 0;
    VersionedTrie::Iterator walk(manager_->GetCommittedMap());
    uint32_t key = 0;
    void* value = nullptr;
    // Stops at the first batch that differs. The count compared was stored by DrawBatch, the
    // signature by the last rebuild.
    while (!rebuild && walk.Next(key, value)) {
        SDrawEntry& entry = entryFor(key);
        if (!entry.HasObjects()) {
            continue;
        }
        // Equal counts are not enough: the camera may have swapped one
        // visible object for another of the same size.
        rebuild = entry.ObjectCount() != entry.drawnObjectCount ||
                  signatureOf(entry) != entry.builtSignature;
    }
    // Nothing changed, so the group offsets and the buffer of the last build still fit each other.
    if (!rebuild) {
        return;
    }
    // A total of 0 is recorded as well: when objects come back into view, the totals differ and a
    // rebuild follows.
    builtIndexBytes_ = totalIndexBytes_;
    if (totalIndexBytes_ == 0) {
        return;
    }
    if (totalIndexBytes_ > UINT32_MAX) {
        vertix::logf(3, "StreamedCityNode: %llu index bytes do not fit one buffer",
                     static_cast<unsigned long long>(totalIndexBytes_));
        return;
    }
    const uint32_t total = static_cast<uint32_t>(totalIndexBytes_);
    video::IBuffer* buffer = indexBuffers_[currentIndex_].get();
    if (buffer == nullptr) {
        return;
    }
    // The buffer grows to the exact total and is not shrunk here; when a host block was made, its
    // ownership passes to the buffer.
    if (buffer->getSize() < total) {
        const uint32_t usage = buffer->getUsage();
        void* block = CityIndexHostBlock(usage, total);
        buffer->reset(total, block, block != nullptr);
        buffer->bind(0, 0);
    }
    rebuildScratch_.assign(total, 0);
    uint64_t position = 0;
    // A fresh walk is needed because the one above may have stopped partway. Batches are packed in
    // the map's order.
    VersionedTrie::Iterator copy(manager_->GetCommittedMap());
    while (copy.Next(key, value)) {
        auto it = groups_.find(key);
        if (it == groups_.end()) {
            continue;
        }
        SDrawEntry& entry = it->second;
        for (auto& [lod, group] : entry.groups) {
            if (group.items.empty()) {
                continue;
            }
            // Objects of a group lie back to back, so one draw can cover them: after a group of
            // 480 bytes at offset 0, the next begins at 480.
            group.indexOffset = static_cast<int64_t>(position);
            for (const SItem& item : group.items) {
                const uint64_t bytes = item.object->indexBytes[0];
                // The position is kept at or below the total by the step at the end of the loop,
                // so this subtraction cannot wrap.
                if (bytes > total - position ||
                    !copyIndices(*item.object, rebuildScratch_.data() + position, bytes)) {
                    // A record that does not match its pool draws nothing
                    // rather than another object's memory.
                    vertix::logf(3, "StreamedCityNode: object %d has indices outside the pool",
                                 item.value);
                    std::memset(rebuildScratch_.data() + position, 0,
                                std::min<uint64_t>(bytes, total - position));
                }
                // The position moves on after a failed copy as well, so the following objects
                // still match the byte counts of their groups.
                position += std::min<uint64_t>(bytes, total - position);
            }
        }
        entry.builtSignature = signatureOf(entry);
    }
    // If mapping fails, the same finished bytes go in through setSubData.
    void* mapped = buffer->map(video::EBMA_WRITE, 0, total, 0);
    if (mapped != nullptr) {
        std::memcpy(mapped, rebuildScratch_.data(), total);
        buffer->unmap();
    } else {
        buffer->setSubData(0, total, rebuildScratch_.data(), 0, 0);
    }
    // Flipped after the upload, so draws read the buffer just filled while the next rebuild writes
    // the other: after writing buffer 0 the value is 1, and drawGroup picks 1 ^ 1 = 0.
    currentIndex_ ^= 1u;
    ++rebuildCount_;
}

// ---- the prebuilt path

void CStreamedCityNode::drawGroup(const SStreamBatch& batch, SDrawEntry& entry,
                                  const SDrawGroup& group, uint8_t lod) {
    const Ref<scene::CMeshBuffer>& mesh = batch.meshBuffers[manager_->GetFrontBuffer() & 1];
    video::IBuffer* indices = indexBuffers_[currentIndex_ ^ 1u].get();
    uint64_t bytes = group.indexBytes;
    // The callback sees each object before the group's single draw, with drawPosition_ giving its
    // place in the group. The byte count is summed again from the items.
    if ((nodeFlags_ & kPerObjectCallback) != 0) {
        bytes = 0;
        int32_t position = 0;
        for (const SItem& item : group.items) {
            gCityDrawRecord = {manager_.get(), item.object, item.value};
            drawPosition_ = position++;
            if (drawCallback_ != nullptr) {
                drawCallback_->OnDrawObject(&gCityDrawRecord);
            }
            bytes += item.object->indexBytes[0];
        }
    }
    // A negative offset, or a range that ends past the buffer's present size, draws nothing.
    if (!mesh || !mesh->streams || indices == nullptr || group.indexOffset < 0 ||
        static_cast<uint64_t>(group.indexOffset) + bytes > indices->getSize()) {
        return;
    }
    SetDriverMaterial(driver_.get(), batch.material.get(), lod, attributeMapFor(entry, batch));
    DriverOptionOff optionOff(driver_.get());
    video::CPrimitiveStream primitives(Ref<video::IBuffer>(indices), video::EIT_16BIT,
                                       static_cast<video::E_PRIMITIVE_TYPE>(mesh->primitiveType));
    // The start is passed in bytes but the length in 16-bit indices: 480 bytes become 240.
    primitives.setIndexRange(static_cast<uint32_t>(group.indexOffset),
                             static_cast<uint32_t>(bytes / 2));
    // vertexCount serves as an end position here. With offset 400 and count 500, 100 vertices are
    // in range; a count below the offset gives 0 instead of a wrapped difference.
    const uint32_t end = std::max(mesh->vertexCount, mesh->vertexOffset);
    primitives.setVertexRange(mesh->vertexOffset, end - mesh->vertexOffset, end);
    driver_->drawPrimitives(mesh->streams.get(), primitives);
    ++drawCalls_;
}

void CStreamedCityNode::DrawBatch(uint32_t key, const SStreamBatch& batch, SDrawEntry& entry) {
    (void)key;
    if (!entry.HasObjects() || !driver_) {
        return;
    }
    driver_->setTransform(video::ETS_WORLD, getAbsoluteMatrix(), core::aabbox3df(), 0);
    for (const auto& [lod, group] : entry.groups) {
        if (!group.items.empty()) {
            // The technique follows the first object's LOD byte as it is now, not the group's map
            // key.
            drawGroup(batch, entry, group,
                      group.items.front().object->lod.load(std::memory_order_relaxed));
        }
    }
    // RebuildIndexBuffer compares this with the next frame's count.
    entry.drawnObjectCount = entry.ObjectCount();
}

// ---- the immediate path

void CStreamedCityNode::resetPending() {
    pending_.clear();
    pendingIndexBytes_ = 0;
    // Keys are unsigned 32-bit values held in a wider signed type, so -1 matches none of them and
    // the next item begins a new run.
    pendingKey_ = -1;
    pendingLod_ = 255;
    pendingMaterial_ = nullptr;
    pendingBox_ = core::aabbox3df();
}

void CStreamedCityNode::AddDrawItem(video::IVideoDriver* driver, uint32_t key,
                                    video::CMaterial* material, int32_t value,
                                    const SStreamObject* object) {
    (void)driver;
    const uint8_t lod = object != nullptr ? object->lod.load(std::memory_order_relaxed) : 255;
    // A change of batch or LOD ends the run. The flush has to come before the fields below are
    // overwritten, as it needs the old key and material.
    if ((static_cast<int64_t>(key) != pendingKey_ || lod != pendingLod_) && !pending_.empty() &&
        pendingMaterial_ != nullptr) {
        FlushDrawItems(static_cast<uint32_t>(pendingKey_), pendingMaterial_);
    }
    pendingKey_ = key;
    pendingMaterial_ = material;
    pendingLod_ = lod;
    // An object without index bytes is not collected, yet it still reaches the test below, so a
    // run that ends with it gets drawn.
    if (material != nullptr && object != nullptr && object->indexBytes[0] > 0) {
        pending_.push_back({value, object});
        pendingIndexBytes_ += object->indexBytes[0];
        if (object->box != nullptr && !object->box->isEmpty()) {
            pendingBox_.addInternalBox(*object->box);
        }
    }
    if (!pending_.empty()) {
        // Consecutive transparent items of this node share one draw.
        scene::CSceneManager* manager = getSceneManager();
        // The run stays open while the scene manager's next entry is this node again; otherwise it
        // is drawn before something else is.
        if (manager == nullptr || manager->getNextRenderEntry() != this) {
            FlushDrawItems(key, material);
        }
    }
}

void CStreamedCityNode::FlushDrawItems(uint32_t key, video::CMaterial* material) {
    const SStreamBatch* batch = manager_->FindCommittedBatch(key);
    if (pendingIndexBytes_ > 0 && driver_ && batch != nullptr && immediateIndices_) {
        DriverOptionOff optionOff(driver_.get());
        driver_->setTransform(video::ETS_WORLD, getAbsoluteMatrix(), pendingBox_, 0);
        // The items were gathered under one LOD byte, so the first one speaks for all.
        const uint8_t lod = pending_.empty()
                                ? uint8_t(255)
                                : pending_.front().object->lod.load(std::memory_order_relaxed);
        uint8_t* block = static_cast<uint8_t*>(core::allocProcessBuffer(pendingIndexBytes_));
        const Ref<scene::CMeshBuffer>& mesh = batch->meshBuffers[manager_->GetFrontBuffer() & 1];
        if (block != nullptr && mesh && mesh->streams) {
            uint64_t position = 0;
            int32_t drawn = 0;
            for (const SItem& item : pending_) {
                gCityDrawRecord = {manager_.get(), item.object, item.value};
                drawPosition_ = drawn++;
                // No flag is asked here, unlike in drawGroup: a callback that is set runs for each
                // transparent object.
                if (drawCallback_ != nullptr) {
                    drawCallback_->OnDrawObject(&gCityDrawRecord);
                }
                // Capped by what is left of the block, which was sized from the byte counts added
                // up in AddDrawItem.
                const uint64_t bytes =
                    std::min<uint64_t>(item.object->indexBytes[0], pendingIndexBytes_ - position);
                if (!copyIndices(*item.object, block + position, bytes)) {
                    // An object whose copy fails keeps its share of the block, filled with index
                    // 0, so those after it stay in place.
                    std::memset(block + position, 0, bytes);
                }
                position += bytes;
            }
            // The buffer borrows the block without owning it. It must be detached again after the
            // draw, before the block is released below, or it would point at released memory.
            immediateIndices_->reset(pendingIndexBytes_, block, false);
            SetDriverMaterial(driver_.get(), material, lod, attributeMapFor(entryFor(key), *batch));
            video::CPrimitiveStream primitives(
                immediateIndices_, video::EIT_16BIT,
                static_cast<video::E_PRIMITIVE_TYPE>(mesh->primitiveType));
            primitives.setIndexRange(0, pendingIndexBytes_ / 2);
            const uint32_t end = std::max(mesh->vertexCount, mesh->vertexOffset);
            primitives.setVertexRange(mesh->vertexOffset, end - mesh->vertexOffset, end);
            driver_->drawPrimitives(mesh->streams.get(), primitives);
            ++drawCalls_;
            immediateIndices_->reset(0, nullptr, false);
        }
        // The block is given back even when the batch had no mesh to draw.
        if (block != nullptr) {
            core::releaseProcessBuffer(block);
        }
    }
    // The run is dropped whether or not it could be drawn, so its object pointers are not kept for
    // a later flush.
    resetPending();
}
