// A random quest's objective lookup: our scan of the whole condition file
// for every objective beside the indexed SQLite query a user would keep the
// same 2,000 rows in. Both fill the same objective for every name before
// anything is timed; the database's build is not timed, only its queries.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kqtools/binary_writer.h"
#include "mem_stream.h"
#include "mission_tables.h"
#include "quest.h"
#include "settings_manager.h"

namespace {

// With these two numbers the name RQ_Cond7 sits in rows 7, 507, 1007 and 1507, so its answer is
// row 1507. The scan and the query both have to land on that row.
constexpr int kRows = 2000;
constexpr int kNames = 500;

struct Row {
    std::string graph, text, condition, third;
    int32_t flag, target, counted, group, count, v10, v11, v12;
};

// Holds the same rows twice, as the bytes of a condition file and as an indexed SQLite table in
// memory. The query is prepared once here and reused, so the timed loop pays for no SQL parsing.
struct Conditions {
    Conditions() {
        kqtools::BinaryWriter writer;
        // The row count goes in front of the rows.
        writer.Int32(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Every name appears four times: the last row of a name wins.
            Row row{"RQ_" + std::to_string(i) + ".graphml",
                    "UI_RQ_" + std::to_string(i),
                    "RQ_Cond" + std::to_string(i % kNames),
                    "Third" + std::to_string(i),
                    i % 2,
                    40000 + i,
                    50000 + i,
                    i % 7,
                    1 + i % 9,
                    i,
                    i * 2,
                    i * 3};
            // The order of these writes is the file's layout and differs from the order of Row's
            // members: the flag stands between graph and text, and the third name between group
            // and count. Swapping two writes shifts what the scan reads.
            writer.LengthString(row.graph);
            writer.Int32(row.flag);
            writer.LengthString(row.text);
            writer.LengthString(row.condition);
            writer.Int32(row.target);
            writer.Int32(row.counted);
            writer.Int32(row.group);
            writer.LengthString(row.third);
            writer.Int32(row.count);
            writer.Int32(row.v10);
            writer.Int32(row.v11);
            writer.Int32(row.v12);
            // The table below is filled from this copy, so both stores get identical values in
            // identical order.
            rows.push_back(row);
        }
        bytes = writer.Data();
        sqlite3_open(":memory:", &db);
        // The index on the condition column is what spares the query a walk over all rows. Rows
        // are inserted in file order, so a higher rowid means a later row of the file.
        sqlite3_exec(db,
                     "CREATE TABLE c(graph TEXT, flag INT, text TEXT, condition TEXT, "
                     "target INT, counted INT, grp INT, third TEXT, count INT, v10 INT, "
                     "v11 INT, v12 INT); CREATE INDEX c_name ON c(condition);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO c VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr);
        // One transaction around all inserts avoids a commit per row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const Row& row : rows) {
            // Parameters count from 1, while the result columns read in Query count from 0.
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
            sqlite3_bind_text(insert, 1, row.graph.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, row.flag);
            sqlite3_bind_text(insert, 3, row.text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, row.condition.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 5, row.target);
            sqlite3_bind_int(insert, 6, row.counted);
            sqlite3_bind_int(insert, 7, row.group);
            sqlite3_bind_text(insert, 8, row.third.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 9, row.count);
            sqlite3_bind_int(insert, 10, row.v10);
            sqlite3_bind_int(insert, 11, row.v11);
            sqlite3_bind_int(insert, 12, row.v12);
            sqlite3_step(insert);
            // A statement has to be reset before it can be bound again. Old bindings survive a
            // reset, but each round overwrites all twelve.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        // Descending rowid with a limit of one gives the last row of a name, as the file's rule
        // demands. Without the ordering any of the four rows could come back.
        sqlite3_prepare_v2(db,
                           "SELECT graph, flag, text, condition, target, counted, grp, third, "
                           "count, v10, v11, v12 FROM c WHERE condition = ? "
                           "ORDER BY rowid DESC LIMIT 1",
                           -1, &query, nullptr);
    }
    // The statement is finalized first, because sqlite3_close refuses to close a connection that
    // still has one.
    ~Conditions() {
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    // Fills the objective and the graph name from the last row with that condition name. An
    // unknown name answers false and leaves both untouched. The reset comes first because the
    // previous call stopped on a row, and a statement in that state accepts no new binding.
    bool Query(const std::string& name, CQuestObjective& objective, std::string& graph) {
        sqlite3_reset(query);
        sqlite3_bind_text(query, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(query) != SQLITE_ROW) {
            return false;
        }
        // Copies the text at once, since SQLite's pointer holds only until the statement is
        // stepped or reset. The constructor binds every text column, so none is null.
        auto text = [this](int column) {
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, column)));
        };
        graph = text(0);
        objective.flag = sqlite3_column_int(query, 1) != 0;
        objective.textId = FixedString(text(2));
        objective.name = FixedString(text(3));
        objective.targetObjectId = sqlite3_column_int(query, 4);
        objective.countedObjectId = sqlite3_column_int(query, 5);
        objective.stepGroup = sqlite3_column_int(query, 6);
        objective.thirdName = FixedString(text(7));
        objective.targetCount = sqlite3_column_int(query, 8);
        // The three further values are rotated: v11, v12, then v10. Row 1507 holds 1507, 3014 and
        // 4521 and so gives 3014, 4521, 1507.
        objective.further[0] = sqlite3_column_int(query, 10);
        objective.further[1] = sqlite3_column_int(query, 11);
        objective.further[2] = sqlite3_column_int(query, 9);
        return true;
    }
    std::vector<Row> rows;
    std::vector<uint8_t> bytes;
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
};

// The common starting state of both objectives. Its step group of -1 lies outside the table's 0 to
// 6, so a lookup that forgot to write it would show up in the comparison.
CLevelQuestEntry Blank() {
    CLevelQuestEntry entry;
    entry.objectiveName = "Start";
    entry.targetCount = 1;
    entry.stepGroup = -1;
    entry.targetObjectId = -1;
    entry.countedObjectId = -1;
    entry.furtherValues = {0, 0, 0};
    return entry;
}

// Compares exactly the members Query writes; the graph name is no part of the objective and is
// compared by the caller.
bool Same(const CQuestObjective& a, const CQuestObjective& b) {
    return a.flag == b.flag && a.textId == b.textId && a.name == b.name &&
           a.targetObjectId == b.targetObjectId && a.countedObjectId == b.countedObjectId &&
           a.stepGroup == b.stepGroup && a.thirdName == b.thirdName &&
           a.targetCount == b.targetCount && a.further[0] == b.further[0] &&
           a.further[1] == b.further[1] && a.further[2] == b.further[2];
}

Conditions& TheConditions() {
    static CSettingsManager settings;
    static Conditions conditions;
    // A static initialiser runs once, on the first call. Both benchmarks call this function ahead
    // of their loops, so the check never falls into the measured time.
    static const bool checked = [] {
        const CLevelQuestEntry blank = Blank();
        for (int i = 0; i < kNames; ++i) {
            const std::string name = "RQ_Cond" + std::to_string(i);
            CQuestObjective scanned(blank, 0, nullptr), queried(blank, 0, nullptr);
            std::string scannedGraph, queriedGraph;
            // Each scan needs a new stream, as it has to begin at the row count.
            MemStream in(conditions.bytes);
            if (!ScanRandomQuestConditions(in, scanned, name, scannedGraph) ||
                !conditions.Query(name, queried, queriedGraph) || !Same(scanned, queried) ||
                scannedGraph != queriedGraph) {
                std::fprintf(stderr, "the scan and the query differ for %s\n", name.c_str());
                std::abort();
            }
        }
        return true;
    }();
    (void)checked;
    return conditions;
}

void BM_ConditionFile_Scan(benchmark::State& state) {
    Conditions& conditions = TheConditions();
    const CLevelQuestEntry blank = Blank();
    CQuestObjective objective(blank, 0, nullptr);
    int at = 0;
    // The name, the graph string and the stream are made inside the loop and are timed with the
    // scan. The index cycles through all 500 names, so no single position in the file decides the
    // result.
    for (auto _ : state) {
        std::string graph;
        MemStream in(conditions.bytes);
        ScanRandomQuestConditions(in, objective, "RQ_Cond" + std::to_string(at), graph);
        benchmark::DoNotOptimize(objective.targetCount);
        at = (at + 1) % kNames;
    }
}
BENCHMARK(BM_ConditionFile_Scan);

void BM_Sqlite_IndexedQuery(benchmark::State& state) {
    Conditions& conditions = TheConditions();
    const CLevelQuestEntry blank = Blank();
    CQuestObjective objective(blank, 0, nullptr);
    int at = 0;
    // Builds the same name and graph strings as the scan's loop, so that cost weighs on both sides
    // alike.
    for (auto _ : state) {
        std::string graph;
        conditions.Query("RQ_Cond" + std::to_string(at), objective, graph);
        benchmark::DoNotOptimize(objective.targetCount);
        at = (at + 1) % kNames;
    }
}
BENCHMARK(BM_Sqlite_IndexedQuery);

}  // namespace

BENCHMARK_MAIN();
