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

// The content a pattern writes into the block it makes at `step`: every byte
// is set, so a block that overlaps another or is handed out twice while live
// changes what is read back.
inline unsigned char StampByte(uint64_t step, size_t at) {
    return static_cast<unsigned char>((step * 131u + at * 7u) ^ (step >> 8));
}

inline void Stamp(unsigned char* block, size_t size, uint64_t step) {
    for (size_t at = 0; at < size; ++at) {
        block[at] = StampByte(step, at);
    }
}

// Folds a block's bytes, and its size, into a running checksum.
inline uint64_t Fold(uint64_t sum, const unsigned char* block, size_t size) {
    sum = (sum ^ size) * 0x100000001b3ull;
    for (size_t at = 0; at < size; ++at) {
        sum = (sum ^ block[at]) * 0x100000001b3ull;
    }
    return sum;
}

// A pattern's replacement steps, checked before timing: `live` slots are
// filled, then each step frees the block in slot `slotOf(step)` and makes
// one of `sizeOf(step)` bytes in its place, writing it whole; the checksum
// folds every block as it is read back before its free. The same sizes in
// the same order give every allocator the same checksum, which `Expected`
// computes with no allocator at all: a pair whose checksums match made the
// same blocks and kept each intact until it was freed.
template <class Allocator, class SlotOf, class SizeOf>
uint64_t ReplaceChecksum(size_t live, size_t steps, SlotOf slotOf, SizeOf sizeOf) {
    std::vector<unsigned char*> slots(live);
    std::vector<size_t> sizes(live);
    uint64_t sum = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < live; ++i) {
        sizes[i] = sizeOf(i);
        slots[i] = static_cast<unsigned char*>(Allocator::Allocate(sizes[i]));
        Stamp(slots[i], sizes[i], i);
    }
    for (size_t step = live; step < live + steps; ++step) {
        const size_t slot = slotOf(step);
        sum = Fold(sum, slots[slot], sizes[slot]);
        Allocator::Free(slots[slot]);
        sizes[slot] = sizeOf(step);
        slots[slot] = static_cast<unsigned char*>(Allocator::Allocate(sizes[slot]));
        Stamp(slots[slot], sizes[slot], step);
    }
    for (size_t i = 0; i < live; ++i) {
        sum = Fold(sum, slots[i], sizes[i]);
        Allocator::Free(slots[i]);
    }
    return sum;
}

// The checksum of the same steps over plain vectors, one per block.
template <class SlotOf, class SizeOf>
uint64_t ExpectedChecksum(size_t live, size_t steps, SlotOf slotOf, SizeOf sizeOf) {
    std::vector<std::vector<unsigned char>> slots(live);
    uint64_t sum = 0xcbf29ce484222325ull;
    auto make = [&](size_t slot, size_t step) {
        slots[slot].resize(sizeOf(step));
        Stamp(slots[slot].data(), slots[slot].size(), step);
    };
    for (size_t i = 0; i < live; ++i) {
        make(i, i);
    }
    for (size_t step = live; step < live + steps; ++step) {
        const size_t slot = slotOf(step);
        sum = Fold(sum, slots[slot].data(), slots[slot].size());
        make(slot, step);
    }
    for (size_t i = 0; i < live; ++i) {
        sum = Fold(sum, slots[i].data(), slots[i].size());
    }
    return sum;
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

// The steady ring's steps, checksummed against the plain model.
template <class Allocator>
bool SteadyIsEqual() {
    auto slotOf = [](size_t step) { return step % kSteadyLive; };
    auto sizeOf = [](size_t step) { return MixedSize(static_cast<uint32_t>(step)); };
    constexpr size_t kSteps = 8 * kSteadyLive;
    return ReplaceChecksum<Allocator>(kSteadyLive, kSteps, slotOf, sizeOf) ==
           ExpectedChecksum(kSteadyLive, kSteps, slotOf, sizeOf);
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

// Each thread draws its own plan, the same for every allocator.
inline uint32_t ScatteredBatchSeed(int thread) {
    return 7u + static_cast<uint32_t>(thread);
}
inline uint32_t ScatteredSteadySeed(int thread) {
    return 11u + static_cast<uint32_t>(thread);
}

template <class Allocator>
void ScatteredBatchLoop(benchmark::State& state) {
    const ScatteredPlan plan(kScatteredBatch, ScatteredBatchSeed(state.thread_index()));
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
constexpr size_t kScatteredSteps = size_t{1} << 16;

// The scattered steady load's steps for the thread with this seed, once
// through its plan, checksummed against the plain model.
template <class Allocator>
bool ScatteredSteadyIsEqual(uint32_t seed) {
    const ScatteredPlan plan(kScatteredSteps, seed);
    constexpr size_t kLive = kScatteredLive;
    auto slotOf = [&](size_t step) { return plan.order[step - kLive] % kLive; };
    auto sizeOf = [&](size_t step) {
        return static_cast<size_t>(plan.sizes[step < kLive ? step : step - kLive]);
    };
    return ReplaceChecksum<Allocator>(kLive, kScatteredSteps, slotOf, sizeOf) ==
           ExpectedChecksum(kLive, kScatteredSteps, slotOf, sizeOf);
}

// A scattered batch with the thread's seed, made whole and freed in its
// shuffled order, checksummed against the sizes and contents it was given.
template <class Allocator>
bool ScatteredBatchIsEqual(uint32_t seed) {
    const ScatteredPlan plan(kScatteredBatch, seed);
    std::vector<unsigned char*> blocks(kScatteredBatch);
    uint64_t sum = 0xcbf29ce484222325ull;
    uint64_t expected = sum;
    std::vector<unsigned char> model;
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = static_cast<unsigned char*>(Allocator::Allocate(plan.sizes[i]));
        Stamp(blocks[i], plan.sizes[i], i);
    }
    for (uint32_t i : plan.order) {
        sum = Fold(sum, blocks[i], plan.sizes[i]);
        Allocator::Free(blocks[i]);
        model.resize(plan.sizes[i]);
        Stamp(model.data(), model.size(), i);
        expected = Fold(expected, model.data(), model.size());
    }
    return sum == expected;
}

template <class Allocator>
void ScatteredSteadyLoop(benchmark::State& state) {
    constexpr size_t kSteps = kScatteredSteps;
    const ScatteredPlan plan(kSteps, ScatteredSteadySeed(state.thread_index()));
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
