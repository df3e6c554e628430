// Label look-up in a sound pack of 5,000 sounds beside std::unordered_map of
// the lower-cased labels (the table a game would keep itself): every label
// asked in mixed case, both answers checked equal first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "../fuzz/memory_files.h"
#include "sonmo/sound_pack.h"

namespace {

// Compares finding a sound's index by label in a SonmoSoundPackXML with the same search in a hash
// map. Tables builds both from one list of labels, along with the mixed-case queries, and Shared
// keeps that single instance for both benchmarks. Each benchmark first runs SameAnswers, which
// builds the tables outside the timed loop and stops the run if the two disagree.
constexpr int kLabels = 5000;

std::string LabelOf(int i) {
    // 7919 shares no factor with 100000, so the 5000 numbers are distinct, and they come in
    // scattered order: 1 gives 7919 and 13 gives 2947. The largest product, about 39.6 million,
    // fits an int.
    return "SFX_Weapon_" + std::to_string(i * 7919 % 100000) + "_Hit";
}

struct Tables {
    std::vector<std::string> queries;
    sonmo::SonmoSoundPackXML pack;
    std::unordered_map<std::string, int32_t> map;
    bool ok = false;

    Tables() {
        std::string xml = "<soundpack><sounds size=\"" + std::to_string(kLabels) + "\">";
        for (int i = 0; i < kLabels; ++i) {
            xml += "<sound label=\"" + LabelOf(i) + "\" format=\"ogg\"/>";
        }
        xml += "</sounds></soundpack>";
        // The pack loads through the file callbacks, so the XML text is served as a file from
        // memory. The text must stay alive until LoadXML returns, after which the callbacks are
        // cleared.
        sonmo_fuzz::UseMemoryFile(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
        ok = pack.LoadXML("input.bin");
        sonmo::SetFileCallbacks(nullptr);
        for (int i = 0; i < kLabels; ++i) {
            std::string label = LabelOf(i);
            std::string folded = label;
            for (char& c : folded) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            // The value is the sound's place in the XML, which is the index the pack is expected
            // to answer.
            map.emplace(folded, i);
            // Asked as the game writes it, in another case.
            for (size_t k = 0; k < label.size(); k += 3) {
                const char c = label[k];
                const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                // Flipping bit 0x20 swaps the case of an ASCII letter but would turn a digit or
                // underscore into another character, hence the test. SFX_Weapon_0_Hit becomes
                // sFX_WeApoN_0_HiT.
                label[k] = static_cast<char>(letter ? c ^ 0x20 : c);
            }
            queries.push_back(label);
        }
    }
};

Tables& Shared() {
    static Tables tables;
    return tables;
}

// The peer's find: the query folded into a reused buffer, then the map.
int32_t MapFind(const std::unordered_map<std::string, int32_t>& map, const std::string& query,
                std::string* buffer) {
    // Assigning into the caller's string reuses its capacity, so repeated look-ups need no new
    // allocation once it has grown enough.
    buffer->assign(query);
    for (char& c : *buffer) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    const auto found = map.find(*buffer);
    return found != map.end() ? found->second : -1;
}

bool SameAnswers() {
    Tables& t = Shared();
    std::string buffer;
    if (!t.ok) {
        return false;
    }
    for (const std::string& query : t.queries) {
        const int32_t ours = t.pack.FindSoundIndex(query.c_str());
        // The test for a negative index matters because a label missing from both tables would
        // give -1 twice and pass as equal.
        if (ours < 0 || ours != MapFind(t.map, query, &buffer)) {
            std::fprintf(stderr, "pack_bench: %s answers %d\n", query.c_str(), ours);
            return false;
        }
    }
    // An absent label must give -1 on both sides too.
    return t.pack.FindSoundIndex("SFX_Missing") == -1 &&
           MapFind(t.map, "SFX_Missing", &buffer) == -1;
}

void BM_LabelLookup5000_SoundPack(benchmark::State& state) {
    if (!SameAnswers()) {
        state.SkipWithError("the answers differ");
        return;
    }
    Tables& t = Shared();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& query : t.queries) {
            // Summing the answers keeps each look-up's result in use, so the calls cannot be
            // optimised away.
            sum += t.pack.FindSoundIndex(query.c_str());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LabelLookup5000_SoundPack);

void BM_LabelLookup5000_UnorderedMap(benchmark::State& state) {
    if (!SameAnswers()) {
        state.SkipWithError("the answers differ");
        return;
    }
    Tables& t = Shared();
    std::string buffer;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& query : t.queries) {
            // Folding the query is part of the timed work here, as the map itself compares case
            // exactly.
            sum += MapFind(t.map, query, &buffer);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LabelLookup5000_UnorderedMap);

}  // namespace
