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

// The sizes of the mixed patterns: 64 to 256 bytes in steps of 8, in an order
// that does not repeat within a page, as the task system's functors, queue
// nodes and records arrive mixed.
inline size_t MixedSize(uint32_t i) {
    return 64 + 8 * ((i * 7u) % 25u);
}

// A burst of mixed-size blocks larger than one page holds, freed in the order
// they were made: most pages are left by their thread before their blocks go.
constexpr int kMixedBatch = 256;

template <class Allocator>
void MixedBatchLoop(benchmark::State& state) {
    void* blocks[kMixedBatch];
    for (auto _ : state) {
        for (int i = 0; i < kMixedBatch; ++i) {
            blocks[i] = Allocator::Allocate(MixedSize(static_cast<uint32_t>(i)));
        }
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks) {
            Allocator::Free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMixedBatch);
}

// A steady load: a ring of live mixed-size blocks where each step frees the
// oldest and makes a new one, so no page is ever wholly free while its thread
// is on it and every page goes round the pool.
constexpr int kSteadyLive = 512;

template <class Allocator>
void SteadyLoop(benchmark::State& state) {
    void* ring[kSteadyLive];
    uint32_t n = 0;
    for (void*& p : ring) {
        p = Allocator::Allocate(MixedSize(n++));
    }
    uint32_t oldest = 0;
    for (auto _ : state) {
        Allocator::Free(ring[oldest]);
        ring[oldest] = Allocator::Allocate(MixedSize(n++));
        benchmark::DoNotOptimize(ring[oldest]);
        oldest = oldest + 1 == kSteadyLive ? 0 : oldest + 1;
    }
    for (void* p : ring) {
        Allocator::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace kqbench
