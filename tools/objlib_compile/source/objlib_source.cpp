/*
 * Turns the readable text of a class library into an ObjlibSource and writes that as three
 * separate binary tables. ParseObjlibSource picks a branch by the first word of each statement and
 * hands one shared Scanner down to ParseClass and ParseAttribute, so position and line number
 * carry on from one to the next. An attribute's body is cut out as a whole brace block and given
 * to ParseAttributeRecord. Parsing stops at the first refusal with a message in error, and out
 * then holds what was read up to there. CheckClassLibrary is a separate step that the parser does
 * not run, and the writers do not run it either.
 */
#include "kqtools/objlib_source.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "kqtools/binary_writer.h"
#include "kqtools/record_writer.h"

namespace kqtools {
namespace {

// Walks the source word by word, with line numbers; a '{' block is taken
// whole (nested braces, texts and comments inside it respected).
class Scanner {
public:
    explicit Scanner(std::string_view text) : mText(text) {}

    // The next word on the current line; empty at the end of the line.
    std::string_view WordOnLine() {
        // The result is also empty in front of a '{', since word() stops there. A stray '{' after
        // a complete statement therefore passes EndOfLine, and is refused as an empty keyword by
        // the next statement.
        skipBlanks(false);
        return word();
    }
    // Moves to the next line that holds a word; false at the end of text.
    bool NextStatement() {
        // Skipping starts at the current position, so words still unread on this line would be
        // taken as a new statement. Callers use up the line first, through EndOfLine or IntsToEnd.
        skipBlanks(true);
        return mPos < mText.size();
    }
    int Line() const { return mLine; }

    // The text between a '{' (next on the line) and its matching '}'.
    bool Block(std::string_view& inner, int& firstLine, std::string& error) {
        // Newlines are not crossed here, so the '{' has to stand on the same line as the words
        // before it.
        skipBlanks(false);
        if (mPos >= mText.size() || mText[mPos] != '{') {
            error = "line " + std::to_string(mLine) + ": '{' expected";
            return false;
        }
        // Kept because mLine moves on through the block, while a missing '}' is reported at the
        // line that opened it.
        const int openLine = mLine;
        ++mPos;
        firstLine = mLine;
        const size_t start = mPos;
        int depth = 1;
        while (mPos < mText.size()) {
            const char c = mText[mPos];
            if (c == '\n') {
                ++mLine;
            } else if (c == '#') {
                // Stops on the newline without consuming it, so that the next round counts the
                // line. Quotes and braces in the comment are passed over unseen.
                while (mPos < mText.size() && mText[mPos] != '\n') {
                    ++mPos;
                }
                continue;
            } else if (c == '"') {
                ++mPos;
                while (mPos < mText.size() && mText[mPos] != '"') {
                    // A backslash takes the next character with it, so \" does not end the text.
                    // The newline test comes after this step, so an escaped newline is counted
                    // too.
                    if (mText[mPos] == '\\' && mPos + 1 < mText.size()) {
                        ++mPos;
                    }
                    if (mText[mPos] == '\n') {
                        ++mLine;
                    }
                    ++mPos;
                }
            } else if (c == '{') {
                // For "{ a { b } }" depth goes 1, 2, 1, 0; an inner '}' only lowers it and is then
                // stepped over like any other character.
                ++depth;
            } else if (c == '}' && --depth == 0) {
                // The view leaves out both braces and points into the scanned text, so it is valid
                // only as long as that text is.
                inner = mText.substr(start, mPos - start);
                ++mPos;
                return true;
            }
            ++mPos;
        }
        error = "line " + std::to_string(openLine) + ": '{' without its '}'";
        return false;
    }

private:
    void skipBlanks(bool acrossLines) {
        while (mPos < mText.size()) {
            const char c = mText[mPos];
            if (c == '#') {
                while (mPos < mText.size() && mText[mPos] != '\n') {
                    ++mPos;
                }
            } else if (c == '\n') {
                // The newline stays unread, so further WordOnLine calls keep returning an empty
                // word until NextStatement moves on.
                if (!acrossLines) {
                    return;
                }
                ++mLine;
                ++mPos;
            } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
                ++mPos;
            } else {
                return;
            }
        }
    }
    std::string_view word() {
        const size_t start = mPos;
        // Ending at '{' and '#' as well as at blanks lets "instance{" split into the word and the
        // start of its block.
        while (mPos < mText.size() && std::isspace(static_cast<unsigned char>(mText[mPos])) == 0 &&
               mText[mPos] != '#' && mText[mPos] != '{') {
            ++mPos;
        }
        return mText.substr(start, mPos - start);
    }

    // Not owned: the text must outlive the scanner and the views it returns.
    std::string_view mText;
    size_t mPos = 0;
    int mLine = 1;
};

// Takes the sign off first and then reads the digits as unsigned, so "-0x10" gives -16, while
// "--5" and "+5" are refused. The range test comes last, so out may already hold a value when the
// result is false.
bool ToInt(std::string_view word, int64_t low, int64_t high, int64_t& out) {
    int base = 10;
    bool negative = false;
    if (!word.empty() && word[0] == '-') {
        negative = true;
        word.remove_prefix(1);
    }
    // A bare "0x" is too short for this branch; it is read as decimal, stops at the 'x' and is
    // refused.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    // The end pointer must reach the end of the word, or "12x" would pass as 12. The upper limit
    // keeps the cast and the negation below from overflowing.
    if (word.empty() || ec != std::errc() || ptr != word.data() + word.size() ||
        value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return false;
    }
    out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return out >= low && out <= high;
}

// A missing word arrives here empty and fails like a bad one, so "class A" reports type id ''. Hex
// is held to the signed range too: 0xFFFFFFFF is 4294967295 and is refused, so -1 has to be
// written as -1.
bool Int32Of(std::string_view word, int line, const char* what, int32_t& out, std::string& error) {
    int64_t value = 0;
    if (!ToInt(word, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
               value)) {
        error = "line " + std::to_string(line) + ": " + what + " '" + std::string(word) +
                "' is not a 32-bit integer";
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

// The rest of the line as 32-bit integers.
bool IntsToEnd(Scanner& scan, const char* what, std::vector<int32_t>& out, std::string& error) {
    // Values are appended, so several "values" lines in one class add up in order.
    for (std::string_view word = scan.WordOnLine(); !word.empty(); word = scan.WordOnLine()) {
        int32_t value = 0;
        if (!Int32Of(word, scan.Line(), what, value, error)) {
            return false;
        }
        out.push_back(value);
    }
    return true;
}

bool EndOfLine(Scanner& scan, std::string& error) {
    const std::string_view extra = scan.WordOnLine();
    if (!extra.empty()) {
        error = "line " + std::to_string(scan.Line()) + ": unexpected '" + std::string(extra) + "'";
        return false;
    }
    return true;
}

bool ParseAttribute(Scanner& scan, ObjlibSource::Class& cls, std::string& error) {
    const int line = scan.Line();
    const std::string_view typeWord = scan.WordOnLine();
    const int32_t typeId = ParseAttributeRecordType(typeWord);
    // Zero stands for an unknown name, so it can't serve as a type id.
    if (typeId == 0) {
        error = "line " + std::to_string(line) + ": no record type '" + std::string(typeWord) + "'";
        return false;
    }
    ObjlibSource::Attribute attribute;
    attribute.id = typeId;
    const std::string_view mode = scan.WordOnLine();
    if (mode == "instance") {
        attribute.flag = 0;
    } else if (mode == "class") {
        attribute.flag = 1;
    } else if (mode == "flag") {
        int64_t flag = 0;
        const std::string_view value = scan.WordOnLine();
        if (!ToInt(value, 0, 0xFFFF, flag)) {
            error = "line " + std::to_string(line) + ": flag '" + std::string(value) +
                    "' is not a 16-bit value";
            return false;
        }
        attribute.flag = static_cast<uint16_t>(flag);
    } else {
        error = "line " + std::to_string(line) + ": 'instance', 'class' or 'flag N' expected";
        return false;
    }
    std::string_view inner;
    int firstLine = line;
    if (!scan.Block(inner, firstLine, error)) {
        return false;
    }
    // The record parser gets the line of the '{', so that its messages count lines of the whole
    // source and not of the block. A null record means failure.
    attribute.record = ParseAttributeRecord(typeId, inner, error, firstLine);
    if (attribute.record == nullptr) {
        return false;
    }
    cls.attributes.push_back(std::move(attribute));
    return EndOfLine(scan, error);
}

// The class is built in a local and moved into out at its "end", so one that fails in its body
// leaves nothing behind. The line of the "class" statement is kept to report a missing "end".
bool ParseClass(Scanner& scan, ObjlibSource& out, std::string& error) {
    ObjlibSource::Class cls;
    const int line = scan.Line();
    cls.name = std::string(scan.WordOnLine());
    if (cls.name.empty()) {
        error = "line " + std::to_string(line) + ": a class needs a name and a type id";
        return false;
    }
    if (!Int32Of(scan.WordOnLine(), line, "type id", cls.typeId, error) ||
        !EndOfLine(scan, error)) {
        return false;
    }
    while (scan.NextStatement()) {
        const std::string_view keyword = scan.WordOnLine();
        if (keyword == "end") {
            out.classes.push_back(std::move(cls));
            return EndOfLine(scan, error);
        }
        if (keyword == "values") {
            if (!IntsToEnd(scan, "value", cls.values, error)) {
                return false;
            }
        } else if (keyword == "attribute") {
            if (!ParseAttribute(scan, cls, error)) {
                return false;
            }
        } else {
            error = "line " + std::to_string(scan.Line()) + ": '" + std::string(keyword) +
                    "' inside class " + cls.name;
            return false;
        }
    }
    error = "line " + std::to_string(line) + ": class " + cls.name + " has no 'end'";
    return false;
}

// Writes the low 16 bits, low byte first: 0x474F goes out as 4F 47. Higher bits are dropped.
void WriteS16(BinaryWriter& out, int32_t value) {
    out.U8(static_cast<uint8_t>(value & 0xFF));
    out.U8(static_cast<uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

// Compares each class with the ones before it, so the message names the later class first and the
// earlier one as the original. On success error is left as it was.
bool CheckClassLibrary(const ObjlibSource& source, std::string& error) {
    for (size_t i = 0; i < source.classes.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            const ObjlibSource::Class& a = source.classes[j];
            const ObjlibSource::Class& b = source.classes[i];
            if (a.name == b.name || a.typeId == b.typeId) {
                error = "class " + b.name + " " + std::to_string(b.typeId) +
                        " repeats the name or type id of class " + a.name + " " +
                        std::to_string(a.typeId);
                return false;
            }
        }
    }
    return true;
}

bool ParseObjlibSource(std::string_view text, ObjlibSource& out, std::string& error) {
    // Results of an earlier parse are dropped; error is not cleared, so callers pass it in empty.
    out = ObjlibSource{};
    Scanner scan(text);
    while (scan.NextStatement()) {
        const int line = scan.Line();
        const std::string_view keyword = scan.WordOnLine();
        if (keyword == "strings") {
            const std::string_view mode = scan.WordOnLine();
            if (mode == "inline") {
                out.strings = ObjlibSource::Strings::kInline;
            } else if (mode == "narrow") {
                out.strings = ObjlibSource::Strings::kNarrow;
            } else if (mode == "wide") {
                out.strings = ObjlibSource::Strings::kWide;
            } else {
                error = "line " + std::to_string(line) + ": 'inline', 'narrow' or 'wide' expected";
                return false;
            }
            if (!EndOfLine(scan, error)) {
                return false;
            }
        } else if (keyword == "number") {
            ObjlibSource::Number number;
            number.name = std::string(scan.WordOnLine());
            if (number.name.empty() || !Int32Of(scan.WordOnLine(), line, "id", number.id, error) ||
                !Int32Of(scan.WordOnLine(), line, "value", number.value, error) ||
                !EndOfLine(scan, error)) {
                // Of the four tests above only the empty name sets no message of its own, so this
                // fills the gap for that case.
                if (error.empty()) {
                    error = "line " + std::to_string(line) + ": number NAME ID VALUE expected";
                }
                return false;
            }
            out.numbers.push_back(std::move(number));
        } else if (keyword == "damage") {
            std::vector<int32_t> columns;
            if (!IntsToEnd(scan, "column", columns, error)) {
                return false;
            }
            // The count must be checked before the copy below, which writes as many values as were
            // read into an array of 14.
            if (columns.size() != 14) {
                error = "line " + std::to_string(line) + ": a damage entry has 14 columns, not " +
                        std::to_string(columns.size());
                return false;
            }
            std::array<int32_t, 14> entry{};
            std::copy(columns.begin(), columns.end(), entry.begin());
            out.damage.push_back(entry);
        } else if (keyword == "class") {
            if (!ParseClass(scan, out, error)) {
                return false;
            }
        } else {
            error = "line " + std::to_string(line) + ": unknown statement '" +
                    std::string(keyword) + "'";
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> WriteClassLibrary(const ObjlibSource& source) {
    BinaryWriter out;
    if (source.strings != ObjlibSource::Strings::kInline) {
        out.BeginDictionary(source.strings == ObjlibSource::Strings::kWide);
    }
    WriteS16(out, 0x474F);
    WriteS16(out, 3);
    out.Int32(static_cast<int32_t>(source.classes.size()));
    // One zero is reserved per class, because a class's position is known only once those before
    // it are written. The loop below patches slot i, at offsetTable + i * 4, with the size reached
    // so far.
    const size_t offsetTable = out.Size();
    for (size_t i = 0; i < source.classes.size(); ++i) {
        out.Int32(0);
    }
    for (size_t i = 0; i < source.classes.size(); ++i) {
        const ObjlibSource::Class& cls = source.classes[i];
        out.PatchInt32(offsetTable + i * 4, static_cast<int32_t>(out.Size()));
        out.Int32(cls.typeId);
        out.Int32(static_cast<int32_t>(cls.values.size()));
        for (int32_t value : cls.values) {
            out.Int32(value);
        }
        WriteS16(out, static_cast<int32_t>(cls.attributes.size()));
        out.String(cls.name);
        // The pairs of id and flag for all attributes come first, then all records in the same
        // order, so the n-th pair belongs to the n-th record.
        for (const ObjlibSource::Attribute& attribute : cls.attributes) {
            out.Int32(attribute.id);
            WriteS16(out, attribute.flag);
        }
        for (const ObjlibSource::Attribute& attribute : cls.attributes) {
            // Needs a non-null record; ParseAttribute adds an attribute only after checking that.
            WriteAttributeRecord(out, *attribute.record);
        }
    }
    out.EndDictionary();
    return out.Take();
}

std::vector<uint8_t> WriteObjectNumbers(const ObjlibSource& source) {
    BinaryWriter out;
    out.Int32(static_cast<int32_t>(source.numbers.size()));
    for (const ObjlibSource::Number& number : source.numbers) {
        out.LengthString(number.name);
        out.Int32(number.id);
        out.Int32(number.value);
    }
    return out.Take();
}

// The column count is not stored: after the entry count, each entry is 14 integers in a row.
std::vector<uint8_t> WriteDamageInfos(const ObjlibSource& source) {
    BinaryWriter out;
    out.Int32(static_cast<int32_t>(source.damage.size()));
    for (const std::array<int32_t, 14>& entry : source.damage) {
        for (int32_t column : entry) {
            out.Int32(column);
        }
    }
    return out.Take();
}

}  // namespace kqtools
