// Deaths and births of particle records with many records live: the
// particle library's record pool beside Boost's object pool, which a user
// would otherwise pick (its frees keep the free list ordered, so one walks
// it). Both must hand out the same number of distinct records holding the
// defaults, and take them back in the same shuffled order, before either is
// timed. Counters give nanoseconds per death and birth.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/pool/object_pool.hpp>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "vertix/particles/particle_record_pool.h"

using namespace vertix::particles;

namespace {

// A quarter of the live records die and are born again each round, in an
// order fixed by the seed.
std::vector<size_t> deathOrder(size_t live) {
    std::vector<size_t> order(live);
    for (size_t i = 0; i < live; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    order.resize(live / 4);
    return order;
}

bool holdsDefaults(const SParticle* p) {
    static const SParticle kDefaults{};
    return std::memcmp(p, &kDefaults, sizeof(SParticle)) == 0;
}

template <typename Pool>
bool round(Pool& pool, std::vector<SParticle*>& records, const std::vector<size_t>& order) {
    for (size_t i : order) {
        pool.destroy(records[i]);
    }
    bool ok = true;
    for (size_t i : order) {
        records[i] = pool.construct();
        ok = ok && records[i] != nullptr;
    }
    return ok;
}

template <typename Pool>
bool checked(size_t live) {
    Pool pool{32};
    std::vector<SParticle*> records(live);
    for (SParticle*& p : records) {
        p = pool.construct();
        p->age = 5.0f;
    }
    if (!round(pool, records, deathOrder(live))) {
        return false;
    }
    const std::set<SParticle*> distinct(records.begin(), records.end());
    size_t fresh = 0;
    for (SParticle* p : records) {
        fresh += holdsDefaults(p) ? 1 : 0;
    }
    return distinct.size() == live && fresh == deathOrder(live).size();
}

template <typename Pool>
void churn(benchmark::State& state) {
    const size_t live = static_cast<size_t>(state.range(0));
    if (!checked<CParticleRecordPool>(live) || !checked<boost::object_pool<SParticle>>(live)) {
        state.SkipWithError("the pools hand out records differently");
        return;
    }
    Pool pool{32};
    std::vector<SParticle*> records(live);
    for (SParticle*& p : records)
        p = pool.construct();
    const std::vector<size_t> order = deathOrder(live);
    for (auto _ : state) {
        benchmark::DoNotOptimize(round(pool, records, order));
    }
    state.counters["ns_per_death_and_birth"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * order.size() / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParticleRecordPoolChurn(benchmark::State& state) {
    churn<CParticleRecordPool>(state);
}
BENCHMARK(BM_ParticleRecordPoolChurn)->Arg(1000)->Arg(20000);

void BM_PeerBoostObjectPoolChurn(benchmark::State& state) {
    churn<boost::object_pool<SParticle>>(state);
}
BENCHMARK(BM_PeerBoostObjectPoolChurn)->Arg(1000)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
