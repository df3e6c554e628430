/*
 * Checks the emitter shapes without a GL context: newborns are sampled from shapes built through
 * createEmitterShape or, for meshes, straight from CMeshEmitterShape. A shape gets its matrix from
 * setTransform, keeps earlier matrices as a path, and is then asked for positions at the current
 * place or at a parameter t along that path. restart() drops the path, so the order of restart,
 * setTransform and sampling decides what a test sees. Random draws come from seeded generators
 * where a test looks at ranges or statistics, which keeps its outcome repeatable.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "capturing_logger.h"
#include "vertix/particles/particle_emitter_shapes.h"
#include "vertix/particles/particle_system_manager.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/vertex_streams.h"

using namespace vertix;
using namespace vertix::particles;

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Uniform scale sits in elements 0, 5 and 10 and the translation in 12 to 14, the layout the
// shapes read: translated(1, 2, 3) puts the origin at (1, 2, 3).
std::array<float, 16> translated(float x, float y, float z, float scale = 1.0f) {
    return {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, y, z, 1};
}

float length(SVec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// What a, b and c mean depends on the shape. The sphere takes its radius from a, the line its
// length from a, the cone its two radii from a and b and its height from c, and the cylinder its
// radius from a and its height from c.
struct Dimensions {
    float a = 2.0f, b = 2.0f, c = 2.0f;
};

// The factory returns a raw pointer that the caller must delete, so it goes straight into a
// unique_ptr.
std::unique_ptr<IParticleEmitterShape> make(int32_t type, const Dimensions& d,
                                            scene::IMesh* mesh = nullptr) {
    return std::unique_ptr<IParticleEmitterShape>(createEmitterShape(type, d.a, d.b, d.c, mesh));
}

}  // namespace

// The two matrices set before restart() would pull the path samples toward (1, 2, 3) or (9, 9, 9)
// if any of them survived. After the restart the first setTransform has to stand for the whole
// path, so t makes no difference.
TEST(EmitterShapes, AfterARestartEveryPathSampleStartsFromTheCurrentOrigin) {
    CParticleSystemManager::getInstance();  // the sphere's direction table
    const Dimensions d;
    for (int32_t type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        auto shape = make(type, d);
        shape->setTransform(translated(1, 2, 3).data());
        shape->setTransform(translated(9, 9, 9).data());
        shape->restart();
        shape->setTransform(translated(4, 5, 6).data());
        for (float t : {0.0f, 0.3f, 1.0f}) {
            // Four fresh generators give each sampler the same draws. With one shared generator
            // the positions would differ by chance even when the origins agree.
            SParticleRandom r[4];
            const SVec3 s[4] = {shape->sample(r[0]), shape->sampleLinear(r[1], t),
                                shape->sampleCubicPrevious(r[2], t),
                                shape->sampleCubicCurrent(r[3], t)};
            for (int k = 1; k < 4; ++k) {
                EXPECT_FLOAT_EQ(s[k].x, s[0].x);
                EXPECT_FLOAT_EQ(s[k].y, s[0].y);
                EXPECT_FLOAT_EQ(s[k].z, s[0].z);
            }
        }
    }
}

// The four matrices put the point at x = 0, 2, 4 and 6. The linear path joins the last two, so t =
// 0.25 gives 4.5. The previous cubic segment joins 2 and 4, with 0 and 6 as its outer neighbours,
// and gives 2.5.
TEST(EmitterShapes, ANodeMovingSteadilyLaysNewbornsEvenlyAlongItsPath) {
    const Dimensions d;
    auto shape = make(kShapePoint, d);
    shape->restart();
    for (int step = 0; step <= 3; ++step) {
        shape->setTransform(translated(2.0f * step, 0, 0).data());
    }
    SParticleRandom random;
    for (float t : {0.25f, 0.5f, 0.75f, 1.0f}) {
        EXPECT_FLOAT_EQ(shape->sampleLinear(random, t).x, 4.0f + 2.0f * t);
        EXPECT_NEAR(shape->sampleCubicPrevious(random, t).x, 2.0f + 2.0f * t, 1e-5f);
        // The newest segment bends like the previous one: straight here.
        EXPECT_NEAR(shape->sampleCubicCurrent(random, t).y, 0.0f, 1e-6f);
    }
}

TEST(EmitterShapes, PositionsStayInsideTheirVolumes) {
    CParticleSystemManager::getInstance();
    SParticleRandom random;
    random.seed(7);
    {
        // All dimensions are 2 here, so the box reaches 1 to either side of its origin.
        const Dimensions d;
        auto box = make(kShapeBox, d);
        box->setTransform(kIdentity);
        for (int i = 0; i < 2000; ++i) {
            const SVec3 p = box->sample(random);
            for (float v : {p.x, p.y, p.z}) {
                EXPECT_GE(v, -1.0f);
                EXPECT_LE(v, 1.0f);
            }
        }
    }
    {
        // The box's x extent is dimension B, y is C and z is A.
        const Dimensions d{1.0f, 4.0f, 8.0f};
        auto box = make(kShapeBox, d);
        box->setTransform(kIdentity);
        // Half of each dimension, negated: B = 4 gives -2 on x, C = 8 gives -4 on y and A = 1
        // gives -0.5 on z. Unequal dimensions are needed to notice swapped axes.
        EXPECT_FLOAT_EQ(box->p2.x, -2.0f);
        EXPECT_FLOAT_EQ(box->p2.y, -4.0f);
        EXPECT_FLOAT_EQ(box->p2.z, -0.5f);
    }
    {
        const Dimensions d{1.0f, 0.0f, 0.0f};
        auto sphere = make(kShapeSphere, d);
        // The matrix doubles the radius of 1, so distances run up to 2.
        sphere->setTransform(translated(0, 0, 0, 2.0f).data());
        double sum = 0.0;
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            const float r = length(sphere->sample(random));
            EXPECT_LE(r, 2.0f + 1e-5f);
            sum += r;
        }
        // Uniform in radius, not in volume: the mean distance is half the radius.
        EXPECT_NEAR(sum / n, 1.0, 0.02);
    }
    {
        // The apex is at y = 3 and the base at y = 0. The distance from the axis grows linearly
        // with the depth below the apex: 0.75 at y = 1.5 and 1.5 at y = 0.
        const Dimensions d{1.5f, 1.5f, 3.0f};  // equal radii: the lateral surface only
        auto cone = make(kShapeCone, d);
        cone->setTransform(kIdentity);
        for (int i = 0; i < 1000; ++i) {
            const SVec3 p = cone->sample(random);
            const float depth = 3.0f - p.y;  // below the apex
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 1.5f * depth / 3.0f, 1e-4f);
            EXPECT_GE(p.y, -1e-5f);
        }
    }
    {
        // The cylinder's radius is not scaled by the matrix; its axes are.
        const Dimensions d{1.0f, 0.0f, 4.0f};
        auto cylinder = make(kShapeCylinder, d);
        cylinder->setTransform(kIdentity);
        for (int i = 0; i < 1000; ++i) {
            const SVec3 p = cylinder->sample(random);
            EXPECT_LE(std::sqrt(p.x * p.x + p.z * p.z), 1.0f + 1e-5f);
            EXPECT_GE(p.y, -2.0f);
            EXPECT_LE(p.y, 2.0f);
        }
    }
    {
        // The line starts at the origin and runs along +z for dimension A. x is compared exactly
        // because nothing random may enter it.
        const Dimensions d{5.0f, 0.0f, 0.0f};
        auto line = make(kShapeLine, d);
        line->setTransform(kIdentity);
        for (int i = 0; i < 100; ++i) {
            const SVec3 p = line->sample(random);
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_GE(p.z, 0.0f);
            EXPECT_LE(p.z, 5.0f);
        }
    }
}

TEST(EmitterShapes, GaussianDeviatesHaveTheirDeviation) {
    SParticleRandom random;
    random.seed(99);
    // A deviation of 0 must return the translation exactly, hence EXPECT_EQ and not a tolerance.
    Dimensions d{0.0f, 0.0f, 0.0f};
    auto still = make(kShapeGaussian, d);
    still->setTransform(translated(3, 4, 5).data());
    const SVec3 p = still->sample(random);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, 4.0f);
    EXPECT_EQ(p.z, 5.0f);

    Dimensions wide{2.0f, 0.0f, 0.0f};
    auto shape = make(kShapeGaussian, wide);
    // Rotation and scale of the matrix are ignored.
    shape->setTransform(translated(0, 0, 0, 10.0f).data());
    double sum[3] = {0, 0, 0};
    double square[3] = {0, 0, 0};
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const SVec3 s = shape->sample(random);
        const float v[3] = {s.x, s.y, s.z};
        for (int k = 0; k < 3; ++k) {
            sum[k] += v[k];
            // The mean is expected to be 0, so the root of the mean square is taken as the
            // deviation. Had the matrix's scale of 10 been applied, it would come out near 20.
            square[k] += double(v[k]) * v[k];
        }
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(sum[k] / n, 0.0, 0.05);
        EXPECT_NEAR(std::sqrt(square[k] / n), 2.0, 0.05);
    }
}

TEST(EmitterShapes, AnUnknownCodeBuildsAPointWithOneWarning) {
    test::ScopedCapture logger;
    const Dimensions d;
    auto shape = make(9, d);
    EXPECT_EQ(shape->getKind(), 3);
    EXPECT_EQ(logger->count("unknown emitter shape, using point emitter."), 1);
    // The factory's code and getKind() are different numberings: codes 4 and 6 report kinds 6 and
    // 4, while the others in the table report their own number.
    struct Kind {
        int32_t type;
        int32_t kind;
    } kinds[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 6}, {5, 5}, {6, 4}, {7, 7}};
    for (const Kind& k : kinds) {
        EXPECT_EQ(make(k.type, d)->getKind(), k.kind);
    }
}

namespace {

// The bytes are copied to the heap and ownsData hands that array to the buffer, so callers may
// pass local arrays. The null driver keeps this free of any graphics context.
Ref<video::IBuffer> clientBuffer(const void* bytes, uint32_t size) {
    video::IBuffer::SDescription d;
    d.size = size;
    auto* data = new uint8_t[size];
    std::memcpy(data, bytes, size);
    d.clientData = data;
    d.ownsData = true;
    return Ref<video::IBuffer>(new video::CNullBuffer(nullptr, d));
}

// Three triangles, far apart on x; `indices` of them are drawn.
Ref<scene::CMesh> threeTriangles(uint32_t indexCount, uint16_t streamFlags = 0) {
    // The triangles start at x = 0, 10 and 100, lie in the plane z = 0 and have the same area, so
    // a sample's x tells which triangle it came from.
    const float positions[27] = {0, 0,  0, 1, 0,   0, 0, 1,   0, 10, 0,   0, 11, 0,
                                 0, 10, 1, 0, 100, 0, 0, 101, 0, 0,  100, 1, 0};
    const uint16_t indices[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    Ref<scene::CMeshBuffer> b(new scene::CMeshBuffer);
    b->streams = video::CVertexStreams::allocate(0, 1);
    b->streams->setBuffer(clientBuffer(positions, sizeof positions), 1, false, false);
    b->streams->setFlags(streamFlags);
    b->indexBuffer = clientBuffer(indices, sizeof indices);
    // The index buffer holds nine indices whatever is passed; the count alone limits what is
    // reached. 6 leaves out the triangle at x = 100, and 0 leaves nothing.
    b->indexCount = indexCount;
    b->vertexCount = 9;
    Ref<scene::CMesh> mesh(new scene::CMesh);
    mesh->addMeshBuffer(b, nullptr, nullptr);
    return mesh;
}

}  // namespace

TEST(EmitterShapes, AMeshEmitsFromTheTrianglesItsIndicesReach) {
    Ref<scene::CMesh> mesh = threeTriangles(6);
    CMeshEmitterShape shape(mesh.get());
    shape.setTransform(translated(0, 0, 5).data());
    // Sampling of a mesh is enclosed by beginStep() and endStep(), and the matrix is set before
    // the step begins.
    shape.beginStep();
    SParticleRandom random;
    random.seed(3);
    int second = 0;
    for (int i = 0; i < 500; ++i) {
        const SVec3 p = shape.sample(random);
        EXPECT_LT(p.x, 20.0f);
        EXPECT_EQ(p.z, 5.0f);
        // Two equal triangles should share the 500 samples about evenly, near 250 each. The limits
        // of 150 and 350 are wide enough for chance but catch a triangle that is favoured or
        // skipped.
        second += p.x >= 10.0f;
    }
    shape.endStep();
    EXPECT_GT(second, 150);
    EXPECT_LT(second, 350);
    // Along the path it blends the previous and the current matrix.
    shape.setTransform(translated(0, 0, 15).data());
    shape.beginStep();
    // The previous matrix has z = 5 and the current one z = 15, so t = 0.5 gives 10. The triangles
    // are flat in z and add nothing to it.
    EXPECT_FLOAT_EQ(shape.sampleLinear(random, 0.5f).z, 10.0f);
    shape.endStep();
}

TEST(EmitterShapes, AMeshWithoutIndicesOrOwnGeometryEmitsAtItsOrigin) {
    test::ScopedCapture logger;
    // The shared-buffer flag marks the vertices as not owned by the mesh. The shape then lets go
    // of the mesh and logs the message once.
    Ref<scene::CMesh> shared = threeTriangles(9, video::CVertexStreams::kSharedBuffer);
    CMeshEmitterShape dropped(shared.get());
    EXPECT_EQ(dropped.getMesh(), nullptr);
    EXPECT_EQ(
        logger->count("a mesh used as an emitter's shape doesn't own its geometry. This "
                      "emitter will not work. Override CColladaFactory::isSharingProcessBuffer "
                      "for controllers to correct this."),
        1);
    Ref<scene::CMesh> empty = threeTriangles(0);
    CMeshEmitterShape none(empty.get());
    // The dropped mesh and the one with no indices have no triangle to choose, and both must still
    // answer with the translation of their matrix.
    for (CMeshEmitterShape* shape : {&dropped, &none}) {
        shape->setTransform(translated(7, 8, 9).data());
        shape->beginStep();
        SParticleRandom random;
        const SVec3 p = shape->sample(random);
        shape->endStep();
        EXPECT_EQ(p.x, 7.0f);
        EXPECT_EQ(p.y, 8.0f);
        EXPECT_EQ(p.z, 9.0f);
    }
}
