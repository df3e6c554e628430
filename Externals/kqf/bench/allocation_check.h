// The loops the allocator benchmarks share, so that the page allocator and
// its malloc peers run exactly the same code around the calls, and the check
// each side passes before it is timed: every block of a batch is writable,
// 8-byte aligned and overlaps no other.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

namespace kqbench {

constexpr int kBatch = 64;

template <class Allocator>
bool BatchIsSound(int64_t size) {
    unsigned char* blocks[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        blocks[i] = static_cast<unsigned char*>(Allocator::Allocate(static_cast<size_t>(size)));
        if (blocks[i] == nullptr || reinterpret_cast<uintptr_t>(blocks[i]) % 8 != 0) {
            return false;
        }
        std::memset(blocks[i], i + 1, static_cast<size_t>(size));
    }
    bool sound = true;
    for (int i = 0; i < kBatch; ++i) {
        for (int64_t k = 0; k < size; ++k) {
            sound = sound && blocks[i][k] == i + 1;
        }
        Allocator::Free(blocks[i]);
    }
    return sound;
}

// One block allocated and freed at once, over and over.
template <class Allocator>
void AllocateFreeLoop(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = Allocator::Allocate(size);
        benchmark::DoNotOptimize(p);
        Allocator::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// A burst of live blocks, as a task queue holds, then all freed.
template <class Allocator>
void BatchLoop(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = Allocator::Allocate(size);
        }
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks) {
            Allocator::Free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace kqbench
