// The particle nodes scene files place: emitters (instances of kind 9 over a
// 480-byte particle-emitter record) and the force fields acting on them
// (instances of kind 12 over a 24-byte force record). Emitter nodes are the
// particle library's (it installs their creation into the factory); what
// building a scene asks of them is the base here. A force keeps its record,
// its kind and strength, the emitter it names and its space flag, and the
// force-emitter links (force_emitter_links.h) keep which acts on which.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/collada/collada_geometry.h"
#include "vertix/collada/collada_scene_node.h"

namespace vertix::scene {
class IMesh;
class ISceneNodeAnimator;
}  // namespace vertix::scene
namespace vertix::video {
class CMaterial;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::collada {

class CRootSceneNode;
class CForceSceneNode;

inline constexpr uint32_t kTypeColladaForce = scene::makeTypeCode('d', 'a', 'e', 'f');

// Fields of the 24-byte force-field record (pointer fields are 8 bytes).
inline constexpr uint32_t kForceRecordId = 0;     // pointer: UID text
inline constexpr uint32_t kForceRecordName = 8;   // pointer: name text
inline constexpr uint32_t kForceRecordKind = 16;  // u8: 0 gravity, 1 wind, 2 deflector, 3 vortex
inline constexpr uint32_t kForceRecordAbsolute = 17;    // u8: not 0 = the parent's own frame
inline constexpr uint32_t kForceRecordParameters = 20;  // rel: the kind's parameter block

enum E_FORCE_KIND : uint8_t {
    EFK_GRAVITY = 0,
    EFK_WIND = 1,
    EFK_DEFLECTOR = 2,
    EFK_VORTEX = 3,
};

// The emitter-shape kind that emits from a mesh node of the scene.
inline constexpr uint32_t kEmitterShapeMesh = 7;
// Where a particle-system instance keeps its force-name list: a 32-bit count
// and a rel to that many pointers to "#" and a node UID.
inline constexpr uint32_t kEmitterInstanceForceNames = 32;

// A particle emitter node as scene construction, the scene root, the force
// links and the animation targets see it: its type code is "daeg" (the
// culler hands it to the culling visitor without descending). The particle
// library's CParticleSystemEmitterSceneNode implements it. The forces linked
// to it are kept here, in link order, under the link registry's lock.
class IParticleEmitterSceneNode : public CSceneNode {
public:
    explicit IParticleEmitterSceneNode(const CColladaDatabase& database);

    uint32_t getType() const override { return scene::kTypeParticleGroup; }
    void* getObjectOfType(core::STypeId id) override;
    // The node as an emitter node, or null.
    static IParticleEmitterSceneNode* from(scene::ISceneNode* node);
    // The registry id every emitter node answers to
    // ("collada::CParticleSystemEmitterSceneNode").
    static core::STypeId typeId();

    // The instance's material, bound by scene construction.
    virtual void setEmitterMaterial(video::CMaterial* material) = 0;
    // Binds the file's animation channels and the factory's buffer values
    // (no buffer object, then usage, kind and flag) and resets the system.
    virtual void bindAnimationTracks(uint8_t noBufferObject, uint32_t usage, uint32_t kind,
                                     uint8_t flag) = 0;
    // Finds the force nodes the instance names in `root`'s subtree and links
    // them; run once the whole scene exists.
    virtual void bindForces(CRootSceneNode* root) = 0;
    // For the mesh shape: takes the mesh of the node the shape names. False
    // when the shape is another or no such node exists.
    virtual bool bindMeshSource(CRootSceneNode* root) = 0;
    // The address of particle parameter `id` of the node's system, or null.
    virtual void* getParameterPointer(int32_t id) = 0;

    // The animator an emitter-link channel names (a counted reference).
    void setAnimator(scene::ISceneNodeAnimator* animator);
    scene::ISceneNodeAnimator* getAnimator() const { return animator_.get(); }

    // The forces acting on this emitter, in link order (a copy, taken under
    // the registry's lock).
    std::vector<CForceSceneNode*> getForces() const;
    // Called by the link registry with its lock held.
    virtual void addForceEntry(CForceSceneNode* force);
    virtual void removeForceEntry(uint32_t i);

protected:
    ~IParticleEmitterSceneNode() override;

private:
    Ref<scene::ISceneNodeAnimator> animator_;
    std::vector<CForceSceneNode*> forces_;
};

// A force field of a scene file: a child of the node that carries the
// field's transformation. It draws nothing; an emitter it is linked to gets
// one force object of its kind (the particle library's force nodes make
// them), which reads the field's parameters and transformation every step.
class CForceSceneNode : public CSceneNode {
public:
    // `record` is a force-field record of `database` the caller found in its
    // table; the node takes its UID, name and isAbsolute from it.
    CForceSceneNode(const CColladaDatabase& database, const uint8_t* record);

    const uint8_t* getRecord() const { return forceRecord_; }
    E_FORCE_KIND getForceKind() const;
    // The record's UID text, or "".
    const char* getUID() const override;
    uint32_t getType() const override { return kTypeColladaForce; }
    void* getObjectOfType(core::STypeId id) override;
    static CForceSceneNode* from(scene::ISceneNode* node);
    // The empty box: a field has no extent to draw.
    const core::aabbox3df& getBoundingBox() const override;
    // Force nodes are not cloned.
    Ref<scene::ISceneNode> clone() override { return nullptr; }
    // Only "isAbsolute" is written and read.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // Adds this field's force object to `emitter`'s system (the link
    // registry calls it, once per pair).
    virtual void attachToEmitter(IParticleEmitterSceneNode* emitter) = 0;
    // Stores the flag and selects the transformation the field acts in: the
    // parent's own (relative) one when set, its absolute one when clear;
    // without a parent, the node's own.
    virtual void setIsAbsolute(bool absolute);
    bool getIsAbsolute() const { return isAbsolute_; }
    // The selected transformation, read anew at every step.
    const core::matrix4* getTransformation() const { return transform_; }

protected:
    ~CForceSceneNode() override;

private:
    const uint8_t* forceRecord_;
    bool isAbsolute_ = false;
    const core::matrix4* transform_ = nullptr;
    core::aabbox3df emptyBox_;
};

}  // namespace vertix::collada
