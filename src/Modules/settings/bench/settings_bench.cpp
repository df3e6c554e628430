// Settings lookups by (table, group, key) beside a std::unordered_map keyed by
// the joined text holding the same values. Both sides look up the same keys
// in the same order; the settings side passes names hashed once, as its
// callers do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "param_group_set.h"
#include "settings_manager.h"
#include "vertix/io/memory_read_file.h"

namespace {

// The three counts make 17 * 20 * 40 = 13,600 values. kTables also indexes
// CSettingsManager::kGameTables, so it must not exceed that array's length.
constexpr int kTables = 17;
constexpr int kGroups = 20;
constexpr int kKeys = 40;

// One lookup in both forms: separate names for the settings, joined text for the map. Both are
// prepared in advance, so neither side is timed while hashing the table and key names into
// FixedString128 or joining strings.
struct Lookup {
    FixedString128 table;
    std::string group;
    FixedString128 key;
    std::string joined;
};

// The constructor writes each table as XML and parses it into the manager, filling the map with
// the same numbers on the way. It then draws the list of lookups that both sides follow.
struct Fixture {
    CSettingsManager manager;
    std::unordered_map<std::string, int32_t> peer;
    std::vector<Lookup> lookups;

    Fixture() {
        std::vector<std::string> texts;
        for (int t = 0; t < kTables; ++t) {
            const char* tableName = CSettingsManager::kGameTables[t];
            std::string text = "<attributes>";
            char line[128];
            for (int g = 0; g < kGroups; ++g) {
                std::snprintf(line, sizeof(line), "<group name=\"group%d\">", g);
                text += line;
                for (int k = 0; k < kKeys; ++k) {
                    // Each place gets its own number: table 3, group 12, key 7 holds 31207. Groups
                    // and keys stay below 100, so no two places share a value, and reading the
                    // wrong one shows up in the sum.
                    std::snprintf(line, sizeof(line), "<int name=\"Key_%d\" value=\"%d\"/>", k,
                                  t * 10000 + g * 100 + k);
                    text += line;
                    // The text has the form table/group12/Key_7 and must match the `joined` text
                    // built below character for character, or the map finds nothing.
                    peer[std::string(tableName) + "/group" + std::to_string(g) + "/Key_" +
                         std::to_string(k)] = t * 10000 + g * 100 + k;
                }
                text += "</group>";
            }
            text += "</attributes>";
            vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
                text.data(), static_cast<int64_t>(text.size()), tableName, false));
            // Tables filled in place of a file system: the parsing is the same.
            CParamGroupSet* set = new CParamGroupSet();
            set->LoadFromXml(file.get());
            InstallTable(tableName, set);
        }
        // A fixed pseudo-random walk over the keys.
        uint32_t state = 12345;
        for (int i = 0; i < 4096; ++i) {
            // Unsigned arithmetic wraps, and the fixed seed repeats the same walk on each run. The
            // first step gives state 87628868, hence table 5, group 17 and key 4, whose value is
            // 51704.
            state = state * 1664525u + 1013904223u;
            const int t = static_cast<int>((state >> 8) % kTables);
            const int g = static_cast<int>((state >> 16) % kGroups);
            const int k = static_cast<int>((state >> 4) % kKeys);
            const std::string group = "group" + std::to_string(g);
            const std::string key = "Key_" + std::to_string(k);
            lookups.push_back(
                {FixedString128(CSettingsManager::kGameTables[t]), group, FixedString128(key),
                 std::string(CSettingsManager::kGameTables[t]) + "/" + group + "/" + key});
        }
    }

    // Ownership of `set` passes to the manager here, so the caller must not delete it.
    void InstallTable(const char* name, CParamGroupSet* set) {
        manager.AdoptTable(name, std::unique_ptr<CParamGroupSet>(set));
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// One pass of every lookup, summing the values found, on each side.
int64_t settingsPass(Fixture& f) {
    int64_t sum = 0;
    for (const Lookup& l : f.lookups) {
        // The value starts at zero for each lookup, so a number found earlier cannot be counted
        // again.
        int32_t value = 0;
        f.manager.GetInt(l.group.c_str(), l.key, value, l.table);
        sum += value;
    }
    return sum;
}

int64_t mapPass(Fixture& f) {
    int64_t sum = 0;
    for (const Lookup& l : f.lookups) {
        auto found = f.peer.find(l.joined);
        sum += found != f.peer.end() ? found->second : 0;
    }
    return sum;
}

// Both sides must find the same values (and some) before either is timed.
bool lookUpTheSame(Fixture& f) {
    const int64_t sum = mapPass(f);
    // A sum of zero is refused because two sides that both found nothing would agree as well.
    return sum != 0 && settingsPass(f) == sum;
}

void BM_SettingsLookup(benchmark::State& state) {
    Fixture& f = Shared();
    if (!lookUpTheSame(f)) {
        state.SkipWithError("the settings and the map find different values");
        return;
    }
    // The sum runs on over all iterations. One pass of 4,096 values, each at most 161,939, can add
    // up to about 663 million, so 32 bits could overflow by the fourth pass.
    int64_t sum = 0;
    for (auto _ : state) {
        for (const Lookup& l : f.lookups) {
            int32_t value = 0;
            f.manager.GetInt(l.group.c_str(), l.key, value, l.table);
            sum += value;
        }
    }
    // Using the sum after the loop keeps the compiler from removing the lookups.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.lookups.size()));
}
BENCHMARK(BM_SettingsLookup);

void BM_UnorderedMapStringLookup(benchmark::State& state) {
    Fixture& f = Shared();
    if (!lookUpTheSame(f)) {
        state.SkipWithError("the settings and the map find different values");
        return;
    }
    int64_t sum = 0;
    for (auto _ : state) {
        for (const Lookup& l : f.lookups) {
            auto found = f.peer.find(l.joined);
            // A missing key adds 0 instead of reading through the end iterator.
            sum += found != f.peer.end() ? found->second : 0;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.lookups.size()));
}
BENCHMARK(BM_UnorderedMapStringLookup);

}  // namespace

BENCHMARK_MAIN();
