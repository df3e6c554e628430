// Text tables from arbitrary bytes: the first byte picks the separators
// (the game's "," and "\r\n", or others that overlap), the rest is the
// table; every cell is then read by position and by keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "csv_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char* const kFieldSets[] = {",", ",;", "\"", ",\n"};
    static const char* const kLineSets[] = {"\r\n", "\n", ",", ""};
    CCsvTable table(kFieldSets[data[0] & 3], kLineSets[(data[0] >> 2) & 3]);
    table.Parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    size_t total = 0;
    for (int32_t row = -1; row <= table.RowCount(); ++row) {
        for (int32_t column = -1; column <= table.ColumnCount() && column < 64; ++column) {
            total += table.GetCell(row, column).size();
        }
    }
    if (table.RowCount() > 1 && !table.Rows()[1].empty() && !table.Rows()[0].empty()) {
        total += table.GetCellByKeys(table.Rows()[1][0], table.Rows()[0].back()).size();
    }
    return total == SIZE_MAX ? 1 : 0;
}
