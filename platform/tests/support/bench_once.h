// A benchmark run once as a test (scripts/bench-once sets KQ_BENCH_ONCE=1):
// a benchmark that fixes its own iterations or its time takes one pass of
// one iteration then, as those that leave them to the command line do.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace kqbench {

inline bool Once() {
    const char* value = std::getenv("KQ_BENCH_ONCE");
    return value != nullptr && value[0] == '1';
}

// The iterations to fix: `n`, or 1 when run once.
inline int64_t Iterations(int64_t n) {
    return Once() ? 1 : n;
}

// A size of the benchmark's own: `n`, or `small` when run once.
inline int64_t Size(int64_t n, int64_t small) {
    return Once() ? small : n;
}

// Through Apply: at least two seconds of timing, none when run once.
inline void TwoSecondsAtLeast(benchmark::internal::Benchmark* b) {
    if (!Once()) {
        b->MinTime(2.0);
    }
}

}  // namespace kqbench
