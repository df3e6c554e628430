// Process-buffer allocations from the arena, as overflow blocks and from the
// general heap, for a stack-like pattern of short-lived blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "vertix/core/heap.h"

namespace {

void BM_ProcessBufferArena(benchmark::State& state) {
    vertix::core::CProcessBufferHeap heap(1 << 20, 1 << 20);
    uint32_t size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        void* a = heap.allocate(size);
        void* b = heap.allocate(size / 2);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        heap.release(b);
        heap.release(a);
    }
}
BENCHMARK(BM_ProcessBufferArena)->Arg(64)->Arg(4096);

void BM_ProcessBufferOverflow(benchmark::State& state) {
    vertix::core::CProcessBufferHeap heap;  // no arena: every block overflows
    uint32_t size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        void* a = heap.allocate(size);
        void* b = heap.allocate(size / 2);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        heap.release(b);
        heap.release(a);
    }
}
BENCHMARK(BM_ProcessBufferOverflow)->Arg(64)->Arg(4096);

void BM_Malloc(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* a = std::malloc(size);
        void* b = std::malloc(size / 2);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        std::free(b);
        std::free(a);
    }
}
BENCHMARK(BM_Malloc)->Arg(64)->Arg(4096);

}  // namespace
