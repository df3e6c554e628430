// The city node's per-frame side: the reset and registration before culling,
// the report of each visible object, the rendering entry and the queries the
// engine asks of a mesh node.
#include <cmath>
#include <limits>

#include "streaming/streamed_city_node.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/video_driver.h"

using vertix::Ref;
namespace video = vertix::video;
namespace scene = vertix::scene;
namespace core = vertix::core;

namespace {

// Whether the first pass of the technique the object's LOD byte selects
// blends: such objects are sorted with the transparent ones and drawn one by
// one.
bool CityObjectDrawsBlended(const video::CMaterial* material, uint8_t lod) {
    // An object without a material or renderer counts as not blended, so AddVisibleObject puts it
    // into a solid group.
    const video::CMaterialRenderer* renderer =
        material != nullptr ? material->getRenderer() : nullptr;
    if (renderer == nullptr) {
        return false;
    }
    // techniqueFor turns LOD byte 255, or one past the technique count, into the material's own
    // technique, so the pass examined belongs to a technique that exists.
    const video::SRenderPass* pass =
        renderer->getPass(CStreamedCityNode::techniqueFor(material, lod), 0);
    return pass != nullptr && pass->renderState.getBlend();
}

}  // namespace

// Empties the per-frame state before culling refills it. The entries themselves stay in the map,
// so their attribute maps, signatures and drawn counts survive for RebuildIndexBuffer to compare
// with the new frame.
void CStreamedCityNode::PrepareFrame() {
    // Every group starts the frame empty; the culler fills them again.
    for (auto& [key, entry] : groups_) {
        for (auto& [lod, group] : entry.groups) {
            group.items.clear();
            group.indexBytes = 0;
        }
        entry.registered = false;
    }
    totalIndexBytes_ = 0;
    // The rebuild waits for the first Render call of the frame, because the groups are filled only
    // after this point.
    nodeFlags_ |= kRebuildDue;
    registeredKeys_.clear();

    const uint32_t shown = scene::ESNF_VISIBLE | scene::ESNF_PARENT_VISIBLE;
    scene::CSceneManager* manager = getSceneManager();
    // Returning after the clearing matters: a hidden node is left with empty groups, not with last
    // frame's objects.
    if ((getFlags() & shown) != shown || manager == nullptr) {
        return;
    }
    // A single entry with the argument kWholeNode stands for all solid batches here;
    // AddVisibleObject then skips the registration per batch.
    if ((nodeFlags_ & kRegisterWholeNode) != 0) {
        manager->addToRenderPass(this, nullptr, nullptr, kWholeNode, scene::ESNRP_AUTOMATIC,
                                 nullptr, 0x7FFFFFFF);
        if ((getFlags() & scene::ESNF_RENDERS_INTO_TARGETS) != 0) {
            manager->addToRenderPass(this, nullptr, nullptr, kWholeNode, scene::ESNRP_RENDER_TARGET,
                                     nullptr, 0x7FFFFFFF);
        }
    }
    // Stays false without visibility data, an active camera or a cell around it; AddVisibleObject
    // then leaves out the visibility test, so no object is hidden for lack of a cell.
    pvsCellFound_ = false;
    if (pvsEnabled_ && pvsData_) {
        scene::ICameraSceneNode* camera = manager->getActiveCamera();
        if (camera != nullptr) {
            const float unknown = std::numeric_limits<float>::infinity();
            scene::updateViewpoint(pvsQuery_, camera->getSortPosition(),
                                   core::vector3df(0.0f, 0.0f, unknown));
            pvsCellFound_ = pvsQuery_.currentCell >= 0;
        }
    }
}

// Sends one visible object down one of two paths: a blended object is registered alone under its
// object index, any other joins its batch's group for its LOD byte. The result is 1 on every path,
// also for an object that was rejected.
int32_t CStreamedCityNode::AddVisibleObject(int32_t objectIndex) {
    DriverOptionOff optionOff(driver_.get());
    const SStreamObject* object = manager_->GetCommittedObject(objectIndex);
    if (object == nullptr ||
        (object->flags.load(std::memory_order_relaxed) & SStreamObject::kVisible) == 0) {
        return 1;
    }
    if (pvsEnabled_ && pvsCellFound_ &&
        !scene::isObjectVisible(pvsQuery_, static_cast<uint32_t>(objectIndex), 0)) {
        return 1;
    }
    const uint32_t key = object->batchKey;
    const SStreamBatch* batch = manager_->FindCommittedBatch(key);
    scene::CSceneManager* manager = getSceneManager();
    if (batch == nullptr || manager == nullptr) {
        return 1;
    }
    SDrawEntry& entry = entryFor(key);
    if (CityObjectDrawsBlended(batch->material.get(),
                               object->lod.load(std::memory_order_relaxed))) {
        core::vector3df centre;
        if (object->box != nullptr && !object->box->isEmpty()) {
            centre = (object->box->minEdge + object->box->maxEdge) * 0.5f;
        }
        // The argument is the object index, which Render reads back in the transparent pass. The
        // word's low 16 bits are taken as signed, so 0xFFFF is passed as -1.
        manager->addToRenderPass(this, nullptr, batch->material, static_cast<uint64_t>(objectIndex),
                                 scene::ESNRP_TRANSPARENT, &centre,
                                 static_cast<int32_t>(static_cast<int16_t>(object->word)));
        return 1;
    }
    // The first solid object of a batch registers the batch's key, with its own word; later ones
    // in the same frame just join a group.
    if ((nodeFlags_ & kRegisterWholeNode) == 0 && !entry.registered) {
        manager->addToRenderPass(this, nullptr, batch->material, key, scene::ESNRP_SOLID, nullptr,
                                 static_cast<int32_t>(object->word));
        if ((getFlags() & scene::ESNF_RENDERS_INTO_TARGETS) != 0) {
            manager->addToRenderPass(this, nullptr, batch->material, key,
                                     scene::ESNRP_RENDER_TARGET, nullptr,
                                     static_cast<int32_t>(object->word));
        }
        entry.registered = true;
        registeredKeys_.push_back(key);
    }
    SDrawGroup& group = entry.groups[object->lod.load(std::memory_order_relaxed)];
    group.items.push_back({objectIndex, object});
    // Both sums must cover the same items, since RebuildIndexBuffer sizes the buffer by the total
    // and the draw takes its length from the group. Objects of 300 and 180 bytes in one group make
    // 480 in each.
    group.indexBytes += object->indexBytes[0];
    totalIndexBytes_ += object->indexBytes[0];
    return 1;
}

// The argument has three readings, tested in this order: kWholeNode for all batches, an object
// index during the transparent pass, and otherwise a batch key.
void CStreamedCityNode::Render(uint64_t argument) {
    if (!manager_) {
        return;
    }
    DriverOptionOff optionOff(driver_.get());
    // Done once per frame by whichever call comes first; the later calls draw with the offsets it
    // assigned.
    if ((nodeFlags_ & kRebuildDue) != 0) {
        RebuildIndexBuffer();
        nodeFlags_ &= ~kRebuildDue;
    }
    if (argument == kWholeNode) {
        VersionedTrie::Iterator walk(manager_->GetCommittedMap());
        uint32_t key = 0;
        void* value = nullptr;
        while (walk.Next(key, value)) {
            auto it = groups_.find(key);
            if (it != groups_.end() && it->second.HasObjects()) {
                DrawBatch(key, *static_cast<const SStreamBatch*>(value), it->second);
            }
        }
        return;
    }
    scene::CSceneManager* manager = getSceneManager();
    if (manager != nullptr && manager->getCurrentPass() == scene::ESNRP_TRANSPARENT) {
        if (argument > static_cast<uint64_t>(INT32_MAX)) {
            return;
        }
        const int32_t objectIndex = static_cast<int32_t>(argument);
        const SStreamObject* object = manager_->GetCommittedObject(objectIndex);
        const SStreamBatch* batch =
            object != nullptr ? manager_->FindCommittedBatch(object->batchKey) : nullptr;
        if (batch != nullptr) {
            AddDrawItem(driver_.get(), object->batchKey, batch->material.get(), objectIndex,
                        object);
        } else if (!pending_.empty() && pendingMaterial_ != nullptr) {
            // This entry cannot reach AddDrawItem, which would otherwise end the run, so the
            // objects gathered so far are drawn here.
            FlushDrawItems(static_cast<uint32_t>(pendingKey_), pendingMaterial_);
        }
        return;
    }
    // Batch keys have 32 bits; cutting down a larger argument could name a different batch.
    if (argument > UINT32_MAX) {
        return;
    }
    const uint32_t key = static_cast<uint32_t>(argument);
    const SStreamBatch* batch = manager_->FindCommittedBatch(key);
    auto it = groups_.find(key);
    if (batch != nullptr && it != groups_.end()) {
        DrawBatch(key, *batch, it->second);
    }
}

// ---- the culler's side

void CStreamedCityNode::acceptVisitor(scene::ISceneNodeVisitor& visitor) {
    // The order counts: objects added through registerItem during the visits go into the groups
    // that PrepareFrame empties.
    PrepareFrame();
    VisitVisibleObjects(visitor);
}

// True is returned even when the item is out of range or AddVisibleObject turns it down.
bool CStreamedCityNode::registerItem(uint32_t item) {
    if (item <= static_cast<uint32_t>(INT32_MAX)) {
        AddVisibleObject(static_cast<int32_t>(item));
    }
    return true;
}

void CStreamedCityNode::VisitVisibleObjects(scene::ISceneNodeVisitor& visitor) {
    const uint32_t count = manager_->GetMaxObjectCount();
    // Object indices are signed, so the walk ends at INT32_MAX even if the count is larger.
    for (uint32_t i = 0; i < count && i <= static_cast<uint32_t>(INT32_MAX); ++i) {
        const SStreamObject* object = manager_->GetCommittedObject(static_cast<int32_t>(i));
        if (object != nullptr &&
            (object->flags.load(std::memory_order_relaxed) & SStreamObject::kVisible) != 0) {
            visitor.visit(this, i);
        }
    }
}

void CStreamedCityNode::GetObjectBox(int32_t objectIndex, core::aabbox3df& box) const {
    const SStreamObject* object = manager_->GetCommittedObject(objectIndex);
    // An unknown object, or one without a box, yields a default-constructed box.
    box = object != nullptr && object->box != nullptr ? *object->box : core::aabbox3df();
}

void CStreamedCityNode::getWorldBoundingBox(uint32_t item, core::aabbox3df& box) {
    // The whole node's registration (a shadow caster's among them) covers
    // the whole city: an object's empty box would leave the sun's shadow
    // map without casters to fit.
    if (item == static_cast<uint32_t>(kWholeNode)) {
        box = getWorldBoundingBox();
        return;
    }
    GetObjectBox(static_cast<int32_t>(item), box);
    // An empty box is handed on untransformed, so it still reads as empty.
    if (!box.isEmpty()) {
        box = scene::transformBoxByMatrix(box, getAbsoluteMatrix());
    }
}

const core::aabbox3df& CStreamedCityNode::getBoundingBox() const {
    return manager_->GetBoundingBox();
}

// Recomputed on each call from the streamer's box and the node's matrix. The member holds the
// result because a reference is returned; the next call overwrites it.
const core::aabbox3df& CStreamedCityNode::getWorldBoundingBox() {
    worldBox_ = scene::transformBoxByMatrix(manager_->GetBoundingBox(), getAbsoluteMatrix());
    return worldBox_;
}

void CStreamedCityNode::setAutomaticCulling(uint32_t item, uint32_t mode) {
    (void)item;
    // One mode serves the whole node; the item number plays no part in setting or reading it.
    cullingValue_ = mode;
}

uint32_t CStreamedCityNode::getAutomaticCulling(uint32_t item) const {
    (void)item;
    return cullingValue_;
}

void* CStreamedCityNode::getObjectOfType(core::STypeId id) {
    return ISegmentedMeshSceneNode::getObjectOfType(id);
}
