/*
 * Checks the particle affectors one at a time on a bare particle, with no particle system running.
 * A test builds an affector, lets it initialise the particle where speeds are drawn, then calls
 * Affect with a time step and a life fraction and compares the particle's fields. Random draws
 * come from a script, so drawn speeds are exact and the number of draws can be checked. The last
 * test feeds hand-written records through Load and checks how many bytes each one takes.
 */
#include "particle_affectors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mem_stream.h"
#include "particle.h"
#include "particle_test_support.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

using vertix::core::vector3df;

TEST(ParticleAffectors, AttractionMovesAlongSelectedAxesOnly) {
    // Repel, Y only: the particle moves away from the point along y by the
    // y part of the unit direction times speed × step.
    CAttractionAffector repel(vector3df(3.0f, 4.0f, 0.0f), 10.0f, false, false, true, false);
    // Starts at the origin, so the unit direction to the point is (0.6, 0.8, 0).
    SParticle particle;
    repel.Affect(particle, 0.5f, 0.5f);
    // The travel is 10 * 0.5 = 5, so y becomes -0.8 * 5 = -4. The x part of the direction is
    // dropped.
    ExpectNear(particle.position, vector3df(0.0f, -0.8f * 5.0f, 0.0f), 1e-6f);
    // Attraction shifts the position itself and leaves the velocity alone.
    EXPECT_EQ(particle.velocity, vector3df());

    // A particle on the target stays.
    CAttractionAffector attract(vector3df(1.0f, 2.0f, 3.0f), 10.0f, true, true, true, true);
    // The distance is zero here, so there is no direction to normalise; a division by it would
    // show up as NaN in the exact comparison below.
    particle.position = vector3df(1.0f, 2.0f, 3.0f);
    attract.Affect(particle, 1.0f, 0.5f);
    EXPECT_EQ(particle.position, vector3df(1.0f, 2.0f, 3.0f));

    // The point is taken through the owner's absolute transformation.
    vertix::Ref<vertix::scene::CEmptySceneNode> node(new vertix::scene::CEmptySceneNode(1));
    vertix::core::matrix4 moved;
    moved.setTranslation(vector3df(0.0f, 0.0f, 100.0f));
    node->setAbsoluteMatrix(moved);
    CParticleSystemState owner;
    owner.sceneNode = node.get();
    // The owner is set only now; the calls above took the point as it stands.
    particle.owner = &owner;
    attract.Affect(particle, 1.0f, 0.5f);
    // The node moves the target to (1, 2, 103), straight ahead along z, so the particle goes 10 *
    // 1 from z = 3 to 13.
    ExpectNear(particle.position, vector3df(1.0f, 2.0f, 13.0f), 1e-5f);
}

TEST(ParticleAffectors, AttractionSettersKeepTheWindowOrdered) {
    CAttractionAffector a(vector3df(), 1.0f, true, true, true, true);
    a.SetStart(0.7f);
    EXPECT_FLOAT_EQ(a.GetStart(), 0.7f);
    EXPECT_FLOAT_EQ(a.GetEnd(), 1.0f);
    // An end below the start pulls the start down with it; SetStart below pushes the end up in the
    // same way.
    a.SetEnd(0.4f);
    EXPECT_FLOAT_EQ(a.GetStart(), 0.4f);
    EXPECT_FLOAT_EQ(a.GetEnd(), 0.4f);
    a.SetStart(0.9f);
    EXPECT_FLOAT_EQ(a.GetEnd(), 0.9f);
    // Other kinds store the value alone: start past end never acts.
    CForceAffector f(vector3df(1.0f, 0.0f, 0.0f), 0.0f, 1.0f);
    f.SetStart(0.8f);
    f.SetEnd(0.2f);
    SParticle particle;
    // Fraction 0.5 lies between the two values, so an affector that swapped them into order would
    // act here.
    f.Affect(particle, 1.0f, 0.5f);
    EXPECT_EQ(particle.velocity, vector3df());
}

TEST(ParticleAffectors, ForceActsInsideItsWindowWhileEnabled) {
    CForceAffector force(vector3df(0.0f, -0.03f, 0.0f), 0.5f, 1.0f);
    struct Row {
        float fraction;
        bool enabled;
        bool acts;
    };
    // Both ends of the window are inclusive. The last row lies inside it and is held back by the
    // enabled flag alone.
    const Row rows[] = {{0.49f, true, false},
                        {0.5f, true, true},
                        {1.0f, true, true},
                        {1.01f, true, false},
                        {0.7f, false, false}};
    for (const Row& row : rows) {
        // A new particle for each row, so that velocity changes do not add up.
        SParticle particle;
        particle.velocity = vector3df(1.0f, 1.0f, 1.0f);
        force.SetEnabled(row.enabled);
        force.Affect(particle, 2.0f, row.fraction);
        // Force times step is added to the velocity: -0.03 * 2 = -0.06.
        EXPECT_FLOAT_EQ(particle.velocity.y, row.acts ? 1.0f - 0.06f : 1.0f) << row.fraction;
        EXPECT_EQ(particle.velocity.x, 1.0f);
    }
}

TEST(ParticleAffectors, OrbitTurnsAboutThePivotInDegreesPerThousandSeconds) {
    COrbitAffector orbit(nullptr, false, vector3df(0.0f, 0.0f, 90000.0f),
                         vector3df(0.0f, 0.0f, 90000.0f), vector3df(1.0f, 1.0f, 0.0f), 0.0f, 1.0f);
    ScriptedDraws draws;
    SParticle particle;
    orbit.InitParticle(particle);
    // Minimum and maximum speed are equal on each axis, so the speed is fixed without a draw.
    EXPECT_EQ(draws.Count(), 0u);
    EXPECT_EQ(particle.orbitSpeed, vector3df(0.0f, 0.0f, 90000.0f));
    particle.position = vector3df(2.0f, 1.0f, 5.0f);
    particle.velocity = vector3df(1.0f, 0.0f, 0.0f);
    orbit.Affect(particle, 1.0f, 0.5f);
    // The angle is 90000 * 1 / 1000 = 90 degrees about Z. The offset from the pivot, (1, 0, 5),
    // turns to (0, 1, 5), and adding the pivot back gives (1, 2, 5).
    ExpectNear(particle.position, vector3df(1.0f, 2.0f, 5.0f), 1e-5f);
    EXPECT_EQ(particle.velocity, vector3df(1.0f, 0.0f, 0.0f));  // never rotated

    // About X, then Y, each using the previous result: relative to the
    // pivot (0, 1, 0) -> X 90 -> (0, 0, 1) -> Y 90 -> (-1, 0, 0).
    particle.orbitSpeed = vector3df(90000.0f, 90000.0f, 0.0f);
    particle.position = vector3df(1.0f, 2.0f, 0.0f);
    // Affect turns by the speed stored in the particle, so the values set above apply in place of
    // the affector's own.
    orbit.Affect(particle, 1.0f, 0.5f);
    // The order of the axes shows in the result: Y before X would end at (1, 1, 1).
    ExpectNear(particle.position, vector3df(0.0f, 1.0f, 0.0f), 1e-5f);
}

TEST(ParticleAffectors, OrbitPivotAddsTheEmitterCentreOfItsNode) {
    vertix::Ref<vertix::scene::CEmptySceneNode> node(new vertix::scene::CEmptySceneNode(1));
    vertix::core::matrix4 moved;
    moved.setTranslation(vector3df(100.0f, 0.0f, 0.0f));
    node->setAbsoluteMatrix(moved);
    CParticleSystemState state;
    state.sceneNode = node.get();
    state.emitter = new CPointEmitter(vector3df(0.0f, 10.0f, 0.0f));
    // Counted after the state has been given the node, so that a later difference is the
    // affector's own reference.
    const int32_t before = node->getReferenceCount();
    {
        vertix::Ref<COrbitAffector> orbit(
            new COrbitAffector(&state, true, vector3df(), vector3df(), vector3df(), 0.0f, 1.0f));
        // The pivot node is held while the affector lives.
        EXPECT_EQ(node->getReferenceCount(), before + 1);
        // The speed is set by hand and InitParticle is not called, since the affector's own range
        // is zero.
        SParticle particle;
        particle.orbitSpeed = vector3df(0.0f, 0.0f, 180000.0f);
        // World space: pivot (0, 10, 0) taken through the node to (100, 10, 0).
        particle.position = vector3df(101.0f, 10.0f, 0.0f);
        orbit->Affect(particle, 1.0f, 0.0f);
        // 180000 * 1 / 1000 is a half turn: the offset (1, 0, 0) from (100, 10, 0) becomes (-1, 0,
        // 0).
        ExpectNear(particle.position, vector3df(99.0f, 10.0f, 0.0f), 1e-4f);
        // Node space: the pivot stays in node space.
        state.worldSpace = false;
        // The same half turn about (0, 10, 0). The state is read on each call, so switching the
        // space needs no new affector.
        particle.position = vector3df(1.0f, 10.0f, 0.0f);
        orbit->Affect(particle, 1.0f, 0.0f);
        ExpectNear(particle.position, vector3df(-1.0f, 10.0f, 0.0f), 1e-5f);
        // The owner's own affector does not hold it.
        orbit->SetPivotNode(&state, false);
        EXPECT_EQ(node->getReferenceCount(), before);
        // Takes the reference again, so that the count after the scope shows that the destructor
        // gives it back.
        orbit->SetPivotNode(&state, true);
    }
    EXPECT_EQ(node->getReferenceCount(), before);
}

TEST(ParticleAffectors, OrbitDrawsWholeOffsetsPerAxisWithRange) {
    // x: range 10 (draw mod 10); y: range 0.5 (draw made, no offset);
    // z: range -10 (subtracted); no range: no draw.
    COrbitAffector orbit(nullptr, false, vector3df(5.0f, 1.0f, 20.0f),
                         vector3df(15.0f, 1.5f, 10.0f), vector3df(), 0.0f, 1.0f);
    // The draws are used in axis order: x takes 23, y takes 999 and z takes 17.
    ScriptedDraws draws({23, 999, 17});
    SParticle particle;
    orbit.InitParticle(particle);
    // The draw for y counts although it adds nothing. Skipping it would hand 999 to z and give 20
    // - 9 = 11.
    EXPECT_EQ(draws.Count(), 3u);
    // x is 5 + 23 mod 10 = 8, and z is 20 - 17 mod 10 = 13.
    EXPECT_EQ(particle.orbitSpeed, vector3df(8.0f, 1.0f, 13.0f));
    COrbitAffector flat(nullptr, false, vector3df(2.0f), vector3df(2.0f), vector3df(), 0.0f, 1.0f);
    draws.Reset({});
    flat.InitParticle(particle);
    EXPECT_EQ(draws.Count(), 0u);
    // A range wider than an int32 (only from damaged data) stays defined.
    COrbitAffector wide(nullptr, false, vector3df(-3.0e38f), vector3df(3.0e38f), vector3df(), 0.0f,
                        1.0f);
    // The difference between the limits, 6e38, is beyond even the largest float, about 3.4e38.
    draws.Reset({5, 5, 5});
    wide.InitParticle(particle);
    // Adding 5 is lost in rounding at this size, so what this shows is that the speed stays finite
    // and at the minimum.
    EXPECT_FLOAT_EQ(particle.orbitSpeed.x, -3.0e38f + 5.0f);
}

TEST(ParticleAffectors, SpinSpeedsAreWholeDegreesStoredInRadians) {
    CSpinAffector fixed(10, 10, 0.0f, 1.0f);
    ScriptedDraws draws;
    SParticle particle;
    // A leftover angle, which InitParticle has to clear.
    particle.spinAngle = 3.0f;
    fixed.InitParticle(particle);
    EXPECT_EQ(draws.Count(), 0u);
    EXPECT_FLOAT_EQ(particle.spinSpeed, 0.17453292f);
    EXPECT_EQ(particle.spinAngle, 0.0f);
    fixed.Affect(particle, 0.5f, 0.2f);
    // Affect adds step times speed to the angle, which starts from 0 here.
    EXPECT_FLOAT_EQ(particle.spinAngle, 0.5f * 0.17453292f);

    // 30 down to 11 degrees per second.
    CSpinAffector falling(30, 10, 0.0f, 1.0f);
    struct Row {
        int32_t draw;
        int32_t degrees;
    };
    // The span is 20, so the draw is taken mod 20 and subtracted from 30: 45 leaves 5 and gives
    // 25. The far limit, 10, is never reached.
    for (const Row& row : {Row{0, 30}, Row{19, 11}, Row{20, 30}, Row{45, 25}}) {
        draws.Reset({row.draw});
        falling.InitParticle(particle);
        EXPECT_FLOAT_EQ(particle.spinSpeed, static_cast<float>(row.degrees) * 0.017453292f)
            << row.draw;
    }
    // Speeds spanning more than an int32 (only from damaged data).
    CSpinAffector extreme(INT32_MIN, INT32_MAX, 0.0f, 1.0f);
    draws.Reset({7});
    extreme.InitParticle(particle);
    // The span is 2^32 - 1, so the offset has to be worked out in 64 bits; a draw of 7 lands 7
    // above the minimum.
    EXPECT_FLOAT_EQ(particle.spinSpeed, static_cast<float>(int64_t{INT32_MIN} + 7) * 0.017453292f);
}

TEST(ParticleAffectors, RecordsReadPercentWindowsAndStrictFlags) {
    MemStream attraction(64);
    for (float v : {1.0f, 2.0f, 3.0f, 4.5f}) {
        attraction.WriteFloat(v);
    }
    for (uint8_t flag : {1, 2, 1, 0}) {  // attract, X (2 is not set), Y, Z
        attraction.WriteU8(flag);
    }
    attraction.WriteFloat(0.25f);
    attraction.WriteFloat(0.75f);
    // Writing leaves the position at the end of the record, so each stream is rewound before Load.
    ASSERT_TRUE(attraction.Seek(0));
    // Attract, X and Z start opposite to what the record holds, so values left unread would fail
    // the checks.
    CAttractionAffector a(vector3df(), 1.0f, false, true, true, true);
    ASSERT_TRUE(a.Load(attraction));
    // Four floats, four flag bytes and two floats make 28 bytes. This window is stored as
    // fractions, the others below as whole percents.
    EXPECT_EQ(attraction.Position(), 28u);
    EXPECT_EQ(a.GetPoint(), vector3df(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(a.GetSpeed(), 4.5f);
    EXPECT_TRUE(a.GetAttract());
    EXPECT_FALSE(a.GetAffectX());
    EXPECT_TRUE(a.GetAffectY());
    EXPECT_FALSE(a.GetAffectZ());
    EXPECT_EQ(a.GetStart(), 0.25f);
    EXPECT_EQ(a.GetEnd(), 0.75f);

    MemStream force(64);
    for (float v : {0.0f, -0.03f, 0.0f}) {
        force.WriteFloat(v);
    }
    force.WriteInt32(50);
    force.WriteInt32(100);
    ASSERT_TRUE(force.Seek(0));
    CForceAffector f(vector3df(), 0.0f, 1.0f);
    ASSERT_TRUE(f.Load(force));
    EXPECT_EQ(force.Position(), 20u);
    // Written as the same float product, because 0.01f is not exact and the comparison is.
    EXPECT_EQ(f.GetStart(), 50.0f * 0.01f);
    EXPECT_EQ(f.GetEnd(), 100.0f * 0.01f);

    MemStream orbit(64);
    // Nine different values, so that a swapped vector or component would show.
    for (int i = 1; i <= 9; ++i) {
        orbit.WriteFloat(static_cast<float>(i));
    }
    orbit.WriteInt32(10);
    orbit.WriteInt32(90);
    ASSERT_TRUE(orbit.Seek(0));
    COrbitAffector o(nullptr, false, vector3df(), vector3df(), vector3df(), 0.0f, 1.0f);
    ASSERT_TRUE(o.Load(orbit));
    // Nine floats and two int32 percents: 36 + 8 = 44.
    EXPECT_EQ(orbit.Position(), 44u);
    EXPECT_EQ(o.GetPivot(), vector3df(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(o.GetMinSpeed(), vector3df(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(o.GetMaxSpeed(), vector3df(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(o.GetStart(), 10.0f * 0.01f);
    EXPECT_EQ(o.GetEnd(), 90.0f * 0.01f);

    MemStream spin(64);
    // Minimum and maximum speed in degrees, then start and end in percent.
    for (int32_t v : {-90, 270, 0, 33}) {
        spin.WriteInt32(v);
    }
    ASSERT_TRUE(spin.Seek(0));
    CSpinAffector s(0, 360, 0.0f, 1.0f);
    ASSERT_TRUE(s.Load(spin));
    EXPECT_EQ(spin.Position(), 16u);
    EXPECT_EQ(s.GetMinSpeed(), -90);
    EXPECT_EQ(s.GetMaxSpeed(), 270);
    EXPECT_EQ(s.GetEnd(), 33.0f * 0.01f);

    // Each record cut short fails its stream.
    MemStream cut(std::vector<uint8_t>(spin.Data(), spin.Data() + 15));
    // With 15 of the 16 bytes present, the last int32 is one byte short.
    EXPECT_FALSE(s.Load(cut));
}

}  // namespace
