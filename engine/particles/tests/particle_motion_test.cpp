/*
 * Drives the birth, ageing and movement code of a particle system one phase at a time, on
 * particles made by the fixture's bear(). Each case sets emitter fields on s, bears particles for
 * a step of a given length, then calls the phase under test and reads the particles back. Birth
 * runs on the range from the first newborn to the end. Integration expects ages that already
 * include the current step, so cases that call it directly set age and stepTime to match.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "particle_test_fixture.h"

using namespace vertix::particles;
using ParticleLifeAndMotion = vertix::particles::test::SystemFixture;

namespace {

float length(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

TEST_F(ParticleLifeAndMotion, NewbornsAreAgedAndAdvancedByTheRestOfTheirStep) {
    s->lifeTime = 1.0f;
    s->direction[0] = 1.0f;
    s->speed = 10.0f;
    SParticle** first = bear(3, 0.3f);
    s->CParticleLife::birth(first, end());
    s->CParticleMotion::birth(first, end());
    // Three births in a 0.3 step are spread evenly, leaving 0.2, 0.1 and 0 of it to live through.
    // With a life of 1 those are also the ages, and at speed 10 the first is already at x = 2.
    const float expected[3] = {0.2f, 0.1f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(s->particles[k]->age, expected[k], 1e-6f);
        EXPECT_NEAR(s->particles[k]->position[0], 10.0f * expected[k], 1e-5f);
        EXPECT_FLOAT_EQ(s->particles[k]->velocity[0], 10.0f);
    }
    // Those that lived before a step age by its length over their life.
    bear(1, 0.25f);
    // The range stops before the particle just born, which has not lived through this step. The
    // first one goes from 0.2 to 0.2 + 0.25 / 1 = 0.45.
    s->CParticleLife::age(begin(), begin() + 3);
    EXPECT_NEAR(s->particles[0]->age, 0.45f, 1e-6f);
}

TEST_F(ParticleLifeAndMotion, NoLifeMeansGoneInTheBirthStep) {
    SParticle** first = bear(2, 0.1f);
    s->CParticleLife::birth(first, end());
    for (SParticle* p : s->particles) {
        EXPECT_EQ(p->age, 2.0f);
        EXPECT_EQ(p->life, -1.0f);
    }
}

TEST_F(ParticleLifeAndMotion, WithoutADirectionNewbornsGoAnywhereAtUnitLength) {
    s->speed = 1.0f;
    SParticle** first = bear(50, 0.1f);
    s->CParticleMotion::birth(first, end());
    bool differ = false;
    for (SParticle* p : s->particles) {
        EXPECT_NEAR(length(p->direction), 1.0f, 1e-5f);
        // Unit length alone would also hold for one fixed fallback direction, so at least one
        // newborn has to differ from the first.
        differ |= p->direction[0] != s->particles[0]->direction[0];
    }
    EXPECT_TRUE(differ);
}

TEST_F(ParticleLifeAndMotion, TheSpeedScaleDecidesWhetherVelocityMoves) {
    struct Case {
        const char* name;
        float speedScale;
        float wander;
        float expectedX;
    } cases[] = {
        {"default scale 0", 0.0f, 0.0f, 0.0f},
        {"scale 1", 1.0f, 0.0f, 0.5f},
        {"scale 1, wandering without a context", 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the last case's particle, so that index 0 is the new one.
        s->resizeParticles(0);
        SParticle** first = bear(1, 0.5f);
        (*first)->velocity[0] = 1.0f;
        s->speedScale = c.speedScale;
        s->motionRandomScale = c.wander;
        s->applySpeedScale(begin(), end());
        s->integrate(begin(), end());
        EXPECT_FLOAT_EQ(s->particles[0]->position[0], c.expectedX);
        // The scale acts on the displacement, 1 * 1 * 0.5 = 0.5, and leaves the stored velocity as
        // it was.
        EXPECT_FLOAT_EQ(s->particles[0]->velocity[0], 1.0f);
    }
}

TEST_F(ParticleLifeAndMotion, TheWanderingDirectionChangesWhenAChangeTimeIsCrossed) {
    s->animationContext = standInContext();
    s->changeTime = 0.5f;
    s->randomness = 1.0f;
    SParticle** first = bear(1, 0.01f);
    SParticle& p = **first;
    p.life = 1.0f;
    p.motionRandomDirection[0] = 1.0f;
    // Wandering runs while its scale is non-zero.
    s->motionRandomScale = 1e-9f;
    const float before[3] = {p.motionRandomDirection[0], p.motionRandomDirection[1],
                             p.motionRandomDirection[2]};
    // The step covers 0.48 to 0.49, short of the change time 0.5; the next covers 0.49 to 0.52 and
    // crosses it.
    p.age = 0.49f;
    s->stepTime = 0.01f;
    s->integrate(begin(), end());
    EXPECT_EQ(p.motionRandomDirection[0], before[0]);
    p.age = 0.52f;
    s->stepTime = 0.03f;
    s->integrate(begin(), end());
    EXPECT_NE(p.motionRandomDirection[0], before[0]);
    EXPECT_NEAR(length(p.motionRandomDirection), 1.0f, 1e-5f);
}

TEST_F(ParticleLifeAndMotion, NewbornsInheritTheEmittersSpeedOnlyOverElapsedTime) {
    s->inheritFactors[0] = s->inheritFactors[1] = s->inheritFactors[2] = 1.0f;
    s->direction[1] = 1.0f;
    matrix[12] = 1.0f;  // moved 1 along x since the snapshot
    s->snapshotAge = 0.5f;
    SParticle** first = bear(1, 0.0f);
    s->CParticleMotion::birth(first, end());
    // Moving 1 in 0.5 gives 2 along x, and the direction follows that velocity instead of the
    // configured y axis.
    EXPECT_FLOAT_EQ(s->particles[0]->velocity[0], 2.0f);
    EXPECT_FLOAT_EQ(s->particles[0]->direction[0], 1.0f);
    // No time since the snapshot: nothing to inherit, and no division by 0.
    s->snapshotAge = 0.0f;
    first = bear(1, 0.0f);
    s->CParticleMotion::birth(first, end());
    EXPECT_EQ((*first)->velocity[0], 0.0f);
    EXPECT_TRUE(std::isfinite((*first)->position[0]));
}
