// Process-buffer allocations from the arena, as overflow blocks and from the
// general heap, for a stack-like pattern of short-lived blocks. Before it is
// timed, each side must hand out the same pair of blocks as the loop asks for,
// whole: both writable over their full size, 8-byte aligned and apart, so
// that each pair reads back the same bytes whichever heap gave it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vertix/core/heap.h"

namespace {

// Fills the pair with distinct bytes and reads them back: the sum it answers is
// the same for every heap whose blocks are sound, 0 when one is not.
uint64_t pairReadBack(void* a, void* b, size_t size) {
    if (a == nullptr || b == nullptr || reinterpret_cast<uintptr_t>(a) % 8 != 0 ||
        reinterpret_cast<uintptr_t>(b) % 8 != 0) {
        return 0;
    }
    std::memset(a, 0x5a, size);
    std::memset(b, 0xa5, size / 2);
    uint64_t sum = 0;
    for (size_t k = 0; k < size; ++k) {
        sum += static_cast<unsigned char*>(a)[k];
    }
    for (size_t k = 0; k < size / 2; ++k) {
        sum += static_cast<unsigned char*>(b)[k] * 3u;
    }
    return sum;
}

uint64_t processBufferPair(vertix::core::CProcessBufferHeap& heap, uint32_t size) {
    void* a = heap.allocate(size);
    void* b = heap.allocate(size / 2);
    const uint64_t sum = pairReadBack(a, b, size);
    heap.release(b);
    heap.release(a);
    return sum;
}

uint64_t mallocPair(size_t size) {
    void* a = std::malloc(size);
    void* b = std::malloc(size / 2);
    const uint64_t sum = pairReadBack(a, b, size);
    std::free(b);
    std::free(a);
    return sum;
}

// The arena, the overflow blocks and malloc read back the same bytes.
bool pairsTheSame(uint32_t size) {
    vertix::core::CProcessBufferHeap arena(1 << 20, 1 << 20);
    vertix::core::CProcessBufferHeap overflow;
    const uint64_t expected = mallocPair(size);
    return expected != 0 && processBufferPair(arena, size) == expected &&
           processBufferPair(overflow, size) == expected;
}

constexpr const char* kDifferent = "the process-buffer heap and malloc give different blocks";

void BM_ProcessBufferArena(benchmark::State& state) {
    if (!pairsTheSame(static_cast<uint32_t>(state.range(0)))) {
        state.SkipWithError(kDifferent);
        return;
    }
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
    if (!pairsTheSame(static_cast<uint32_t>(state.range(0)))) {
        state.SkipWithError(kDifferent);
        return;
    }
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
    if (!pairsTheSame(static_cast<uint32_t>(state.range(0)))) {
        state.SkipWithError(kDifferent);
        return;
    }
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
