// One frame of the traffic rules for 20, 100 and 400 driving cars (each car
// scans every other one: the rule pass is quadratic), and the scan alone
// that finds each car's vehicle ahead, beside the same choice made through a
// Boost.Geometry R-tree of the cars' positions, rebuilt every frame as the
// cars move (the spatial index a user would pick instead of the plain scan).
// The scan and the R-tree must choose the same vehicle ahead for every car
// before anything is timed. The counter "frame_share" is the part of a 16 ms
// frame a pass takes.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vehicle_fixture.h"
#include "vehicle_rules.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using RPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using RBox = bg::model::box<RPoint>;
using REntry = std::pair<RPoint, CVehicle*>;

constexpr float kDetection = 3000.0f;

// Cars in a city-like spread: one-way roads 600 apart, cars every 700
// along them, 20 cars a road.
class BenchTraffic : public TrafficFixture {
public:
    explicit BenchTraffic(int32_t count) {
        const int32_t roads = std::max(1, count / 20);
        std::vector<std::pair<RoadVertex*, RoadVertex*>> legs;
        for (int32_t r = 0; r < roads; ++r) {
            const float x = 600.0f * static_cast<float>(r);
            RoadVertex* a = Road(x, 0.0f);
            RoadVertex* b = Road(x, 20.0f * 700.0f + 1000.0f);
            Link(a, b);
            legs.emplace_back(a, b);
        }
        for (int32_t i = 0; i < count; ++i) {
            CVehicle* car = Car(60.0f, kDetection);
            const auto& leg = legs[static_cast<size_t>(i % roads)];
            const float along = 700.0f * static_cast<float>(i / roads);
            car->GetDrivingPart()->AssignRoute(leg.first, leg.second,
                                               leg.first->position + Vec3(0, along, 0), 40.0f);
            Activate(car);
        }
    }
};

void RulePass(BenchTraffic& traffic) {
    for (auto& car : traffic.cars) {
        car->GetDrivingPart()->UpdateTraffic();
    }
}

void ScanPass(BenchTraffic& traffic) {
    CVehicleDriver::TrafficScan scan;
    for (auto& car : traffic.cars) {
        car->GetDrivingPart()->ScanTraffic(scan);
    }
}

// The vehicle ahead of `car` among the R-tree's candidates, by the rules'
// own test: in front, within range, closest, and reaching across the line.
CVehicle* AheadFromTree(const bgi::rtree<REntry, bgi::quadratic<16>>& tree, CVehicle& car,
                        std::vector<REntry>& found) {
    const CVehicleDriver& driver = *car.GetDrivingPart();
    const CVehicleMotion& motion = *car.GetMotionPart();
    const Vec3 p = motion.position;
    Vec3 f = motion.Forward();
    f.normalize();
    const float range = std::min(kDetection, 2200.0f);
    found.clear();
    tree.query(
        bgi::intersects(RBox(RPoint(p.x - range, p.y - range), RPoint(p.x + range, p.y + range))),
        std::back_inserter(found));
    CVehicle* best = nullptr;
    float bestDistance = traffic_rules::kScanRangeSquared;
    for (const REntry& entry : found) {
        CVehicle* other = entry.second;
        if (other == &car) {
            continue;
        }
        const CVehicleMotion& om = *other->GetMotionPart();
        const Vec3 d = om.position - p;
        const float r2 = d.getLengthSQ();
        const Vec3 u = r2 > 0.0f ? d / std::sqrt(r2) : d;
        const float c = f.dotProduct(u);
        if (c < 0.0f || r2 > kDetection * kDetection || r2 >= bestDistance) {
            continue;
        }
        Vec3 of = om.Forward();
        of.normalize();
        const float cb = std::clamp(f.dotProduct(of), -1.0f, 1.0f);
        const float reach =
            CVehicleDriver::ExtentAcross(*other->GetDrivingPart(), cb) + driver.halfWidth;
        const float cc = std::clamp(c, -1.0f, 1.0f);
        if (reach * reach >= r2 - cc * cc * r2) {
            best = other;
            bestDistance = r2;
        }
    }
    return best;
}

void TreePass(BenchTraffic& traffic, std::vector<CVehicle*>& ahead) {
    std::vector<REntry> entries;
    entries.reserve(traffic.cars.size());
    for (auto& car : traffic.cars) {
        const Vec3 p = car->GetMotionPart()->position;
        entries.emplace_back(RPoint(p.x, p.y), car.get());
    }
    bgi::rtree<REntry, bgi::quadratic<16>> tree(entries.begin(), entries.end());
    std::vector<REntry> found;
    ahead.clear();
    for (auto& car : traffic.cars) {
        ahead.push_back(AheadFromTree(tree, *car, found));
    }
}

bool SameChoices(BenchTraffic& traffic) {
    ScanPass(traffic);
    std::vector<CVehicle*> ahead;
    TreePass(traffic, ahead);
    for (size_t i = 0; i < traffic.cars.size(); ++i) {
        if (traffic.cars[i]->GetDrivingPart()->vehicleAhead != ahead[i]) {
            return false;
        }
    }
    return true;
}

// Times `pass` over the traffic of state.range(0) cars once the scan and the
// R-tree agree, and reports the part of a 16 ms frame one pass took.
template <class Pass>
void TimePasses(benchmark::State& state, Pass pass) {
    BenchTraffic traffic(static_cast<int32_t>(state.range(0)));
    if (!SameChoices(traffic)) {
        state.SkipWithError("the scan and the R-tree chose different vehicles ahead");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pass(traffic);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double passes =
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["frame_share"] = spent.count() / passes / 0.016;
}

void BM_TrafficRulesScan(benchmark::State& state) { TimePasses(state, RulePass); }

void BM_TrafficAheadScan(benchmark::State& state) { TimePasses(state, ScanPass); }

void BM_TrafficAheadRtree(benchmark::State& state) {
    std::vector<CVehicle*> ahead;
    TimePasses(state, [&ahead](BenchTraffic& traffic) {
        TreePass(traffic, ahead);
        benchmark::DoNotOptimize(ahead.data());
    });
}

BENCHMARK(BM_TrafficRulesScan)->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrafficAheadScan)->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrafficAheadRtree)->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
