#include "particle_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "game_collada_factory.h"
#include "vertix/core/rotate_towards.h"
#include "vertix/core/quaternion.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node.h"

using vertix::core::vector3df;

namespace {

// A vector turned by `angle` radians about the unit axis `w`, through the
// unit quaternion (w·sin(a/2), cos(a/2)).
vector3df TurnAboutAxis(const vector3df& v, const vector3df& w, float angle) {
    const float half = angle * 0.5f;
    const vector3df u = w * std::sin(half);
    const float s = std::cos(half);
    const vector3df t = u.crossProduct(v) * 2.0f;
    return v + t * s + u.crossProduct(t);
}

// Colour-track output as a byte: truncated, clamped to 0..255 (a curve from
// a file may leave the range, and a float outside it has no byte).
uint8_t TrackColorByte(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}

// Takes a particle's mesh out of the scene it was added to.
void DetachParticleMesh(SParticle& particle) {
    if (particle.mesh != nullptr) {
        particle.mesh->remove();
    }
}

bool WithinOf(float value, float target, float tolerance) {
    return std::fabs(value - target) <= tolerance;
}

// The turning quad's side as a mix (a, b) of two node axes: (p, q)
// normalised, or a fixed side when the camera looks along the turning axis
// (its component `along` within 1e-5 of ±1).
void TurningPair(float along, float p, float q, float& a, float& b) {
    if (WithinOf(std::fabs(along), 1.0f, 1e-5f)) {
        a = along > 0.0f ? -1.0f : 1.0f;
        b = 0.0f;
        return;
    }
    const float len = std::sqrt(p * p + q * q);
    a = len != 0.0f ? p / len : 0.0f;
    b = len != 0.0f ? q / len : 0.0f;
}

// The sprite-sheet cell offset of a particle of `ageSeconds`.
void SpriteOffset(const CParticleSystemState& node, const float* t, float ageSeconds, float& du,
                  float& dv) {
    du = 0.0f;
    dv = 0.0f;
    const int64_t columns = node.spriteColumns;
    const int64_t rows = node.spriteRows;
    // A cycle of -1 (or less) would divide by a period of 0 or below, and a
    // sheet without columns or rows has no cells: both show the first cell.
    const int64_t period = static_cast<int64_t>(node.spriteCycle) + 1;
    if (!node.spriteAnimated || columns <= 0 || rows <= 0 || period <= 0) {
        return;
    }
    const double ms = std::fmin(std::fmax(static_cast<double>(ageSeconds) * 1000.0, 0.0), 9.0e15);
    const int64_t age = static_cast<int64_t>(ms);
    int64_t frame = ((age % period) * columns * rows) / period;
    frame = std::clamp<int64_t>(frame, 0, columns * rows - 1) % 256;
    const int64_t column = frame % columns;
    const int64_t row = frame / columns;
    du = static_cast<float>(column) * (t[2] - t[0]);
    dv = frame < columns ? 0.0f : static_cast<float>(row) * (t[1] - t[3]);
}

}  // namespace

// ---- pool

CParticlePool::~CParticlePool() {
    Clear();
}

void CParticlePool::SetMaxParticles(int32_t n) {
    mMaxParticles = n > 1999 ? 1 : n;
}

void CParticlePool::Allocate() {
    if (mItems != nullptr) {
        return;
    }
    // A request of 0 or less (only from a caller's own figure) still gives one
    // record, so that an allocated pool always has room to report.
    mCapacity = static_cast<uint32_t>(std::max(mMaxParticles, 1));
    mCount = 0;
    mItems = std::make_unique<SParticle[]>(mCapacity);
}

SParticle* CParticlePool::Acquire(CParticleSystemState* node) {
    if (mItems == nullptr || mCount >= mCapacity || mCount >= kMaxLiveParticles) {
        return nullptr;
    }
    SParticle& particle = mItems[mCount++];
    if (node != nullptr && node->billboardKind == 6 && !node->meshFileName.empty() &&
        node->sceneNode != nullptr && node->sceneNode->getSceneManager() != nullptr) {
        vertix::scene::CSceneManager* manager = node->sceneNode->getSceneManager();
        vertix::Ref<vertix::scene::ISceneNode> mesh;
        if (CGameColladaFactory* factory = CGameColladaFactory::GetInstance()) {
            mesh = factory->createNode(manager->getVideoDriver(), node->meshFileName.c_str(), 0);
        }
        DetachParticleMesh(particle);
        particle.mesh = mesh;
        if (mesh != nullptr && manager->getRootSceneNode() != nullptr) {
            manager->getRootSceneNode()->addChild(mesh.get());
        }
    }
    ResetParticle(particle, node);
    return &particle;
}

void CParticlePool::Remove(uint32_t index) {
    if (index >= mCount) {
        return;
    }
    SParticle& particle = mItems[index];
    if (particle.kind == 6) {
        DetachParticleMesh(particle);
    }
    const uint32_t last = mCount - 1;
    if (index != last) {
        particle = mItems[last];
    }
    mItems[last].mesh = nullptr;
    --mCount;
    if (mCount == 0) {
        freeArray();
    }
}

void CParticlePool::Clear() {
    if (mItems != nullptr && mCount > 0 && mItems[0].kind == 6) {
        for (uint32_t i = 0; i < mCount; ++i) {
            DetachParticleMesh(mItems[i]);
        }
    }
    freeArray();
}

void CParticlePool::freeArray() {
    mItems.reset();
    mCount = 0;
    mCapacity = 0;
}

// ---- particle operations

void ResetParticle(SParticle& particle, CParticleSystemState* node) {
    particle.owner = node;
    particle.alive = true;
    particle.age = 0.0f;
    if (particle.mesh != nullptr) {
        particle.mesh->setVisible(false);
    }
    particle.followFactor = 0.0f;
}

void SetParticleKind(SParticle& particle, int32_t kind) {
    if (particle.kind == 6 && kind != 6) {
        DetachParticleMesh(particle);
    }
    particle.kind = kind;
}

uint32_t GetKindVertexCount(int32_t kind) {
    if (kind >= 0 && kind <= 2) {
        return 4;
    }
    return kind >= 3 && kind <= 5 ? 3 : 0;
}

uint32_t GetKindIndexCount(int32_t kind) {
    if (kind >= 0 && kind <= 2) {
        return 6;
    }
    return kind >= 3 && kind <= 5 ? 3 : 0;
}

namespace {

// The owner's affectors for a run of its particles, each marked when its
// type is exactly one of the two common kinds: those are called directly
// (the function the virtual call would reach), which lets the compiler
// inline them into the particle loop.
struct SAffectorCalls {
    static constexpr uint32_t kMax = 8;
    enum EKind : uint8_t { kVirtual, kForce, kSpin };
    CParticleAffector* affectors[kMax] = {};
    EKind kinds[kMax] = {};
    uint32_t count = 0;

    // False when the owner has more affectors than the plan holds.
    bool Plan(const CParticleSystemState& owner) {
        count = 0;
        if (owner.affectors.size() > kMax) {
            return false;
        }
        for (const vertix::Ref<CParticleAffector>& affector : owner.affectors) {
            CParticleAffector* a = affector.get();
            const std::type_info& type = typeid(*a);
            affectors[count] = a;
            kinds[count] = type == typeid(CForceAffector)  ? kForce
                           : type == typeid(CSpinAffector) ? kSpin
                                                           : kVirtual;
            ++count;
        }
        return true;
    }

    void Affect(SParticle& particle, float step, float f) const {
        for (uint32_t i = 0; i < count; ++i) {
            CParticleAffector* a = affectors[i];
            switch (kinds[i]) {
                case kForce:
                    static_cast<CForceAffector*>(a)->CForceAffector::Affect(particle, step, f);
                    break;
                case kSpin:
                    static_cast<CSpinAffector*>(a)->CSpinAffector::Affect(particle, step, f);
                    break;
                default:
                    a->Affect(particle, step, f);
                    break;
            }
        }
    }
};

// The step of one particle; `scale` is its owner's parent scale (1 without
// an owner), which nothing in a step changes, and `calls` its owner's
// affectors when they were planned (null: the owner's list is walked).
[[gnu::always_inline]] inline void StepParticle(SParticle& particle, float step,
                                                const vector3df& scale,
                                                const SAffectorCalls* calls) {
    particle.age += step;
    const float f = particle.age / particle.lifetime;
    particle.previousPosition = particle.position;
    CParticleSystemState* owner = particle.owner;
    if (owner != nullptr) {
        if (owner->colorTrack != nullptr) {
            float color[4];
            owner->colorTrack->Evaluate(color, particle.startColor, f);
            for (int c = 0; c < 4; ++c) {
                particle.color[c] = TrackColorByte(color[c]);
            }
        }
        if (owner->sizeTrack != nullptr) {
            owner->sizeTrack->Evaluate(&particle.size, particle.startSize, f);
        }
        if (owner->velocityTrack != nullptr) {
            owner->velocityTrack->Evaluate(&particle.velocity, particle.startVelocity, f);
        }
        if (owner->followTrack != nullptr) {
            owner->followTrack->Evaluate(f, &particle.followFactor, nullptr, nullptr);
        }
        if (calls != nullptr) {
            calls->Affect(particle, step, f);
        } else {
            for (const vertix::Ref<CParticleAffector>& affector : owner->affectors) {
                affector->Affect(particle, step, f);
            }
        }
    }
    if (particle.age > particle.lifetime) {
        particle.alive = false;
    } else {
        particle.position += particle.velocity * (step * 1000.0f) * scale;
    }
    if (particle.kind == 6 && particle.mesh != nullptr) {
        particle.mesh->setPosition(particle.position);
    }
}

// A run of one owner's particles whose affectors are all direct force and
// spin ones: nothing in the step can then change the owner's tracks or the
// affectors' settings, so they are read once for the run and kept beside the
// loop (the particles' byte stores would otherwise make the compiler read
// them again for every particle). The arithmetic is StepParticle's, term for
// term, so every particle gets the same values.
struct SDirectRun {
    static constexpr int32_t kMaxKeys = 8;
    // An affector's life window; disabled affectors are left out, as their
    // Affect does nothing.
    struct SWindow {
        float start, end;
        bool Holds(float f) const { return start <= f && f <= end; }
    };
    struct SForce : SWindow {
        vector3df push;  // the force times the step
    };
    CColorKeyTrack::SKey colorKeys[kMaxKeys];
    int32_t colorCount = -1;  // -1: no colour track
    // Below this life fraction the colour track gives the start colour back:
    // before the second key's time and every later one's (-infinity when a
    // key's time is not finite, which leaves every particle to GivesStart).
    float colorStartBelow = 0.0f;
    CScalar3KeyTrack::SKey followKeys[kMaxKeys];
    int32_t followCount = -1;  // -1: no follow track (or no keys in its first channel)
    // Forces change only the velocity and spins only the spin angle, so each
    // kind is applied in its own list order without changing any value.
    SForce forces[SAffectorCalls::kMax];
    uint32_t forceCount = 0;
    SWindow spins[SAffectorCalls::kMax];
    uint32_t spinCount = 0;

    // False when the run needs the general step: another kind of affector, a
    // size or velocity track, or more keys than kept here.
    bool Plan(const CParticleSystemState& owner, const SAffectorCalls& calls, float step) {
        colorCount = -1;
        followCount = -1;
        forceCount = 0;
        spinCount = 0;
        if (owner.sizeTrack != nullptr || owner.velocityTrack != nullptr) {
            return false;
        }
        if (owner.colorTrack != nullptr) {
            const auto& keys = owner.colorTrack->GetKeys();
            if (keys.size() > kMaxKeys) {
                return false;
            }
            std::copy(keys.begin(), keys.end(), colorKeys);
            colorCount = static_cast<int32_t>(keys.size());
            colorStartBelow = std::numeric_limits<float>::infinity();
            for (int32_t k = 0; k < colorCount; ++k) {
                const float t = colorKeys[k].time;
                if (!(t - t == 0.0f)) {
                    colorStartBelow = -std::numeric_limits<float>::infinity();
                    break;
                }
                if (k >= 1) {
                    colorStartBelow = std::min(colorStartBelow, t);
                }
            }
        }
        if (owner.followTrack != nullptr) {
            const auto& keys = owner.followTrack->GetChannel(0);
            if (keys.size() > kMaxKeys) {
                return false;
            }
            std::copy(keys.begin(), keys.end(), followKeys);
            followCount = keys.empty() ? -1 : static_cast<int32_t>(keys.size());
        }
        for (uint32_t i = 0; i < calls.count; ++i) {
            CParticleAffector* a = calls.affectors[i];
            const SWindow window{a->CParticleAffector::GetStart(), a->CParticleAffector::GetEnd()};
            const bool enabled = a->CParticleAffector::IsEnabled();
            if (calls.kinds[i] == SAffectorCalls::kForce) {
                if (enabled) {
                    SForce& out = forces[forceCount++];
                    static_cast<SWindow&>(out) = window;
                    out.push = static_cast<CForceAffector*>(a)->CForceAffector::GetForce() * step;
                }
            } else if (calls.kinds[i] == SAffectorCalls::kSpin) {
                if (enabled) {
                    spins[spinCount++] = window;
                }
            } else {
                return false;
            }
        }
        return true;
    }

    // CScalar3KeyTrack::Evaluate of the first channel.
    [[gnu::always_inline]] float Follow(float t) const {
        const CScalar3KeyTrack::SKey* keys = followKeys;
        const int32_t count = followCount;
        if (count == 1) {
            return keys[0].value;  // before it and on it alike
        }
        int32_t k = count - 1;
        while (k >= 0 && !(keys[k].time <= t)) {
            --k;
        }
        if (k < 0) {
            return keys[0].value;
        }
        if (k == count - 1) {
            return keys[k].value;
        }
        const float span = keys[k + 1].time - keys[k].time;
        return span > 0.0f
                   ? keys[k].value + (keys[k + 1].value - keys[k].value) * (t - keys[k].time) / span
                   : keys[k].value;
    }

    [[gnu::always_inline]] void Step(SParticle& particle, float step,
                                     const vector3df& scale) const {
        particle.age += step;
        const float f = particle.age / particle.lifetime;
        particle.previousPosition = particle.position;
        // With finite key times, a fraction below every key after the first
        // finds key 0 or none, both of which give the start value.
        if (colorCount >= 0 &&
            (f < colorStartBelow || CColorKeyTrack::GivesStart(colorKeys, colorCount, f))) {
            // A byte's float is finite and turns back into the same byte.
            std::memcpy(particle.color, particle.startColor, 4);
        } else if (colorCount >= 0) {
            const float start[4] = {float(particle.startColor[0]), float(particle.startColor[1]),
                                    float(particle.startColor[2]), float(particle.startColor[3])};
            float color[4];
            CColorKeyTrack::EvaluateKeys(colorKeys, colorCount, color, start, f);
            for (int c = 0; c < 4; ++c) {
                particle.color[c] = TrackColorByte(color[c]);
            }
        }
        if (followCount >= 0) {
            particle.followFactor = Follow(f);
        }
        for (uint32_t i = 0; i < forceCount; ++i) {
            if (forces[i].Holds(f)) {
                particle.velocity += forces[i].push;
            }
        }
        for (uint32_t i = 0; i < spinCount; ++i) {
            if (spins[i].Holds(f)) {
                particle.spinAngle += particle.spinSpeed * step;
            }
        }
        if (particle.age > particle.lifetime) {
            particle.alive = false;
        } else {
            particle.position += particle.velocity * (step * 1000.0f) * scale;
        }
        if (particle.kind == 6 && particle.mesh != nullptr) {
            particle.mesh->setPosition(particle.position);
        }
    }
};

vector3df ParentScaleOf(const CParticleSystemState* owner) {
    return owner != nullptr ? owner->GetParentScale() : vector3df(1.0f, 1.0f, 1.0f);
}

}  // namespace

void UpdateParticle(SParticle& particle, float step) {
    StepParticle(particle, step, ParentScaleOf(particle.owner), nullptr);
}

void UpdateParticles(SParticle* particles, uint32_t count, float step) {
    // A pool's particles share one owner: its parent's scale and the kinds
    // of its affectors are read once rather than for every particle.
    const CParticleSystemState* owner = nullptr;
    vector3df scale(1.0f, 1.0f, 1.0f);
    SAffectorCalls calls;
    SDirectRun direct;
    uint32_t i = 0;
    while (i < count) {
        owner = particles[i].owner;
        scale = ParentScaleOf(owner);
        const bool planned = owner != nullptr && calls.Plan(*owner);
        if (planned && direct.Plan(*owner, calls, step)) {
            for (; i < count && particles[i].owner == owner; ++i) {
                direct.Step(particles[i], step, scale);
            }
            continue;
        }
        for (; i < count && particles[i].owner == owner; ++i) {
            StepParticle(particles[i], step, scale, planned ? &calls : nullptr);
        }
    }
}

void BuildParticleVertices(SParticle& particle, SParticleVertex* vertices, uint32_t first,
                           CParticleSystemState& node) {
    const float hw = particle.size.x / 2.0f;
    const float hh = particle.size.y / 2.0f;
    const float* v = node.cameraView;
    const vector3df right(v[0], v[4], v[8]);
    const vector3df up(v[1], v[5], v[9]);
    vector3df r = right * hw;
    vector3df u = up * hh;
    const vertix::core::matrix4& absolute = node.GetAbsoluteTransformation();
    const int32_t kind = particle.kind;
    const float startAngle = particle.startAngle;
    const bool hasMesh = kind == 6 && particle.mesh != nullptr;

    if (kind == 0 || kind == 3) {
        // The first two columns of Ry(b)·Rx(a)·Rz(g + s).
        constexpr double kRad = 0.017453292519943295;
        const double a = node.billboardAngles[0] * kRad;
        const double b = node.billboardAngles[1] * kRad;
        const double g = (node.billboardAngles[2] + startAngle) * kRad;
        const double ca = std::cos(a), sa = std::sin(a);
        const double cb = std::cos(b), sb = std::sin(b);
        const double cg = std::cos(g), sg = std::sin(g);
        auto yx = [&](double x, double y) {
            // Rx then Ry of (x, y, 0).
            const double ry = ca * y;
            const double rz = sa * y;
            return vector3df(static_cast<float>(cb * x + sb * rz), static_cast<float>(ry),
                             static_cast<float>(-sb * x + cb * rz));
        };
        const vector3df axisX = yx(cg, sg);
        const vector3df axisY = yx(-sg, cg);
        r = absolute.rotateVect(axisX) * hw;
        u = absolute.rotateVect(axisY) * hh;
    } else if (kind == 2 || kind == 5) {
        vector3df w = node.cameraForward;
        w.normalize();
        node.cameraForward = w;
        const vector3df ax(absolute[0], absolute[1], absolute[2]);
        vector3df ay(absolute[4], absolute[5], absolute[6]);
        const vector3df az(absolute[8], absolute[9], absolute[10]);
        switch (node.billboardAxis) {
            case 0: {
                float a, b;
                TurningPair(w.x, -w.z, w.y, a, b);
                r = (ay * a + az * b) * hw;
                u = ax * hh;
                break;
            }
            case 1: {
                ay.normalize();
                vector3df side(w.y > 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
                if (!WithinOf(std::fabs(ay.dotProduct(w)), 1.0f, 1e-5f)) {
                    side = ay.crossProduct(w);
                    side.normalize();
                }
                r = side * hw;
                u = ay * hh;
                break;
            }
            case 2: {
                float a, b;
                TurningPair(w.z, -w.y, w.x, a, b);
                r = (ax * a + ay * b) * hw;
                u = az * hh;
                break;
            }
            default:
                break;
        }
    } else if (hasMesh) {
        const double half = startAngle * 0.017453292519943295 / 2.0;
        const float s = static_cast<float>(std::sin(half));
        particle.mesh->setRotation(
            vertix::core::quaternion(node.direction.x * s, node.direction.y * s,
                                     node.direction.z * s, static_cast<float>(std::cos(half))));
    } else if (kind == 1 || kind == 4 || kind == 6) {
        if (std::fabs(startAngle) > 1e-6f) {
            const float angle = startAngle * 0.017453292f;
            r = TurnAboutAxis(r, node.cameraForward, angle);
            u = TurnAboutAxis(u, node.cameraForward, angle);
        }
    }

    if (node.hasSpinAffector) {
        r = TurnAboutAxis(r, node.cameraForward, particle.spinAngle);
        u = TurnAboutAxis(u, node.cameraForward, particle.spinAngle);
    } else if (node.alignToMotion && (kind == 1 || kind == 4)) {
        vector3df previous = particle.previousPosition;
        vector3df current = particle.position;
        if (!node.worldSpace) {
            previous = absolute.transformVect(previous);
            current = absolute.transformVect(current);
        }
        vertix::core::vector2df p, c;
        if (!node.ProjectToScreen(previous, p)) {
            p = {0.0f, 0.0f};
        }
        if (!node.ProjectToScreen(current, c)) {
            c = {0.0f, 0.0f};
        }
        const float angle = std::atan2(p.x - c.x, p.y - c.y);
        r = TurnAboutAxis(r, node.cameraForward, angle);
        u = TurnAboutAxis(u, node.cameraForward, angle);
    }

    if (hasMesh) {
        particle.mesh->setVisible(true);
        if (node.alignToMotion) {
            particle.mesh->setRotation(
                vertix::core::RotateTowardsVector(vector3df(0.0f, 1.0f, 0.0f), particle.velocity));
        }
        particle.mesh->setScale(vector3df(particle.size.x));
        return;
    }
    const uint32_t count = GetKindVertexCount(kind);
    if (count == 0) {
        return;
    }

    vector3df position = particle.position;
    if (!node.worldSpace) {
        const float k = particle.followFactor;
        const vector3df pn = absolute.transformVect(particle.position);
        const vector3df pb =
            particle.birthRotation.transformVect(particle.position) + particle.birthPosition;
        position = (pb + (pn - pb) * k) * (1.0f - k) + pn * k;
    }
    if (node.scaleWithParent) {
        const vector3df scale = node.GetParentScale();
        r = r * scale;
        u = u * scale;
    }

    SParticleVertex* out = vertices + first;
    vector3df corners[4];
    if (count == 3) {
        corners[0] = position;
        corners[1] = position + u + r;
        corners[2] = position + u - r;
    } else if (node.sizeAnchored) {
        corners[0] = position - r;
        corners[1] = position - r + u * 2.0f;
        corners[2] = position + r + u * 2.0f;
        corners[3] = position + r;
    } else {
        corners[0] = position - r - u;
        corners[1] = position - r + u;
        corners[2] = position + r + u;
        corners[3] = position + r - u;
    }
    // A layer index outside the arrays (only from damaged data) uses layer 0.
    const int32_t layer =
        particle.layer >= 0 && particle.layer < kParticleMaxLayers ? particle.layer : 0;
    const float* t = node.layerCoords[layer];
    float uv[4][2] = {{t[0], t[1]}, {t[2], t[3]}, {t[4], t[5]}, {0.0f, 0.0f}};
    if (count == 4) {
        float du = 0.0f, dv = 0.0f;
        SpriteOffset(node, t, particle.age, du, dv);
        const float quad[4][2] = {{t[2] + du, t[1] + dv},
                                  {t[2] + du, t[3] + dv},
                                  {t[0] + du, t[3] + dv},
                                  {t[0] + du, t[1] + dv}};
        std::memcpy(uv, quad, sizeof(uv));
    }
    for (uint32_t i = 0; i < count; ++i) {
        out[i].x = corners[i].x;
        out[i].y = corners[i].y;
        out[i].z = corners[i].z;
        std::memcpy(out[i].color, particle.color, 4);
        out[i].u = uv[i][0];
        out[i].v = uv[i][1];
    }
}
