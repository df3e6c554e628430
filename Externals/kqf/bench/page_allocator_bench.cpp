// The per-thread page allocator beside glibc malloc/free and mimalloc for the
// small, short-lived blocks it serves.
#include <benchmark/benchmark.h>

#include <mimalloc.h>

#include <cstdlib>

#include "kqf/page_allocator.h"

namespace {

constexpr int kBatch = 64;

void BM_PageAllocateFree(benchmark::State& state) {
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        void* p = kqf::PageAllocator::Allocate(size);
        benchmark::DoNotOptimize(p);
        kqf::PageAllocator::Free(p);
    }
}
BENCHMARK(BM_PageAllocateFree)->Arg(16)->Arg(64)->Arg(2048)->ThreadRange(1, 4);

void BM_MallocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(2048)->ThreadRange(1, 4);

// A burst of live blocks, as a task queue holds, then all freed.
void BM_PageBatch(benchmark::State& state) {
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = kqf::PageAllocator::Allocate(size);
        }
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks) {
            kqf::PageAllocator::Free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PageBatch)->Arg(32)->Arg(256)->ThreadRange(1, 4);

void BM_MallocBatch(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = std::malloc(size);
        }
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks) {
            std::free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocBatch)->Arg(32)->Arg(256)->ThreadRange(1, 4);

void BM_MimallocBatch(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = mi_malloc(size);
        }
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks) {
            mi_free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MimallocBatch)->Arg(32)->Arg(256)->ThreadRange(1, 4);

}  // namespace
