// Software PVRTC decoding speed for both variants.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vertix/video/pvrtc.h"

namespace {

// Fills an input of the size getPVRTCDataSize gives with pseudo-random bytes, then times
// decompressPVRTC on it again and again, for both variants at three square sizes, counting pixels
// as items.
void BM_DecompressPVRTC(benchmark::State& state) {
    const int two = static_cast<int>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    std::vector<uint8_t> in(vertix::video::getPVRTCDataSize(two, side, side));
    // The fixed seed gives every run the same input, so timings stay comparable.
    std::mt19937 rng(1);
    for (auto& b : in) {
        b = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> out(static_cast<size_t>(side) * side * 4);
    for (auto _ : state) {
        vertix::video::decompressPVRTC(in.data(), in.size(), two, side, side, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_DecompressPVRTC)->ArgsProduct({{0, 1}, {64, 256, 1024}});

}  // namespace

BENCHMARK_MAIN();
