// Light-probe volumes: trilinear samples, single-volume fading, weighted sums,
// two-volume blends, and the shader constants, checked against values worked
// out by hand from probes that hold a linear function of their position.
#include <gtest/gtest.h>

#include <cmath>

#include "capturing_logger.h"
#include "vertix/scene/light_probe_volumes.h"

namespace vertix::scene {
namespace {

// A volume over [lo, lo + 2]^3 with 3 probes a side, one unit apart. Band-0
// red of probe (x, y, z) is x + 10 y + 100 z + base; green band 0 is 1.
SLightProbeVolume* linearVolume(const core::vector3df& lo, float base, float fade) {
    auto* v = new SLightProbeVolume;
    v->boxMin = lo;
    v->boxMax = core::vector3df(lo.x + 2, lo.y + 2, lo.z + 2);
    v->cellSize = core::vector3df(1, 1, 1);
    v->nx = v->ny = v->nz = 3;
    v->fadeDistance = fade;
    v->allocate(1);
    for (int z = 0; z < 3; ++z) {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                SSHSample* s = v->probe(0, x, y, z);
                s->coefficients[0] = float(x + 10 * y + 100 * z) + base;
                s->coefficients[9] = 1.0f;
                s->direction[0] = 1.0f;
                s->colour[1] = 0.5f;
            }
        }
    }
    return v;
}

float red(const SSHSample& s) {
    return s.coefficients[0];
}

TEST(LightProbeVolumes, WithoutVolumesTheSampleIsTheMagentaFallback) {
    CLightProbeVolumeSet set(nullptr);
    const SSHSample s = set.sample(core::vector3df(1, 2, 3));
    for (int i = 0; i < 27; ++i) {
        EXPECT_EQ(s.coefficients[i], (i == 0 || i == 18) ? 1.0f : 0.0f) << i;
    }
    set.setFlags(IAmbientLightProvider::EALF_BLEND | IAmbientLightProvider::EALF_WEIGHTED_SUM);
    EXPECT_EQ(red(set.sample(core::vector3df(1, 2, 3))), 0.0f);
}

TEST(LightProbeVolumes, TrilinearSamplesReproduceALinearField) {
    CLightProbeVolumeSet set(nullptr);
    set.getVolumes().push_back(linearVolume(core::vector3df(0, 0, 0), 0.0f, 1.0f));
    const struct {
        core::vector3df p;
        float expected;
    } cases[] = {
        {{0.5f, 1.25f, 1.75f}, 0.5f + 12.5f + 175.0f},
        {{2.0f, 2.0f, 2.0f}, 222.0f},  // on the max faces: inside, the last layer
        {{0.0f, 0.0f, 0.0f}, 0.0f},
        {{1.0f, 0.5f, 0.0f}, 6.0f},
    };
    for (const auto& c : cases) {
        const SSHSample s = set.sample(c.p);
        EXPECT_NEAR(red(s), c.expected, 1e-3f) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_FLOAT_EQ(s.coefficients[9], 1.0f);
        EXPECT_FLOAT_EQ(s.direction[0], 1.0f);
        EXPECT_FLOAT_EQ(s.colour[1], 0.5f);
    }
}

TEST(LightProbeVolumes, ANearVolumeFadesWithItsDistance) {
    CLightProbeVolumeSet set(nullptr);
    set.getVolumes().push_back(linearVolume(core::vector3df(0, 0, 0), 0.0f, 2.0f));
    set.setFlags(IAmbientLightProvider::EALF_NEAR_VOLUMES);
    // One unit beyond +x, half the fade distance: half of the sample at (2, 1, 1).
    EXPECT_NEAR(red(set.sample(core::vector3df(3, 1, 1))), 0.5f * 112.0f, 1e-3f);
    // Beyond the fade distance the fade is complete.
    EXPECT_EQ(red(set.sample(core::vector3df(6, 1, 1))), 0.0f);
    // Farther than the maximum distance: the fallback.
    set.setMaximumDistance(0.5f);
    EXPECT_EQ(red(set.sample(core::vector3df(3, 1, 1))), 1.0f);
    // Without the near-volume flag, outside every volume: the fallback.
    set.setFlags(0);
    set.setMaximumDistance(1e10f);
    EXPECT_EQ(red(set.sample(core::vector3df(3, 1, 1))), 1.0f);
}

TEST(LightProbeVolumes, WeightedSumsDivideOnlyWhenSeveralVolumesCount) {
    CLightProbeVolumeSet set(nullptr);
    set.setFlags(IAmbientLightProvider::EALF_BLEND | IAmbientLightProvider::EALF_WEIGHTED_SUM |
                 IAmbientLightProvider::EALF_NEAR_VOLUMES);
    set.getVolumes().push_back(linearVolume(core::vector3df(0, 0, 0), 0.0f, 2.0f));
    // One containing volume: its sample unscaled, direction and colour zero.
    SSHSample s = set.sample(core::vector3df(1, 1, 1));
    EXPECT_NEAR(red(s), 111.0f, 1e-3f);
    EXPECT_EQ(s.direction[0], 0.0f);
    EXPECT_EQ(s.colour[1], 0.0f);
    // One near volume at distance 1 of 2: scaled by 1 - 1/2, not renormalised.
    EXPECT_NEAR(red(set.sample(core::vector3df(3, 1, 1))), 0.5f * 112.0f, 1e-3f);

    // A second containing volume: the mean of both.
    set.getVolumes().push_back(linearVolume(core::vector3df(1, 0, 0), 1000.0f, 2.0f));
    // At (1.5, 1, 1): first volume 111.5, second (0.5, 1, 1) of its own grid 1110.5.
    EXPECT_NEAR(red(set.sample(core::vector3df(1.5f, 1, 1))), (111.5f + 1110.5f) / 2.0f, 1e-2f);
    // At (3, 1, 1): on the second's max face (weight 1, its probe (2, 1, 1): 1112);
    // the first is 1 away (weight 1 - 1/2, clamped sample 112).
    EXPECT_NEAR(red(set.sample(core::vector3df(3.0f, 1, 1))), (1112.0f + 0.5f * 112.0f) / 1.5f,
                1e-2f);
}

TEST(LightProbeVolumes, AtMostTwoVolumesBlendByDistanceAndWarnBeyond) {
    CLightProbeVolumeSet set(nullptr);
    set.setFlags(IAmbientLightProvider::EALF_BLEND | IAmbientLightProvider::EALF_AT_MOST_TWO |
                 IAmbientLightProvider::EALF_NEAR_VOLUMES);
    set.getVolumes().push_back(linearVolume(core::vector3df(0, 0, 0), 0.0f, 10.0f));
    set.getVolumes().push_back(linearVolume(core::vector3df(6, 0, 0), 1000.0f, 10.0f));
    // Between them at x = 3: one unit from the first, three from the second.
    // Samples at the clamped points: 112 and 1000 + 0 + 10 + 100 = 1110.
    EXPECT_NEAR(red(set.sample(core::vector3df(3, 1, 1))), 112.0f * 0.75f + 1110.0f * 0.25f, 1e-2f);
    // Inside the second: its sample alone.
    EXPECT_NEAR(red(set.sample(core::vector3df(7, 1, 1))), 1111.0f, 1e-3f);

    set.getVolumes().push_back(linearVolume(core::vector3df(3, 3, 0), 5000.0f, 10.0f));
    // Inside the third, with two others near: the containing one alone.
    EXPECT_NEAR(red(set.sample(core::vector3df(4, 4, 1))), 5000.0f + 1 + 10 + 100, 1e-3f);
    // Near all three, inside none: a warning and zero.
    vertix::test::ScopedCapture capture;
    EXPECT_EQ(red(set.sample(core::vector3df(2.5f, 2.5f, 1))), 0.0f);
    EXPECT_TRUE(capture->saw("Warning : can't modulate more than 2 volumes...")) << capture->all();

    // Blend without a mode: zero.
    set.setFlags(IAmbientLightProvider::EALF_BLEND);
    EXPECT_EQ(red(set.sample(core::vector3df(1, 1, 1))), 0.0f);
}

TEST(LightProbeVolumes, ShaderConstantsFollowTheBandFactors) {
    const double pi = 3.14159265358979323846;
    const double k0 = 1.0 / (2.0 * std::sqrt(pi));
    const double k1 = std::sqrt(3.0) / (3.0 * std::sqrt(pi));
    const double k2 = std::sqrt(15.0) / (8.0 * std::sqrt(pi));
    const double k3 = std::sqrt(5.0) / (16.0 * std::sqrt(pi));
    SSHSample s;
    for (int i = 0; i < 27; ++i) {
        s.coefficients[i] = float(i + 1);  // red L0..L8 = 1..9, green 10..18, blue 19..27
    }
    s.direction[2] = 1.0f;
    s.colour[0] = 0.25f;
    SSHShaderConstants c;
    toShaderConstants(s, c);
    EXPECT_NEAR(c.A[0][0], -k1 * 4, 1e-5);
    EXPECT_NEAR(c.A[0][1], -k1 * 2, 1e-5);
    EXPECT_NEAR(c.A[0][2], k1 * 3, 1e-5);
    EXPECT_NEAR(c.A[0][3], k0 * 1 - k3 * 7, 1e-5);
    EXPECT_NEAR(c.B[1][0], k2 * 14, 1e-5);
    EXPECT_NEAR(c.B[1][1], -k2 * 15, 1e-5);
    EXPECT_NEAR(c.B[1][2], 3 * k3 * 16, 1e-5);
    EXPECT_NEAR(c.B[1][3], -k2 * 17, 1e-5);
    EXPECT_NEAR(c.C[0], k2 / 2 * 9, 1e-5);
    EXPECT_NEAR(c.C[1], k2 / 2 * 18, 1e-5);
    EXPECT_NEAR(c.C[2], k2 / 2 * 27, 1e-5);
    EXPECT_EQ(c.direction[2], 1.0f);
    EXPECT_EQ(c.colour[0], 0.25f);

    CLightProbeVolumeSet set(nullptr);
    SSHShaderConstants fallback;
    set.getShaderConstants(core::vector3df(0, 0, 0), fallback);
    EXPECT_NEAR(fallback.A[0][3], k0, 1e-6);
    EXPECT_NEAR(fallback.A[2][3], k0, 1e-6);
    EXPECT_EQ(fallback.A[1][3], 0.0f);
}

TEST(LightProbeVolumes, LerpNormalisesTheDirectionAndClampsTheWeight) {
    SSHSample a;
    SSHSample b;
    a.direction[0] = 1.0f;
    b.direction[1] = 1.0f;
    a.coefficients[4] = 2.0f;
    const SSHSample half = lerpSamples(a, b, 0.5f);
    EXPECT_NEAR(half.direction[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(half.direction[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(half.coefficients[4], 1.0f);
    EXPECT_EQ(lerpSamples(a, b, 7.0f).coefficients[4], 0.0f);
    EXPECT_EQ(lerpSamples(a, b, -1.0f).coefficients[4], 2.0f);
    EXPECT_EQ(lerpSamples(a, b, std::nanf("")).coefficients[4], 2.0f);
    // Opposite directions cancel to zero and stay zero.
    b.direction[1] = 0.0f;
    b.direction[0] = -1.0f;
    EXPECT_EQ(lerpSamples(a, b, 0.5f).direction[0], 0.0f);
}

TEST(LightProbeVolumes, VolumesWithoutProbesOrWithOddCellsStayInside) {
    CLightProbeVolumeSet set(nullptr);
    auto* empty = new SLightProbeVolume;
    empty->boxMax = core::vector3df(1, 1, 1);
    set.getVolumes().push_back(empty);
    EXPECT_EQ(red(set.sample(core::vector3df(0.5f, 0.5f, 0.5f))), 0.0f);

    // Cells far smaller than the box would index past the grid.
    SLightProbeVolume* odd = linearVolume(core::vector3df(10, 0, 0), 0.0f, 1.0f);
    odd->cellSize = core::vector3df(0.01f, 0.0f, 1.0f);
    set.getVolumes().push_back(odd);
    EXPECT_NEAR(red(set.sample(core::vector3df(12, 2, 1))), 2.0f + 0.0f + 100.0f, 1e-3f);
    // Another active probe set than the volume has: zero.
    set.setActiveProbeSet(3);
    EXPECT_EQ(red(set.sample(core::vector3df(11, 1, 1))), 0.0f);
}

}  // namespace
}  // namespace vertix::scene
