// Interning a million generated names as FixedString beside the choice a user
// would make instead: XXH3 64-bit hashes as keys of a std::unordered_map that
// keeps the text. Both sides intern the same names in the same order; a
// checking pass inserts (and must give every text back) and the timed passes
// find. The collision counters give the
// number of names whose 64-bit value another name already had.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <xxhash.h>

#include "fixed_string.h"

namespace {

constexpr int kNames = 1000000;

// Names shaped like the game's: prefixes, numbered objects, node paths.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        static const char* const kPrefixes[] = {"Object_", "npc_car_", "dummy_stand_zone_",
                                                "Quest_",  "fx_",      "Bone_Spine"};
        std::vector<std::string> out;
        out.reserve(kNames);
        char text[64];
        for (int i = 0; i < kNames; ++i) {
            std::snprintf(text, sizeof text, "%s%07d_%c", kPrefixes[i % 6], i, 'a' + i % 26);
            out.emplace_back(text);
        }
        return out;
    }();
    return names;
}

// Before timing, both pools must give every name's text back from its value,
// except for names whose value another name already took (the pool keeps the
// first text): those are counted as collisions on both sides alike.
template <class Intern>
bool PoolGivesTextsBack(Intern intern, int64_t collisions) {
    int64_t strangers = 0;
    for (const std::string& name : Names()) {
        strangers += intern(name) == name ? 0 : 1;
    }
    return strangers == collisions;
}

template <class Hash>
int64_t Collisions(Hash hash) {
    std::unordered_set<uint64_t> seen;
    seen.reserve(kNames);
    int64_t collisions = 0;
    for (const std::string& name : Names()) {
        collisions += seen.insert(hash(name)).second ? 0 : 1;
    }
    return collisions;
}

void BM_FixedStringIntern1M(benchmark::State& state) {
    const auto& names = Names();
    const int64_t collisions =
        Collisions([](const std::string& n) { return FixedString::Hash(n.c_str()); });
    if (!PoolGivesTextsBack([](const std::string& n) { return FixedString(n).c_str(); },
                            collisions)) {
        state.SkipWithError("the name pool does not give the interned texts back");
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(FixedString(name.c_str()).Value());
        }
    }
    state.counters["collisions"] = static_cast<double>(collisions);
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_FixedStringIntern1M)->Unit(benchmark::kMillisecond);

void BM_Xxh3MapIntern1M(benchmark::State& state) {
    const auto& names = Names();
    const int64_t collisions =
        Collisions([](const std::string& n) { return XXH3_64bits(n.data(), n.size()); });
    std::unordered_map<uint64_t, std::string> pool;
    const auto intern = [&pool](const std::string& n) {
        return pool.try_emplace(XXH3_64bits(n.data(), n.size()), n).first->second;
    };
    if (!PoolGivesTextsBack(intern, collisions)) {
        state.SkipWithError("the XXH3 map does not give the interned texts back");
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : names) {
            const uint64_t value = XXH3_64bits(name.data(), name.size());
            pool.try_emplace(value, name);
            benchmark::DoNotOptimize(value);
        }
    }
    state.counters["collisions"] = static_cast<double>(collisions);
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Xxh3MapIntern1M)->Unit(benchmark::kMillisecond);

// The hashes alone, without the pools.
void BM_FixedStringHash1M(benchmark::State& state) {
    const auto& names = Names();
    for (auto _ : state) {
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(FixedString::Hash(name.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_FixedStringHash1M)->Unit(benchmark::kMillisecond);

void BM_Xxh3Hash1M(benchmark::State& state) {
    const auto& names = Names();
    for (auto _ : state) {
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(XXH3_64bits(name.data(), name.size()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Xxh3Hash1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
