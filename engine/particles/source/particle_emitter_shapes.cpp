/*
 * Picks the positions where particles are born, inside or on a shape that moves with its emitter.
 * For the shapes other than the mesh, setTransform() asks frame() for the shape's origin and keeps
 * the last three origins, and a sample is a point on the path through them plus a random offset().
 * The offsets read axes and sizes that frame() stored, so a transform has to be set before
 * sampling for them to be current. The mesh shape instead keeps its last two matrices and picks
 * points on its triangles, which it can read only between beginStep() and endStep().
 */
#include "vertix/particles/particle_emitter_shapes.h"

#include <cmath>

#include "vertix/core/rotate_towards.h"
#include "vertix/logger.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::particles {
namespace {

// The helpers below read a matrix this way: elements 0 to 2, 4 to 6 and 8 to 10 are the images of
// the x, y and z axes, and 12 to 14 are the translation.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kTwoPi = 6.28318530717958647692f;

SVec3 add(SVec3 a, SVec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
SVec3 sub(SVec3 a, SVec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
SVec3 mul(SVec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
bool isZero(SVec3 a) {
    return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f;
}

// M applied to a vector: the 3x3 part only.
SVec3 apply3(const float* m, float x, float y, float z) {
    return {x * m[0] + y * m[4] + z * m[8], x * m[1] + y * m[5] + z * m[9],
            x * m[2] + y * m[6] + z * m[10]};
}
SVec3 applyPoint(const float* m, SVec3 p) {
    return add(apply3(m, p.x, p.y, p.z), SVec3{m[12], m[13], m[14]});
}
SVec3 translation(const float* m) {
    return {m[12], m[13], m[14]};
}

// Passes through a at t = 0 and b at t = 1, with ta and tb as the slopes there per whole step. At
// t = 0.5 the weights are 0.5 for both points, 0.125 for ta and -0.125 for tb.
SVec3 hermite(SVec3 a, SVec3 ta, SVec3 b, SVec3 tb, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return add(add(mul(a, 2 * t3 - 3 * t2 + 1), mul(ta, t3 - 2 * t2 + t)),
               add(mul(b, 3 * t2 - 2 * t3), mul(tb, t3 - t2)));
}

// d0 turned by the shortest rotation carrying its direction onto d1's.
SVec3 rotateOnto(SVec3 d0, SVec3 d1) {
    using core::vector3df;
    // The result keeps the length of d0, so (2, 0, 0) turned onto (0, 3, 0) is (0, 2, 0).
    const core::quaternion q =
        core::RotateTowardsVector(vector3df(d0.x, d0.y, d0.z), vector3df(d1.x, d1.y, d1.z));
    // v' = v + 2w (u x v) + 2 u x (u x v)
    const SVec3 u{q.x, q.y, q.z};
    auto cross = [](SVec3 a, SVec3 b) {
        return SVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const SVec3 uv = cross(u, d0);
    return add(add(d0, mul(uv, 2.0f * q.w)), mul(cross(u, uv), 2.0f));
}

float axisLength(const float* m, int row) {
    return std::sqrt(m[4 * row] * m[4 * row] + m[4 * row + 1] * m[4 * row + 1] +
                     m[4 * row + 2] * m[4 * row + 2]);
}

}  // namespace

SVec3 IParticleEmitterShape::frame(const float* matrix) {
    return translation(matrix);
}

// Called from the constructors of the derived shapes, not from the base one: a virtual call made
// during construction reaches only the class being constructed, so frame() would otherwise be the
// base version.
void IParticleEmitterShape::initHistory() {
    p0 = p1 = p2 = frame(kIdentity);
}

// Shifts the history by one step. After origins 0, 1 and 3 along x, d0 is 1 and d1 is 2, giving an
// end slope t1 of 0.8 and a central slope m1 of 1.5.
void IParticleEmitterShape::setTransform(const float* matrix) {
    // Runs before the restart check because frame() also refreshes the axes and sizes that
    // offset() uses.
    const SVec3 q = frame(matrix);
    // After a restart the three origins coincide and the slopes are zero, so linear and cubic
    // samples alike stay at the new place instead of being strung out from the old one.
    if (restartPending) {
        p0 = p1 = p2 = q;
        d0 = d1 = t0 = t1 = m0 = m1 = SVec3{};
        restartPending = false;
        return;
    }
    p0 = p1;
    p1 = p2;
    p2 = q;
    d0 = d1;
    d1 = sub(q, p1);
    t0 = t1;
    // The slope at the newest origin has to be estimated, as the next origin isn't known yet: the
    // length of the previous move in the direction of the latest. A zero move has no direction to
    // turn from or to, so it gives a zero slope.
    t1 = isZero(d0) || isZero(d1) ? SVec3{} : mul(rotateOnto(d0, d1), 0.8f);
    m0 = m1;
    // This is the slope at p1, the middle origin, not at p2; one step later it moves to m0 and
    // belongs to p0.
    m1 = mul(sub(p2, p0), 0.5f);
}

SVec3 IParticleEmitterShape::around(const SVec3& origin, SParticleRandom& random) {
    return add(origin, offset(random));
}

SVec3 IParticleEmitterShape::sample(SParticleRandom& random) {
    return around(p2, random);
}

// Only the origin is interpolated. The offset uses the axes of the latest transform, so a turn or
// a change of scale within the step isn't spread over it.
SVec3 IParticleEmitterShape::sampleLinear(SParticleRandom& random, float t) {
    return around(add(p1, mul(sub(p2, p1), t)), random);
}

// Covers the segment from p0 to p1, one step behind the emitter, because the central slope at p1
// needs p2.
SVec3 IParticleEmitterShape::sampleCubicPrevious(SParticleRandom& random, float t) {
    return around(hermite(p0, m0, p1, m1, t), random);
}

// Covers the newest segment, p1 to p2, with the estimated slopes. t0 was computed when p1 was the
// newest origin, so neighbouring segments share the slope where they meet.
SVec3 IParticleEmitterShape::sampleCubicCurrent(SParticleRandom& random, float t) {
    return around(hermite(p1, t0, p2, t1, t), random);
}

CBoxEmitterShape::CBoxEmitterShape(const float& xExtent, const float& yExtent, const float& zExtent)
    : x_(xExtent), y_(yExtent), z_(zExtent) {
    initHistory();
}

SVec3 CBoxEmitterShape::frame(const float* m) {
    ax_ = apply3(m, x_, 0, 0);
    ay_ = apply3(m, 0, y_, 0);
    az_ = apply3(m, 0, 0, z_);
    // The origin is the lowest corner, so that offsets along the edges, with factors from 0 to 1,
    // fill a box centred on the transform. Extents 2, 4, 6 put it at (-1, -2, -3).
    return applyPoint(m, SVec3{-x_ / 2, -y_ / 2, -z_ / 2});
}

SVec3 CBoxEmitterShape::offset(SParticleRandom& random) {
    // The draws go into named locals because the order in which C++ evaluates function arguments
    // is unspecified; the same seed would otherwise not have to give the same points.
    const float u1 = random.uniform();
    const float u2 = random.uniform();
    const float u3 = random.uniform();
    return add(add(mul(ax_, u1), mul(ay_, u2)), mul(az_, u3));
}

CSphereEmitterShape::CSphereEmitterShape(SVec3, const float& radius) : radius_(radius) {
    initHistory();
}

SVec3 CSphereEmitterShape::frame(const float* m) {
    // A sphere stays a sphere under uneven scaling: its radius takes the mean of the three axis
    // lengths, so scales of 1, 2 and 3 double it.
    scaledRadius_ = radius_ * (axisLength(m, 0) + axisLength(m, 1) + axisLength(m, 2)) / 3.0f;
    return translation(m);
}

SVec3 CSphereEmitterShape::offset(SParticleRandom& random) {
    const int32_t entry = static_cast<int32_t>(random.uniform() * 9999.0f);
    const float u2 = random.uniform();
    const float* d = particleDirectionTable() + 3 * entry;
    // The distance is linear in u2, which gathers points near the centre: half of the draws fall
    // within half the radius, an eighth of the volume.
    return mul(SVec3{d[0], d[1], d[2]}, scaledRadius_ * u2);
}

CCylinderEmitterShape::CCylinderEmitterShape(const float& height, const float& radius)
    : height_(height), radius_(radius) {
    initHistory();
}

SVec3 CCylinderEmitterShape::frame(const float* m) {
    along_ = apply3(m, 0, height_, 0);
    u_ = apply3(m, 1, 0, 0);
    v_ = apply3(m, 0, 0, 1);
    radiusNow_ = radius_;
    // The middle of the bottom disc; along_ leads from there to the top.
    return applyPoint(m, SVec3{0, -height_ / 2, 0});
}

SVec3 CCylinderEmitterShape::offset(SParticleRandom& random) {
    const float a = random.uniform();
    const float angle = random.uniform() * kTwoPi;
    // The square root spreads points evenly over the disc. A draw of 0.25 gives half the radius,
    // and the circle inside that holds a quarter of the area.
    const float radial = std::sqrt(random.uniform()) * radiusNow_;
    return add(mul(along_, a),
               mul(add(mul(u_, std::cos(angle)), mul(v_, std::sin(angle))), radial));
}

CPointEmitterShape::CPointEmitterShape(SVec3 position) : position_(position) {
    initHistory();
}

CGaussianEmitterShape::CGaussianEmitterShape(SVec3, const float& deviation)
    : deviation_(deviation) {
    initHistory();
}

// The matrix has no part in this offset, so the emitter's scale and rotation don't change the
// cloud. The number of draws varies, since rejected pairs are drawn again.
SVec3 CGaussianEmitterShape::offset(SParticleRandom& random) {
    // The polar method; of the second pair only one deviate is used.
    const float sigma = deviation_;
    float a = 0.0f;
    float b = 0.0f;
    float s = 0.0f;
    // Keeps only pairs inside the unit circle, and drops s = 0, for which the logarithm and the
    // division below have no finite result.
    do {
        a = 2.0f * random.uniform() - 1.0f;
        b = 2.0f * random.uniform() - 1.0f;
        s = a * a + b * b;
    } while (s <= 0.0f || s > 1.0f);
    const float g = std::sqrt(-2.0f * std::log(s) / s);
    const float x = a * g * sigma;
    const float y = b * g * sigma;
    do {
        a = 2.0f * random.uniform() - 1.0f;
        b = 2.0f * random.uniform() - 1.0f;
        s = a * a + b * b;
    } while (s <= 0.0f || s > 1.0f);
    const float z = a * std::sqrt(-2.0f * std::log(s) / s) * sigma;
    return {x, y, z};
}

CConeEmitterShape::CConeEmitterShape(const float& height, const float& radiusB,
                                     const float& radiusA)
    : height_(height), radiusB_(radiusB), radiusA_(radiusA) {
    initHistory();
}

SVec3 CConeEmitterShape::frame(const float* m) {
    along_ = apply3(m, 0, -height_, 0);
    u_ = apply3(m, 1, 0, 0);
    v_ = apply3(m, 0, 0, 1);
    a_ = radiusA_;
    b_ = radiusB_;
    // The origin is the apex, and along_ points down from it to the base at local y = 0.
    return applyPoint(m, SVec3{0, height_, 0});
}

// f is the share of the way from apex to base, and the sideways distance shrinks with it. With
// height 2, base radii 1 and 3, f = 0.5 and a last draw of 0.5, radius is 2 and the point lies at
// y = 1, 1 away from the axis.
SVec3 CConeEmitterShape::offset(SParticleRandom& random) {
    const float f = std::sqrt(random.uniform());
    const float angle = random.uniform() * kTwoPi;
    const float radius = a_ + (b_ - a_) * random.uniform();
    return add(mul(along_, f),
               mul(add(mul(u_, std::cos(angle)), mul(v_, std::sin(angle))), f * radius));
}

CLineEmitterShape::CLineEmitterShape(const float& length) : length_(length) {
    initHistory();
}

SVec3 CLineEmitterShape::frame(const float* m) {
    // The line starts at the emitter and runs along local z; it isn't centred.
    l_ = apply3(m, 0, 0, length_);
    return translation(m);
}

SVec3 CLineEmitterShape::offset(SParticleRandom& random) {
    return mul(l_, random.uniform());
}

CMeshEmitterShape::CMeshEmitterShape(scene::IMesh* mesh) {
    for (int i = 0; i < 16; ++i) {
        current_[i] = previous_[i] = kIdentity[i];
    }
    setMesh(mesh);
}

CMeshEmitterShape::~CMeshEmitterShape() {
    // Has to come before the drop, as unmapping reaches the buffers through mesh_.
    endStep();
    if (mesh_ != nullptr) {
        mesh_->drop();
    }
}

// Any mapping belongs to the old mesh, so it is ended first. The new mesh is grabbed before the
// old one is dropped, so setting the same mesh again can't release its last reference in between.
void CMeshEmitterShape::setMesh(scene::IMesh* mesh) {
    endStep();
    if (mesh != nullptr) {
        mesh->grab();
    }
    if (mesh_ != nullptr) {
        mesh_->drop();
    }
    mesh_ = mesh;
    // Stays 0 when the mesh is null, empty or refused, which makes meshPoint() return the local
    // origin.
    indexCount_ = 0;
    if (mesh_ == nullptr || mesh_->getBufferCount() == 0) {
        return;
    }
    const Ref<scene::CMeshBuffer> buffer = mesh_->getBuffer(0);
    const bool shared = !buffer || !buffer->streams ||
                        (buffer->streams->getFlags() & video::CVertexStreams::kSharedBuffer) != 0;
    if (shared) {
        logf(ELL_ERROR,
             "a mesh used as an emitter's shape doesn't own its geometry. This emitter will not "
             "work. Override CColladaFactory::isSharingProcessBuffer for controllers to correct "
             "this.");
        mesh_->drop();
        mesh_ = nullptr;
        return;
    }
    indexCount_ = buffer->indexCount;
}

// Maps the indices and positions for meshPoint(). It needs 16-bit indices and float positions of
// at least three components; otherwise it returns with nothing mapped and samples come from the
// origin. A second call before endStep() does nothing, which keeps maps and unmaps paired.
void CMeshEmitterShape::beginStep() {
    if (mesh_ == nullptr || mapped_ || mesh_->getBufferCount() == 0) {
        return;
    }
    const Ref<scene::CMeshBuffer> buffer = mesh_->getBuffer(0);
    const uint8_t slot = buffer->streams ? buffer->streams->findStream(video::EVA_POSITION) : 255;
    if (!buffer->indexBuffer || buffer->indexType != video::EIT_16BIT || slot == 255) {
        return;
    }
    const video::SVertexStream& stream = buffer->streams->getStream(slot);
    if (!stream.buffer || stream.type != video::EVVT_FLOAT || stream.count < 3) {
        return;
    }
    // Widened to 64 bits so that large counts can't wrap round before the range check. indexOffset
    // counts indices, not bytes: 100 means byte 200.
    const uint64_t indexBytes = uint64_t{buffer->indexCount} * 2u;
    const uint64_t indexStart = uint64_t{buffer->indexOffset} * 2u;
    if (indexStart + indexBytes > buffer->indexBuffer->getSize()) {
        return;
    }
    // A stride of 0 means tightly packed positions, three floats of 4 bytes.
    stride_ = stream.stride != 0 ? stream.stride : 12u;
    // Whole strides after the stream's offset: 1000 bytes with offset 40 and stride 32 hold 30
    // vertices. The comparison comes first because the unsigned subtraction would wrap for an
    // offset past the end.
    vertexCount_ = static_cast<uint32_t>(stream.buffer->getSize() > stream.offset
                                             ? (stream.buffer->getSize() - stream.offset) / stride_
                                             : 0);
    indices_ = static_cast<const uint16_t*>(buffer->indexBuffer->map(
        video::EBMA_READ, static_cast<uint32_t>(indexStart), static_cast<uint32_t>(indexBytes), 0));
    positions_ = static_cast<const uint8_t*>(stream.buffer->map(
        video::EBMA_READ, 0, static_cast<uint32_t>(stream.buffer->getSize()), 0));
    if (positions_ != nullptr) {
        positions_ += stream.offset;
    }
    // Set even if a map call returned null; endStep() unmaps just the buffers whose pointers are
    // set.
    mapped_ = true;
}

// Does nothing without an open step. It looks the buffers up again through the mesh, so the mesh's
// index buffer and position stream must not be replaced between beginStep() and here.
void CMeshEmitterShape::endStep() {
    if (!mapped_) {
        return;
    }
    const Ref<scene::CMeshBuffer> buffer = mesh_->getBuffer(0);
    const uint8_t slot = buffer->streams->findStream(video::EVA_POSITION);
    if (indices_ != nullptr) {
        buffer->indexBuffer->unmap();
    }
    if (positions_ != nullptr) {
        buffer->streams->getStream(slot).buffer->unmap();
    }
    indices_ = nullptr;
    positions_ = nullptr;
    mapped_ = false;
}

SVec3 CMeshEmitterShape::meshPoint(SParticleRandom& random) {
    // Without index data (no mesh, or one without indices) the shape emits
    // from its origin.
    if (mesh_ == nullptr || indices_ == nullptr || positions_ == nullptr || indexCount_ < 3) {
        return {};
    }
    // Picks a triangle by index alone, whatever its area, so finely divided parts of a mesh emit
    // more densely. With 36 indices, a remainder of 17 gives triangle 5.
    const uint32_t triangle = (random.next() % indexCount_) / 3;
    const float w1 = random.uniform();
    const float w2 = random.uniform();
    const float w3 = random.uniform();
    SVec3 c[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t at = 3 * triangle + k;
        // With a count that isn't a multiple of 3 the last triangle is incomplete, and index 0
        // stands in for its absent corners.
        const uint32_t index = at < indexCount_ ? indices_[at] : 0;
        if (index >= vertexCount_) {
            return {};
        }
        const float* p = reinterpret_cast<const float*>(positions_ + uint64_t{index} * stride_);
        c[k] = SVec3{p[0], p[1], p[2]};
    }
    // Dividing by the sum makes the weights add up to 1, which keeps the point within the
    // triangle: 0.5, 0.5 and 1 become 0.25, 0.25 and 0.5. A sum of 0 can't be divided by and gives
    // the first corner.
    const float sum = w1 + w2 + w3;
    if (sum <= 0.0f) {
        return c[0];
    }
    return mul(add(add(mul(c[0], w1), mul(c[1], w2)), mul(c[2], w3)), 1.0f / sum);
}

// Places one mesh point with both matrices and mixes the results, so rotation and scale are
// interpolated as well as position. The cubic samplers use this too, as two matrices leave no
// third position for a curve.
SVec3 CMeshEmitterShape::blend(SParticleRandom& random, float t) {
    const SVec3 p = meshPoint(random);
    return add(mul(applyPoint(previous_, p), 1.0f - t), mul(applyPoint(current_, p), t));
}

SVec3 CMeshEmitterShape::sample(SParticleRandom& random) {
    return applyPoint(current_, meshPoint(random));
}
SVec3 CMeshEmitterShape::sampleLinear(SParticleRandom& random, float t) {
    return blend(random, t);
}
SVec3 CMeshEmitterShape::sampleCubicPrevious(SParticleRandom& random, float t) {
    return blend(random, t);
}
SVec3 CMeshEmitterShape::sampleCubicCurrent(SParticleRandom& random, float t) {
    return blend(random, t);
}

void CMeshEmitterShape::setTransform(const float* matrix) {
    for (int i = 0; i < 16; ++i) {
        previous_[i] = current_[i];
        current_[i] = matrix[i];
    }
}

// Makes both ends of the step the current placement, so blending gives the same point for any t
// until the next setTransform().
void CMeshEmitterShape::restart() {
    for (int i = 0; i < 16; ++i) {
        previous_[i] = current_[i];
    }
}

// The meaning of a dimension depends on the shape: A = 1, B = 2, C = 3 give a box of 2 by 3 by 1
// in x, y and z, but a cylinder of height 3 and radius 1. An unknown type still yields a shape, so
// the result isn't null.
IParticleEmitterShape* createEmitterShape(int32_t shapeType, const float& dimensionA,
                                          const float& dimensionB, const float& dimensionC,
                                          scene::IMesh* mesh) {
    switch (shapeType) {
        case kShapeBox:
            return new CBoxEmitterShape(dimensionB, dimensionC, dimensionA);
        case kShapeSphere:
            return new CSphereEmitterShape(SVec3{}, dimensionA);
        case kShapeCylinder:
            return new CCylinderEmitterShape(dimensionC, dimensionA);
        case kShapePoint:
            return new CPointEmitterShape(SVec3{});
        case kShapeGaussian:
            return new CGaussianEmitterShape(SVec3{}, dimensionA);
        case kShapeCone:
            return new CConeEmitterShape(dimensionC, dimensionB, dimensionA);
        case kShapeLine:
            return new CLineEmitterShape(dimensionA);
        case kShapeMesh:
            return new CMeshEmitterShape(mesh);
        default:
            logf(ELL_WARNING, "unknown emitter shape, using point emitter.");
            return new CPointEmitterShape(SVec3{});
    }
}

}  // namespace vertix::particles
