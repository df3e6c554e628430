/*
 * Finds each VERTIX_UNIFORM_PROPERTIES call in shader source and records a #define line to put in
 * its place; the source itself is not changed. The scanner runs over the text once, parses a call
 * when the keyword is complete and hands the range and the new text to the append callback.
 * Allocation, errors and results all go through callbacks that share one user pointer.
 * preprocessShaderSource ties these to the process heap, the log and a replacement list, which
 * then owns the texts. The first bad call ends the scan.
 */
#include "vertix/video/shader_macro_preprocessor.h"

#include <cstring>

#include "vertix/core/heap.h"
#include "vertix/logger.h"

namespace vertix::video {

// Frees only the texts marked as owned, so those must come from the process heap, as
// allocMacroText provides. Emptying the list afterwards keeps a second call from freeing them
// again.
void CShaderSourceReplacementList::clear() {
    for (SShaderSourceReplacement& record : records_) {
        if (record.owned && record.text) {
            core::releaseProcessBuffer(record.text);
        }
    }
    records_.clear();
}

// Stores the pointer without copying the text; with owned set, the list frees it in clear. end is
// one past the last replaced character.
void CShaderSourceReplacementList::append(size_t start, size_t end, char* text, bool owned) {
    records_.push_back({start, end, text, owned});
}

namespace {

constexpr char kMacroKeyword[] = "VERTIX_UNIFORM_PROPERTIES";
constexpr size_t kMacroKeywordLength = sizeof(kMacroKeyword) - 1;

constexpr const char* kEndOfFileMessage = "unexpected end-of-file when parsing macro arguments";
constexpr const char* kMissingParenthesisMessage = "missing '(' after macro identifier";

bool isMacroSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isUpperOrDigitOrUnderscore(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The properties in the order their suffixes are written.
enum EMacroKey : uint32_t { EMK_SEMANTIC, EMK_TEXCOORD, EMK_ID, EMK_INSTANCING, EMK_COUNT };

struct SMacroKeyInfo {
    const char* key;
    const char* suffix;
    bool integer;
};

// Indexed by EMacroKey, so the rows must stay in the order of that enumeration. The last field
// selects whether a value is read as digits or as an identifier.
constexpr SMacroKeyInfo kMacroKeys[EMK_COUNT] = {
    {"semantic", "_sem", false},
    {"texcoord", "_tc", false},
    {"id", "_id", true},
    {"instancing", "_inst", true},
};

// Points into the source and is not terminated, hence the length. A null text means the property
// was not given.
struct SMacroValue {
    const char* text = nullptr;
    size_t length = 0;
};

// One scan: the source, the caller's functions and the read position.
class CMacroScanner {
public:
    CMacroScanner(const char* source, ShaderMacroAllocFn alloc, ShaderMacroErrorFn error,
                  ShaderMacroAppendFn append, void* user)
        : source_(source), alloc_(alloc), error_(error), append_(append), user_(user) {}

    bool run() {
        size_t matched = 0;
        size_t p = 0;
        while (source_[p] != 0) {
            char c = source_[p];
            if (matched < kMacroKeywordLength) {
                matched = c == kMacroKeyword[matched] ? matched + 1 : 0;
                ++p;
                continue;
            }
            // The whole keyword is behind us: it must end here.
            if (isUpperOrDigitOrUnderscore(c)) {
                matched = 0;
                ++p;
                continue;
            }
            // p stands just behind the keyword, so going back by its length gives the start of the
            // range to replace.
            size_t keywordStart = p - kMacroKeywordLength;
            size_t resume = 0;
            if (!parseCall(keywordStart, p, &resume)) {
                return false;
            }
            matched = 0;
            p = resume;
        }
        return true;
    }

private:
    void fail(const char* message) { error_(user_, message); }

    // Skips spaces; answers the character there.
    char skipSpaces(size_t* p) const {
        // The terminating zero is not a space, so this cannot run past the end of the text.
        while (isMacroSpace(source_[*p])) {
            ++*p;
        }
        return source_[*p];
    }

    // Skips spaces up to `wanted`, then past it. A ")" ends the call
    // without a message; the end of the text and any other character give
    // the argument messages.
    bool expect(size_t* p, char wanted) {
        char c = skipSpaces(p);
        if (c == wanted) {
            ++*p;
            return true;
        }
        if (c == ')') {
            return false;
        }
        fail(c == 0 ? kEndOfFileMessage : kMissingParenthesisMessage);
        return false;
    }

    // A ")" where a property was expected.
    void missingArgument() {
        // One failure reports two messages here, so the number of error callbacks is not the
        // number of bad calls.
        fail("missing argument");
        fail("invalid keyword");
    }

    // Parses the part after the keyword, as in (color, (id = 3, semantic = Foo)), which yields
    // "#define color color_vertixprops_semFoo_id3". The suffixes follow the order of EMacroKey,
    // not that of the source. resume is written only on success, where it is the position after
    // the closing parenthesis.
    bool parseCall(size_t keywordStart, size_t p, size_t* resume) {
        // "(" and the uniform's name.
        if (!expect(&p, '(')) {
            return false;
        }
        char c = skipSpaces(&p);
        if (c == 0) {
            fail(kEndOfFileMessage);
            return false;
        }
        if (!isIdentifierStart(c)) {
            fail("invalid identifier");
            return false;
        }
        const char* name = source_ + p;
        while (isIdentifierChar(source_[p])) {
            ++p;
        }
        size_t nameLength = static_cast<size_t>(source_ + p - name);
        if (!expect(&p, ',')) {
            return false;
        }
        // The property list.
        c = skipSpaces(&p);
        if (c == ')') {
            missingArgument();
            return false;
        }
        if (c != '(') {
            fail(c == 0 ? kEndOfFileMessage : kMissingParenthesisMessage);
            return false;
        }
        ++p;
        SMacroValue values[EMK_COUNT];
        for (;;) {
            c = skipSpaces(&p);
            if (c == ')') {
                missingArgument();
                return false;
            }
            uint32_t key = EMK_COUNT;
            for (uint32_t k = 0; k < EMK_COUNT; ++k) {
                size_t length = std::strlen(kMacroKeys[k].key);
                // strncmp stops at the end of the source, so the character after the key is looked
                // at only once the whole key has matched. "idx" matches "id" but is then turned
                // down because of the x.
                if (std::strncmp(source_ + p, kMacroKeys[k].key, length) == 0) {
                    // A longer word is no key.
                    if (!isIdentifierChar(source_[p + length])) {
                        key = k;
                        p += length;
                        break;
                    }
                }
            }
            if (key == EMK_COUNT) {
                fail("invalid keyword");
                return false;
            }
            if (!expect(&p, '=')) {
                return false;
            }
            c = skipSpaces(&p);
            if (c == 0) {
                fail(kEndOfFileMessage);
                return false;
            }
            size_t valueStart = p;
            if (kMacroKeys[key].integer) {
                // The first digit must be 1 to 9, which rules out 0, leading zeros and signs. The
                // digits are copied as text and never converted, so a long number cannot overflow.
                if (c < '1' || c > '9') {
                    fail("integer parsing error");
                    return false;
                }
                while (isDigit(source_[p])) {
                    ++p;
                }
            } else {
                if (!isIdentifierStart(c)) {
                    fail("invalid identifier");
                    return false;
                }
                while (isIdentifierChar(source_[p])) {
                    ++p;
                }
            }
            // A repeated key overwrites the earlier value: id = 1, id = 2 ends up as _id2.
            values[key] = {source_ + valueStart, p - valueStart};
            // The list closes only when the parenthesis directly follows the value; after a space
            // it is reported as a missing argument.
            if (source_[p] == ')') {
                ++p;
                break;
            }
            c = skipSpaces(&p);
            if (c == ',') {
                ++p;
                continue;
            }
            if (c == ')') {
                missingArgument();
            } else {
                fail(c == 0 ? kEndOfFileMessage : kMissingParenthesisMessage);
            }
            return false;
        }
        // Whatever follows the list runs up to the ")" that ends the call.
        while (source_[p] != 0 && source_[p] != ')') {
            ++p;
        }
        if (source_[p] == 0) {
            fail("missing closing ')'");
            return false;
        }
        ++p;
        // A failed allocation ends the scan without any message.
        char* text = buildText(name, nameLength, values);
        if (!text) {
            return false;
        }
        // The final true passes ownership of the text to the receiver.
        append_(user_, keywordStart, p, text, true);
        *resume = p;
        return true;
    }

    // Measures first and copies second, so both loops must include the same pieces or the copy
    // would overrun the buffer. For color with semantic Foo and id 3 the length is 31 + 7 + 4 =
    // 42, and 43 bytes are requested to leave room for the terminator.
    char* buildText(const char* name, size_t nameLength, const SMacroValue* values) {
        static constexpr char kDefine[] = "#define ";
        static constexpr char kProps[] = "_vertixprops";
        size_t length = (sizeof(kDefine) - 1) + nameLength + 1 + nameLength + (sizeof(kProps) - 1);
        for (uint32_t k = 0; k < EMK_COUNT; ++k) {
            if (values[k].text) {
                length += std::strlen(kMacroKeys[k].suffix) + values[k].length;
            }
        }
        auto* text = static_cast<char*>(alloc_(user_, static_cast<uint32_t>(length + 1)));
        if (!text) {
            return nullptr;
        }
        char* out = text;
        auto put = [&out](const char* from, size_t count) {
            std::memcpy(out, from, count);
            out += count;
        };
        put(kDefine, sizeof(kDefine) - 1);
        put(name, nameLength);
        put(" ", 1);
        put(name, nameLength);
        put(kProps, sizeof(kProps) - 1);
        for (uint32_t k = 0; k < EMK_COUNT; ++k) {
            if (values[k].text) {
                put(kMacroKeys[k].suffix, std::strlen(kMacroKeys[k].suffix));
                put(values[k].text, values[k].length);
            }
        }
        *out = 0;
        return text;
    }

    const char* source_;
    ShaderMacroAllocFn alloc_;
    ShaderMacroErrorFn error_;
    ShaderMacroAppendFn append_;
    void* user_;
};

void* allocMacroText(void*, uint32_t bytes) {
    return core::allocProcessBuffer(bytes);
}

void logMacroError(void*, const char* message) {
    log(message, ELL_ERROR);
}

void appendMacroReplacement(void* user, size_t start, size_t end, char* text, bool owned) {
    static_cast<CShaderSourceReplacementList*>(user)->append(start, end, text, owned);
}

}  // namespace

bool scanShaderMacros(const char* source, ShaderMacroAllocFn alloc, ShaderMacroErrorFn error,
                      ShaderMacroAppendFn append, void* user) {
    // No source means nothing to replace, which counts as success and calls none of the callbacks.
    if (!source) {
        return true;
    }
    return CMacroScanner(source, alloc, error, append, user).run();
}

bool preprocessShaderSource(const char* source, CShaderSourceReplacementList& list) {
    // Releases the results of an earlier run, so one list can serve many sources. After a failure
    // the list still holds the replacements found before the bad call.
    list.clear();
    return scanShaderMacros(source, allocMacroText, logMacroError, appendMacroReplacement, &list);
}

}  // namespace vertix::video
