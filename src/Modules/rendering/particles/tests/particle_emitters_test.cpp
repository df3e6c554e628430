/*
 * Feeds the emitters a fixed list of random draws and checks the positions they make from it, then
 * their record loading. The scripted draws replace the engine's generator and are used up in
 * order, so the tests pin both the result and how many draws each emitter takes. That number
 * matters because an extra or missing draw would shift the values of everything drawn afterwards.
 * The last test runs without a script.
 */
#include "particle_emitters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "mem_stream.h"
#include "particle_test_support.h"

namespace {

using vertix::core::vector3df;

// A draw times this is a fraction of the box's extent: 1073741824 gives 0.5.
constexpr float kBoxScale = 4.656612873077393e-10f;  // 2^-31

TEST(ParticleEmitters, DirectionDrawConvertsToFloatBeforeTheRemainder) {
    // 2147483397 becomes 2147483392.0f: its remainder is 392, where the
    // integer's would be 397.
    ScriptedDraws draws({2147483397, 500, 999, 0});
    // The result is the remainder by 1000 less 500, so 392 gives -108, and whole draws run from
    // -500 to 499.
    EXPECT_FLOAT_EQ(ParticleDirectionDraw(), -108.0f);
    EXPECT_FLOAT_EQ(ParticleDirectionDraw(), 0.0f);
    EXPECT_FLOAT_EQ(ParticleDirectionDraw(), 499.0f);
    EXPECT_FLOAT_EQ(ParticleDirectionDraw(), -500.0f);
}

TEST(ParticleEmitters, BoxDrawsOnlyForAxesWithExtent) {
    CBoxEmitter box(vector3df(-2.0f, 5.0f, 0.0f), vector3df(2.0f, 5.0f, 10.0f));
    ScriptedDraws draws({1073741824, 536870912, 7});
    vector3df p;
    box.GeneratePosition(p);
    // The y extent is 0, so no draw is spent on it and the 7 stays unused.
    EXPECT_EQ(draws.Count(), 2u);
    EXPECT_FLOAT_EQ(p.x, -2.0f + 4.0f * kBoxScale * 1073741824.0f);  // the middle
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    EXPECT_FLOAT_EQ(p.z, 10.0f * kBoxScale * 536870912.0f);  // a quarter
}

TEST(ParticleEmitters, SphereNormalisesTheDrawnDirection) {
    CSphereEmitter sphere(vector3df(1.0f, 2.0f, 3.0f));
    sphere.minRadius = 10.0f;
    sphere.maxRadius = 20.0f;
    ScriptedDraws draws({1000, 500, 500, 13});
    vector3df p;
    sphere.GeneratePosition(p);
    EXPECT_EQ(draws.Count(), 4u);
    // The draws 1000, 500, 500 give the direction (-500, 0, 0), which becomes (-1, 0, 0). 13 mod
    // 10 is 3, so the radius is 13 and x ends at -12.
    ExpectNear(p, vector3df(1.0f - 13.0f, 2.0f, 3.0f), 1e-5f);  // radius 10 + 13 mod 10

    // Every direction draw at 500: the zero vector, so the centre itself.
    draws.Reset({500, 1500, 2500, 7});
    // A zero direction has no length to divide by; it must stay zero and not turn into NaN.
    sphere.GeneratePosition(p);
    EXPECT_EQ(p, vector3df(1.0f, 2.0f, 3.0f));
}

TEST(ParticleEmitters, RingRotatesAboutTheNodeOrigin) {
    CRingEmitter ring(vector3df(0.0f, 0.0f, 10.0f));
    ring.angleX = 90.0f;
    ScriptedDraws draws({1000, 1000, 3});
    vector3df p;
    ring.GeneratePosition(p);
    EXPECT_EQ(draws.Count(), 3u);
    // The radii are still at their defaults and add nothing, so this is the centre (0, 0, 10)
    // turned about the origin. Turning about the centre would have left it in place.
    ExpectNear(p, vector3df(0.0f, -10.0f, 0.0f), 1e-5f);

    // Radius 2 along +x from centre (0, 0, 10): X 90 then Z 90.
    ring.minRadius = 2.0f;
    ring.maxRadius = 2.0f;
    ring.angleZ = 90.0f;
    // 999 and 500 give the direction (499, 0), which is +x; the 77 is drawn but has no effect with
    // equal radii.
    draws.Reset({999, 500, 77});
    ring.GeneratePosition(p);
    // Rx: (2, 0, 10) -> (2, -10, 0); Rz: -> (10, 2, 0).
    ExpectNear(p, vector3df(10.0f, 2.0f, 0.0f), 1e-4f);
    // Y alone: (2, 0, 10) -> (10, 0, -2).
    ring.angleX = 0.0f;
    ring.angleZ = 0.0f;
    ring.angleY = 90.0f;
    draws.Reset({999, 500, 77});
    ring.GeneratePosition(p);
    ExpectNear(p, vector3df(10.0f, 0.0f, -2.0f), 1e-4f);
}

TEST(ParticleEmitters, EmptyRangesGiveTheirLowerBoundAndStillDraw) {
    // Equal radii and zero height would be remainders by 0: the inner radius
    // and the centre's z instead, the draws made all the same.
    CCylinderEmitter cylinder(vector3df(0.0f, 0.0f, 4.0f));
    cylinder.minRadius = 3.0f;
    cylinder.maxRadius = 3.0f;
    cylinder.height = 0.0f;
    ScriptedDraws draws({999, 500, 12345, 999});
    vector3df p;
    cylinder.GeneratePosition(p);
    EXPECT_EQ(draws.Count(), 4u);
    EXPECT_EQ(p, vector3df(3.0f, 0.0f, 4.0f));

    // Braces are needed, as parentheses around vector3df() would declare a function.
    CSphereEmitter sphere{vector3df()};
    sphere.minRadius = sphere.maxRadius = 6.0f;
    // 1999 leaves 999, so y is 499 and the others 0: the direction is +y.
    draws.Reset({500, 1999, 500, 99});
    sphere.GeneratePosition(p);
    EXPECT_EQ(draws.Count(), 4u);
    ExpectNear(p, vector3df(0.0f, 6.0f, 0.0f), 1e-6f);
}

TEST(ParticleEmitters, CylinderHeightStaysBelowTheTop) {
    CCylinderEmitter cylinder(vector3df(0.0f, 0.0f, 1.0f));
    cylinder.height = 5.0f;
    struct Row {
        int32_t draw;
        float z;
    };
    // The offset is the draw's remainder by the height. With height 5, a draw of 4 gives 1 + 4 =
    // 5, while 5 wraps to the base at 1; the top at 6 is not reached.
    for (const Row& row : {Row{0, 1.0f}, Row{4, 5.0f}, Row{5, 1.0f}, Row{1000004, 5.0f}}) {
        ScriptedDraws draws({500, 500, 0, row.draw});
        vector3df p;
        cylinder.GeneratePosition(p);
        EXPECT_FLOAT_EQ(p.z, row.z) << row.draw;
        EXPECT_LT(p.z, 6.0f);
    }
    // A negative height behaves like the positive one.
    cylinder.height = -5.0f;
    ScriptedDraws draws({500, 500, 0, 9});
    vector3df p;
    cylinder.GeneratePosition(p);
    // The remainder takes the sign of the draw, not of the height: 9 by -5 leaves 4, so z is again
    // 5.
    EXPECT_FLOAT_EQ(p.z, 5.0f);
}

TEST(ParticleEmitters, RecordsHaveTheirSizesAndBoxIsCentreAndSize) {
    struct Row {
        int32_t type;
        uint64_t size;
    };
    // Sizes in bytes, four per float: the centre is 12, the box adds a size, the sphere two radii,
    // the ring two radii and three angles, the cylinder two radii and a height.
    const Row rows[] = {{0, 12}, {1, 24}, {2, 20}, {3, 32}, {4, 24}};
    for (const Row& row : rows) {
        MemStream record(64);
        // Ten floats are 40 bytes, more than the longest record, so the position afterwards shows
        // how much Load took.
        for (int i = 0; i < 10; ++i) {
            record.WriteFloat(static_cast<float>(i + 1));
        }
        ASSERT_TRUE(record.Seek(0));
        vertix::Ref<CParticleEmitter> emitter;
        switch (row.type) {
            case 0:
                emitter = new CPointEmitter(vector3df());
                break;
            case 1:
                emitter = new CBoxEmitter(vector3df(), vector3df());
                break;
            case 2:
                emitter = new CSphereEmitter(vector3df());
                break;
            case 3:
                emitter = new CRingEmitter(vector3df());
                break;
            default:
                emitter = new CCylinderEmitter(vector3df());
                break;
        }
        EXPECT_EQ(emitter->GetType(), row.type);
        EXPECT_EQ(emitter->Query(), 0);
        ASSERT_TRUE(emitter->Load(record));
        EXPECT_EQ(record.Position(), row.size) << row.type;
        EXPECT_EQ(emitter->GetCenter(), vector3df(1.0f, 2.0f, 3.0f));

        // The same record cut one byte short fails the stream.
        MemStream shortRecord(std::vector<uint8_t>(record.Data(), record.Data() + row.size - 1));
        EXPECT_FALSE(emitter->Load(shortRecord)) << row.type;
    }

    MemStream record(64);
    for (float v : {1.0f, 2.0f, 3.0f, 2.0f, 4.0f, 6.0f}) {
        record.WriteFloat(v);
    }
    ASSERT_TRUE(record.Seek(0));
    CBoxEmitter box(vector3df(9.0f), vector3df(9.0f));
    ASSERT_TRUE(box.Load(record));
    vector3df minimum, maximum;
    box.GetBox(minimum, maximum);
    // Half the size goes to either side of the centre: 1 - 1 = 0 and 1 + 1 = 2 along x. The box
    // given to the constructor is replaced.
    EXPECT_EQ(minimum, vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(maximum, vector3df(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(box.GetCenter(), vector3df(1.0f, 2.0f, 3.0f));

    // The ring's angles come from its record.
    MemStream ringRecord(64);
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 10.0f, 20.0f, 30.0f}) {
        ringRecord.WriteFloat(v);
    }
    ASSERT_TRUE(ringRecord.Seek(0));
    CRingEmitter ring{vector3df()};
    ASSERT_TRUE(ring.Load(ringRecord));
    EXPECT_EQ(ring.minRadius, 1.0f);
    EXPECT_EQ(ring.maxRadius, 2.0f);
    EXPECT_EQ(ring.angleX, 10.0f);
    EXPECT_EQ(ring.angleY, 20.0f);
    EXPECT_EQ(ring.angleZ, 30.0f);
}

TEST(ParticleEmitters, UnscriptedDrawsComeFromTheEngineGenerator) {
    // Without a script every draw is the engine's: non-negative and varied.
    int32_t previous = -1;
    int distinct = 0;
    for (int i = 0; i < 8; ++i) {
        const int32_t draw = ParticleRandom();
        EXPECT_GE(draw, 0);
        // Counts changes from one draw to the next, so an accidental repeat is tolerated. The
        // starting -1 cannot equal a valid draw, which makes the first one count.
        distinct += draw != previous ? 1 : 0;
        previous = draw;
    }
    EXPECT_GT(distinct, 4);
}

}  // namespace
