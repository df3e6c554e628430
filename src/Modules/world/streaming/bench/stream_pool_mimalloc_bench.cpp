// mimalloc on the block pool's record churn (block_churn.h): its own program,
// since linking mimalloc replaces malloc process-wide and would change the
// peers of the other pool benchmarks. It refuses to run when mi_malloc's
// blocks do not come from mimalloc's heap.
#include <benchmark/benchmark.h>
#include <mimalloc.h>

#include "block_churn.h"

namespace {

struct MimallocSide {
    void* Take() { return mi_malloc(kqbench::kChurnRecordBytes); }
    void GiveBack(void* p) { mi_free(p); }
};

void BM_MimallocChurn(benchmark::State& state) {
    void* probe = mi_malloc(kqbench::kChurnRecordBytes);
    const bool ours = mi_is_in_heap_region(probe);
    mi_free(probe);
    if (!ours) {
        state.SkipWithError("mi_malloc's block is not in mimalloc's heap");
        return;
    }
    kqbench::RunChurn<MimallocSide>(state);
}
BENCHMARK(BM_MimallocChurn);

}  // namespace

BENCHMARK_MAIN();
