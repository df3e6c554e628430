// The loops the allocator benchmarks share, so that the page allocator and
// its malloc peers run exactly the same code around the calls, and the check
// each side passes before it is timed: every block of a batch is writable,
// 8-byte aligned and overlaps no other.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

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

// The patterns of a general-purpose allocator's usual harness: sizes drawn at
// random from 64 to 256 bytes, blocks freed in an order unrelated to the one
// they were made in, so that a page's blocks go at scattered times and most
// frees land on a page other than the last one freed on. The draws are made
// before timing, the same for every allocator (each thread has its own).
struct ScatteredPlan {
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> order;
    explicit ScatteredPlan(size_t count, uint32_t seed) : sizes(count), order(count) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<uint32_t> size(64, 256);
        for (size_t i = 0; i < count; ++i) {
            sizes[i] = size(random);
            order[i] = static_cast<uint32_t>(i);
        }
        std::shuffle(order.begin(), order.end(), random);
    }
};

// A batch of scattered blocks, several pages' worth, all freed in a shuffled
// order.
constexpr int kScatteredBatch = 1024;

template <class Allocator>
void ScatteredBatchLoop(benchmark::State& state) {
    const ScatteredPlan plan(kScatteredBatch, 7u + static_cast<uint32_t>(state.thread_index()));
    std::vector<void*> blocks(kScatteredBatch);
    for (auto _ : state) {
        for (int i = 0; i < kScatteredBatch; ++i) {
            blocks[static_cast<size_t>(i)] = Allocator::Allocate(plan.sizes[static_cast<size_t>(i)]);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (uint32_t i : plan.order) {
            Allocator::Free(blocks[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kScatteredBatch);
}

// A steady load over a large live set: each step frees a block picked at
// random and makes a new one of a random size in its place.
constexpr int kScatteredLive = 4096;

template <class Allocator>
void ScatteredSteadyLoop(benchmark::State& state) {
    constexpr size_t kSteps = 1 << 16;
    const ScatteredPlan plan(kSteps, 11u + static_cast<uint32_t>(state.thread_index()));
    std::vector<void*> live(kScatteredLive);
    for (size_t i = 0; i < live.size(); ++i) {
        live[i] = Allocator::Allocate(plan.sizes[i]);
    }
    size_t step = 0;
    for (auto _ : state) {
        const size_t victim = plan.order[step] % kScatteredLive;
        Allocator::Free(live[victim]);
        live[victim] = Allocator::Allocate(plan.sizes[step]);
        benchmark::DoNotOptimize(live[victim]);
        step = (step + 1) & (kSteps - 1);
    }
    for (void* p : live) {
        Allocator::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace kqbench
