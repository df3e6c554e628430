// Reading the arena's five tables into cells: the game's CCsvTable beside
// libcsv, the library a C or C++ developer would reach for. Both read the
// demo's tables, and the same tables with every data line repeated, and
// must give the same cells before either is timed.
#include <benchmark/benchmark.h>
#include <csv.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arena_tables.h"
#include "csv_table.h"

namespace {

using Cells = std::vector<std::vector<std::string>>;

const char* const kTables[] = {kRuckvaneDifficultyFile, kRuckvaneUnlockFile, kRuckvaneEnemyFile,
                               kRuckvaneBossFile, kRuckvaneSpecialFile};

std::string ReadTable(const char* name) {
    std::ifstream file(std::string(KQ_SOURCE_DIR) + "/content/demo/arena/" + name,
                       std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The table with each line after the header `times` times over.
std::string Repeated(const std::string& text, int times) {
    const size_t header = text.find('\n');
    if (header == std::string::npos) {
        return text;
    }
    std::string out = text.substr(0, header + 1);
    const std::string body = text.substr(header + 1);
    for (int i = 0; i < times; ++i) {
        out += body;
    }
    return out;
}

struct SLibcsvRows {
    Cells rows;
    std::vector<std::string> row;
};

void OnField(void* data, size_t size, void* user) {
    static_cast<SLibcsvRows*>(user)->row.emplace_back(static_cast<const char*>(data), size);
}

void OnRow(int /*terminator*/, void* user) {
    auto* rows = static_cast<SLibcsvRows*>(user);
    rows->rows.push_back(std::move(rows->row));
    rows->row.clear();
}

Cells WithLibcsv(const std::string& text) {
    struct csv_parser parser;
    SLibcsvRows rows;
    if (csv_init(&parser, 0) != 0) {
        return {};
    }
    csv_parse(&parser, text.data(), text.size(), OnField, OnRow, &rows);
    csv_fini(&parser, OnField, OnRow, &rows);
    csv_free(&parser);
    return std::move(rows.rows);
}

Cells WithCsvTable(const std::string& text) {
    CCsvTable table(",", "\r\n");
    table.Parse(text);
    return table.Rows();
}

std::vector<std::string> Inputs(int times) {
    std::vector<std::string> inputs;
    for (const char* name : kTables) {
        inputs.push_back(Repeated(ReadTable(name), times));
    }
    return inputs;
}

// Both readers must agree on every cell; a bench of two readers that read
// different tables measures nothing.
bool SameCells(const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        if (input.empty() || WithCsvTable(input) != WithLibcsv(input)) {
            return false;
        }
    }
    return true;
}

template <Cells (*Read)(const std::string&)>
void ReadTables(benchmark::State& state) {
    const std::vector<std::string> inputs = Inputs(static_cast<int>(state.range(0)));
    if (!SameCells(inputs)) {
        state.SkipWithError("the readers' cells differ");
        return;
    }
    size_t bytes = 0;
    for (const std::string& input : inputs) {
        bytes += input.size();
    }
    for (auto _ : state) {
        for (const std::string& input : inputs) {
            Cells cells = Read(input);
            benchmark::DoNotOptimize(cells);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

BENCHMARK(ReadTables<WithCsvTable>)->Name("ArenaTables/CCsvTable")->Arg(1)->Arg(200);
BENCHMARK(ReadTables<WithLibcsv>)->Name("ArenaTables/libcsv")->Arg(1)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
