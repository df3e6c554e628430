// The ribbon renderer over particles placed by hand: pairs either side of
// each particle, the side chosen by the orientation mode, the twist check,
// mirrored texture coordinates and the shared strip indices.
#include <gtest/gtest.h>

#include <vector>

#include "particle_test_fixture.h"
#include "vertix/particles/particle_ribbon_renderer.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

namespace vertix::particles::test {
namespace {

struct SRibbonStreams {
    std::vector<float> position, texcoord;
    std::vector<uint32_t> color;
    SParticleVertexTarget target;
    explicit SRibbonStreams(size_t vertices) {
        position.assign(vertices * 3, -99.0f);
        texcoord.assign(vertices * 2, -99.0f);
        color.assign(vertices, 0);
        target.position = {reinterpret_cast<uint8_t*>(position.data()), 12};
        target.texcoords[0] = {reinterpret_cast<uint8_t*>(texcoord.data()), 8};
        target.color = {reinterpret_cast<uint8_t*>(color.data()), 4};
        target.capacity = vertices;
    }
    std::vector<float> vertex(size_t v) const {
        return {position[3 * v], position[3 * v + 1], position[3 * v + 2]};
    }
};

class Ribbon : public SystemFixture {
protected:
    // Particles at the given x positions (y = z = 0), size 2 and full alpha.
    void line(std::initializer_list<float> xs) {
        SParticle** born = bear(xs.size(), 0.1f);
        size_t i = 0;
        for (float x : xs) {
            SParticle& p = *born[i++];
            p.position[0] = x;
            p.size[0] = p.size[1] = p.size[2] = 2;
            p.color[0] = static_cast<uint8_t>(10 * i);
        }
    }
    CParticleRibbonRenderer renderer;
};

}  // namespace

TEST_F(Ribbon, OneParticleDrawsNothingAndALineFacesTheCamera) {
    s->vertexFormat = 0x10003;
    line({0});
    SRibbonStreams one(8);
    EXPECT_EQ(renderer.fill(*s, one.target, 0), 0);
    EXPECT_EQ(one.position[0], -99.0f);

    // The camera looks along z: the side is z x (delta), across the strip.
    line({1, 2});
    SRibbonStreams three(8);
    EXPECT_EQ(renderer.fill(*s, three.target, 0), 2);
    const std::vector<std::vector<float>> expected = {{0, 1, 0},  {0, -1, 0}, {1, 1, 0},
                                                      {1, -1, 0}, {2, 1, 0},  {2, -1, 0}};
    for (size_t v = 0; v < expected.size(); ++v) {
        EXPECT_EQ(three.vertex(v), expected[v]) << v;
    }
    EXPECT_EQ(three.position[18], -99.0f) << "nothing past the third pair";
    EXPECT_EQ(three.color[2], three.color[3]);
    EXPECT_EQ(three.color[2] & 0xFF, 10u) << "the second particle's colour";
    // The half widths are kept with their flag.
    EXPECT_NE(s->particles[1]->flags & kAxesCached, 0);
    EXPECT_FLOAT_EQ(s->particles[1]->cachedUp[1], 1.0f);
}

TEST_F(Ribbon, AFixedAxisIgnoresTheCameraAndATwistedPairIsDropped) {
    s->vertexFormat = 0x10003;
    s->orientationMode = 3;
    s->orientationAxisA[0] = 0;
    s->orientationAxisA[1] = 0;
    s->orientationAxisA[2] = 4;  // normalised
    view[0] = 0;
    view[2] = 1;
    view[8] = -1;
    view[10] = 0;  // a camera turned about y
    line({0, 1, 2, 3});
    // The third particle's kept half width points the other way: its pair
    // would cross the second's.
    s->keepOrientation = true;
    SParticle& twisted = *s->particles[2];
    twisted.flags = kAxesCached;
    twisted.cachedUp[0] = 0;
    twisted.cachedUp[1] = 0;
    twisted.cachedUp[2] = -1;
    SRibbonStreams out(8);
    EXPECT_EQ(renderer.fill(*s, out.target, 0), 2);
    EXPECT_EQ(out.vertex(0), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(out.vertex(1), (std::vector<float>{0, 0, -1}));
    EXPECT_EQ(out.vertex(2), (std::vector<float>{1, 0, 1}));
    // The strip continues from the second pair with the fourth particle.
    EXPECT_EQ(out.vertex(4), (std::vector<float>{3, 0, 1}));
    EXPECT_EQ(out.vertex(5), (std::vector<float>{3, 0, -1}));
}

TEST_F(Ribbon, FlipsExchangeTheCoordinatesOfBothVertices) {
    s->vertexFormat = 0x10003;
    line({0, 1});
    for (SParticle* p : s->particles) {
        p->uvRect[0] = 0.25f;
        p->uvRect[1] = 0.5f;
        p->uvRect[2] = 0.75f;
        p->uvRect[3] = 1.0f;
    }
    s->particles[1]->flags = kFlipU;
    SRibbonStreams out(4);
    EXPECT_EQ(renderer.fill(*s, out.target, 0), 1);
    const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 1.0f};
    EXPECT_EQ(out.texcoord, expected);
    EXPECT_EQ(s->particles[1]->uvRect[0], 0.25f) << "the stored rectangle stays";
}

TEST_F(Ribbon, SegmentsShareTheStripIndices) {
    s->maxParticles = 4;
    SharedParticleIndices indices = renderer.setup(*s);
    ASSERT_TRUE(indices);
    ASSERT_GE(indices->indices.size(), 18u);
    const std::vector<uint16_t> first(indices->indices.begin(), indices->indices.begin() + 18);
    EXPECT_EQ(first, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4, 4, 5, 6, 5, 7, 6}));
    EXPECT_EQ(renderer.getIndexKind(), 12);
    EXPECT_EQ(sharedIndexBuffer(12), indices);
}

// The rendering component builds the ribbon for renderer kind 2.
TEST_F(Ribbon, RendererKindTwoBuildsARibbon) {
    s->rendererKind = 2;
    s->CParticleRendering::reset();
    ASSERT_NE(s->renderer, nullptr);
    EXPECT_EQ(s->renderer->getIndexKind(), 12);
    EXPECT_EQ(s->renderer->getVerticesPerParticle(), 2u);
}

}  // namespace vertix::particles::test
