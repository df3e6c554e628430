#include "particle_affectors.h"

#include <cmath>
#include <cstdlib>

#include "mem_stream.h"
#include "particle.h"
#include "particle_random.h"
#include "vertix/scene/scene_node.h"

namespace {

// A window bound stored as whole percent.
float ReadPercent(MemStream& stream) {
    return static_cast<float>(stream.ReadInt32()) * 0.01f;
}

// A flag byte counts as set only when it is exactly 1.
bool ReadFlagByte(MemStream& stream) {
    return stream.ReadS8() == 1;
}

constexpr double kAffectorDegToRad = 0.017453292519943295;

// The whole-unit offset of an orbit speed range: r truncated toward zero; a
// draw modulo its size, signed like r. A range too wide for an int32 is
// clamped to one, so a damaged file gives wide speeds, never undefined
// arithmetic.
float OrbitSpeedDraw(float minimum, float maximum) {
    const float range = maximum - minimum;
    if (!(std::fabs(range) > 1e-6f)) {
        return minimum;
    }
    const double clamped =
        std::fmin(std::fmax(static_cast<double>(range), -2147483647.0), 2147483647.0);
    const int64_t n = static_cast<int64_t>(clamped);
    const int64_t size = n < 0 ? -n : n;
    // The draw is made for every axis that passed the test, even when the
    // range is narrower than one whole unit.
    const int64_t draw = ParticleRandom();
    const int64_t k = size == 0 ? 0 : draw % size;
    return range > 0.0f ? minimum + static_cast<float>(k) : minimum - static_cast<float>(k);
}

// Turns the point (a, b) about (pa, pb) in its plane by `degrees`; angles of
// 1e-6 degrees or less are skipped, so that still axes cost no sine.
void TurnPairAbout(float& a, float& b, float pa, float pb, float degrees) {
    if (!(std::fabs(degrees) > 1e-6f)) {
        return;
    }
    const double r = degrees * kAffectorDegToRad;
    const double c = std::cos(r), s = std::sin(r);
    const double da = a - pa, db = b - pb;
    a = static_cast<float>(pa + da * c - db * s);
    b = static_cast<float>(pb + db * c + da * s);
}

}  // namespace

// ---- attraction

CAttractionAffector::CAttractionAffector(const vertix::core::vector3df& point, float speed,
                                         bool attract, bool affectX, bool affectY, bool affectZ)
    : CParticleAffector(0.0f, 1.0f),
      mPoint(point),
      mSpeed(speed),
      mAffectX(affectX),
      mAffectY(affectY),
      mAffectZ(affectZ),
      mAttract(attract) {}

void CAttractionAffector::Affect(SParticle& particle, float step, float lifeFraction) {
    if (!InWindow(lifeFraction)) {
        return;
    }
    vertix::core::vector3df target = mPoint;
    if (particle.owner != nullptr) {
        target = particle.owner->GetAbsoluteTransformation().transformVect(mPoint);
    }
    vertix::core::vector3df d = target - particle.position;
    d.normalize();
    const float s = mAttract ? mSpeed * step : -(mSpeed * step);
    if (mAffectX) {
        particle.position.x += d.x * s;
    }
    if (mAffectY) {
        particle.position.y += d.y * s;
    }
    if (mAffectZ) {
        particle.position.z += d.z * s;
    }
}

bool CAttractionAffector::Load(MemStream& stream) {
    mPoint = ReadParticleVector(stream);
    mSpeed = stream.ReadFloat();
    mAttract = ReadFlagByte(stream);
    mAffectX = ReadFlagByte(stream);
    mAffectY = ReadFlagByte(stream);
    mAffectZ = ReadFlagByte(stream);
    mStart = stream.ReadFloat();
    mEnd = stream.ReadFloat();
    return !stream.Failed();
}

void CAttractionAffector::SetStart(float start) {
    mStart = start;
    if (mEnd < start) {
        mEnd = start;
    }
}

void CAttractionAffector::SetEnd(float end) {
    mEnd = end;
    if (mStart > end) {
        mStart = end;
    }
}

// ---- force

CForceAffector::CForceAffector(const vertix::core::vector3df& force, float start, float end)
    : CParticleAffector(start, end), mForce(force) {}

void CForceAffector::Affect(SParticle& particle, float step, float lifeFraction) {
    if (InWindow(lifeFraction)) {
        particle.velocity += mForce * step;
    }
}

bool CForceAffector::Load(MemStream& stream) {
    mForce = ReadParticleVector(stream);
    mStart = ReadPercent(stream);
    mEnd = ReadPercent(stream);
    return !stream.Failed();
}

// ---- orbit

COrbitAffector::COrbitAffector(CParticleSystemState* pivotNode, bool holdPivotNode,
                               const vertix::core::vector3df& minSpeed,
                               const vertix::core::vector3df& maxSpeed,
                               const vertix::core::vector3df& pivot, float start, float end)
    : CParticleAffector(start, end), mPivot(pivot), mMinSpeed(minSpeed), mMaxSpeed(maxSpeed) {
    SetPivotNode(pivotNode, holdPivotNode);
}

COrbitAffector::~COrbitAffector() {
    SetPivotNode(nullptr, false);
}

void COrbitAffector::SetPivotNode(CParticleSystemState* node, bool hold) {
    vertix::scene::ISceneNode* held = hold && node != nullptr ? node->sceneNode : nullptr;
    if (held != nullptr) {
        held->grab();
    }
    if (mHeldNode != nullptr) {
        mHeldNode->drop();
    }
    mHeldNode = held;
    mPivotNode = node;
}

void COrbitAffector::InitParticle(SParticle& particle) {
    for (int axis = 0; axis < 3; ++axis) {
        particle.orbitSpeed[axis] = OrbitSpeedDraw(mMinSpeed[axis], mMaxSpeed[axis]);
    }
}

void COrbitAffector::Affect(SParticle& particle, float step, float lifeFraction) {
    if (!InWindow(lifeFraction)) {
        return;
    }
    vertix::core::vector3df p = mPivot;
    if (mPivotNode != nullptr && mPivotNode->emitter != nullptr) {
        p += mPivotNode->emitter->GetCenter();
        if (mPivotNode->worldSpace) {
            p = mPivotNode->GetAbsoluteTransformation().transformVect(p);
        }
    }
    vertix::core::vector3df& q = particle.position;
    // Each turn uses the result of the one before: X, then Y, then Z.
    TurnPairAbout(q.y, q.z, p.y, p.z, particle.orbitSpeed.x * step * 0.001f);
    TurnPairAbout(q.x, q.z, p.x, p.z, particle.orbitSpeed.y * step * 0.001f);
    TurnPairAbout(q.x, q.y, p.x, p.y, particle.orbitSpeed.z * step * 0.001f);
}

bool COrbitAffector::Load(MemStream& stream) {
    mPivot = ReadParticleVector(stream);
    mMinSpeed = ReadParticleVector(stream);
    mMaxSpeed = ReadParticleVector(stream);
    mStart = ReadPercent(stream);
    mEnd = ReadPercent(stream);
    return !stream.Failed();
}

// ---- spin

CSpinAffector::CSpinAffector(int32_t minSpeed, int32_t maxSpeed, float start, float end)
    : CParticleAffector(start, end), mMinSpeed(minSpeed), mMaxSpeed(maxSpeed) {}

void CSpinAffector::InitParticle(SParticle& particle) {
    // In 64 bits: speeds read from a file may span more than an int32.
    int64_t speed = mMinSpeed;
    if (mMaxSpeed != mMinSpeed) {
        const int64_t d = static_cast<int64_t>(mMaxSpeed) - mMinSpeed;
        const int64_t k = static_cast<int64_t>(ParticleRandom()) % (d < 0 ? -d : d);
        speed += d < 0 ? -k : k;
    }
    particle.spinSpeed = static_cast<float>(speed) * 0.017453292f;
    particle.spinAngle = 0.0f;
}

void CSpinAffector::Affect(SParticle& particle, float step, float lifeFraction) {
    if (InWindow(lifeFraction)) {
        particle.spinAngle += particle.spinSpeed * step;
    }
}

bool CSpinAffector::Load(MemStream& stream) {
    mMinSpeed = stream.ReadInt32();
    mMaxSpeed = stream.ReadInt32();
    mStart = ReadPercent(stream);
    mEnd = ReadPercent(stream);
    return !stream.Failed();
}
