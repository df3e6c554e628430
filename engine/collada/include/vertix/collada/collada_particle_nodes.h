// The particle nodes scene files place: emitters (instances of kind 9 over a
// 480-byte particle-emitter record) and the force fields acting on them
// (instances of kind 12 over a 24-byte force record). Only what building a
// scene needs is here: an emitter keeps its record, mesh, material,
// set-up values, animator and a block of 32-bit properties, and the ordered
// list of the forces linked to it (force_emitter_links.h); a force keeps its
// record, its kind and strength, the emitter it names and its space flag.
// Simulating and drawing particles belongs to the particle library.
#pragma once

#include <array>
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

inline constexpr uint32_t kTypeColladaEmitter = scene::makeTypeCode('d', 'a', 'e', 'p');
inline constexpr uint32_t kTypeColladaForce = scene::makeTypeCode('d', 'a', 'e', 'f');

// Fields of the 24-byte force record (pointer fields are 8 bytes).
inline constexpr uint32_t kForceRecordId = 0;       // pointer: id text
inline constexpr uint32_t kForceRecordEmitter = 8;  // pointer: '#' and an emitter id, or null
inline constexpr uint32_t kForceRecordKind = 16;    // u8: 0 gravity, 1 wind, 2 deflector, 3 vortex
inline constexpr uint32_t kForceRecordLocal = 17;   // u8: not 0 = acts in the parent's space
inline constexpr uint32_t kForceRecordStrength = 20;  // f32

enum E_FORCE_KIND : uint8_t {
    EFK_GRAVITY = 0,
    EFK_WIND = 1,
    EFK_DEFLECTOR = 2,
    EFK_VORTEX = 3,
};

// The number of 32-bit properties of an emitter's particle system.
inline constexpr uint32_t kEmitterPropertyCount = 96;

// Fields of the emitter record read here.
inline constexpr uint32_t kEmitterRecordShapeKind = 64;  // u32
inline constexpr uint32_t kEmitterRecordShapeData = 68;  // rel; kind 7: pointer to a node UID
// The shape that emits from a mesh node of the scene.
inline constexpr uint32_t kEmitterShapeMesh = 7;

// The animation channels an emitter's particle system follows: the channel
// whose target name is the emitter's UID followed by `suffix` drives the
// system's parameter `id`.
struct SEmitterTrackLink {
    const char* suffix;
    uint32_t id;
};
inline constexpr SEmitterTrackLink kEmitterTrackLinks[] = {
    {"_rate_value", 9},
    {"_particle_size_scale", 23},
    {"_particle_speed_scale", 58},
    {"_spin_scale", 66},
    {"_motion_random_scale", 85},
    {"_motion_random_change_time", 88},
    {"_motion_random_randomness", 91},
    {"_birth_rate_lod", 108},
    {"_size_lod", 109},
    {"_trimming_lod", 110},
    {"_uv", 25},
    {"_diffuse_color", 27},
    {"_particle_custom_vx_attribute", 34},
    {"_update_rate_lod", 107},
};
inline constexpr uint32_t kEmitterTrackLinkCount =
    sizeof(kEmitterTrackLinks) / sizeof(kEmitterTrackLinks[0]);

class CParticleSystemEmitterSceneNode : public CSceneNode {
public:
    // Registers the node with `root` (when given). `record` is a particle
    // emitter record of `database` (its id at 0), `instanceValue` the 8-byte
    // value the instance carries.
    CParticleSystemEmitterSceneNode(const CColladaDatabase& database, const uint8_t* record,
                                    uint64_t instanceValue, CRootSceneNode* root);

    const uint8_t* getRecord() const { return emitterRecord_; }
    uint64_t getInstanceValue() const { return instanceValue_; }
    // The record's id text, or "".
    const char* getUID() const override;
    uint32_t getType() const override { return kTypeColladaEmitter; }
    void* getObjectOfType(core::STypeId id) override;
    static CParticleSystemEmitterSceneNode* from(scene::ISceneNode* node);

    // Geometry: keeps `mesh`; the vertex format is the word of the mesh's
    // first buffer when it has one, else `formatWord`.
    void setGeometry(video::IVideoDriver* driver, uint32_t formatWord, scene::IMesh* mesh);
    scene::IMesh* getMesh() const { return mesh_.get(); }
    uint32_t getVertexFormat() const { return vertexFormat_; }
    // The last set-up: links the named parameters (linkNamedParameters),
    // keeps the sharing flag and buffer parameters; true once set up.
    void setup(bool sharesProcessBuffer, const SBufferCreationParams& params);
    // For every entry of kEmitterTrackLinks, the first animation channel of
    // the file whose first target is named UID + suffix (exactly); an entry
    // without one keeps what it had. Answers the number linked.
    uint32_t linkNamedParameters();
    // The channel record linked to parameter `id`, or null.
    const uint8_t* getLinkedChannel(uint32_t id) const;

    // The record's emitter-shape kind and, for the mesh shape, the UID of
    // the node it emits from ("" when absent or outside the file).
    uint32_t getShapeKind() const;
    const char* getShapeSourceName() const;
    // The mesh the shape emits from and the name it was found by.
    void setMeshSource(scene::IMesh* mesh, const char* name);
    scene::IMesh* getMeshSource() const { return meshSource_.get(); }
    const char* getMeshSourceName() const { return meshSourceName_; }
    // For the mesh shape: finds the source node in `root`'s subtree and
    // takes its mesh (see the definition). False when none is found.
    bool bindMeshSource(CRootSceneNode* root);
    bool isSetUp() const { return setUp_; }
    bool sharesProcessBuffer() const { return sharesProcessBuffer_; }
    const SBufferCreationParams& getBufferParams() const { return bufferParams_; }

    void setEmitterMaterial(video::CMaterial* material);
    video::CMaterial* getEmitterMaterial() const { return material_.get(); }
    // The emitter-animator link (a counted reference).
    void setAnimator(scene::ISceneNodeAnimator* animator);
    scene::ISceneNodeAnimator* getAnimator() const { return animator_.get(); }
    // Address of property `k`; null from kEmitterPropertyCount on.
    uint32_t* getProperty(uint32_t k);

    // Links every force node of `root`'s subtree that names this emitter.
    // Answers the number of new links.
    uint32_t bindToRoot(CRootSceneNode* root);

    // The forces acting on this emitter, in link order (a copy, taken under
    // the registry's lock).
    std::vector<CForceSceneNode*> getForces() const;
    // Called by the link registry with its lock held.
    void addForceEntry(CForceSceneNode* force);
    void removeForceEntry(uint32_t i);

protected:
    ~CParticleSystemEmitterSceneNode() override;

private:
    const uint8_t* emitterRecord_;
    uint64_t instanceValue_;
    Ref<scene::IMesh> mesh_;
    uint32_t vertexFormat_ = 0;
    bool setUp_ = false;
    bool sharesProcessBuffer_ = false;
    SBufferCreationParams bufferParams_;
    Ref<video::CMaterial> material_;
    Ref<scene::ISceneNodeAnimator> animator_;
    std::array<uint32_t, kEmitterPropertyCount> properties_{};
    std::array<const uint8_t*, kEmitterTrackLinkCount> linkedChannels_{};
    Ref<scene::IMesh> meshSource_;
    const char* meshSourceName_ = nullptr;
    std::vector<CForceSceneNode*> forces_;
};

class CForceSceneNode : public CSceneNode {
public:
    // `record` is a force record of `database` the caller found in its table.
    CForceSceneNode(const CColladaDatabase& database, const uint8_t* record, E_FORCE_KIND kind);

    const uint8_t* getRecord() const { return forceRecord_; }
    E_FORCE_KIND getForceKind() const { return kind_; }
    float getStrength() const { return strength_; }
    // The id of the emitter the record names (without its '#'), or null.
    const char* getEmitterName() const { return emitterName_; }
    const char* getUID() const override;
    uint32_t getType() const override { return kTypeColladaForce; }
    void* getObjectOfType(core::STypeId id) override;
    static CForceSceneNode* from(scene::ISceneNode* node);

    // Adds this force to `emitter`'s force list (the link registry calls it).
    virtual void attachToEmitter(CParticleSystemEmitterSceneNode* emitter);
    // Stores the flag; a local force takes its frame from the parent's
    // relative transformation, any other from the parent's absolute one.
    void setLocalSpace(uint8_t local);
    uint8_t getLocalSpace() const { return local_; }
    // The frame the force acts in; identity without a parent.
    core::matrix4 getSourceTransformation() const;

protected:
    ~CForceSceneNode() override;

private:
    const uint8_t* forceRecord_;
    E_FORCE_KIND kind_;
    float strength_ = 0.0f;
    const char* emitterName_ = nullptr;
    uint8_t local_ = 0;
    bool sourceIsRelative_ = false;
};

class CGravityForceSceneNode : public CForceSceneNode {
public:
    CGravityForceSceneNode(const CColladaDatabase& database, const uint8_t* record)
        : CForceSceneNode(database, record, EFK_GRAVITY) {}
};
class CWindForceSceneNode : public CForceSceneNode {
public:
    CWindForceSceneNode(const CColladaDatabase& database, const uint8_t* record)
        : CForceSceneNode(database, record, EFK_WIND) {}
};
class CDeflectorForceSceneNode : public CForceSceneNode {
public:
    CDeflectorForceSceneNode(const CColladaDatabase& database, const uint8_t* record)
        : CForceSceneNode(database, record, EFK_DEFLECTOR) {}
};
class CVortexForceSceneNode : public CForceSceneNode {
public:
    CVortexForceSceneNode(const CColladaDatabase& database, const uint8_t* record)
        : CForceSceneNode(database, record, EFK_VORTEX) {}
};

}  // namespace vertix::collada
