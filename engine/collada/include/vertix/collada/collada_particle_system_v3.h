// Particle systems of the newer kind (node instances of kind 17): a named
// particle program from the kernel registry with parameter overrides stored in
// the scene file, drawn through a mesh with one dynamic buffer per bound
// material that the particle system refills every frame. The particles live
// in the shared block pool in groups of four, the program's unit of work:
// the node decides the births, the program initialises, advances, removes
// and writes them as quads.
//
// The program's four launches: initialisation runs on one buffer (the first
// new group), the update on two (a chunk's particles and a zeroed bit field
// in which the program marks each particle it removed, keeping the
// survivors at the front), vertex output on the mesh buffer's streams, and
// the lane copy masked (destination group, source group, destination lanes
// in bits 0-3 and source lanes in bits 4-7 of the mask).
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
#include "vertix/scene/mesh_scene_node.h"

namespace vertix::scene {
class IMesh;
}
namespace vertix::video {
class IBuffer;
class ITexture;
class IVideoDriver;
struct SPixelFormatDesc;
}  // namespace vertix::video

namespace vertix::collada {

class CRootSceneNode;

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

// Owned by the scene graph; the pool is shared by every such node.
class CParticleSystemV3SceneNode : public scene::CMeshSceneNode {
public:
    static constexpr uint32_t kMaxParticles = 10000;
    // Animation calls of all these nodes between two "Update time:" lines.
    static constexpr uint32_t kUpdateReportInterval = 5000;

    CParticleSystemV3SceneNode(opencl::IKernel* program, opencl::CBlockPool* pool,
                               scene::IMesh* mesh, int32_t id, const core::vector3df& position,
                               const core::quaternion& rotation, const core::vector3df& scale);

    opencl::IKernel* getProgram() const { return program_.get(); }
    opencl::CBlockPool* getPool() const { return pool_.get(); }
    uint32_t getChunkList() const { return chunkList_; }
    uint32_t getParticleCount() const { return particleCount_; }
    uint32_t getIndexedParticles() const { return indexedParticles_; }
    float getBirthCarry() const { return birthCarry_; }
    // The shared counter of animation calls.
    static uint32_t getUpdateCounter();
    static void setUpdateCounter(uint32_t value);

    // Updates, removes and gives birth (10 particles per unit of the step,
    // the step in milliseconds capped at 2).
    void advanceAnimation(float timeMs) override;
    // Grows the buffers, writes the indices and vertices, then draws through
    // the mesh node.
    void render(uint64_t data) override;
    // The program's "update.dt" parameter, or IKernel::kNoArgument.
    uint16_t getTimeStepParameter() const { return timeStep_; }
    // Takes over what the program's parameters point at.
    void keepResources(std::unique_ptr<SParticleProgramResources> resources) {
        resources_ = std::move(resources);
    }
    const SParticleProgramResources* getResources() const { return resources_.get(); }

    Ref<scene::ISceneNode> clone() override;
    void renderThroughDelegate(uint64_t) override {}
    void* getObjectOfType(core::STypeId id) override;
    static CParticleSystemV3SceneNode* from(scene::ISceneNode* node);

protected:
    ~CParticleSystemV3SceneNode() override;

private:
    void updateChunks();
    void giveBirth(uint32_t n);

    Ref<opencl::IKernel> program_;
    Ref<opencl::CBlockPool> pool_;
    uint32_t chunkList_ = 0;
    uint32_t particleCount_ = 0;
    uint32_t indexedParticles_ = 0;
    uint16_t timeStep_ = opencl::IKernel::kNoArgument;
    float birthCarry_ = 0.0f;
    Ref<video::IBuffer> vertexBuffer_;
    Ref<video::IBuffer> indexBuffer_;
    uint32_t vertexStride_ = 0;
    std::unique_ptr<SParticleProgramResources> resources_;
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
