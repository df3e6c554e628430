// Nearest-point search in the k-d tree against a brute-force scan, and the
// convex hull of point clouds. Both searches must name the same 8 points, in
// the same order, for every query before either is timed. The program's main
// comes from another bench file.
#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vertix/core/convex_hull.h"
#include "vertix/core/kd_tree.h"

namespace {

using vertix::core::CKdTree;

std::vector<CKdTree::SPoint> cloud(int n) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::vector<CKdTree::SPoint> pts(n);
    for (int i = 0; i < n; ++i) {
        pts[i] = {i, u(rng), u(rng), u(rng)};
    }
    return pts;
}

std::vector<float> queries() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::vector<float> q(3 * 256);
    for (float& v : q) {
        v = u(rng);
    }
    return q;
}

bool nearestTheSame(int n);

void BM_KdTreeNearest8(benchmark::State& state) {
    if (!nearestTheSame(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the k-d tree and the brute-force scan find different points");
        return;
    }
    const auto pts = cloud(static_cast<int>(state.range(0)));
    const auto q = queries();
    CKdTree tree;
    tree.buildFromArray(pts.data(), pts.data() + pts.size());
    int32_t ids[8];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tree.findNearest(ids, 8, &q[3 * (i++ % 256)], nullptr, nullptr, FLT_MAX));
    }
}
BENCHMARK(BM_KdTreeNearest8)->Range(256, 65536);

// The same answer by scanning every point and keeping the 8 nearest.
void bruteForceNearest8(const std::vector<CKdTree::SPoint>& pts, const float* p, int32_t* ids) {
    float best[8];
    int kept = 0;
    for (const auto& pt : pts) {
        const float dx = pt.x - p[0], dy = pt.y - p[1], dz = pt.z - p[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (kept == 8 && d2 >= best[7]) {
            continue;
        }
        int at = kept < 8 ? kept++ : 7;
        while (at > 0 && best[at - 1] > d2) {
            best[at] = best[at - 1];
            ids[at] = ids[at - 1];
            --at;
        }
        best[at] = d2;
        ids[at] = pt.id;
    }
}

// Every one of the 256 queries must find the same 8 ids, nearest first, in
// the tree and in the scan (the random clouds have no equal distances).
bool nearestTheSame(int n) {
    const auto pts = cloud(n);
    const auto q = queries();
    CKdTree tree;
    tree.buildFromArray(pts.data(), pts.data() + pts.size());
    for (size_t i = 0; i < 256; ++i) {
        int32_t fromTree[8];
        int32_t fromScan[8];
        if (tree.findNearest(fromTree, 8, &q[3 * i], nullptr, nullptr, FLT_MAX) != 8) {
            return false;
        }
        bruteForceNearest8(pts, &q[3 * i], fromScan);
        if (!std::equal(fromTree, fromTree + 8, fromScan)) {
            return false;
        }
    }
    return true;
}

void BM_BruteForceNearest8(benchmark::State& state) {
    if (!nearestTheSame(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the k-d tree and the brute-force scan find different points");
        return;
    }
    const auto pts = cloud(static_cast<int>(state.range(0)));
    const auto q = queries();
    size_t i = 0;
    int32_t ids[8];
    for (auto _ : state) {
        bruteForceNearest8(pts, &q[3 * (i++ % 256)], ids);
        benchmark::DoNotOptimize(ids);
    }
}
BENCHMARK(BM_BruteForceNearest8)->Range(256, 65536);

void BM_KdTreeBuild(benchmark::State& state) {
    const auto pts = cloud(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CKdTree tree;
        tree.buildFromArray(pts.data(), pts.data() + pts.size());
        benchmark::DoNotOptimize(tree.getNodeCount());
    }
}
BENCHMARK(BM_KdTreeBuild)->Range(256, 65536);

void BM_ConvexHull(benchmark::State& state) {
    const auto pts = cloud(static_cast<int>(state.range(0)));
    std::vector<vertix::core::vector3df> v;
    for (const auto& p : pts) {
        v.emplace_back(p.x, p.y, p.z);
    }
    for (auto _ : state) {
        vertix::core::CConvexHull hull;
        hull.compute(v.data(), v.data() + v.size(), -1);
        benchmark::DoNotOptimize(hull.getFaceCount());
    }
}
BENCHMARK(BM_ConvexHull)->Range(8, 4096);

}  // namespace
