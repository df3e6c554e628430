// The mesh-instance renderer over a cube mesh in client memory: the index
// copies, each particle's transformed copy, skipped particles and the
// 16-bit vertex limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "particle_test_fixture.h"
#include "vertix/particles/particle_mesh_renderer.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::particles::test {
namespace {

Ref<video::IBuffer> meshClientBuffer(const void* bytes, uint32_t size) {
    video::IBuffer::SDescription d;
    d.size = size;
    auto* data = new uint8_t[size];
    std::memcpy(data, bytes, size);
    d.clientData = data;
    d.ownsData = true;
    return Ref<video::IBuffer>(new video::CNullBuffer(nullptr, d));
}

// A unit cube around the origin: 8 vertices interleaved (position, normal,
// texture coordinates; 32 bytes each) and 36 indices.
Ref<scene::CMeshBuffer> cube() {
    std::vector<float> vertices;
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? 0.5f : -0.5f, y = (i & 2) ? 0.5f : -0.5f,
                    z = (i & 4) ? 0.5f : -0.5f;
        vertices.insert(vertices.end(), {x, y, z, 2 * x, 2 * y, 2 * z, float(i) / 8, 0.5f});
    }
    std::vector<uint16_t> indices;
    for (int k = 0; k < 36; ++k) {
        indices.push_back(static_cast<uint16_t>((k * 5) % 8));
    }
    Ref<video::IBuffer> data =
        meshClientBuffer(vertices.data(), uint32_t(vertices.size() * sizeof(float)));
    Ref<scene::CMeshBuffer> b(new scene::CMeshBuffer);
    b->streams = video::CVertexStreams::allocate(1, 1u << video::EVA_NORMAL);
    const uint32_t attributes[3] = {video::EVA_POSITION, video::EVA_NORMAL, video::EVA_TEXCOORD0};
    const uint32_t offsets[3] = {0, 12, 24};
    const uint8_t counts[3] = {3, 3, 2};
    for (int a = 0; a < 3; ++a) {
        video::SVertexStream& stream = b->streams->getStream(b->streams->findStream(attributes[a]));
        stream.buffer = data;
        stream.offset = offsets[a];
        stream.type = video::EVVT_FLOAT;
        stream.count = counts[a];
        stream.stride = 32;
    }
    b->streams->setVertexCount(8);
    b->indexBuffer = meshClientBuffer(indices.data(), uint32_t(indices.size() * 2));
    b->indexCount = 36;
    b->vertexCount = 8;
    return b;
}

struct SMeshStreams {
    std::vector<float> position, normal, texcoord;
    SParticleVertexTarget target;
    explicit SMeshStreams(size_t vertices) {
        position.assign(vertices * 3, -99.0f);
        normal.assign(vertices * 3, -99.0f);
        texcoord.assign(vertices * 2, -99.0f);
        target.position = {reinterpret_cast<uint8_t*>(position.data()), 12};
        target.normal = {reinterpret_cast<uint8_t*>(normal.data()), 12};
        target.texcoords[0] = {reinterpret_cast<uint8_t*>(texcoord.data()), 8};
        target.capacity = vertices;
    }
    void expectAt(size_t v, float x, float y, float z) const {
        EXPECT_NEAR(position[3 * v], x, 1e-5f) << v;
        EXPECT_NEAR(position[3 * v + 1], y, 1e-5f) << v;
        EXPECT_NEAR(position[3 * v + 2], z, 1e-5f) << v;
    }
};

class MeshRenderer : public SystemFixture {
protected:
    Ref<scene::CMeshBuffer> mesh = cube();
    CParticleMeshRenderer renderer{mesh.get()};

    SParticle& particleAt(size_t i, float x) {
        SParticle& p = *s->particles[i];
        p.position[0] = x;
        p.size[0] = p.size[1] = p.size[2] = 1;
        return p;
    }
};

}  // namespace

TEST_F(MeshRenderer, EachCopyOfTheIndicesIsOffsetByTheMeshsVertices) {
    EXPECT_EQ(renderer.getVerticesPerParticle(), 8u);
    EXPECT_EQ(renderer.getIndicesPerParticle(), 36u);
    EXPECT_EQ(renderer.getIndexKind(), 14);
    EXPECT_TRUE(renderer.hasNormals());
    s->maxParticles = 10;
    SharedParticleIndices indices = renderer.setup(*s);
    ASSERT_TRUE(indices);
    ASSERT_EQ(indices->indices.size(), 360u);
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(indices->indices[3 * 36 + k], (k * 5) % 8 + 24) << k;
    }
    // Copies stop at the last that fits 16-bit indices instead of wrapping
    // onto the first copies' vertices.
    s->maxParticles = 10000;
    indices = renderer.setup(*s);
    EXPECT_EQ(renderer.getCopies(), 8192u);
    EXPECT_EQ(indices->indices.back(), 8191 * 8 + (35 * 5) % 8);
}

TEST_F(MeshRenderer, ParticlesPlaceTurnAndScaleTheirCopies) {
    s->vertexFormat = 0x10003u | (1u << video::EVA_NORMAL);
    s->maxParticles = 4;
    bear(3, 0.1f);
    renderer.setup(*s);
    SParticle& plain = particleAt(0, 5);
    SParticle& hidden = particleAt(1, 7);
    hidden.color[3] = 0;
    SParticle& turned = particleAt(2, -3);
    turned.angle = 3.14159265f;
    turned.axis[2] = 1;
    turned.size[0] = 2;
    SMeshStreams out(32);
    EXPECT_EQ(renderer.fill(*s, out.target, 0), 2);
    // Size equal to the extents, no angle, no pivot: the mesh at its place.
    out.expectAt(0, 4.5f, -0.5f, -0.5f);
    out.expectAt(7, 5.5f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(out.normal[3 * 7], 1.0f);
    EXPECT_FLOAT_EQ(out.texcoord[2 * 7], 7.0f / 8);
    // The hidden particle leaves no gap; a half turn about z maps the mesh's
    // (x, y) to (-x, -y), after the scale by the size.
    out.expectAt(8, -3 + 1.0f, 0.5f, -0.5f);
    out.expectAt(9, -3 - 1.0f, 0.5f, -0.5f);
    EXPECT_NEAR(out.normal[3 * 9], -1.0f, 1e-5f);
    EXPECT_EQ(out.position[3 * 16], -99.0f);
    (void)plain;
}

TEST_F(MeshRenderer, LocalSpaceMovesCopiesByTheWorldMatrix) {
    s->vertexFormat = 0x10003u;
    s->maxParticles = 1;
    s->localSpace = true;
    matrix[12] = 100;
    // A quarter turn about z in the world matrix.
    matrix[0] = 0;
    matrix[1] = 1;
    matrix[4] = -1;
    matrix[5] = 0;
    bear(1, 0.1f);
    renderer.setup(*s);
    particleAt(0, 2);
    SMeshStreams out(8);
    EXPECT_EQ(renderer.fill(*s, out.target, 0), 1);
    // The origin (2, 0, 0) turns to (0, 2, 0), then moves by 100 on x; the
    // vertex (-0.5, -0.5, -0.5) turns to (0.5, -0.5, -0.5).
    out.expectAt(0, 100.5f, 1.5f, -0.5f);
    s->directionInWorld = true;
    EXPECT_EQ(renderer.fill(*s, out.target, 0), 1);
    out.expectAt(0, 102.5f, -0.5f, -0.5f);
}

TEST_F(MeshRenderer, RendererKindOneDrawsTheFirstBufferOfTheMesh) {
    Ref<scene::CMesh> holder(new scene::CMesh);
    holder->addMeshBuffer(mesh, nullptr, nullptr);
    s->CParticleRendering::mesh = holder.get();
    s->rendererKind = 1;
    s->CParticleRendering::reset();
    ASSERT_NE(s->renderer, nullptr);
    EXPECT_EQ(s->renderer->getIndexKind(), 14);
    EXPECT_EQ(s->renderer->getVerticesPerParticle(), 8u);
    s->renderer.reset();
    s->CParticleRendering::mesh = nullptr;
}

}  // namespace vertix::particles::test
