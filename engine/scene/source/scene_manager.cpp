/*
 * Owns a scene's root and takes it through animation and drawing. A frame resets the statistics,
 * registers the active camera, lets the cullers register visible nodes into one list per render
 * pass, draws the render target passes, then sorts and draws the remaining lists. The camera
 * position must be set before registration, because light and transparency keys are computed as
 * entries are added. Node removals can be queued and are carried out after the lists are drawn.
 * Animation is a separate step that ends with pending animators and constraints.
 */
#include "vertix/scene/scene_manager.h"

#include <cmath>
#include <utility>

#include "kqf/lock.h"
#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "node_walk.h"
#include "vertix/core/heap_sort.h"
#include "vertix/scene/builtin_node_factory.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/node_factory.h"
#include "vertix/scene/scene_collision_queries.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/scene/weighted_constraints.h"
#include "vertix/task_threads.h"
#include "vertix/timer.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/render_target.h"

namespace vertix::scene {

namespace {

// The root of a scene: an empty node whose attributes are the manager's.
class CSceneManagerRoot : public CEmptySceneNode {
public:
    explicit CSceneManagerRoot(CSceneManager* manager) : CEmptySceneNode(0), manager_(manager) {}

    uint32_t getType() const override { return kTypeSceneManagerRoot; }
    // The manager writes these values itself. If it called the root's serializeAttributes, the
    // call would come straight back here and never end.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override {
        manager_->serializeAttributes(out, options);
    }
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override {
        manager_->deserializeAttributes(in, options);
    }

private:
    CSceneManager* manager_;
};

// Whether a technique blends: its first pass has blending on.
bool isBlendedTechnique(const video::CMaterial* material, uint8_t technique) {
    // Blending is judged by the first pass of the technique only; a missing renderer or pass
    // counts as not blended.
    const video::CMaterialRenderer* renderer = material->getRenderer();
    if (renderer == nullptr) {
        return false;
    }
    const uint8_t shift = renderer->getTechniqueShift();
    // The low bits of the technique number are shifted away to get the renderer's index: 0x16 with
    // a shift of 4 gives index 1. A shift of 8 or more leaves nothing of an 8-bit number, so it
    // gives index 0.
    const uint8_t index = shift < 8 ? static_cast<uint8_t>(technique >> shift) : uint8_t(0);
    const video::SRenderPass* pass = renderer->getPass(index, 0);
    return pass != nullptr && pass->renderState.getBlend();
}

// The material tests shared by the solid and transparent sorts, then the
// nodes' sort keys: negative when a draws first, 0 when they tie.
template <class Entry>
int compareMaterials(const Entry& a, const Entry& b) {
    // Two entries without a material are ordered by node address, which keeps entries of one node
    // together. If just one material is missing, pointer order decides.
    if (a.material == nullptr || b.material == nullptr) {
        if (a.material == nullptr && b.material == nullptr) {
            if (a.node != b.node) {
                return std::less<const void*>()(a.node, b.node) ? -1 : 1;
            }
            return 0;
        }
        return std::less<const void*>()(a.material, b.material) ? -1 : 1;
    }
    // Materials that cannot share a batch go in the material order, so that
    // draws of one state follow each other.
    if (!a.material->canBatchWith(a.technique, *b.material, b.technique, 0x3000, false)) {
        // Both directions are asked because neither material may be less than the other; such a
        // pair falls through to the sort keys below.
        if (a.material->lessForRendering(*b.material)) {
            return -1;
        }
        if (b.material->lessForRendering(*a.material)) {
            return 1;
        }
    }
    // The data value goes to the node with the call, so two entries of one node can have different
    // keys. An entry without a node counts as -1.
    const int32_t keyA = a.node != nullptr ? a.node->getRenderSortKey(a.data) : -1;
    const int32_t keyB = b.node != nullptr ? b.node->getRenderSortKey(b.data) : -1;
    if (keyA != keyB) {
        return keyA < keyB ? -1 : 1;
    }
    return 0;
}

// Animates one subtree on whichever thread runs the task. The counted reference keeps the node
// alive until the job is destroyed.
class CAnimateSubtreeJob : public kqf::TaskFunctor {
public:
    CAnimateSubtreeJob(ISceneNode* node, float elapsed) : node_(node), elapsed_(elapsed) {}
    void Invoke() override { node_->animateSubtree(elapsed_, false); }

private:
    Ref<ISceneNode> node_;
    float elapsed_;
};

}  // namespace

// --- construction and destruction ---

CSceneManager::CSceneManager(video::IVideoDriver* driver, io::CFileSystem* fileSystem,
                             ISceneGraphCuller* culler)
    : driver_(driver), driverRef_(driver), fileSystem_(fileSystem), registrationTarget_(this) {
    // Without a culler, cull() registers nothing until addCuller or replaceSceneCuller supplies
    // one.
    if (culler != nullptr) {
        cullers_.emplace_back(culler);
    }
    // Starting from the timer's current value makes the first timed step cover only the time since
    // construction.
    sceneTime_ = static_cast<double>(CTimer::getTime());
    if (driver_ != nullptr) {
        video::SFramebufferState& state = driver_->getFramebufferState();
        // Replaces bits 8 to 15 of the state word and leaves the others alone. The driver is
        // marked dirty only when the field really changes.
        const uint32_t field = (state.word >> 8) & 0xFFu;
        if (field != 0x7Fu) {
            state.word = (state.word & ~0xFF00u) | (0x7Fu << 8);
            driver_->setFramebufferStateDirty();
        }
    }
    // The list of roots is circular with rootList_ as its fixed head: an empty list points at
    // itself in both directions.
    rootList_.next = &rootList_;
    rootList_.prev = &rootList_;
    root_ = Ref<ISceneNode>(new CSceneManagerRoot(this));
    root_->setName("Scene Manager Root");
    root_->setSceneManager(this);
    // The root becomes the only element, so the head and the root point at each other both ways.
    SNodeLink* link = &root_->siblings;
    link->next = &rootList_;
    link->prev = &rootList_;
    rootList_.next = link;
    rootList_.prev = link;
    collisionQueries_ = Ref<CSceneCollisionQueries>(new CSceneCollisionQueries(this, driver));
    // The temporary reference owns the new factory until addNodeFactory has stored its own. Being
    // first in the list, this factory is asked last, so factories added later can take over its
    // type names.
    addNodeFactory(Ref<INodeFactory>(new CBuiltinNodeFactory(this, fileSystem)).get());
    for (video::SColor& colour : shadowColors_) {
        colour = video::SColor(0x96000000u);
    }
    creatingThread_ = kqf::CurrentThreadId();
    // The constraints use one shared manager, and the one constructed last takes the place.
    setConstraintSceneManager(this);
}

CSceneManager::~CSceneManager() {
    // A manager constructed later may have taken the place, and its entry must survive this
    // destructor.
    if (getConstraintSceneManager() == this) {
        setConstraintSceneManager(nullptr);
    }
    // Queued removals run while the root and its tree still exist.
    flushRemovalQueue();
    collisionQueries_.reset();
    activeCamera_.reset();
    while (!factories_.empty()) {
        factories_.pop_back();
    }
    if (root_) {
        // The root may be held elsewhere and live on, so its links into rootList_, a member of
        // this manager, are cut before the manager goes away.
        root_->siblings.next = nullptr;
        root_->siblings.prev = nullptr;
        rootList_.next = &rootList_;
        rootList_.prev = &rootList_;
        // Nodes that outlive the scene must not reach back into it.
        root_->setSceneManager(nullptr);
        root_.reset();
    }
    driverRef_.reset();
    driver_ = nullptr;
    renderTargetPasses_.clear();
    pendingAnimators_.clear();
    cullers_.clear();
}

// --- registration ---

bool CSceneManager::addToRenderPass(ISceneNode* node, void* context,
                                    const Ref<video::CMaterial>& material, uint64_t data,
                                    int32_t pass, const core::vector3df* position, int32_t layer) {
    (void)context;
    // Files one item under a pass. The result is false for a null node, an unknown pass or a
    // camera already listed, and true when an entry was stored.
    if (node == nullptr) {
        return false;
    }
    // This value asks for the node's own layer; any other value overrides it for this entry.
    if (layer == kNodeRenderingLayer) {
        layer = node->getRenderingLayer();
    }
    // The technique is fixed at registration, from the driver's technique map of that moment, and
    // the sorts later compare this stored number.
    const uint8_t technique =
        material
            ? material->getTechnique(driver_ != nullptr ? driver_->getCurrentTechniqueMap() : -1)
            : uint8_t(0);
    switch (pass) {
        case ESNRP_CAMERA:
            // The active camera can be offered twice in a frame, by prepareCamera and by the
            // culling walk when it is part of the tree. The first entry stays.
            for (const SPlainEntry& entry : cameraList_) {
                if (entry.node == node) {
                    return false;
                }
            }
            cameraList_.push_back({node, data});
            return true;
        case ESNRP_LIGHT: {
            const core::vector3df p = node->getSortPosition();
            const double dx = static_cast<double>(p.x) - cameraPosition_.x;
            const double dy = static_cast<double>(p.y) - cameraPosition_.y;
            const double dz = static_cast<double>(p.z) - cameraPosition_.z;
            const core::aabbox3df& box = node->getBoundingBox();
            const double ex = static_cast<double>(box.maxEdge.x) - box.minEdge.x;
            const double ey = static_cast<double>(box.maxEdge.y) - box.minEdge.y;
            const double ez = static_cast<double>(box.maxEdge.z) - box.minEdge.z;
            // The squared distance less half the squared box diagonal, so large lights rank as
            // nearer. A 2x2x2 box at distance 10 gives 100 - 6 = 94, while a 20x20x20 box at
            // distance 12 gives 144 - 600 = -456 and sorts ahead of it.
            const double value =
                (dx * dx + dy * dy + dz * dz) - 0.5 * (ex * ex + ey * ey + ez * ez);
            lightList_.push_back({node, data, value});
            return true;
        }
        case ESNRP_SKY_BOX:
            skyBoxList_.push_back({node, data});
            return true;
        case ESNRP_SHADOW_VOLUME:
            shadowVolumeList_.push_back({node, data});
            return true;
        case ESNRP_AFTER_SHADOWS:
            afterShadowsList_.push_back({node, data});
            return true;
        case ESNRP_RENDER_TARGET:
            renderTargetList_.push_back({node, data});
            return true;
        case ESNRP_FIRST:
            firstList_.push_back({node, data});
            return true;
        case ESNRP_AUTOMATIC:
            // A blended material goes on to the transparent pass with the layer already resolved.
            // Everything else, entries without a material included, is solid.
            if (material && isBlendedTechnique(material.get(), technique) && !blendedAsSolid_) {
                return addToRenderPass(node, context, material, data, ESNRP_TRANSPARENT, position,
                                       layer);
            }
            solidList_.push_back({node, data, material.get(), layer, technique});
            return true;
        case ESNRP_SOLID:
            solidList_.push_back({node, data, material.get(), layer, technique});
            return true;
        case ESNRP_LATE_SOLID:
            lateSolidList_.push_back({node, data, material.get(), layer, technique});
            return true;
        case ESNRP_TRANSPARENT: {
            // Checked here as well, so that callers who ask for the transparent pass directly
            // follow the same switch. No distance is computed then, as solid entries have none.
            if (blendedAsSolid_) {
                solidList_.push_back({node, data, material.get(), layer, technique});
                return true;
            }
            const core::vector3df p = position != nullptr ? *position : node->getSortPosition();
            // The camera offset is added to the squared distance, not to the distance: 5 units
            // away with an offset of 3 gives 25 + 3 = 28. A caller's position replaces the node's
            // sort position.
            const float distance = cameraPosition_.getDistanceFromSQ(p) + node->getCameraOffset();
            transparentList_.push_back({node, data, material.get(), layer, technique, distance});
            return true;
        }
        default:
            return false;
    }
}

// Also empties the render target list, which renderLists does not touch.
void CSceneManager::clearRenderLists() {
    cameraList_.clear();
    lightList_.clear();
    skyBoxList_.clear();
    solidList_.clear();
    lateSolidList_.clear();
    shadowVolumeList_.clear();
    afterShadowsList_.clear();
    renderTargetList_.clear();
    transparentList_.clear();
    firstList_.clear();
}

// ESNRP_AUTOMATIC has no list of its own and gives 0; its entries are counted under the solid or
// transparent pass.
size_t CSceneManager::getRenderListSize(int32_t pass) const {
    switch (pass) {
        case ESNRP_CAMERA:
            return cameraList_.size();
        case ESNRP_LIGHT:
            return lightList_.size();
        case ESNRP_SKY_BOX:
            return skyBoxList_.size();
        case ESNRP_SOLID:
            return solidList_.size();
        case ESNRP_LATE_SOLID:
            return lateSolidList_.size();
        case ESNRP_SHADOW_VOLUME:
            return shadowVolumeList_.size();
        case ESNRP_AFTER_SHADOWS:
            return afterShadowsList_.size();
        case ESNRP_RENDER_TARGET:
            return renderTargetList_.size();
        case ESNRP_TRANSPARENT:
            return transparentList_.size();
        case ESNRP_FIRST:
            return firstList_.size();
        default:
            return 0;
    }
}

// --- attributes ---

void CSceneManager::serializeAttributes(io::IAttributes* out,
                                        io::SAttributeReadWriteOptions* options) const {
    (void)options;
    if (out == nullptr) {
        return;
    }
    // Name and id live in the root node and the ambient light in the manager, yet they are stored
    // together as the root's attributes.
    out->addString("Name", root_->getName(), false);
    out->addInt("Id", root_->getID(), false);
    out->addColorf("AmbientLight", ambientLight_, false);
}

void CSceneManager::deserializeAttributes(io::IAttributes* in,
                                          io::SAttributeReadWriteOptions* options) {
    (void)options;
    if (in == nullptr) {
        return;
    }
    root_->setName(in->getString("Name"));
    root_->setID(in->getInt("Id"));
    ambientLight_ = in->getColorf("AmbientLight");
    // The remaining root state is not stored, so it is put back to fixed values: identity
    // transform, visible, no culling.
    root_->setPosition(core::vector3df(0.0f, 0.0f, 0.0f));
    root_->setRotation(core::quaternion());
    root_->setScale(core::vector3df(1.0f, 1.0f, 1.0f));
    root_->setVisible(true);
    // With culling off, the root's own box is never tested and cannot reject the whole scene at
    // once.
    root_->setAutomaticCulling(0, EAC_OFF);
    // Saving skips debug objects together with their children, so a root marked as one would write
    // an empty scene.
    root_->setIsDebugObject(false);
    // Comes after the position, rotation and scale are set, so that the absolute transform is
    // built from the new values.
    root_->recomputeAbsoluteTransform(false, false);
}

// --- searches ---

Ref<ISceneNode> CSceneManager::findNodeById(int32_t id, ISceneNode* start) {
    // The scene:: prefix is needed: inside the class the plain name finds the member function and
    // hides the free one. A null start searches from the root.
    return scene::findNodeById(start != nullptr ? start : root_.get(), id);
}
Ref<ISceneNode> CSceneManager::findNodeByUID(const char* text, ISceneNode* start) {
    return scene::findNodeByUID(start != nullptr ? start : root_.get(), text);
}
Ref<ISceneNode> CSceneManager::findNodeByName(const char* name, ISceneNode* start) {
    return scene::findNodeByName(start != nullptr ? start : root_.get(), name);
}
Ref<ISceneNode> CSceneManager::findNodeByType(uint32_t type, ISceneNode* start) {
    return scene::findNodeByType(start != nullptr ? start : root_.get(), type);
}
uint32_t CSceneManager::findNodesByType(uint32_t type, std::vector<Ref<ISceneNode>>& out,
                                        ISceneNode* start) {
    return scene::findNodesByType(start != nullptr ? start : root_.get(), type, out);
}

// --- culling and registration ---

void CSceneManager::cull(ISceneNode* root) {
    // Without a camera no culler is started and the statistics stay as they are.
    if (!activeCamera_) {
        return;
    }
    for (const Ref<ISceneGraphCuller>& culler : cullers_) {
        culler->start(this, root);
        // Counts add up over all cullers and calls until setVideoDriver sets them to zero, so two
        // cullers over one tree count its nodes twice.
        statistics_[ESS_VISITED] += culler->getVisitedNodeCount();
        statistics_[ESS_TESTED] += culler->getTestedNodeCount();
        statistics_[ESS_CULLED] += culler->getCulledNodeCount();
    }
}

void CSceneManager::cull(const std::vector<Ref<ISceneNode>>& roots) {
    if (!activeCamera_) {
        return;
    }
    for (const Ref<ISceneGraphCuller>& culler : cullers_) {
        // The culler gets all roots in one call and returns sums over them, so its counters are
        // read once here.
        culler->start(this, roots);
        statistics_[ESS_VISITED] += culler->getVisitedNodeCount();
        statistics_[ESS_TESTED] += culler->getTestedNodeCount();
        statistics_[ESS_CULLED] += culler->getCulledNodeCount();
    }
}

// Registers nodes by visibility alone, without box tests and without needing a camera. It handles
// item 0 only, and a node whose delegate call returns false keeps its subtree out.
void CSceneManager::registerVisibleNodes(ISceneNode* start) {
    ISceneNode* n = start != nullptr ? start : root_.get();
    if (n == nullptr || !n->isVisible(0)) {
        return;
    }
    if (!n->registerItemThroughDelegate(0)) {
        return;
    }
    // The start node is registered above, so the walks begin at its children to avoid a second
    // entry for it.
    for (ISceneNode* child : n->getChildren()) {
        detail::walkSubtree(child, [](ISceneNode* node) {
            if (!node->isVisible(0)) {
                return false;
            }
            return node->registerItemThroughDelegate(0);
        });
    }
}

void CSceneManager::registerVisibleNodes(const std::vector<Ref<ISceneNode>>& roots) {
    for (const Ref<ISceneNode>& root : roots) {
        registerVisibleNodes(root.get());
    }
}

// Setting the same camera again is ignored, so cullers hear only of real changes. They are told
// after the member is updated and can read the new camera from the manager; null is accepted and
// leaves no active camera.
void CSceneManager::setCurrentCamera(ICameraSceneNode* camera) {
    if (camera == activeCamera_.get()) {
        return;
    }
    activeCamera_ = Ref<ICameraSceneNode>(camera);
    for (const Ref<ISceneGraphCuller>& culler : cullers_) {
        culler->onActiveCameraChanged(this);
    }
}

void CSceneManager::setVideoDriver(video::IVideoDriver* driver) {
    // There is no early return for an unchanged driver: drawFrame passes in the current one to
    // reset the statistics and notify the listeners each frame.
    driver_ = driver;
    for (uint32_t& statistic : statistics_) {
        statistic = 0;
    }
    // A listener may unregister itself while it is told: the walk moves on
    // only when the listener is still in place (no copy, no allocation).
    size_t i = 0;
    while (i < driverListeners_.size()) {
        IVideoDriverListener* listener = driverListeners_[i];
        listener->onVideoDriverChanged();
        // If listener A at index 0 unregisters itself, B moves into its slot. The slot no longer
        // holds A, so the index stays at 0 and B is told next.
        if (i < driverListeners_.size() && driverListeners_[i] == listener) {
            ++i;
        }
    }
}

void CSceneManager::prepareCamera() {
    // Must run before cull(), since addToRenderPass measures light and transparency distances from
    // this position. Without a camera they are measured from the origin.
    cameraPosition_ = core::vector3df(0.0f, 0.0f, 0.0f);
    if (!activeCamera_) {
        return;
    }
    activeCamera_->getRenderDelegate()->registerItem(0);
    cameraPosition_ = activeCamera_->getSortPosition();
}

// --- frame ---

void CSceneManager::drawFrame(const std::vector<Ref<ISceneNode>>& roots, bool skipCulling,
                              bool clearLists) {
    // Done before culling, because it zeroes the statistics that cull() then adds to.
    setVideoDriver(driver_);
    // When culling is skipped, the lists are drawn as they stand, filled by the caller or kept
    // from a frame drawn with clearLists off.
    if (!skipCulling) {
        prepareCamera();
        cull(roots);
    }
    // Off-screen targets are filled first, so the main lists can use their contents in the same
    // frame.
    renderTargetPasses();
    renderAll(driver_, clearLists);
    currentPass_ = ESNRP_NONE;
}

// Same frame as above for a single root; a null root reaches the cullers as null, which the scene
// graph culler takes as the whole scene.
void CSceneManager::drawFrame(ISceneNode* root, bool skipCulling, bool clearLists) {
    setVideoDriver(driver_);
    if (!skipCulling) {
        prepareCamera();
        cull(root);
    }
    renderTargetPasses();
    renderAll(driver_, clearLists);
    currentPass_ = ESNRP_NONE;
}

template <class Entry>
void CSceneManager::drawList(std::vector<Entry>& list, int32_t pass, bool clear,
                             bool throughDelegates) {
    currentPass_ = pass;
    // The count is fixed up front: entries added to this list while it is drawn are not drawn in
    // this round, and they are dropped if the list is cleared at the end.
    const size_t count = list.size();
    auto layerOf = [pass](const Entry& entry) -> int32_t {
        // Chosen at compile time by entry type. Entries with a layer field report it, lights ask
        // their node, and the other plain entries report 0.
        if constexpr (requires { entry.layer; }) {
            (void)pass;
            return entry.layer;
        } else {
            if (pass == ESNRP_LIGHT && entry.node != nullptr) {
                return entry.node->getRenderingLayer();
            }
            return 0;
        }
    };
    for (size_t i = 0; i < count; ++i) {
        // A copy, because a render call may add to this list and move its storage, which would
        // leave a reference dangling.
        const Entry entry = list[i];
        // The current and the following entry are published before the render call, so that a node
        // can look ahead through getNextRenderEntry while it draws.
        drawnEntry_ = {entry.node, entry.data, layerOf(entry)};
        if (i + 1 < count) {
            const Entry& next = list[i + 1];
            nextEntry_ = {next.node, next.data, layerOf(next)};
        } else {
            nextEntry_ = SRenderEntry();
        }
        if (entry.node != nullptr) {
            ISceneNode* delegate = entry.node->getRenderDelegate();
            if (throughDelegates) {
                delegate->renderThroughDelegate(entry.data);
            } else {
                delegate->render(entry.data);
            }
        }
    }
    // Outside a list no entry is current, so the look-ahead must not return a node from the last
    // one.
    drawnEntry_ = SRenderEntry();
    nextEntry_ = SRenderEntry();
    if (clear) {
        list.clear();
    }
}

// Means something only during a render call made by drawList; on the last entry, and between
// lists, it returns the default entry. Either output pointer may be null.
ISceneNode* CSceneManager::getNextRenderEntry(uint64_t* data, int32_t* layer) const {
    if (data != nullptr) {
        *data = nextEntry_.data;
    }
    if (layer != nullptr) {
        *layer = nextEntry_.layer;
    }
    return nextEntry_.node;
}

void CSceneManager::setColorWrites(video::IVideoDriver* driver, bool on) {
    video::SFramebufferState& state = driver->getFramebufferState();
    const uint32_t mask = 0xF0000u;
    // Switches the four bits 16 to 19 together and marks the driver dirty only if the word
    // changed. The driver must not be null, which the callers check.
    const uint32_t word = on ? (state.word | mask) : (state.word & ~mask);
    if (word != state.word) {
        state.word = word;
        driver->setFramebufferStateDirty();
    }
}

void CSceneManager::renderAll(video::IVideoDriver* driver, bool clearLists) {
    renderLists(driver, clearLists, false);
}

// This variant always empties the lists it draws and leaves the ESNRP_FIRST list alone.
void CSceneManager::renderAllThroughDelegates(video::IVideoDriver* driver) {
    renderLists(driver, true, true);
}

void CSceneManager::renderLists(video::IVideoDriver* driver, bool clearLists,
                                bool throughDelegates) {
    const bool clear = clearLists || throughDelegates;
    if (!throughDelegates) {
        drawList(firstList_, ESNRP_FIRST, clear, false);
    }
    drawList(cameraList_, ESNRP_CAMERA, clear, throughDelegates);

    if (driver != nullptr) {
        driver->resetDynamicLights();
        video::CGlobalMaterialParameterManager* globals = driver->getGlobalParameters();
        const uint16_t ambient = driver->getSceneAmbientLightParameter();
        // The value 0xFFFF is taken as no ambient parameter, and nothing is written then.
        if (globals != nullptr && ambient != 0xFFFF) {
            globals->setParameter(ambient, 0, &ambientLight_, sizeof(ambientLight_));
        }
    }

    // Nearest and largest lights first; lights of a lower layer before
    // those of a higher one.
    core::heapSort(lightList_, [](const SLightEntry& a, const SLightEntry& b) {
        // The layer is read from the node at sort time, since light entries do not store one.
        const int32_t layerA = a.node != nullptr ? a.node->getRenderingLayer() : 0;
        const int32_t layerB = b.node != nullptr ? b.node->getRenderingLayer() : 0;
        if (layerA != layerB) {
            return layerA < layerB;
        }
        return a.value < b.value;
    });
    // Without a driver the limit is 0 and every light is dropped.
    const size_t lightLimit = driver != nullptr ? driver->getLimits().dynamicLightCount : 0u;
    // The cut has to follow the sort, so that it removes the lowest ranked lights: with a limit of
    // 4 and 6 lights, the last 2 in sorted order go.
    if (lightList_.size() > lightLimit) {
        lightList_.resize(lightLimit);
    }
    drawList(lightList_, ESNRP_LIGHT, clear, throughDelegates);

    // Higher layers draw first here, the reverse of the light order: layer 2 comes before layer 1.
    // Within a layer, materials and then node sort keys decide.
    auto solidBefore = [](const SMaterialEntry& a, const SMaterialEntry& b) {
        if (a.layer != b.layer) {
            return a.layer > b.layer;
        }
        return compareMaterials(a, b) < 0;
    };
    core::heapSort(solidList_, solidBefore);
    drawList(solidList_, ESNRP_SOLID, clear, throughDelegates);
    core::heapSort(lateSolidList_, solidBefore);
    drawList(lateSolidList_, ESNRP_LATE_SOLID, clear, throughDelegates);

    if (!skyBoxList_.empty()) {
        drawList(skyBoxList_, ESNRP_SKY_BOX, clear, throughDelegates);
    }

    // Orders by the registered data value alone. Heap sort is not stable, so entries with equal
    // values may come out in any order.
    auto byData = [](const SPlainEntry& a, const SPlainEntry& b) { return a.data < b.data; };
    if (!shadowVolumeList_.empty()) {
        if (driver != nullptr) {
            // The volumes are drawn with colour writes off and leave the picture as it is.
            setColorWrites(driver, false);
        }
        core::heapSort(shadowVolumeList_, byData);
        drawList(shadowVolumeList_, ESNRP_SHADOW_VOLUME, clear, throughDelegates);
        if (driver != nullptr) {
            // Writes must be back on before the quad, or the shadow colour would not show. One
            // quad serves all volumes, and without a shadow material none is drawn.
            setColorWrites(driver, true);
            if (shadowMaterial_) {
                driver->setMaterial(shadowMaterial_.get());
                driver->drawFullScreenQuad(shadowColors_, true);
            }
        }
    }

    core::heapSort(afterShadowsList_, byData);
    drawList(afterShadowsList_, ESNRP_AFTER_SHADOWS, clear, throughDelegates);

    // Within a layer the farthest entry draws first, as blending needs: a key of 400 goes before
    // one of 25. Materials matter only at equal distance, so batching never breaks the depth
    // order, and the data value settles what is left.
    core::heapSort(transparentList_, [](const STransparentEntry& a, const STransparentEntry& b) {
        if (a.layer != b.layer) {
            return a.layer > b.layer;
        }
        if (a.distance != b.distance) {
            return a.distance > b.distance;
        }
        const int order = compareMaterials(a, b);
        if (order != 0) {
            return order < 0;
        }
        return a.data < b.data;
    });
    drawList(transparentList_, ESNRP_TRANSPARENT, clear, throughDelegates);

    // Runs after the last list, because entries point at nodes and a removal between lists could
    // take away a node still waiting to be drawn.
    flushRemovalQueue();
}

void CSceneManager::renderTargetPasses() {
    if (renderTargetPasses_.empty() || renderTargetList_.empty() || driver_ == nullptr) {
        return;
    }
    // The passes replace the active camera; this reference keeps the caller's camera alive until
    // it is put back at the end.
    Ref<ICameraSceneNode> savedCamera = activeCamera_;
    const video::SColor savedClear(driver_->getFramebufferState().clearColor);
    // A pass may remove itself while it draws.
    const std::vector<Ref<IRenderTargetPass>> passes = renderTargetPasses_;
    for (const Ref<IRenderTargetPass>& pass : passes) {
        if (driver_->getFramebufferState().clearColor != pass->clearColor.color) {
            driver_->setClearColor(pass->clearColor);
        }
        const int32_t mode = pass->getMode();
        // In these modes every view is begun, cleared and ended separately. The other modes begin
        // and clear once and draw their views into the same buffers.
        if (mode == 0 || mode == 1) {
            setCurrentCamera(pass->camera.get());
            pass->begin(driver_);
            const int32_t views = pass->getViewCount();
            for (int32_t i = 0; i < views; ++i) {
                pass->setView(i);
                if (ICameraSceneNode* camera = pass->camera.get()) {
                    camera->recomputeAbsoluteTransform(false, false);
                    camera->updateView();
                    core::matrix4 mirrored = camera->getProjectionMatrix();
                    // Negating entries 0, 4, 8 and 12 mirrors the projection in x. The stored
                    // matrix is changed before the camera renders, so this view is drawn with it.
                    mirrored[0] = -mirrored[0];
                    mirrored[4] = -mirrored[4];
                    mirrored[8] = -mirrored[8];
                    mirrored[12] = -mirrored[12];
                    camera->setProjectionMatrix(mirrored, false);
                    camera->getRenderDelegate()->render(0);
                }
                pass->beginView(driver_);
                driver_->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
                drawList(renderTargetList_, ESNRP_RENDER_TARGET, i + 1 == views, false);
                pass->endView(driver_);
            }
        } else {
            video::IRenderTarget* target = driver_->getCurrentRenderTarget();
            core::rect<int32_t> viewport;
            // The target's viewport is kept because the pass may change it; it is put back on the
            // same target after endView.
            if (target != nullptr) {
                viewport = target->getViewport();
            }
            pass->begin(driver_);
            pass->beginView(driver_);
            // This changes the driver's clear colour behind the pass's back, which is why the loop
            // compares with the driver's current value for each pass and the caller's colour is
            // restored at the end.
            driver_->setClearColor(video::SColor(0xFF000000u));
            driver_->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
            // Mode 3 draws a single view, whatever view count the pass reports.
            const int32_t views = mode == 3 ? 1 : pass->getViewCount();
            for (int32_t i = 0; i < views; ++i) {
                pass->setView(i);
                setCurrentCamera(pass->camera.get());
                if (pass->camera) {
                    pass->camera->getRenderDelegate()->render(0);
                }
                drawList(renderTargetList_, ESNRP_RENDER_TARGET, i + 1 == views, false);
            }
            pass->endView(driver_);
            if (target != nullptr) {
                target->setViewport(viewport);
            }
        }
    }
    if (driver_->getFramebufferState().clearColor != savedClear.color) {
        driver_->setClearColor(savedClear);
    }
    // Going through setCurrentCamera tells the cullers if the passes left another camera active.
    setCurrentCamera(savedCamera.get());
}

// --- animation ---

void CSceneManager::advanceAnimation(uint32_t mode, float timeMs) {
    ++animationCount_;
    double elapsed = 0.0;
    if (timeMs == kTimeFromTimer) {
        const double now = static_cast<double>(CTimer::getTime());
        elapsed = now - sceneTime_;
        // A clock that ran backwards or a gap of more than 5000 gives a step of 0 instead of a
        // jump. After a gap of 7000 nothing moves, but sceneTime_ still takes the new time, so the
        // next step is normal again. The negated form also catches NaN.
        if (!(elapsed >= 0.0 && elapsed <= 5000.0)) {
            elapsed = 0.0;
        }
        sceneTime_ = now;
    } else {
        // A time given by the caller is used as it is, without the range check.
        sceneTime_ += timeMs;
        elapsed = timeMs;
    }
    lastElapsed_ = static_cast<float>(elapsed);
    const float step = lastElapsed_;

    bool animatedByCuller = false;
    for (const Ref<ISceneGraphCuller>& culler : cullers_) {
        // Every culler is asked, even after one has animated. If any did, the walk from the root
        // is skipped so that nodes do not advance twice.
        if (culler->animate(this, (mode & 1u) != 0)) {
            animatedByCuller = true;
            statistics_[(mode & 1u) != 0 ? ESS_ANIMATED_ABSOLUTE : ESS_ANIMATED_FULL] +=
                culler->getAnimatedNodeCount();
        }
    }
    if (!animatedByCuller && root_) {
        // A nonzero mode poses the tree at the absolute scene time; mode 0 advances it by the
        // step.
        if (mode != 0) {
            statistics_[ESS_ANIMATED_ABSOLUTE] +=
                root_->absoluteTimeSubtree(static_cast<float>(sceneTime_));
        } else if (parallelAnimation_) {
            runParallelAnimation(step);
        } else {
            statistics_[ESS_ANIMATED_FULL] += root_->animateSubtree(step, false);
        }
    }

    if (!pendingAnimators_.empty()) {
        // The list is moved out first, so an animator that queues another during the loop adds to
        // a fresh list that runs on the next call. Each entry runs once, with no node.
        const std::vector<Ref<ISceneNodeAnimator>> pending = std::move(pendingAnimators_);
        pendingAnimators_.clear();
        for (const Ref<ISceneNodeAnimator>& animator : pending) {
            animator->applyAnimation(nullptr, step);
        }
    }
    // Constraints come last, so they work on the positions that all animation of this step has
    // produced.
    applyConstraints();
}

void CSceneManager::runParallelAnimation(float elapsed) {
    kqf::TaskManager* cpu = kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
    kqf::TaskManager* graphics = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
    kqf::TaskGroup group;
    // Makes the group current, so each task below can join it; Pop ends that once all are queued.
    group.Push();
    cpu->WakeAll();
    // One task per direct child of the root, so the work is only split as far as the top level is:
    // a scene under a single child runs as one task.
    for (ISceneNode* child : root_->getChildren()) {
        auto* task = new kqf::Task(true, new CAnimateSubtreeJob(child, elapsed));
        // Joining comes before the push. A queued task may run at once, and the wait below would
        // not count one that is outside the group.
        task->JoinCurrentGroup();
        cpu->PushTask(task, false);
    }
    kqf::TaskGroup::Pop();
    cpu->WakeAll();
    // The calling thread works while it waits, and it returns only when the group is idle, so no
    // subtree is still being animated when the pending animators and constraints run.
    while (kqf::TaskGroup::IsBusy(group.Get())) {
        const int64_t start = kqf::GetMicroseconds();
        bool ranGraphics = false;
        while (graphics->RunOne()) {
            ranGraphics = true;
            // The budget is checked after each task, so at least one queued graphics task runs per
            // round and a long one can overrun it.
            if (kqf::GetMicroseconds() - start >= kCpuGraphicsTaskBudget) {
                break;
            }
        }
        // CPU tasks are taken on only in a round with no graphics work, which gives the graphics
        // queue priority on this thread.
        if (!ranGraphics) {
            while (cpu->RunOne()) {
            }
            kqf::Thread::Yield();
        }
    }
}

// --- the rest ---

void CSceneManager::clear() {
    // The root itself stays, as do the factories, the cullers and the active camera.
    root_->removeAllNow();
    renderTargetPasses_.clear();
}

Ref<ISceneNode> CSceneManager::createSceneNode(const char* typeName, ISceneNode* parent) {
    ISceneNode* adopter = parent != nullptr ? parent : root_.get();
    // The newest factory is asked first, so it can override a type name known to an older one.
    // Null means that no factory created the node.
    for (auto it = factories_.rbegin(); it != factories_.rend(); ++it) {
        Ref<ISceneNode> node = (*it)->createNodeByName(typeName, adopter);
        if (node) {
            return node;
        }
    }
    return nullptr;
}

// Listeners are plain pointers and must unregister before they are destroyed. There is no check
// for duplicates: one added twice is told twice.
void CSceneManager::registerDriverListener(IVideoDriverListener* listener) {
    driverListeners_.push_back(listener);
}

void CSceneManager::unregisterDriverListener(IVideoDriverListener* listener) {
    for (auto it = driverListeners_.begin(); it != driverListeners_.end(); ++it) {
        if (*it == listener) {
            // Erasing keeps the order and moves later listeners down one place, which the walk in
            // setVideoDriver relies on.
            driverListeners_.erase(it);
            return;
        }
    }
}

void CSceneManager::addRenderTargetPass(IRenderTargetPass* pass) {
    if (pass == nullptr) {
        return;
    }
    // A pass already listed is ignored, so it draws once per frame; passes run in the order they
    // were added.
    for (const Ref<IRenderTargetPass>& listed : renderTargetPasses_) {
        if (listed.get() == pass) {
            return;
        }
    }
    renderTargetPasses_.emplace_back(pass);
}

// May be called while passes are drawing, since renderTargetPasses walks a copy. A pass removed
// before its turn is therefore still drawn in that frame.
void CSceneManager::removeRenderTargetPass(IRenderTargetPass* pass) {
    for (auto it = renderTargetPasses_.begin(); it != renderTargetPasses_.end(); ++it) {
        if (it->get() == pass) {
            renderTargetPasses_.erase(it);
            return;
        }
    }
}

void CSceneManager::flushRemovalQueue() {
    if (removalQueue_.empty()) {
        return;
    }
    // The queue is moved out before the loop, so a node queued by a remove() call waits for the
    // next flush and does not disturb this one.
    const std::vector<Ref<ISceneNode>> queue = std::move(removalQueue_);
    removalQueue_.clear();
    for (const Ref<ISceneNode>& node : queue) {
        node->remove();
    }
}

void CSceneManager::queueForRemoval(ISceneNode* node) {
    if (node != nullptr) {
        // The queue holds a counted reference, so the node stays valid until the flush even if
        // everyone else lets go of it.
        removalQueue_.emplace_back(node);
    }
}

void CSceneManager::setShadowMaterial(video::CMaterial* material) {
    // Null is accepted and turns off the shadow quad, though the volumes are still drawn.
    shadowMaterial_ = Ref<video::CMaterial>(material);
}

// Cullers work side by side: each one gets its own full pass in cull(), in the order added.
void CSceneManager::addCuller(ISceneGraphCuller* culler) {
    if (culler != nullptr) {
        cullers_.emplace_back(culler);
    }
}

void CSceneManager::drawRenderTargetList(bool clear) {
    drawList(renderTargetList_, ESNRP_RENDER_TARGET, clear, false);
    // Called outside drawFrame, so the pass is reset here; drawList leaves it set.
    currentPass_ = ESNRP_NONE;
}

// Only the first culler is exchanged, and any added after it stay. Null is ignored, so this cannot
// be used to remove a culler.
void CSceneManager::replaceSceneCuller(ISceneGraphCuller* culler) {
    if (culler == nullptr) {
        return;
    }
    if (cullers_.empty()) {
        cullers_.emplace_back(culler);
    } else {
        cullers_.front() = Ref<ISceneGraphCuller>(culler);
    }
}

void CSceneManager::addNodeFactory(INodeFactory* factory) {
    if (factory != nullptr) {
        factories_.emplace_back(factory);
    }
}

void CSceneManager::addPendingAnimator(ISceneNodeAnimator* animator) {
    if (animator != nullptr) {
        pendingAnimators_.emplace_back(animator);
    }
}

}  // namespace vertix::scene
