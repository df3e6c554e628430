// The checked formatter of localised texts beside plain snprintf over ten
// thousand texts of the shapes translations have; both must write the same
// bytes before either is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text_format.h"

namespace {

std::vector<std::string> MakeTexts() {
    static const char* const kShapes[] = {
        "You earned %d coins!",
        "Level %d reached",
        "%d / %d",
        "Collect %d more to win %d",
        "Gagnez %d pièces",
        "Noch %d Sekunden",
        "%d%% complete",
        "Reward: %d",
        "残り%d回",
        "Ranked #%d of %d players",
    };
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 10000; ++i) {
        // The running number makes the texts differ and adds no conversion, so a text still takes
        // one or two integers. For i = 12 the shape is index 2 and the text is "%d / %d (12)".
        texts.push_back(std::string(kShapes[i % 10]) + " (" + std::to_string(i) + ")");
    }
    return texts;
}

bool SameOutput(const std::vector<std::string>& texts) {
    char a[128];
    char b[128];
    for (const std::string& text : texts) {
        // Both calls get two integers even where a shape uses one; printf ignores the surplus
        // argument. The longest shape with its suffix stays far below 128 bytes, so truncation
        // never enters the comparison.
        FormatLocalisedText(a, sizeof(a), text.c_str(), "dd", 1234, 56);
        std::snprintf(b, sizeof(b), text.c_str(), 1234, 56);
        if (std::string(a) != b) {
            return false;
        }
    }
    return true;
}

void BM_CheckedFormat(benchmark::State& state) {
    const std::vector<std::string> texts = MakeTexts();
    // Runs ahead of the state loop and so outside the measured time. The return matters: after
    // SkipWithError the loop must not be entered.
    if (!SameOutput(texts)) {
        state.SkipWithError("the two formatters disagree");
        return;
    }
    char out[128];
    for (auto _ : state) {
        for (const std::string& text : texts) {
            // Keeps the optimiser from dropping a call whose result is otherwise unused.
            benchmark::DoNotOptimize(
                FormatLocalisedText(out, sizeof(out), text.c_str(), "dd", 1234, 56));
        }
    }
    // One iteration formats the whole list, so the reported rate counts single texts, not passes
    // over the 10000.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void BM_PlainSnprintf(benchmark::State& state) {
    const std::vector<std::string> texts = MakeTexts();
    if (!SameOutput(texts)) {
        state.SkipWithError("the two formatters disagree");
        return;
    }
    char out[128];
    for (auto _ : state) {
        for (const std::string& text : texts) {
            // Same texts, arguments and buffer size as the checked run, which makes the two rates
            // comparable.
            benchmark::DoNotOptimize(std::snprintf(out, sizeof(out), text.c_str(), 1234, 56));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

BENCHMARK(BM_CheckedFormat);
BENCHMARK(BM_PlainSnprintf);

}  // namespace

BENCHMARK_MAIN();
