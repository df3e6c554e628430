// The material group index: 10 000 (scene file, renderer) names matched
// against 100 groups, each with a "bdae" and a "material" pattern, the first
// group (in name order) whose two patterns both match winning. Our index
// compiles the patterns with the game's own matcher; the peers hold the same
// patterns compiled by std::regex and RE2, searched in the same order.
#include <benchmark/benchmark.h>

#include <re2/re2.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "material_params_manager.h"
#include "vertix/io/memory_read_file.h"

namespace {

constexpr int kGroups = 100;
constexpr int kNames = 10000;

struct SPatterns {
    std::string bdae;
    std::string material;
};

// Group g feeds the scene files of district g and the renderers of family
// g % 10; most names reach a late group, as a game's many levels do.
std::vector<SPatterns> Patterns() {
    std::vector<SPatterns> patterns;
    char bdae[64];
    char material[64];
    for (int g = 0; g < kGroups; ++g) {
        std::snprintf(bdae, sizeof bdae, "^district%02d_[a-z]+\\.bdae$", g);
        std::snprintf(material, sizeof material, "Lit[A-Za-z]*_%d", g % 10);
        patterns.push_back({bdae, material});
    }
    return patterns;
}

struct SName {
    std::string source;
    std::string material;
};

std::vector<SName> Names() {
    std::vector<SName> names;
    char source[64];
    char material[64];
    const char* kinds[] = {"house", "tower", "road", "prop"};
    for (int i = 0; i < kNames; ++i) {
        std::snprintf(source, sizeof source, "district%02d_%s.bdae", (i * 37) % kGroups,
                      kinds[i % 4]);
        std::snprintf(material, sizeof material, "LitTextured_%d", (i * 37) % 10);
        names.push_back({source, material});
    }
    return names;
}

CMaterialParamsManager& Manager() {
    static CMaterialParamsManager* manager = [] {
        std::string text = "<attributes>";
        char group[32];
        int g = 0;
        for (const SPatterns& p : Patterns()) {
            std::snprintf(group, sizeof group, "G%03d", g++);
            text += std::string("<group name=\"") + group + "\"><string name=\"bdae\" value=\"" +
                    p.bdae + "\"/><string name=\"material\" value=\"" + p.material + "\"/></group>";
        }
        text += "</attributes>";
        auto* m = new CMaterialParamsManager();
        vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
            text.data(), static_cast<int64_t>(text.size()), "bench.xml", false));
        m->Init(nullptr, nullptr, {}, {}, nullptr, file.get(), nullptr);
        return m;
    }();
    return *manager;
}

void BM_GroupIndexSimpleRegex(benchmark::State& state) {
    CMaterialParamsManager& manager = Manager();
    const std::vector<SName> names = Names();
    if (manager.GroupIndex().size() != kGroups) {
        state.SkipWithError("the index lacks groups");
        return;
    }
    for (auto _ : state) {
        size_t matched = 0;
        for (const SName& name : names) {
            matched += manager.FindGroupName(name.source.c_str(), name.material.c_str()).size();
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_GroupIndexSimpleRegex);

// The same walk over std::regex patterns (search anywhere, "^" anchoring).
void BM_GroupIndexStdRegex(benchmark::State& state) {
    struct SEntry {
        std::string name;
        std::regex source;
        std::regex material;
    };
    std::vector<SEntry> index;
    char group[32];
    int g = 0;
    for (const SPatterns& p : Patterns()) {
        std::snprintf(group, sizeof group, "G%03d", g++);
        index.push_back({group, std::regex(p.bdae), std::regex(p.material)});
    }
    const std::vector<SName> names = Names();
    for (auto _ : state) {
        size_t matched = 0;
        for (const SName& name : names) {
            for (const SEntry& entry : index) {
                if (std::regex_search(name.source, entry.source) &&
                    std::regex_search(name.material, entry.material)) {
                    matched += entry.name.size();
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_GroupIndexStdRegex);

void BM_GroupIndexRe2(benchmark::State& state) {
    struct SEntry {
        std::string name;
        std::unique_ptr<RE2> source;
        std::unique_ptr<RE2> material;
    };
    std::vector<SEntry> index;
    char group[32];
    int g = 0;
    for (const SPatterns& p : Patterns()) {
        std::snprintf(group, sizeof group, "G%03d", g++);
        index.push_back({group, std::make_unique<RE2>(p.bdae), std::make_unique<RE2>(p.material)});
    }
    const std::vector<SName> names = Names();
    for (auto _ : state) {
        size_t matched = 0;
        for (const SName& name : names) {
            for (const SEntry& entry : index) {
                if (RE2::PartialMatch(name.source, *entry.source) &&
                    RE2::PartialMatch(name.material, *entry.material)) {
                    matched += entry.name.size();
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_GroupIndexRe2);

}  // namespace

BENCHMARK_MAIN();
