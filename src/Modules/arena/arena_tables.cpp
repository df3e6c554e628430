/*
 * Turns loaded CSV tables into the enemy, boss, site, prop and anchor pools and the control
 * records of a match. Cells pass through one tolerant number parser, so a malformed cell becomes a
 * number and not an error. The unlock table is read by chapter column, and its keys lead to rows
 * of the enemy and boss tables. The lookup functions work on tables and rows the caller already
 * holds and keep no state between calls.
 */
#include "arena_tables.h"

#include <algorithm>
#include <climits>

int32_t CsvInt(const std::string& cell) {
    size_t i = 0;
    while (i < cell.size() && (cell[i] == ' ' || (cell[i] >= '\t' && cell[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) {
        negative = cell[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i) {
        value = value * 10 + (cell[i] - '0');
        // Past the limit the digits no longer matter.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::vector<std::vector<RuckvaneSpecialControl>> BuildSpecialControl(const CCsvTable& table) {
    std::vector<std::vector<RuckvaneSpecialControl>> rows;
    // Column 0 is left out and an incomplete last group is dropped: 25 columns give 2 groups, 24
    // give 1.
    const int32_t groups = (table.ColumnCount() - 1) / kSpecialGroupWidth;
    auto field = [&table](int32_t row, int32_t column) {
        // Narrowing to 16 bits wraps and does not saturate, so a cell of 70000 is stored as 4464.
        return static_cast<int16_t>(CsvInt(table.GetCell(row, column)));
    };
    for (int32_t row = 2; row < table.RowCount(); ++row) {
        // A row is added even when it gets no records, so that the index keeps matching the cycle.
        std::vector<RuckvaneSpecialControl>& records = rows.emplace_back();
        for (int32_t g = 0; g < groups; ++g) {
            const int32_t base = g * kSpecialGroupWidth;
            RuckvaneSpecialControl record;
            record.formationA1 = field(row, base + 1);
            record.formationB1 = field(row, base + 2);
            record.formationA2 = field(row, base + 3);
            record.formationB2 = field(row, base + 4);
            record.formationA3 = field(row, base + 5);
            record.formationB3 = field(row, base + 6);
            record.timeLimit1 = field(row, base + 8);
            record.timeLimit2 = field(row, base + 9);
            record.timeLimit3 = field(row, base + 10);
            const std::string& code = table.GetCell(row, base + 11);
            if (!code.empty()) {
                // Only the first character counts, folded to lower case: "B2" is stored as 98, the
                // value of 'b'. An empty cell leaves 0.
                char letter = code[0];
                if (letter >= 'A' && letter <= 'Z') {
                    letter = static_cast<char>(letter - 'A' + 'a');
                }
                record.guestCode = static_cast<int16_t>(letter);
            }
            record.guestIndex = field(row, base + 12);
            records.push_back(record);
        }
    }
    return rows;
}

namespace {

// The cells of one list in a column, from its first row to its first empty
// cell.
template <typename Visit>
void ForListCells(const CCsvTable& table, int32_t column, int32_t firstRow, Visit&& visit) {
    // Only an empty cell or the cap ends a list; the start row of the next list does not, so the
    // table needs an empty cell between lists.
    for (int32_t n = 0; n < kUnlockListMax; ++n) {
        const std::string& cell = table.GetCell(firstRow + n, column);
        if (cell.empty()) {
            return;
        }
        visit(cell);
    }
}

// Appends what the chapters first..last add.
void BuildUnlockColumns(const CCsvTable& unlock, const CCsvTable& enemies, const CCsvTable& bosses,
                        int32_t first, int32_t last, SRuckvanePools& pools) {
    for (int32_t column = first; column <= last; ++column) {
        ForListCells(unlock, column, kUnlockEnemyRow, [&](const std::string& key) {
            RuckvaneEnemyTemplate entry;
            entry.typeId = CsvInt(enemies.GetCellByKeys(key, "Template"));
            entry.hitPoints = CsvInt(enemies.GetCellByKeys(key, "Total HP"));
            entry.damage = CsvInt(enemies.GetCellByKeys(key, "Base DMG"));
            entry.points = CsvInt(enemies.GetCellByKeys(key, "Total HP"));
            entry.difficulty = CsvInt(enemies.GetCellByKeys(key, "Difficulty"));
            pools.enemies.push_back(entry);
        });
        ForListCells(unlock, column, kUnlockBossRow, [&](const std::string& key) {
            RuckvaneBossTemplate boss;
            boss.typeId = CsvInt(bosses.GetCellByKeys(key, "Template"));
            boss.hitPoints = CsvInt(bosses.GetCellByKeys(key, "Total HP"));
            boss.points = CsvInt(bosses.GetCellByKeys(key, "Total HP"));
            // A boss whose type is 0 is dropped here, while enemies of type 0 stay in their pool.
            // That is why PoolsHaveAFight checks the enemies' types but only whether bosses is
            // empty.
            if (boss.typeId != 0) {
                pools.bosses.push_back(boss);
            }
        });
        ForListCells(unlock, column, kUnlockSiteRow,
                     [&](const std::string& cell) { pools.sites.push_back(CsvInt(cell)); });
        ForListCells(unlock, column, kUnlockPropRow,
                     [&](const std::string& cell) { pools.props.push_back(CsvInt(cell)); });
        ForListCells(unlock, column, kUnlockAnchorRow,
                     [&](const std::string& cell) { pools.anchors.push_back(CsvInt(cell)); });
    }
}

}  // namespace

void BuildUnlockPools(const CCsvTable& unlock, const CCsvTable& enemies, const CCsvTable& bosses,
                      int32_t chapter, SRuckvanePools& pools) {
    // Appends without clearing or removing duplicates, so a key listed in two chapters is in the
    // pool twice. A chapter below 1 adds nothing.
    BuildUnlockColumns(unlock, enemies, bosses, 1, chapter, pools);
}

bool PoolsHaveAFight(const SRuckvanePools& pools) {
    return !pools.bosses.empty() ||
           std::any_of(pools.enemies.begin(), pools.enemies.end(),
                       [](const RuckvaneEnemyTemplate& entry) { return entry.typeId != 0; });
}

int32_t FirstChapterWithAFight(const CCsvTable& unlock, const CCsvTable& enemies,
                               const CCsvTable& bosses, int32_t chapter) {
    // Column 0 holds the row names; the chapters are the columns after it.
    for (int64_t column = int64_t{std::max(chapter, 0)} + 1; column < unlock.ColumnCount();
         ++column) {
        // Fresh pools for each column, so that a fight found in one chapter is not credited to
        // another.
        SRuckvanePools added;
        const auto at = static_cast<int32_t>(column);
        BuildUnlockColumns(unlock, enemies, bosses, at, at, added);
        if (PoolsHaveAFight(added)) {
            return at;
        }
    }
    return 0;
}

int32_t DifficultyCell(const CCsvTable& table, int32_t cycle, int32_t level, int32_t wave) {
    // Cycles above 15 share row 16. Each level takes five columns: cycle 2, level 2, wave 3 reads
    // row 3, column 8. The 64-bit sums let extreme arguments reach the range check without
    // overflowing.
    const int64_t row = static_cast<int64_t>(std::min(cycle, 15)) + 1;
    const int64_t column = (static_cast<int64_t>(level) - 1) * 5 + wave;
    if (row < 0 || column < 0 || row > INT32_MAX || column > INT32_MAX) {
        return 0;
    }
    return CsvInt(table.GetCell(static_cast<int32_t>(row), static_cast<int32_t>(column)));
}

RuckvaneSpecialControl SpecialControlFor(
    const std::vector<std::vector<RuckvaneSpecialControl>>& rows, int32_t cycle, int32_t level) {
    if (rows.empty()) {
        return {};
    }
    // The empty check above has to come first, since clamp needs an upper bound not below 0. With
    // 3 rows, cycle 5 takes index 2 and cycle 0 takes index 0.
    const int64_t row = std::clamp<int64_t>(static_cast<int64_t>(cycle) - 1, 0,
                                            static_cast<int64_t>(rows.size()) - 1);
    const std::vector<RuckvaneSpecialControl>& records = rows[static_cast<size_t>(row)];
    if (records.empty()) {
        return {};
    }
    const int64_t entry = std::clamp<int64_t>(static_cast<int64_t>(level) - 1, 0,
                                              static_cast<int64_t>(records.size()) - 1);
    return records[static_cast<size_t>(entry)];
}
