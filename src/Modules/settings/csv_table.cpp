/*
 * Delimited text is split into rows of strings, which are then read by position or by row and
 * column key. Load reads a whole file and passes it to Parse, which cuts it into lines; parseLine
 * turns each line into one row. Rows are appended, so parsing again adds to those already held.
 * The getters return references, either into the rows or to one shared empty string, so a caller
 * should not keep them across another parse.
 */
#include "csv_table.h"

#include <utility>

#include "kqf/console.h"
#include "kqf/file_stream.h"

namespace {

// Returned for any cell that does not exist, so a caller cannot tell a missing cell from an empty
// one by its text.
const std::string kNoCell;

// The game's tables are a few kilobytes; anything near this is no table.
constexpr int64_t kMaxTableBytes = int64_t{64} << 20;

// `set` is a list of single characters, each a separator by itself, not one longer separator
// string.
bool isOneOf(char c, const std::string& set) {
    return set.find(c) != std::string::npos;
}

}  // namespace

CCsvTable::CCsvTable(std::string fieldSeparators, std::string lineSeparators)
    : mFieldSeparators(std::move(fieldSeparators)), mLineSeparators(std::move(lineSeparators)) {}

// Each failure returns before Parse, so the rows stay as they were. An empty file succeeds and
// adds no rows.
bool CCsvTable::Load(const char* fileName) {
    kqf::FileStream file;
    if (fileName == nullptr || !file.Open(fileName, kqf::kOpenRead)) {
        kqf::Console::Println("[csv] cannot open %s", fileName != nullptr ? fileName : "(null)");
        return false;
    }
    std::string text;
    const int64_t size = file.GetSize();
    // The size is checked before the buffer is allocated.
    if (size > kMaxTableBytes) {
        kqf::Console::Println("[csv] %s is too large for a table", fileName);
        return false;
    }
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        const int64_t got = file.Read(text.data(), size);
        if (got != size) {
            kqf::Console::Println("[csv] cannot read %s", fileName);
            return false;
        }
    }
    file.Close();
    Parse(text);
    return true;
}

void CCsvTable::Parse(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        // A run of line separators counts as one, so blank lines make no row and row numbers skip
        // them. With both \r and \n in the set, "a\r\n\r\nb" gives two rows.
        while (at < text.size() && isOneOf(text[at], mLineSeparators)) {
            ++at;
        }
        if (at >= text.size()) {
            break;
        }
        size_t end = at;
        while (end < text.size() && !isOneOf(text[end], mLineSeparators)) {
            ++end;
        }
        // Lines are cut before quotes are looked at, so a line separator inside quotes still ends
        // the row.
        parseLine(text.substr(at, end - at));
        at = end;
    }
}

// With a comma as separator, the line a,"b ""x""", gives three fields: a, then b "x" with a space
// in front, then an empty one.
void CCsvTable::parseLine(std::string_view line) {
    std::vector<std::string> row;
    size_t at = 0;
    while (at < line.size()) {
        std::string field;
        if (line[at] == '"') {
            // A quoted field starts with one space: the tables' values and
            // their readers were written against that form, so it stays.
            field = " ";
            ++at;
            while (at < line.size()) {
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
        }
        // Text between a closing quote and the next separator joins the field, so "ab"c is stored
        // as abc after the leading space.
        while (at < line.size() && !isOneOf(line[at], mFieldSeparators)) {
            field += line[at++];
        }
        row.push_back(std::move(field));
        if (at >= line.size()) {
            break;
        }
        ++at;
        if (at == line.size()) {
            // A separator at the end of the line leaves an empty last field.
            row.emplace_back();
        }
    }
    // This keeps the width of the widest row. Other rows may be shorter, which is why GetCell
    // checks the length of the row itself.
    if (static_cast<int64_t>(row.size()) > mColumnCount) {
        mColumnCount = static_cast<int32_t>(row.size());
    }
    mRows.push_back(std::move(row));
}

const std::string& CCsvTable::GetCell(int32_t row, int32_t column) const {
    if (row < 0 || column < 0 || static_cast<size_t>(row) >= mRows.size()) {
        return kNoCell;
    }
    const std::vector<std::string>& fields = mRows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < fields.size() ? fields[static_cast<size_t>(column)]
                                                       : kNoCell;
}

// The first row serves as the header, and the first match wins for both keys. Matching is exact,
// so a key quoted in the file must be passed with its leading space.
const std::string& CCsvTable::GetCellByKeys(std::string_view rowKey,
                                            std::string_view columnKey) const {
    if (mRows.empty()) {
        return kNoCell;
    }
    int32_t column = -1;
    const std::vector<std::string>& header = mRows.front();
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == columnKey) {
            column = static_cast<int32_t>(i);
            break;
        }
    }
    if (column < 0) {
        return kNoCell;
    }
    // The search includes the header, so a row key equal to the header's first cell returns the
    // column's own name.
    for (size_t r = 0; r < mRows.size(); ++r) {
        if (!mRows[r].empty() && mRows[r].front() == rowKey) {
            return GetCell(static_cast<int32_t>(r), column);
        }
    }
    return kNoCell;
}
