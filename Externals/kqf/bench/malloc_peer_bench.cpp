// The peer of the page allocator benchmarks: the process's malloc and free
// on the same sizes and patterns. This file is built into two programs:
// bench_kqf, where malloc is glibc's, and bench_kqf_mimalloc, which links
// mimalloc so that it replaces malloc process-wide, as an application that
// chooses it does. Each program checks at start-up that malloc is the one
// its benchmark names claim.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "allocation_check.h"

#ifdef KQ_BENCH_MIMALLOC
#include <mimalloc.h>
#define KQ_PEER "Mimalloc"
#else
#define KQ_PEER "Malloc"
#endif

namespace {

struct Malloc {
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

// Refuses to run when the program's malloc is not the one it reports on: a
// glibc figure measured on mimalloc (or the reverse) measures nothing.
bool MallocIsTheNamedOne() {
    void* p = std::malloc(64);
#ifdef KQ_BENCH_MIMALLOC
    const bool ok = mi_is_in_heap_region(p);
#else
    const bool ok = dlsym(RTLD_DEFAULT, "mi_malloc") == nullptr;
#endif
    std::free(p);
    return ok;
}

void BM_MallocFree(benchmark::State& state) {
    if (!MallocIsTheNamedOne() || !kqbench::BatchIsSound<Malloc>(state.range(0))) {
        state.SkipWithError("malloc is not " KQ_PEER " or its blocks overlap");
        return;
    }
    kqbench::AllocateFreeLoop<Malloc>(state);
}
BENCHMARK(BM_MallocFree)
    ->Name("BM_" KQ_PEER "Free")
    ->Arg(16)
    ->Arg(64)
    ->Arg(2048)
    ->ThreadRange(1, 4);

void BM_MallocBatch(benchmark::State& state) {
    if (!MallocIsTheNamedOne() || !kqbench::BatchIsSound<Malloc>(state.range(0))) {
        state.SkipWithError("malloc is not " KQ_PEER " or its blocks overlap");
        return;
    }
    kqbench::BatchLoop<Malloc>(state);
}
BENCHMARK(BM_MallocBatch)->Name("BM_" KQ_PEER "Batch")->Arg(32)->Arg(256)->ThreadRange(1, 4);

void BM_MallocMixedBatch(benchmark::State& state) {
    if (!MallocIsTheNamedOne() || !kqbench::BatchIsSound<Malloc>(256)) {
        state.SkipWithError("malloc is not " KQ_PEER " or its blocks overlap");
        return;
    }
    kqbench::MixedBatchLoop<Malloc>(state);
}
BENCHMARK(BM_MallocMixedBatch)->Name("BM_" KQ_PEER "MixedBatch")->ThreadRange(1, 4);

void BM_MallocSteady(benchmark::State& state) {
    if (!MallocIsTheNamedOne() || !kqbench::BatchIsSound<Malloc>(256) || !kqbench::SteadyIsEqual<Malloc>()) {
        state.SkipWithError("malloc is not " KQ_PEER " or its blocks overlap or differ from the plan");
        return;
    }
    kqbench::SteadyLoop<Malloc>(state);
}
BENCHMARK(BM_MallocSteady)->Name("BM_" KQ_PEER "Steady")->ThreadRange(1, 4);

void BM_MallocScatteredBatch(benchmark::State& state) {
    if (!MallocIsTheNamedOne() || !kqbench::BatchIsSound<Malloc>(256) || !kqbench::ScatteredBatchIsEqual<Malloc>(kqbench::ScatteredBatchSeed(state.thread_index()))) {
        state.SkipWithError("malloc is not " KQ_PEER " or its blocks overlap or differ from the plan");
        return;
    }
    kqbench::ScatteredBatchLoop<Malloc>(state);
}
BENCHMARK(BM_MallocScatteredBatch)->Name("BM_" KQ_PEER "ScatteredBatch")->ThreadRange(1, 4);

void BM_MallocScatteredSteady(benchmark::State& state) {
    if (!MallocIsTheNamedOne() || !kqbench::BatchIsSound<Malloc>(256) || !kqbench::ScatteredSteadyIsEqual<Malloc>(kqbench::ScatteredSteadySeed(state.thread_index()))) {
        state.SkipWithError("malloc is not " KQ_PEER " or its blocks overlap or differ from the plan");
        return;
    }
    kqbench::ScatteredSteadyLoop<Malloc>(state);
}
BENCHMARK(BM_MallocScatteredSteady)->Name("BM_" KQ_PEER "ScatteredSteady")->ThreadRange(1, 4);

}  // namespace
