// The rendering component: camera fade, sort orders, bounds, the renderer it
// builds at reset and the draw ranges of a fill.
#include <gtest/gtest.h>

#include <limits>

#include "particle_test_fixture.h"
#include "sampler_pass_fixture.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/vertex_attribute.h"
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
    // A new system in place of the fixture's, for the next case of a table.
    void renew() {
        SystemFixture::TearDown();
        s = manager.createSystem();
        SystemFixture::SetUp();
    }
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

// Fade distances from a record may be anything: a far band whose scaled
// alpha overflows saturates, one whose squares overflow (not a number) is
// transparent, and neither converts a float out of a byte's range.
TEST_F(Rendering, FadesOfHugeBandsStayInsideAByte) {
    const struct {
        float farZero;
        uint8_t alpha;
    } cases[] = {{1.8e19f, 255}, {1e20f, 0}};
    for (const auto& c : cases) {
        renew();
        s->fadeNearZero = s->fadeNearFull = s->fadeFarFull = 0;
        s->fadeFarZero = c.farZero;
        place({1});
        prepare();
        EXPECT_EQ(s->particles[0]->color[3], c.alpha) << c.farZero;
    }
}

TEST_F(Rendering, SortOrders) {
    struct SCase {
        int32_t mode;
        float firstPosition;
    };
    // Ages 0, 1, 2 for the particles at 5, 30 and 10.
    const SCase cases[] = {{0, 5}, {1, 30}, {2, 10}, {3, 5}, {4, 5}, {7, 5}};
    for (const SCase& c : cases) {
        renew();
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

// A texture of a given size without pixels.
class CSizedTexture : public video::ITexture {
public:
    CSizedTexture(const char* name, uint32_t width, uint32_t height) : ITexture(name) {
        width_ = width;
        height_ = height;
    }
};

TEST_F(Rendering, TheTextureRefreshReadsTheMaterialsUnitsAndMovesCoordinatesIntoAtlasRegions) {
    using video::test::shaderRecord;
    // Unit 1 samples a part of a 64 x 32 atlas, unit 2 an ordinary 16 x 8
    // texture; the third sampler reads coordinate set 8 (unit 9), which the
    // particle streams do not carry.
    const Ref<video::CMaterialRenderer> renderer = video::test::recordRenderer({
        shaderRecord(video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D),
        shaderRecord(video::ESPT_CONSTANT, video::ESPVT_FLOAT4),
        shaderRecord(video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D),
        shaderRecord(video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, video::EVA_TEXCOORD0 + 8),
    });
    Ref<video::CMaterial> material(new video::CMaterial(renderer, 0));
    boost::intrusive_ptr<video::ITexture> atlas(new CSizedTexture("atlas", 64, 32));
    boost::intrusive_ptr<video::ITexture> part(new CSizedTexture("part", 8, 8));
    boost::intrusive_ptr<video::ITexture> plain(new CSizedTexture("plain", 16, 8));
    part->setAtlasRegion(atlas.get(), 0.5f, 0.25f, 0.25f, 0.5f);
    ASSERT_TRUE(material->setParameter(0, 0, part.get()));
    ASSERT_TRUE(material->setParameter(2, 0, plain.get()));
    ASSERT_TRUE(material->setParameter(3, 0, plain.get()));

    s->materialParameters = material;
    s->rendererKind = 0;
    s->vertexFormat = 0x10001;
    s->CParticleRendering::reset();
    ASSERT_NE(s->renderer, nullptr);
    // Coordinates for units 1 and 2 only.
    EXPECT_EQ(s->vertexFormat, 0x10001u | 0x2u | 0x4u);
    const SParticleTextureUnit* units = s->renderer->textureUnits;
    EXPECT_TRUE(units[0].present);
    EXPECT_TRUE(units[0].inAtlas);
    EXPECT_FLOAT_EQ(units[0].offsetU, 0.5f);
    EXPECT_FLOAT_EQ(units[0].scaleV, 0.5f);
    // Half a texel of the atlas, which is what is sampled.
    EXPECT_FLOAT_EQ(units[0].halfTexelU, 0.5f / 64.0f);
    EXPECT_FLOAT_EQ(units[0].halfTexelV, 0.5f / 32.0f);
    EXPECT_TRUE(units[1].present);
    EXPECT_FALSE(units[1].inAtlas);
    EXPECT_FLOAT_EQ(units[1].halfTexelU, 0.5f / 16.0f);
    for (int k = 2; k < 8; ++k) {
        EXPECT_FALSE(units[k].present) << k;
    }

    // One camera-facing quad: unit 1 lands inside the region, inset by the
    // half texel at both ends; unit 2 keeps the quad's own coordinates.
    place({1});
    std::vector<float> positions(4 * 3), first(4 * 2, -9.0f), second(4 * 2, -9.0f);
    SParticleVertexTarget target;
    target.position = {reinterpret_cast<uint8_t*>(positions.data()), 12};
    target.texcoords[0] = {reinterpret_cast<uint8_t*>(first.data()), 8};
    target.texcoords[1] = {reinterpret_cast<uint8_t*>(second.data()), 8};
    target.capacity = 4;
    ASSERT_TRUE(s->fillBuffers(target));
    const float hu = 0.5f / 64.0f, hv = 0.5f / 32.0f;
    const std::vector<float> inAtlas = {0.5f + hu,  0.25f + hv, 0.5f + hu,  0.75f - hv,
                                        0.75f - hu, 0.75f - hv, 0.75f - hu, 0.25f + hv};
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_FLOAT_EQ(first[i], inAtlas[i]) << i;
    }
    EXPECT_EQ(second, (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0}));

    // A fill after a texture changed reads it again.
    ASSERT_TRUE(material->setParameter(0, 0, plain.get()));
    ASSERT_TRUE(s->fillBuffers(target));
    EXPECT_FALSE(s->renderer->textureUnits[0].inAtlas);
    EXPECT_EQ(first, (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0}));

    // A fill after the material changed reads the new one: without a
    // texture on the one sampler of its pass, nothing is moved.
    const Ref<video::CMaterialRenderer> single = video::test::recordRenderer({
        shaderRecord(video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D),
    });
    s->materialParameters = Ref<video::CMaterial>(new video::CMaterial(single, 0));
    ASSERT_TRUE(s->fillBuffers(target));
    EXPECT_FALSE(s->renderer->textureUnits[0].present);
}

}  // namespace
}  // namespace vertix::particles::test
