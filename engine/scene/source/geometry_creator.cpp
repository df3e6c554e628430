/*
 * Builds cube and sphere meshes as 16-bit indexed triangle lists, with all vertex attributes
 * interleaved in one buffer. createGeometryBuffer allocates zeroed vertex and index storage, the
 * builder writes the indices, mapGeometryStreams maps the vertices and yields a pointer and stride
 * per attribute, and the put helpers fill them. The builder must unmap the vertex buffer before
 * finishMesh wraps it in a mesh and computes the box. Without a driver no storage exists, and the
 * builders still return a mesh that has its counts but no data.
 */
#include "vertix/scene/geometry_creator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "vertix/video/video_driver.h"

namespace vertix::scene {

using video::CVertexStreams;
using video::SVertexStream;

namespace {

Ref<video::IBuffer> createClientBuffer(video::IVideoDriver* driver, uint32_t type, uint32_t usage,
                                       uint32_t bytes) {
    // Null is a normal answer here, for a missing driver or an empty buffer, and the callers check
    // for it before they write.
    if (driver == nullptr || bytes == 0) {
        return nullptr;
    }
    video::IBuffer::SDescription d;
    d.type = type;
    d.usage = usage;
    d.size = bytes;
    // The trailing parentheses zero the array, so data that never gets written reads as 0. Nothing
    // here deletes it; ownsData hands that duty on with the description.
    d.clientData = new uint8_t[bytes]();
    d.ownsData = true;
    return driver->createBuffer(d);
}

SGeometryStream streamOf(uint8_t* base, const CVertexStreams& streams, uint32_t attribute) {
    const SVertexStream* s = streams.findStream(attribute, streams.begin());
    // An attribute left out of the mask gives a null data pointer, which turns every put call for
    // it into a no-op.
    if (s == streams.end() || s->buffer == nullptr) {
        return {};
    }
    // The offset is added to the one mapped base, so this holds only for streams that share the
    // position's buffer, as createGeometryBuffer arranges.
    return {base + s->offset, s->stride};
}

void put3(const SGeometryStream& s, uint32_t vertex, float x, float y, float z) {
    if (s.data != nullptr) {
        const float v[3] = {x, y, z};
        // memcpy places no alignment demand on the interleaved vertex. Vertex 3 with a stride of
        // 32 is written 96 bytes past the stream's start.
        std::memcpy(s.data + vertex * s.stride, v, sizeof v);
    }
}

void put2(const SGeometryStream& s, uint32_t vertex, float u, float v) {
    if (s.data != nullptr) {
        const float t[2] = {u, v};
        std::memcpy(s.data + vertex * s.stride, t, sizeof t);
    }
}

void putColor(const SGeometryStream& s, uint32_t vertex, video::SColor color) {
    if (s.data != nullptr) {
        std::memcpy(s.data + vertex * s.stride, &color.color, 4);
    }
}

// Writes the indices through a mapping of the index buffer.
void writeIndices(CMeshBuffer& buffer, const std::vector<uint16_t>& indices) {
    video::IBuffer* ib = buffer.indexBuffer.get();
    if (ib == nullptr || indices.empty()) {
        return;
    }
    const uint32_t bytes = static_cast<uint32_t>(indices.size() * 2);
    void* data = ib->map(video::EBMA_WRITE, 0, bytes, 0);
    // If the mapping fails the indices keep the zeros they were allocated with, and the builder
    // carries on.
    if (data != nullptr) {
        std::memcpy(data, indices.data(), bytes);
        ib->unmap();
    }
}

// The mesh every builder answers: the buffer, no material, the box.
Ref<CMesh> finishMesh(const Ref<CMeshBuffer>& buffer) {
    Ref<CMesh> mesh(new CMesh);
    mesh->addMeshBuffer(buffer, nullptr, nullptr);
    mesh->recomputeBoundingBox();
    return mesh;
}

constexpr float kPi = 3.14159265358979f;

}  // namespace

Ref<CMeshBuffer> createGeometryBuffer(uint32_t attributeMask, video::IVideoDriver* driver,
                                      uint32_t vertexCount, uint32_t indexCount, uint32_t usage) {
    Ref<CMeshBuffer> buffer(new CMeshBuffer);
    Ref<CVertexStreams> streams = CVertexStreams::allocateFromMask(attributeMask);
    // The stride of one interleaved vertex decides the buffer's size.
    const uint32_t stride = streams->setBuffer(nullptr, streams->getAttributeMask(), false, false);
    // With no driver or no vertices this stays null, the streams keep the null buffer bound above,
    // and mapGeometryStreams later answers false.
    Ref<video::IBuffer> vertices =
        createClientBuffer(driver, video::EBT_VERTEX, usage, vertexCount * stride);
    if (vertices != nullptr) {
        streams->setBuffer(vertices, streams->getAttributeMask(), false, false);
    }
    streams->setVertexCount(vertexCount);
    buffer->streams = streams;
    // Two bytes per index, matching the 16-bit type set below: the cube's 36 indices take 72
    // bytes.
    buffer->indexBuffer = createClientBuffer(driver, video::EBT_INDEX, usage, indexCount * 2);
    buffer->primitiveType = video::EPT_TRIANGLES;
    buffer->indexType = video::EIT_16BIT;
    buffer->indexOffset = 0;
    buffer->indexCount = indexCount;
    buffer->vertexOffset = 0;
    buffer->vertexCount = vertexCount;
    return buffer;
}

bool mapGeometryStreams(CMeshBuffer& buffer, SGeometryStream* position, SGeometryStream* texcoord,
                        SGeometryStream* normal, SGeometryStream* color,
                        video::E_BUFFER_MAP_ACCESS access) {
    // The outputs are cleared before anything can fail, so after a false return they hold null
    // pointers rather than leftovers. A null output pointer means the caller does not want that
    // attribute.
    for (SGeometryStream* out : {position, texcoord, normal, color}) {
        if (out != nullptr) {
            *out = {};
        }
    }
    const CVertexStreams* streams = buffer.streams.get();
    const SVertexStream* p =
        streams != nullptr ? streams->findStream(video::EVA_POSITION, streams->begin()) : nullptr;
    // The position stream stands for the whole vertex buffer, so a mask without a position cannot
    // be mapped even if it has other attributes.
    if (p == nullptr || p == streams->end() || p->buffer == nullptr) {
        return false;
    }
    auto* base = static_cast<uint8_t*>(p->buffer->map(access, 0, p->buffer->getSize(), 0));
    if (base == nullptr) {
        return false;
    }
    if (position != nullptr) {
        *position = streamOf(base, *streams, video::EVA_POSITION);
    }
    if (texcoord != nullptr) {
        *texcoord = streamOf(base, *streams, video::EVA_TEXCOORD0);
    }
    if (normal != nullptr) {
        *normal = streamOf(base, *streams, video::EVA_NORMAL);
    }
    if (color != nullptr) {
        *color = streamOf(base, *streams, video::EVA_COLOR0);
    }
    // True leaves the buffer mapped, and the caller has to unmap it. False means there is nothing
    // to unmap.
    return true;
}

Ref<CMesh> buildCubeMesh(uint32_t attributeMask, video::IVideoDriver* driver,
                         const core::vector3df& size, const core::vector3df& center,
                         video::SColor color, uint32_t usage) {
    // Four vertices for each of six faces, not eight shared corners, because every face needs its
    // own normal and texture coordinates.
    Ref<CMeshBuffer> buffer = createGeometryBuffer(attributeMask, driver, 24, 36, usage);
    std::vector<uint16_t> indices;
    for (uint16_t f = 0; f < 6; ++f) {
        // Each face is split along the diagonal from corner 0 to corner 2. Face 1 starts at vertex
        // 4 and gives 4, 5, 6 and 4, 6, 7.
        const uint16_t b = static_cast<uint16_t>(4 * f);
        for (uint16_t k :
             {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)}) {
            indices.push_back(k);
        }
    }
    writeIndices(*buffer, indices);

    struct SFace {
        // The corner order sets the winding: the cross product of corner 1 minus corner 0 with
        // corner 2 minus corner 0 points along the normal on all six faces. Keep that when
        // changing a row.
        float normal[3];
        float corners[4][3];
    };
    static constexpr SFace kFaces[6] = {
        {{0, 0, -1}, {{-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}, {.5f, -.5f, -.5f}}},
        {{1, 0, 0}, {{.5f, -.5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}, {.5f, -.5f, .5f}}},
        {{0, 0, 1}, {{.5f, -.5f, .5f}, {.5f, .5f, .5f}, {-.5f, .5f, .5f}, {-.5f, -.5f, .5f}}},
        {{-1, 0, 0}, {{-.5f, -.5f, .5f}, {-.5f, .5f, .5f}, {-.5f, .5f, -.5f}, {-.5f, -.5f, -.5f}}},
        {{0, 1, 0}, {{.5f, .5f, .5f}, {.5f, .5f, -.5f}, {-.5f, .5f, -.5f}, {-.5f, .5f, .5f}}},
        {{0, -1, 0}, {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, -.5f, .5f}, {-.5f, -.5f, .5f}}},
    };
    // One pair per corner position, used alike by every face, so each face shows the full texture.
    static constexpr float kUV[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};

    SGeometryStream p, t, n, c;
    if (mapGeometryStreams(*buffer, &p, &t, &n, &c, video::EBMA_WRITE)) {
        for (uint32_t f = 0; f < 6; ++f) {
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t v = 4 * f + k;
                const float* q = kFaces[f].corners[k];
                // The table holds a unit cube around the origin, scaled first and then moved. With
                // size.x 2 and center.x 1, the corners at -0.5 and 0.5 land on 0 and 2.
                put3(p, v, q[0] * size.x + center.x, q[1] * size.y + center.y,
                     q[2] * size.z + center.z);
                put3(n, v, kFaces[f].normal[0], kFaces[f].normal[1], kFaces[f].normal[2]);
                put2(t, v, kUV[k][0], kUV[k][1]);
                putColor(c, v, color);
            }
        }
        buffer->streams->begin()->buffer->unmap();
    }
    return finishMesh(buffer);
}

Ref<CMesh> buildSphereMesh(uint32_t attributeMask, video::IVideoDriver* driver,
                           uint32_t segmentsAround, uint32_t segmentsPoleToPole, uint32_t usage,
                           const core::vector3df& center, video::SColor color, float radius) {
    uint32_t x = std::max<uint32_t>(segmentsAround, 2);
    uint32_t y = std::max<uint32_t>(segmentsPoleToPole, 2);
    // Every vertex must stay addressable by a 16-bit index.
    if (uint64_t(x) * y > 32767) {
        // The larger count is the one reduced. 400 around by 200 pole to pole becomes 32767 / 200
        // - 1 = 162 around, which gives 200 * 163 + 2 = 32602 vertices.
        if (y < x) {
            x = 32767 / y - 1;
        } else {
            y = 32767 / (x + 1);
        }
    }
    // One vertex more than there are segments: the ring's first point is stored twice, so that the
    // texture can end at u = 1 there instead of jumping back to 0.
    const uint32_t ring = x + 1;
    // The two extra vertices are the poles. The bands between rings need 2 * x * (y - 1) triangles
    // and the two caps 2 * x, together 2 * x * y, hence the 6 * x * y indices.
    const uint32_t vertexCount = y * ring + 2;
    Ref<CMeshBuffer> buffer =
        createGeometryBuffer(attributeMask, driver, vertexCount, 6 * x * y, usage);

    std::vector<uint16_t> indices;
    indices.reserve(6 * x * y);
    const auto tri = [&indices](uint32_t a, uint32_t b, uint32_t c) {
        indices.push_back(static_cast<uint16_t>(a));
        indices.push_back(static_cast<uint16_t>(b));
        indices.push_back(static_cast<uint16_t>(c));
    };
    for (uint32_t k = 0; k + 1 < y; ++k) {
        const uint32_t level = k * ring;
        for (uint32_t s = 0; s + 1 < x; ++s) {
            const uint32_t c = level + s;
            tri(c + ring, c, c + 1);
            tri(c + ring, c + 1, c + 1 + ring);
        }
        // The last quad of the band follows the loop's pattern with s = x - 1; its far corners are
        // the seam vertices.
        tri(level + x - 1 + ring, level + x - 1, level + x);
        tri(level + x - 1 + ring, level + x, level + x + ring);
    }
    const uint32_t top = y * ring;
    const uint32_t bottom = top + 1;
    const uint32_t lastRing = (y - 1) * ring;
    for (uint32_t s = 0; s + 1 < x; ++s) {
        tri(top, s + 1, s);
        tri(lastRing + s, lastRing + s + 1, bottom);
    }
    tri(top, x, x - 1);
    tri(lastRing + x - 1, lastRing, bottom);
    writeIndices(*buffer, indices);

    SGeometryStream p, t, n, c;
    if (!mapGeometryStreams(*buffer, &p, &t, &n, &c, video::EBMA_WRITE)) {
        // The mesh is still returned when the vertices cannot be mapped, for example without a
        // driver.
        return finishMesh(buffer);
    }
    const float stepAround = 2.0f * kPi / static_cast<float>(x);
    const float stepPole = kPi / static_cast<float>(y);
    // The u of each vertex, kept so that later rings can copy the first's.
    std::vector<float> us(vertexCount, 0.0f);
    const uint32_t vertexBytes = p.stride;
    float ay = 0.0f;
    uint32_t v = 0;
    for (uint32_t r = 0; r < y; ++r) {
        // The angle is advanced before use, so no ring sits at the top pole. With y = 4 the rings
        // lie at 45, 90, 135 and 180 degrees, with v at 0.25, 0.5, 0.75 and 1.
        ay += stepPole;
        const uint32_t first = v;
        float axz = 0.0f;
        for (uint32_t s = 0; s < x; ++s, ++v) {
            const core::vector3df pos(radius * std::cos(axz) * std::sin(ay), radius * std::cos(ay),
                                      radius * std::sin(axz) * std::sin(ay));
            core::vector3df normal = pos;
            const float length =
                std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
            // A zero radius puts every point at the origin; the check keeps the division from
            // filling the normals with NaN.
            if (length != 0.0f) {
                normal = normal * (1.0f / length);
            }
            float u = 0.0f;
            if (r == 0) {
                if (normal.y == 1.0f || normal.y == -1.0f) {
                    u = 0.5f;
                } else {
                    // Rounding can push the quotient slightly past 1, where acos gives NaN. acos
                    // covers only half the circle, so negative z is mirrored: x = 0 gives 0.25 on
                    // the near half and 1 - 0.25 = 0.75 on the other.
                    const float a = std::clamp(normal.x / std::sin(ay), -1.0f, 1.0f);
                    u = std::acos(a) / (2.0f * kPi);
                    if (normal.z < 0.0f) {
                        u = 1.0f - u;
                    }
                }
            } else {
                // The vertex one ring earlier has the same angle around the axis. Copying its u
                // also avoids dividing by sin(ay), which is almost 0 when ay reaches pi.
                u = us[v - ring];
            }
            us[v] = u;
            put3(p, v, pos.x + center.x, pos.y + center.y, pos.z + center.z);
            put3(n, v, normal.x, normal.y, normal.z);
            put2(t, v, u, ay / kPi);
            putColor(c, v, color);
            axz += stepAround;
        }
        // The seam: the ring's first vertex again, with u = 1.
        if (p.data != nullptr && vertexBytes != 0) {
            // A full stride is copied from the position's address, which covers the whole vertex
            // when the position comes first in it. Only u differs at the seam, and it is
            // overwritten below.
            std::memcpy(p.data + v * vertexBytes, p.data + first * vertexBytes, vertexBytes);
        }
        us[v] = 1.0f;
        if (t.data != nullptr) {
            float uv[2];
            std::memcpy(uv, t.data + first * t.stride, sizeof uv);
            put2(t, v, 1.0f, uv[1]);
        }
        ++v;
    }
    put3(p, top, center.x, radius + center.y, center.z);
    put3(n, top, 0.0f, 1.0f, 0.0f);
    put2(t, top, 0.5f, 0.0f);
    putColor(c, top, color);
    put3(p, bottom, center.x, -radius + center.y, center.z);
    put3(n, bottom, 0.0f, -1.0f, 0.0f);
    put2(t, bottom, 0.5f, 1.0f);
    putColor(c, bottom, color);
    // The first stream's buffer is the one mapped through the position, since all streams were
    // bound to a single buffer.
    buffer->streams->begin()->buffer->unmap();
    return finishMesh(buffer);
}

}  // namespace vertix::scene
