/*
 * Converts AS2 action bytecode between a line-based text form and its bytes. The assembler
 * tokenizes one line at a time, appends to a single growing buffer and leaves zero placeholders
 * for lengths, block sizes and jump offsets. Lengths and sizes are patched when a record or block
 * closes, jump offsets after the last line, when the labels are known. The disassembler finds the
 * record boundaries, then the jump targets, then prints nested blocks, and falls back to raw hex
 * for what the text form cannot express. Both directions share one table of action names.
 */
#include "kqtools/as2_assembler.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace kqtools {

namespace {

// The code also decides the record shape: below 0x80 a record is the single code byte, from 0x80
// up a 16-bit length and the operands follow.
struct ActionName {
    uint8_t code;
    const char* name;
};

// Searched from the top, by name in codeOf and by code in as2ActionName, so names and codes must
// stay unique. A new entry below 0x80 works at once in both directions. One from 0x80 up also
// needs a case in Assembler::line and in Disassembler::render, or it ends in their default
// branches.
const ActionName kActions[] = {
    {0x00, "End"},
    {0x04, "NextFrame"},
    {0x05, "PreviousFrame"},
    {0x06, "Play"},
    {0x07, "Stop"},
    {0x08, "ToggleQuality"},
    {0x09, "StopSounds"},
    {0x0A, "Add"},
    {0x0B, "Subtract"},
    {0x0C, "Multiply"},
    {0x0D, "Divide"},
    {0x0E, "Equals"},
    {0x0F, "Less"},
    {0x10, "And"},
    {0x11, "Or"},
    {0x12, "Not"},
    {0x13, "StringEquals"},
    {0x14, "StringLength"},
    {0x15, "StringExtract"},
    {0x17, "Pop"},
    {0x18, "ToInteger"},
    {0x1C, "GetVariable"},
    {0x1D, "SetVariable"},
    {0x20, "SetTarget2"},
    {0x21, "StringAdd"},
    {0x22, "GetProperty"},
    {0x23, "SetProperty"},
    {0x24, "CloneSprite"},
    {0x25, "RemoveSprite"},
    {0x26, "Trace"},
    {0x27, "StartDrag"},
    {0x28, "EndDrag"},
    {0x29, "StringLess"},
    {0x2A, "Throw"},
    {0x2B, "CastOp"},
    {0x2C, "ImplementsOp"},
    {0x30, "RandomNumber"},
    {0x31, "MBStringLength"},
    {0x32, "CharToAscii"},
    {0x33, "AsciiToChar"},
    {0x34, "GetTime"},
    {0x35, "MBStringExtract"},
    {0x36, "MBCharToAscii"},
    {0x37, "MBAsciiToChar"},
    {0x3A, "Delete"},
    {0x3B, "Delete2"},
    {0x3C, "DefineLocal"},
    {0x3D, "CallFunction"},
    {0x3E, "Return"},
    {0x3F, "Modulo"},
    {0x40, "NewObject"},
    {0x41, "DefineLocal2"},
    {0x42, "InitArray"},
    {0x43, "InitObject"},
    {0x44, "TypeOf"},
    {0x45, "TargetPath"},
    {0x46, "Enumerate"},
    {0x47, "Add2"},
    {0x48, "Less2"},
    {0x49, "Equals2"},
    {0x4A, "ToNumber"},
    {0x4B, "ToString"},
    {0x4C, "PushDuplicate"},
    {0x4D, "StackSwap"},
    {0x4E, "GetMember"},
    {0x4F, "SetMember"},
    {0x50, "Increment"},
    {0x51, "Decrement"},
    {0x52, "CallMethod"},
    {0x53, "NewMethod"},
    {0x54, "InstanceOf"},
    {0x55, "Enumerate2"},
    {0x60, "BitAnd"},
    {0x61, "BitOr"},
    {0x62, "BitXor"},
    {0x63, "BitLShift"},
    {0x64, "BitRShift"},
    {0x65, "BitURShift"},
    {0x66, "StrictEquals"},
    {0x67, "Greater"},
    {0x68, "StringGreater"},
    {0x69, "Extends"},
    {0x81, "GotoFrame"},
    {0x83, "GetURL"},
    {0x87, "StoreRegister"},
    {0x88, "ConstantPool"},
    {0x8A, "WaitForFrame"},
    {0x8B, "SetTarget"},
    {0x8C, "GotoLabel"},
    {0x8D, "WaitForFrame2"},
    {0x8E, "DefineFunction2"},
    {0x8F, "Try"},
    {0x94, "With"},
    {0x96, "Push"},
    {0x99, "Jump"},
    {0x9A, "GetURL2"},
    {0x9B, "DefineFunction"},
    {0x9D, "If"},
    {0x9E, "Call"},
    {0x9F, "GotoFrame2"},
};

// The result is an int so that -1 can mean unknown without clashing with a code from 0x00 to 0xFF.
// Callers must test it before narrowing it to a byte.
int codeOf(const std::string& name) {
    for (const ActionName& a : kActions) {
        if (name == a.name) {
            return a.code;
        }
    }
    return -1;
}

// --- tokens ---

struct Token {
    // Quoted text keeps its own kind, so "null" in quotes is pushed as a string while the bare
    // word null is pushed as the null value.
    enum Kind { kWord, kString, kOpen, kClose } kind;
    std::string text;
};

// Scans the line once from left to right. On failure it sets error and returns false, with the
// tokens found so far still in out. Strings and braces end a word without a blank, so Try "e"{
// gives three tokens.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == ';') {
            // The rest of the line is a comment. A semicolon inside quotes does not get here,
            // because the string branch consumes it.
            break;
        } else if (c == '{' || c == '}') {
            out.push_back({c == '{' ? Token::kOpen : Token::kClose, std::string(1, c)});
            ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    error = "unterminated string";
                    return false;
                }
                char d = line[i++];
                if (d == '"') {
                    break;
                }
                // An escape is decoded after the test for the closing quote, so an escaped quote
                // becomes part of the text and does not end the string.
                if (d == '\\') {
                    if (i >= line.size()) {
                        error = "unterminated escape";
                        return false;
                    }
                    const char e = line[i++];
                    switch (e) {
                        case 'n':
                            d = '\n';
                            break;
                        case 'r':
                            d = '\r';
                            break;
                        case 't':
                            d = '\t';
                            break;
                        case '"':
                            d = '"';
                            break;
                        case '\\':
                            d = '\\';
                            break;
                        case 'x': {
                            // i already points past the x, and two more characters must be left.
                            // For \x41 the substring is 41, v is 65 and the letter A is stored.
                            if (i + 2 > line.size()) {
                                error = "short \\x escape";
                                return false;
                            }
                            const std::string hex = line.substr(i, 2);
                            char* end = nullptr;
                            const long v = std::strtol(hex.c_str(), &end, 16);
                            // Zero is refused because str ends a string with a zero byte, so an
                            // embedded one would cut the string short when it is read back.
                            if (*end != '\0' || v == 0) {
                                error = "bad \\x escape (\\x00 cannot be in a string)";
                                return false;
                            }
                            d = static_cast<char>(v);
                            i += 2;
                            break;
                        }
                        default:
                            error = std::string("unknown escape \\") + e;
                            return false;
                    }
                }
                text.push_back(d);
            }
            out.push_back({Token::kString, text});
        } else {
            size_t j = i;
            // The branches above took all the stop characters, so j moves at least one place and
            // the outer loop makes progress.
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' &&
                   line[j] != ';' && line[j] != '"' && line[j] != '{' && line[j] != '}') {
                ++j;
            }
            out.push_back({Token::kWord, line.substr(i, j - i)});
            i = j;
        }
    }
    return true;
}

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading zero, so 010 is 8. The whole
// text must be consumed, the limits are inclusive, and out is written on success only.
bool parseInt(const std::string& text, int64_t min, int64_t max, int64_t& out) {
    if (text.empty()) {
        return false;
    }
    // strtoll reports overflow through errno but does not clear it on success, so a value left by
    // an earlier call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || v < min || v > max) {
        return false;
    }
    out = v;
    return true;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// --- assembler ---

struct Block {
    // Try, catch and finally are separate kinds: when one part closes, the next is pushed with the
    // same record, so a try statement takes one stack entry at a time.
    enum Kind { kFunction, kWith, kTry, kCatch, kFinally } kind;
    size_t sizeField;  // where the block's 16-bit size goes
    size_t start;      // first byte of the block
    // Index of the Try code byte. Function and With blocks store 0 here, and closeBlock does not
    // read it for them.
    size_t record;     // the Try record (for its flags)
};

// A jump that waits for its label. Offsets count from nextPc, the byte after the jump record: for
// a Jump at 10 the field is at 13 and nextPc is 15.
struct Fixup {
    size_t field;
    size_t nextPc;
    std::string label;
    // Kept because a missing or too distant label is reported after the last line has been read.
    int line;
};

// An instance serves one run, since run does not clear the buffer, the labels or the block stack.
class Assembler {
public:
    // Stops at the first error. The bytes are assigned to the result after the last fixup, so a
    // failed run returns before any are handed over.
    As2Result run(const std::string& source) {
        As2Result result;
        int lineNo = 0;
        size_t at = 0;
        // The test is <= so that an empty source and the empty rest after a final newline also go
        // through line. For a source of "Play" and a newline, the second pass has at == 5 and an
        // empty line; at then becomes 6 and the loop ends.
        while (at <= source.size()) {
            size_t nl = source.find('\n', at);
            if (nl == std::string::npos) {
                nl = source.size();
            }
            ++lineNo;
            line_ = lineNo;
            if (!line(source.substr(at, nl - at))) {
                result.error = "line " + std::to_string(lineNo) + ": " + error_;
                return result;
            }
            at = nl + 1;
        }
        // An unclosed block still has the zero placeholder as its size. The line reported is the
        // last one, not the one that opened the block.
        if (!blocks_.empty()) {
            result.error = "line " + std::to_string(lineNo) + ": a block is not closed";
            return result;
        }
        // Labels may be defined after the jumps that use them, so offsets are settled here, when
        // all positions are final. Patching overwrites two bytes in place and moves nothing.
        for (const Fixup& f : fixups_) {
            auto it = labels_.find(f.label);
            if (it == labels_.end()) {
                result.error = "line " + std::to_string(f.line) + ": no label " + f.label;
                return result;
            }
            // Signed, as the label may lie before the jump. With nextPc 15, a label at 20 gives 5
            // and a label at 0 gives -15, stored as 0xFFF1.
            const int64_t offset =
                static_cast<int64_t>(it->second) - static_cast<int64_t>(f.nextPc);
            if (offset < -32768 || offset > 32767) {
                result.error =
                    "line " + std::to_string(f.line) + ": " + f.label + " is out of reach";
                return result;
            }
            put16At(f.field, static_cast<uint16_t>(offset));
        }
        result.bytes = out_;
        return result;
    }

private:
    // Returns false so that callers can fail in a single return statement; run puts the line
    // number in front of the message.
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }
    void u8(uint8_t v) { out_.push_back(v); }
    // Low byte first: 0x1234 is written as 34 12. u32 builds on this and writes the low half
    // first.
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void str(const std::string& s) {
        out_.insert(out_.end(), s.begin(), s.end());
        u8(0);
    }
    // Fills in a placeholder that u16(0) reserved earlier. It does not grow the buffer, so both
    // bytes must already exist.
    void put16At(size_t at, uint16_t v) {
        out_[at] = static_cast<uint8_t>(v);
        out_[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    // Starts a record with operands; its length is patched by endRecord.
    size_t beginRecord(uint8_t code) {
        u8(code);
        const size_t start = out_.size();
        u16(0);
        // The index of the length field, one past the code byte. The With and Try cases derive the
        // positions of their size fields from it.
        return start;
    }
    bool endRecord(size_t lengthField) {
        // Counts the operands alone, without the code byte and the two length bytes. With
        // lengthField at 11 and the buffer at 15 bytes, the length is 2.
        const size_t length = out_.size() - lengthField - 2;
        if (length > 0xFFFF) {
            return fail("record longer than 65535 bytes");
        }
        put16At(lengthField, static_cast<uint16_t>(length));
        return true;
    }
    // Pops the innermost block and writes the number of bytes added since its start into its
    // header. The record length of that header stays as it is, since the body is not part of the
    // record.
    bool closeBlock() {
        if (blocks_.empty()) {
            return fail("'}' without a block");
        }
        Block b = blocks_.back();
        blocks_.pop_back();
        const size_t size = out_.size() - b.start;
        if (size > 0xFFFF) {
            return fail("block longer than 65535 bytes");
        }
        put16At(b.sizeField, static_cast<uint16_t>(size));
        if (b.kind == Block::kCatch) {
            // record + 3 is the flags byte, after the code and the length. The bit is set when the
            // part closes, whatever its size, so an empty catch still counts as present.
            out_[b.record + 3] |= 1;
        } else if (b.kind == Block::kFinally) {
            out_[b.record + 3] |= 2;
        }
        return true;
    }

    // Appends a type byte and its value. One Push record can hold many items, so the caller closes
    // the record. Bare numbers are tried last, after the prefixes and the fixed words.
    bool pushItem(const Token& t) {
        if (t.kind == Token::kString) {
            u8(0);
            str(t.text);
            return true;
        }
        if (t.kind != Token::kWord) {
            return fail("bad Push item");
        }
        const std::string& w = t.text;
        int64_t v;
        // Items written as a prefix and a number: a one-byte value, or a
        // two-byte one when the number may exceed 255.
        struct PrefixedItem {
            // Includes the colon, so pool: does not match a word that starts with pool16: and the
            // order of the table does not matter.
            const char* prefix;
            uint8_t type;
            // Both the largest accepted value and the choice of width: above 255, the value is
            // written in two bytes.
            int64_t max;
        };
        static constexpr PrefixedItem kPrefixedItems[] = {
            {"bool:", 5, 255}, {"r:", 4, 255}, {"pool16:", 9, 65535}, {"pool:", 8, 255}};
        for (const PrefixedItem& item : kPrefixedItems) {
            if (!startsWith(w, item.prefix)) {
                continue;
            }
            if (!parseInt(w.substr(std::strlen(item.prefix)), 0, item.max, v)) {
                return fail("bad " + w);
            }
            u8(item.type);
            if (item.max > 255) {
                u16(static_cast<uint16_t>(v));
            } else {
                u8(static_cast<uint8_t>(v));
            }
            return true;
        }
        if (w == "null") {
            u8(2);
        } else if (w == "undefined") {
            u8(3);
        } else if (w == "true" || w == "false") {
            u8(5);
            u8(w == "true" ? 1 : 0);
        } else if (startsWith(w, "float:")) {
            const std::string n = w.substr(6);
            uint32_t bits;
            // A 0x value is the bit pattern itself, not a number to convert. The disassembler
            // prints infinities and NaNs this way, and float:0x7f800000 restores their exact four
            // bytes.
            if (startsWith(n, "0x")) {
                if (!parseInt(n, 0, 0xFFFFFFFFll, v)) {
                    return fail("bad " + w);
                }
                bits = static_cast<uint32_t>(v);
            } else {
                char* end = nullptr;
                const float f = std::strtof(n.c_str(), &end);
                if (n.empty() || *end != '\0') {
                    return fail("bad " + w);
                }
                std::memcpy(&bits, &f, 4);
            }
            u8(1);
            u32(bits);
        } else if (startsWith(w, "int:") ||
                   (!w.empty() && w.find_first_of(".eEn") == std::string::npos &&
                    !startsWith(w, "double:"))) {
            // A bare word without a dot, e, E or n is an integer: 12 lands here, while 12.0, 1e3,
            // nan and inf go to the double branch. The prefix int: contains an n itself, so it is
            // tested before that rule and removed here.
            const std::string n = startsWith(w, "int:") ? w.substr(4) : w;
            // The range joins signed and unsigned 32-bit values because they share their bytes: -1
            // and 4294967295 are both stored as FF FF FF FF.
            if (!parseInt(n, INT32_MIN, UINT32_MAX, v)) {
                return fail("bad number " + w);
            }
            u8(7);
            u32(static_cast<uint32_t>(v));
        } else {
            const std::string n = startsWith(w, "double:") ? w.substr(7) : w;
            uint64_t bits;
            // As with floats, 0x gives the bits directly. A pattern with the top bit set does not
            // fit the signed result of parseInt, hence strtoull.
            if (startsWith(n, "0x")) {
                errno = 0;
                char* end = nullptr;
                bits = std::strtoull(n.c_str(), &end, 16);
                if (*end != '\0' || errno != 0) {
                    return fail("bad " + w);
                }
            } else {
                char* end = nullptr;
                const double d = std::strtod(n.c_str(), &end);
                if (n.empty() || *end != '\0') {
                    return fail("bad number " + w);
                }
                std::memcpy(&bits, &d, 8);
            }
            u8(6);
            // The high word goes first, though each word is low byte first: 1.0, which is
            // 0x3FF0000000000000, becomes 00 00 F0 3F 00 00 00 00. render reads the halves in the
            // same order.
            u32(static_cast<uint32_t>(bits >> 32));
            u32(static_cast<uint32_t>(bits));
        }
        return true;
    }

    // Checks i against the token count itself, so callers may pass an index past the last token
    // and get the error for a missing operand. wordString does the same.
    bool wordInt(const std::vector<Token>& t, size_t i, int64_t min, int64_t max, int64_t& v) {
        if (i >= t.size() || t[i].kind != Token::kWord || !parseInt(t[i].text, min, max, v)) {
            return fail("expected a number");
        }
        return true;
    }
    bool wordString(const std::vector<Token>& t, size_t i, std::string& s) {
        if (i >= t.size() || t[i].kind != Token::kString) {
            return fail("expected a string");
        }
        s = t[i].text;
        return true;
    }
    // Relies on i <= t.size(). The operand readers succeed only on an existing token, so i ends at
    // most one past the last.
    bool expectEnd(const std::vector<Token>& t, size_t i) {
        if (i != t.size()) {
            return fail("unexpected '" + t[i].text + "'");
        }
        return true;
    }
    // The brace must be the last token, so a body cannot start on the line of its header.
    bool expectOpen(const std::vector<Token>& t, size_t i) {
        if (i + 1 != t.size() || t[i].kind != Token::kOpen) {
            return fail("expected '{' at the end of the line");
        }
        return true;
    }

    // Takes any number of labels, then at most one closer, raw line or action. Bytes are appended
    // as operands are read, so a failing line can leave a partial record in out_; run then returns
    // without using the buffer.
    bool line(const std::string& text) {
        std::vector<Token> t;
        if (!tokenize(text, t, error_)) {
            return false;
        }
        size_t i = 0;
        // Labels.
        while (i < t.size() && t[i].kind == Token::kWord && t[i].text.size() > 1 &&
               t[i].text.back() == ':' && codeOf(t[i].text) < 0) {
            // The colon is dropped, so a jump names the label without it. The position is that of
            // the next byte to be written; a label in front of a closing brace points just past
            // the body.
            const std::string name = t[i].text.substr(0, t[i].text.size() - 1);
            if (labels_.count(name)) {
                return fail("label " + name + " defined twice");
            }
            labels_[name] = out_.size();
            ++i;
        }
        if (i == t.size()) {
            return true;
        }
        // Block closers: "}", "} catch {", "} finally {".
        if (t[i].kind == Token::kClose) {
            if (i + 1 == t.size()) {
                return closeBlock();
            }
            if (i + 3 == t.size() && t[i + 1].kind == Token::kWord &&
                t[i + 2].kind == Token::kOpen &&
                (t[i + 1].text == "catch" || t[i + 1].text == "finally")) {
                // catch may follow a try part alone, finally a try or a catch part. A second catch
                // or a second finally on the same statement is refused.
                if (blocks_.empty() || blocks_.back().kind == Block::kFinally ||
                    blocks_.back().kind == Block::kFunction ||
                    blocks_.back().kind == Block::kWith ||
                    (t[i + 1].text == "catch" && blocks_.back().kind != Block::kTry)) {
                    return fail("'" + t[i + 1].text + "' does not follow a try block");
                }
                // Read before closeBlock, which pops the entry that holds it.
                const size_t record = blocks_.back().record;
                if (!closeBlock()) {
                    return false;
                }
                const bool isCatch = t[i + 1].text == "catch";
                // A Try record has its flags at record + 3 and the try, catch and finally sizes at
                // + 4, + 6 and + 8. The new entry aims at its own size field, and its body starts
                // where the closed part ended.
                blocks_.push_back({isCatch ? Block::kCatch : Block::kFinally,
                                   record + (isCatch ? 6 : 8), out_.size(), record});
                return true;
            }
            return fail("bad block closer");
        }
        if (t[i].kind != Token::kWord) {
            return fail("expected an action");
        }
        const std::string& name = t[i].text;
        ++i;
        // The bytes are copied with no record built around them, so raw can carry unknown or
        // incomplete records. raw 0a1B and raw 0a 1B give the same two bytes.
        if (name == "raw") {
            for (; i < t.size(); ++i) {
                const std::string& hex = t[i].text;
                if (t[i].kind != Token::kWord || hex.size() % 2) {
                    return fail("raw takes hexadecimal bytes");
                }
                for (size_t k = 0; k < hex.size(); k += 2) {
                    int64_t v;
                    if (!parseInt("0x" + hex.substr(k, 2), 0, 255, v)) {
                        return fail("bad byte " + hex.substr(k, 2));
                    }
                    u8(static_cast<uint8_t>(v));
                }
            }
            return true;
        }
        const int code = codeOf(name);
        if (code < 0) {
            return fail("unknown action " + name);
        }
        if (code < 0x80) {
            u8(static_cast<uint8_t>(code));
            return expectEnd(t, i);
        }
        int64_t v;
        std::string s;
        // The block headers below call endRecord themselves and return, since a brace must follow.
        // The other cases break out to the shared endRecord and expectEnd at the bottom.
        const size_t len = beginRecord(static_cast<uint8_t>(code));
        switch (code) {
            case 0x96:  // Push
                for (; i < t.size(); ++i) {
                    if (!pushItem(t[i])) {
                        return false;
                    }
                }
                break;
            case 0x88: {  // ConstantPool
                // The count stands before the strings but is known after them, so its place is
                // remembered. n cannot wrap unnoticed: a string takes at least its zero byte, so
                // 65536 of them exceed the record limit and endRecord fails.
                const size_t count = out_.size();
                u16(0);
                uint16_t n = 0;
                for (; i < t.size(); ++i, ++n) {
                    if (!wordString(t, i, s)) {
                        return false;
                    }
                    str(s);
                }
                put16At(count, n);
                break;
            }
            case 0x81:  // GotoFrame
                if (!wordInt(t, i++, 0, 65535, v)) {
                    return false;
                }
                u16(static_cast<uint16_t>(v));
                break;
            case 0x87:  // StoreRegister
            case 0x8D:  // WaitForFrame2
            case 0x9A:  // GetURL2
                if (!wordInt(t, i++, 0, 255, v)) {
                    return false;
                }
                u8(static_cast<uint8_t>(v));
                break;
            case 0x8A:  // WaitForFrame
                if (!wordInt(t, i++, 0, 65535, v)) {
                    return false;
                }
                u16(static_cast<uint16_t>(v));
                if (!wordInt(t, i++, 0, 255, v)) {
                    return false;
                }
                u8(static_cast<uint8_t>(v));
                break;
            case 0x8B:  // SetTarget
            case 0x8C:  // GotoLabel
                if (!wordString(t, i++, s)) {
                    return false;
                }
                str(s);
                break;
            case 0x83:  // GetURL
                for (int k = 0; k < 2; ++k) {
                    if (!wordString(t, i++, s)) {
                        return false;
                    }
                    str(s);
                }
                break;
            case 0x9F: {  // GotoFrame2
                if (!wordInt(t, i++, 0, 255, v)) {
                    return false;
                }
                u8(static_cast<uint8_t>(v));
                // This flag announces a further 16-bit operand. GotoFrame2 3 10 gives 9F 03 00 03
                // 0A 00, while GotoFrame2 1 takes nothing more.
                if (v & 2) {
                    if (!wordInt(t, i++, 0, 65535, v)) {
                        return false;
                    }
                    u16(static_cast<uint16_t>(v));
                }
                break;
            }
            case 0x99:    // Jump
            case 0x9D: {  // If
                if (i >= t.size() || t[i].kind != Token::kWord) {
                    return fail("expected a label");
                }
                const std::string target = t[i++].text;
                // A literal offset serves targets that have no label, such as one in the middle of
                // a record. It is written at once and needs no fixup.
                if (startsWith(target, "offset:")) {
                    if (!parseInt(target.substr(7), -32768, 32767, v)) {
                        return fail("bad " + target);
                    }
                    u16(static_cast<uint16_t>(v));
                } else {
                    // Recorded before u16(0), while the buffer size is still the position of the
                    // placeholder. The offset is the last operand, so two bytes further is the
                    // start of the next record.
                    fixups_.push_back({out_.size(), out_.size() + 2, target, line_});
                    u16(0);
                }
                break;
            }
            case 0x9E:  // Call
                break;
            case 0x94:  // With
                // The body size is the whole operand. The record is finished before the body
                // begins, so the block starts at the first byte after the header.
                u16(0);
                if (!endRecord(len) || !expectOpen(t, i)) {
                    return false;
                }
                blocks_.push_back({Block::kWith, len + 2, out_.size(), 0});
                return true;
            case 0x9B: {  // DefineFunction
                if (!wordString(t, i++, s)) {
                    return false;
                }
                str(s);
                const size_t count = out_.size();
                u16(0);
                uint16_t n = 0;
                for (; i < t.size() && t[i].kind == Token::kString; ++i, ++n) {
                    str(t[i].text);
                }
                put16At(count, n);
                // The body size comes last in the record, so its position depends on the names
                // before it. For DefineFunction "f" "a" { the operands are 66 00, 01 00, 61 00 and
                // the two size bytes, a length of 8.
                const size_t size = out_.size();
                u16(0);
                if (!endRecord(len) || !expectOpen(t, i)) {
                    return false;
                }
                blocks_.push_back({Block::kFunction, size, out_.size(), 0});
                return true;
            }
            case 0x8E: {  // DefineFunction2
                if (!wordString(t, i++, s)) {
                    return false;
                }
                str(s);
                const size_t count = out_.size();
                u16(0);
                // Two plain numbers, one byte and then two bytes wide, stand between the count and
                // the parameters. They are stored as given, without being checked against the
                // parameters.
                if (!wordInt(t, i++, 0, 255, v)) {
                    return false;
                }
                u8(static_cast<uint8_t>(v));
                if (!wordInt(t, i++, 0, 65535, v)) {
                    return false;
                }
                u16(static_cast<uint16_t>(v));
                uint16_t n = 0;
                // Parameters come in pairs of a number and a name: r:2 "x" gives 02 78 00. A
                // number without its string is an error.
                while (i < t.size() && t[i].kind == Token::kWord && startsWith(t[i].text, "r:")) {
                    if (!parseInt(t[i].text.substr(2), 0, 255, v)) {
                        return fail("bad " + t[i].text);
                    }
                    u8(static_cast<uint8_t>(v));
                    if (!wordString(t, i + 1, s)) {
                        return false;
                    }
                    str(s);
                    i += 2;
                    ++n;
                }
                put16At(count, n);
                const size_t size = out_.size();
                u16(0);
                if (!endRecord(len) || !expectOpen(t, i)) {
                    return false;
                }
                blocks_.push_back({Block::kFunction, size, out_.size(), 0});
                return true;
            }
            case 0x8F: {  // Try
                // Index of the code byte, one before the length field. It is kept in the block
                // because the catch and finally closers patch this record after the bodies have
                // been written.
                const size_t record = len - 1;
                // Flags and three part sizes, seven bytes that must come first so that the closers
                // find them at fixed places. The size of an absent catch or finally stays zero.
                u8(0);
                u16(0);
                u16(0);
                u16(0);
                if (i < t.size() && t[i].kind == Token::kWord && startsWith(t[i].text, "r:")) {
                    if (!parseInt(t[i].text.substr(2), 0, 255, v)) {
                        return fail("bad " + t[i].text);
                    }
                    // Tells that the operand after the sizes is a one-byte register and not a
                    // string. One of the two must be given even when no catch part follows.
                    out_[record + 3] |= 4;
                    u8(static_cast<uint8_t>(v));
                } else if (!wordString(t, i, s)) {
                    return false;
                } else {
                    str(s);
                }
                ++i;
                if (!endRecord(len) || !expectOpen(t, i)) {
                    return false;
                }
                blocks_.push_back({Block::kTry, record + 4, out_.size(), record});
                return true;
            }
            default:
                // Reached when the table has a code from 0x80 up without a case in this switch.
                return fail("no operand form for " + name);
        }
        if (!endRecord(len)) {
            return false;
        }
        return expectEnd(t, i);
    }

    std::vector<uint8_t> out_;
    // Innermost block last. A closing brace acts on the last entry, which is how nesting is
    // resolved without indentation.
    std::vector<Block> blocks_;
    std::vector<Fixup> fixups_;
    // Names map to output positions. They are not scoped by function, so a name can be defined
    // once in the whole source.
    std::map<std::string, size_t> labels_;
    std::string error_;
    int line_ = 0;
};

// --- disassembler ---

class Disassembler {
public:
    // The bytes are held by reference and must outlive this object.
    explicit Disassembler(const std::vector<uint8_t>& b) : b_(b) {}

    // The starts must be complete before labels are chosen, because a target counts only on a
    // boundary. The labels must be complete before printing, because a jump may go backwards to a
    // line already written.
    std::string run() {
        // Record boundaries, walking the bytes in order: nested bodies are
        // plain records that follow their header.
        size_t pc = 0;
        while (pc < b_.size()) {
            const size_t n = recordSize(pc);
            if (n == 0) {
                // Without a length that fits, the next record cannot be found, so the walk stops.
                // The bytes from here on are printed raw at the very end.
                tail_ = pc;
                break;
            }
            starts_.insert(pc);
            pc += n;
        }
        end_ = tail_ == SIZE_MAX ? b_.size() : tail_;
        // The end is a boundary as well: jumps can go there and blocks can end there, although no
        // record starts there.
        boundaries_ = starts_;
        boundaries_.insert(end_);
        for (size_t at : starts_) {
            if (b_[at] == 0x99 || b_[at] == 0x9D) {
                // offsetAt reads two operand bytes, so they must belong to the record. render
                // prints jumps of another length raw.
                if (recordLength(at) == 2) {
                    // The record is five bytes long and the offset counts from its end: a jump at
                    // 10 with offset 5 goes to 20 and creates the label L20.
                    const int64_t target = static_cast<int64_t>(at) + 5 + offsetAt(at);
                    if (target >= 0 && boundaries_.count(static_cast<size_t>(target))) {
                        labels_.insert(static_cast<size_t>(target));
                    }
                }
            }
        }
        struct Open {
            // Ends are absolute byte positions. A try statement is a single entry that is replaced
            // by its catch and then its finally part, and the flags tell which parts are still to
            // come.
            size_t end;
            int kind;  // 0 plain block, 1 try part, 2 catch part
            size_t catchEnd, finallyEnd;
            bool hasCatch, hasFinally;
        };
        std::vector<Open> open;
        std::string out;
        // Called after a pop, it puts a closing brace level with its header. Records outside any
        // block get four spaces.
        auto indent = [&]() { return std::string(4 * (open.size() + 1), ' '); };
        for (size_t at : starts_) {
            // Close the blocks that end here.
            while (!open.empty() && open.back().end == at) {
                // Several blocks can end at one position, and an empty catch or finally ends where
                // it begins, so the loop tests again after each step.
                Open o = open.back();
                open.pop_back();
                if (o.kind == 1 && o.hasCatch) {
                    out += indent() + "} catch {\n";
                    open.push_back({o.catchEnd, 2, 0, o.finallyEnd, false, o.hasFinally});
                } else if (o.kind >= 1 && o.hasFinally) {
                    out += indent() + "} finally {\n";
                    open.push_back({o.finallyEnd, 0, 0, 0, false, false});
                } else {
                    out += indent() + "}\n";
                }
            }
            // Printed after the closers, so the label stands outside a block that ends here.
            // Braces on closing lines emit no bytes, so the position is the same.
            if (labels_.count(at)) {
                out += label(at) + ":\n";
            }
            const size_t limit = open.empty() ? end_ : open.back().end;
            std::string text;
            size_t blockSize[3] = {0, 0, 0};
            bool hasCatch = false, hasFinally = false;
            const int opens = render(at, text, blockSize, hasCatch, hasFinally);
            // A block must end on a record boundary inside its enclosing block.
            bool fits = true;
            if (opens > 0) {
                const size_t bodyStart = at + recordSize(at);
                size_t e = bodyStart;
                for (int k = 0; k < opens; ++k) {
                    // The parts follow one another, so the sizes add up. A Try body at 20 with
                    // sizes 6, 4 and 0 has its parts end at 26, 30 and 30, and each end must be a
                    // boundary within limit.
                    e += blockSize[k];
                    if (e > limit || !boundaries_.count(e)) {
                        fits = false;
                    }
                }
            }
            if (opens > 0 && !fits) {
                // The header goes out as bytes, sizes included, and its body follows as ordinary
                // records without braces. The assembler then repeats the stored sizes and does not
                // work them out.
                out += indent() + raw(at, recordSize(at)) + "\n";
                continue;
            }
            out += indent() + text + "\n";
            if (opens > 0) {
                const size_t bodyStart = at + recordSize(at);
                if (opens == 3) {
                    open.push_back({bodyStart + blockSize[0], 1,
                                    bodyStart + blockSize[0] + blockSize[1],
                                    bodyStart + blockSize[0] + blockSize[1] + blockSize[2],
                                    hasCatch, hasFinally});
                } else {
                    open.push_back({bodyStart + blockSize[0], 0, 0, 0, false, false});
                }
            }
        }
        // Blocks that reach end_ are still open here, because the loop above visits record starts
        // and end_ is not one. The parts of a try follow the same sequence as there.
        while (!open.empty()) {
            Open o = open.back();
            open.pop_back();
            if (o.kind == 1 && o.hasCatch) {
                out += std::string(4 * (open.size() + 1), ' ') + "} catch {\n";
                open.push_back({o.catchEnd, 2, 0, o.finallyEnd, false, o.hasFinally});
            } else if (o.kind >= 1 && o.hasFinally) {
                out += std::string(4 * (open.size() + 1), ' ') + "} finally {\n";
                open.push_back({o.finallyEnd, 0, 0, 0, false, false});
            } else {
                out += std::string(4 * (open.size() + 1), ' ') + "}\n";
            }
        }
        if (labels_.count(end_)) {
            out += label(end_) + ":\n";
        }
        if (tail_ != SIZE_MAX) {
            out += "    " + raw(tail_, b_.size() - tail_) + "\n";
        }
        return out;
    }

private:
    size_t recordLength(size_t pc) const {
        return b_[pc + 1] | (static_cast<size_t>(b_[pc + 2]) << 8);
    }
    // 0 when the record runs past the bytes.
    size_t recordSize(size_t pc) const {
        if (b_[pc] < 0x80) {
            return 1;
        }
        // The code and both length bytes must exist before the length is read. For 96 05 00 and
        // two more bytes, 8 are needed and 5 are there, so the answer is 0, which no real record
        // can have.
        if (pc + 3 > b_.size()) {
            return 0;
        }
        const size_t n = 3 + recordLength(pc);
        return pc + n > b_.size() ? 0 : n;
    }
    int16_t offsetAt(size_t pc) const {
        // The cast restores the sign: F1 FF becomes -15.
        return static_cast<int16_t>(b_[pc + 3] | (b_[pc + 4] << 8));
    }
    static std::string label(size_t pc) { return "L" + std::to_string(pc); }

    std::string raw(size_t at, size_t n) const {
        std::string out = "raw";
        char hex[4];
        for (size_t i = 0; i < n; ++i) {
            // A continuation line needs its own raw, since the assembler treats lines separately.
            // Its fixed indentation has no effect, as blanks are skipped.
            if (i > 0 && i % 24 == 0) {
                out += "\n    raw";
            }
            std::snprintf(hex, sizeof(hex), " %02x", b_[at + i]);
            out += hex;
        }
        return out;
    }

    static std::string quote(const std::string& s) {
        std::string out = "\"";
        // Unsigned, so that bytes from 0x80 up are copied unchanged and do not compare as negative
        // and below 0x20.
        for (unsigned char c : s) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        char hex[8];
                        std::snprintf(hex, sizeof(hex), "\\x%02x", c);
                        out += hex;
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
        }
        return out + "\"";
    }

    // Reads a NUL-terminated string inside [at, end).
    bool readString(size_t& at, size_t end, std::string& s) const {
        s.clear();
        while (at < end && b_[at] != 0) {
            s.push_back(static_cast<char>(b_[at++]));
        }
        // No zero byte was found before end. On success at moves past the zero byte and may equal
        // end, which callers use to check that nothing follows.
        if (at >= end) {
            return false;
        }
        ++at;
        return true;
    }

    // The text of the record at pc; answers the number of blocks that
    // follow it (1, or 3 for Try) with their sizes, -1 when the record must
    // be written raw, 0 for a plain record.
    int render(size_t pc, std::string& text, size_t blockSize[3], bool& hasCatch,
               bool& hasFinally) {
        const uint8_t code = b_[pc];
        const char* name = as2ActionName(code);
        const size_t n = recordSize(pc);
        // Replaces the text built so far and answers 0, as a record printed raw opens no block.
        // The cases below can therefore append to text before all operands are checked.
        auto rawRecord = [&]() {
            text = raw(pc, n);
            return 0;
        };
        if (name == nullptr) {
            return rawRecord();
        }
        if (code < 0x80) {
            text = name;
            return 0;
        }
        const size_t len = recordLength(pc);
        // recordSize has already shown that end lies within the bytes, so the cases need to
        // compare with end alone.
        size_t at = pc + 3;
        const size_t end = at + len;
        auto u16 = [&](size_t p) { return static_cast<uint32_t>(b_[p] | (b_[p + 1] << 8)); };
        std::string s;
        text = name;
        switch (code) {
            case 0x96: {
                while (at < end) {
                    const uint8_t type = b_[at++];
                    char buf[64];
                    auto need = [&](size_t k) { return at + k <= end; };
                    switch (type) {
                        case 0:
                            if (!readString(at, end, s)) {
                                return rawRecord();
                            }
                            text += " " + quote(s);
                            break;
                        case 1: {
                            if (!need(4)) {
                                return rawRecord();
                            }
                            // The top byte is widened before the shift, because as a promoted int
                            // a value from 0x80 up would run into the sign bit.
                            uint32_t bits = b_[at] | (b_[at + 1] << 8) | (b_[at + 2] << 16) |
                                            (static_cast<uint32_t>(b_[at + 3]) << 24);
                            at += 4;
                            float f;
                            std::memcpy(&f, &bits, 4);
                            // Nine significant digits bring back the same float when parsed.
                            // Infinities and NaNs go out as bits, which also keeps the NaN
                            // payload.
                            if (std::isfinite(f)) {
                                std::snprintf(buf, sizeof(buf), " float:%.9g",
                                              static_cast<double>(f));
                            } else {
                                std::snprintf(buf, sizeof(buf), " float:0x%08x", bits);
                            }
                            text += buf;
                            break;
                        }
                        case 2:
                            text += " null";
                            break;
                        case 3:
                            text += " undefined";
                            break;
                        case 4:
                            if (!need(1)) {
                                return rawRecord();
                            }
                            text += " r:" + std::to_string(b_[at++]);
                            break;
                        case 5: {
                            if (!need(1)) {
                                return rawRecord();
                            }
                            const uint8_t v = b_[at++];
                            // A byte other than 0 or 1 keeps its number so that it can be
                            // restored: 2 prints as bool:2.
                            text += v == 0   ? " false"
                                    : v == 1 ? " true"
                                             : " bool:" + std::to_string(v);
                            break;
                        }
                        case 6: {
                            if (!need(8)) {
                                return rawRecord();
                            }
                            // The high word comes first, as in pushItem. Without the 64-bit cast,
                            // a top byte from 0x80 up would be sign-extended into the upper half.
                            uint64_t hi = b_[at] | (b_[at + 1] << 8) | (b_[at + 2] << 16) |
                                          (static_cast<uint64_t>(b_[at + 3]) << 24);
                            uint64_t lo = b_[at + 4] | (b_[at + 5] << 8) | (b_[at + 6] << 16) |
                                          (static_cast<uint64_t>(b_[at + 7]) << 24);
                            at += 8;
                            const uint64_t bits = (hi << 32) | lo;
                            double d;
                            std::memcpy(&d, &bits, 8);
                            if (std::isfinite(d)) {
                                std::snprintf(buf, sizeof(buf), "%.17g", d);
                                std::string num = buf;
                                // The format prints 1.0 as 1, which the assembler would take for
                                // an integer item; the added .0 keeps it a double. 1e+20 already
                                // has an e and is left alone.
                                if (num.find_first_of(".e") == std::string::npos) {
                                    num += ".0";
                                }
                                text += " " + num;
                            } else {
                                std::snprintf(buf, sizeof(buf), " double:0x%016" PRIx64, bits);
                                text += buf;
                            }
                            break;
                        }
                        case 7: {
                            if (!need(4)) {
                                return rawRecord();
                            }
                            const uint32_t bits = b_[at] | (b_[at + 1] << 8) | (b_[at + 2] << 16) |
                                                  (static_cast<uint32_t>(b_[at + 3]) << 24);
                            at += 4;
                            text += " " + std::to_string(static_cast<int32_t>(bits));
                            break;
                        }
                        case 8:
                            if (!need(1)) {
                                return rawRecord();
                            }
                            text += " pool:" + std::to_string(b_[at++]);
                            break;
                        case 9:
                            if (!need(2)) {
                                return rawRecord();
                            }
                            text += " pool16:" + std::to_string(u16(at));
                            at += 2;
                            break;
                        default:
                            return rawRecord();
                    }
                }
                return 0;
            }
            case 0x88: {
                if (len < 2) {
                    return rawRecord();
                }
                const uint32_t count = u16(at);
                at += 2;
                for (uint32_t k = 0; k < count; ++k) {
                    if (!readString(at, end, s)) {
                        return rawRecord();
                    }
                    text += " " + quote(s);
                }
                // Bytes left over after the last string have no place in the text form, so such a
                // record goes out raw.
                return at == end ? 0 : rawRecord();
            }
            case 0x81:
                if (len != 2) {
                    return rawRecord();
                }
                text += " " + std::to_string(u16(at));
                return 0;
            case 0x87:
            case 0x8D:
            case 0x9A:
                if (len != 1) {
                    return rawRecord();
                }
                text += " " + std::to_string(b_[at]);
                return 0;
            case 0x8A:
                if (len != 3) {
                    return rawRecord();
                }
                text += " " + std::to_string(u16(at)) + " " + std::to_string(b_[at + 2]);
                return 0;
            case 0x8B:
            case 0x8C:
                if (!readString(at, end, s) || at != end) {
                    return rawRecord();
                }
                text += " " + quote(s);
                return 0;
            case 0x83: {
                std::string target;
                if (!readString(at, end, s) || !readString(at, end, target) || at != end) {
                    return rawRecord();
                }
                text += " " + quote(s) + " " + quote(target);
                return 0;
            }
            case 0x9F: {
                if (len < 1) {
                    return rawRecord();
                }
                const uint8_t flags = b_[at];
                // The length must agree with the flag that announces the 16-bit operand: three
                // bytes with it, one without.
                if (len != ((flags & 2) ? 3u : 1u)) {
                    return rawRecord();
                }
                text += " " + std::to_string(flags);
                if (flags & 2) {
                    text += " " + std::to_string(u16(at + 1));
                }
                return 0;
            }
            case 0x99:
            case 0x9D: {
                if (len != 2) {
                    return rawRecord();
                }
                const int64_t target = static_cast<int64_t>(pc) + 5 + offsetAt(pc);
                // labels_ holds boundaries alone, so a label named here is also printed by run. A
                // target inside a record or outside the bytes is given as an offset.
                if (target >= 0 && labels_.count(static_cast<size_t>(target))) {
                    text += " " + label(static_cast<size_t>(target));
                } else {
                    text += " offset:" + std::to_string(offsetAt(pc));
                }
                return 0;
            }
            case 0x9E:
                return len == 0 ? 0 : rawRecord();
            case 0x94:
                if (len != 2) {
                    return rawRecord();
                }
                // The size is not printed: run turns it into the place of the closing brace, and
                // the assembler works it out again.
                blockSize[0] = u16(at);
                text += " {";
                return 1;
            case 0x9B: {
                if (!readString(at, end, s) || at + 2 > end) {
                    return rawRecord();
                }
                text += " " + quote(s);
                const uint32_t count = u16(at);
                at += 2;
                for (uint32_t k = 0; k < count; ++k) {
                    if (!readString(at, end, s)) {
                        return rawRecord();
                    }
                    text += " " + quote(s);
                }
                // Exactly the two size bytes must remain after the names.
                if (at + 2 != end) {
                    return rawRecord();
                }
                blockSize[0] = u16(at);
                text += " {";
                return 1;
            }
            case 0x8E: {
                if (!readString(at, end, s) || at + 5 > end) {
                    return rawRecord();
                }
                text += " " + quote(s);
                const uint32_t count = u16(at);
                text += " " + std::to_string(b_[at + 2]) + " " + std::to_string(u16(at + 3));
                at += 5;
                for (uint32_t k = 0; k < count; ++k) {
                    if (at >= end) {
                        return rawRecord();
                    }
                    const uint8_t reg = b_[at++];
                    if (!readString(at, end, s)) {
                        return rawRecord();
                    }
                    text += " r:" + std::to_string(reg) + " " + quote(s);
                }
                if (at + 2 != end) {
                    return rawRecord();
                }
                blockSize[0] = u16(at);
                text += " {";
                return 1;
            }
            case 0x8F: {
                // Seven bytes of flags and sizes, and at least one for the operand: a register or
                // the zero byte of an empty string.
                if (len < 8) {
                    return rawRecord();
                }
                const uint8_t flags = b_[at];
                blockSize[0] = u16(at + 1);
                blockSize[1] = u16(at + 3);
                blockSize[2] = u16(at + 5);
                hasCatch = (flags & 1) != 0;
                hasFinally = (flags & 2) != 0;
                // The assembler derives the catch and finally flags and sizes from the braces.
                // Other flag bits, or a size for an absent part, could not be rebuilt that way, so
                // the record stays raw.
                if ((flags & 0xF8) || (!hasCatch && blockSize[1]) ||
                    (!hasFinally && blockSize[2])) {
                    return rawRecord();
                }
                at += 7;
                if (flags & 4) {
                    if (len != 8) {
                        return rawRecord();
                    }
                    text += " r:" + std::to_string(b_[at]);
                } else {
                    if (!readString(at, end, s) || at != end) {
                        return rawRecord();
                    }
                    text += " " + quote(s);
                }
                text += " {";
                // Also when a part is absent: its size is then 0, and the flags keep run from
                // printing it.
                return 3;
            }
            default:
                return rawRecord();
        }
    }

    const std::vector<uint8_t>& b_;
    // Ordered, because run prints the records by walking this set from low to high.
    std::set<size_t> starts_;
    std::set<size_t> boundaries_;
    std::set<size_t> labels_;
    // SIZE_MAX means that there is no tail. 0 could not serve, since the very first record may be
    // the one that does not fit.
    size_t tail_ = SIZE_MAX;
    size_t end_ = 0;
};

}  // namespace

// The pointer refers to a string literal and stays valid for the whole program. Callers must test
// for null, which marks a code that is not in the table.
const char* as2ActionName(uint8_t code) {
    for (const ActionName& a : kActions) {
        if (a.code == code) {
            return a.name;
        }
    }
    return nullptr;
}

As2Result assembleAs2(const std::string& source) {
    return Assembler().run(source);
}

// There is no error result: bytes that cannot be decoded appear as raw lines. The temporary object
// is gone before the caller's bytes can be, so its reference stays valid.
std::string disassembleAs2(const std::vector<uint8_t>& bytes) {
    return Disassembler(bytes).run();
}

}  // namespace kqtools
