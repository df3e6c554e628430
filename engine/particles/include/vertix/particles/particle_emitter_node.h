// The scene-graph face of one particle system: the node a scene file's
// particle-system instance becomes. It builds its system from the file's
// emitter record, binds the file's animation channels and the instance's
// force nodes to it, steps it every frame and queues itself for drawing
// while it holds particles. The scene file's image stays loaded as long as
// the node lives (its database holds it); the node owns its system.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/playback_controller.h"
#include "vertix/video/material.h"

namespace vertix::particles {
class CParticleSystem;
class IParticleForce;
// Installs the creation of emitter nodes into the scene factory; the device
// calls it beside the animators' installation.
void installParticleNodes();
}  // namespace vertix::particles

namespace vertix::collada {

// The animation-channel suffixes an emitter binds, each with the parameter
// that receives the channel (the channel's target name is the emitter's UID
// followed by the suffix).
struct SEmitterTrackLink {
    const char* suffix;
    int32_t id;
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
inline constexpr size_t kEmitterTrackLinkCount = std::size(kEmitterTrackLinks);

class CParticleSystemEmitterSceneNode : public IParticleEmitterSceneNode {
public:
    // Registers the node with `root` (when given); `record` lies in
    // `database`'s table of particle systems, `forceNames` is the instance's
    // force-name list (or null).
    CParticleSystemEmitterSceneNode(const CColladaDatabase& database, const uint8_t* record,
                                    const uint8_t* forceNames, CRootSceneNode* root);

    // Builds the system: vertex format `format` (the mesh's mask when `mesh`
    // is given), every record setting, the trimming file resolved next to
    // the scene file through the driver's file system.
    void init(video::IVideoDriver* driver, uint32_t format, scene::IMesh* mesh);

    void setEmitterMaterial(video::CMaterial* material) override;
    void bindAnimationTracks(uint8_t noBufferObject, uint32_t usage, uint32_t kind,
                             uint8_t flag) override;
    void bindForces(CRootSceneNode* root) override;
    bool bindMeshSource(CRootSceneNode* root) override;
    void* getParameterPointer(int32_t id) override;

    // Scene-node operations.
    void advanceAnimation(float timeMs) override;
    // Queued for the transparent pass only while visible, active and holding
    // particles.
    bool registerItem(uint32_t item) override;
    // The same without the three tests.
    bool registerSceneNode(uint32_t item);
    void render(uint64_t data) override;
    void acceptVisitor(scene::ISceneNodeVisitor& visitor) override;
    const core::aabbox3df& getBoundingBox() const override;
    using ISceneNode::getWorldBoundingBox;
    const core::aabbox3df& getWorldBoundingBox() override;
    const char* getUID() const override;
    Ref<video::CMaterial> getMaterial(uint32_t index) override;
    uint32_t getMaterialCount() const override { return 1; }
    // Emitter nodes are not cloned.
    Ref<scene::ISceneNode> clone() override { return nullptr; }

    // The emitter as this library's node, or null (another implementation).
    static CParticleSystemEmitterSceneNode* fromEmitter(IParticleEmitterSceneNode* emitter);
    void* getObjectOfType(core::STypeId id) override;
    // Hands the system the force object of a newly linked force (taking it);
    // the link registry's removal of entry i destroys object i with it.
    void addForceObject(particles::IParticleForce* force);
    void removeForceEntry(uint32_t i) override;

    particles::CParticleSystem* getSystem() const { return system_; }
    const uint8_t* getRecord() const { return record_; }
    uint32_t getVertexFormat() const { return vertexFormat_; }
    scene::IMesh* getMesh() const { return mesh_.get(); }
    video::CMaterial* getEmitterMaterial() const { return material_.get(); }
    // The forces bindForces found, one per name that has any.
    const std::vector<CForceSceneNode*>& getForceNodes() const { return forceNodes_; }
    // The channel bound to parameter `id`, or null.
    const uint8_t* getBoundChannel(int32_t id) const;
    scene::IMesh* getMeshSource() const { return meshSource_.get(); }
    const char* getMeshSourceName() const { return meshSourceName_; }

protected:
    ~CParticleSystemEmitterSceneNode() override;

private:
    const uint8_t* record_;
    const uint8_t* forceNames_;
    CRootSceneNode* root_;
    particles::CParticleSystem* system_ = nullptr;
    Ref<video::CMaterial> material_;
    Ref<scene::IMesh> mesh_;
    uint32_t vertexFormat_ = 0;
    std::vector<CForceSceneNode*> forceNodes_;
    std::array<STrackView, kEmitterTrackLinkCount> tracks_{};
    Ref<scene::IMesh> meshSource_;
    // Keeps the system's emission clock alive.
    Ref<scene::IPlaybackController> emissionClock_;
    const char* meshSourceName_ = nullptr;
    // The boxes the bounding-box operations answer by reference.
    mutable core::aabbox3df localBox_;
    core::aabbox3df worldBox_;
};

}  // namespace vertix::collada
