/*
 * Turns the force records of a COLLADA image into scene nodes and links those nodes to particle
 * emitters. The creator callback picks a node class by the record's kind byte, and the node's
 * constructor copies the parameter block into data_. attachToEmitter() later builds a force object
 * that reads its settings through a pointer to that same data_, so a change to the node reaches
 * running forces without a copy, and the node has to outlive them. data_.transform points at the
 * node's matrix and is fetched again whenever setIsAbsolute() runs.
 */
#include "vertix/particles/particle_force_nodes.h"

#include <cstring>

#include "vertix/collada/collada_factory.h"
#include "vertix/core/type_registry.h"
#include "vertix/particles/particle_emitter_node.h"

namespace vertix::collada {

namespace {

// The kind's parameter block, or null when the record has none inside the
// image (the node then keeps zeros).
const uint8_t* parameterBlock(const CColladaDatabase& db, const uint8_t* record, uint32_t size) {
    // The full size is resolved in one call, so a block that runs past the image counts as missing
    // as a whole and no field is read from it.
    return record != nullptr ? db.resolve(record + kForceRecordParameters, size) : nullptr;
}

// A null block reads as zero, which lets the constructors read field by field without a test of
// their own. memcpy is used because nothing here promises that a block in the image is aligned for
// a float.
float blockFloat(const uint8_t* block, uint32_t offset) {
    float value = 0.0f;
    if (block != nullptr) {
        std::memcpy(&value, block + offset, 4);
    }
    return value;
}

int32_t blockInt(const uint8_t* block, uint32_t offset) {
    int32_t value = 0;
    if (block != nullptr) {
        std::memcpy(&value, block + offset, 4);
    }
    return value;
}

// One force object per link: the emitter's list entry and, for the particle
// library's emitters, the object in its system.
void attach(CForceSceneNode* force, IParticleEmitterSceneNode* emitter,
            particles::IParticleForce* object) {
    // The object belongs to this function from the call on: each path either hands it to the
    // particle system's node or deletes it, so callers can pass a fresh allocation and forget it.
    if (emitter == nullptr) {
        delete object;
        return;
    }
    // The node joins the emitter's list whatever class the emitter has; only the fate of the
    // simulation object depends on the conversion below.
    emitter->addForceEntry(force);
    if (CParticleSystemEmitterSceneNode* node =
            CParticleSystemEmitterSceneNode::fromEmitter(emitter)) {
        node->addForceObject(object);
    } else {
        delete object;
    }
}

// Declared without a general body, so a node class lacking its own specialisation fails to build
// instead of sharing an id. Each specialisation registers its name on the first call and keeps the
// id in a static.
template <class Node>
core::STypeId kindTypeId();
template <>
core::STypeId kindTypeId<CGravityForceSceneNode>() {
    static const core::STypeId id = core::registerTypeName("collada::CGravityForceSceneNode");
    return id;
}
template <>
core::STypeId kindTypeId<CWindForceSceneNode>() {
    static const core::STypeId id = core::registerTypeName("collada::CWindForceSceneNode");
    return id;
}
template <>
core::STypeId kindTypeId<CDeflectorForceSceneNode>() {
    static const core::STypeId id = core::registerTypeName("collada::CDeflectorForceSceneNode");
    return id;
}
template <>
core::STypeId kindTypeId<CVortexForceSceneNode>() {
    static const core::STypeId id = core::registerTypeName("collada::CVortexForceSceneNode");
    return id;
}

// Kinds outside 0 to 3 give a null reference, which the caller has to expect. The kind byte is
// read at once, so the record itself must not be null here.
Ref<scene::ISceneNode> createForceNode(CColladaDatabase& db, const uint8_t* record) {
    switch (record[kForceRecordKind]) {
        case 0:
            return Ref<scene::ISceneNode>(new CGravityForceSceneNode(db, record));
        case 1:
            return Ref<scene::ISceneNode>(new CWindForceSceneNode(db, record));
        case 2:
            return Ref<scene::ISceneNode>(new CDeflectorForceSceneNode(db, record));
        case 3:
            return Ref<scene::ISceneNode>(new CVortexForceSceneNode(db, record));
        default:
            return nullptr;
    }
}

}  // namespace

// ---- gravity

CGravityForceSceneNode::CGravityForceSceneNode(const CColladaDatabase& database,
                                               const uint8_t* record)
    : CForceSceneNode(database, record) {
    // A float at 0, a float at 4 and a 32-bit integer at 8 make up the 12 bytes requested; size
    // and offsets have to change together.
    const uint8_t* block = parameterBlock(database_, record, 12);
    data_.strength = blockFloat(block, 0);
    data_.decay = blockFloat(block, 4);
    data_.shape = blockInt(block, 8);
    // This looks like a no-op but is what fills data_.transform, because a virtual call made
    // during the base constructor cannot reach this class's override. The force reads the matrix
    // without a null test, so the pointer must be set before any attachToEmitter().
    setIsAbsolute(getIsAbsolute());
}

// The base takes the flag first, since the matrix getTransformation() returns afterwards is the
// one the force must follow. Only its address is kept, so new contents in the same matrix need no
// further call.
void CGravityForceSceneNode::setIsAbsolute(bool absolute) {
    CForceSceneNode::setIsAbsolute(absolute);
    data_.transform = getTransformation()->pointer();
}

// Every call makes another force object over the same data_, so several emitters can share one
// node's settings.
void CGravityForceSceneNode::attachToEmitter(IParticleEmitterSceneNode* emitter) {
    attach(this, emitter, new particles::CGravityForce(&data_));
}

// The void pointer is made from this exact class, so the caller must cast it back to the class the
// id belongs to.
void* CGravityForceSceneNode::getObjectOfType(core::STypeId id) {
    return id == kindTypeId<CGravityForceSceneNode>() ? static_cast<void*>(this)
                                                      : CForceSceneNode::getObjectOfType(id);
}

// ---- wind: the file puts the shape third, the force data last

CWindForceSceneNode::CWindForceSceneNode(const CColladaDatabase& database, const uint8_t* record)
    : CForceSceneNode(database, record) {
    const uint8_t* block = parameterBlock(database_, record, 24);
    data_.strength = blockFloat(block, 0);
    data_.decay = blockFloat(block, 4);
    data_.shape = blockInt(block, 8);
    data_.turbulence = blockFloat(block, 12);
    data_.turbulenceFrequency = blockFloat(block, 16);
    spare_ = blockFloat(block, 20);
    setIsAbsolute(getIsAbsolute());
}

void CWindForceSceneNode::setIsAbsolute(bool absolute) {
    CForceSceneNode::setIsAbsolute(absolute);
    data_.transform = getTransformation()->pointer();
}

void CWindForceSceneNode::attachToEmitter(IParticleEmitterSceneNode* emitter) {
    attach(this, emitter, new particles::CWindForce(&data_));
}

void* CWindForceSceneNode::getObjectOfType(core::STypeId id) {
    return id == kindTypeId<CWindForceSceneNode>() ? static_cast<void*>(this)
                                                   : CForceSceneNode::getObjectOfType(id);
}

// ---- deflector

CDeflectorForceSceneNode::CDeflectorForceSceneNode(const CColladaDatabase& database,
                                                   const uint8_t* record)
    : CForceSceneNode(database, record) {
    const uint8_t* block = parameterBlock(database_, record, 28);
    // The table's order is the file's order: entry i comes from byte 4 * i, so width, entry 5, is
    // read from byte 20. Moving an entry changes which value a field receives.
    float* values[] = {&data_.bounce,   &data_.bounceVariation, &data_.chaos,
                       &data_.friction, &data_.inheritVelocity, &data_.width,
                       &data_.length};
    for (uint32_t i = 0; i < 7; ++i) {
        *values[i] = blockFloat(block, 4 * i);
    }
    setIsAbsolute(getIsAbsolute());
}

void CDeflectorForceSceneNode::setIsAbsolute(bool absolute) {
    CForceSceneNode::setIsAbsolute(absolute);
    data_.transform = getTransformation()->pointer();
}

void CDeflectorForceSceneNode::attachToEmitter(IParticleEmitterSceneNode* emitter) {
    // The deflector's constructor copies sixteen floats from data_.transform right away, so the
    // matrix must already be valid here, not just at the first step.
    attach(this, emitter, new particles::CDeflectorForce(&data_));
}

void* CDeflectorForceSceneNode::getObjectOfType(core::STypeId id) {
    return id == kindTypeId<CDeflectorForceSceneNode>() ? static_cast<void*>(this)
                                                        : CForceSceneNode::getObjectOfType(id);
}

// ---- vortex

CVortexForceSceneNode::CVortexForceSceneNode(const CColladaDatabase& database,
                                             const uint8_t* record)
    : CForceSceneNode(database, record) {
    const uint8_t* block = parameterBlock(database_, record, 52);
    data_.axialDrop = blockFloat(block, 0);
    data_.damping = blockFloat(block, 12);
    data_.orbitalSpeed = blockFloat(block, 16);
    data_.orbitalRange = blockFloat(block, 20);
    data_.radialPull = blockFloat(block, 32);
    data_.radialRange = blockFloat(block, 36);
    // These are the offsets the named fields above leave over; together they cover the twelve
    // floats in bytes 0 to 47.
    const uint32_t spareOffsets[] = {4, 8, 24, 28, 40, 44};
    for (uint32_t i = 0; i < 6; ++i) {
        spares_[i] = blockFloat(block, spareOffsets[i]);
    }
    // Single bytes are indexed directly, without the null test in blockFloat(), so they need this
    // one. radialMode keeps its raw value, while the other two are reduced to set or not set.
    if (block != nullptr) {
        data_.radialMode = block[48];
        data_.reverse = block[49] != 0 ? 1 : 0;
        spareFlag_ = block[50] != 0;
    }
    setIsAbsolute(getIsAbsolute());
}

void CVortexForceSceneNode::setIsAbsolute(bool absolute) {
    CForceSceneNode::setIsAbsolute(absolute);
    data_.transform = getTransformation()->pointer();
}

void CVortexForceSceneNode::attachToEmitter(IParticleEmitterSceneNode* emitter) {
    attach(this, emitter, new particles::CVortexForce(&data_));
}

void* CVortexForceSceneNode::getObjectOfType(core::STypeId id) {
    return id == kindTypeId<CVortexForceSceneNode>() ? static_cast<void*>(this)
                                                     : CForceSceneNode::getObjectOfType(id);
}

}  // namespace vertix::collada

namespace vertix::particles {

// createForceNode() is private to this source, so this call is how the factory gets to know it; it
// has to run before force records are turned into nodes.
void installForceNodes() {
    collada::CColladaFactory::setForceNodeCreator(&collada::createForceNode);
}

}  // namespace vertix::particles
