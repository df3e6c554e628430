// Script number text both ways beside what a user would pick instead:
// numbers spelled as scripts spell them ("%.14g") beside std::to_chars with
// 14 significant digits, and decimal texts read as scripts read them
// (strtod over the whole text) beside std::from_chars. Both sides must give
// the same characters and the same values before either is timed.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/script_objects/as_value.h"
#include "ui/script_objects/number_text.h"

namespace {

// The seed is fixed, so each call returns the same 1024 values in the same order. That lets the
// check and the timed loops call it separately and still cover the same numbers.
std::vector<double> numbers() {
    std::vector<double> out;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 1024; ++i) {
        // Unsigned arithmetic wraps modulo 2^64, so overflow here is well defined and part of the
        // sequence.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2^53, so unit
        // lies in [0, 1).
        const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
        switch (i % 4) {
            case 0:
                // The shift leaves 24 bits, so the cast never turns negative: whole numbers from 0
                // to 16777215.
                out.push_back(static_cast<double>(static_cast<int32_t>(state >> 40)));  // counters
                break;
            case 1:
                out.push_back(unit * 1000.0);  // positions
                break;
            case 2:
                // Magnitudes stay within 5e-6, so nonzero values are spelled with a negative
                // exponent: unit 0.75 gives 2.5e-06.
                out.push_back((unit - 0.5) * 1e-5);
                break;
            default:
                out.push_back(unit * 1e22);
                break;
        }
    }
    return out;
}

std::string toCharsText(double v) {
    char buffer[50];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 14);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, r.ptr);
}

// Aborts unless both sides agree on every number and text.
const std::vector<std::string>& checkedTexts() {
    // The static is filled once, on the first call. Later calls, including the library's repeated
    // runs of a benchmark body, get the finished list.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (double v : numbers()) {
            const std::string ours = swf::ASValue::number(v).toString().c_str();
            if (ours != toCharsText(v)) {
                std::fprintf(stderr, "number text differs: %s beside %s\n", ours.c_str(),
                             toCharsText(v).c_str());
                std::abort();
            }
            double a = 0, b = 0;
            // The two readings are compared with each other and not with v, because 14 digits may
            // not bring v back exactly.
            if (!swf::stringToNumber(ours.c_str(), &a) ||
                std::from_chars(ours.data(), ours.data() + ours.size(), b).ec != std::errc() ||
                a != b) {
                std::fprintf(stderr, "text number differs: %s\n", ours.c_str());
                std::abort();
            }
            out.push_back(ours);
        }
        return out;
    }();
    return texts;
}

void BM_ScriptNumberToText(benchmark::State& state) {
    // Called only for its check, before the timed loop, so a run filtered down to this benchmark
    // still verifies both directions.
    checkedTexts();
    const std::vector<double> values = numbers();
    for (auto _ : state) {
        for (double v : values) {
            // The string is made and destroyed inside the loop, so its whole lifetime is part of
            // the measured cost.
            swf::SwfString text = swf::ASValue::number(v).toString();
            benchmark::DoNotOptimize(text.c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ScriptNumberToText);

void BM_ToCharsNumberToText(benchmark::State& state) {
    checkedTexts();
    const std::vector<double> values = numbers();
    for (auto _ : state) {
        for (double v : values) {
            char buffer[50];
            const std::to_chars_result r =
                std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 14);
            benchmark::DoNotOptimize(r.ptr);
            // Keeps the written characters alive to the optimizer; the end pointer alone would not
            // need them.
            benchmark::DoNotOptimize(buffer);
        }
    }
    // Counts numbers rather than passes: 10 iterations report 10240 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ToCharsNumberToText);

void BM_ScriptTextToNumber(benchmark::State& state) {
    const std::vector<std::string>& texts = checkedTexts();
    for (auto _ : state) {
        for (const std::string& text : texts) {
            double v = 0;
            // Only a pointer is passed, so the end of the text has to be found from its
            // terminating zero, while from_chars is handed both ends.
            benchmark::DoNotOptimize(swf::stringToNumber(text.c_str(), &v));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ScriptTextToNumber);

void BM_FromCharsTextToNumber(benchmark::State& state) {
    const std::vector<std::string>& texts = checkedTexts();
    for (auto _ : state) {
        for (const std::string& text : texts) {
            double v = 0;
            benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), v));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_FromCharsTextToNumber);

}  // namespace

BENCHMARK_MAIN();
