// The memory front beside plain malloc/free for the same sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "kqf/memory.h"

// Times an allocate-and-free pair at 16, 256 and 4096 bytes, once through kqf::MemAlloc and once
// through malloc with a memset.
static void BM_MemAllocFree(benchmark::State& state) {
    const size_t size = state.range(0);
    for (auto _ : state) {
        void* p = kqf::MemAlloc(size, 0);
        benchmark::DoNotOptimize(p);
        kqf::MemFree(p);
    }
}
BENCHMARK(BM_MemAllocFree)->Arg(16)->Arg(256)->Arg(4096);

static void BM_MallocZeroFree(benchmark::State& state) {
    const size_t size = state.range(0);
    for (auto _ : state) {
        void* p = std::malloc(size);
        // The clearing is inside the timed loop, so this figure grows with the block size even
        // where malloc's own cost does not.
        std::memset(p, 0, size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocZeroFree)->Arg(16)->Arg(256)->Arg(4096);

BENCHMARK_MAIN();
