// A comma-separated text table (the arena, collection and daily-quest
// configurations): rows of text fields with quoted fields, read whole and
// looked up by position or by a row key in the first column and a column
// key in the header row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCsvTable {
public:
    // Every character of `fieldSeparators` ends a field, every character of
    // `lineSeparators` a line (the game passes "," and "\r\n").
    CCsvTable(std::string fieldSeparators, std::string lineSeparators);

    // Reads the file (a path resolved by the framework's file system) and
    // appends its rows. False, with a logged error, when it cannot be read.
    bool Load(const char* fileName);
    // Appends the rows of a text already in memory.
    void Parse(std::string_view text);

    // The field, or "" for a negative or out-of-range row or column (a row
    // shorter than the column count has no field there).
    const std::string& GetCell(int32_t row, int32_t column) const;
    // The field at the first row whose first field is `rowKey` and the first
    // header field (row 0) that is `columnKey`; "" when either is missing.
    const std::string& GetCellByKeys(std::string_view rowKey, std::string_view columnKey) const;

    int32_t RowCount() const { return static_cast<int32_t>(mRows.size()); }
    // The most fields of any row read so far.
    int32_t ColumnCount() const { return mColumnCount; }
    const std::vector<std::vector<std::string>>& Rows() const { return mRows; }

private:
    void parseLine(std::string_view line);

    std::string mFieldSeparators;
    std::string mLineSeparators;
    std::vector<std::vector<std::string>> mRows;
    int32_t mColumnCount = 0;
};
