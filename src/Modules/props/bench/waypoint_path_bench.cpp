// Straight sampling of a 2 km way-point chain: our segment sampler beside
// Boost.Geometry's densify, which a user would pick to put points at most a
// step apart along a line string. Both give the same points (within 1e-3)
// before anything is timed: densify with the segment's own step yields the
// segment's start and its even steps, as ours does, and ends on the chain's
// last point, which ours leaves to the next segment.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "waypoint.h"

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::point<double, 3, bg::cs::cartesian>;
using BgLine = bg::model::linestring<BgPoint>;

// Twenty legs of 100 units each along a zigzag: 2,000 units in all.
std::vector<Vec3> Chain() {
    std::vector<Vec3> points;
    for (int i = 0; i <= 20; ++i) {
        points.emplace_back(static_cast<float>(i) * 80.0f, (i % 2) * 60.0f, 0.0f);
    }
    return points;
}

std::vector<Vec3> Ours(const std::vector<Vec3>& chain) {
    static const CWaypoint node(40009);
    std::vector<Vec3> points;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        CWaypoint::SampleSegment(node, points, chain[i], chain[i + 1], chain[i + 1], false);
    }
    return points;
}

// Densify leg by leg with each leg's own step (len / (int(len + 1) + 1)),
// widened by a hair so that rounding does not add a step.
std::vector<Vec3> Densified(const std::vector<Vec3>& chain) {
    std::vector<Vec3> points;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        const Vec3& a = chain[i];
        const Vec3& b = chain[i + 1];
        const double len = (b - a).getLength();
        const double step = len / (std::floor(len + 1.0) + 1.0);
        BgLine leg{BgPoint(a.x, a.y, a.z), BgPoint(b.x, b.y, b.z)};
        BgLine out;
        bg::densify(leg, out, step * (1.0 + 1e-6));
        for (size_t k = 0; k + 1 < out.size(); ++k) {
            points.emplace_back(static_cast<float>(bg::get<0>(out[k])),
                                static_cast<float>(bg::get<1>(out[k])),
                                static_cast<float>(bg::get<2>(out[k])));
        }
    }
    return points;
}

void CheckEqual() {
    const std::vector<Vec3> chain = Chain();
    const std::vector<Vec3> ours = Ours(chain);
    const std::vector<Vec3> theirs = Densified(chain);
    bool same = ours.size() == theirs.size();
    for (size_t i = 0; same && i < ours.size(); ++i) {
        same = (ours[i] - theirs[i]).getLength() <= 1e-3f;
    }
    if (!same) {
        std::fprintf(stderr, "the samplers differ: %zu and %zu points\n", ours.size(),
                     theirs.size());
        std::exit(1);
    }
}

void BM_WaypointSampleSegment(benchmark::State& state) {
    const std::vector<Vec3> chain = Chain();
    for (auto _ : state) {
        std::vector<Vec3> points = Ours(chain);
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_WaypointSampleSegment);

void BM_BoostGeometryDensify(benchmark::State& state) {
    const std::vector<Vec3> chain = Chain();
    for (auto _ : state) {
        std::vector<Vec3> points = Densified(chain);
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_BoostGeometryDensify);

}  // namespace

int main(int argc, char** argv) {
    CheckEqual();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
