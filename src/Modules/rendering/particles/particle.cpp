/*
 * Sets a particle system's starting state and answers, from its scene node and cached camera data,
 * where its particles stand and fall on screen.
 */
#include "particle.h"

#include "vertix/scene/scene_node.h"

namespace {

// Outlives every call, since GetAbsoluteTransformation returns a reference to it.
const vertix::core::matrix4 kParticleIdentity;

}  // namespace

CParticleSystemState::CParticleSystemState() {
    for (float* layer : layerCoords) {
        const float defaults[6] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
        // The first two pairs span the whole texture, so a quad's corners become (1, 0), (1, 1),
        // (0, 1), (0, 0).
        for (int i = 0; i < 6; ++i) {
            layer[i] = defaults[i];
        }
    }
    const vertix::core::matrix4 identity;
    for (int i = 0; i < 16; ++i) {
        cameraView[i] = identity[i];
        viewProjection[i] = identity[i];
    }
}

CParticleSystemState::~CParticleSystemState() = default;

const vertix::core::matrix4& CParticleSystemState::GetAbsoluteTransformation() const {
    return sceneNode != nullptr ? sceneNode->getAbsoluteMatrix() : kParticleIdentity;
}

vertix::core::vector3df CParticleSystemState::GetParentScale() const {
    if (sceneNode == nullptr || sceneNode->getParent() == nullptr) {
        return {1.0f, 1.0f, 1.0f};
    }
    return sceneNode->getParent()->getScale();
}

bool CParticleSystemState::ProjectToScreen(const vertix::core::vector3df& p,
                                           vertix::core::vector2df& out) const {
    const float* m = viewProjection;
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // Drops points behind or almost level with the camera before the divisions by w.
    if (w < 0.01f) {
        return false;
    }
    const float hw = static_cast<float>(halfViewport[0]);
    const float hh = static_cast<float>(halfViewport[1]);
    out.x = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w * hw + hw;
    // Negated so that y grows downward: with hh = 32, a clip ratio of 0.5 gives 16.
    out.y = -(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w * hh + hh;
    return true;
}

bool CParticleSystemState::ComputeHasSpinAffector() const {
    for (const vertix::Ref<CParticleAffector>& affector : affectors) {
        // The enabled flag is not consulted, so a disabled spin affector counts too.
        if (affector != nullptr && affector->GetType() == EPAT_SPIN) {
            return true;
        }
    }
    return false;
}
