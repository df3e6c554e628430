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

// The group every name reaches through our index: what the peers must
// answer too before they are timed.
const std::vector<std::string>& OurGroups() {
    static const std::vector<std::string> groups = [] {
        std::vector<std::string> out;
        for (const SName& name : Names()) {
            out.push_back(Manager().FindGroupName(name.source.c_str(), name.material.c_str()));
        }
        return out;
    }();
    return groups;
}

// The first group of the index whose two patterns both match, empty when none.
template <class Entry, class Search>
const std::string* FirstMatch(const std::vector<Entry>& index, const SName& name, Search search) {
    for (const Entry& entry : index) {
        if (search(name.source, entry.source) && search(name.material, entry.material)) {
            return &entry.name;
        }
    }
    return nullptr;
}

// False, with the benchmark skipped, when the peer's index answers any name
// differently from ours.
template <class Entry, class Search>
bool AgreesWithOurs(benchmark::State& state, const std::vector<Entry>& index,
                    const std::vector<SName>& names, Search search) {
    const std::vector<std::string>& ours = OurGroups();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string* theirs = FirstMatch(index, names[i], search);
        if ((theirs != nullptr ? *theirs : std::string()) != ours[i]) {
            state.SkipWithError(
                ("the peer matches " + names[i].source + " to another group").c_str());
            return false;
        }
    }
    return true;
}

// Times a peer's index over every name, once it answers as ours does.
template <class Entry, class Search>
void TimePeer(benchmark::State& state, const std::vector<Entry>& index,
              const std::vector<SName>& names, Search search) {
    if (!AgreesWithOurs(state, index, names, search)) {
        return;
    }
    for (auto _ : state) {
        size_t matched = 0;
        for (const SName& name : names) {
            if (const std::string* group = FirstMatch(index, name, search)) {
                matched += group->size();
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_GroupIndexSimpleRegex(benchmark::State& state) {
    CMaterialParamsManager& manager = Manager();
    const std::vector<SName> names = Names();
    if (manager.GroupIndex().size() != kGroups) {
        state.SkipWithError("the index lacks groups");
        return;
    }
    // Every name reaches a group: a matcher that found nothing would be
    // timed on an easier walk than the peers'.
    for (const std::string& group : OurGroups()) {
        if (group.empty()) {
            state.SkipWithError("a name matched no group");
            return;
        }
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
    const auto search = [](const std::string& text, const std::regex& pattern) {
        return std::regex_search(text, pattern);
    };
    TimePeer(state, index, names, search);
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
    const auto search = [](const std::string& text, const std::unique_ptr<RE2>& pattern) {
        return RE2::PartialMatch(text, *pattern);
    };
    TimePeer(state, index, names, search);
}
BENCHMARK(BM_GroupIndexRe2);

}  // namespace

BENCHMARK_MAIN();
