// The String constructor and the methods of string values. Positions and
// lengths count code points of the UTF-8 text; searches compare bytes.
#include <cstring>

#include "call_arguments.h"
#include "ui/script/as_array.h"
#include "ui/script/builtins.h"

namespace swf {

namespace {

const char* subject(const FunctionCall& call) {
    return call.thisValue != nullptr && call.thisValue->isString() ? call.thisValue->getString()
                                                                   : "";
}

// A numeric argument; a missing one counts as undefined, so 0.
int32_t intArgument(const FunctionCall& call, int32_t i) {
    return i < argumentCount(call) ? call.arg(i).toInt() : 0;
}

int32_t byteLength(const char* text) {
    return static_cast<int32_t>(std::strlen(text));
}

// The code points of the value the method runs on: a long string's count
// is kept with its text, so a loop over its characters does not decode the
// whole text at every step.
int32_t subjectLength(const FunctionCall& call) {
    const SwfString* text = call.thisValue != nullptr ? call.thisValue->stringValue() : nullptr;
    return text != nullptr ? text->codePointCount() : 0;
}

// The byte offset of code point `index` (the end when the text is shorter).
int32_t byteOffset(const char* text, int32_t index) {
    const char* p = text;
    for (int32_t i = 0; i < index && *p != '\0'; ++i) {
        utf8DecodeNext(&p);
    }
    return static_cast<int32_t>(p - text);
}

int32_t codePointIndex(const char* text, int32_t offset) {
    return SwfString::utf8Length(text, offset);
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The code points [start, end) of the text as a new string value.
void setPiece(ASValue* result, const char* text, int32_t start, int32_t end) {
    const int32_t from = byteOffset(text, start);
    const int32_t to = from + byteOffset(text + from, end - start);
    result->setSwfString(SwfString(text + from, to - from));
}

void stringToString(FunctionCall& call) {
    call.result->setString(subject(call));
}

void stringLength(FunctionCall& call) {
    call.result->setNumber(subjectLength(call));
}

void stringCharAt(FunctionCall& call) {
    const char* text = subject(call);
    const int32_t index = intArgument(call, 0);
    if (index < 0 || index >= subjectLength(call)) {
        return;
    }
    const char* p = text + byteOffset(text, index);
    // Only the low 16 bits of a code point past 0xFFFF are kept; a code
    // point that leaves 0 gives the empty text rather than an embedded NUL.
    const uint32_t code = utf8DecodeNext(&p) & 0xFFFF;
    SwfString out;
    if (code != 0) {
        out.appendCodePoint(code);
    }
    call.result->setSwfString(out);
}

void stringCharCodeAt(FunctionCall& call) {
    const char* text = subject(call);
    const int32_t index = intArgument(call, 0);
    if (index < 0 || index >= subjectLength(call)) {
        call.result->setNumber(swfNaN());
        return;
    }
    const char* p = text + byteOffset(text, index);
    call.result->setNumber(utf8DecodeNext(&p));
}

void stringConcat(FunctionCall& call) {
    SwfString out(subject(call));
    for (int32_t i = 0; i < argumentCount(call); ++i) {
        const SwfString piece = call.arg(i).toString();
        out.append(piece.c_str(), piece.length());
    }
    call.result->setSwfString(out);
}

void stringFromCharCode(FunctionCall& call) {
    SwfString out;
    for (int32_t i = 0; i < argumentCount(call); ++i) {
        const double v = call.arg(i).toNumber();
        // Negative and NaN count as 0, which adds nothing; values beyond 32
        // bits saturate, and code points with bit 31 encode to nothing.
        const uint32_t code = !(v > 0)            ? 0
                              : v >= 4294967295.0 ? 0xFFFFFFFFu
                                                  : static_cast<uint32_t>(v);
        if (code != 0) {
            out.appendCodePoint(code);
        }
    }
    call.result->setSwfString(out);
}

void stringIndexOf(FunctionCall& call) {
    const int32_t n = argumentCount(call);
    if (n == 0) {
        call.result->setNumber(-1);
        return;
    }
    const char* text = subject(call);
    const int32_t start = n == 1 ? 0 : clamp(call.arg(1).toInt(), 0, subjectLength(call));
    const char* found = std::strstr(text + byteOffset(text, start), call.arg(0).getString());
    call.result->setNumber(found ? codePointIndex(text, static_cast<int32_t>(found - text)) : -1);
}

void stringLastIndexOf(FunctionCall& call) {
    const int32_t n = argumentCount(call);
    if (n == 0) {
        call.result->setNumber(-1);
        return;
    }
    const char* text = subject(call);
    const char* search = call.arg(0).getString();
    int32_t limit = byteLength(text);
    if (n > 1) {
        const int32_t start = call.arg(1).toInt();
        limit = start <= 0 ? 0 : byteOffset(text, start);
    }
    // Every occurrence from the left, each search one byte past the last
    // one's start; the last that begins at or before the limit counts.
    int32_t last = -1;
    for (const char* p = std::strstr(text, search); p != nullptr && p - text <= limit;) {
        last = static_cast<int32_t>(p - text);
        if (*p == '\0') {
            break;
        }
        p = std::strstr(p + 1, search);
    }
    call.result->setNumber(last < 0 ? -1 : codePointIndex(text, last));
}

void stringSlice(FunctionCall& call) {
    const char* text = subject(call);
    const int32_t n = argumentCount(call);
    const int32_t len = subjectLength(call);
    int64_t start = n > 0 ? call.arg(0).toInt() : 0;
    int64_t end = n >= 2 ? call.arg(1).toInt() : len;
    if (start < 0) {
        start += len;
    }
    if (end < 0) {
        end += len;
    }
    const int32_t s = static_cast<int32_t>(start < 0 ? 0 : start > len ? len : start);
    const int32_t e = static_cast<int32_t>(end > len ? len : end);
    setPiece(call.result, text, s, e > s ? e : s);
}

// A negative start counts as 0, not from the end.
void stringSubstr(FunctionCall& call) {
    const int32_t n = argumentCount(call);
    if (n == 0) {
        return;
    }
    const char* text = subject(call);
    const int32_t len = subjectLength(call);
    const int32_t s = clamp(call.arg(0).toInt(), 0, len);
    const int32_t c = n >= 2 ? clamp(call.arg(1).toInt(), 0, len) : len;
    const int32_t e = s + c < len ? s + c : len;
    if (s >= e) {
        return;
    }
    setPiece(call.result, text, s, e);
}

void stringSubstring(FunctionCall& call) {
    const char* text = subject(call);
    const int32_t n = argumentCount(call);
    const int32_t len = subjectLength(call);
    const int32_t a = n > 0 ? clamp(call.arg(0).toInt(), 0, len) : 0;
    const int32_t b = n > 1 ? clamp(call.arg(1).toInt(), 0, len) : len;
    setPiece(call.result, text, a < b ? a : b, a < b ? b : a);
}

void stringToLowerCase(FunctionCall& call) {
    call.result->setSwfString(SwfString(subject(call)).toLower());
}

void stringToUpperCase(FunctionCall& call) {
    call.result->setSwfString(SwfString(subject(call)).toUpper());
}

// Pieces are cut at code-point boundaries only. A delimiter that ends the
// text adds one empty piece, even when the limit was reached.
void stringSplit(FunctionCall& call) {
    const char* text = subject(call);
    const int32_t n = argumentCount(call);
    RefPtr<ASArray> out = createArray(call.environment ? call.environment->context() : nullptr);
    const char* delimiter = n > 0 ? call.arg(0).getString() : "";
    const int32_t delimiterLength = byteLength(delimiter);
    const int32_t limit = n > 1 ? call.arg(1).toInt() : subjectLength(call);
    if (delimiterLength == 0) {
        const char* p = text;
        for (int32_t pieces = 0; pieces < limit && *p != '\0'; ++pieces) {
            const char* first = p;
            utf8DecodeNext(&p);
            ASValue piece;
            piece.setSwfString(SwfString(first, static_cast<int32_t>(p - first)));
            if (!out->push(piece)) {
                break;
            }
        }
        call.result->setObject(out.get());
        return;
    }
    const char* p = text;
    for (int32_t pieces = 0; pieces < limit; ++pieces) {
        const char* q = p;
        while (*q != '\0' && std::strncmp(q, delimiter, delimiterLength) != 0) {
            utf8DecodeNext(&q);
        }
        ASValue piece;
        piece.setSwfString(SwfString(p, static_cast<int32_t>(q - p)));
        if (!out->push(piece)) {
            break;
        }
        if (*q == '\0') {
            break;
        }
        p = q + delimiterLength;
        if (*p == '\0') {
            piece.setString("");
            out->push(piece);
            break;
        }
    }
    call.result->setObject(out.get());
}

const BuiltinMethod kStringTable[] = {
    {"toString", stringToString},
    {"length", stringLength, true},
    {"charAt", stringCharAt},
    {"charCodeAt", stringCharCodeAt},
    {"concat", stringConcat},
    {"fromCharCode", stringFromCharCode},
    {"indexOf", stringIndexOf},
    {"lastIndexOf", stringLastIndexOf},
    {"slice", stringSlice},
    {"substr", stringSubstr},
    {"substring", stringSubstring},
    {"toLowerCase", stringToLowerCase},
    {"toUpperCase", stringToUpperCase},
    {"split", stringSplit},
};

}  // namespace

void as2StringConstructor(FunctionCall& call) {
    if (call.argumentCount == 1) {
        call.result->setSwfString(call.arg(0).toString());
    } else {
        call.result->setString("");
    }
}

void registerStringMethods() {
    registerBuiltinMethods(kStringMethods, kStringTable,
                           sizeof kStringTable / sizeof kStringTable[0]);
}

RefPtr<ASObject> makeStringConstructor(PlayerContext* context) {
    RefPtr<ASObject> function(new ASCppFunction(context, as2StringConstructor));
    // Scripts call fromCharCode on the String function itself.
    RefPtr<ASObject> fromCharCode(new ASCppFunction(context, stringFromCharCode));
    function->addBuiltinMember("fromCharCode", ASValue::object(fromCharCode.get()));
    return function;
}

}  // namespace swf
