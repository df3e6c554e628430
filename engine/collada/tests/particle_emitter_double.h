// An emitter node and a force node that record what scene construction asks
// of them, for the scene library's tests (the real nodes are the particle
// library's). While a CEmitterDoubles object lives, the factory builds these
// for particle-system and force instances.
#pragma once

#include <cstdint>

#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/video/material.h"

namespace vertix::collada::test {

// Each override stores its arguments or bumps a counter in a public field, so a test can build a
// scene and then read what was asked. The two byte pointers are kept as given, not copied, so the
// bytes they point at must outlive any read through this node.
class CEmitterDouble : public IParticleEmitterSceneNode {
public:
    CEmitterDouble(const CColladaDatabase& database, const uint8_t* record,
                   const uint8_t* forceNames, CRootSceneNode* root)
        : IParticleEmitterSceneNode(database), record_(record), forceNames_(forceNames) {
        // A null root is allowed and leaves the emitter unregistered. By this point record_ is
        // set, so getUID already answers if it is called during registration.
        if (root != nullptr) {
            root->registerEmitter(this);
        }
    }

    const char* getUID() const override {
        // A null record and a record without text both give "", so the result can be compared as a
        // string without a null check.
        const char* text = record_ != nullptr ? database_.getText(record_) : nullptr;
        return text != nullptr ? text : "";
    }
    void setEmitterMaterial(video::CMaterial* material) override {
        material_ = Ref<video::CMaterial>(material);
        // Counted apart from material_, which keeps the last material alone: binding the same one
        // twice still shows as 2.
        ++materialsBound;
    }
    void bindAnimationTracks(uint8_t noBufferObject, uint32_t usage, uint32_t kind,
                             uint8_t flag) override {
        ++trackBindings;
        // A later call overwrites these four values, so they describe the last binding, while
        // trackBindings tells how many there were.
        buffers[0] = noBufferObject;
        buffers[1] = usage;
        buffers[2] = kind;
        buffers[3] = flag;
    }
    void bindForces(CRootSceneNode* root) override {
        (void)root;
        ++forceBindings;
    }
    bool bindMeshSource(CRootSceneNode* root) override {
        (void)root;
        ++meshBindings;
        // The answer is false on every call, so the caller is told that no mesh source was bound.
        return false;
    }
    void* getParameterPointer(int32_t id) override {
        // Ids 0 to 127 map to the slot of that number; -1 and 128 give null. The pointer leads
        // into this object and dies with it.
        return id >= 0 && id < 128 ? &parameters[id] : nullptr;
    }

    const uint8_t* getRecord() const { return record_; }
    const uint8_t* getForceNames() const { return forceNames_; }
    video::CMaterial* getEmitterMaterial() const { return material_.get(); }

    int trackBindings = 0;
    int forceBindings = 0;
    int meshBindings = 0;
    int materialsBound = 0;
    uint32_t buffers[4] = {};
    uint32_t parameters[128] = {};

private:
    const uint8_t* record_;
    const uint8_t* forceNames_;
    Ref<video::CMaterial> material_;
};

// A force field that only records its links.
class CForceDouble : public CForceSceneNode {
public:
    CForceDouble(const CColladaDatabase& database, const uint8_t* record)
        : CForceSceneNode(database, record) {}
    void attachToEmitter(IParticleEmitterSceneNode* emitter) override {
        // The emitter is used unchecked and must not be null.
        emitter->addForceEntry(this);
    }
};

inline Ref<scene::ISceneNode> createForceDouble(CColladaDatabase& db, const uint8_t* record) {
    // Kinds 0 to 3 make a node and kind 4 or above gives null. The record is read at once, so it
    // must not be null.
    return record[kForceRecordKind] < 4 ? Ref<scene::ISceneNode>(new CForceDouble(db, record))
                                        : nullptr;
}

inline Ref<scene::ISceneNode> createEmitterDouble(CColladaDatabase& db, video::IVideoDriver*,
                                                  const uint8_t* record, const uint8_t* forceNames,
                                                  CRootSceneNode* root) {
    return Ref<scene::ISceneNode>(new CEmitterDouble(db, record, forceNames, root));
}

// Installs the doubles for its lifetime and puts back what was installed.
class CEmitterDoubles {
public:
    // The initializer list reads the installed creators before the body replaces them; the other
    // way round, the doubles would be saved as their own predecessors.
    CEmitterDoubles()
        : previous_(CColladaFactory::getParticleEmitterCreator()),
          previousForces_(CColladaFactory::getForceNodeCreator()) {
        CColladaFactory::setParticleEmitterCreator(&createEmitterDouble);
        CColladaFactory::setForceNodeCreator(&createForceDouble);
    }
    // Nested objects must end in the reverse order of their creation, as block scope ensures, or
    // an outer one's creators would be put back too early.
    ~CEmitterDoubles() {
        CColladaFactory::setParticleEmitterCreator(previous_);
        CColladaFactory::setForceNodeCreator(previousForces_);
    }
    // A copy would put the saved creators back a second time, possibly over ones installed since.
    CEmitterDoubles(const CEmitterDoubles&) = delete;
    CEmitterDoubles& operator=(const CEmitterDoubles&) = delete;

private:
    CColladaFactory::ParticleEmitterCreator previous_;
    CColladaFactory::ForceNodeCreator previousForces_;
};

}  // namespace vertix::collada::test
