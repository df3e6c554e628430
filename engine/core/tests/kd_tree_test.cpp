/*
 * Checks the k-d tree's nearest-point search against a plain sort by distance, then its rules for
 * the radius, ties, filters, coinciding points and ids. Each test builds a tree from an array of
 * points and asks findNearest for up to a given number of ids, nearest first. The random tests use
 * fixed seeds, so a failure can be repeated.
 */
#include "vertix/core/kd_tree.h"

#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vertix::core {
namespace {

using SPoint = CKdTree::SPoint;

// Squared distance, used both for ranking and for an exact float comparison with what the tree
// passes to its filter. Reordering the arithmetic could change the rounding and break that
// comparison.
float dist2(const SPoint& p, const float* q) {
    const float x = p.x - q[0], y = p.y - q[1], z = p.z - q[2];
    return x * x + y * y + z * z;
}

std::vector<SPoint> randomPoints(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f);
    std::vector<SPoint> pts(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The id equals the index, which lets a filter look its point up by id.
        pts[i] = {int32_t(i), u(rng), u(rng), u(rng)};
    }
    return pts;
}

TEST(KdTree, MatchesBruteForceNearestEight) {
    // The sizes lie below, at and just above the eight results asked for, followed by larger
    // trees.
    for (uint32_t n : {1u, 2u, 7u, 8u, 9u, 100u, 2000u}) {
        const std::vector<SPoint> pts = randomPoints(n, n);
        CKdTree tree;
        tree.buildFromArray(pts.data(), pts.data() + pts.size());
        // A binary tree with at most one leaf per point has at most n - 1 inner nodes, which makes
        // 2n - 1 in all.
        EXPECT_LE(tree.getNodeCount(), 2 * n - 1);
        std::mt19937 rng(99);
        // Queries reach 10 units beyond the points' range, so some can start outside the volume
        // the points fill.
        std::uniform_real_distribution<float> u(-60.0f, 60.0f);
        for (int q = 0; q < 50; ++q) {
            const float query[3] = {u(rng), u(rng), u(rng)};
            int32_t ids[8];
            const uint32_t found = tree.findNearest(ids, 8, query, nullptr, nullptr, FLT_MAX);
            std::vector<SPoint> sorted = pts;
            std::stable_sort(sorted.begin(), sorted.end(), [&](const SPoint& a, const SPoint& b) {
                return dist2(a, query) < dist2(b, query);
            });
            ASSERT_EQ(found, std::min(n, 8u));
            for (uint32_t i = 0; i < found; ++i) {
                EXPECT_EQ(ids[i], sorted[i].id) << "n " << n << " query " << q << " rank " << i;
            }
        }
    }
}

TEST(KdTree, RadiusIsExclusive) {
    const std::vector<SPoint> pts = {{1, 1, 0, 0}, {2, 0, 2, 0}, {3, 0, 0, 3}};
    CKdTree tree;
    tree.buildFromArray(pts.data(), pts.data() + pts.size());
    const float origin[3] = {0, 0, 0};
    int32_t ids[4];
    // The limit is a plain length, not a square: the point at distance 2 is left out at 2.0 and
    // found at 2.0001, although its squared distance is 4.
    ASSERT_EQ(tree.findNearest(ids, 4, origin, nullptr, nullptr, 2.0f), 1u);
    EXPECT_EQ(ids[0], 1);
    ASSERT_EQ(tree.findNearest(ids, 4, origin, nullptr, nullptr, 2.0001f), 2u);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(tree.findNearest(ids, 0, origin, nullptr, nullptr, FLT_MAX), 0u);
}

TEST(KdTree, EqualDistancesKeepTheOrderMet) {
    // Six points at distance 1 from the origin.
    const std::vector<SPoint> pts = {{10, 1, 0, 0},  {11, -1, 0, 0}, {12, 0, 1, 0},
                                     {13, 0, -1, 0}, {14, 0, 0, 1},  {15, 0, 0, -1}};
    CKdTree tree;
    tree.buildFromArray(pts.data(), pts.data() + pts.size());
    const float origin[3] = {0, 0, 0};
    int32_t all[6];
    // The order among equal distances is taken from this full search rather than written down,
    // since it depends on how the tree visits its nodes.
    ASSERT_EQ(tree.findNearest(all, 6, origin, nullptr, nullptr, FLT_MAX), 6u);
    // With less room, a point as far as the farthest kept one is not taken,
    // so the list is the front of the full order.
    for (uint32_t cap = 1; cap < 6; ++cap) {
        int32_t some[6];
        ASSERT_EQ(tree.findNearest(some, cap, origin, nullptr, nullptr, FLT_MAX), cap);
        for (uint32_t i = 0; i < cap; ++i) {
            EXPECT_EQ(some[i], all[i]) << cap;
        }
    }
}

TEST(KdTree, FilterSeesSquaredDistances) {
    const std::vector<SPoint> pts = randomPoints(200, 5);
    CKdTree tree;
    tree.buildFromArray(pts.data(), pts.data() + pts.size());
    const float query[3] = {1, 2, 3};
    int32_t ids[8];
    auto rejectAll = [](int32_t, void*, float) { return false; };
    EXPECT_EQ(tree.findNearest(ids, 8, query, rejectAll, nullptr, FLT_MAX), 0u);

    struct SCheck {
        const std::vector<SPoint>* pts;
        const float* query;
        bool distancesMatch = true;
    } check{&pts, query};
    auto oddOnly = [](int32_t id, void* user, float d2) {
        // The user pointer given to findNearest reaches the filter unchanged, which lets a lambda
        // without captures get at the points and report back.
        auto* c = static_cast<SCheck*>(user);
        if (d2 != dist2((*c->pts)[id], c->query))
            c->distancesMatch = false;
        return (id & 1) != 0;
    };
    // Of the 200 points 100 have odd ids, so eight are found only if rejected points take up no
    // room in the result.
    ASSERT_EQ(tree.findNearest(ids, 8, query, oddOnly, &check, FLT_MAX), 8u);
    EXPECT_TRUE(check.distancesMatch);
    std::vector<SPoint> odd;
    std::copy_if(pts.begin(), pts.end(), std::back_inserter(odd),
                 [](const SPoint& p) { return (p.id & 1) != 0; });
    std::sort(odd.begin(), odd.end(),
              [&](const SPoint& a, const SPoint& b) { return dist2(a, query) < dist2(b, query); });
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ids[i], odd[i].id);
    }
}

TEST(KdTree, PointsAtOnePositionStopAtTheDepthLimit) {
    // Points at one position cannot be told apart by any splitting plane, so without a depth limit
    // the build would not end.
    std::vector<SPoint> pts;
    for (int i = 0; i < 300; ++i) {
        pts.push_back({i, 4, 4, 4});
    }
    CKdTree tree;
    tree.buildFromArray(pts.data(), pts.data() + pts.size());
    // 128 levels of one point each, then a leaf with one more.
    EXPECT_EQ(tree.getNodeCount(), 2u * 128 + 1);
    std::vector<int32_t> ids(300);
    const float query[3] = {0, 0, 0};
    // The 129 leaves hold one point each, and the rest of the 300 are not found. The output has
    // room for all of them, so its capacity is not what limits the count.
    EXPECT_EQ(tree.findNearest(ids.data(), 300, query, nullptr, nullptr, FLT_MAX), 129u);
}

TEST(KdTree, EmptyNegativeAndRepeatedIds) {
    CKdTree tree;
    const float query[3] = {0, 0, 0};
    int32_t ids[4];
    EXPECT_EQ(tree.findNearest(ids, 4, query, nullptr, nullptr, FLT_MAX), 0u);
    tree.buildFromArray(nullptr, nullptr);
    EXPECT_EQ(tree.getNodeCount(), 0u);
    const std::vector<SPoint> negative = {{-1, 0, 0, 0}, {-5, 1, 1, 1}};
    tree.buildFromArray(negative.data(), negative.data() + negative.size());
    EXPECT_EQ(tree.findNearest(ids, 4, query, nullptr, nullptr, FLT_MAX), 0u);

    // A later point with the same id moves it; the negative id is left out.
    const std::vector<SPoint> pts = {{3, 1, 0, 0}, {-2, 0, 0, 0}, {40, 5, 0, 0}, {3, 9, 0, 0}};
    tree.buildFromArray(pts.data(), pts.data() + pts.size());
    ASSERT_EQ(tree.findNearest(ids, 4, query, nullptr, nullptr, FLT_MAX), 3u);
    // Id 3 now lies at distance 9 and comes after 40 at distance 5. It is still reported once per
    // entry, so the three results are 40, 3, 3.
    EXPECT_EQ(ids[0], 40);
    EXPECT_EQ(ids[1], 3);
    EXPECT_EQ(ids[2], 3);
}

}  // namespace
}  // namespace vertix::core
