/*
 * Turns a system's particle list into one camera-facing or axis-aligned strip: two vertices for
 * each particle that is kept, and one quad between neighbouring pairs. setup() binds the renderer
 * to a system and registers a shared index buffer built from the six-entry pattern, and fill()
 * writes the vertices that those indices join. The strip follows the order of the particle array,
 * so a change in that order changes its shape. Half-width vectors are cached in the particles
 * themselves and can be reused by later fills.
 */
#include "vertix/particles/particle_ribbon_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vertix/particles/particle_system.h"

namespace vertix::particles {

namespace {

// Vertices 0 and 1 are one particle's pair, 2 and 3 the next one's. The triangles 0-1-2 and 1-3-2
// share the edge 1-2 and wind the same way.
constexpr uint16_t kRibbonPattern[6] = {0, 1, 2, 1, 3, 2};

struct SRibbonVec {
    float x = 0, y = 0, z = 0;
    SRibbonVec operator+(const SRibbonVec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    SRibbonVec operator-(const SRibbonVec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    SRibbonVec operator*(float k) const { return {x * k, y * k, z * k}; }
};

SRibbonVec ribbonLoad(const float* v) {
    return {v[0], v[1], v[2]};
}

void ribbonStore(const SRibbonVec& v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

float ribbonDot(const SRibbonVec& a, const SRibbonVec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

SRibbonVec ribbonCross(const SRibbonVec& a, const SRibbonVec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero.
SRibbonVec ribbonNormalised(const SRibbonVec& v) {
    const float length = std::sqrt(ribbonDot(v, v));
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Column-major: m[0], m[1], m[2] is the image of the x axis. The translation in m[12] to m[14] is
// left out, so directions can go through here too.
SRibbonVec ribbonRotate(const float* m, const SRibbonVec& v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

}  // namespace

CParticleRibbonRenderer::CParticleRibbonRenderer() {
    indexPattern = kRibbonPattern;
}

CParticleRibbonRenderer::~CParticleRibbonRenderer() {
    if (system_ != nullptr) {
        unregisterIndexBuffer(getIndexKind(), *system_, indices_);
    }
}

// Moving to another system gives up the old registration first, while system_ still names its
// owner. A repeated call with the same system skips that and only registers again.
SharedParticleIndices CParticleRibbonRenderer::setup(CParticleSystem& s) {
    if (system_ != nullptr && system_ != &s) {
        unregisterIndexBuffer(getIndexKind(), *system_, indices_);
    }
    system_ = &s;
    indices_ = registerIndexBuffer(getIndexKind(), *this, s);
    return indices_;
}

// Returns the number of quads, not of vertices: three written pairs fill six vertices and give 2.
// Fewer than two pairs cannot form a quad and give 0.
int32_t CParticleRibbonRenderer::fill(CParticleSystem& s, const SParticleVertexTarget& target,
                                      uint32_t firstVertex) {
    const size_t count = s.particles.size();
    if (count < 2) {
        return 0;
    }
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* V = s.viewMatrix != nullptr ? s.viewMatrix : kIdentity;
    const float* W = s.worldMatrix != nullptr ? s.worldMatrix : kIdentity;
    const uint32_t format = s.vertexFormat;
    // The test keeps the unsigned subtraction from wrapping when firstVertex is past the end. With
    // capacity 100 and firstVertex 96, 4 vertices are left, enough for two pairs and one quad.
    const size_t left = target.capacity > firstVertex ? target.capacity - firstVertex : 0;
    const size_t room = std::min(mappableVertices(firstVertex, 2 * count), left);
    // The third row of the view matrix is the view-space z axis expressed in world space.
    const SRibbonVec viewDir = {V[2], V[6], V[10]};
    const SRibbonVec axisA = ribbonNormalised(ribbonLoad(s.orientationAxisA));

    // Brings a position into world space. Local positions get the full world transform, or only
    // its translation when directionInWorld is set.
    auto placed = [&](const SParticle& p) {
        const SRibbonVec at = ribbonLoad(p.position);
        if (!s.localSpace) {
            return at;
        }
        const SRibbonVec move = {W[12], W[13], W[14]};
        return s.directionInWorld ? at + move : ribbonRotate(W, at) + move;
    };

    SRibbonVec previousDelta;
    SRibbonVec lastA, lastB;
    size_t pairs = 0;
    for (size_t i = 0; i < count; ++i) {
        SParticle& p = *s.particles[i];
        if (s.skipInvisible && p.color[3] == 0) {
            continue;
        }
        const SRibbonVec position = placed(p);
        // The neighbour is taken from the array even if it is invisible and will be skipped
        // itself. The last particle has no neighbour, so its delta is zero and previousDelta alone
        // gives its direction.
        const SRibbonVec next = i + 1 < count ? placed(*s.particles[i + 1]) : position;
        const SRibbonVec delta = next - position;
        SRibbonVec half;
        if (s.keepOrientation && (p.flags & kAxesCached) != 0) {
            // The cached vector already includes half the size from when it was stored, so a later
            // size change does not widen the ribbon here.
            half = ribbonLoad(p.cachedUp);
        } else {
            SRibbonVec side;
            switch (s.orientationMode) {
                case 1:
                case 3:
                    side = s.axesInLocalSpace ? ribbonRotate(W, axisA) : axisA;
                    break;
                case 5:
                    if (s.axesInLocalSpace) {
                        const SRibbonVec g = previousDelta + delta;
                        // (g.z, 0, -g.x) is horizontal and perpendicular to g. For a nearly
                        // vertical g it would shrink to nothing, so the x axis stands in.
                        const SRibbonVec across =
                            std::fabs(g.x) < 0.0001f && std::fabs(g.z) < 0.0001f
                                ? SRibbonVec{1, 0, 0}
                                : ribbonNormalised({g.z, 0, -g.x});
                        side = across * axisA.x + g * axisA.y + ribbonCross(across, g) * axisA.z;
                    } else {
                        side = axisA;
                    }
                    break;
                default:
                    // The sum of the incoming and outgoing deltas smooths the bend at this
                    // particle. Crossing it with the view direction turns the width towards the
                    // camera.
                    side = ribbonNormalised(ribbonCross(viewDir, previousDelta + delta));
                    break;
            }
            half = side * (p.size[0] * 0.5f);
            ribbonStore(half, p.cachedUp);
            p.flags = static_cast<uint16_t>(p.flags | kAxesCached);
            if (s.orientationMode != 1 && s.orientationMode != 3) {
                previousDelta = delta;
            }
        }
        const SRibbonVec a = position + half;
        const SRibbonVec b = position - half;
        // A pair that crosses the last one written would twist the strip.
        if (pairs > 0 && ribbonDot(a - lastA, b - lastB) < 0.0f) {
            continue;
        }
        if (2 * (pairs + 1) > room) {
            break;
        }
        const size_t v0 = firstVertex + 2 * pairs;
        if (target.position.base != nullptr) {
            ribbonStore(a, target.position.at(v0));
            ribbonStore(b, target.position.at(v0 + 1));
        }
        if (target.color.base != nullptr) {
            std::memcpy(target.color.at(v0), p.color, 4);
            std::memcpy(target.color.at(v0 + 1), p.color, 4);
        }
        float u0 = p.uvRect[0], v0r = p.uvRect[1], u1 = p.uvRect[2], v1r = p.uvRect[3];
        if ((p.flags & kFlipU) != 0) {
            std::swap(u0, u1);
        }
        if ((p.flags & kFlipV) != 0) {
            std::swap(v0r, v1r);
        }
        const float* m = p.uvTransform;
        for (uint32_t unit = 1; unit <= 8; ++unit) {
            const SParticleVertexTarget::SStream& st = target.texcoords[unit - 1];
            if ((format & (1u << unit)) == 0 || st.base == nullptr) {
                continue;
            }
            // The first vertex takes corner (u0, v0r) of the rectangle and the second the opposite
            // corner (u1, v1r), each through a 2x3 transform whose offsets are m[2] and m[5].
            float ua = m[0] * u0 + m[1] * v0r + m[2], va = m[3] * u0 + m[4] * v0r + m[5];
            float ub = m[0] * u1 + m[1] * v1r + m[2], vb = m[3] * u1 + m[4] * v1r + m[5];
            adjustTexcoord(textureUnits[unit - 1], 1.0f, ua, va);
            adjustTexcoord(textureUnits[unit - 1], -1.0f, ub, vb);
            st.at(v0)[0] = ua;
            st.at(v0)[1] = va;
            st.at(v0 + 1)[0] = ub;
            st.at(v0 + 1)[1] = vb;
        }
        if ((format & (1u << 28)) != 0 && target.custom.base != nullptr) {
            std::memcpy(target.custom.at(v0), p.customAttribute, 16);
            std::memcpy(target.custom.at(v0 + 1), p.customAttribute, 16);
        }
        // Updated only for written pairs, so after a dropped pair the next one is compared with
        // the real end of the strip.
        lastA = a;
        lastB = b;
        ++pairs;
    }
    return pairs >= 2 ? static_cast<int32_t>(pairs - 1) : 0;
}

}  // namespace vertix::particles
