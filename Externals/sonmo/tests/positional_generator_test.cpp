// The positional generator's fixed-point gains on the cases that pin them.
#include <gtest/gtest.h>

#include <cmath>

#include "sonmo/positional_generator.h"

namespace {

// Gives Generate an empty body so the tests can create a generator and read its gains without
// producing any sound.
class Probe : public sonmo::PositionalGenerator {
public:
    void Generate(int32_t*, int32_t, int32_t) override {}
};

TEST(SonmoPositional, ConeGains) {
    struct Case {
        float inner, outer, outerGain;
        float offAxisDegrees;
        uint32_t expected;
    };
    // Gains are fixed point with 16384 as 1.0, and the angles are full cone widths. In the second
    // case 45 degrees lies halfway between the half angles 30 and 60, so the gain is halfway
    // between 1 and 0.25: 0.625 * 16384 = 10240.
    const Case cases[] = {
        {360.0f, 360.0f, 0.0f, 170.0f, 16384},  // no cone
        {60.0f, 120.0f, 0.25f, 45.0f, 10240},   // between the cones
        {60.0f, 120.0f, 0.25f, 10.0f, 16384},   // inside the inner cone
        {60.0f, 120.0f, 0.25f, 90.0f, 4096},    // outside the outer cone
        {60.0f, 60.0f, 0.25f, 30.5f, 4096},     // no band between them
    };
    for (const Case& c : cases) {
        Probe probe;
        sonmo::Positional3DParams params;
        params.innerConeAngle = c.inner;
        params.outerConeAngle = c.outer;
        params.outerConeGain = c.outerGain;
        probe.Set3DParameters(params);
        sonmo::PositionalSource source;
        source.direction[0] = 1.0f;
        probe.SetSource(source);
        sonmo::PositionalListener listener;
        // Puts the listener 10 units away, turned by the wanted angle from the source's direction
        // along x.
        const double a = c.offAxisDegrees * M_PI / 180.0;
        listener.position[0] = static_cast<float>(10.0 * std::cos(a));
        listener.position[1] = static_cast<float>(10.0 * std::sin(a));
        probe.SetListener(listener);
        EXPECT_NEAR(static_cast<double>(probe.ConeGain()), c.expected, 2.0) << c.offAxisDegrees;
    }
}

TEST(SonmoPositional, LinearDistanceGainAndDoppler) {
    Probe probe;
    sonmo::Positional3DParams params;
    params.referenceDistance = 5.0f;
    params.maxDistance = 20.0f;
    probe.Set3DParameters(params);
    sonmo::PositionalSource source;
    source.position[2] = -10.0f;
    probe.SetSource(source);
    // At distance 10 the gain falls linearly from 5 to 20: (20 - 10) / (20 - 5) * 16384 =
    // 10922.67, cut to 10922.
    EXPECT_EQ(probe.DistanceGain(), 10922u);
    EXPECT_EQ(probe.DopplerPitch(), 16384u);  // nothing moves
    struct Case {
        float speedTowards;
        uint32_t expected;
    };
    // Towards the listener: positive velocity along v = listener - source.
    for (const Case& c :
         {Case{343.3f, 16384}, Case{500.0f, 16384}, Case{300.0f, 47513}, Case{-1e9f, 16}}) {
        // Speeds of 343.3 and above give the same pitch as standing still, and a huge speed away
        // ends at 16 instead of 0.
        source.velocity[2] = c.speedTowards;
        probe.SetSource(source);
        EXPECT_EQ(probe.DopplerPitch(), c.expected) << c.speedTowards;
    }
    // The other models of the routine.
    EXPECT_EQ(sonmo::PositionalGenerator::DistanceGainFor(1, 10.0f, params), 8192u);
    // Both models give 5 / 10, half of 16384.
    EXPECT_EQ(sonmo::PositionalGenerator::DistanceGainFor(3, 10.0f, params), 8192u);
}

TEST(SonmoPositional, PanGains) {
    struct Case {
        float x, z;
        uint32_t left, right;
    };
    // Straight ahead is negative z. There each side gets 16384 * sqrt(0.5) = 11585, so the summed
    // power equals that of a source fully on one side.
    for (const Case& c : {Case{10.0f, 0.0f, 0, 16384}, Case{0.0f, -10.0f, 11585, 11585},
                          Case{-10.0f, 0.0f, 16384, 0}}) {
        Probe probe;
        sonmo::PositionalSource source;
        source.position[0] = c.x;
        source.position[2] = c.z;
        probe.SetSource(source);
        uint32_t left = 0;
        uint32_t right = 0;
        probe.PanGains(&left, &right);
        EXPECT_EQ(left, c.left) << c.x;
        EXPECT_EQ(right, c.right) << c.x;
    }
}

}  // namespace
