// The fixed-size record churn both pool programs time: take 4096 records,
// give back every other one, take 2048 again, give back all. Before timing,
// a side must hand out distinct, 8-aligned blocks that keep what is written
// into them.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kqbench {

inline constexpr uint32_t kChurnRecordBytes = 48;
inline constexpr uint32_t kChurnRecords = 4096;

// Returns with all 4096 records still held in `blocks`; the caller must give them back before the
// next call, which overwrites the pointers.
template <class Side>
void Churn(Side& side, std::vector<void*>& blocks) {
    blocks.resize(kChurnRecords);
    for (void*& b : blocks) {
        b = side.Take();
    }
    for (uint32_t i = 0; i < kChurnRecords; i += 2) {
        side.GiveBack(blocks[i]);
    }
    // Refills just the even slots emptied above, so `blocks` has no stale pointer left.
    for (uint32_t i = 0; i < kChurnRecords; i += 2) {
        blocks[i] = side.Take();
    }
}

template <class Side>
bool ChurnIsSound(Side& side) {
    std::vector<void*> blocks;
    Churn(side, blocks);
    bool ok = true;
    for (uint32_t i = 0; i < kChurnRecords; ++i) {
        ok &= blocks[i] != nullptr && reinterpret_cast<uintptr_t>(blocks[i]) % 8 == 0;
        if (blocks[i] != nullptr) {
            std::memset(blocks[i], static_cast<int>(i & 0xFF), kChurnRecordBytes);
        }
    }
    // Reads back only after every record is written, so a later write that spilled into an earlier
    // record shows. A null block has already cleared `ok`, which keeps this loop from
    // dereferencing it.
    for (uint32_t i = 0; ok && i < kChurnRecords; ++i) {
        const auto* p = static_cast<const uint8_t*>(blocks[i]);
        ok &= std::all_of(p, p + kChurnRecordBytes, [i](uint8_t v) { return v == (i & 0xFF); });
    }
    // The fill byte repeats every 256 records, so records 0 and 256 sharing one block would pass
    // the read-back; equal neighbours after sorting reveal it.
    std::vector<void*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    ok &= std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    for (void* b : blocks) {
        if (b != nullptr) {
            side.GiveBack(b);
        }
    }
    return ok;
}

template <class Side>
void RunChurn(benchmark::State& state) {
    Side side;
    if (!ChurnIsSound(side)) {
        state.SkipWithError("the pool's blocks overlap, are misaligned or lose their bytes");
        return;
    }
    // Declared outside the loop so that only the first iteration pays for the vector's allocation.
    std::vector<void*> blocks;
    for (auto _ : state) {
        Churn(side, blocks);
        for (void* b : blocks) {
            side.GiveBack(b);
        }
        benchmark::ClobberMemory();
    }
    // Counts takes only: 4096 + 2048 = 6144 per iteration, matched by as many give-backs.
    state.SetItemsProcessed(int64_t(state.iterations()) * (kChurnRecords + kChurnRecords / 2));
}

}  // namespace kqbench
