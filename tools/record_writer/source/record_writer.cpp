/*
 * Every conversion here is one walk over a record: Visit hands its fields in order to a visitor,
 * which writes them as bytes, fills them from tokens, prints them or invents values. Reading text
 * takes two stages: Tokenize splits it into tokens with line numbers, then the parser consumes
 * them in step with the walk. A visitor also answers how long each list is, and the walk goes
 * through that many items. Printer and tokenizer must agree on quoting and labels, or a printed
 * record no longer parses back.
 */
#include "kqtools/record_writer.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "attribute_record_factory.h"

namespace kqtools {

namespace {

// The walk is shared with the reader, which is why it takes a record it may
// change; this visitor only looks, and a list's answered count equals its
// size, so nothing is resized.
CAttributeRecord& Walkable(const CAttributeRecord& record) {
    return const_cast<CAttributeRecord&>(record);
}

// Fields go out back to back, without names or markers. The end of a list or item adds nothing to
// the bytes, so the count from BeginList is all that tells a reader where a list stops.
class BinaryFieldWriter final : public IRecordFieldVisitor {
public:
    explicit BinaryFieldWriter(BinaryWriter& out) : mOut(out) {}

    void Int32(const char*, int32_t& value) override { mOut.Int32(value); }
    void Float(const char*, float& value) override { mOut.Float(value); }
    void Bool(const char*, bool& value) override { mOut.U8(value ? 1 : 0); }
    void Int8(const char*, int8_t& value) override { mOut.U8(static_cast<uint8_t>(value)); }
    void String(const char*, std::string& value) override { mOut.String(value); }
    uint64_t BeginList(const char*, uint64_t count, uint64_t) override {
        mOut.Int32(static_cast<int32_t>(count));
        return count;
    }

private:
    BinaryWriter& mOut;
};

// ---- Readable text -------------------------------------------------------

struct Token {
    enum Kind { kWord, kQuoted, kLabel, kOpenList, kCloseList, kOpenItem, kCloseItem } kind;
    std::string text;
    int line;
};

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

bool IsSpecial(char c) {
    return c == '[' || c == ']' || c == '{' || c == '}' || c == '"' || c == '#' || c == ':';
}

// Works without knowing the record type and does not match brackets; BeginList and Close do that
// later. On false the tokens read so far stay in the vector.
bool Tokenize(std::string_view text, int firstLine, std::vector<Token>& tokens,
              std::string& error) {
    int line = firstLine;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Tested before IsSeparator, which accepts a line break too and would skip it without
        // counting the line.
        if (c == '\n') {
            ++line;
            ++i;
        } else if (IsSeparator(c)) {
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (c == '[' || c == ']' || c == '{' || c == '}') {
            const Token::Kind kind = c == '['   ? Token::kOpenList
                                     : c == ']' ? Token::kCloseList
                                     : c == '{' ? Token::kOpenItem
                                                : Token::kCloseItem;
            tokens.push_back({kind, std::string(1, c), line});
            ++i;
        } else if (c == '"') {
            std::string value;
            const int startLine = line;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\n') {
                    ++line;
                } else if (d == '\\' && i < text.size()) {
                    // Taking the escaped character here keeps an escaped quote away from the
                    // closing test. Only n and t change their meaning; any other character, such
                    // as a second backslash, stands for itself.
                    d = text[i++];
                    d = d == 'n' ? '\n' : d == 't' ? '\t' : d;
                }
                value.push_back(d);
            }
            if (!closed) {
                error = "line " + std::to_string(startLine) + ": unterminated text";
                return false;
            }
            tokens.push_back({Token::kQuoted, std::move(value), startLine});
        } else if (c == ':') {
            // A label's colon must touch its word: in 'name : 1' the space ends the word first,
            // and the colon arrives here.
            error = "line " + std::to_string(line) + ": ':' without a field name";
            return false;
        } else {
            const size_t start = i;
            while (i < text.size() && !IsSeparator(text[i]) && !IsSpecial(text[i])) {
                ++i;
            }
            std::string word(text.substr(start, i - start));
            if (i < text.size() && text[i] == ':') {
                ++i;
                tokens.push_back({Token::kLabel, std::move(word), line});
            } else {
                tokens.push_back({Token::kWord, std::move(word), line});
            }
        }
    }
    return true;
}

// Consumes the token list in field order; the first mismatch stops it and
// is kept as the error.
class TextFieldParser final : public IRecordFieldVisitor {
public:
    explicit TextFieldParser(const std::vector<Token>& tokens) : mTokens(tokens) {}

    void Int32(const char* name, int32_t& value) override {
        const Token* token = Value(name, "a whole number");
        int64_t parsed = 0;
        if (token != nullptr) {
            // Hex may spell the bit pattern of a negative value (0xFFFFFFFF).
            const bool hex = token->text.size() > 2 && token->text[1] == 'x';
            // The wider limit holds for hex only: 0xFFFFFFFF passes, while decimal 2147483648 is
            // refused.
            if (!ParseTextInteger(token->text, std::numeric_limits<int32_t>::min(),
                              hex ? int64_t{0xFFFFFFFF} : std::numeric_limits<int32_t>::max(),
                              parsed)) {
                Fail(*token,
                     std::string("'") + token->text + "' is not a 32-bit whole number for " + name);
                return;
            }
            // The low 32 bits are kept: 4294967295 becomes -1, and a plain -1 stays -1.
            value = static_cast<int32_t>(static_cast<uint32_t>(parsed));
        }
    }
    void Float(const char* name, float& value) override {
        const Token* token = Value(name, "a number");
        if (token == nullptr) {
            return;
        }
        const char* begin = token->text.c_str();
        char* end = nullptr;
        errno = 0;
        const float parsed = std::strtof(begin, &end);
        // strtof stops at the first character it cannot use, so the stop must be the token's end:
        // '1.5x' leaves the x over and is refused.
        if (token->text.empty() || end != begin + token->text.size()) {
            Fail(*token, std::string("'") + token->text + "' is not a number for " + name);
            return;
        }
        value = parsed;
    }
    void Bool(const char* name, bool& value) override {
        const Token* token = Value(name, "true or false");
        if (token == nullptr) {
            return;
        }
        if (token->text == "true" || token->text == "1") {
            value = true;
        } else if (token->text == "false" || token->text == "0") {
            value = false;
        } else {
            Fail(*token, std::string("'") + token->text + "' is not true or false for " + name);
        }
    }
    void Int8(const char* name, int8_t& value) override {
        const Token* token = Value(name, "a byte");
        int64_t parsed = 0;
        if (token == nullptr) {
            return;
        }
        if (!ParseTextInteger(token->text, -128, 255, parsed)) {
            Fail(*token,
                 std::string("'") + token->text + "' is not a byte (-128 to 255) for " + name);
            return;
        }
        // Both spellings meet here: 255 and -1 leave the same 0xFF, stored as -1, and 128 becomes
        // -128.
        value = static_cast<int8_t>(static_cast<uint8_t>(parsed & 0xFF));
    }
    void String(const char* name, std::string& value) override {
        // Only texts may be quoted, so a quoted 7 is refused for a number, while a bare 7 or true
        // is a valid text.
        const Token* token = Value(name, "a text", true);
        if (token != nullptr) {
            value = token->text;
        }
    }
    // The walk needs the length before the items, so this looks ahead without consuming them.
    // mPosition stays just behind the '[' and the callbacks for the items read on from there.
    uint64_t BeginList(const char* name, uint64_t, uint64_t) override {
        if (!mError.empty()) {
            return 0;
        }
        SkipLabel(name);
        // A wrong label is still unread at this point, so Next returns it and the kind test below
        // ends the call; Fail keeps the label's message.
        const Token* open = Next(name, "a list in [ ]");
        if (open == nullptr) {
            return 0;
        }
        if (open->kind != Token::kOpenList) {
            Fail(*open, std::string("expected a list in [ ] for ") + name);
            return 0;
        }
        // The item count is the number of values at this depth up to the
        // matching bracket; a structure item counts once.
        uint64_t count = 0;
        int depth = 0;
        // For [ {1 2} {3 4} ] the two opening braces at depth 0 give 2; the numbers lie at depth 1
        // and do not count.
        for (size_t i = mPosition; i < mTokens.size(); ++i) {
            const Token::Kind kind = mTokens[i].kind;
            if (kind == Token::kOpenList || kind == Token::kOpenItem) {
                if (depth == 0) {
                    ++count;
                }
                ++depth;
            } else if (kind == Token::kCloseList || kind == Token::kCloseItem) {
                // Either closing bracket ends the count. In '[1 }' the answer is 1, and EndList
                // then finds '}' where ']' is due.
                if (depth == 0) {
                    return count;
                }
                --depth;
            } else if (kind != Token::kLabel && depth == 0) {
                ++count;
            }
        }
        Fail(*open, std::string("the list of ") + name + " is not closed");
        return 0;
    }
    void EndList() override { Close(Token::kCloseList, "]"); }
    void BeginItem() override {
        if (!mError.empty()) {
            return;
        }
        const Token* open = Next("a structure", "{");
        if (open != nullptr && open->kind != Token::kOpenItem) {
            Fail(*open, "expected a structure in { }");
        }
    }
    void EndItem() override { Close(Token::kCloseItem, "}"); }

    // What is left once the record is complete.
    void Finish() {
        // After an error unread tokens are normal, so leftovers count only when there was none.
        if (mError.empty() && mPosition < mTokens.size()) {
            Fail(mTokens[mPosition],
                 "'" + mTokens[mPosition].text + "' is more than the record holds");
        }
    }
    const std::string& Error() const { return mError; }

private:
    // The first message wins. The callbacks cannot end the walk, so after an error the remaining
    // ones are still called; their test of mError makes them leave the fields alone.
    void Fail(const Token& token, const std::string& message) {
        if (mError.empty()) {
            mError = "line " + std::to_string(token.line) + ": " + message;
        }
    }
    void FailAtEnd(const std::string& message) {
        if (mError.empty()) {
            const int line = mTokens.empty() ? 1 : mTokens.back().line;
            mError = "line " + std::to_string(line) + ": " + message;
        }
    }

    // A label before a value must name the field the value is for.
    void SkipLabel(const char* name) {
        if (mPosition < mTokens.size() && mTokens[mPosition].kind == Token::kLabel) {
            if (mTokens[mPosition].text != name) {
                Fail(mTokens[mPosition],
                     "found '" + mTokens[mPosition].text + ":' where " + name + " comes");
                return;
            }
            ++mPosition;
        }
    }

    // Hands out the next token whatever its kind; the caller checks that. Null comes only at the
    // end of the tokens, with the error set.
    const Token* Next(const char* name, const char* what) {
        if (mPosition >= mTokens.size()) {
            FailAtEnd(std::string("the record ends where ") + name + " (" + what + ") comes");
            return nullptr;
        }
        return &mTokens[mPosition++];
    }

    const Token* Value(const char* name, const char* what, bool quotedAllowed = false) {
        if (!mError.empty()) {
            return nullptr;
        }
        SkipLabel(name);
        if (!mError.empty()) {
            return nullptr;
        }
        const Token* token = Next(name, what);
        if (token == nullptr) {
            return nullptr;
        }
        if (token->kind == Token::kWord || (quotedAllowed && token->kind == Token::kQuoted)) {
            return token;
        }
        Fail(*token,
             "expected " + std::string(what) + " for " + name + ", found '" + token->text + "'");
        return nullptr;
    }

    // Also catches an item with too many values: in {1 2 3} for a structure of two numbers the 3
    // stands where '}' is due.
    void Close(Token::Kind kind, const char* bracket) {
        if (!mError.empty()) {
            return;
        }
        if (mPosition >= mTokens.size()) {
            FailAtEnd(std::string("missing '") + bracket + "'");
        } else if (mTokens[mPosition].kind != kind) {
            Fail(mTokens[mPosition], std::string("expected '") + bracket + "', found '" +
                                         mTokens[mPosition].text + "'");
        } else {
            ++mPosition;
        }
    }

    // Not a copy: the tokens must outlive the parser, and pointers from Next lead into them.
    const std::vector<Token>& mTokens;
    size_t mPosition = 0;
    std::string mError;
};

// Says whether a text printed without quotes reads back as the same word. An empty one would leave
// no token, and the next value would be taken in its place.
bool IsBareWord(const std::string& text) {
    if (text.empty() || text == "true" || text == "false") {
        return false;
    }
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up, as in UTF-8, are negative; without the cast
        // they would pass for control characters and force quotes.
        if (IsSeparator(c) || IsSpecial(c) || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

class TextFieldFormatter final : public IRecordFieldVisitor {
public:
    void Int32(const char* name, int32_t& value) override { Put(name, std::to_string(value)); }
    void Float(const char* name, float& value) override {
        char buffer[32];
        // With no precision given, to_chars writes the shortest digits that read back as the same
        // float. It adds no terminator, so the length comes from result.ptr.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        Put(name, std::string(buffer, result.ptr));
    }
    void Bool(const char* name, bool& value) override { Put(name, value ? "true" : "false"); }
    void Int8(const char* name, int8_t& value) override { Put(name, std::to_string(value)); }
    void String(const char* name, std::string& value) override {
        if (IsBareWord(value)) {
            Put(name, value);
            return;
        }
        std::string quoted = "\"";
        for (char c : value) {
            // These four escapes are the ones Tokenize resolves. Other characters, a carriage
            // return included, stand raw between the quotes and are read raw.
            if (c == '"' || c == '\\') {
                quoted.push_back('\\');
                quoted.push_back(c);
            } else if (c == '\n') {
                quoted += "\\n";
            } else if (c == '\t') {
                quoted += "\\t";
            } else {
                quoted.push_back(c);
            }
        }
        quoted.push_back('"');
        Put(name, quoted);
    }
    uint64_t BeginList(const char* name, uint64_t count, uint64_t) override {
        Put(name, "[");
        // Plain items follow unlabelled; a structure item labels its own.
        mLast = name;
        return count;
    }
    void EndList() override {
        mOut += " ]";
        mLast = nullptr;
    }
    void BeginItem() override {
        mOut += mOut.empty() ? "{" : " {";
        mLast = nullptr;
    }
    void EndItem() override {
        mOut += " }";
        mLast = nullptr;
    }

    std::string Take() { return std::move(mOut); }

private:
    // The field's name is written before its first value only; the values
    // of an n-value group follow it.
    void Put(const char* name, const std::string& value) {
        if (!mOut.empty()) {
            mOut.push_back(' ');
        }
        // Three calls for position give 'position: 0 0 500'. Names are compared by content, since
        // equal names need not share one pointer.
        if (mLast == nullptr || std::strcmp(mLast, name) != 0) {
            mOut += name;
            mOut += ": ";
        }
        mOut += value;
        mLast = name;
    }

    std::string mOut;
    // Only the pointer is kept, so a name must stay valid until the next callback.
    const char* mLast = nullptr;
};

// Distinct values for every field: ints and floats counted up from the
// seed, bools alternating, bytes crossing into the negative, texts made
// from the count, lists of `listItems` items.
class RecordFiller final : public IRecordFieldVisitor {
public:
    RecordFiller(uint32_t seed, uint32_t listItems) : mNext(seed), mListItems(listItems) {}

    void Int32(const char*, int32_t& value) override { value = static_cast<int32_t>(Step()); }
    void Float(const char*, float& value) override {
        // The quarter keeps small counts off whole numbers while staying exact in a float: 11
        // gives 5.75.
        value = static_cast<float>(Step()) * 0.5f + 0.25f;
    }
    void Bool(const char*, bool& value) override { value = (Step() & 1) != 0; }
    void Int8(const char*, int8_t& value) override {
        // 37 is odd, so 256 counts in a row give 256 different bytes. Count 11 gives 407, whose
        // low byte 151 is stored as -105.
        value = static_cast<int8_t>(static_cast<uint8_t>(Step() * 37));
    }
    void String(const char*, std::string& value) override {
        value = "text " + std::to_string(Step());
    }
    uint64_t BeginList(const char*, uint64_t, uint64_t) override { return mListItems; }

private:
    uint32_t Step() { return mNext++; }

    uint32_t mNext;
    uint32_t mListItems;
};

}  // namespace

void WriteAttributeRecord(BinaryWriter& out, const CAttributeRecord& record) {
    BinaryFieldWriter writer(out);
    Walkable(record).Visit(writer);
}

std::vector<uint8_t> AttributeRecordBytes(const CAttributeRecord& record) {
    BinaryWriter out;
    WriteAttributeRecord(out, record);
    return out.Take();
}

std::unique_ptr<CAttributeRecord> ParseAttributeRecord(int32_t typeId, std::string_view text,
                                                       std::string& error, int firstLine) {
    std::unique_ptr<CAttributeRecord> record = NewAttributeRecord(typeId);
    if (record == nullptr) {
        error = "line " + std::to_string(firstLine) + ": no record type " + std::to_string(typeId);
        return nullptr;
    }
    std::vector<Token> tokens;
    if (!Tokenize(text, firstLine, tokens, error)) {
        return nullptr;
    }
    TextFieldParser parser(tokens);
    record->Visit(parser);
    // Has to follow Visit, since only then is an unread token one too many.
    parser.Finish();
    if (!parser.Error().empty()) {
        // The partly filled record is freed on return. A success leaves error as it was, so
        // callers go by the returned pointer.
        error = parser.Error();
        return nullptr;
    }
    return record;
}

std::string FormatAttributeRecord(const CAttributeRecord& record) {
    TextFieldFormatter formatter;
    Walkable(record).Visit(formatter);
    return formatter.Take();
}

void FillAttributeRecord(CAttributeRecord& record, uint32_t seed, uint32_t listItems) {
    RecordFiller filler(seed, listItems);
    record.Visit(filler);
}

int32_t ParseAttributeRecordType(std::string_view word) {
    // 0 means not found, here and in the result, which is why the number below must be at least 1.
    const int32_t byName = AttributeRecordTypeByName(word);
    if (byName != 0) {
        return byName;
    }
    int64_t id = 0;
    if (ParseTextInteger(std::string(word), 1, std::numeric_limits<int32_t>::max(), id) &&
        IsAttributeRecordType(static_cast<int32_t>(id))) {
        return static_cast<int32_t>(id);
    }
    return 0;
}

}  // namespace kqtools
