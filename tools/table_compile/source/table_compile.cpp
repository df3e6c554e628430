/*
 * Turns a layout text into a list of columns, and a source text into table bytes by walking those
 * columns over each row. Both texts go through SplitLines, which yields words grouped under their
 * line numbers. ParseTableLayout reads the words as directives, while CompileTable hands each row
 * to WriteColumn, which passes single values on to WriteValue. One cursor into the row's words
 * moves from column to column, so a value belongs to a column by position alone. The first misfit
 * stops the work with a message in `error`, and the output vector is assigned only after the last
 * row is written.
 */
#include "kqtools/table_compile.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "binary_format.h"
#include "kqtools/binary_writer.h"

namespace kqtools {

namespace {

// The quoted flag is kept because it changes the meaning later: "{" in quotes is a text where a
// bare { opens a list, and "7" in quotes is refused by a number column.
struct Word {
    std::string text;
    bool quoted = false;
};

struct Line {
    int number = 0;  // where the line (or its first part) starts
    std::vector<Word> words;
};

std::string At(int line, const std::string& message) {
    return "line " + std::to_string(line) + ": " + message;
}

// A carriage return counts as white space, so files with CRLF line ends split the same way. A run
// of separators makes no empty word: `1,,2` is two values, and an empty text has to be written as
// "".
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == ',';
}

// Splits the text into lines of words, joining lines that end in '\'.
bool SplitLines(std::string_view text, std::vector<Line>& lines, std::string& error) {
    // Lines without words are dropped but still counted. Each entry pushed therefore has at least
    // one word, which ParseTableLayout relies on when it reads the first.
    Line current;
    int number = 1;
    current.number = 1;
    size_t i = 0;
    // Inside the loop `number` must be raised before this runs, as the next line takes its number
    // from it. The reset after the move gives that line a fresh, empty word list.
    auto endLine = [&]() {
        if (!current.words.empty()) {
            lines.push_back(std::move(current));
        }
        current = Line{};
        current.number = number;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++number;
            ++i;
            endLine();
        } else if (IsSeparator(c)) {
            ++i;
        } else if (c == '#') {
            // Stops at the line break without taking it, so that the first branch still ends the
            // row. A backslash at the end of a comment is skipped with it and continues nothing.
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (c == '\\' &&
                   (i + 1 == text.size() || text[i + 1] == '\n' ||
                    (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n'))) {
            // A continued row: skip the line break, keep the row open.
            i = text.find('\n', i);
            // With no line break left the search gives npos, and the row closes at the end of the
            // text. `current.number` stays as it was, so an error in a joined row names the line
            // where it began.
            i = i == std::string_view::npos ? text.size() : i + 1;
            ++number;
        } else if (c == '{' || c == '}') {
            current.words.push_back({std::string(1, c), false});
            ++i;
        } else if (c == '"') {
            Word word{std::string(), true};
            ++i;
            bool closed = false;
            while (i < text.size() && text[i] != '\n') {
                char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < text.size()) {
                    d = text[i++];
                    // Only n and t are translated. Other characters after a backslash stand for
                    // themselves, which is how \" puts a quote into the text without closing it.
                    d = d == 'n' ? '\n' : d == 't' ? '\t' : d;
                }
                word.text.push_back(d);
            }
            if (!closed) {
                error = At(number, "unterminated text");
                return false;
            }
            current.words.push_back(std::move(word));
        } else {
            // A backslash does not end a bare word: `abc\` at the end of a line is one word of
            // four characters and the row stops there. After a bare word, a continuation needs a
            // separator before its backslash.
            const size_t start = i;
            while (i < text.size() && text[i] != '\n' && !IsSeparator(text[i]) && text[i] != '#' &&
                   text[i] != '"' && text[i] != '{' && text[i] != '}') {
                ++i;
            }
            current.words.push_back({std::string(text.substr(start, i - start)), false});
        }
    }
    // The last line may have no line break to close it.
    endLine();
    return true;
}

// `list` is not among the names, which keeps lists out of lists and makes `column x list` without
// item types an error. An unknown word leaves `type` as it was.
bool ParseType(const std::string& word, TableColumnType& type) {
    static const struct {
        const char* name;
        TableColumnType type;
    } kTypes[] = {
        {"int8", TableColumnType::kInt8},          {"int16", TableColumnType::kInt16},
        {"int32", TableColumnType::kInt32},        {"masked_int32", TableColumnType::kMaskedInt32},
        {"int64", TableColumnType::kInt64},        {"float", TableColumnType::kFloat},
        {"bool", TableColumnType::kBool},          {"lstring", TableColumnType::kLengthString},
        {"wstring", TableColumnType::kWideString}, {"string", TableColumnType::kString},
    };
    for (const auto& entry : kTypes) {
        if (word == entry.name) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

bool WriteValue(BinaryWriter& out, const TableColumn& column, const Word& word, int line,
                std::string& error) {
    const bool text = column.type == TableColumnType::kLengthString ||
                      column.type == TableColumnType::kWideString ||
                      column.type == TableColumnType::kString;
    if (word.quoted && !text) {
        error = At(line, "column " + column.name + " takes no text");
        return false;
    }
    int64_t value = 0;
    // On success the result is in `value`; on failure the message is already set and the case only
    // has to return.
    auto integer = [&](int64_t lowest, int64_t highest) {
        if (!ParseTextInteger(word.text, lowest, highest, value)) {
            error = At(line, "'" + word.text + "' does not fit column " + column.name);
            return false;
        }
        return true;
    };
    switch (column.type) {
        case TableColumnType::kInt8:
            // Signed and unsigned spellings share the column: -1 and 255 both become the byte
            // 0xFF.
            if (!integer(-128, 255))
                return false;
            out.U8(static_cast<uint8_t>(value & 0xFF));
            return true;
        case TableColumnType::kInt16:
            if (!integer(-32768, 65535))
                return false;
            // Low byte first: -2 has the pattern 0xFFFE and goes out as FE FF.
            out.U8(static_cast<uint8_t>(value & 0xFF));
            out.U8(static_cast<uint8_t>((value >> 8) & 0xFF));
            return true;
        case TableColumnType::kInt32:
        case TableColumnType::kMaskedInt32:
            // Hex may spell the bit pattern of a negative value.
            if (!integer(std::numeric_limits<int32_t>::min(), int64_t{0xFFFFFFFF}))
                return false;
            // The range above lets everything up to 0xFFFFFFFF through, so values over 2147483647
            // are refused here unless written in hex: 0xFFFFFFFF becomes -1, while 4294967295 is
            // an error.
            if (value > std::numeric_limits<int32_t>::max() &&
                word.text.find('x') == std::string::npos &&
                word.text.find('X') == std::string::npos) {
                error = At(line, "'" + word.text + "' does not fit column " + column.name);
                return false;
            }
            // The mask works on the 32-bit pattern, after the range checks on the value as
            // written. For an unmasked column the XOR with 0 changes nothing.
            out.Int32(static_cast<int32_t>(
                static_cast<uint32_t>(value) ^
                (column.type == TableColumnType::kMaskedInt32 ? binary_format::kFieldMask : 0u)));
            return true;
        case TableColumnType::kInt64:
            if (!integer(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()))
                return false;
            out.Int64(static_cast<uint64_t>(value));
            return true;
        case TableColumnType::kFloat: {
            const char* begin = word.text.c_str();
            char* end = nullptr;
            const float f = std::strtof(begin, &end);
            // strtof stops at the first character it cannot use, so the end pointer shows whether
            // the whole word was a number: for `1.5x` it points at the x. An empty word would pass
            // that comparison and needs its own test.
            if (word.text.empty() || end != begin + word.text.size()) {
                error = At(line, "'" + word.text + "' is not a number for column " + column.name);
                return false;
            }
            out.Float(f);
            return true;
        }
        case TableColumnType::kBool:
            if (word.text == "true" || word.text == "1") {
                out.U8(1);
            } else if (word.text == "false" || word.text == "0") {
                out.U8(0);
            } else {
                error =
                    At(line, "'" + word.text + "' is not true or false for column " + column.name);
                return false;
            }
            return true;
        case TableColumnType::kLengthString:
            out.LengthString(word.text);
            return true;
        case TableColumnType::kWideString:
            out.WideString(word.text);
            return true;
        case TableColumnType::kString:
            out.String(word.text);
            return true;
        // WriteColumn unpacks lists itself and ParseType gives their items plain types, so a
        // parsed layout brings no list here.
        case TableColumnType::kList:
            break;
    }
    return false;
}

bool IsBrace(const Word& word, char brace) {
    return !word.quoted && word.text.size() == 1 && word.text[0] == brace;
}

// The row's values from `next` on for one column: a plain value, or a list
// between braces written as its count and sub-rows.
bool WriteColumn(BinaryWriter& out, const TableColumn& column, const std::vector<Word>& words,
                 size_t& next, int line, std::string& error) {
    // Past this check words[next] exists for both kinds of column. On success `next` is left at
    // the first word of the following column.
    if (next >= words.size()) {
        error = At(line, "no value for column " + column.name);
        return false;
    }
    if (column.type != TableColumnType::kList) {
        if (IsBrace(words[next], '{') || IsBrace(words[next], '}')) {
            error = At(line, "column " + column.name + " takes no list");
            return false;
        }
        return WriteValue(out, column, words[next++], line, error);
    }
    if (!IsBrace(words[next], '{')) {
        error = At(line, "column " + column.name + " is a list in { }");
        return false;
    }
    // The closing brace is looked for before anything is written, because the count goes ahead of
    // the values.
    size_t end = next + 1;
    while (end < words.size() && !IsBrace(words[end], '}')) {
        if (IsBrace(words[end], '{')) {
            error = At(line, "a list inside the list of column " + column.name);
            return false;
        }
        ++end;
    }
    if (end == words.size()) {
        error = At(line, "the list of column " + column.name + " has no }");
        return false;
    }
    const size_t values = end - next - 1;
    const size_t width = column.items.size();
    // The width is not zero in a parsed layout, since a list there has at least one item type. An
    // empty list passes, as 0 % width is 0, and is written as a bare count of 0.
    if (values % width != 0 || values / width > std::numeric_limits<int32_t>::max()) {
        error = At(line, "the list of column " + column.name + " holds " + std::to_string(values) +
                             " values, not sub-rows of " + std::to_string(width));
        return false;
    }
    // For `1 {A 2 "" -1} 9` with items lstring int32, `next` is 1 and `end` is 6: 4 values over a
    // width of 2 give a count of 2, and `next` moves on to 7, the word 9.
    out.Int32(static_cast<int32_t>(values / width));
    for (size_t i = 0; i < values; ++i) {
        if (!WriteValue(out, column.items[i % width], words[next + 1 + i], line, error)) {
            return false;
        }
    }
    next = end + 1;
    return true;
}

}  // namespace

bool ParseTableLayout(std::string_view text, TableLayout& layout, std::string& error) {
    // Nothing carries over from an earlier use of `layout`. After an error it may hold the columns
    // read so far.
    layout = TableLayout{};
    std::vector<Line> lines;
    if (!SplitLines(text, lines, error)) {
        return false;
    }
    for (const Line& line : lines) {
        const std::vector<Word>& w = line.words;
        const std::string& directive = w[0].text;
        if (directive == "count" && w.size() == 2 &&
            (w[1].text == "int32" || w[1].text == "none")) {
            // A repeated count or dictionary line replaces the earlier one, while column lines add
            // up in the order they are written.
            layout.countPrefix = w[1].text == "int32";
        } else if (directive == "dictionary" && w.size() == 2 &&
                   (w[1].text == "none" || w[1].text == "narrow" || w[1].text == "wide")) {
            layout.dictionary = w[1].text == "none"     ? TableLayout::Dictionary::kNone
                                : w[1].text == "narrow" ? TableLayout::Dictionary::kNarrow
                                                        : TableLayout::Dictionary::kWide;
        } else if (directive == "column" && w.size() >= 4 && w[2].text == "list") {
            TableColumn column{w[1].text, TableColumnType::kList, {}};
            for (size_t i = 3; i < w.size(); ++i) {
                // Items are named by position for the error messages: the int32 of `column pairs
                // list lstring int32` is `pairs.1`. The type given here is a placeholder until
                // ParseType sets it.
                TableColumn item{
                    w[1].text + "." + std::to_string(i - 3), TableColumnType::kInt32, {}};
                if (!ParseType(w[i].text, item.type)) {
                    error = At(line.number, "no column type '" + w[i].text + "'");
                    return false;
                }
                column.items.push_back(std::move(item));
            }
            layout.columns.push_back(std::move(column));
        } else if (directive == "column" && w.size() == 3) {
            TableColumn column{w[1].text, TableColumnType::kInt32, {}};
            if (!ParseType(w[2].text, column.type)) {
                error = At(line.number, "no column type '" + w[2].text + "'");
                return false;
            }
            layout.columns.push_back(std::move(column));
        } else {
            error =
                At(line.number, "expected count, dictionary or column, found '" + directive + "'");
            return false;
        }
    }
    if (layout.columns.empty()) {
        error = "line 1: a layout needs at least one column";
        return false;
    }
    return true;
}

bool CompileTable(const TableLayout& layout, std::string_view source, std::vector<uint8_t>& out,
                  std::string& error) {
    // The whole source is split before any byte is written, since the count in front needs the
    // number of rows. The limit below keeps that number within an int32.
    std::vector<Line> rows;
    if (!SplitLines(source, rows, error)) {
        return false;
    }
    if (rows.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        error = "line 1: too many rows";
        return false;
    }
    BinaryWriter writer;
    if (layout.dictionary != TableLayout::Dictionary::kNone) {
        writer.BeginDictionary(layout.dictionary == TableLayout::Dictionary::kWide);
    }
    if (layout.countPrefix) {
        writer.Int32(static_cast<int32_t>(rows.size()));
    }
    bool hasList = false;
    // A list takes a varying number of words, so a single list column rules out checking rows by
    // their word count.
    for (const TableColumn& column : layout.columns) {
        hasList = hasList || column.type == TableColumnType::kList;
    }
    for (const Line& row : rows) {
        // Without lists a row's width is its number of words, as ever.
        if (!hasList && row.words.size() != layout.columns.size()) {
            error =
                At(row.number, std::to_string(row.words.size()) + " values where the table has " +
                                   std::to_string(layout.columns.size()) + " columns");
            return false;
        }
        size_t next = 0;
        for (const TableColumn& column : layout.columns) {
            if (!WriteColumn(writer, column, row.words, next, row.number, error)) {
                return false;
            }
        }
        // Only a table with lists can have words left here. Too few words are reported by
        // WriteColumn instead.
        if (next != row.words.size()) {
            error = At(row.number, std::to_string(row.words.size() - next) +
                                       " values after the table's last column");
            return false;
        }
    }
    writer.EndDictionary();
    // `out` is first touched here, so a failed call leaves the caller's bytes as they were.
    out = writer.Take();
    return true;
}

}  // namespace kqtools
