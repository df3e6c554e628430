// A hit whose hurt row stops the enemy's start effects takes the effect list
// apart again on every hit. Beside it, the same lists parsed once when the
// enemy is set up, which is what a user would write instead: 1M hits over
// the lists of three enemy types. Before timing, both roads must name the
// same effects, nodes and flags.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "enemy_effect_list.h"
#include "param_group_set.h"

namespace {

constexpr int64_t kHits = 1000000;

// Start-effect lists of the shape the enemy data holds.
const char* const kLists[] = {
    "sp-f-l-vfx_enemy_aura.bdae|Bip001_Spine;n-n-l-vfx_fire_hands.bdae|dummy_hand_l|"
    "dummy_hand_r",
    "n-f-l-vfx_electric_baton_strong.bdae|dummy_baton_vfx",
    "sp-n-n-vfx_spark.bdae;n-f-l-vfx_jetpack-trail.bdae|Bip001_Pelvis|dummy_back;"
    "sp-f-l-vfx_shield_glow.bdae|Shield",
};

// What applying one list touches: its effect files and nodes, kept as a
// checksum so that neither road can be optimised away.
struct PreparedEffect {
    bool special = false;
    bool follow = false;
    bool loop = false;
    std::vector<std::string> names;  // the effect file, then its nodes
};

uint64_t Touch(const PreparedEffect& effect) {
    uint64_t sum = (effect.special ? 1u : 0u) + (effect.follow ? 2u : 0u) +
                   (effect.loop ? 4u : 0u);
    for (const std::string& name : effect.names) {
        sum = sum * 31u + name.size() + static_cast<uint8_t>(name.back());
    }
    return sum;
}

std::vector<PreparedEffect> Prepare(const std::string& list) {
    std::vector<PreparedEffect> prepared;
    for (const EnemyEffectSpec& spec : ParseEnemyEffectList(list)) {
        PreparedEffect effect{spec.special, spec.follow, spec.loop,
                              SplitDroppingEmpty(spec.name, '|')};
        if (!effect.names.empty()) {
            prepared.push_back(std::move(effect));
        }
    }
    return prepared;
}

uint64_t ParsedPerHit(int64_t hits) {
    uint64_t sum = 0;
    for (int64_t hit = 0; hit < hits; ++hit) {
        for (const PreparedEffect& effect : Prepare(kLists[hit % 3])) {
            sum += Touch(effect);
        }
    }
    return sum;
}

uint64_t PreparsedAtLoad(int64_t hits) {
    const std::vector<PreparedEffect> lists[] = {Prepare(kLists[0]), Prepare(kLists[1]),
                                                 Prepare(kLists[2])};
    uint64_t sum = 0;
    for (int64_t hit = 0; hit < hits; ++hit) {
        for (const PreparedEffect& effect : lists[hit % 3]) {
            sum += Touch(effect);
        }
    }
    return sum;
}

void CheckBothRoadsAgree() {
    const uint64_t perHit = ParsedPerHit(3000);
    const uint64_t atLoad = PreparsedAtLoad(3000);
    if (perHit != atLoad || perHit == 0) {
        std::fprintf(stderr, "effect lists disagree: %llu per hit, %llu pre-parsed\n",
                     static_cast<unsigned long long>(perHit),
                     static_cast<unsigned long long>(atLoad));
        std::abort();
    }
}

void BM_EffectListParsedPerHit(benchmark::State& state) {
    CheckBothRoadsAgree();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParsedPerHit(kHits));
    }
    state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_EffectListParsedPerHit)->Unit(benchmark::kMillisecond);

void BM_EffectListPreparsedAtLoad(benchmark::State& state) {
    CheckBothRoadsAgree();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PreparsedAtLoad(kHits));
    }
    state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_EffectListPreparsedAtLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
