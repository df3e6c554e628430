// The "{}" formatter on the pop-up library's and the store's log texts and
// argument kinds, beside {fmt} and snprintf into a std::string, which a
// developer of these libraries would otherwise reach for. Every road's
// output is checked equal before anything is timed; doubles are compared
// with {fmt}'s "{:.5f}" and "%.5f" without their trailing zeros.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "OnlineLibsUtils/String/String.h"

namespace {

using OnlineLibsUtils::Format;

const std::string kAsset = "demo_offer_spring_2014";
// 1000000000.5 needs a second nine-digit group in the formatter, and 0.00042 has zeros right after
// the point that must survive.
const double kPrices[] = {0.99, 1234.5, 3.25, 1000000000.5, 0.00042, 99.999};

std::string Trimmed(std::string text) {
    // Without a point the zeros belong to the integer, so "100" must stay whole. With one,
    // "3.25000" becomes "3.25" and "3.00000" loses its point as well.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

// The attribute lets the compiler check the arguments against the format text, as it does for
// printf itself.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// One line of each kind, by the three roads.
std::string OursLine(int i) {
    // The remainder by 5 picks the kind of line, and the price line picks its value by the
    // remainder by 6. The other two roads must use the same cases in the same order, because their
    // outputs are compared for equal i.
    switch (i % 5) {
        case 0:
            return Format("PopUpsServer::DownloadAsset {0} added to queue", kAsset);
        case 1:
            return Format("DownloadPopUpsAsset called for asset {0} - download starting {1}",
                          kAsset, "TRUE");
        case 2:
            return Format("PopUps Resolution is {0}*{1}", 2048, 1536);
        case 3:
            // The transaction number does not fit 32 bits and is spelled as uint64_t because
            // signed 64-bit arguments do not compile. 48879 writes as "beef".
            return Format("[Store] transaction {0} id {1:x}", uint64_t{1400000000123}, 48879u);
        default:
            return Format("price {0}", kPrices[i % 6]);
    }
}
std::string FmtLine(int i) {
    switch (i % 5) {
        case 0:
            return fmt::format("PopUpsServer::DownloadAsset {0} added to queue", kAsset);
        case 1:
            return fmt::format("DownloadPopUpsAsset called for asset {0} - download starting {1}",
                               kAsset, "TRUE");
        case 2:
            return fmt::format("PopUps Resolution is {0}*{1}", 2048, 1536);
        case 3:
            return fmt::format("[Store] transaction {0} id {1:x}", uint64_t{1400000000123}, 48879u);
        default:
            // The fixed five digits are trimmed here because Format drops trailing zeros on its
            // own; the trimming is part of this road's measured time.
            return "price " + Trimmed(fmt::format("{:.5f}", kPrices[i % 6]));
    }
}
std::string PrintfLine(int i) {
    switch (i % 5) {
        case 0:
            return Printf("PopUpsServer::DownloadAsset %s added to queue", kAsset.c_str());
        case 1:
            return Printf("DownloadPopUpsAsset called for asset %s - download starting %s",
                          kAsset.c_str(), "TRUE");
        case 2:
            return Printf("PopUps Resolution is %d*%d", 2048, 1536);
        case 3:
            // The ull suffix gives the argument exactly the type that %llu expects.
            return Printf("[Store] transaction %llu id %x", 1400000000123ull, 48879u);
        default:
            return "price " + Trimmed(Printf("%.5f", kPrices[i % 6]));
    }
}

// The roads must agree before their speed means anything.
void CheckEqual() {
    // Thirty is the least common multiple of 5 and 6, so the loop covers each kind of line and
    // each price: i = 4, 9, 14, 19, 24 and 29 read prices 4, 3, 2, 1, 0 and 5.
    for (int i = 0; i < 30; ++i) {
        const std::string ours = OursLine(i);
        if (ours != FmtLine(i) || ours != PrintfLine(i)) {
            std::fprintf(stderr, "outputs differ: '%s' '%s' '%s'\n", ours.c_str(),
                         FmtLine(i).c_str(), PrintfLine(i).c_str());
            std::abort();
        }
    }
}

// The road is a template argument, so each instantiation calls one fixed function.
template <std::string (*Line)(int)>
void BM_LogLines(benchmark::State& state) {
    // Runs before the timed loop, so its cost stays out of the result.
    CheckEqual();
    int i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string line = Line(i++);
        bytes += line.size();
        // Keeps the compiler from dropping a string that nothing else reads.
        benchmark::DoNotOptimize(line);
    }
    // Lets the report show bytes per second beside the time per line.
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LogLines<OursLine>)->Name("LogLines/Format");
BENCHMARK(BM_LogLines<FmtLine>)->Name("LogLines/fmt");
BENCHMARK(BM_LogLines<PrintfLine>)->Name("LogLines/snprintf");

template <std::string (*Line)(int)>
void BM_Doubles(benchmark::State& state) {
    CheckEqual();
    // Starting at 4 and stepping by 5 keeps the remainder by 5 at 4, so only price lines are
    // timed. The price index still changes, because 5 and 6 share no factor.
    int i = 4;
    for (auto _ : state) {
        std::string line = Line(i);
        i += 5;
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_Doubles<OursLine>)->Name("Doubles/Format");
BENCHMARK(BM_Doubles<FmtLine>)->Name("Doubles/fmt");
BENCHMARK(BM_Doubles<PrintfLine>)->Name("Doubles/snprintf");

}  // namespace

BENCHMARK_MAIN();
