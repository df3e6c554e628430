// The per-thread page allocator for the small, short-lived blocks it serves.
// Its peers, malloc and free on the same sizes and patterns, are in
// malloc_peer_bench.cpp: glibc's in this program, mimalloc's in
// bench_kqf_mimalloc, so that neither measures the other.
#include <benchmark/benchmark.h>

#include "allocation_check.h"
#include "kqf/page_allocator.h"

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
BENCHMARK(BM_PageAllocateFree)->Arg(16)->Arg(64)->Arg(2048)->ThreadRange(1, 4);

void BM_PageBatch(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(state.range(0))) {
        state.SkipWithError("page allocator blocks overlap");
        return;
    }
    kqbench::BatchLoop<Pages>(state);
}
BENCHMARK(BM_PageBatch)->Arg(32)->Arg(256)->ThreadRange(1, 4);

void BM_PageMixedBatch(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(256)) {
        state.SkipWithError("page allocator blocks overlap");
        return;
    }
    kqbench::MixedBatchLoop<Pages>(state);
}
BENCHMARK(BM_PageMixedBatch)->ThreadRange(1, 4);

void BM_PageSteady(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(256)) {
        state.SkipWithError("page allocator blocks overlap");
        return;
    }
    kqbench::SteadyLoop<Pages>(state);
}
BENCHMARK(BM_PageSteady)->ThreadRange(1, 4);

void BM_PageScatteredBatch(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(256)) {
        state.SkipWithError("page allocator blocks overlap");
        return;
    }
    kqbench::ScatteredBatchLoop<Pages>(state);
}
BENCHMARK(BM_PageScatteredBatch)->ThreadRange(1, 4);

void BM_PageScatteredSteady(benchmark::State& state) {
    if (!kqbench::BatchIsSound<Pages>(256)) {
        state.SkipWithError("page allocator blocks overlap");
        return;
    }
    kqbench::ScatteredSteadyLoop<Pages>(state);
}
BENCHMARK(BM_PageScatteredSteady)->ThreadRange(1, 4);

}  // namespace
