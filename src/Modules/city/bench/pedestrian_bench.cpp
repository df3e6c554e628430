// The pedestrian passes' ring queries as a level with 2,000 path nodes and
// 200 pedestrians runs them. The spawn pass's candidates among the walk
// nodes (any) and the stand nodes (free ones only) come from a plain scan of
// the lists, timed beside the same query through a Boost.Geometry R-tree
// (the spatial index a user would pick instead), built once over the nodes,
// which never move; both must give the same nodes in the same order, on the
// very calls that are timed, before anything is. The removal pass asks for
// what lies outside a circle, which no index narrows: it is timed alone.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "pedestrian_manager.h"
#include "pedestrian_path_node.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using RPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using RBox = bg::model::box<RPoint>;
using NodeEntry = std::pair<RPoint, size_t>;

constexpr int32_t kNodes = 2000;
constexpr int32_t kPedestrians = 200;
constexpr float kSpawnRadius = 1500.0f;
constexpr float kKillRadius = 4000.0f;

// Nodes on a city's pavements: 40 streets 500 apart, 50 nodes 200 apart
// along each; every fifth a stand spot. Pedestrians scattered over the
// same 20000 x 10000 area.
struct Level {
    Level() {
        for (int32_t i = 0; i < kNodes; ++i) {
            auto node = std::make_unique<CPedestrianPathNode>();
            node->id = i + 1;
            node->kind = i % 5 == 0 ? CPedestrianPathNode::kStand : CPedestrianPathNode::kWalk;
            // Every third stand spot has its stander.
            node->SetOccupied(i % 15 == 0);
            node->position = Vec3(500.0f * static_cast<float>(i / 50),
                                  200.0f * static_cast<float>(i % 50), 0.0f);
            (node->kind == CPedestrianPathNode::kWalk ? walk : stand).push_back(node.get());
            owned.push_back(std::move(node));
        }
        uint32_t state = 12345;
        for (int32_t i = 0; i < kPedestrians; ++i) {
            state = state * 1103515245u + 12345u;
            const float x = static_cast<float>(state % 20000u);
            state = state * 1103515245u + 12345u;
            walkers.emplace_back(x, static_cast<float>(state % 10000u), 0.0f);
        }
    }
    std::vector<std::unique_ptr<CPedestrianPathNode>> owned;
    std::vector<CPedestrianPathNode*> walk;
    std::vector<CPedestrianPathNode*> stand;
    std::vector<Vec3> walkers;
};

Level& TheLevel() {
    static Level level;
    return level;
}

// The hero's frame: it walks east across the level, looking north.
struct Centres {
    Vec3 spawn;
    Vec3 kill;
};
Centres CentresAt(int64_t frame) {
    const Vec3 hero(static_cast<float>(frame % 200) * 100.0f, 3000.0f, 0.0f);
    const Vec3 view(0.0f, 1.0f, 0.0f);
    return {hero + view * (0.75f * kSpawnRadius), hero + view * (0.75f * kKillRadius)};
}

bgi::rtree<NodeEntry, bgi::quadratic<16>> NodeTree(const std::vector<CPedestrianPathNode*>& nodes) {
    std::vector<NodeEntry> entries;
    for (size_t i = 0; i < nodes.size(); ++i) {
        entries.emplace_back(RPoint(nodes[i]->position.x, nodes[i]->position.y), i);
    }
    return bgi::rtree<NodeEntry, bgi::quadratic<16>>(entries);
}

// The ring through the tree: the kill circle's box, then the same exact
// tests, in list order (the spawn pass picks by index into the list).
void RingFromTree(const bgi::rtree<NodeEntry, bgi::quadratic<16>>& tree,
                  const std::vector<CPedestrianPathNode*>& nodes, const Centres& c, bool freeOnly,
                  std::vector<NodeEntry>& found, std::vector<CPedestrianPathNode*>& out) {
    found.clear();
    out.clear();
    const RBox box(RPoint(c.kill.x - kKillRadius, c.kill.y - kKillRadius),
                   RPoint(c.kill.x + kKillRadius, c.kill.y + kKillRadius));
    tree.query(bgi::intersects(box), std::back_inserter(found));
    std::sort(found.begin(), found.end(),
              [](const NodeEntry& a, const NodeEntry& b) { return a.second < b.second; });
    for (const NodeEntry& entry : found) {
        CPedestrianPathNode* node = nodes[entry.second];
        const float sx = node->position.x - c.spawn.x;
        const float sy = node->position.y - c.spawn.y;
        const float kx = node->position.x - c.kill.x;
        const float ky = node->position.y - c.kill.y;
        if ((!freeOnly || !node->IsOccupied()) && std::sqrt(sx * sx + sy * sy) > kSpawnRadius &&
            std::sqrt(kx * kx + ky * ky) < kKillRadius) {
            out.push_back(node);
        }
    }
}

void RemovalScan(const std::vector<Vec3>& walkers, const Centres& c, std::vector<size_t>& out) {
    out.clear();
    for (size_t i = 0; i < walkers.size(); ++i) {
        if (CPedestrianManager::IsBeyondKill(walkers[i], c.kill, kKillRadius)) {
            out.push_back(i);
        }
    }
}

// Both sides agree on every frame of the walk before any timing.
bool SidesAgree() {
    Level& level = TheLevel();
    const auto walkTree = NodeTree(level.walk);
    const auto standTree = NodeTree(level.stand);
    std::vector<NodeEntry> found;
    std::vector<CPedestrianPathNode*> scan;
    std::vector<CPedestrianPathNode*> tree;
    size_t nonEmpty = 0;
    size_t occupiedSkipped = 0;
    for (int64_t frame = 0; frame < 200; ++frame) {
        const Centres c = CentresAt(frame);
        // The timed calls: every walk node, only free stand spots.
        for (const bool stand : {false, true}) {
            const std::vector<CPedestrianPathNode*>& list = stand ? level.stand : level.walk;
            CPedestrianManager::CollectRing(list, c.spawn, c.kill, kSpawnRadius, kKillRadius,
                                            stand, scan);
            RingFromTree(stand ? standTree : walkTree, list, c, stand, found, tree);
            if (scan != tree) {
                std::fprintf(stderr, "frame %lld: the ring differs\n",
                             static_cast<long long>(frame));
                return false;
            }
            nonEmpty += scan.empty() ? 0 : 1;
            if (stand) {
                CPedestrianManager::CollectRing(list, c.spawn, c.kill, kSpawnRadius, kKillRadius,
                                                false, tree);
                occupiedSkipped += tree.size() - scan.size();
            }
        }
    }
    // Both the rings and the spots' filter were exercised.
    return nonEmpty > 0 && occupiedSkipped > 0;
}

void BM_SpawnRing_Scan(benchmark::State& state) {
    Level& level = TheLevel();
    std::vector<CPedestrianPathNode*> out;
    int64_t frame = 0;
    for (auto _ : state) {
        const Centres c = CentresAt(frame++);
        CPedestrianManager::CollectRing(level.walk, c.spawn, c.kill, kSpawnRadius, kKillRadius,
                                        false, out);
        benchmark::DoNotOptimize(out.data());
        CPedestrianManager::CollectRing(level.stand, c.spawn, c.kill, kSpawnRadius, kKillRadius,
                                        true, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_SpawnRing_RTree(benchmark::State& state) {
    Level& level = TheLevel();
    const auto walkTree = NodeTree(level.walk);
    const auto standTree = NodeTree(level.stand);
    std::vector<NodeEntry> found;
    std::vector<CPedestrianPathNode*> out;
    int64_t frame = 0;
    for (auto _ : state) {
        const Centres c = CentresAt(frame++);
        RingFromTree(walkTree, level.walk, c, false, found, out);
        benchmark::DoNotOptimize(out.data());
        RingFromTree(standTree, level.stand, c, true, found, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_RemovalPass_Scan(benchmark::State& state) {
    Level& level = TheLevel();
    std::vector<size_t> out;
    int64_t frame = 0;
    for (auto _ : state) {
        RemovalScan(level.walkers, CentresAt(frame++), out);
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_SpawnRing_Scan);
BENCHMARK(BM_SpawnRing_RTree);
BENCHMARK(BM_RemovalPass_Scan);

int main(int argc, char** argv) {
    if (!SidesAgree()) {
        std::fprintf(stderr, "bench_pedestrians: the scan and the R-tree disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
