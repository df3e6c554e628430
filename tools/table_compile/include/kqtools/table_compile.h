// The general writer of the game's data tables: ".bin" files of typed
// columns that the game reads through MemStream, row after row. Each table
// has a layout description (tools/table_compile/layouts/NAME.layout) and a
// readable source of rows (content/.../NAME.table).
//
// Layout, one directive a line, '#' comments:
//   count int32 | none          an int32 row count before the rows (default)
//   dictionary none | narrow | wide
//                               texts of type `string` become indexes into a
//                               dictionary written after the rows (default
//                               none: `string` is an inline wide string)
//   column NAME TYPE            the next column; TYPE is int8, int16, int32,
//                               masked_int32 (an int32 stored XOR-ed with
//                               binary_format::kFieldMask),
//                               int64, float, bool, lstring (int32 length and
//                               bytes), wstring (int32 byte length, 4 bytes a
//                               character) or string (dictionary-aware)
//   column NAME list TYPE...    a counted list: an int32 count, then that
//                               many sub-rows of the given types
//
// Source: one row a line, the values in column order separated by white
// space or commas; texts in double quotes (\" \\ \n \t) or bare words;
// bools true/false or 1/0; a line ending in '\' continues on the next;
// '#' comments to the end of the line. A list is written between '{' and
// '}', its sub-rows' values one after another ("{ A 1 B 2 }" is two sub-rows
// of a list of lstring int32).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kqtools {

enum class TableColumnType {
    kInt8,
    kInt16,
    kInt32,
    kMaskedInt32,
    kInt64,
    kFloat,
    kBool,
    kLengthString,
    kWideString,
    kString,
    kList
};

struct TableColumn {
    std::string name;
    TableColumnType type = TableColumnType::kInt32;
    // The sub-row's columns of a list (each of a plain type).
    std::vector<TableColumn> items;
};

struct TableLayout {
    bool countPrefix = true;
    enum class Dictionary { kNone, kNarrow, kWide } dictionary = Dictionary::kNone;
    std::vector<TableColumn> columns;
};

// False with "line N: ..." in `error` when the text is no layout.
bool ParseTableLayout(std::string_view text, TableLayout& layout, std::string& error);

// The table file of the rows in `source`; false with "line N: ..." in
// `error` when a row does not fit the layout.
bool CompileTable(const TableLayout& layout, std::string_view source, std::vector<uint8_t>& out,
                  std::string& error);

}  // namespace kqtools
