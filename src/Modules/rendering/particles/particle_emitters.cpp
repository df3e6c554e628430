/*
 * Picks spawn positions for particles inside simple shapes: a point, a box, a sphere, a ring and a
 * cylinder. Each shape reads its measures from the pack stream in a fixed order and then turns
 * draws from one shared random source into positions. The order and number of draws are part of
 * the result, because with the same sequence of random numbers one draw more or less shifts every
 * later position.
 */
#include "particle_emitters.h"

#include <cmath>

#include "mem_stream.h"
#include "vertix/timer.h"

namespace {

// Null means that the engine's own randomizer is used.
ParticleRandomFn gParticleRandomSource = nullptr;

// A radius from [minimum, maximum): an empty range gives the minimum (a
// remainder by 0 is not a number), the draw is made either way.
float EmitterRadiusDraw(float minimum, float maximum) {
    const float draw = static_cast<float>(ParticleRandom());
    const float range = maximum - minimum;
    // With a minimum of 2, a maximum of 5 and a draw of 100, the range is 3, the remainder 1 and
    // the radius 3.
    return range == 0.0f ? minimum : minimum + std::fmod(draw, range);
}

// Two direction draws normalised in the plane, then a radius draw: the
// ring's and the cylinder's x and y about their centre.
void EmitterPlanarPoint(const vertix::core::vector3df& center, float minimum, float maximum,
                        vertix::core::vector3df& out) {
    float dx = ParticleDirectionDraw();
    float dy = ParticleDirectionDraw();
    const float lengthSq = dx * dx + dy * dy;
    // Two zero draws have no direction and would divide by 0; they stay zero and put the point on
    // the centre whatever the radius. Draws of 300 and 400 have length 500 and become 0.6 and 0.8,
    // so a radius of 10 moves the point by (6, 8).
    if (lengthSq != 0.0f) {
        const float length = std::sqrt(lengthSq);
        dx /= length;
        dy /= length;
    }
    const float rho = EmitterRadiusDraw(minimum, maximum);
    out = {center.x + rho * dx, center.y + rho * dy, center.z};
}

}  // namespace

vertix::core::vector3df ReadParticleVector(MemStream& stream) {
    vertix::core::vector3df v;
    // Separate statements fix the reading order x, y, z; as function arguments the order would be
    // unspecified.
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}

int32_t ParticleRandom() {
    return gParticleRandomSource != nullptr ? gParticleRandomSource() : vertix::CRandomizer::rand();
}

void SetParticleRandomSource(ParticleRandomFn source) {
    gParticleRandomSource = source;
}

// For draws that are not negative the result is a whole number from -500 to 499: 1234 leaves 234
// and gives -266.
float ParticleDirectionDraw() {
    // The conversion comes before the remainder, as the placement of every
    // recorded effect depends on it.
    return std::fmod(static_cast<float>(ParticleRandom()), 1000.0f) - 500.0f;
}

void CPointEmitter::GeneratePosition(vertix::core::vector3df& out) {
    out = center;
}

bool CPointEmitter::Load(MemStream& stream) {
    center = ReadParticleVector(stream);
    return !stream.Failed();
}

CBoxEmitter::CBoxEmitter(const vertix::core::vector3df& minimum,
                         const vertix::core::vector3df& maximum)
    : minCorner(minimum), maxCorner(maximum) {}

void CBoxEmitter::GeneratePosition(vertix::core::vector3df& out) {
    for (int axis = 0; axis < 3; ++axis) {
        const float low = minCorner[axis];
        const float range = maxCorner[axis] - low;
        // An axis with almost no extent takes no draw, so a flat box uses two random numbers and a
        // full one three.
        if (std::fabs(range) > 1e-6f) {
            // The factor is 1/2^31: from 2 to 6, a draw of 1073741824 gives 2 + 4 * 0.5 = 4. A
            // draw of 2147483647 rounds up to 2^31 as a float and lands on the high corner itself.
            out[axis] = low + range * 4.656612873077393e-10f * static_cast<float>(ParticleRandom());
        } else {
            out[axis] = low;
        }
    }
}

bool CBoxEmitter::Load(MemStream& stream) {
    center = ReadParticleVector(stream);
    const vertix::core::vector3df size = ReadParticleVector(stream);
    // The stream holds centre and full size, while placement works on corners: centre 1 and size 4
    // give -1 to 3.
    minCorner = center - size / 2.0f;
    maxCorner = center + size / 2.0f;
    return !stream.Failed();
}

void CBoxEmitter::SetBox(const vertix::core::vector3df& minimum,
                         const vertix::core::vector3df& maximum) {
    // Placement reads only the corners, so center keeps its old value here.
    minCorner = minimum;
    maxCorner = maximum;
}

void CBoxEmitter::GetBox(vertix::core::vector3df& minimum, vertix::core::vector3df& maximum) const {
    minimum = minCorner;
    maximum = maxCorner;
}

void CSphereEmitter::GeneratePosition(vertix::core::vector3df& out) {
    vertix::core::vector3df d;
    d.x = ParticleDirectionDraw();
    d.y = ParticleDirectionDraw();
    d.z = ParticleDirectionDraw();
    const float lengthSq = d.getLengthSQ();
    // As in the plane, a zero direction stays zero and the point falls on the centre. The radius
    // is drawn either way, so a sphere always takes four draws.
    if (lengthSq != 0.0f) {
        d /= std::sqrt(lengthSq);
    }
    const float rho = EmitterRadiusDraw(minRadius, maxRadius);
    out = center + d * rho;
}

bool CSphereEmitter::Load(MemStream& stream) {
    center = ReadParticleVector(stream);
    minRadius = stream.ReadFloat();
    maxRadius = stream.ReadFloat();
    return !stream.Failed();
}

void CRingEmitter::GeneratePosition(vertix::core::vector3df& out) {
    vertix::core::vector3df p;
    EmitterPlanarPoint(center, minRadius, maxRadius, p);
    // R = Rz·Ry·Rx about the node's origin, X applied first.
    constexpr double kDegToRad = 0.017453292;
    // The angles are in degrees. The work is done in double and narrowed to float only at the end.
    const double ax = angleX * kDegToRad;
    const double ay = angleY * kDegToRad;
    const double az = angleZ * kDegToRad;
    const double sx = std::sin(ax), cx = std::cos(ax);
    const double sy = std::sin(ay), cy = std::cos(ay);
    const double sz = std::sin(az), cz = std::cos(az);
    const double x = p.x, y = p.y, z = p.z;
    // The centre turns along with the ring, as it is already part of p: a centre of (10, 0, 0)
    // with angleZ 90 ends up at about (0, 10, 0).
    out.x = static_cast<float>(cz * cy * x + (cz * sy * sx - sz * cx) * y +
                               (cz * sy * cx + sz * sx) * z);
    out.y = static_cast<float>(sz * cy * x + (sz * sy * sx + cz * cx) * y +
                               (sz * sy * cx - cz * sx) * z);
    out.z = static_cast<float>(-sy * x + cy * sx * y + cy * cx * z);
}

bool CRingEmitter::Load(MemStream& stream) {
    center = ReadParticleVector(stream);
    minRadius = stream.ReadFloat();
    maxRadius = stream.ReadFloat();
    angleX = stream.ReadFloat();
    angleY = stream.ReadFloat();
    angleZ = stream.ReadFloat();
    return !stream.Failed();
}

void CCylinderEmitter::GeneratePosition(vertix::core::vector3df& out) {
    EmitterPlanarPoint(center, minRadius, maxRadius, out);
    // A height of 0 would make the remainder not a number: the centre's z.
    const float draw = static_cast<float>(ParticleRandom());
    // The cylinder starts at the centre's z and is not centred on it: z 1, height 5 and a draw of
    // 12 give 1 + 2 = 3. The draw is made even for height 0, which keeps the count at four.
    out.z = height == 0.0f ? center.z : center.z + std::fmod(draw, height);
}

bool CCylinderEmitter::Load(MemStream& stream) {
    center = ReadParticleVector(stream);
    minRadius = stream.ReadFloat();
    maxRadius = stream.ReadFloat();
    height = stream.ReadFloat();
    return !stream.Failed();
}
