// The convex hull of the shadow fit: the body of a frame (the view
// frustum's corners and the points where it crosses the stretched focus
// box, 48 points with a few near-duplicates removed first, as the fit does)
// hulled by the engine's Quickhull, as the shadow map does, beside Qhull's
// reentrant library with triangulated output on the same points. Both must
// find the same vertices.
#include <benchmark/benchmark.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <cstdint>
#include <cstdio>
#include <vector>

#include "shadow_map.h"
#include "vertix/core/convex_hull.h"

namespace {

using vertix::core::vector3df;

// A frame's body: the eight frustum corners, then points on the faces of
// the box they were cut with, from a fixed generator.
std::vector<vector3df> FrameBody() {
    std::vector<vector3df> points;
    vector3df corners[8];
    lispsm::BoxCorners(vertix::core::aabbox3df(-300, -200, 0, 300, 900, 400), corners);
    points.assign(corners, corners + 8);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    while (points.size() < 48) {
        const int face = static_cast<int>(next() * 6.0f) % 6;
        vector3df p(-300 + 600 * next(), -200 + 1100 * next(), 400 * next());
        switch (face) {
            case 0: p.x = -300; break;
            case 1: p.x = 300; break;
            case 2: p.y = -200; break;
            case 3: p.y = 900; break;
            case 4: p.z = 0; break;
            default: p.z = 400; break;
        }
        points.push_back(p);
    }
    lispsm::RemoveNearDuplicates(points);
    return points;
}

uint32_t QhullVertexCount(std::vector<double>& coordinates) {
    qhT context;
    qhT* qh = &context;
    qh_zero(qh, stderr);
    char options[] = "qhull Qt";
    const int failed = qh_new_qhull(qh, 3, static_cast<int>(coordinates.size() / 3),
                                    coordinates.data(), False, options, nullptr, stderr);
    const uint32_t count = failed ? 0u : static_cast<uint32_t>(qh->num_vertices);
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0;
    int totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
    return count;
}

void BM_ShadowFitHull(benchmark::State& state) {
    const std::vector<vector3df> points = FrameBody();
    for (auto _ : state) {
        vertix::core::CConvexHull hull;
        const bool built = hull.compute(points.data(), points.data() + points.size(), -1);
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(hull.getVertexCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_ShadowFitHull);

void BM_QhullShadowFitHull(benchmark::State& state) {
    const std::vector<vector3df> points = FrameBody();
    std::vector<double> coordinates;
    for (const vector3df& p : points) {
        coordinates.insert(coordinates.end(), {double(p.x), double(p.y), double(p.z)});
    }
    vertix::core::CConvexHull ours;
    ours.compute(points.data(), points.data() + points.size(), -1);
    if (QhullVertexCount(coordinates) != ours.getVertexCount()) {
        state.SkipWithError("the two hulls differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(QhullVertexCount(coordinates));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_QhullShadowFitHull);

}  // namespace

BENCHMARK_MAIN();
