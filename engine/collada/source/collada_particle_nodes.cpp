#include "vertix/collada/collada_particle_nodes.h"

#include <cstring>
#include <string>

#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/force_emitter_links.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/core/type_registry.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/material.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::collada {

namespace {

const char* particleText(const CColladaDatabase& database, const uint8_t* field) {
    const char* text = field != nullptr ? database.getText(field) : nullptr;
    return text != nullptr ? text : "";
}

core::STypeId emitterTypeId() {
    static const core::STypeId id =
        core::registerTypeName("collada::CParticleSystemEmitterSceneNode");
    return id;
}

core::STypeId forceTypeId() {
    static const core::STypeId id = core::registerTypeName("collada::CForceSceneNode");
    return id;
}

// Every force node of the subtree under `node`, depth first.
void collectForces(scene::ISceneNode* node, std::vector<CForceSceneNode*>& out) {
    for (scene::ISceneNode* child : node->getChildren()) {
        if (CForceSceneNode* force = CForceSceneNode::from(child)) {
            out.push_back(force);
        }
        collectForces(child, out);
    }
}

// The mesh node `node` is when it is a mesh or skinned-mesh node of a
// scene file, else null.
CMeshSceneNode* emitterMeshNode(scene::ISceneNode* node) {
    if (node == nullptr ||
        (node->getType() != kTypeColladaMesh && node->getType() != kTypeColladaSkinnedMesh)) {
        return nullptr;
    }
    static const core::STypeId meshType = core::registerTypeName("collada::CMeshSceneNode");
    auto* base = static_cast<scene::ISceneNode*>(node->getObjectOfType(meshType));
    return base != nullptr ? static_cast<CMeshSceneNode*>(base) : nullptr;
}

}  // namespace

// ---- emitter

CParticleSystemEmitterSceneNode::CParticleSystemEmitterSceneNode(const CColladaDatabase& database,
                                                                 const uint8_t* record,
                                                                 uint64_t instanceValue,
                                                                 CRootSceneNode* root)
    : CSceneNode(database, nullptr), emitterRecord_(record), instanceValue_(instanceValue) {
    setName(getUID());
    if (root != nullptr) {
        root->registerEmitter(this);
    }
}

CParticleSystemEmitterSceneNode::~CParticleSystemEmitterSceneNode() {
    unlinkEmitter(this);
}

const char* CParticleSystemEmitterSceneNode::getUID() const {
    return particleText(database_, emitterRecord_);
}

void* CParticleSystemEmitterSceneNode::getObjectOfType(core::STypeId id) {
    return id == emitterTypeId() ? static_cast<void*>(this) : CSceneNode::getObjectOfType(id);
}

CParticleSystemEmitterSceneNode* CParticleSystemEmitterSceneNode::from(scene::ISceneNode* node) {
    return node != nullptr ? static_cast<CParticleSystemEmitterSceneNode*>(
                                 node->getObjectOfType(emitterTypeId()))
                           : nullptr;
}

void CParticleSystemEmitterSceneNode::setGeometry(video::IVideoDriver*, uint32_t formatWord,
                                                  scene::IMesh* mesh) {
    mesh_ = Ref<scene::IMesh>(mesh);
    vertexFormat_ = formatWord;
    if (mesh != nullptr && mesh->getBufferCount() > 0) {
        const Ref<scene::CMeshBuffer> first = mesh->getBuffer(0);
        if (first != nullptr && first->streams != nullptr) {
            vertexFormat_ = first->streams->getAttributeMask();
        }
    }
}

void CParticleSystemEmitterSceneNode::setup(bool sharesProcessBuffer,
                                            const SBufferCreationParams& params) {
    linkNamedParameters();
    sharesProcessBuffer_ = sharesProcessBuffer;
    bufferParams_ = params;
    setUp_ = true;
}

void CParticleSystemEmitterSceneNode::setEmitterMaterial(video::CMaterial* material) {
    material_ = Ref<video::CMaterial>(material);
}

void CParticleSystemEmitterSceneNode::setAnimator(scene::ISceneNodeAnimator* animator) {
    animator_ = Ref<scene::ISceneNodeAnimator>(animator);
}

uint32_t CParticleSystemEmitterSceneNode::linkNamedParameters() {
    const char* uid = getUID();
    if (uid[0] == '\0') {
        return 0;
    }
    uint32_t linked = 0;
    const int32_t channels = database_.getChannelCount();
    std::string target;
    for (uint32_t k = 0; k < kEmitterTrackLinkCount; ++k) {
        target.assign(uid).append(kEmitterTrackLinks[k].suffix);
        for (int32_t i = 0; i < channels; ++i) {
            const uint8_t* channel = database_.getChannel(i);
            const uint8_t* first =
                channel != nullptr ? database_
                                         .getTableAt(channel + kChannelTargetCount,
                                                     channel + kChannelTargets, kChannelTargetSize)
                                         .at(0)
                                   : nullptr;
            const char* name = first != nullptr ? database_.getText(first + kTargetName) : nullptr;
            if (name != nullptr && target == name) {
                linkedChannels_[k] = channel;
                ++linked;
                break;
            }
        }
    }
    return linked;
}

const uint8_t* CParticleSystemEmitterSceneNode::getLinkedChannel(uint32_t id) const {
    for (uint32_t k = 0; k < kEmitterTrackLinkCount; ++k) {
        if (kEmitterTrackLinks[k].id == id) {
            return linkedChannels_[k];
        }
    }
    return nullptr;
}

uint32_t CParticleSystemEmitterSceneNode::getShapeKind() const {
    // The record lies whole in the file: the factory takes it from the
    // checked emitter table.
    uint32_t value = 0;
    std::memcpy(&value, emitterRecord_ + kEmitterRecordShapeKind, sizeof value);
    return value;
}

const char* CParticleSystemEmitterSceneNode::getShapeSourceName() const {
    const uint8_t* data = database_.resolve(emitterRecord_ + kEmitterRecordShapeData, 8);
    return particleText(database_, data);
}

void CParticleSystemEmitterSceneNode::setMeshSource(scene::IMesh* mesh, const char* name) {
    meshSource_ = Ref<scene::IMesh>(mesh);
    meshSourceName_ = mesh != nullptr ? name : nullptr;
}

// The mesh shape names a node by UID. When that node is not a mesh or
// skinned-mesh node, the source is the first mesh node, then the first
// skinned-mesh node, of the subtree whose UID is its parent's UID, "_" and
// the name (the form instanced meshes take).
bool CParticleSystemEmitterSceneNode::bindMeshSource(CRootSceneNode* root) {
    if (root == nullptr || getShapeKind() != kEmitterShapeMesh) {
        return false;
    }
    const char* name = getShapeSourceName();
    if (name[0] == '\0') {
        setMeshSource(nullptr, nullptr);
        return false;
    }
    const Ref<scene::ISceneNode> direct = scene::findNodeByUID(root, name);
    if (CMeshSceneNode* mesh = emitterMeshNode(direct.get())) {
        setMeshSource(mesh->getMesh().get(), name);
        return true;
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
        wanted.assign(parentUid != nullptr ? parentUid : "").append("_").append(name);
        if (wanted == uid) {
            // Named by the matched UID: it lies in the image, as the node's.
            setMeshSource(mesh->getMesh().get(), uid);
            return true;
        }
    }
    setMeshSource(nullptr, nullptr);
    return false;
}

uint32_t* CParticleSystemEmitterSceneNode::getProperty(uint32_t k) {
    return k < kEmitterPropertyCount ? &properties_[k] : nullptr;
}

uint32_t CParticleSystemEmitterSceneNode::bindToRoot(CRootSceneNode* root) {
    if (root == nullptr) {
        return 0;
    }
    std::vector<CForceSceneNode*> forces;
    collectForces(root, forces);
    const char* uid = getUID();
    uint32_t linked = 0;
    for (CForceSceneNode* force : forces) {
        const char* name = force->getEmitterName();
        if (name != nullptr && uid[0] != '\0' && std::strcmp(name, uid) == 0 &&
            linkForceToEmitter(force, this)) {
            ++linked;
        }
    }
    return linked;
}

void CParticleSystemEmitterSceneNode::addForceEntry(CForceSceneNode* force) {
    forces_.push_back(force);
}

void CParticleSystemEmitterSceneNode::removeForceEntry(uint32_t i) {
    if (i < forces_.size()) {
        forces_.erase(forces_.begin() + i);
    }
}

// ---- forces

CForceSceneNode::CForceSceneNode(const CColladaDatabase& database, const uint8_t* record,
                                 E_FORCE_KIND kind)
    : CSceneNode(database, nullptr), forceRecord_(record), kind_(kind) {
    if (record != nullptr) {
        std::memcpy(&strength_, record + kForceRecordStrength, sizeof strength_);
        const char* emitter = database_.getText(record + kForceRecordEmitter);
        if (emitter != nullptr) {
            emitterName_ = emitter[0] == '#' ? emitter + 1 : emitter;
        }
        setName(getUID());
        setLocalSpace(record[kForceRecordLocal]);
    }
}

CForceSceneNode::~CForceSceneNode() {
    unlinkForce(this);
}

const char* CForceSceneNode::getUID() const {
    return particleText(database_, forceRecord_);
}

void* CForceSceneNode::getObjectOfType(core::STypeId id) {
    return id == forceTypeId() ? static_cast<void*>(this) : CSceneNode::getObjectOfType(id);
}

CForceSceneNode* CForceSceneNode::from(scene::ISceneNode* node) {
    return node != nullptr ? static_cast<CForceSceneNode*>(node->getObjectOfType(forceTypeId()))
                           : nullptr;
}

void CForceSceneNode::attachToEmitter(CParticleSystemEmitterSceneNode* emitter) {
    if (emitter != nullptr) {
        emitter->addForceEntry(this);
    }
}

void CForceSceneNode::setLocalSpace(uint8_t local) {
    local_ = local;
    sourceIsRelative_ = local != 0;
}

core::matrix4 CForceSceneNode::getSourceTransformation() const {
    ISceneNode* parent = getParent();
    if (parent == nullptr) {
        return core::matrix4();
    }
    return sourceIsRelative_ ? parent->getRelativeMatrix() : parent->getAbsoluteMatrix();
}

}  // namespace vertix::collada
