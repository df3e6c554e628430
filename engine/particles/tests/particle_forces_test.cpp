/*
 * Applies single forces to a few particles and compares velocities and positions with values
 * worked out by hand. The fixture's bear(n, dt) makes the particles and sets the length of the
 * step, and apply() then works on the range from the returned pointer to end(). One test looks at
 * the list of forces instead: its order, its binding numbers and removal. The force data refer to
 * their matrix by pointer, so a matrix has to outlive the force that uses it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "particle_test_fixture.h"
#include "vertix/particles/particle_force.h"

using namespace vertix::particles;
using ParticleForces = vertix::particles::test::SystemFixture;

namespace {

// A deflector plane at the origin facing +y: X = (1, 0, 0), Y = (0, 0, -1), Z = n = (0, 1, 0).
constexpr float kFloor[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
constexpr float kForceIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Only the friction varies between callers. Tests that need chaos or inherited velocity change the
// returned copy.
SDeflectorForceData floorData(float friction) {
    return SDeflectorForceData{kFloor, 1.0f, 0.0f, 0.0f, friction, 0.0f, 100.0f, 100.0f};
}

}  // namespace

TEST_F(ParticleForces, DeflectorsActLastAndIdsFollowTheBindings) {
    const SDeflectorForceData deflector = floorData(0.0f);
    const SGravityForceData gravity{kForceIdentity, 1.0f, 0.0f, 0};
    s->add(new CDeflectorForce(&deflector));
    EXPECT_EQ(s->add(new CGravityForce(&gravity)), 2u);
    // The qualified name runs the list's own reset and not one that the system may define over it.
    s->CParticleForceList::reset();
    EXPECT_EQ(s->entries[0].second->order, 0);
    EXPECT_EQ(s->entries[1].second->order, 1);

    // The entries hold plain pointers, so clearing the vector alone would leak the forces.
    for (auto& entry : s->entries) {
        delete entry.second;
    }
    s->entries.clear();
    s->add(new CGravityForce(&gravity));
    IParticleForce* f1 = new CGravityForce(&gravity);
    IParticleForce* f2 = new CGravityForce(&gravity);
    s->add(f1);
    s->add(f2);
    // Bindings count from 0, so this takes out f1. f2 moves down from binding 2 to 1, and the
    // second remove(1) therefore hits f2.
    s->remove(1);
    ASSERT_EQ(s->entries.size(), 2u);
    EXPECT_EQ(s->entries[1].second, f2);
    EXPECT_EQ(s->entries[1].first, 1);
    s->remove(1);
    ASSERT_EQ(s->entries.size(), 1u);
    s->add(new CGravityForce(&gravity));
    // A new force gets the next number after those still bound: one entry is left, so it becomes 1
    // again.
    EXPECT_EQ(s->entries.back().first, 1);
    s->remove(7);  // no such binding
    EXPECT_EQ(s->entries.size(), 2u);
}

TEST_F(ParticleForces, GravityAndWindInThousands) {
    SParticle** p = bear(1, 0.5f);
    const SGravityForceData gravity{kForceIdentity, 2.0f, 0.0f, 0};  // planar along z
    CGravityForce(&gravity).apply(p, end(), *s);
    // Strength 2 times 1000 times the step of 0.5 gives 1000.
    EXPECT_FLOAT_EQ((*p)->velocity[2], 1000.0f);
    // Spherical gravity pulls toward the origin; exactly at it, nothing.
    const SGravityForceData sphere{kForceIdentity, 1.0f, 0.0f, 1};
    CGravityForce(&sphere).apply(p, end(), *s);
    EXPECT_FLOAT_EQ((*p)->velocity[2], 1000.0f);
    (*p)->position[0] = 4.0f;
    CGravityForce(&sphere).apply(p, end(), *s);
    // 1 * 1000 * 0.5, directed from x = 4 toward the origin. The distance doesn't enter with these
    // data.
    EXPECT_FLOAT_EQ((*p)->velocity[0], -500.0f);

    // Wind moves positions, not velocities.
    const SWindForceData wind{kForceIdentity, 0.001f, 0.0f, 0.0f, 0.0f, 0};
    CWindForce(&wind).apply(p, end(), *s);
    // 0.001 * 1000 * 0.5 gives 0.5, added to the position while the velocity stays at 1000.
    EXPECT_FLOAT_EQ((*p)->position[2], 0.5f);
    EXPECT_FLOAT_EQ((*p)->velocity[2], 1000.0f);
    // A wind shape without a direction blows nothing.
    const SWindForceData odd{kForceIdentity, 1.0f, 0.0f, 5.0f, 1.0f, 2};
    CWindForce(&odd).apply(p, end(), *s);
    EXPECT_FLOAT_EQ((*p)->position[2], 0.5f);
}

TEST_F(ParticleForces, TurbulenceOnlyEverDriftsTowardPositiveAxes) {
    std::srand(11);
    SParticle** p = bear(50, 0.1f);
    const SWindForceData wind{kForceIdentity, 0.0f, 0.0f, 10.0f, 3.0f, 0};
    for (int i = 0; i < 5; ++i) {
        CWindForce(&wind).apply(p, end(), *s);
    }
    for (SParticle* q : s->particles) {
        for (float c : q->position) {
            EXPECT_GE(c, 0.0f);
            // One application moves a coordinate by at most 10 * 3 * 0.1 * 0.1 = 0.3, so five of
            // them stay within 1.5.
            EXPECT_LE(c, 5 * 10.0f * 3.0f * 0.1f * 0.1f);
        }
    }
}

TEST_F(ParticleForces, ADeflectorBouncesWhatReachesItWithinTheStep) {
    struct Case {
        const char* name;
        float startY;
        float speedScale;
        float friction;
        bool bounces;
        float tangential;  // x velocity after
    } cases[] = {
        {"reaches at the end of the step", 1.0f, 1.0f, 0.0f, true, 3.0f},
        {"only at the start", 0.0f, 1.0f, 0.0f, false, 3.0f},
        {"too far", 2.0f, 1.0f, 0.0f, false, 3.0f},
        {"friction 1 keeps only the normal part", 0.5f, 1.0f, 1.0f, true, 0.0f},
        {"speed scale 0 passes through", 0.5f, 0.0f, 0.0f, false, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the system, so that each case works on a single newborn with no state from the
        // case before.
        s->resizeParticles(0);
        SParticle** p = bear(1, 1.0f);
        (*p)->position[1] = c.startY;
        (*p)->velocity[0] = 3.0f;
        (*p)->velocity[1] = -1.0f;
        (*p)->speedScale = c.speedScale;
        const SDeflectorForceData data = floorData(c.friction);
        CDeflectorForce(&data).apply(p, end(), *s);
        if (c.bounces) {
            EXPECT_FLOAT_EQ((*p)->velocity[1], 1.0f);
            // A particle that bounces is put 0.001 above the plane and doesn't travel the rest of
            // its step: the one from 0.5 would otherwise be back at 0.5.
            EXPECT_FLOAT_EQ((*p)->position[1], 0.001f);
        } else {
            EXPECT_FLOAT_EQ((*p)->velocity[1], -1.0f);
            EXPECT_FLOAT_EQ((*p)->position[1], c.startY);
        }
        EXPECT_FLOAT_EQ((*p)->velocity[0], c.tangential);
    }
    // A step of no length meets no plane.
    s->resizeParticles(0);
    SParticle** p = bear(1, 0.0f);
    (*p)->position[1] = 0.5f;
    (*p)->velocity[1] = -1.0f;
    const SDeflectorForceData data = floorData(0.0f);
    CDeflectorForce(&data).apply(p, end(), *s);
    EXPECT_FLOAT_EQ((*p)->velocity[1], -1.0f);
    EXPECT_FLOAT_EQ((*p)->position[1], 0.5f);
}

TEST_F(ParticleForces, AVortexWithoutAFinitePullAddsNone) {
    // Axis z through the origin; a particle on the axis and one with no
    // tangential speed.
    const SVortexForceData mode0{kForceIdentity, 0.0f, 0.0f, 0.0f, 100.0f, 0, 1.0f, 100.0f, 0};
    const SVortexForceData mode1{kForceIdentity, 0.0f, 0.0f, 0.0f, 100.0f, 1, 1.0f, 100.0f, 0};
    SParticle** p = bear(2, 0.1f);
    p[0]->position[0] = 2.0f;  // off the axis, at rest
    // The particle on the axis has distance 0 and the other has no tangential speed, the places
    // where a division could yield infinity or NaN. Both modes act on the same particles in turn.
    for (const SVortexForceData* d : {&mode0, &mode1}) {
        CVortexForce(d).apply(p, end(), *s);
        for (SParticle* q : s->particles) {
            for (float c : q->velocity) {
                EXPECT_TRUE(std::isfinite(c));
            }
        }
    }
    EXPECT_FLOAT_EQ(p[1]->velocity[0], 0.0f);
    // Orbiting: a particle moving tangentially is pulled toward the axis.
    p[0]->velocity[1] = 1.0f;
    // The range ends after the first particle, so the one on the axis is left out.
    CVortexForce(&mode0).apply(p, p + 1, *s);
    EXPECT_LT(p[0]->velocity[0], 0.0f);
}

TEST_F(ParticleForces, ChaosTurnsTheBounceButNeverIntoThePlane) {
    SParticle** first = bear(200, 1.0f);
    for (SParticle** it = first; it != end(); ++it) {
        (*it)->position[1] = 0.5f;
        (*it)->velocity[0] = 2.0f;
        (*it)->velocity[1] = -1.0f;
    }
    SDeflectorForceData data = floorData(0.0f);
    data.chaos = 1.0f;
    CDeflectorForce(&data).apply(first, end(), *s);
    bool turned = false;
    for (SParticle** it = first; it != end(); ++it) {
        const float* v = (*it)->velocity;
        EXPECT_GE(v[1], 0.0f);
        // Chaos turns the velocity without changing its length: sqrt(2 * 2 + 1 * 1) before and
        // after, as bounce is full and friction 0.
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), std::sqrt(5.0f), 1e-4f);
        // The velocity had no z part before, so a z part can only come from the turn.
        turned |= std::fabs(v[2]) > 0.1f;
    }
    EXPECT_TRUE(turned);
}

TEST_F(ParticleForces, AMovingDeflectorGivesItsDisplacement) {
    float moving[16];
    std::copy(kFloor, kFloor + 16, moving);
    SDeflectorForceData data = floorData(0.0f);
    data.transform = moving;
    data.inheritVelocity = 2.0f;
    // Must be constructed before the matrix moves, because the constructor's copy is what the
    // displacement is measured from.
    CDeflectorForce force(&data);  // remembers the plane at y = 0
    moving[13] = 0.5f;             // it rose by 0.5 during the step
    SParticle** p = bear(1, 1.0f);
    (*p)->position[1] = 1.0f;
    (*p)->velocity[1] = -1.0f;
    force.apply(p, end(), *s);
    // Bounced (1 up) plus twice the plane's displacement, not divided by dt.
    EXPECT_FLOAT_EQ((*p)->velocity[1], 1.0f + 2.0f * 0.5f);
    // The particle is set 0.001 above the plane's new height of 0.5, not above the old one.
    EXPECT_FLOAT_EQ((*p)->position[1], 0.501f);
    // The remembered matrix is brought up to date by apply(), so the next step measures its
    // displacement from here.
    EXPECT_EQ(force.previous[13], 0.5f);
}
