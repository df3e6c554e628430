// Sorting a table of 10,000 rows of random names by its first column, the
// selected row following its row: the table's own orderRows, which keeps
// equal names in order by exchanging only neighbours, beside what a user
// would write instead, std::stable_sort over the row indices with the
// selection remapped afterwards. Before timing, both must give the same
// order (the second column holds each row's first position) and selection.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_table.h"
#include "vertix/video/null_driver.h"

namespace {

using namespace vertix;

constexpr int kRows = 10000;
constexpr int kSelected = 4321;

// The table's comparison: signed character codes, a prefix first.
bool nameLess(const std::wstring& a, const std::wstring& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (int32_t(a[i]) != int32_t(b[i])) {
            return int32_t(a[i]) < int32_t(b[i]);
        }
    }
    return a.size() < b.size();
}

// Names of two to five letters of eight: many repeat, so stability shows.
std::vector<std::wstring> randomNames() {
    std::mt19937 random(129);
    std::vector<std::wstring> names(kRows);
    for (std::wstring& name : names) {
        const int length = 2 + int(random() % 4);
        for (int i = 0; i < length; ++i) {
            name.push_back(wchar_t(L'a' + random() % 8));
        }
    }
    return names;
}

struct STableFixture {
    Ref<video::IVideoDriver> driver{new video::CNullDriver(nullptr, 400, 400)};
    Ref<CGUIEnvironment> env{new CGUIEnvironment(nullptr, driver.get(), nullptr)};
    Ref<CGUITable> table;
    std::vector<std::wstring> names = randomNames();

    STableFixture() {
        table = env->addTable({0, 0, 400, 400});
        table->addColumn(L"Name");
        table->addColumn(L"First");
        for (int r = 0; r < kRows; ++r) {
            table->addRow(uint32_t(r));
        }
        // The selection is made as a user makes it, by a click on the first
        // row (found below the header, whose height comes from the font),
        // and moved to its place by a swap, which carries it.
        for (int16_t y = 1; y < 80 && table->getSelectedRow() != 0; ++y) {
            for (uint16_t type :
                 {uint16_t(kqf::IET_MOUSE_BTN_DOWN), uint16_t(kqf::IET_MOUSE_BTN_UP)}) {
                kqf::MouseEvent e{};
                e.type = type;
                e.position = kqf::PackPosition(20, y);
                table->OnEvent(e);
            }
        }
        if (table->getSelectedRow() != 0) {
            std::fprintf(stderr, "table_order_bench: no row selected\n");
            std::abort();
        }
        table->swapRows(0, kSelected);
        reset();
    }
    // The rows back in their first order, the selection on kSelected.
    void reset() {
        table->swapRows(uint32_t(table->getSelectedRow()), kSelected);
        for (int r = 0; r < kRows; ++r) {
            table->setCellText(uint32_t(r), 0, names[size_t(r)].c_str());
            table->setCellText(uint32_t(r), 1, std::to_wstring(r).c_str());
        }
    }
};

struct SPeerResult {
    std::vector<int> order;
    int selected = -1;
};

// The rows as a user keeps them, sorted by index and permuted once.
SPeerResult peerSort(std::vector<std::vector<std::wstring>>& rows, int selected) {
    SPeerResult result;
    result.order.resize(rows.size());
    std::iota(result.order.begin(), result.order.end(), 0);
    std::stable_sort(result.order.begin(), result.order.end(), [&](int a, int b) {
        return nameLess(rows[size_t(a)][0], rows[size_t(b)][0]);
    });
    std::vector<std::vector<std::wstring>> sorted(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        sorted[i] = std::move(rows[size_t(result.order[i])]);
        if (result.order[i] == selected) {
            result.selected = int(i);
        }
    }
    rows = std::move(sorted);
    return result;
}

std::vector<std::vector<std::wstring>> peerRows(const std::vector<std::wstring>& names) {
    std::vector<std::vector<std::wstring>> rows(names.size());
    for (size_t r = 0; r < names.size(); ++r) {
        rows[r] = {names[r], std::to_wstring(r)};
    }
    return rows;
}

void checkEqual() {
    STableFixture f;
    f.table->orderRows(0, EGOD_ASCENDING);
    std::vector<std::vector<std::wstring>> rows = peerRows(f.names);
    const SPeerResult peer = peerSort(rows, kSelected);
    for (int r = 0; r < kRows; ++r) {
        if (std::to_wstring(peer.order[size_t(r)]) != f.table->getCellText(uint32_t(r), 1)) {
            std::fprintf(stderr, "table_order_bench: the orders differ at row %d\n", r);
            std::abort();
        }
    }
    if (peer.selected != f.table->getSelectedRow()) {
        std::fprintf(stderr, "table_order_bench: the selections differ (%d and %d)\n",
                     peer.selected, f.table->getSelectedRow());
        std::abort();
    }
}

void BM_TableOrderRows(benchmark::State& state) {
    checkEqual();
    STableFixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        f.table->orderRows(0, EGOD_ASCENDING);
        benchmark::DoNotOptimize(f.table->getSelectedRow());
    }
}

void BM_StableSortRowIndices(benchmark::State& state) {
    const std::vector<std::wstring> names = randomNames();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<std::wstring>> rows = peerRows(names);
        state.ResumeTiming();
        const SPeerResult result = peerSort(rows, kSelected);
        benchmark::DoNotOptimize(result.selected);
    }
}

}  // namespace

BENCHMARK(BM_TableOrderRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortRowIndices)->Unit(benchmark::kMillisecond);
