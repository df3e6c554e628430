// The rendering component: camera fade, sort orders, bounds, the renderer it
// builds at reset and the draw ranges of a fill.
#include <gtest/gtest.h>

#include <limits>

#include "particle_test_fixture.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/vertex_streams_cache.h"

namespace vertix::particles::test {
namespace {

class Rendering : public SystemFixture {
protected:
    // Particles on the x axis at the given distances from a camera at the
    // origin, each with full alpha and size 2.
    void place(std::initializer_list<float> distances) {
        bear(distances.size(), 0.1f);
        size_t i = 0;
        for (float d : distances) {
            SParticle& p = *s->particles[i];
            p.position[0] = d;
            p.size[0] = p.size[1] = p.size[2] = 2;
            p.age = static_cast<float>(i);
            ++i;
        }
    }
    void prepare() { s->prepare(begin(), end()); }
};

TEST_F(Rendering, FadesOnSquaredDistancesAndNeverRestoresAlpha) {
    s->fadeNearZero = 10;
    s->fadeNearFull = 20;
    s->fadeFarFull = 100;
    s->fadeFarZero = 200;
    s->sortMode = 0;
    place({15, 150, 5, 250, 50});
    prepare();
    EXPECT_EQ(s->particles[0]->color[3], static_cast<uint8_t>(255.0f * 125.0f / 300.0f));
    EXPECT_EQ(s->particles[1]->color[3],
              static_cast<uint8_t>(255.0f * (22500.0f - 40000.0f) / (10000.0f - 40000.0f)));
    EXPECT_EQ(s->particles[2]->color[3], 0);
    EXPECT_EQ(s->particles[3]->color[3], 0);
    EXPECT_EQ(s->particles[4]->color[3], 255);
    EXPECT_FLOAT_EQ(s->particles[0]->sortKey, 225.0f);
    const uint8_t once = s->particles[0]->color[3];
    prepare();
    EXPECT_EQ(s->particles[0]->color[3], static_cast<uint8_t>(once * 125.0f / 300.0f));
}

TEST_F(Rendering, SortOrders) {
    struct SCase {
        int32_t mode;
        float firstPosition;
    };
    // Ages 0, 1, 2 for the particles at 5, 30 and 10.
    const SCase cases[] = {{0, 5}, {1, 30}, {2, 10}, {3, 5}, {4, 5}, {7, 5}};
    for (const SCase& c : cases) {
        SystemFixture::TearDown();
        s = manager.createSystem();
        SystemFixture::SetUp();
        s->sortMode = c.mode;
        place({5, 30, 10});
        prepare();
        EXPECT_FLOAT_EQ(s->particles[0]->position[0], c.firstPosition) << "mode " << c.mode;
    }
}

TEST_F(Rendering, CameraComesFromTheViewMatrix) {
    // A view looking from (0, 0, 40): the translation column holds -40.
    view[14] = -40;
    s->sortMode = 3;
    place({0, 30});
    prepare();
    EXPECT_FLOAT_EQ(s->particles[0]->sortKey, 1600.0f);
    EXPECT_FLOAT_EQ(s->particles[1]->sortKey, 2500.0f);
}

TEST_F(Rendering, BoundsCoverPivotAndHalfTheLargestSize) {
    place({4});
    s->particles[0]->pivot[1] = 3;
    s->particles[0]->size[2] = 6;
    prepare();
    // r = |pivot| + 6 / 2 = 6 around (4, 3, 0).
    const float expected[6] = {-2, -3, -6, 10, 9, 6};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(s->bounds[i], expected[i]) << i;
    }
    // In local space the box follows the world matrix.
    s->localSpace = true;
    matrix[12] = 100;
    prepare();
    EXPECT_FLOAT_EQ(s->bounds[0], 98);
    EXPECT_FLOAT_EQ(s->bounds[3], 110);

    s->useFixedBounds = true;
    prepare();
    EXPECT_GT(s->bounds[0], s->bounds[3]);
}

TEST_F(Rendering, NoParticlesLeaveEmptyBounds) {
    prepare();
    EXPECT_EQ(s->bounds[0], std::numeric_limits<float>::max());
    EXPECT_EQ(s->bounds[3], -std::numeric_limits<float>::max());
    // In local space too, under a moving, mirroring matrix.
    s->localSpace = true;
    matrix[0] = -2;
    matrix[12] = 100;
    prepare();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s->bounds[i], std::numeric_limits<float>::max()) << i;
        EXPECT_EQ(s->bounds[3 + i], -std::numeric_limits<float>::max()) << i;
    }
}

TEST_F(Rendering, ResetBuildsTheRendererByKindAndFillsSetRanges) {
    s->fadeFarFull = -1;
    s->rendererKind = 7;
    s->CParticleRendering::reset();
    EXPECT_EQ(s->renderer, nullptr);
    EXPECT_EQ(s->fadeFarFull, s->infiniteDistance);
    s->reserveBuffers();
    SParticleVertexTarget none;
    EXPECT_FALSE(s->fillBuffers(none));

    s->rendererKind = 0;
    s->vertexFormat = 0x18003;
    s->CParticleRendering::reset();
    ASSERT_NE(s->renderer, nullptr);
    EXPECT_EQ(s->renderer->mapFlags, 1);
    EXPECT_EQ(s->renderer->getVerticesPerParticle(), 5u);
    s->maxParticles = 8;
    s->reserveBuffers();
    ASSERT_TRUE(s->indices);
    EXPECT_EQ(s->indices->indices.size(), 8u * 12u);
    place({1, 2, 3});
    std::vector<float> positions(3 * 5 * 3);
    SParticleVertexTarget target;
    target.position = {reinterpret_cast<uint8_t*>(positions.data()), 12};
    target.capacity = 15;
    ASSERT_TRUE(s->fillBuffers(target));
    EXPECT_EQ(s->vertexCount, 15);
    EXPECT_EQ(s->indexCount, 36);
    EXPECT_FLOAT_EQ(positions[5 * 3], 2.0f);
}

TEST_F(Rendering, ABufferObjectIsSizedByTheLimitOrElseByTheReservation) {
    Ref<video::IVideoDriver> driver = video::createNullDriver(nullptr);
    ASSERT_NE(driver, nullptr);
    s->driver = driver.get();
    s->rendererKind = 0;
    s->vertexFormat = 0x10003;
    s->CParticleRendering::reset();
    struct Case {
        int32_t maxParticles;
        bool noBufferObject;
        uint32_t vertices;  // 0: no buffer object
    };
    // Four vertices a billboard: 30 reserved particles, or a limit of 12.
    const Case cases[] = {{0, false, 120}, {12, false, 48}, {12, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxParticles);
        s->maxParticles = c.maxParticles;
        s->noBufferObject = c.noBufferObject;
        manager.reserveParticles(*s, 30);
        ASSERT_NE(s->vertexBuffer, nullptr);
        EXPECT_EQ(s->bufferObject != nullptr, c.vertices != 0);
        if (s->bufferObject) {
            EXPECT_EQ(s->bufferObject->vertexCount, c.vertices);
            // Filled and drawn at once, without a driver update.
            EXPECT_EQ(s->beginFill(), video::EVSCR_SUCCESS);
        }
        manager.releaseParticles(*s);
        EXPECT_EQ(s->bufferObject, nullptr);
    }
    // Without a buffer object and with no live particle there is nothing to
    // fill.
    manager.reserveParticles(*s, 30);
    EXPECT_EQ(s->beginFill(), video::EVSCR_FAILURE);
    manager.releaseParticles(*s);
    s->driver = nullptr;
}

}  // namespace
}  // namespace vertix::particles::test
