/*
 * Computes on the CPU, vertex by vertex, sphere map texture coordinates and light directions
 * packed as colours, and works out which clip planes to switch. Both generators take the vertex
 * range from the primitive stream, size the output array, check the streams they need against that
 * range, and only then read the client copies in place. Input is addressed by absolute vertex
 * number and output from 0, so element i belongs to vertex first + i.
 */
#include "vertix/video/fixed_gl_soft_gen.h"

#include <cmath>

#include "vertix/logger.h"
#include "vertix/video/buffer.h"
#include "vertix/video/light.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {

namespace {

using Vec3 = core::vector3d<float>;

float softGenDot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Left as it is when its length is 0.
Vec3 softGenNormalized(const Vec3& v) {
    const float lengthSq = softGenDot(v, v);
    // A light standing exactly on a vertex gives a zero vector. Dividing would make it NaN;
    // returned as it is, packDirection turns it into (0.5, 0.5, 0.5).
    if (lengthSq == 0.0f) {
        return v;
    }
    const float length = std::sqrt(lengthSq);
    return {v.x / length, v.y / length, v.z / length};
}
Vec3 readVec3(const uint8_t* at) {
    // Copied as bytes rather than read through a float pointer, because offset and stride may put
    // the attribute at an unaligned address.
    float v[3];
    __builtin_memcpy(v, at, sizeof v);
    return {v[0], v[1], v[2]};
}
void writeFloats(uint8_t* at, const float* values, uint32_t count) {
    __builtin_memcpy(at, values, count * sizeof(float));
}

// A stream read in place: its vertex 0 and its stride.
struct SSoftGenInput {
    const uint8_t* base = nullptr;
    uint32_t stride = 0;
    const uint8_t* at(uint32_t vertex) const { return base + size_t(vertex) * stride; }
};

// Result of looking up one stream. The SSoftGenInput is filled in for ESGI_OK alone.
enum E_SOFT_GEN_INPUT : uint8_t {
    ESGI_OK,
    ESGI_ABSENT,
    ESGI_NOT_FLOAT,
    ESGI_NO_CLIENT_COPY,
    ESGI_SHORT
};

// The draw's vertex range [first, end) comes from the primitive stream, not
// from the vertex data: every vertex read must lie inside the client copy.
E_SOFT_GEN_INPUT findSoftGenInput(const CVertexStreams* streams, const uint8_t* attributeMap,
                                  uint32_t attribute, uint32_t first, uint32_t end,
                                  SSoftGenInput& input) {
    const uint8_t index = attributeMap != nullptr ? attributeMap[attribute] : 255;
    if (streams == nullptr || index == 255 || index >= streams->getStreamCount()) {
        return ESGI_ABSENT;
    }
    const SVertexStream& stream = streams->getStream(index);
    if (stream.type != EVVT_FLOAT) {
        return ESGI_NOT_FLOAT;
    }
    const IBuffer* buffer = stream.buffer.get();
    if (buffer == nullptr || buffer->getClientData() == nullptr) {
        return ESGI_NO_CLIENT_COPY;
    }
    // Stride 0 means tightly packed: three floats, 12 bytes.
    const uint64_t stride = stream.stride != 0 ? stream.stride : 3u * sizeof(float);
    // The last vertex needs its 12 bytes but not a whole stride: with offset 0, stride 32 and end
    // 4 the buffer must hold 3 * 32 + 12 = 108 bytes. The sum is 64-bit so that a huge end cannot
    // wrap and pass. An empty range reads nothing and skips the test, which also keeps end - 1
    // from wrapping at 0.
    if (end > first && uint64_t(stream.offset) + uint64_t(end - 1) * stride + 3u * sizeof(float) >
                           buffer->getSize()) {
        return ESGI_SHORT;
    }
    input.base = static_cast<const uint8_t*>(buffer->getClientData()) + stream.offset;
    input.stride = static_cast<uint32_t>(stride);
    return ESGI_OK;
}

bool failSoftGen(const char* who, const char* message) {
    logWithHint(who, message, ELL_ERROR);
    return false;
}

// The inputs of one generation: the streams, the attribute map and the
// vertex range of the draw.
struct SSoftGenSource {
    const CVertexStreams* streams;
    const uint8_t* attributeMap;
    uint32_t first;
    uint32_t end;
};

// Checks one input; on failure logs the message of its state and answers false.
bool requireSoftGenInput(const char* who, const SSoftGenSource& source, uint32_t attribute,
                         const char* absent, const char* notFloat, const char* noClientCopy,
                         SSoftGenInput& input) {
    switch (findSoftGenInput(source.streams, source.attributeMap, attribute, source.first,
                             source.end, input)) {
        case ESGI_OK:
            return true;
        case ESGI_ABSENT:
            return failSoftGen(who, absent);
        case ESGI_NOT_FLOAT:
            return failSoftGen(who, notFloat);
        case ESGI_SHORT:
            return failSoftGen(who, "vertex range runs past the stream's data");
        case ESGI_NO_CLIENT_COPY:
            break;
    }
    return failSoftGen(who, noClientCopy);
}

constexpr const char* kTexGenWho = "softTexGen";
constexpr const char* kColorGenWho = "softColorGen";
constexpr const char* kTexGenNoClientCopy =
    "software texgen from buffers with no client copy not supported";
constexpr const char* kColorGenNoClientCopy =
    "software color from buffers with no client copy not supported";

bool requirePosition(const char* who, const SSoftGenSource& source, SSoftGenInput& input) {
    return requireSoftGenInput(
        who, source, EVA_POSITION, "sphere map tex gen with no position stream!",
        "software texgen from non float position not supported", kTexGenNoClientCopy, input);
}
bool requireNormal(const char* who, const SSoftGenSource& source, SSoftGenInput& input) {
    return requireSoftGenInput(who, source, EVA_NORMAL, "sphere map tex gen with no normal stream!",
                               "software texgen from non float normals not supported",
                               kTexGenNoClientCopy, input);
}

// Falls back to one shared default matrix when there is no light or it has no transformation. The
// result is a reference, so use it only while the light is alive.
const core::CMatrix4<float>& lightTransform(const CLight* light) {
    static const core::CMatrix4<float> kIdentity;
    const core::CMatrix4<float>* m = light != nullptr ? light->getTransformation() : nullptr;
    return m != nullptr ? *m : kIdentity;
}

// Maps each component from [-1, 1] to [0, 1] so that a direction fits in a colour: (0, 0, 1)
// becomes (0.5, 0.5, 1) with w at 1. Reading it back takes 2 * c - 1.
core::vector4d<float> packDirection(const Vec3& d) {
    core::vector4d<float> c;
    c.x = 0.5f * d.x + 0.5f;
    c.y = 0.5f * d.y + 0.5f;
    c.z = 0.5f * d.z + 0.5f;
    c.w = 1.0f;
    return c;
}

}  // namespace

// Reflects the eye-to-vertex direction u about the normal n and projects the result r onto the
// sphere map. For u = (0, 0, -1) and n = (0.707, 0, 0.707), twice is -1.414, r is (1, 0, 0), m is
// 1.414 and s becomes 0.5 + 1 / 2.828 = 0.854, with t at 0.5. The input pointers must already
// stand at the first vertex wanted, since i counts from 0.
void computeSphereMap(const core::CMatrix4<float>& modelView, uint32_t count,
                      const uint8_t* positions, uint32_t positionStride, const uint8_t* normals,
                      uint32_t normalStride, uint8_t* output, uint32_t outputStride) {
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3 u = softGenNormalized(
            modelView.transformVect(readVec3(positions + size_t(i) * positionStride)));
        const Vec3 n = modelView.rotateVect(readVec3(normals + size_t(i) * normalStride));
        const float twice = 2.0f * softGenDot(u, n);
        const Vec3 r{u.x - twice * n.x, u.y - twice * n.y, u.z - twice * n.z};
        const float m = std::sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0f) * (r.z + 1.0f));
        // m is 0 only for r = (0, 0, -1); the coordinate is then the centre.
        const float st[2] = {m != 0.0f ? 0.5f + r.x / (2.0f * m) : 0.5f,
                             m != 0.0f ? 0.5f - r.y / (2.0f * m) : 0.5f};
        writeFloats(output + size_t(i) * outputStride, st, 2);
    }
}

bool softTexGen(uint8_t type, const core::CMatrix4<float>& modelView, const CVertexStreams* streams,
                const uint8_t* attributeMap, const CPrimitiveStream& primitives,
                core::SScopedProcessArray<core::vector2d<float>>& out) {
    const uint32_t first = primitives.getFirstVertex();
    const uint32_t end = primitives.getEndVertex();
    // An empty or reversed range counts as zero vertices instead of wrapping to a huge count.
    const uint32_t count = end > first ? end - first : 0;
    if (out.reset(count) == nullptr) {
        return failSoftGen(kTexGenWho, "failed to allocate process buffer for tex gen");
    }
    if (type != kFixedTexGenSphereMap) {
        // Only the sphere map is generated here; the simple one is a texture
        // matrix over the normals.
        out.reset(0);
        return false;
    }
    const SSoftGenSource source{streams, attributeMap, first, end};
    SSoftGenInput position;
    SSoftGenInput normal;
    if (!requirePosition(kTexGenWho, source, position) ||
        !requireNormal(kTexGenWho, source, normal)) {
        return false;
    }
    computeSphereMap(modelView, count, position.at(first), position.stride, normal.at(first),
                     normal.stride, reinterpret_cast<uint8_t*>(out.get()),
                     sizeof(core::vector2d<float>));
    return true;
}

// Writes a light direction for each vertex, in object space or in the vertex's tangent space. The
// light is brought into object space once, before the loops, so that the vertex data can be used
// untransformed.
bool softColorGen(uint8_t type, const core::CMatrix4<float>& inverseWorld, const CLight* light,
                  const CVertexStreams* streams, const uint8_t* attributeMap,
                  const CPrimitiveStream& primitives,
                  core::SScopedProcessArray<core::vector4d<float>>& out) {
    const uint32_t first = primitives.getFirstVertex();
    const uint32_t end = primitives.getEndVertex();
    const uint32_t count = end > first ? end - first : 0;
    if (out.reset(count) == nullptr) {
        return failSoftGen(kColorGenWho, "failed to allocate process buffer for color gen");
    }
    const core::CMatrix4<float>& lightWorld = lightTransform(light);
    const Vec3 lightPosition =
        inverseWorld.transformVect(Vec3{lightWorld[12], lightWorld[13], lightWorld[14]});
    // Elements 8 to 10 are the third axis of the light's matrix, as 12 to 14 above are its
    // translation. The result is normalised because either matrix may carry a scale.
    const Vec3 lightDirection = softGenNormalized(
        inverseWorld.rotateVect(Vec3{lightWorld[8], lightWorld[9], lightWorld[10]}));
    core::vector4d<float>* colours = out.get();
    const SSoftGenSource source{streams, attributeMap, first, end};

    if (type == kFixedColorGenObjectPoint) {
        SSoftGenInput position;
        if (!requirePosition(kColorGenWho, source, position)) {
            return false;
        }
        // With the light at (0, 0, 5) and a vertex at (0, 0, 3) the difference (0, 0, 2)
        // normalises to (0, 0, 1) and is stored as (0.5, 0.5, 1, 1).
        for (uint32_t i = 0; i < count; ++i) {
            const Vec3 p = readVec3(position.at(first + i));
            colours[i] = packDirection(softGenNormalized(
                {lightPosition.x - p.x, lightPosition.y - p.y, lightPosition.z - p.z}));
        }
        return true;
    }
    if (type == kFixedColorGenTangentPoint || type == kFixedColorGenTangentDirectional) {
        SSoftGenInput position;
        SSoftGenInput tangent;
        SSoftGenInput binormal;
        SSoftGenInput normal;
        const bool point = type == kFixedColorGenTangentPoint;
        // Positions matter only to the point variant. For the directional one the position input
        // stays empty, and the loop below must not read it.
        if ((point && !requirePosition(kColorGenWho, source, position)) ||
            !requireSoftGenInput(kColorGenWho, source, EVA_TANGENT0,
                                 "Tangent space colorgen need the tangent stream!",
                                 "software color from non float tangents not supported",
                                 kColorGenNoClientCopy, tangent) ||
            !requireSoftGenInput(kColorGenWho, source, EVA_BINORMAL0,
                                 "Tangent space colorgen need the binormal stream!",
                                 "software color from non float binormals not supported",
                                 kColorGenNoClientCopy, binormal) ||
            !requireNormal(kColorGenWho, source, normal)) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t v = first + i;
            Vec3 l = lightDirection;
            if (point) {
                const Vec3 p = readVec3(position.at(v));
                l = softGenNormalized(
                    {lightPosition.x - p.x, lightPosition.y - p.y, lightPosition.z - p.z});
            }
            // The three dot products express l in the basis of tangent, binormal and normal.
            const Vec3 d{softGenDot(l, readVec3(tangent.at(v))),
                         softGenDot(l, readVec3(binormal.at(v))),
                         softGenDot(l, readVec3(normal.at(v)))};
            // Normalised again, as basis vectors from the streams need not have unit length or
            // stand at right angles.
            colours[i] = packDirection(softGenNormalized(d));
        }
        return true;
    }
    // The other modes are not generated per vertex.
    out.reset(0);
    return false;
}

// Compares the wanted clip planes with those already on: the first mask returned holds the planes
// to switch on, the second those to switch off. With 6 planes, enableBits 0x45 and cached 0x03,
// available is 0x3F and wanted 0x05, which gives 0x04 and 0x02; plane 0 is in both and needs no
// change.
SFixedClipPlaneSwitches computeFixedClipPlaneSwitches(uint32_t enableBits, uint32_t planeCount,
                                                      uint32_t cached) {
    // Shifting a 32-bit value by 32 is undefined, so 32 planes or more take the full mask
    // directly.
    const uint32_t available = planeCount >= 32 ? ~0u : (1u << planeCount) - 1u;
    const uint32_t wanted = enableBits & available;
    return {wanted & ~cached, cached & available & ~wanted};
}

}  // namespace vertix::video
