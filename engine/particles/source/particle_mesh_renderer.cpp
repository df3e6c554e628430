/*
 * Draws particles as whole copies of one mesh. The constructor takes its own copy of the mesh's
 * vertices and indices, setup() repeats the indices once per possible copy, and fill() writes the
 * matching vertices, scaled, turned and placed per particle. setup() has to run before fill(),
 * because it sets copies_, which limits how many meshes fill() may write. Without readable
 * positions there is no mesh and neither method produces anything.
 */
#include "vertix/particles/particle_mesh_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vertix/core/transform_by_matrix.h"
#include "vertix/particles/particle_system.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::particles {

namespace {

// Copies `count` float vectors of `width` components of one attribute,
// refusing a stream that is not float or whose last element would leave its
// buffer (checked in 64 bits).
bool readFloatStream(const video::CVertexStreams& streams, uint32_t attribute, uint32_t width,
                     uint32_t count, std::vector<float>& out) {
    const uint8_t index = streams.findStream(attribute);
    // Index 255 means the attribute has no stream. A zero count is refused here as well, since
    // count - 1 below would wrap around.
    if (index == 255 || count == 0) {
        return false;
    }
    const video::SVertexStream& stream = streams.getStream(index);
    if (!stream.buffer || stream.type != video::EVVT_FLOAT || stream.count < width ||
        stream.stride == 0) {
        return false;
    }
    // Only the last element's own bytes count, not a full stride after it. Three vertices of three
    // floats at offset 12 with stride 32 end at 12 + 64 + 12 = 88.
    const uint64_t end = uint64_t{stream.offset} + uint64_t{stream.stride} * (count - 1) +
                         uint64_t{width} * sizeof(float);
    if (end > stream.buffer->getSize()) {
        return false;
    }
    const auto* data = static_cast<const uint8_t*>(
        stream.buffer->map(video::EBMA_READ, 0, stream.buffer->getSize(), 0));
    if (data == nullptr) {
        return false;
    }
    // out is touched only once every check has passed, so a refused stream leaves it empty, and
    // fill() uses that emptiness to tell that the mesh lacks the attribute.
    out.resize(size_t{count} * width);
    for (uint32_t v = 0; v < count; ++v) {
        std::memcpy(&out[size_t{v} * width], data + stream.offset + uint64_t{stream.stride} * v,
                    width * sizeof(float));
    }
    stream.buffer->unmap();
    return true;
}

// The rotation of the quaternion (axis sin(angle / 2), cos(angle / 2)), as a
// matrix whose columns are the turned axes.
core::CMatrix4<float> particleRotation(const SParticle& p) {
    core::CMatrix4<float> r;
    // A fresh matrix is the identity, which serves both this shortcut and the elements that are
    // not assigned below.
    if (p.angle == 0.0f) {
        return r;
    }
    const float s = std::sin(p.angle * 0.5f);
    const float x = p.axis[0] * s, y = p.axis[1] * s, z = p.axis[2] * s;
    const float w = std::cos(p.angle * 0.5f);
    // The axis must have unit length for this to be a pure rotation, and the angle is in radians.
    // A quarter turn about z gives r[0] = 0 and r[1] = 1, so x turns into y.
    r[0] = 1 - 2 * (y * y + z * z);
    r[1] = 2 * (x * y + z * w);
    r[2] = 2 * (x * z - y * w);
    r[4] = 2 * (x * y - z * w);
    r[5] = 1 - 2 * (x * x + z * z);
    r[6] = 2 * (y * z + x * w);
    r[8] = 2 * (x * z + y * w);
    r[9] = 2 * (y * z - x * w);
    r[10] = 1 - 2 * (x * x + y * y);
    return r;
}

// Applies the three axis columns without the translation. out must not be the same array as v,
// because v is read again after the first element has been written.
void turn(const core::CMatrix4<float>& f, const float* v, float* out) {
    for (int r = 0; r < 3; ++r) {
        out[r] = f[r] * v[0] + f[4 + r] * v[1] + f[8 + r] * v[2];
    }
}

}  // namespace

CParticleMeshRenderer::CParticleMeshRenderer(const scene::CMeshBuffer* buffer) {
    if (buffer == nullptr || !buffer->streams) {
        return;
    }
    const video::CVertexStreams& streams = *buffer->streams;
    const uint32_t vertices = streams.getVertexCount();
    // Positions are the one attribute a mesh cannot do without. Leaving before meshVertexCount_ is
    // set makes setup() and fill() see no mesh.
    if (!readFloatStream(streams, video::EVA_POSITION, 3, vertices, positions_)) {
        return;
    }
    meshVertexCount_ = vertices;
    // The results are ignored on purpose: without normals none are written, and without texture
    // coordinates zeros take their place.
    readFloatStream(streams, video::EVA_NORMAL, 3, vertices, normals_);
    readFloatStream(streams, video::EVA_TEXCOORD0, 2, vertices, texcoords_);
    if (buffer->indexBuffer && buffer->indexType == video::EIT_16BIT) {
        // Offset and count are in indices of two bytes each, widened to 64 bits before the
        // multiplication so that large values cannot wrap past the size check.
        const uint64_t first = uint64_t{buffer->indexOffset} * 2;
        const uint64_t bytes = uint64_t{buffer->indexCount} * 2;
        if (first + bytes <= buffer->indexBuffer->getSize() && bytes > 0) {
            const auto* data = static_cast<const uint8_t*>(
                buffer->indexBuffer->map(video::EBMA_READ, 0, buffer->indexBuffer->getSize(), 0));
            if (data != nullptr) {
                meshIndices_.resize(buffer->indexCount);
                std::memcpy(meshIndices_.data(), data + first, bytes);
                buffer->indexBuffer->unmap();
                meshIndexCount_ = buffer->indexCount;
            }
        }
    }
}

SharedParticleIndices CParticleMeshRenderer::setup(CParticleSystem& s) {
    // The particle limit sets the number of copies, or the reserved count when there is no limit;
    // a negative budget becomes zero copies.
    const int32_t budget = s.maxParticles > 0 ? s.maxParticles : s.reservedParticles;
    // Copies stop at the last one whose vertices all fit 16-bit indices,
    // rather than wrapping onto other copies' vertices.
    const uint32_t fitting = meshVertexCount_ > 0 ? 65536u / meshVertexCount_ : 0;
    // A mesh of 24 vertices fits 2730 times, since 2730 * 24 = 65520. fill() uses copies_ again so
    // that it never writes vertices without indices.
    copies_ = std::min<uint32_t>(budget > 0 ? static_cast<uint32_t>(budget) : 0, fitting);
    auto data = std::make_shared<SSharedParticleIndices>();
    data->indices.resize(size_t{copies_} * meshIndexCount_);
    for (uint32_t i = 0; i < copies_; ++i) {
        for (uint32_t k = 0; k < meshIndexCount_; ++k) {
            // Copy i refers to its own block of vertices: with 24 vertices, mesh index 5 becomes
            // 53 in copy 2. The cast loses nothing as long as the mesh's indices stay below its
            // vertex count.
            data->indices[size_t{i} * meshIndexCount_ + k] =
                static_cast<uint16_t>(meshIndices_[k] + i * meshVertexCount_);
        }
    }
    return data;
}

int32_t CParticleMeshRenderer::fill(CParticleSystem& s, const SParticleVertexTarget& target,
                                    uint32_t firstVertex) {
    const uint32_t per = meshVertexCount_;
    if (per == 0) {
        return 0;
    }
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const core::CMatrix4<float> world(s.worldMatrix != nullptr ? s.worldMatrix : kIdentity);
    const uint32_t format = s.vertexFormat;
    // The comparison keeps the unsigned subtraction from wrapping when firstVertex already lies
    // past the end of the target.
    const size_t left = target.capacity > firstVertex ? target.capacity - firstVertex : 0;
    const size_t room = std::min({mappableVertices(firstVertex, size_t{per} * s.particles.size()),
                                  left, size_t{copies_} * per});
    const float* E = s.referenceExtents;
    const bool writeNormals = (format & (1u << video::EVA_NORMAL)) != 0 && !normals_.empty() &&
                              target.normal.base != nullptr;

    int32_t written = 0;
    size_t vertex = 0;
    for (SParticle* pp : s.particles) {
        const SParticle& p = *pp;
        // A skipped particle takes up no vertices, so the copies stay packed from firstVertex on.
        // The return value, not the particle count, therefore tells how many copies to draw.
        if (s.skipInvisible && p.color[3] == 0) {
            continue;
        }
        // Stops at whole meshes: a copy that would only partly fit is left out rather than drawn
        // with missing corners.
        if (vertex + per > room) {
            break;
        }
        const core::CMatrix4<float> rotation = particleRotation(p);
        // The particle turns first and the world matrix acts on the result. Particles already kept
        // in world space must not get the world matrix a second time.
        const core::CMatrix4<float> frame =
            s.localSpace ? TransformByMatrix4x3(world, rotation) : rotation;
        float c[3] = {p.position[0], p.position[1], p.position[2]};
        if (s.localSpace) {
            // Here the position offset is already oriented like the world, so only the translation
            // is added; otherwise it is turned by the world matrix first.
            if (s.directionInWorld) {
                for (int a = 0; a < 3; ++a) {
                    c[a] += world[12 + a];
                }
            } else {
                float moved[3];
                turn(world, p.position, moved);
                for (int a = 0; a < 3; ++a) {
                    c[a] = moved[a] + world[12 + a];
                }
            }
        }
        const size_t v0 = firstVertex + vertex;
        for (uint32_t v = 0; v < per; ++v) {
            const float* m = &positions_[size_t{v} * 3];
            if (target.position.base != nullptr) {
                float local[3], turned[3];
                for (int a = 0; a < 3; ++a) {
                    // Scales the mesh from its reference extents to the particle's size, then
                    // moves the pivot to the centre of rotation. Vertex 2, size 3, extent 4 and
                    // pivot 0.5 give 2 * 3 / 4 - 0.5 = 1. The extents must not be zero.
                    local[a] = m[a] * p.size[a] / E[a] - p.pivot[a];
                }
                turn(frame, local, turned);
                float* out = target.position.at(v0 + v);
                for (int a = 0; a < 3; ++a) {
                    out[a] = c[a] + turned[a];
                }
            }
            if (writeNormals) {
                turn(frame, &normals_[size_t{v} * 3], target.normal.at(v0 + v));
            }
            // Unit n uses bit n of the format but slot n - 1 of the target's and the renderer's
            // arrays.
            for (uint32_t unit = 1; unit <= 8; ++unit) {
                const SParticleVertexTarget::SStream& st = target.texcoords[unit - 1];
                if ((format & (1u << unit)) == 0 || st.base == nullptr) {
                    continue;
                }
                // u and w are loaded afresh for each unit, so the adjustment of one unit does not
                // carry over into the next.
                float u = texcoords_.empty() ? 0.0f : texcoords_[size_t{v} * 2];
                float w = texcoords_.empty() ? 0.0f : texcoords_[size_t{v} * 2 + 1];
                adjustTexcoord(textureUnits[unit - 1], 0.0f, u, w);
                st.at(v0 + v)[0] = u;
                st.at(v0 + v)[1] = w;
            }
            if (target.color.base != nullptr) {
                std::memcpy(target.color.at(v0 + v), p.color, 4);
            }
            if ((format & (1u << 28)) != 0 && target.custom.base != nullptr) {
                std::memcpy(target.custom.at(v0 + v), p.customAttribute, 16);
            }
        }
        vertex += per;
        ++written;
    }
    return written;
}

}  // namespace vertix::particles
