// The ribbon geometry on hand-computed points: sampling and the ring, the
// cut at the trail's length, the spline and linear step counts, the vertex
// and index layout, width and alpha ramps, fading, and golden dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bc_manager.h"
#include "bc_test_support.h"

namespace {

using bctest::MakeTracer;
using bctest::MakeTrail;
using vertix::core::vector3df;

const std::string kData = KQ_TRAILS_TEST_DATA;

// The centre vertex of polyline point i.
vector3df Centre(const CBCTrail& trail, uint32_t i) {
    const SBCVertex& v = trail.vertices[3 * i + 1];
    return vector3df(v.position[0], v.position[1], v.position[2]);
}

void ExpectNear(const vector3df& a, const vector3df& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// A camera far up the z axis so that every ribbon faces it.
SBCCamera FarCamera() {
    SBCCamera camera;
    camera.position = vector3df(0.0f, 0.0f, 1000.0f);
    return camera;
}

TEST(BCGeometry, FirstUpdateShowsTheSampleAndTheSecondPoint) {
    auto tracer = MakeTracer();
    tracer->current = vector3df(5, 0, 0);
    tracer->offset = vector3df(0, 2, 0);
    tracer->hasOffset = true;
    auto trail = MakeTrail(tracer.get(), 1.0f, 100.0f);
    const SBCCamera camera = FarCamera();
    CBCManager::UpdateSingleTrace(*trail, &camera);
    ASSERT_EQ(trail->vertexCount, 6);
    EXPECT_EQ(trail->indexCount, 12);
    // Newest first: the synthetic point, then the sample.
    ExpectNear(Centre(*trail, 0), vector3df(5, 2, 0));
    ExpectNear(Centre(*trail, 1), vector3df(5, 0, 0));
    // Every query is made with index 0 and put back to -1.
    for (int32_t index : tracer->queriedIndices) {
        EXPECT_EQ(index, 0);
    }
    EXPECT_EQ(tracer->subTracerIndex, -1);
}

TEST(BCGeometry, FullRingDropsTheOldestSample) {
    auto tracer = MakeTracer();
    auto trail = MakeTrail(tracer.get(), 1.0f, 1e6f, 32);
    const SBCCamera camera = FarCamera();
    for (int i = 0; i < 40; ++i) {
        tracer->current = vector3df(static_cast<float>(i), 0, 0);
        CBCManager::UpdateSingleTrace(*trail, &camera);
    }
    // Capacity 32 holds 31 points: the newest is 39, the oldest 9.
    ASSERT_EQ(trail->vertexCount, 31 * 3);
    ExpectNear(Centre(*trail, 0), vector3df(39, 0, 0));
    ExpectNear(Centre(*trail, 30), vector3df(9, 0, 0));
}

TEST(BCGeometry, PolylineIsCutAtTheLength) {
    auto tracer = MakeTracer();
    auto trail = MakeTrail(tracer.get(), 1.0f, 10.0f);
    const SBCCamera camera = FarCamera();
    for (int i = 0; i < 6; ++i) {
        tracer->current = vector3df(4.0f * static_cast<float>(i), 0, 0);
        CBCManager::UpdateSingleTrace(*trail, &camera);
    }
    // Newest 20, then 16, 12, and the cut 2 units past 12.
    ASSERT_EQ(trail->vertexCount, 12);
    ExpectNear(Centre(*trail, 0), vector3df(20, 0, 0));
    ExpectNear(Centre(*trail, 1), vector3df(16, 0, 0));
    ExpectNear(Centre(*trail, 2), vector3df(12, 0, 0));
    ExpectNear(Centre(*trail, 3), vector3df(10, 0, 0));
    // Along the ribbon u runs from 0 at the newest point to 1 at the cut.
    EXPECT_FLOAT_EQ(trail->vertices[1].uv[0], 0.0f);
    EXPECT_FLOAT_EQ(trail->vertices[10].uv[0], 1.0f);
    EXPECT_FLOAT_EQ(trail->vertices[4].uv[0], 0.4f);
}

// A trail that smooths its polyline, with room for every sample.
std::unique_ptr<CBCTrail> SmoothedTrail(CTracer* tracer) {
    auto trail = MakeTrail(tracer, 2.0f, 1e6f, 100);
    trail->interpolated = 1;
    return trail;
}

struct SSplineCase {
    int ringPoints;  // points in the ring after the last sample
    int expectedPoints;
    const char* golden;
};

class BCSpline : public ::testing::TestWithParam<SSplineCase> {};

TEST_P(BCSpline, StepCountFollowsTheBudget) {
    const SSplineCase c = GetParam();
    auto tracer = MakeTracer();
    auto trail = SmoothedTrail(tracer.get());
    const SBCCamera camera = FarCamera();
    // The first update stores two points; each further update adds one.
    for (int i = 0; i < c.ringPoints - 1; ++i) {
        const float x = 3.0f * static_cast<float>(i);
        tracer->current = vector3df(x, 0.05f * x * x, 0.0f);
        CBCManager::UpdateSingleTrace(*trail, &camera);
    }
    ASSERT_EQ(trail->vertexCount, c.expectedPoints * 3);
    EXPECT_EQ(trail->indexCount, (c.expectedPoints - 1) * 12);
    if (c.golden != nullptr) {
        bctest::ExpectLikeGoldenDump(kData + "/" + c.golden, bctest::DumpRibbon(*trail));
    }
}

// 8 points: 5 steps a segment. 12 points: 42 < 48, so (42 - 12) / 9 + 1 = 4
// steps. The tracer's default second point coincides with the first sample,
// which the spline carries as a point like any other.
INSTANTIATE_TEST_SUITE_P(Budget128, BCSpline,
                         ::testing::Values(SSplineCase{8, 28, "ribbon_spline_28.txt"},
                                           SSplineCase{12, 39, "ribbon_spline_39.txt"},
                                           SSplineCase{3, 3, nullptr}));

TEST(BCGeometry, TwoPointLineIsSubdividedIntoTwelvePoints) {
    auto tracer = MakeTracer();
    tracer->points = {vector3df(0, 0, 0), vector3df(11, 0, 0)};
    auto trail = MakeTrail(tracer.get(), 1.0f, 1.0f, 32);
    trail->interpolated = 1;
    const SBCCamera camera = FarCamera();
    CBCManager::UpdateMultiTrace(*trail, &camera);
    ASSERT_EQ(trail->vertexCount, 36);
    for (uint32_t i = 0; i < 12; ++i) {
        ExpectNear(Centre(*trail, i), vector3df(static_cast<float>(i), 0, 0));
    }
    // A multi-point line is never cut at the length.
    EXPECT_FLOAT_EQ(trail->vertices[34].uv[0], 1.0f);
}

TEST(BCGeometry, TwelvePointMultiTraceMatchesGolden) {
    auto tracer = MakeTracer();
    for (int i = 0; i < 12; ++i) {
        const float a = 0.5f * static_cast<float>(i);
        tracer->points.push_back(vector3df(std::cos(a) * 10.0f, std::sin(a) * 10.0f, a));
    }
    tracer->subTracers = 12;
    auto trail = MakeTrail(tracer.get(), 1.5f, 1.0f, 42);
    trail->interpolated = 1;
    trail->encodeAdvanceVecToColor = true;
    const SBCCamera camera = FarCamera();
    CBCManager::UpdateMultiTrace(*trail, &camera);
    // 11 * 12 - 10 = 122 > 42: (42 - 12) / 11 + 1 = 3 steps, 34 points.
    ASSERT_EQ(trail->vertexCount, 34 * 3);
    bctest::ExpectLikeGoldenDump(kData + "/ribbon_multi_12.txt", bctest::DumpRibbon(*trail));
}

TEST(BCGeometry, MultiTraceWithTooFewPointsDrawsNothing) {
    for (int32_t count : {1, -5}) {
        auto tracer = MakeTracer();
        tracer->subTracers = count;
        auto trail = MakeTrail(tracer.get(), 1.0f, 1.0f);
        trail->vertexCount = 9;
        const SBCCamera camera = FarCamera();
        CBCManager::UpdateMultiTrace(*trail, &camera);
        EXPECT_EQ(trail->vertexCount, 0) << count;
        EXPECT_EQ(trail->indexCount, 0) << count;
    }
}

TEST(BCGeometry, NoCameraKeepsLastFrame) {
    auto tracer = MakeTracer();
    auto trail = MakeTrail(tracer.get(), 1.0f, 10.0f);
    const SBCCamera camera = FarCamera();
    CBCManager::UpdateSingleTrace(*trail, &camera);
    const uint16_t head = trail->head;
    CBCManager::UpdateSingleTrace(*trail, nullptr);
    CBCManager::UpdateMultiTrace(*trail, nullptr);
    EXPECT_EQ(trail->vertexCount, 6);
    EXPECT_EQ(trail->head, head);
}

TEST(BCGeometry, SegmentIndexPattern) {
    auto tracer = MakeTracer();
    auto trail = MakeTrail(tracer.get(), 1.0f, 100.0f);
    const SBCPoint points[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
    CBCManager::BuildRibbon(*trail, points, 3, vector3df(0, 0, 10), 2.0f, 1.0f);
    ASSERT_EQ(trail->indexCount, 24);
    const uint16_t expected[24] = {0, 1, 3, 3, 1, 4, 5, 1, 2, 5, 4, 1,
                                   3, 4, 6, 6, 4, 7, 8, 4, 5, 8, 7, 4};
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(trail->indices[i], expected[i]) << i;
    }
    // One point: three vertices and no triangles.
    CBCManager::BuildRibbon(*trail, points, 1, vector3df(0, 0, 10), 0.0f, 1.0f);
    EXPECT_EQ(trail->vertexCount, 3);
    EXPECT_EQ(trail->indexCount, 0);
}

TEST(BCGeometry, OnScreenSideLiesInTheScreenPlane) {
    auto tracer = MakeTracer();
    auto trail = MakeTrail(tracer.get(), 4.0f, 100.0f);
    trail->onScreen = 1;
    // d points from the later point toward point 0: (1, 0, 0).
    const SBCPoint points[2] = {{10, 5, 0, 1}, {0, 5, 0, 1}};
    CBCManager::BuildRibbon(*trail, points, 2, vector3df(0, 0, 0), 10.0f, 1.0f);
    // side (0, -1, 0), half width 2.
    EXPECT_FLOAT_EQ(trail->vertices[0].position[1], 3.0f);
    EXPECT_FLOAT_EQ(trail->vertices[2].position[1], 7.0f);
    // Screen trails leave the world box alone.
    EXPECT_EQ(trail->box.minEdge.x, FLT_MAX);
}

TEST(BCGeometry, WidthAndAlphaRamps) {
    auto tracer = MakeTracer();
    auto trail = MakeTrail(tracer.get(), 2.0f, 100.0f);
    trail->widthScale[1] = 0.0f;
    trail->alphaScale[1] = 0.0f;
    trail->alphaStartPoint = 3;
    SBCPoint points[8];
    for (int i = 0; i < 8; ++i) {
        points[i] = {0.0f, static_cast<float>(-i), 0.0f, 1.0f};
    }
    CBCManager::BuildRibbon(*trail, points, 8, vector3df(0, 0, 10), 7.0f, 1.0f);
    for (int i = 0; i < 8; ++i) {
        const float k = static_cast<float>(i) / 8.0f;
        const float halfWidth = trail->vertices[3 * i].position[0] - points[i].x;
        EXPECT_NEAR(std::fabs(halfWidth), 1.0f - k, 1e-5f) << i;
        const int expectedAlpha = i <= 3 ? 255 : static_cast<int>(255.0f - k * 255.0f);
        EXPECT_EQ(trail->vertices[3 * i + 1].color[3], expectedAlpha) << i;
    }
    // The world box holds every vertex.
    EXPECT_FLOAT_EQ(trail->box.minEdge.y, -7.0f);
    EXPECT_FLOAT_EQ(trail->box.maxEdge.x, 1.0f);
}

TEST(BCGeometry, AlphaScaleAboveOneStaysOpaque) {
    auto tracer = MakeTracer();
    auto trail = MakeTrail(tracer.get(), 2.0f, 100.0f);
    trail->alphaScale[0] = 1.5f;
    trail->alphaScale[1] = 1.5f;
    const SBCPoint points[2] = {{0, 0, 0, 1}, {0, 1, 0, 1}};
    CBCManager::BuildRibbon(*trail, points, 2, vector3df(0, 0, 10), 1.0f, 1.0f);
    // 382 would wrap to 126 in eight bits.
    EXPECT_EQ(trail->vertices[4].color[3], 255);
}

TEST(BCGeometry, StoppingTracerFadesOnlyWhenAsked) {
    for (bool fades : {true, false}) {
        auto tracer = MakeTracer();
        auto trail = MakeTrail(tracer.get(), 1.0f, 100.0f);
        trail->fadeOutAtStopping = fades;
        const SBCCamera camera = FarCamera();
        CBCManager::UpdateSingleTrace(*trail, &camera);
        tracer->Stop(100.0f);
        CBCManager::AdvanceTrail(*trail, 25.0f);
        CBCManager::UpdateSingleTrace(*trail, &camera);
        // No sample while stopping: the two points stay.
        ASSERT_EQ(trail->vertexCount, 6);
        EXPECT_EQ(trail->vertices[1].color[3], fades ? 191 : 255) << fades;
    }
}

TEST(BCGeometry, AtlasCellAndDegenerateAtlas) {
    auto tracer = MakeTracer();
    auto trail = MakeTrail(tracer.get(), 1.0f, 1.0f);
    trail->atlasColumns = 2;
    trail->atlasRows = 2;
    trail->atlasAnimSpeed = 10;
    // 350 ms at 10 frames a second: frame 3, the second row's second cell.
    CBCManager::AdvanceTrail(*trail, 350.0f);
    const SBCPoint points[2] = {{0, 0, 0, 1}, {1, 0, 0, 1}};
    CBCManager::BuildRibbon(*trail, points, 2, vector3df(0, 0, 10), 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(trail->vertices[0].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(trail->vertices[0].uv[1], 0.5f);
    EXPECT_FLOAT_EQ(trail->vertices[5].uv[0], 1.0f);
    // The accumulator wraps once past the cell count.
    CBCManager::AdvanceTrail(*trail, 100.0f);
    EXPECT_NEAR(trail->atlasFrame, 0.5f, 1e-4f);
    // 0 columns or rows count as one cell, never a division by zero.
    trail->atlasColumns = 0;
    trail->atlasRows = 0;
    trail->atlasFrame = 0.0f;
    CBCManager::BuildRibbon(*trail, points, 2, vector3df(0, 0, 10), 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(trail->vertices[2].uv[1], 1.0f);
    EXPECT_FLOAT_EQ(trail->vertices[3].uv[0], 1.0f);
}

TEST(BCGeometry, FixedSizeScalesWithViewDepth) {
    auto tracer = MakeTracer();
    tracer->points = {vector3df(0, 0, -10), vector3df(1, 0, -10)};
    auto trail = MakeTrail(tracer.get(), 2.0f, 1.0f);
    trail->fixedSize = 1;
    SBCCamera camera;
    camera.nearValue = 0.5f;
    CBCManager::UpdateMultiTrace(*trail, &camera);
    // Depth 10 / near 0.5: the half width 1 becomes 20.
    ASSERT_EQ(trail->vertexCount, 6);
    EXPECT_NEAR(std::fabs(trail->vertices[0].position[1]), 20.0f, 1e-4f);
}

}  // namespace
