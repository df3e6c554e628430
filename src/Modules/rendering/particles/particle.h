// The record of one live particle and the part of a particle-system node that
// the particle code reads and writes: its emitter, affectors, tracks, billboard
// settings, layer texture coordinates and the camera data it caches each
// render. The scene node (CParticleSystemSceneNode) derives from
// CParticleSystemState, so a particle's owner, the orbit affector's pivot and
// the vertex builder all reach the node through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "particle_affectors.h"
#include "particle_emitters.h"
#include "particle_tracks.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {
class ISceneNode;
}

// One live particle, kept by value in its node's pool. The fields every
// frame's update reads and writes come first and fill the record's first
// cache line (the record is aligned to one); those the vertex build and the
// rarer tracks read follow, and what only the birth sets comes last, so that
// an update of many particles streams two lines of each instead of all four.
struct alignas(64) SParticle {
    vertix::core::vector3df position;
    vertix::core::vector3df previousPosition;
    // Units per millisecond.
    vertix::core::vector3df velocity;
    // Seconds.
    float age = 0.0f;
    float lifetime = 0.0f;
    uint8_t color[4] = {};
    CParticleSystemState* owner = nullptr;
    uint8_t startColor[4] = {};
    // Radians and radians per second, written by a spin affector.
    float spinAngle = 0.0f;
    float spinSpeed = 0.0f;
    float followFactor = 0.0f;
    int32_t kind = 1;
    bool alive = false;
    // The particle's own scene for billboard kind 6.
    vertix::Ref<vertix::scene::ISceneNode> mesh;
    vertix::core::vector2df size;
    vertix::core::vector2df startSize;
    float startAngle = 0.0f;
    int32_t layer = 0;
    vertix::core::vector3df startVelocity;
    // Degrees per 1000 s, written by an orbit affector.
    vertix::core::vector3df orbitSpeed;
    // Node-space system: the emitter position taken to world space at birth;
    // world-space system: the emitter position in node space.
    vertix::core::vector3df birthPosition;
    vertix::core::vector3df birthDirection;
    vertix::core::matrix4 birthRotation;
};

// The layer arrays hold this many layers.
constexpr int32_t kParticleMaxLayers = 16;

// What the particle update and the vertex builder read of their node. The
// node keeps it filled; the defaults are the node's.
class CParticleSystemState {
public:
    CParticleSystemState();
    ~CParticleSystemState();
    CParticleSystemState(const CParticleSystemState&) = delete;
    CParticleSystemState& operator=(const CParticleSystemState&) = delete;

    // The node as a scene node: its absolute transformation, its parent's
    // scale and its scene manager (for mesh particles). Set by the node's
    // constructor; null in a state used alone (then the absolute
    // transformation is the identity and the parent's scale 1).
    vertix::scene::ISceneNode* sceneNode = nullptr;

    vertix::Ref<CParticleEmitter> emitter;
    std::vector<vertix::Ref<CParticleAffector>> affectors;
    std::unique_ptr<CColorKeyTrack> colorTrack;
    std::unique_ptr<CVector2KeyTrack> sizeTrack;
    std::unique_ptr<CVector3KeyTrack> velocityTrack;
    std::unique_ptr<CScalar3KeyTrack> followTrack;

    bool worldSpace = true;
    bool alignToMotion = true;
    bool scaleWithParent = false;
    // Quads grow from the particle's position instead of being centred on it.
    bool sizeAnchored = false;
    // 0-2 quads, 3-5 triangles, 6 one mesh per particle.
    int32_t billboardKind = 1;
    // Kinds 2 and 5: 0 about the node's X axis, 1 about Y, 2 about Z.
    int32_t billboardAxis = 1;
    // Kinds 0 and 3: degrees about X, Y and Z.
    float billboardAngles[3] = {0.0f, 0.0f, 0.0f};
    // Start velocity before spread; the axis a mesh particle turns about.
    vertix::core::vector3df direction{0.0f, 0.0f, 0.2f};
    std::string meshFileName;

    int32_t layerCount = 1;
    // Per layer three (u, v) pairs: a quad's vertices use (t2, t1), (t2, t3),
    // (t0, t3), (t0, t1); a triangle's the three pairs in order.
    float layerCoords[kParticleMaxLayers][6];

    bool spriteAnimated = false;
    uint8_t spriteColumns = 1;
    uint8_t spriteRows = 1;
    // One pass over all cells lasts spriteCycle + 1 ms.
    int32_t spriteCycle = 1;

    // Refreshed by each render.
    bool hasSpinAffector = false;
    vertix::core::vector3df cameraForward;
    float cameraView[16];
    float viewProjection[16];
    int32_t halfViewport[2] = {0, 0};

    // The node's absolute transformation (identity without a scene node).
    const vertix::core::matrix4& GetAbsoluteTransformation() const;
    // The parent's scale, (1, 1, 1) without a parent.
    vertix::core::vector3df GetParentScale() const;
    // Clip-space projection of a world point with the cached view-projection
    // and half viewport; false when w < 0.01.
    bool ProjectToScreen(const vertix::core::vector3df& point, vertix::core::vector2df& out) const;
    // Some affector has the spin kind.
    bool ComputeHasSpinAffector() const;
};
