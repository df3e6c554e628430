// The hero reads its tuning by (table, group, key) on every use. Three ways to
// read the same 1,048,576 floats from the two hero tables ("MCSettings",
// "MCCombatSettings", 24 groups of 48 keys each): the settings manager's
// lookup with names hashed once (as the hero's callers pass them), a handle
// resolved once to the value's slot, and a std::unordered_map<std::string,
// float> keyed by the joined text. All three read the same keys in the same
// order and must sum to the same value before any is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "param_group_set.h"
#include "settings_manager.h"
#include "vertix/io/memory_read_file.h"

namespace {

constexpr int kHeroGroups = 24;
constexpr int kHeroKeys = 48;
constexpr int kWalk = 4096;
// The walk is read this often per pass: 1,048,576 reads.
constexpr int kWalkRepeats = 256;
const char* const kHeroTables[] = {"MCSettings", "MCCombatSettings"};

struct HeroRead {
    FixedString128 table;
    std::string group;
    FixedString128 key;
    std::string joined;
    // The handle: the value's slot, resolved once.
    const uint8_t* payload = nullptr;
};

struct HeroFixture {
    CSettingsManager manager;
    std::unordered_map<std::string, float> peer;
    std::vector<HeroRead> reads;

    HeroFixture() {
        for (const char* tableName : kHeroTables) {
            std::string text = "<attributes>";
            char line[160];
            for (int g = 0; g < kHeroGroups; ++g) {
                std::snprintf(line, sizeof(line), "<group name=\"Hero%d\">", g);
                text += line;
                for (int k = 0; k < kHeroKeys; ++k) {
                    const float value = static_cast<float>(g * kHeroKeys + k) * 0.25f + 1.0f;
                    std::snprintf(line, sizeof(line), "<float name=\"Tuning_%d\" value=\"%g\"/>",
                                  k, static_cast<double>(value));
                    text += line;
                    peer[std::string(tableName) + "/Hero" + std::to_string(g) + "/Tuning_" +
                         std::to_string(k)] = value;
                }
                text += "</group>";
            }
            text += "</attributes>";
            vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
                text.data(), static_cast<int64_t>(text.size()), tableName, false));
            auto set = std::make_unique<CParamGroupSet>();
            set->LoadFromXml(file.get());
            manager.AdoptTable(tableName, std::move(set));
        }
        uint32_t state = 777;
        for (int i = 0; i < kWalk; ++i) {
            state = state * 1664525u + 1013904223u;
            const char* tableName = kHeroTables[(state >> 28) & 1];
            const std::string group = "Hero" + std::to_string((state >> 16) % kHeroGroups);
            const std::string key = "Tuning_" + std::to_string((state >> 4) % kHeroKeys);
            HeroRead read{FixedString128(tableName), group, FixedString128(key),
                          std::string(tableName) + "/" + group + "/" + key};
            const CParamBlock* block = manager.FindBlock(group.c_str(), read.table);
            read.payload = block != nullptr ? block->FindPayload(read.key) : nullptr;
            reads.push_back(std::move(read));
        }
    }

    double LookupPass() const {
        double sum = 0.0;
        for (int r = 0; r < kWalkRepeats; ++r) {
            for (const HeroRead& read : reads) {
                float value = 0.0f;
                manager.GetFloat(read.group.c_str(), read.key, value, read.table);
                sum += value;
            }
        }
        return sum;
    }
    double HandlePass() const {
        double sum = 0.0;
        for (int r = 0; r < kWalkRepeats; ++r) {
            for (const HeroRead& read : reads) {
                float value = 0.0f;
                if (read.payload != nullptr) {
                    std::memcpy(&value, read.payload, sizeof value);
                }
                sum += value;
            }
        }
        return sum;
    }
    double MapPass() const {
        double sum = 0.0;
        for (int r = 0; r < kWalkRepeats; ++r) {
            for (const HeroRead& read : reads) {
                auto found = peer.find(read.joined);
                sum += found != peer.end() ? found->second : 0.0f;
            }
        }
        return sum;
    }
};

HeroFixture& HeroShared() {
    static HeroFixture fixture;
    return fixture;
}

bool HeroReadsAgree(const HeroFixture& f) {
    const double sum = f.MapPass();
    return sum > 0.0 && f.LookupPass() == sum && f.HandlePass() == sum;
}

template <double (HeroFixture::*Pass)() const>
void RunHeroPass(benchmark::State& state) {
    const HeroFixture& f = HeroShared();
    if (!HeroReadsAgree(f)) {
        state.SkipWithError("the three ways read different values");
        return;
    }
    double sum = 0.0;
    for (auto _ : state) {
        sum += (f.*Pass)();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWalk) * kWalkRepeats);
}

void BM_HeroSettingsLookup1M(benchmark::State& state) {
    RunHeroPass<&HeroFixture::LookupPass>(state);
}
BENCHMARK(BM_HeroSettingsLookup1M);

void BM_HeroSettingsHandle1M(benchmark::State& state) {
    RunHeroPass<&HeroFixture::HandlePass>(state);
}
BENCHMARK(BM_HeroSettingsHandle1M);

void BM_HeroSettingsUnorderedMap1M(benchmark::State& state) {
    RunHeroPass<&HeroFixture::MapPass>(state);
}
BENCHMARK(BM_HeroSettingsUnorderedMap1M);

}  // namespace
