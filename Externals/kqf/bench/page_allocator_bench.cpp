// The per-thread page allocator for the small, short-lived blocks it serves.
// Its peers, malloc and free on the same sizes and patterns, are in
// malloc_peer_bench.cpp: glibc's in bench_kqf, mimalloc's in
// bench_kqf_mimalloc. This file is built into both, so that each pair runs
// interleaved in one process; in the mimalloc program the allocator's pages
// come from mimalloc's heap, and its benchmarks carry names of their own
// (BM_PageBesideMimalloc...) so that the two programs' figures don't mix.
#include <benchmark/benchmark.h>

#include "allocation_check.h"
#include "kqf/page_allocator.h"

#ifdef KQ_BENCH_MIMALLOC
#define KQ_PAGE_NAME(pattern) "BM_PageBesideMimalloc" pattern
#else
#define KQ_PAGE_NAME(pattern) "BM_Page" pattern
#endif

namespace {

struct Pages {
    static void* Allocate(size_t size) { return kqf::PageAllocator::Allocate(size); }
    static void Free(void* p) { kqf::PageAllocator::Free(p); }
};

void BM_PageAllocateFree(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(state.range(0))) {
        state.SkipWithError("page allocator blocks overlap");
        return;
    }
    kqbench::AllocateFreeLoop<Pages>(state);
}
BENCHMARK(BM_PageAllocateFree)
    ->Name(KQ_PAGE_NAME("AllocateFree"))
    ->Arg(16)->Arg(64)->Arg(2048)->ThreadRange(1, 4);

void BM_PageBatch(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(state.range(0))) {
        state.SkipWithError("page allocator blocks overlap");
        return;
    }
    kqbench::BatchLoop<Pages>(state);
}
BENCHMARK(BM_PageBatch)
    ->Name(KQ_PAGE_NAME("Batch"))
    ->Arg(32)->Arg(256)->ThreadRange(1, 4);

void BM_PageMixedBatch(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(256)) {
        state.SkipWithError("page allocator blocks overlap");
        return;
    }
    kqbench::MixedBatchLoop<Pages>(state);
}
BENCHMARK(BM_PageMixedBatch)
    ->Name(KQ_PAGE_NAME("MixedBatch"))
    ->ThreadRange(1, 4);

void BM_PageSteady(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(256) || !kqbench::SteadyIsEqual<Pages>()) {
        state.SkipWithError("page allocator blocks overlap or differ from the plan");
        return;
    }
    kqbench::SteadyLoop<Pages>(state);
}
BENCHMARK(BM_PageSteady)
    ->Name(KQ_PAGE_NAME("Steady"))
    ->ThreadRange(1, 4);

void BM_PageScatteredBatch(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(256) || !kqbench::ScatteredBatchIsEqual<Pages>(kqbench::ScatteredBatchSeed(state.thread_index()))) {
        state.SkipWithError("page allocator blocks overlap or differ from the plan");
        return;
    }
    kqbench::ScatteredBatchLoop<Pages>(state);
}
BENCHMARK(BM_PageScatteredBatch)
    ->Name(KQ_PAGE_NAME("ScatteredBatch"))
    ->ThreadRange(1, 4);

void BM_PageScatteredSteady(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(256) || !kqbench::ScatteredSteadyIsEqual<Pages>(kqbench::ScatteredSteadySeed(state.thread_index()))) {
        state.SkipWithError("page allocator blocks overlap or differ from the plan");
        return;
    }
    kqbench::ScatteredSteadyLoop<Pages>(state);
}
BENCHMARK(BM_PageScatteredSteady)
    ->Name(KQ_PAGE_NAME("ScatteredSteady"))
    ->ThreadRange(1, 4);

}  // namespace
