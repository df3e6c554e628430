// The game polls reachability from some thirty places a frame: the cached
// IsInternetReachable beside asking the platform's network state each time
// (what a caller without the cache writes). Both must agree before timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "GameDelegate/DeviceServices.h"
#include "platform/reachability.h"

namespace {

bool AskPlatform() {
    return device_services::ReachabilityStatusOf(platform::CurrentNetwork().flags) != 0;
}

void CheckSameAnswer() {
    device_services::ResetCaches();
    // Past the first second, so that the cache has asked the platform once.
    benchmark::DoNotOptimize(IsInternetReachable());
    if (IsInternetReachable() != AskPlatform()) {
        std::fprintf(stderr, "cached and direct reachability differ\n");
        std::exit(1);
    }
}

void BM_CachedIsInternetReachable(benchmark::State& state) {
    CheckSameAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(IsInternetReachable());
    }
}
BENCHMARK(BM_CachedIsInternetReachable);

void BM_PlatformCurrentNetwork(benchmark::State& state) {
    CheckSameAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AskPlatform());
    }
}
BENCHMARK(BM_PlatformCurrentNetwork);

}  // namespace

BENCHMARK_MAIN();
