/*
 * Checks the particle library's shared tables, its random generator and a system's parameters and
 * records against values worked out independently in each test. The generator comes first because
 * the noise table is built from its seeded draws. The tests of system objects go through the one
 * process-wide manager, which creates systems, hands out their particle records and counts the
 * live ones. That count is shared state, so it is compared with a baseline and not with a fixed
 * number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"
#include "vertix/particles/particle_tables.h"

using namespace vertix::particles;

namespace {

// Owns one system for the length of a test. The manager has to release the system while the object
// still exists, so the release comes before the delete.
struct SystemHolder {
    CParticleSystem* system = CParticleSystemManager::getInstance().createSystem();
    ~SystemHolder() {
        CParticleSystemManager::getInstance().releaseSystem(system);
        delete system;
    }
};

}  // namespace

TEST(ParticleRandom, FollowsTheDrand48Recurrence) {
    SParticleRandom random;
    random.seed(123456789u);
    uint64_t state = (uint64_t{123456789} << 16) + 0x330E;
    for (int i = 0; i < 100; ++i) {
        // The product can pass 64 bits, but unsigned overflow drops multiples of 2^64, which are
        // also multiples of 2^48, so the remainder stays exact.
        state = (state * 0x5DEECE66Dull + 0xB) % (uint64_t{1} << 48);
        // Dropping 17 of the 48 bits leaves a 31-bit result, 0 to 2147483647.
        EXPECT_EQ(random.next(), static_cast<uint32_t>(state >> 17));
    }
    SParticleRandom a;
    SParticleRandom b;
    a.seed(42);
    b.seed(42);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(a.uniform(), b.uniform());
    }
    SParticleRandom top;
    // Starts from the largest 48-bit state. The upper bound below is inclusive, so a draw of
    // exactly 1 is allowed.
    top.state = (uint64_t{1} << 48) - 1;
    for (int i = 0; i < 1000; ++i) {
        const float u = top.uniform();
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
}

TEST(ParticleRandom, MatchesTheCLibraryGenerator) {
    // An independent writer of the same family: the C library's nrand48.
    unsigned short xsubi[3] = {0x330E, static_cast<unsigned short>(123456789u & 0xFFFF),
                               static_cast<unsigned short>(123456789u >> 16)};
    SParticleRandom random;
    random.seed(123456789u);
    for (int i = 0; i < 50; ++i) {
        // nrand48 advances xsubi in place, so both generators move one step per pass. Its result
        // is a non-negative 31-bit value, and the cast loses nothing.
        EXPECT_EQ(random.next(), static_cast<uint32_t>(nrand48(xsubi)));
    }
}

TEST(ParticleNoiseTable, SpansExactlyZeroToOneAndIsTheSameEveryBuild) {
    const float* table = buildParticleNoiseTable();
    EXPECT_EQ(*std::min_element(table, table + kNoiseTableSize), 0.0f);
    EXPECT_EQ(*std::max_element(table, table + kNoiseTableSize), 1.0f);
    // Compares pointers, not contents: a second build must hand back the same storage, so pointers
    // taken earlier stay usable.
    EXPECT_EQ(buildParticleNoiseTable(), table);
    // Every tenth sample is a control value of the seeded source, mapped by
    // the same min/max.
    SParticleRandom random;
    random.seed(123456789u);
    const float c0 = static_cast<float>(random.next() * (1.0 / 2147483647.0));
    const float c1 = static_cast<float>(random.next() * (1.0 / 2147483647.0));
    // Only the order of the two samples is compared. Mapping by min and max changes the values but
    // keeps which one is larger.
    EXPECT_EQ(table[10] - table[0] > 0.0f, c1 > c0);
}

TEST(ParticleNoiseTable, SamplesInterpolateAndWrap) {
    const float* table = buildParticleNoiseTable();
    std::vector<float> offsets(kNoiseChannelCount, 0.0f);
    offsets[3] = 7.0f;
    // Frequency 0 holds a channel still, whatever the time.
    EXPECT_EQ(sampleNoise1D(offsets, 3, 0.0f, 0.0f), sampleNoise1D(offsets, 3, 0.0f, 55.5f));
    // Time advancing by 1 / frequency moves one entry.
    EXPECT_FLOAT_EQ(sampleNoise1D(offsets, 3, 2.0f, 0.5f - 3.5f), table[8]);
    // The offset joins the time before the frequency scales the sum: (7 + 1) * 1 is entry 8 here,
    // and (7 - 3) * 2 gives the same entry above.
    EXPECT_FLOAT_EQ(sampleNoise1D(offsets, 3, 1.0f, 1.0f), table[8]);
    // 1999.5 lies between the last and the first entry.
    offsets[0] = 1999.5f;
    EXPECT_FLOAT_EQ(sampleNoise1D(offsets, 0, 1.0f, 0.0f),
                    table[1999] + 0.5f * (table[0] - table[1999]));
    // A negative position wraps by a true modulo instead of reading before the table.
    offsets[1] = 0.0f;
    EXPECT_FLOAT_EQ(sampleNoise1D(offsets, 1, 1.0f, -1.0f), table[1999]);
    // The signed form stretches 0..1 to -1..1 and then applies the amplitude, so results here lie
    // between -3 and 3.
    EXPECT_FLOAT_EQ(sampleNoiseSigned(offsets, 1, 1.0f, -1.0f, 3.0f),
                    3.0f * (2.0f * table[1999] - 1.0f));
    // The offset is stored already wrapped: 4001.25 less two table lengths of 2000 is 1.25. The
    // list ends just long enough to hold channel 20.
    setNoiseOffset(offsets, 20, 4001.25f);
    ASSERT_EQ(offsets.size(), 21u);
    EXPECT_FLOAT_EQ(offsets[20], 1.25f);
}

TEST(ParticleDirectionTable, EntriesAreUnitAndCoverEqualAreas) {
    CParticleSystemManager::getInstance();  // fills the table
    const float* table = particleDirectionTable();
    int hemisphere = 0;
    int octant = 0;
    for (int i = 0; i < kDirectionTableSize; ++i) {
        const float* e = table + 3 * i;
        EXPECT_NEAR(e[0] * e[0] + e[1] * e[1] + e[2] * e[2], 1.0f, 1e-5f);
        hemisphere += e[2] > 0.0f;
        octant += e[0] > 0.0f && e[1] > 0.0f && e[2] > 0.0f;
    }
    // Stratified: each half and each eighth gets its share within a stratum row.
    EXPECT_EQ(hemisphere, 5000);
    // An eighth of 10000 entries is 1250. The half count above is exact because the cos(theta)
    // rows split at 0, 50 on each side; an octant also depends on the angle around the axis, hence
    // the tolerance.
    EXPECT_NEAR(octant, 1250, 60);
    // Row i holds cos(theta) in [1 - 2 (i + 1) / 100, 1 - 2 i / 100].
    for (int i = 0; i < 100; ++i) {
        // Entry 37 stands for its whole row of 100. For row 10 its z must lie between 0.78 and
        // 0.80.
        const float z = table[3 * (100 * i + 37) + 2];
        EXPECT_LE(z, 1.0f - 2.0f * i / 100.0f + 1e-5f);
        EXPECT_GE(z, 1.0f - 2.0f * (i + 1) / 100.0f - 1e-5f);
    }
}

TEST(ParticleSystemObject, AnswersEveryIdByTheSameOffsetInEverySystem) {
    SystemHolder a;
    SystemHolder b;
    ASSERT_TRUE(particleParameterTableBuilt());
    const char* startA = reinterpret_cast<const char*>(a.system);
    const char* startB = reinterpret_cast<const char*>(b.system);
    for (int32_t id = 0; id < kParameterCount; ++id) {
        void* pa = a.system->getParameterPointer(id);
        void* pb = b.system->getParameterPointer(id);
        ASSERT_EQ(pa == nullptr, pb == nullptr) << id;
        if (pa != nullptr) {
            // The two objects have different addresses, so the distance from each object's start
            // is compared. The slow lookup must then agree with the direct one.
            EXPECT_EQ(static_cast<char*>(pa) - startA, static_cast<char*>(pb) - startB) << id;
            EXPECT_EQ(pa, a.system->findParameterSlow(id)) << id;
        }
    }
    EXPECT_EQ(a.system->getParameterPointer(-1), nullptr);
    EXPECT_EQ(a.system->getParameterPointer(118), nullptr);
    EXPECT_EQ(a.system->getParameterPointer(1000), nullptr);
}

TEST(ParticleSystemObject, IdsReachTheNamedMembers) {
    SystemHolder h;
    CParticleSystem& s = *h.system;
    struct Case {
        int32_t id;
        void* member;
    } cases[] = {
        {kParamAnimationContext, &s.animationContext},
        {kParamForces, &s.entries},
        {kParamSortMode, &s.sortMode},
        {kParamRate, &s.rate},
        {kParamMaxParticles, &s.maxParticles},
        {kParamReservedParticles, &s.reservedParticles},
        {kParamSize, s.size},
        {kParamBaseColor, s.baseColor},
        {kParamName, &s.name},
        {kParamShapeType, &s.shapeType},
        {kParamDimensionC, &s.dimensionC},
        {kParamDirection, s.direction},
        {kParamLifeTime, &s.lifeTime},
        {kParamPivotRelative, &s.pivotRelative},
        {kParamFadeFarZero, &s.fadeFarZero},
        {kParamLodDistances, s.lodDistances},
        {kParamUpdateRateCurve, &s.updateRateCurve},
        {kParamRateLodTrack, &s.rateLodTrack},
        {kParamSizeLodTrack, &s.sizeLodTrack},
        {kParamOrientationAxisB, s.orientationAxisB},
        {kParamSpareCount, &s.spareCount},
        {kParamRandomnessTrackUse, &s.randomnessTrackUse},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.getParameterPointer(c.id), c.member) << c.id;
    }
    // A write through the pointer is what the component reads.
    *static_cast<float*>(s.getParameterPointer(kParamRate)) = 12.5f;
    EXPECT_EQ(s.rate, 12.5f);
    EXPECT_EQ(s.getSystem(), &s);
    // Calls through the base reference must still reach the complete system and its members.
    CParticleSystemBase& base = s;
    EXPECT_EQ(base.getSystem(), &s);
    EXPECT_EQ(base.getParameterPointer(kParamRate), &s.rate);
}

TEST(ParticleSystemObject, DefaultsOfTheComponents) {
    SystemHolder h;
    const CParticleSystem& s = *h.system;
    EXPECT_EQ(s.randomSeed, 123456789u);
    EXPECT_EQ(s.random.state, (uint64_t{123456789} << 16) + 0x330E);
    EXPECT_EQ(s.lodDistances[0], 50.0f);
    EXPECT_EQ(s.lodDistances[1], 500.0f);
    EXPECT_EQ(s.rate, 1.0f);
    EXPECT_EQ(s.placementMode, 1);
    EXPECT_EQ(s.dimensionA, 2.0f);
    EXPECT_EQ(s.speedScale, 0.0f);
    EXPECT_EQ(s.motionRandomScale, 1.0f);
    EXPECT_EQ(s.sortMode, 1);
    EXPECT_TRUE(s.skipInvisible);
    EXPECT_TRUE(s.needsFirstUpdate);
    EXPECT_FALSE(s.active);
    // This is the root of the largest float, about 1.84e19, so its square is still finite. At that
    // size subtracting 1 changes nothing in float.
    EXPECT_FLOAT_EQ(s.fadeFarFull, std::sqrt(3.40282347e38f) - 1.0f);
    float one;
    std::memcpy(&one, &s.customAttribute[0], 4);
    EXPECT_EQ(one, 1.0f);
    // An x minimum above the maximum is an inverted box, which contains no point yet.
    EXPECT_GT(s.bounds[0], s.bounds[3]);
}

TEST(ParticleSystemObject, ResizeStopsAtTheReservationAndRecordsComeBackWithDefaults) {
    SystemHolder h;
    CParticleSystem& s = *h.system;
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    manager.reserveParticles(s, 4);
    // Taken after the reservation and before the resize, so the differences below count only this
    // system's live records.
    const int32_t live = manager.getLiveRecords();
    // Asking for more than the reservation is cut to 4 without an error.
    s.resizeParticles(9);
    ASSERT_EQ(s.particles.size(), 4u);
    EXPECT_EQ(manager.getLiveRecords(), live + 4);
    for (SParticle* p : s.particles) {
        p->color[0] = 3;
        p->speedScale = 7.0f;
        p->uvTransform[0] = 9.0f;
        p->uvRect[2] = 0.25f;
        p->age = 0.5f;
    }
    // Returns three changed records, so growing again shows whether old values leak into new
    // particles.
    s.resizeParticles(1);
    EXPECT_EQ(manager.getLiveRecords(), live + 1);
    s.resizeParticles(4);
    const SParticle fresh;
    // Record 0 stayed alive through the shrink and keeps its changes, so the check begins at 1.
    for (size_t i = 1; i < 4; ++i) {
        // Compares every byte of the record, so a field added later is covered as well.
        EXPECT_EQ(std::memcmp(s.particles[i], &fresh, sizeof(SParticle)), 0);
        EXPECT_EQ(s.particles[i]->color[0], 255);
        EXPECT_EQ(s.particles[i]->speedScale, 1.0f);
        EXPECT_EQ(s.particles[i]->uvRect[2], 1.0f);
    }
}
