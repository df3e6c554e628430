// The shop's list build of 200 game-currency entries: every row's price and
// sale price texts, grouped by the language's separators and wrapped in the
// price bars' font markups (a suit on sale gets its sale price wrapped
// twice), through the text manager's FormatNumber, beside the same texts
// made with std::ostringstream and a locale whose numpunct groups by three
// with ",". Both must give the same texts before either is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "shop_menu.h"
#include "text_manager.h"

namespace {

constexpr int kShopBenchEntries = 200;

struct ShopBenchEntry {
    double price;
    double salePrice;
    bool onSale;
    bool suit;
};

std::vector<ShopBenchEntry> ShopBenchEntries() {
    std::vector<ShopBenchEntry> entries;
    for (int i = 0; i < kShopBenchEntries; ++i) {
        // Prices from tens to millions, a third of them on sale.
        const double price = 40.0 + static_cast<double>(i) * static_cast<double>(i) * 97.5;
        entries.push_back({price, price * 0.75, i % 3 == 0, i % 2 == 0});
    }
    return entries;
}

// The shop's way: the text manager's grouping and the markups.
void ShopRows(const std::vector<ShopBenchEntry>& entries, std::vector<std::string>& out) {
    out.clear();
    for (const ShopBenchEntry& e : entries) {
        std::string sale = CShopMenu::PriceText(e.onSale ? e.salePrice : 0.0);
        if (e.onSale) {
            sale = e.suit ? CShopMenu::InPriceFont(sale) : CShopMenu::InSaleFont(sale);
        }
        const std::string price = CShopMenu::PriceText(e.price);
        out.push_back(e.suit ? CShopMenu::InPriceFont(price) : price);
        out.push_back(e.suit ? CShopMenu::InPriceFont(sale) : sale);
    }
}

struct ShopBenchGrouping final : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

// What a user would write: a stream with a grouping locale.
void StreamRows(const std::vector<ShopBenchEntry>& entries, std::vector<std::string>& out) {
    static const std::locale grouped(std::locale::classic(), new ShopBenchGrouping);
    out.clear();
    std::ostringstream stream;
    stream.imbue(grouped);
    auto number = [&stream](double value) {
        stream.str(std::string());
        stream << static_cast<long long>(value);
        return stream.str();
    };
    const std::string priceFont = "<font face=\"PointBugPrice\" fontsize=22>";
    const std::string saleFont = "<font face='Arial Bold' color='#FF6600'>";
    const std::string end = "</font>";
    for (const ShopBenchEntry& e : entries) {
        std::string sale = number(e.onSale ? e.salePrice : 0.0);
        if (e.onSale) {
            sale = (e.suit ? priceFont : saleFont) + sale + end;
        }
        const std::string price = number(e.price);
        out.push_back(e.suit ? priceFont + price + end : price);
        out.push_back(e.suit ? priceFont + sale + end : sale);
    }
}

CTextManager& ShopBenchTexts() {
    // English's separators need no language file.
    static CTextManager texts;
    return texts;
}

bool ShopBenchAgree() {
    ShopBenchTexts();
    const std::vector<ShopBenchEntry> entries = ShopBenchEntries();
    std::vector<std::string> a;
    std::vector<std::string> b;
    ShopRows(entries, a);
    StreamRows(entries, b);
    if (a != b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (a[i] != b[i]) {
                std::fprintf(stderr, "row text %zu: \"%s\" against \"%s\"\n", i, a[i].c_str(),
                             b[i].c_str());
                break;
            }
        }
        return false;
    }
    return true;
}

void BM_ShopListBuildFormatNumber(benchmark::State& state) {
    if (!ShopBenchAgree()) {
        state.SkipWithError("the two list builds differ");
        return;
    }
    const std::vector<ShopBenchEntry> entries = ShopBenchEntries();
    std::vector<std::string> out;
    for (auto _ : state) {
        ShopRows(entries, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kShopBenchEntries);
}
BENCHMARK(BM_ShopListBuildFormatNumber);

void BM_ShopListBuildOstringstream(benchmark::State& state) {
    if (!ShopBenchAgree()) {
        state.SkipWithError("the two list builds differ");
        return;
    }
    const std::vector<ShopBenchEntry> entries = ShopBenchEntries();
    std::vector<std::string> out;
    for (auto _ : state) {
        StreamRows(entries, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kShopBenchEntries);
}
BENCHMARK(BM_ShopListBuildOstringstream);

}  // namespace

BENCHMARK_MAIN();
