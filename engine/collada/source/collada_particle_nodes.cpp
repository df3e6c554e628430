#include "vertix/collada/collada_particle_nodes.h"

#include <cstring>
#include <string>

#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/force_emitter_links.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/core/type_registry.h"
#include "vertix/io/attributes.h"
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

CForceSceneNode::CForceSceneNode(const CColladaDatabase& database, const uint8_t* record)
    : CSceneNode(database, nullptr), forceRecord_(record) {
    if (record != nullptr) {
        isAbsolute_ = record[kForceRecordAbsolute] != 0;
        const char* name = database_.getText(record + kForceRecordName);
        setName(name != nullptr ? name : "");
    }
    setIsAbsolute(isAbsolute_);
}

CForceSceneNode::~CForceSceneNode() {
    unlinkForce(this);
}

E_FORCE_KIND CForceSceneNode::getForceKind() const {
    return static_cast<E_FORCE_KIND>(forceRecord_ != nullptr ? forceRecord_[kForceRecordKind] : 0);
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

const core::aabbox3df& CForceSceneNode::getBoundingBox() const {
    return emptyBox_;
}

void CForceSceneNode::serializeAttributes(io::IAttributes* out,
                                          io::SAttributeReadWriteOptions*) const {
    if (out != nullptr) {
        out->addBool("isAbsolute", isAbsolute_, false);
    }
}

void CForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    if (in != nullptr) {
        isAbsolute_ = in->getBool("isAbsolute");
    }
}

void CForceSceneNode::setIsAbsolute(bool absolute) {
    isAbsolute_ = absolute;
    ISceneNode* parent = getParent();
    ISceneNode* source = parent != nullptr ? parent : this;
    transform_ = absolute ? &source->getRelativeMatrix() : &source->getAbsoluteMatrix();
}

}  // namespace vertix::collada
