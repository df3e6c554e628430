// The ribbon renderer: joins the live particles, in list order, into one
// strip of two vertices a particle, each pair on either side of the
// particle's position, consecutive pairs making a segment. The strip's side
// faces the camera or follows a fixed axis; its width follows the sizes.
#pragma once

#include "vertix/particles/particle_renderer.h"

namespace vertix::particles {

class CParticleRibbonRenderer : public IParticleRenderer {
public:
    CParticleRibbonRenderer();
    ~CParticleRibbonRenderer() override;

    SharedParticleIndices setup(CParticleSystem& system) override;
    // Answers the segments written: the pairs written minus one, 0 below two.
    int32_t fill(CParticleSystem& system, const SParticleVertexTarget& target,
                 uint32_t firstVertex) override;
    uint32_t getVerticesPerParticle() const override { return 2; }
    uint32_t getIndicesPerParticle() const override { return 6; }
    int32_t getIndexKind() const override { return 12; }

private:
    CParticleSystem* system_ = nullptr;
    SharedParticleIndices indices_;
};

}  // namespace vertix::particles
