// The mesh-instance renderer: every particle drawn as a copy of one mesh
// buffer, scaled by its size against the mesh's extents, turned about its
// axis by its angle and placed at its position. The mesh's vertices are read
// once, when the renderer is made; the index data (one copy of the mesh's
// indices a particle) are the system's own.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/particles/particle_renderer.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {
class CMeshBuffer;
}

namespace vertix::particles {

class CParticleMeshRenderer : public IParticleRenderer {
public:
    // Reads positions (float, at least three), normals and the first
    // texture coordinates (when present as floats) and the 16-bit indices of
    // `buffer`; whatever lies outside its buffers is not read.
    explicit CParticleMeshRenderer(const scene::CMeshBuffer* buffer);

    SharedParticleIndices setup(CParticleSystem& system) override;
    int32_t fill(CParticleSystem& system, const SParticleVertexTarget& target,
                 uint32_t firstVertex) override;
    uint32_t getVerticesPerParticle() const override { return meshVertexCount_; }
    uint32_t getIndicesPerParticle() const override { return meshIndexCount_; }
    int32_t getIndexKind() const override { return 14; }

    bool hasNormals() const { return !normals_.empty(); }
    // The copies the index data hold: the particle budget, at most as many as
    // fit 65536 vertices.
    uint32_t getCopies() const { return copies_; }

private:
    uint32_t meshVertexCount_ = 0;
    uint32_t meshIndexCount_ = 0;
    std::vector<float> positions_, normals_, texcoords_;
    std::vector<uint16_t> meshIndices_;
    uint32_t copies_ = 0;
};

}  // namespace vertix::particles
