// Particle systems of the newer kind (node instances of kind 17): a named
// particle program from the kernel registry with parameter overrides stored in
// the scene file, drawn through a mesh with one dynamic buffer per bound
// material that the particle system refills every frame.
//
// Layouts read (offsets in bytes; texts are 8-byte pointer fields, "rel" a
// self-relative s32):
//   instance data: +8 URL of a particle system ('#' and its id), +20 bound
//     material count, +24 rel to the 88-byte bound materials (+0 file name or
//     null, +8 material URL, +16 index in this file's material table).
//   particle system (48, table at root 0xF4): +0 id, +16 program record
//     (+8 URL of a program entry, +16 override count, +20 rel to the 32-byte
//     overrides: +0 parameter name, +16 value type code, +28 rel to the value).
//   program entry (24, table at root 0xEC): +0 id, +8 registry name.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vertix/collada/collada_database.h"
#include "vertix/opencl/kernel.h"
#include "vertix/scene/scene_node.h"

namespace vertix::scene {
class IMesh;
}
namespace vertix::video {
class ITexture;
class IVideoDriver;
struct SPixelFormatDesc;
}  // namespace vertix::video

namespace vertix::collada {

class CRootSceneNode;

inline constexpr uint32_t kTypeColladaParticleSystemV3 = scene::makeTypeCode('d', 'a', 'e', 'v');

// The texture a program parameter of type 59 or 60 receives (owned by the
// parameter).
struct SParticleTextureBinding {
    uint64_t handle = 0;
    video::ITexture* texture = nullptr;  // counted
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 0;
    uint32_t bitsPerPixel = 0;
    const video::SPixelFormatDesc* format = nullptr;
};

// What the program's parameters point at: the texture bindings of image
// overrides. Kept by the node the program is built for.
struct SParticleProgramResources {
    SParticleProgramResources() = default;
    SParticleProgramResources(const SParticleProgramResources&) = delete;
    SParticleProgramResources& operator=(const SParticleProgramResources&) = delete;
    ~SParticleProgramResources();
    std::vector<std::unique_ptr<SParticleTextureBinding>> textures;
};

// Program parameter types the record value types map to (the kernel's).
inline constexpr uint32_t kParticleParameterSampler = 58;
inline constexpr uint32_t kParticleParameterTexture = 59;
inline constexpr uint32_t kParticleParameterTextureCube = 60;
// The program parameter type for record value type `recordType`, or -1 when
// it has none (codes from 28 on, and 24/25 which take built values).
int32_t particleParameterType(uint32_t recordType);

class CParticleSystemV3SceneNode : public scene::ISceneNode {
public:
    CParticleSystemV3SceneNode(opencl::IKernel* program, opencl::CBlockPool* pool,
                               scene::IMesh* mesh, int32_t id, const core::vector3df& position,
                               const core::quaternion& rotation, const core::vector3df& scale);

    opencl::IKernel* getProgram() const { return program_.get(); }
    opencl::CBlockPool* getPool() const { return pool_.get(); }
    scene::IMesh* getMesh() const { return mesh_.get(); }
    // The program's "update.dt" parameter, or IKernel::kNoArgument.
    uint16_t getTimeStepParameter() const { return timeStep_; }
    // Takes over what the program's parameters point at.
    void keepResources(std::unique_ptr<SParticleProgramResources> resources) {
        resources_ = std::move(resources);
    }
    const SParticleProgramResources* getResources() const { return resources_.get(); }

    uint32_t getType() const override { return kTypeColladaParticleSystemV3; }
    const core::aabbox3df& getBoundingBox() const override;
    Ref<scene::ISceneNode> clone() override;
    void renderThroughDelegate(uint64_t) override {}
    void* getObjectOfType(core::STypeId id) override;
    static CParticleSystemV3SceneNode* from(scene::ISceneNode* node);

protected:
    ~CParticleSystemV3SceneNode() override;

private:
    Ref<opencl::IKernel> program_;
    Ref<opencl::CBlockPool> pool_;
    Ref<scene::IMesh> mesh_;
    uint16_t timeStep_ = opencl::IKernel::kNoArgument;
    std::unique_ptr<SParticleProgramResources> resources_;
    core::aabbox3df box_{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// The program a program record names, with the record's overrides applied;
// null when the URL names no program entry or the registry knows no program
// of that name. Overrides of undeclared names or other types are skipped, and
// so are image overrides without `resources` to keep their bindings in.
Ref<opencl::IKernel> constructParticleProgram(CColladaDatabase& db, video::IVideoDriver* driver,
                                              const uint8_t* programRecord,
                                              SParticleProgramResources* resources = nullptr);
// The node of a kind-17 instance; null without a particle system or program.
Ref<scene::ISceneNode> constructParticleSystemV3(CColladaDatabase& db, const uint8_t* instance,
                                                 video::IVideoDriver* driver, CRootSceneNode* root);

}  // namespace vertix::collada
