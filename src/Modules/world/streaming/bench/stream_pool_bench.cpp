// The streaming pools beside what a user would reach for instead.
//
// Range pool: a recorded allocate/free trace of a camera flying over a city
// of 24 batches (objects of 10 to 250 vertices of 32 bytes streaming in and
// out as cells enter and leave the view) is replayed on the range pool and on
// Boost.Interprocess's rbtree_best_fit over a buffer of the same size. Before
// timing, both replays must place every allocation and keep every live
// object's bytes intact. Besides time, each reports its footprint at the end
// of the trace: bytes the allocator holds (pages touched, or segment bytes
// not free) per live byte.
//
// Block pool: a churn of fixed 48-byte records (take 4096, give back every
// other one, take 2048 again, give back all) on the block pool and on
// std::pmr::unsynchronized_pool_resource; mimalloc's figure for the same
// churn comes from its own program (stream_pool_mimalloc_bench.cpp), since
// linking mimalloc replaces malloc process-wide.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <random>
#include <vector>

#include <boost/interprocess/managed_external_buffer.hpp>
#include <boost/interprocess/mem_algo/rbtree_best_fit.hpp>
#include <boost/interprocess/sync/mutex_family.hpp>

#include "block_churn.h"
#include "streaming/block_pool.h"
#include "streaming/range_pool.h"

namespace {

namespace bip = boost::interprocess;

constexpr uint32_t kPageSize = 1024;
constexpr uint32_t kPageCount = 24 * 1024;  // 24 MiB, as the demo's vertex pool
constexpr uint32_t kStride = 32;
constexpr uint32_t kBatches = 24;

struct TraceStep {
    bool allocate = false;
    uint32_t object = 0;
    uint32_t batch = 0;
    uint32_t bytes = 0;
};

// The fly-over: 64 × 64 cells of 12 objects each; the camera moves along a
// diagonal and keeps the cells within 4 of it resident, so each step frees
// the objects of the cells left behind and allocates those of the cells
// ahead, in the order a streamer issues them.
struct Trace {
    std::vector<TraceStep> steps;
    std::vector<uint32_t> objectBytes;
    uint32_t objectCount = 0;
    uint32_t maxObjectBytes = 0;

    Trace() {
        constexpr int kCells = 64;
        constexpr int kPerCell = 12;
        constexpr int kRadius = 4;
        std::mt19937 random(40);
        std::uniform_int_distribution<uint32_t> vertices(10, 250);
        std::uniform_int_distribution<uint32_t> batch(0, kBatches - 1);
        std::vector<uint32_t> bytes(kCells * kCells * kPerCell);
        std::vector<uint32_t> batches(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = vertices(random) * kStride;
            batches[i] = batch(random);
            maxObjectBytes = std::max(maxObjectBytes, bytes[i]);
        }
        objectCount = static_cast<uint32_t>(bytes.size());
        objectBytes = bytes;
        std::vector<uint8_t> resident(kCells * kCells, 0);
        for (int step = 0; step < kCells; ++step) {
            const int cx = step;
            const int cy = (step * 3 / 4) % kCells;
            for (int pass = 0; pass < 2; ++pass) {
                for (int y = 0; y < kCells; ++y) {
                    for (int x = 0; x < kCells; ++x) {
                        const bool near =
                            std::abs(x - cx) <= kRadius && std::abs(y - cy) <= kRadius;
                        const int cell = y * kCells + x;
                        // Frees first, then allocations, as a streaming pass does.
                        if (pass == 0 && resident[cell] && !near) {
                            resident[cell] = 0;
                            for (int k = 0; k < kPerCell; ++k) {
                                steps.push_back({false, uint32_t(cell * kPerCell + k), 0, 0});
                            }
                        } else if (pass == 1 && !resident[cell] && near) {
                            resident[cell] = 1;
                            for (int k = 0; k < kPerCell; ++k) {
                                const uint32_t o = uint32_t(cell * kPerCell + k);
                                steps.push_back({true, o, batches[o], bytes[o]});
                            }
                        }
                    }
                }
            }
        }
    }
};

const Trace& TheTrace() {
    static const Trace trace;
    return trace;
}

// The bytes object o is filled with, so that a replay can check them.
void FillObject(uint8_t* out, uint32_t bytes, uint32_t object) {
    for (uint32_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(object * 31u + i);
    }
}

struct ReplayResult {
    bool placedAll = true;
    bool bytesIntact = true;
    uint64_t liveBytes = 0;
    uint64_t heldBytes = 0;
};

// ---- the range pool

class RangePoolSide {
public:
    RangePoolSide() : host_(new uint8_t[uint64_t(kPageSize) * kPageCount]) {}

    ReplayResult Replay(bool check) {
        const Trace& trace = TheTrace();
        CRangePool pool(host_.get(), kPageSize, kPageCount, CRangePool::Kind::Vertex, 7);
        std::vector<uint32_t> regions(kBatches);
        for (uint32_t& region : regions) {
            region = pool.AllocateRegion(kStride, false);
        }
        std::vector<RangePiece*> ranges(trace.objectCount, nullptr);
        std::vector<uint8_t> source(trace.maxObjectBytes);
        ReplayResult result;
        for (const TraceStep& step : trace.steps) {
            if (step.allocate) {
                FillObject(source.data(), step.bytes, step.object);
                ranges[step.object] =
                    pool.AllocateRange(regions[step.batch], step.bytes, source.data());
                result.placedAll &= ranges[step.object] != nullptr;
                result.liveBytes += step.bytes;
            } else if (ranges[step.object] != nullptr) {
                pool.FreeRange(ranges[step.object], true);
                ranges[step.object] = nullptr;
            }
            if (!step.allocate) {
                result.liveBytes -= BytesOf(step.object);
            }
        }
        result.heldBytes = uint64_t(pool.CountUsedPages(0, kPageCount)) * kPageSize;
        if (check) {
            for (uint32_t o = 0; o < trace.objectCount; ++o) {
                if (ranges[o] != nullptr) {
                    result.bytesIntact &= Intact(ranges[o], o);
                }
            }
        }
        for (RangePiece*& range : ranges) {
            if (range != nullptr) {
                pool.FreeRange(range, true);
            }
        }
        return result;
    }

private:
    static uint32_t BytesOf(uint32_t object) { return TheTrace().objectBytes[object]; }
    bool Intact(const RangePiece* piece, uint32_t object) const {
        std::vector<uint8_t> got;
        for (; piece != nullptr; piece = piece->next) {
            const uint8_t* data = host_.get() + piece->DataOffset();
            got.insert(got.end(), data, data + piece->DataBytes());
        }
        std::vector<uint8_t> want(got.size());
        FillObject(want.data(), static_cast<uint32_t>(want.size()), object);
        return got == want && got.size() == BytesOf(object);
    }

    std::unique_ptr<uint8_t[]> host_;
};

// ---- Boost.Interprocess rbtree_best_fit over the same bytes

using BestFit = bip::rbtree_best_fit<bip::null_mutex_family>;
using BestFitBuffer = bip::basic_managed_external_buffer<char, BestFit, bip::iset_index>;

class BestFitSide {
public:
    BestFitSide() : bytes_(uint64_t(kPageSize) * kPageCount) {}

    ReplayResult Replay(bool check) {
        const Trace& trace = TheTrace();
        BestFitBuffer segment(bip::create_only, bytes_.data(), bytes_.size());
        std::vector<uint8_t*> blocks(trace.objectCount, nullptr);
        ReplayResult result;
        for (const TraceStep& step : trace.steps) {
            if (step.allocate) {
                auto* p = static_cast<uint8_t*>(segment.allocate(step.bytes, std::nothrow));
                result.placedAll &= p != nullptr;
                if (p != nullptr) {
                    FillObject(p, step.bytes, step.object);
                }
                blocks[step.object] = p;
                result.liveBytes += step.bytes;
            } else {
                if (blocks[step.object] != nullptr) {
                    segment.deallocate(blocks[step.object]);
                    blocks[step.object] = nullptr;
                }
                result.liveBytes -= trace.objectBytes[step.object];
            }
        }
        result.heldBytes = segment.get_size() - segment.get_free_memory();
        for (uint32_t o = 0; o < trace.objectCount; ++o) {
            if (blocks[o] == nullptr) {
                continue;
            }
            if (check) {
                const uint32_t size = trace.objectBytes[o];
                std::vector<uint8_t> want(size);
                FillObject(want.data(), size, o);
                result.bytesIntact &= std::memcmp(want.data(), blocks[o], size) == 0;
            }
            segment.deallocate(blocks[o]);
        }
        return result;
    }

private:
    std::vector<char> bytes_;
};

template <class Side>
void ReplayTrace(benchmark::State& state) {
    Side side;
    const ReplayResult checked = side.Replay(true);
    if (!checked.placedAll || !checked.bytesIntact) {
        state.SkipWithError("the replay did not place every object or lost bytes");
        return;
    }
    for (auto _ : state) {
        ReplayResult r = side.Replay(false);
        benchmark::DoNotOptimize(r);
    }
    state.counters["held_per_live_byte"] =
        double(checked.heldBytes) / double(std::max<uint64_t>(checked.liveBytes, 1));
    state.counters["steps"] = double(TheTrace().steps.size());
}

void BM_RangePoolReplaysTrace(benchmark::State& state) {
    ReplayTrace<RangePoolSide>(state);
}
BENCHMARK(BM_RangePoolReplaysTrace)->Unit(benchmark::kMillisecond);

void BM_RbtreeBestFitReplaysTrace(benchmark::State& state) {
    ReplayTrace<BestFitSide>(state);
}
BENCHMARK(BM_RbtreeBestFitReplaysTrace)->Unit(benchmark::kMillisecond);

// ---- fixed-size records

struct BlockPoolSide {
    CBlockPool pool{kqbench::kChurnRecordBytes, CBlockPool::SOptions{}};
    void* Take() { return pool.Take(); }
    void GiveBack(void* p) { pool.GiveBack(p); }
};

struct PmrPoolSide {
    std::pmr::unsynchronized_pool_resource pool;
    void* Take() { return pool.allocate(kqbench::kChurnRecordBytes, 8); }
    void GiveBack(void* p) { pool.deallocate(p, kqbench::kChurnRecordBytes, 8); }
};

void BM_BlockPoolChurn(benchmark::State& state) {
    kqbench::RunChurn<BlockPoolSide>(state);
}
BENCHMARK(BM_BlockPoolChurn);

void BM_PmrPoolChurn(benchmark::State& state) {
    kqbench::RunChurn<PmrPoolSide>(state);
}
BENCHMARK(BM_PmrPoolChurn);

}  // namespace
