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

core::STypeId forceTypeId() {
    static const core::STypeId id = core::registerTypeName("collada::CForceSceneNode");
    return id;
}

}  // namespace

// ---- emitter

core::STypeId IParticleEmitterSceneNode::typeId() {
    static const core::STypeId id =
        core::registerTypeName("collada::CParticleSystemEmitterSceneNode");
    return id;
}

IParticleEmitterSceneNode::IParticleEmitterSceneNode(const CColladaDatabase& database)
    : CSceneNode(database, nullptr) {}

IParticleEmitterSceneNode::~IParticleEmitterSceneNode() {
    unlinkEmitter(this);
}

void* IParticleEmitterSceneNode::getObjectOfType(core::STypeId id) {
    return id == typeId() ? static_cast<void*>(this) : CSceneNode::getObjectOfType(id);
}

IParticleEmitterSceneNode* IParticleEmitterSceneNode::from(scene::ISceneNode* node) {
    return node != nullptr
               ? static_cast<IParticleEmitterSceneNode*>(node->getObjectOfType(typeId()))
               : nullptr;
}

void IParticleEmitterSceneNode::setAnimator(scene::ISceneNodeAnimator* animator) {
    animator_ = Ref<scene::ISceneNodeAnimator>(animator);
}

void IParticleEmitterSceneNode::addForceEntry(CForceSceneNode* force) {
    forces_.push_back(force);
}

void IParticleEmitterSceneNode::removeForceEntry(uint32_t i) {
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

void CForceSceneNode::attachToEmitter(IParticleEmitterSceneNode* emitter) {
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
