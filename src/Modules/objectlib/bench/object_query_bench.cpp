// Radius and cone queries over 20,000 live objects: the object manager's
// nine-cell search with its predicate objects, beside the structure a user
// would reach for instead, a Boost.Geometry R-tree (quadratic, 16 per node)
// of the same positions queried with the same box and the same predicate.
// Before timing, both sides must find the same objects for every centre.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

#include "object_manager.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Point, CGameObject*>;
using RTree = bgi::rtree<Entry, bgi::quadratic<16>>;

constexpr int kObjects = 20000;
constexpr int kCentres = 256;
constexpr float kHalfExtent = 20000.0f;
constexpr int32_t kCellSize = 1000;
// Within one cell of the centre, so the nine cells hold every answer.
constexpr float kRadius = 1000.0f;
constexpr float kConeThreshold = 0.5f;

struct World {
    World() {
        manager.Grid().Configure(-kHalfExtent, -kHalfExtent, kHalfExtent, kHalfExtent, kCellSize);
        std::mt19937 random(20004);
        std::uniform_real_distribution<float> coordinate(-kHalfExtent + 1.0f, kHalfExtent - 1.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        std::vector<Entry> entries;
        for (int i = 0; i < kObjects; ++i) {
            ObjectClassRecords records;
            records.placement = PlacementRecord{};
            records.placement->position = Vec3(coordinate(random), coordinate(random), 0.0f);
            CGameObject* object = manager.CreateObject(30000, records);
            const float a = angle(random);
            object->forward = Vec3(std::cos(a), std::sin(a), 0.0f);
            entries.emplace_back(Point(object->position.x, object->position.y), object);
            if (i % (kObjects / kCentres) == 0 && centres.size() < kCentres) {
                centres.push_back(object);
            }
        }
        tree = RTree(entries.begin(), entries.end());
    }
    CGameObjectManager manager;
    RTree tree;
    std::vector<CGameObject*> centres;
};

World& TheWorld() {
    static World world;
    return world;
}

// The peer's query: the box around the circle from the tree, then the same
// test the manager's predicates make.
template <class Keep>
void TreeQuery(const RTree& tree, const Vec3& centre, Keep keep, std::vector<CGameObject*>& out) {
    out.clear();
    const Box box(Point(centre.x - kRadius, centre.y - kRadius),
                  Point(centre.x + kRadius, centre.y + kRadius));
    tree.query(
        bgi::intersects(box) && bgi::satisfies([&](const Entry& e) { return keep(*e.second); }),
        boost::make_function_output_iterator([&](const Entry& e) { out.push_back(e.second); }));
}

bool SameObjects(std::vector<CGameObject*> a, std::vector<CGameObject*> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// Runs both sides over every centre and compares their answers; also counts
// the objects found, which the benchmarks report.
template <class Ours, class Theirs>
bool BothAgree(Ours ours, Theirs theirs, int64_t& found) {
    World& world = TheWorld();
    std::vector<CGameObject*> a;
    std::vector<CGameObject*> b;
    found = 0;
    for (CGameObject* centre : world.centres) {
        ours(centre, a);
        theirs(centre, b);
        if (!SameObjects(a, b)) {
            std::fprintf(stderr, "the two sides differ around object %d: %zu and %zu found\n",
                         centre->id, a.size(), b.size());
            return false;
        }
        found += static_cast<int64_t>(a.size());
    }
    return found > 0;
}

void OurRadius(CGameObject* centre, std::vector<CGameObject*>& out) {
    const CQueryWithinRadius2D within(centre->position, kRadius);
    const CObjectQuery* predicates[] = {&within};
    TheWorld().manager.FindObjects(out, predicates, 1, centre, kObjects);
}

void TheirRadius(CGameObject* centre, std::vector<CGameObject*>& out) {
    const CQueryWithinRadius2D within(centre->position, kRadius);
    TreeQuery(
        TheWorld().tree, centre->position, [&](CGameObject& o) { return within.Test(o); }, out);
}

void OurCone(CGameObject* centre, std::vector<CGameObject*>& out) {
    const CQueryWithinRadius2D within(centre->position, kRadius);
    const CQueryInFront front(centre->position, centre->forward, kConeThreshold, false);
    const CObjectQuery* predicates[] = {&within, &front};
    TheWorld().manager.FindObjects(out, predicates, 2, centre, kObjects);
}

void TheirCone(CGameObject* centre, std::vector<CGameObject*>& out) {
    const CQueryWithinRadius2D within(centre->position, kRadius);
    const CQueryInFront front(centre->position, centre->forward, kConeThreshold, false);
    TreeQuery(
        TheWorld().tree, centre->position,
        [&](CGameObject& o) { return within.Test(o) && front.Test(o); }, out);
}

template <class Query>
void RunQueries(benchmark::State& state, Query query, bool agree, int64_t found) {
    if (!agree) {
        state.SkipWithError("the two sides found different objects");
        return;
    }
    std::vector<CGameObject*> out;
    out.reserve(1024);
    for (auto _ : state) {
        for (CGameObject* centre : TheWorld().centres) {
            query(centre, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["found_per_query"] = static_cast<double>(found) / kCentres;
    state.SetItemsProcessed(state.iterations() * kCentres);
}

void BM_ObjectGridRadius20k(benchmark::State& state) {
    int64_t found = 0;
    const bool agree = BothAgree(OurRadius, TheirRadius, found);
    RunQueries(state, OurRadius, agree, found);
}

void BM_RtreeRadius20k(benchmark::State& state) {
    int64_t found = 0;
    const bool agree = BothAgree(OurRadius, TheirRadius, found);
    RunQueries(state, TheirRadius, agree, found);
}

void BM_ObjectGridCone20k(benchmark::State& state) {
    int64_t found = 0;
    const bool agree = BothAgree(OurCone, TheirCone, found);
    RunQueries(state, OurCone, agree, found);
}

void BM_RtreeCone20k(benchmark::State& state) {
    int64_t found = 0;
    const bool agree = BothAgree(OurCone, TheirCone, found);
    RunQueries(state, TheirCone, agree, found);
}

BENCHMARK(BM_ObjectGridRadius20k);
BENCHMARK(BM_RtreeRadius20k);
BENCHMARK(BM_ObjectGridCone20k);
BENCHMARK(BM_RtreeCone20k);

}  // namespace

BENCHMARK_MAIN();
