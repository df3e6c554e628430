/*
 * Checks what the colour, size and rotation parts of a particle system write into particles at
 * birth and on update. A test sets fields on the fixture's system, makes particles with bear, then
 * calls the birth, update or reset of one part by its qualified name, so other parts stay out of
 * the result. Settings carry over between the steps of one test, so the order of the steps
 * matters. Random results are checked by range, or by setting the generator's state so that the
 * next draw is known.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "particle_test_fixture.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/vertex_streams.h"

using namespace vertix::particles;
using ParticleAppearance = vertix::particles::test::SystemFixture;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// A state whose next draw is `value` (31 bits): the generator run backwards.
uint64_t stateBefore(uint32_t value) {
    // The generator steps its 48-bit state by state * a + 11, and the draw is the top 31 bits of
    // the new state.
    const uint64_t a = 25214903917ull;
    uint64_t inverse = a;
    // An odd number is its own inverse in the lowest 3 bits, and a step doubles the correct bits:
    // 6, 12, 24, 48, 96. Six rounds therefore cover all 64.
    for (int i = 0; i < 6; ++i) {
        inverse *= 2 - a * inverse;  // Newton's step for the inverse mod 2^64
    }
    const uint64_t mask = (uint64_t{1} << 48) - 1;
    const uint64_t target = uint64_t{value} << 17;
    // Unsigned wrap-around in the subtraction and product does no harm, since the mask keeps the
    // low 48 bits, which are exact.
    return ((target - 11) * inverse) & mask;
}

}  // namespace

TEST_F(ParticleAppearance, SpriteSheetCellsByMode) {
    s->tileColumns = 4;
    s->tileRows = 2;
    SParticle** first = bear(10, 0.1f);
    s->CParticleColor::birth(first, end());
    for (int k = 0; k < 10; ++k) {
        // Eight cells for ten particles: the last two start over at cells 0 and 1.
        EXPECT_EQ(s->particles[k]->frame, k % 8);
    }
    // Cell 4 of a 4 x 2 sheet is column 0 of the second row, so u runs 0 to 0.25 and v 0.5 to 1.
    const SParticle& four = *s->particles[4];
    EXPECT_FLOAT_EQ(four.uvRect[0], 0.0f);
    EXPECT_FLOAT_EQ(four.uvRect[1], 0.5f);
    EXPECT_FLOAT_EQ(four.uvRect[2], 0.25f);
    EXPECT_FLOAT_EQ(four.uvRect[3], 1.0f);
    EXPECT_FLOAT_EQ(s->particles[1]->uvRect[0], 0.25f);
    EXPECT_FLOAT_EQ(s->particles[1]->uvRect[2], 0.5f);

    // A strip never wraps: its rectangle runs past the sheet.
    s->CParticleColor::reset();
    s->tileMode = 1;
    s->tileColumns = 2;
    s->tileRows = 1;
    s->CParticleColor::birth(first, first + 3);
    // The third particle has cell 2; with two columns its u runs from 2/2 to 3/2. This needs the
    // reset above, which starts the cell count over.
    EXPECT_FLOAT_EQ(first[2]->uvRect[0], 1.0f);
    EXPECT_FLOAT_EQ(first[2]->uvRect[2], 1.5f);

    // A random draw of exactly 1 is the last cell of the sheet.
    s->tileMode = -1;
    s->tileColumns = 4;
    s->tileRows = 2;
    s->random.state = stateBefore(0x7FFFFFFF);
    s->CParticleColor::birth(first, first + 1);
    // Scaling a draw of 1 by 8 cells gives 8, one past the last, so the result has to be held at
    // 7.
    EXPECT_EQ(first[0]->frame, 7);
    EXPECT_FLOAT_EQ(first[0]->uvRect[3], 1.0f);

    // A 1 x 1 sheet (or one set below 1) keeps the whole texture.
    for (int32_t mode : {0, 1, -1}) {
        s->tileMode = mode;
        s->tileColumns = 0;
        s->tileRows = 1;
        SParticle** one = bear(1, 0.1f);
        s->CParticleColor::birth(one, end());
        EXPECT_EQ((*one)->frame, 0);
        EXPECT_FLOAT_EQ((*one)->uvRect[2], 1.0f);
        // Birth writes the raised value back into the setting, so the 0 set above now reads 1.
        EXPECT_EQ(s->tileColumns, 1);
    }
}

TEST_F(ParticleAppearance, ColoursWithAndWithoutVariation) {
    s->baseColor[0] = 255;
    s->baseColor[1] = 0;
    s->baseColor[2] = 0;
    s->baseColor[3] = 128;
    s->colorVariation[0] = 30.0f;  // mode 0: not applied
    SParticle** first = bear(3, 0.1f);
    s->CParticleColor::birth(first, end());
    for (SParticle* p : s->particles) {
        EXPECT_EQ(p->color[0], 255);
        EXPECT_EQ(p->color[1], 0);
        EXPECT_EQ(p->color[3], 128);
    }
    // A hue spread of 400 degrees stays on the wheel, and 360 reads as red.
    s->variationMode = 1;
    s->colorVariation[0] = 400.0f;
    first = bear(200, 0.1f);
    s->CParticleColor::birth(first, end());
    for (SParticle** it = first; it != end(); ++it) {
        const SParticle& p = **it;
        EXPECT_GE(p.colorVariation[0], -400.0f);
        EXPECT_LE(p.colorVariation[0], 400.0f);
        if (p.colorVariation[0] > 360.0f) {
            EXPECT_EQ(p.color[0], 255);
            EXPECT_EQ(p.color[1], 0);
            EXPECT_EQ(p.color[2], 0);
        }
        EXPECT_EQ(p.color[3], 128);  // bytes truncate: 128/255 * 255
    }
    // Flips: always, never, or by trunc(2u).
    s->flipU = 1;
    s->flipV = -1;
    s->variationMode = 0;
    first = bear(100, 0.1f);
    s->CParticleColor::birth(first, end());
    int flippedV = 0;
    for (SParticle** it = first; it != end(); ++it) {
        EXPECT_TRUE((*it)->flags & kFlipU);
        flippedV += ((*it)->flags & kFlipV) != 0;
    }
    // With even odds about 50 of 100 flip, with a standard deviation of 5, so the bounds lie four
    // deviations out.
    EXPECT_GT(flippedV, 30);
    EXPECT_LT(flippedV, 70);
}

TEST_F(ParticleAppearance, WithoutAnAnimationContextNoTrackIsApplied) {
    // The pointers are non-null but no track lies behind them, so an update that tried to sample
    // one would read foreign memory.
    static const int kStandIn = 0;
    s->uvTrack = reinterpret_cast<ParticleTrack>(&kStandIn);
    s->colorTrack = reinterpret_cast<ParticleTrack>(&kStandIn);
    SParticle** first = bear(1, 0.1f);
    (*first)->color[1] = 7;
    s->CParticleColor::update(first, end());
    EXPECT_EQ((*first)->color[1], 7);
    EXPECT_EQ((*first)->uvTransform[0], 1.0f);
    // Cleared so that nothing run after the test meets the fake pointers.
    s->uvTrack = nullptr;
    s->colorTrack = nullptr;
}

TEST_F(ParticleAppearance, SizesAndPivots) {
    s->size[0] = 2.0f;
    s->size[1] = 0.0f;
    s->size[2] = 4.0f;
    s->initialSizeFactor[2] = 0.5f;
    s->pivot[0] = s->pivot[1] = s->pivot[2] = 1.5f;
    s->pivotRelative = false;
    SParticle** first = bear(1, 0.1f);
    s->CParticleSize::birth(first, end());
    s->CParticleRotation::birth(first, end());
    const SParticle& p = **first;
    // Size z is 4 * 0.5 = 2. The absolute pivot scales with the size relative to its setting: 1.5
    // * 2 / 4 = 0.75 on z. On y that ratio would be 0 / 0, which the finite check below guards
    // against.
    EXPECT_FLOAT_EQ(p.size[2], 2.0f);
    EXPECT_FLOAT_EQ(p.pivot[0], 1.5f);
    EXPECT_FLOAT_EQ(p.pivot[1], 1.5f);  // birth size 0 on y: the pivot stays
    EXPECT_FLOAT_EQ(p.pivot[2], 0.75f);
    for (float c : p.pivot) {
        EXPECT_TRUE(std::isfinite(c));
    }
    s->pivotRelative = true;
    s->CParticleRotation::update(first, end());
    // A relative pivot counts in particle sizes: 1.5 * 2 = 3.
    EXPECT_FLOAT_EQ(p.pivot[0], 3.0f);
    // Without a mesh the reference extents are 1, whatever was loaded.
    s->referenceExtents[0] = 9.0f;
    s->CParticleSize::reset();
    EXPECT_EQ(s->referenceExtents[0], 1.0f);
}

TEST_F(ParticleAppearance, SpinsAndAngles) {
    s->spin = 90.0f;
    s->spinScale = 1.0f;
    s->angleMode = 1;
    SParticle** first = bear(1, 1.0f);
    s->CParticleRotation::birth(first, end());
    for (int i = 0; i < 5; ++i) {
        s->CParticleRotation::update(first, end());
    }
    // Five quarter turns make 5 pi / 2, more than a full turn, and the sum is kept as it is.
    EXPECT_NEAR((*first)->angle, 5.0f * kPi / 2.0f, 1e-4f);  // not wrapped

    s->angleMode = 0;
    s->angle = 500.0f;
    first = bear(500, 1.0f);
    s->CParticleRotation::birth(first, end());
    float lo = 10.0f, hi = -10.0f;
    for (SParticle** it = first; it != end(); ++it) {
        lo = std::min(lo, (*it)->angle);
        hi = std::max(hi, (*it)->angle);
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LT(hi, 2.0f * kPi);
    // A spread of more than 6.0 out of about 6.28 shows that the 500 particles use nearly the
    // whole circle, even though the setting of 500 degrees exceeds one turn.
    EXPECT_GT(hi - lo, 6.0f);

    // Along the camera's up axis the screen angle is 0: the base angle holds.
    s->angleMode = 1;
    s->angle = 30.0f;
    s->velocityAlign = 1;
    first = bear(1, 1.0f);
    (*first)->velocity[1] = 3.0f;
    s->CParticleRotation::birth(first, end());
    s->CParticleRotation::update(first, end());
    EXPECT_NEAR((*first)->angle, 30.0f * kPi / 180.0f, 1e-6f);
    EXPECT_NEAR((*first)->baseAngle, 30.0f * kPi / 180.0f, 1e-6f);
    // Along the view it has none, and the base angle holds too.
    (*first)->velocity[1] = 0.0f;
    (*first)->velocity[2] = 1.0f;
    s->CParticleRotation::update(first, end());
    EXPECT_NEAR((*first)->angle, 30.0f * kPi / 180.0f, 1e-6f);
}

TEST_F(ParticleAppearance, ReferenceExtentsMeasureTheRenderingMesh) {
    using namespace vertix;
    // The extents are largest minus smallest: 3 - (-1) = 4 on x, 0.5 - (-1) = 1.5 on y, and 0 on
    // z.
    const float positions[9] = {-1, 0, 2, 3, 0.5f, 2, 0, -1, 2};  // flat in z
    video::IBuffer::SDescription d;
    d.size = sizeof positions;
    // The data go on the heap because ownsData hands them to the buffer, so the test must not
    // delete them.
    auto* data = new uint8_t[sizeof positions];
    std::memcpy(data, positions, sizeof positions);
    d.clientData = data;
    d.ownsData = true;
    Ref<scene::CMeshBuffer> buffer(new scene::CMeshBuffer);
    buffer->streams = video::CVertexStreams::allocate(0, 1);
    buffer->streams->setBuffer(Ref<video::IBuffer>(new video::CNullBuffer(nullptr, d)), 1, false,
                               false);
    buffer->streams->setVertexCount(3);
    Ref<scene::CMesh> mesh(new scene::CMesh);
    mesh->addMeshBuffer(buffer, nullptr, nullptr);
    s->CParticleRendering::mesh = mesh.get();
    s->CParticleSize::reset();
    // The mesh serves the reset alone; the field is cleared before the local mesh goes out of
    // scope.
    s->CParticleRendering::mesh = nullptr;
    EXPECT_FLOAT_EQ(s->referenceExtents[0], 4.0f);
    EXPECT_FLOAT_EQ(s->referenceExtents[1], 1.5f);
    EXPECT_FLOAT_EQ(s->referenceExtents[2], 0.0f);
}
