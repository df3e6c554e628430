/*
 * Puts particle emitters of a scene file into the scene graph: a creator function builds a node
 * from an emitter record, and the node drives one particle system. init creates and fills the
 * system, after which the bind methods attach animation channels, force nodes and a source mesh
 * found by name in the scene. Each frame advanceAnimation steps the system with the node's matrix
 * and camera, the register methods queue the node, and render fills the vertex buffer and draws
 * it. The node owns the system, and the system in turn holds pointers into the node, so the two
 * must live and die together. The system's lock guards changes to its forces and clock as well as
 * drawing.
 */
#include "vertix/particles/particle_emitter_node.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "vertix/animation/animation_streaming_manager.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/force_emitter_links.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/type_registry.h"
#include "vertix/idevice.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/particles/particle_emitter_record.h"
#include "vertix/particles/particle_force_nodes.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

using particles::CParticleSystem;
using particles::CParticleSystemManager;

// Turns a missing field or text into an empty string, so callers may test the first character
// without a null check.
const char* emitterText(const CColladaDatabase& database, const uint8_t* field) {
    const char* text = field != nullptr ? database.getText(field) : nullptr;
    return text != nullptr ? text : "";
}

// Copies the raw bytes of value into the parameter's slot, so T must have exactly the type stored
// there. A null system or an id without a slot is ignored.
template <class T>
void setParameter(CParticleSystem* system, int32_t id, const T& value) {
    if (void* slot = system != nullptr ? system->getParameterPointer(id) : nullptr) {
        std::memcpy(slot, &value, sizeof(T));
    }
}

// The mesh node `node` is when it is a mesh or skinned-mesh node of a scene
// file, else null.
CMeshSceneNode* emitterMeshNode(scene::ISceneNode* node) {
    if (node == nullptr ||
        (node->getType() != kTypeColladaMesh && node->getType() != kTypeColladaSkinnedMesh)) {
        return nullptr;
    }
    // The type id is registered once, on the first call, and reused afterwards.
    static const core::STypeId meshType = core::registerTypeName("collada::CMeshSceneNode");
    auto* base = static_cast<scene::ISceneNode*>(node->getObjectOfType(meshType));
    return base != nullptr ? static_cast<CMeshSceneNode*>(base) : nullptr;
}

// The first node of `node`'s subtree (itself included), depth first, whose
// UID equals `uid` ignoring letter case.
scene::ISceneNode* findNodeByUIDIgnoringCase(scene::ISceneNode* node, const char* uid) {
    if (node == nullptr) {
        return nullptr;
    }
    // A node without a UID cannot match, but its children are still searched.
    const char* own = node->getUID();
    if (own != nullptr && strcasecmp(own, uid) == 0) {
        return node;
    }
    for (scene::ISceneNode* child : node->getChildren()) {
        if (scene::ISceneNode* found = findNodeByUIDIgnoringCase(child, uid)) {
            return found;
        }
    }
    return nullptr;
}

// Returns null when a bound refuses the emitter. Both bounds are tested before the node is
// constructed, since the constructor already registers it with the root.
Ref<scene::ISceneNode> createEmitterNode(CColladaDatabase& db, video::IVideoDriver* driver,
                                         const uint8_t* record, const uint8_t* forceNames,
                                         CRootSceneNode* root) {
    // A scene of many emitters makes no system past its own bound or the
    // live bound: each would cost its frame step whatever its particles.
    if (root != nullptr &&
        root->emitterCount() >= static_cast<size_t>(particles::kMaxSceneSystems)) {
        // The refusal is logged only when the root says so, which lets it keep a scene of many
        // refused emitters from filling the log.
        if (root->noteEmitterRefused()) {
            logf(ELL_WARNING,
                 "scene %s: particle emitter \"%s\" is not made: the scene instances %d particle "
                 "systems, the most one scene may.",
                 db.getName() != nullptr && db.getName()[0] != '\0' ? db.getName() : "(unnamed)",
                 emitterText(db, record), particles::kMaxSceneSystems);
        }
        return nullptr;
    }
    if (!CParticleSystemManager::getInstance().roomForSystem(db.getName(),
                                                             emitterText(db, record))) {
        return nullptr;
    }
    Ref<CParticleSystemEmitterSceneNode> node(
        new CParticleSystemEmitterSceneNode(db, record, forceNames, root));
    switch (record[particles::kEmitterRecordRendererKind]) {
        case 0:
            node->init(driver, particles::emitterVertexFormat(db, record), nullptr);
            break;
        case 1: {
            // The geometry's name follows a '#'.
            const char* name =
                emitterText(db, db.resolve(record + particles::kEmitterRecordRendererData, 8));
            Ref<scene::IMesh> mesh;
            // A name without '#', or with nothing after it, leaves the mesh null; init still runs,
            // so the node has a system but no geometry.
            if (name[0] == '#' && name[1] != '\0') {
                mesh = constructGeometry(db, driver, name + 1);
            }
            node->init(driver, 0, mesh.get());
            break;
        }
        case 2:
            node->init(driver, 0x10003u, nullptr);
            break;
        default:
            // An unknown renderer: the node stays without a system and draws
            // nothing.
            break;
    }
    return Ref<scene::ISceneNode>(node.get());
}

}  // namespace

// record and forceNames are kept as bare pointers and read again by init, getUID and the bind
// methods, so the data they point into must outlive the node. getUID already works here because
// record_ is set in the initializer list.
CParticleSystemEmitterSceneNode::CParticleSystemEmitterSceneNode(const CColladaDatabase& database,
                                                                 const uint8_t* record,
                                                                 const uint8_t* forceNames,
                                                                 CRootSceneNode* root)
    : IParticleEmitterSceneNode(database), record_(record), forceNames_(forceNames), root_(root) {
    setName(getUID());
    if (root != nullptr) {
        root->registerEmitter(this);
    }
}

CParticleSystemEmitterSceneNode::~CParticleSystemEmitterSceneNode() {
    // Links to forces go first, while the system still exists. The manager then lets go of the
    // system before its memory is freed.
    unlinkEmitter(this);
    if (system_ != nullptr) {
        CParticleSystemManager::getInstance().releaseSystem(system_);
        delete system_;
        system_ = nullptr;
    }
}

namespace {

// This library's own id of its emitter node, which other implementations of
// the emitter base do not answer.
core::STypeId ownEmitterTypeId() {
    static const core::STypeId id = core::registerTypeName("particles::CParticleSystemEmitterNode");
    return id;
}

}  // namespace

void* CParticleSystemEmitterSceneNode::getObjectOfType(core::STypeId id) {
    // The void pointer is made from exactly this class, because fromEmitter casts it straight back
    // to this class; a pointer to a base could have another address.
    return id == ownEmitterTypeId() ? static_cast<void*>(this)
                                    : IParticleEmitterSceneNode::getObjectOfType(id);
}

// Gives null for a null emitter and for an emitter of another implementation, so callers can test
// the result instead of the type.
CParticleSystemEmitterSceneNode* CParticleSystemEmitterSceneNode::fromEmitter(
    IParticleEmitterSceneNode* emitter) {
    return emitter != nullptr ? static_cast<CParticleSystemEmitterSceneNode*>(
                                    emitter->getObjectOfType(ownEmitterTypeId()))
                              : nullptr;
}

// Force objects change while the system may step on another thread: the
// system's own lock guards its list.
void CParticleSystemEmitterSceneNode::addForceObject(particles::IParticleForce* force) {
    // The node takes ownership of the force in either case: without a system to hand it to, it is
    // deleted here, and the caller must not use it again.
    if (system_ == nullptr) {
        delete force;
        return;
    }
    system_->lock.Lock();
    system_->add(force);
    system_->lock.Unlock();
}

// The same index is removed from the base's list and from the system's, so both lists must keep
// the same order. An addition to one without the other would make later removals hit the wrong
// force.
void CParticleSystemEmitterSceneNode::removeForceEntry(uint32_t i) {
    IParticleEmitterSceneNode::removeForceEntry(i);
    if (system_ != nullptr) {
        system_->lock.Lock();
        system_->remove(int64_t{i});
        system_->lock.Unlock();
    }
}

const char* CParticleSystemEmitterSceneNode::getUID() const {
    return emitterText(database_, record_);
}

void* CParticleSystemEmitterSceneNode::getParameterPointer(int32_t id) {
    return system_ != nullptr ? system_->getParameterPointer(id) : nullptr;
}

// Must run before the bind methods can have their full effect, as it creates the system they fill.
// A second call reuses the existing system and applies the record to it again.
void CParticleSystemEmitterSceneNode::init(video::IVideoDriver* driver, uint32_t format,
                                           scene::IMesh* mesh) {
    mesh_ = Ref<scene::IMesh>(mesh);
    vertexFormat_ = format;
    // A mesh decides its own vertex format: the attributes of its first buffer replace the format
    // passed in. A null or empty mesh leaves the argument in force.
    if (mesh != nullptr && mesh->getBufferCount() > 0) {
        const Ref<scene::CMeshBuffer> first = mesh->getBuffer(0);
        if (first != nullptr && first->streams != nullptr) {
            vertexFormat_ = first->streams->getAttributeMask();
        }
    }
    // The record has the last word on the custom attribute: the bit is set or cleared here
    // whatever the format or the mesh said.
    if (record_[particles::kEmitterRecordCustomVertices] != 0) {
        vertexFormat_ |= particles::kVertexCustomAttribute;
    } else {
        vertexFormat_ &= ~particles::kVertexCustomAttribute;
    }
    if (system_ == nullptr) {
        system_ = CParticleSystemManager::getInstance().createSystem();
    }
    // The driver is known before the record's reservation prepares buffers.
    system_->driver = driver;
    particles::applyEmitterRecord(*system_, database_, record_);
    // A system its record leaves unnamed takes the file and the emitter it
    // comes from: the budget's lines are about scenes of many emitters.
    if (system_->name.empty()) {
        // File "a" with emitter "b" gives "a b"; with an unnamed file the result is just "b".
        const char* file = database_.getName();
        const char* uid = getUID();
        system_->name = file != nullptr && file[0] != '\0' ? std::string(file) + " " : "";
        system_->name += uid != nullptr ? uid : "";
    }
    // The qualified name picks the mesh used for rendering, which is separate from the one the
    // emitter shape samples; bindMeshSource sets that one. mesh_ holds the reference that keeps
    // this mesh alive.
    system_->CParticleRendering::mesh = mesh;
    system_->vertexFormat = vertexFormat_;

    io::CFileSystem* files = driver != nullptr && driver->getDevice() != nullptr
                                 ? driver->getDevice()->getFileSystem()
                                 : nullptr;
    system_->fileSystem = files;
    system_->trimmingFile = particles::resolveTrimmingFile(
        database_.getText(record_ + particles::kEmitterRecordTrimmingFile), database_.getName(),
        files);

    // The system gets a pointer to the node's matrix, not a copy, so a transform recomputed in
    // advanceAnimation reaches it without another call.
    system_->worldMatrix = getAbsoluteMatrix().pointer();
    system_->ownerNode = this;
    // Starts the position history at the node's present place, so the first step does not see a
    // jump from some other point.
    const core::vector3df at = getAbsoluteMatrix().getTranslation();
    system_->previousPosition[0] = at.x;
    system_->previousPosition[1] = at.y;
    system_->previousPosition[2] = at.z;
    setAutomaticCulling(0, 2);
}

// The material is kept even when there is no system yet; bindAnimationTracks hands it over again
// later.
void CParticleSystemEmitterSceneNode::setEmitterMaterial(video::CMaterial* material) {
    material_ = Ref<video::CMaterial>(material);
    if (system_ != nullptr) {
        system_->materialParameters = material_;
    }
}

// tracks_ runs parallel to kEmitterTrackLinks, so the index found in one is valid in the other.
// Null means either an unknown id or a track for which no channel was found.
const uint8_t* CParticleSystemEmitterSceneNode::getBoundChannel(int32_t id) const {
    for (size_t k = 0; k < kEmitterTrackLinkCount; ++k) {
        if (kEmitterTrackLinks[k].id == id) {
            return tracks_[k].channel;
        }
    }
    return nullptr;
}

void CParticleSystemEmitterSceneNode::bindAnimationTracks(uint8_t noBufferObject, uint32_t usage,
                                                          uint32_t kind, uint8_t flag) {
    if (system_ == nullptr) {
        return;
    }
    // The clip data: the file's first clip, else its whole timeline, from
    // the clip's first frame.
    const uint8_t* clip = database_.getClipCount() > 0 ? database_.getClip(0) : nullptr;
    const uint8_t* entry =
        clip != nullptr
            ? clip
            : (database_.getRoot() != nullptr ? database_.getRoot() + kRootTimeline : nullptr);
    AnimationStreamingManager* streaming = AnimationStreamingManager::getInstance();
    if (streaming != nullptr && entry != nullptr && database_.getFile() != nullptr) {
        int32_t start = 0;
        int32_t end = 0;
        // Copied bytewise because the fields lie in raw file data, where their alignment for an
        // int32_t is not assured.
        std::memcpy(&start, entry + kClipStart, 4);
        std::memcpy(&end, entry + kClipEnd, 4);
        SSegmentRequest request;
        request.file = database_.getFile();
        request.factory = database_.getFactory();
        request.clip = clip;
        // Negative times count as 0 and the request never lies past the clip's end: a start of -5
        // gives 0, and a start of 300 with an end of 200 gives 200.
        request.time = std::min(std::max(start, 0), std::max(end, 0));
        // Has to come before the channel search, which takes each track's key data from the
        // animation context passed here.
        streaming->updateChunk(request, system_->animationContext);
    }

    // Each suffix's channel: the first whose first target is named the UID
    // followed by the suffix, exactly.
    const char* uid = getUID();
    const int32_t channels = database_.getChannelCount();
    std::string wanted;
    // An emitter without a UID binds nothing; otherwise the bare suffix could match a target that
    // belongs to no emitter.
    for (size_t k = 0; k < kEmitterTrackLinkCount && uid[0] != '\0'; ++k) {
        wanted.assign(uid).append(kEmitterTrackLinks[k].suffix);
        for (int32_t i = 0; i < channels; ++i) {
            const uint8_t* channel = database_.getChannel(i);
            const uint8_t* first =
                channel != nullptr ? database_
                                         .getTableAt(channel + kChannelTargetCount,
                                                     channel + kChannelTargets, kChannelTargetSize)
                                         .at(0)
                                   : nullptr;
            const char* name = first != nullptr ? database_.getText(first + kTargetName) : nullptr;
            if (name != nullptr && wanted == name) {
                tracks_[k].channel = channel;
                tracks_[k].keyData = system_->animationContext != nullptr
                                         ? system_->animationContext->block
                                         : nullptr;
                tracks_[k].cache = nullptr;
                // The system stores the address of the track view, so tracks_ must stay in place
                // for as long as the system lives.
                setParameter<const STrackView*>(system_, kEmitterTrackLinks[k].id, &tracks_[k]);
                break;
            }
        }
    }

    system_->materialParameters = material_;
    setParameter<void*>(system_, particles::kParamMaterial, nullptr);
    system_->noBufferObject = noBufferObject != 0;
    system_->bufferSettings.usage = static_cast<int32_t>(usage);
    system_->bufferSettings.kind = static_cast<int32_t>(kind);
    system_->bufferSettings.flag = flag != 0;
    // Comes last, so that the system restarts with its tracks, material and buffer settings
    // already in place.
    system_->reset();
}

// Looks each listed name up in the scene, links the force nodes among the children of the node
// found, and rebuilds forceNodes_. A name that is not found is logged and skipped.
void CParticleSystemEmitterSceneNode::bindForces(CRootSceneNode* root) {
    const std::vector<std::string> names = particles::readForceNameList(database_, forceNames_);
    // One slot per name keeps the forces in the order of the list. Slots left null are squeezed
    // out when forceNodes_ is filled.
    std::vector<CForceSceneNode*> found(names.size(), nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        scene::ISceneNode* holder =
            root != nullptr ? findNodeByUIDIgnoringCase(root, names[i].c_str()) : nullptr;
        if (holder == nullptr) {
            vertix::logf(2, "Cannot find force node %s.", names[i].c_str());
            continue;
        }
        for (scene::ISceneNode* child : holder->getChildren()) {
            if (child->getType() != kTypeColladaForce) {
                continue;
            }
            CForceSceneNode* force = CForceSceneNode::from(child);
            if (force != nullptr) {
                linkForceToEmitter(force, this);
                found[i] = force;
            }
        }
    }
    forceNodes_.clear();
    for (CForceSceneNode* force : found) {
        if (force != nullptr) {
            forceNodes_.push_back(force);
        }
    }
}

// The mesh shape names a node by UID. When that node is not a mesh or
// skinned-mesh node, the source is the first mesh node, then the first
// skinned-mesh node, of the subtree whose UID is its parent's UID, "_" and
// the name (the form instanced meshes take).
bool CParticleSystemEmitterSceneNode::bindMeshSource(CRootSceneNode* root) {
    uint32_t shape = 0;
    std::memcpy(&shape, record_ + particles::kEmitterRecordShapeKind, 4);
    // For any other shape kind the result is false and an earlier mesh source stays as it was.
    if (root == nullptr || shape != kEmitterShapeMesh) {
        return false;
    }
    const char* name =
        emitterText(database_, database_.resolve(record_ + particles::kEmitterRecordShapeData, 8));
    // Sets the node's and the system's source together so that they cannot differ. A null mesh
    // clears both, and the result tells whether a mesh was found. The name is stored as a pointer,
    // so its text must outlive the node.
    auto take = [this](scene::IMesh* mesh, const char* source) {
        meshSource_ = Ref<scene::IMesh>(mesh);
        meshSourceName_ = mesh != nullptr ? source : nullptr;
        if (system_ != nullptr) {
            system_->setMesh(mesh, source);
        }
        return mesh != nullptr;
    };
    if (name[0] == '\0') {
        return take(nullptr, nullptr);
    }
    // A node with exactly this UID wins when it carries a mesh; the search through instanced names
    // below is only the fallback.
    const Ref<scene::ISceneNode> direct = scene::findNodeByUID(root, name);
    if (CMeshSceneNode* mesh = emitterMeshNode(direct.get())) {
        return take(mesh->getMesh().get(), name);
    }
    std::vector<Ref<scene::ISceneNode>> candidates;
    scene::findNodesByType(root, kTypeColladaMesh, candidates);
    scene::findNodesByType(root, kTypeColladaSkinnedMesh, candidates);
    std::string wanted;
    for (const Ref<scene::ISceneNode>& node : candidates) {
        CMeshSceneNode* mesh = emitterMeshNode(node.get());
        scene::ISceneNode* parent = node->getParent();
        const char* uid = node->getUID();
        if (mesh == nullptr || parent == nullptr || uid == nullptr) {
            continue;
        }
        const char* parentUid = parent->getUID();
        // For the name "door" under a parent "hall", the node wanted is "hall_door". A parent
        // without a UID gives "_door".
        wanted.assign(parentUid != nullptr ? parentUid : "").append("_").append(name);
        if (wanted == uid) {
            // Named by the matched UID: it lies in the image, as the node's.
            return take(mesh->getMesh().get(), uid);
        }
    }
    return take(nullptr, nullptr);
}

// The order matters: the animators move the node first, then the absolute matrix is brought up to
// date, and only then does the system step, so that newborns appear at this frame's position.
void CParticleSystemEmitterSceneNode::advanceAnimation(float timeMs) {
    ISceneNode::advanceAnimation(timeMs);
    if (system_ == nullptr) {
        return;
    }
    recomputeAbsoluteTransform(false, false);
    // The emission follows the timeline of the scene file's first animator
    // (an animated rate is read at its time).
    if (root_ != nullptr && !root_->getAnimators().empty()) {
        const Ref<scene::IPlaybackController> controller =
            root_->getAnimators().front()->getController();
        // Gives null when the controller is missing or of another kind. The system then has no
        // clock, and an emission with an animated rate pauses until there is one.
        auto* clock = dynamic_cast<CClipTimelineController*>(controller.get());
        if (clock != emissionClock_.get()) {
            // The system may be stepping on another thread, so its clock is swapped under the
            // lock. The node's reference changes afterwards, which keeps the old controller alive
            // until the system has stopped pointing to it.
            system_->lock.Lock();
            system_->emissionClock = clock;
            system_->lock.Unlock();
            emissionClock_ = Ref<scene::IPlaybackController>(clock);
        }
    }
    // Static because the system keeps the pointer after this call returns; it serves when there is
    // no active camera.
    static const core::matrix4 kIdentity;
    scene::CSceneManager* manager = getSceneManager();
    scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera() : nullptr;
    system_->viewMatrix =
        camera != nullptr ? camera->getViewMatrix().pointer() : kIdentity.pointer();
    // The scene counts in milliseconds and the system in seconds: 16 ms becomes 0.016.
    system_->update(timeMs * 0.001f);
}

// Queues the node only when it and its parents are visible and the system is active with at least
// one particle, so an idle emitter costs no draw. The result is true either way.
bool CParticleSystemEmitterSceneNode::registerItem(uint32_t item) {
    scene::CSceneManager* manager = getSceneManager();
    const uint32_t both = scene::ESNF_VISIBLE | scene::ESNF_PARENT_VISIBLE;
    if (manager != nullptr && system_ != nullptr && (getFlags() & both) == both &&
        system_->active && !system_->particles.empty()) {
        manager->getRegistrationTarget()->addToRenderPass(this, nullptr, material_, 0,
                                                          scene::ESNRP_TRANSPARENT, nullptr,
                                                          scene::kNodeRenderingLayer);
    }
    (void)item;
    return true;
}

// Queues the node without testing visibility or particles, so render has to cope with a node that
// has no system or nothing to draw.
bool CParticleSystemEmitterSceneNode::registerSceneNode(uint32_t item) {
    scene::CSceneManager* manager = getSceneManager();
    if (manager != nullptr) {
        manager->getRegistrationTarget()->addToRenderPass(this, nullptr, material_, 1,
                                                          scene::ESNRP_TRANSPARENT, nullptr,
                                                          scene::kNodeRenderingLayer);
    }
    (void)item;
    return true;
}

void CParticleSystemEmitterSceneNode::render(uint64_t data) {
    (void)data;
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (driver == nullptr || system_ == nullptr) {
        return;
    }
    // Held from the filling of the buffers to the end of the draw, so that no step can change the
    // particles in between. Each way out from here must unlock.
    system_->lock.Lock();
    if (system_->driver == nullptr) {
        system_->driver = driver;
    }
    // A fill that did not begin is not ended: endFill is called only after beginFill succeeded.
    if (system_->beginFill() != video::EVSCR_SUCCESS) {
        system_->lock.Unlock();
        return;
    }
    // False means there is nothing to draw; endFill below still has to close the fill.
    if (system_->fillBuffers()) {
        // The renderers write world positions.
        static const core::matrix4 kIdentity;
        driver->setTransform(video::ETS_WORLD, kIdentity, 0);
        Ref<video::CMaterial> material = material_;
        // A texture that is a part of an atlas is drawn through the atlas
        // (the renderers moved the coordinates into its region), then put
        // back.
        struct SSwapped {
            // The parameter's id with a counted reference to its original texture, which keeps the
            // texture alive while the atlas takes its place in the material.
            uint16_t id;
            boost::intrusive_ptr<video::ITexture> part;
        };
        std::vector<SSwapped> swapped;
        const video::CMaterialRenderer* renderer =
            material != nullptr ? material->getRenderer() : nullptr;
        // Walks all texture parameters by restarting the lookup one past the last hit. Without a
        // renderer the id starts out invalid and the loop does not run.
        for (uint16_t id = renderer != nullptr
                               ? renderer->findParameterByKind(video::ESPT_TEXTURE, 0)
                               : video::kInvalidParameterId;
             id != video::kInvalidParameterId;
             id = renderer->findParameterByKind(video::ESPT_TEXTURE,
                                                static_cast<uint16_t>(id + 1))) {
            boost::intrusive_ptr<video::ITexture> texture;
            // The replacement is the last condition, so only parameters that really changed are
            // recorded and later restored.
            if (material->getParameter(id, 0, texture) && texture != nullptr &&
                texture->getAtlas() != nullptr &&
                material->setParameter(id, 0, texture->getAtlas())) {
                swapped.push_back({id, std::move(texture)});
            }
        }
        // Set after the swap, so the driver sees the atlas textures, and drawn before the
        // originals are put back.
        driver->setMaterial(material);
        driver->drawPrimitives(system_->vertexBuffer.get(), system_->getDrawDescription());
        // The material may be shared with other nodes, so it must leave here with the textures it
        // came with.
        for (const SSwapped& s : swapped) {
            material->setParameter(s.id, 0, s.part.get());
        }
    }
    system_->endFill();
    system_->lock.Unlock();
}

// Hands over this node alone; children are not walked here.
void CParticleSystemEmitterSceneNode::acceptVisitor(scene::ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

// The box is rebuilt at every call and returned by reference to a member, so a later call changes
// what an earlier caller still holds. Without a system it is a single point at the node's
// position.
const core::aabbox3df& CParticleSystemEmitterSceneNode::getWorldBoundingBox() {
    const core::vector3df at = getAbsoluteMatrix().getTranslation();
    if (system_ == nullptr) {
        worldBox_ = core::aabbox3df(at, at);
        return worldBox_;
    }
    if (system_->useFixedBounds) {
        // Fixed bounds are relative to the node and only moved, not rotated or scaled: a minimum x
        // of -1 with the node at 10 gives 9. The system's own bounds, in the other branch, are
        // taken as world coordinates already.
        const float* b = system_->fixedBounds;
        worldBox_ = core::aabbox3df(b[0] + at.x, b[1] + at.y, b[2] + at.z, b[3] + at.x, b[4] + at.y,
                                    b[5] + at.z);
    } else {
        const float* b = system_->bounds;
        worldBox_ = core::aabbox3df(b[0], b[1], b[2], b[3], b[4], b[5]);
    }
    return worldBox_;
}

const core::aabbox3df& CParticleSystemEmitterSceneNode::getBoundingBox() const {
    // The world box is a cache refreshed by a non-const method, hence the cast.
    auto* self = const_cast<CParticleSystemEmitterSceneNode*>(this);
    const core::aabbox3df& world = self->getWorldBoundingBox();
    const core::vector3df at = getAbsoluteMatrix().getTranslation();
    // Only the translation is taken out, so the box keeps the world's axes and scale: 9 to 11 with
    // the node at 10 becomes -1 to 1.
    localBox_ = core::aabbox3df(world.minEdge - at, world.maxEdge - at);
    return localBox_;
}

// One material serves the whole node, so the index is ignored.
Ref<video::CMaterial> CParticleSystemEmitterSceneNode::getMaterial(uint32_t) {
    return material_;
}

}  // namespace vertix::collada

namespace vertix::particles {

// createEmitterNode is local to this source, so the factory can reach it only through the pointer
// passed here. Call this before constructing scenes whose emitters should become these nodes.
void installParticleNodes() {
    collada::CColladaFactory::setParticleEmitterCreator(&collada::createEmitterNode);
    installForceNodes();
}

}  // namespace vertix::particles
