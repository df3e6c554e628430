// The force fields of scene files as nodes of the particle library: each
// kind keeps its parameters in the layout its force object reads (the
// transformation it acts in first), carries the values no force reads, and
// gives every emitter it is linked to one force object of its kind.
#pragma once

#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/particles/particle_force.h"

namespace vertix::particles {
// Installs the creation of force nodes into the scene factory (with the
// emitter nodes, installParticleNodes does it).
void installForceNodes();
}  // namespace vertix::particles

namespace vertix::collada {

class CGravityForceSceneNode : public CForceSceneNode {
public:
    CGravityForceSceneNode(const CColladaDatabase& database, const uint8_t* record);
    void attachToEmitter(IParticleEmitterSceneNode* emitter) override;
    void setIsAbsolute(bool absolute) override;
    void* getObjectOfType(core::STypeId id) override;
    const particles::SGravityForceData& getData() const { return data_; }

private:
    particles::SGravityForceData data_{};
};

class CWindForceSceneNode : public CForceSceneNode {
public:
    CWindForceSceneNode(const CColladaDatabase& database, const uint8_t* record);
    void attachToEmitter(IParticleEmitterSceneNode* emitter) override;
    void setIsAbsolute(bool absolute) override;
    void* getObjectOfType(core::STypeId id) override;
    const particles::SWindForceData& getData() const { return data_; }
    float getSpare() const { return spare_; }

private:
    particles::SWindForceData data_{};
    float spare_ = 0.0f;
};

class CDeflectorForceSceneNode : public CForceSceneNode {
public:
    CDeflectorForceSceneNode(const CColladaDatabase& database, const uint8_t* record);
    void attachToEmitter(IParticleEmitterSceneNode* emitter) override;
    void setIsAbsolute(bool absolute) override;
    void* getObjectOfType(core::STypeId id) override;
    const particles::SDeflectorForceData& getData() const { return data_; }

private:
    particles::SDeflectorForceData data_{};
};

class CVortexForceSceneNode : public CForceSceneNode {
public:
    CVortexForceSceneNode(const CColladaDatabase& database, const uint8_t* record);
    void attachToEmitter(IParticleEmitterSceneNode* emitter) override;
    void setIsAbsolute(bool absolute) override;
    void* getObjectOfType(core::STypeId id) override;
    const particles::SVortexForceData& getData() const { return data_; }
    // The file values at 4, 8, 24, 28, 40 and 44 and the flag at 50.
    const float* getSpares() const { return spares_; }
    bool getSpareFlag() const { return spareFlag_; }

private:
    particles::SVortexForceData data_{};
    float spares_[6] = {};
    bool spareFlag_ = false;
};

}  // namespace vertix::collada
