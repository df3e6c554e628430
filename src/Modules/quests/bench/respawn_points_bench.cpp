// The nearest respawn point: our linear walk over the level's list beside a
// nanoflann KD-tree a user would build once per level over the same points.
// Both answer the same point for every query before anything is timed; the
// tree's build is not timed, only its queries.
#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "quest_objects.h"

namespace {

constexpr size_t kPoints = 2000;
constexpr size_t kQueries = 256;

// The interface through which nanoflann reads the points. The tree keeps a reference to this
// object instead of a copy, so the cloud has to outlive it.
struct PointCloud {
    std::vector<Vec3> points;
    size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(size_t index, size_t dim) const {
        const Vec3& p = points[index];
        return dim == 0 ? p.x : (dim == 1 ? p.y : p.z);
    }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        // False tells nanoflann to work out the bounding box itself.
        return false;
    }
};

using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, PointCloud>,
                                                   PointCloud, 3, uint32_t>;

struct Level {
    Level() {
        std::mt19937 random(91);
        std::uniform_real_distribution<float> coordinate(-20000.0f, 20000.0f);
        for (size_t i = 0; i < kPoints; ++i) {
            auto point = std::make_unique<CRespawnPoint>(20005);
            // The id equals the point's index in the cloud, so the tree's answer can be compared
            // with an object's id directly.
            point->id = static_cast<int32_t>(i);
            point->position =
                Vec3(coordinate(random), coordinate(random), coordinate(random) * 0.05f);
            // Copied from the object instead of drawn again, so both sides hold the same
            // coordinates. Heights are scaled to within 1000 units either way, which makes the
            // level flat.
            cloud.points.push_back(point->position);
            points.push_back(std::move(point));
        }
        for (size_t i = 0; i < kQueries; ++i) {
            queries.emplace_back(coordinate(random), coordinate(random), 0.0f);
        }
        // The index is built once the cloud is full; points added later would not be in it.
        tree = std::make_unique<KdTree>(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        tree->buildIndex();
    }
    // Asks for one neighbour. The result set writes through the two pointers given to init, the
    // distance being squared.
    int32_t Nearest(const Vec3& where) const {
        uint32_t index = 0;
        float squared = 0.0f;
        nanoflann::KNNResultSet<float, uint32_t> result(1);
        result.init(&index, &squared);
        const float query[3] = {where.x, where.y, where.z};
        tree->findNeighbors(result, query, nanoflann::SearchParams());
        return static_cast<int32_t>(index);
    }
    std::vector<std::unique_ptr<CRespawnPoint>> points;
    PointCloud cloud;
    std::vector<Vec3> queries;
    // Declared after the cloud and so destroyed before it.
    std::unique_ptr<KdTree> tree;
};

// Compares ids for all 256 queries on the first call, so two different points at equal distance
// would count as a disagreement.
Level& TheLevel() {
    static Level level;
    static const bool checked = [] {
        for (const Vec3& query : level.queries) {
            const CGameObject* ours = RespawnPointList::FindNearest(query);
            if (ours == nullptr || ours->id != level.Nearest(query)) {
                std::fprintf(stderr, "the two nearest points differ\n");
                std::abort();
            }
        }
        return true;
    }();
    (void)checked;
    return level;
}

void BM_RespawnList_FindNearest(benchmark::State& state) {
    Level& level = TheLevel();
    size_t at = 0;
    // Steps through the prepared queries, wrapping after the last; the tree's loop takes them in
    // the same order.
    for (auto _ : state) {
        benchmark::DoNotOptimize(RespawnPointList::FindNearest(level.queries[at]));
        at = (at + 1) % kQueries;
    }
}
BENCHMARK(BM_RespawnList_FindNearest);

void BM_NanoflannKdTree_FindNearest(benchmark::State& state) {
    Level& level = TheLevel();
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(level.Nearest(level.queries[at]));
        at = (at + 1) % kQueries;
    }
}
BENCHMARK(BM_NanoflannKdTree_FindNearest);

}  // namespace

BENCHMARK_MAIN();
