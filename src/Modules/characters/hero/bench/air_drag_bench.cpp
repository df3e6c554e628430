// The air states' drag, multiplied in once per millisecond of the frame,
// beside the closed form value × std::pow(1 − k × 0.0001, ms) a reader would
// write instead, on the same 1M (value, drag, frame time) inputs. Each side
// reports the largest relative difference to the other as a counter, so the
// time saved can be weighed against what the closed form changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "states/air_states.h"

namespace {

constexpr size_t kCount = 1000000;

struct Input {
    float value;
    float k;
    int32_t dt;
};

float Uniform(uint32_t& state, float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

// Velocity components of a flight, drags of the shipped profiles' range and
// frame times of 1 to 50 ms with the odd long frame.
const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = [] {
        std::vector<Input> in(kCount);
        uint32_t s = 11;
        for (Input& i : in) {
            i.value = Uniform(s, -3000.0f, 3000.0f);
            i.k = Uniform(s, 0.0f, 40.0f);
            i.dt = static_cast<int32_t>(Uniform(s, 1.0f, 50.0f));
            if ((s & 1023u) == 0) {
                i.dt = 1500;
            }
        }
        return in;
    }();
    return inputs;
}

float ClosedForm(const Input& i) {
    if (!(std::fabs(i.k) > 1e-6f)) {
        return i.value;
    }
    return i.value * std::pow(1.0f - i.k * 0.0001f, static_cast<float>(std::min(i.dt, 1000)));
}

double LargestRelativeError() {
    double worst = 0.0;
    for (const Input& i : Inputs()) {
        const double loop = ApplyAirDrag(i.value, i.k, i.dt);
        const double closed = ClosedForm(i);
        if (std::fabs(loop) > 1e-6) {
            worst = std::max(worst, std::fabs(closed - loop) / std::fabs(loop));
        }
    }
    return worst;
}

void BM_AirDragLoop(benchmark::State& state) {
    const std::vector<Input>& in = Inputs();
    state.counters["max_rel_error"] = LargestRelativeError();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Input& i : in) {
            sum += ApplyAirDrag(i.value, i.k, i.dt);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_AirDragLoop)->Unit(benchmark::kMillisecond);

void BM_AirDragClosedFormPow(benchmark::State& state) {
    const std::vector<Input>& in = Inputs();
    state.counters["max_rel_error"] = LargestRelativeError();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Input& i : in) {
            sum += ClosedForm(i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_AirDragClosedFormPow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
