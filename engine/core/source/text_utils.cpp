/*
 * Collects text helpers for case, number formatting, comparison and wildcard patterns, along with
 * barycentric weights and generated strings. The pattern functions all step through nextToken, so
 * they agree on what counts as a wildcard, an escape or an error. Number formatting takes its
 * scratch buffer from the process heap and falls back to the stack when that fails.
 */
#include "vertix/core/text_utils.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "vertix/core/heap.h"
#include "vertix/logger.h"

namespace vertix::core {

namespace {

// One pattern element at `p`.
struct SToken {
    enum EKind { END, STAR, ANY, CHAR, INVALID } kind;
    char c;
    int length;
};

bool unescapeChar(char escaped, char& out) {
    switch (escaped) {
        case '*':
        case '?':
        case '\\':
            out = escaped;
            return true;
        case 'n':
            out = '\n';
            return true;
        case 'r':
            out = '\r';
            return true;
        case 't':
            out = '\t';
            return true;
        default:
            return false;
    }
}

// The length is how far the caller advances. END and INVALID have length 0, so a loop must stop on
// them. A backslash at the very end is INVALID, which keeps callers from stepping over the
// terminator.
SToken nextToken(const char* p) {
    switch (*p) {
        case '\0':
            return {SToken::END, 0, 0};
        case '*':
            return {SToken::STAR, '*', 1};
        case '?':
            return {SToken::ANY, '?', 1};
        case '\\': {
            char c;
            if (unescapeChar(p[1], c)) {
                return {SToken::CHAR, c, 2};
            }
            return {SToken::INVALID, 0, 0};
        }
        default:
            return {SToken::CHAR, *p, 1};
    }
}

bool invalidPattern(const char* pattern) {
    logf(ELL_ERROR, "vertix::core::matchesPattern:: invalid pattern - \"%s\"", pattern);
    return false;
}

wchar_t foldCase(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c;
}

}  // namespace

// Works in place on ASCII letters only and passes null through.
char* toLower(char* text) {
    for (char* c = text; c && *c; ++c) {
        if (*c >= 'A' && *c <= 'Z') {
            *c = static_cast<char>(*c + ('a' - 'A'));
        }
    }
    return text;
}

char* toUpper(char* text) {
    for (char* c = text; c && *c; ++c) {
        if (*c >= 'a' && *c <= 'z') {
            *c = static_cast<char>(*c - ('a' - 'A'));
        }
    }
    return text;
}

std::string toString(int32_t value) {
    // The longest value, -2147483648, needs 11 characters and a terminator, so 17 is enough. The
    // returned string copies the text before the buffer is released.
    SScopedProcessArray<char> buffer(17);
    if (!buffer.get()) {
        char local[17];
        std::snprintf(local, sizeof(local), "%d", value);
        return local;
    }
    std::snprintf(buffer.get(), 17, "%d", value);
    return buffer.get();
}

std::wstring toWideString(int32_t value) {
    SScopedProcessArray<wchar_t> buffer(17);  // 68 bytes
    if (!buffer.get()) {
        wchar_t local[17];
        std::swprintf(local, 17, L"%d", value);
        return local;
    }
    std::swprintf(buffer.get(), 17, L"%d", value);
    return buffer.get();
}

// Zero means equal apart from ASCII case, with null counting as empty. Different lengths return
// their difference; equal lengths return the number of differing positions, so "abc" and "abD"
// give 1 in either order and the result cannot be used for sorting.
int32_t compareWideTexts(const wchar_t* a, const wchar_t* b) {
    size_t lengthA = a ? std::wcslen(a) : 0;
    size_t lengthB = b ? std::wcslen(b) : 0;
    if (lengthA != lengthB) {
        return static_cast<int32_t>(lengthA) - static_cast<int32_t>(lengthB);
    }
    int32_t differences = 0;
    for (size_t i = 0; i < lengthA; ++i) {
        if (foldCase(a[i]) != foldCase(b[i])) {
            ++differences;
        }
    }
    return differences;
}

// An invalid element ends the scan, returning the flags found so far without EPF_VALID. An empty
// or null pattern gives EPF_VALID alone.
uint32_t getPatternFlags(const char* pattern) {
    uint32_t flags = 0;
    for (const char* p = pattern; p && *p;) {
        SToken token = nextToken(p);
        if (token.kind == SToken::INVALID) {
            return flags;
        }
        if (token.kind == SToken::STAR || token.kind == SToken::ANY) {
            flags |= EPF_WILDCARDS;
        } else if (token.length == 2) {
            // Only an escape produces a two-character element.
            flags |= EPF_ESCAPES;
        }
        p += token.length;
    }
    return flags | EPF_VALID;
}

// The result is never longer than the pattern, so output needs room for the pattern and its
// terminator. On an invalid escape it returns null and leaves output partly written and
// unterminated. Unescaped wildcards are copied as plain characters.
char* unescapePattern(const char* pattern, char* output) {
    char* out = output;
    for (const char* p = pattern; *p;) {
        SToken token = nextToken(p);
        if (token.kind == SToken::INVALID) {
            return nullptr;
        }
        *out++ = token.c;
        p += token.length;
    }
    *out = '\0';
    return output;
}

// Case-sensitive match of the whole text, where a star covers any run, even an empty one, and a
// question mark exactly one character. An invalid element is reported only if matching gets that
// far.
bool matchesPattern(const char* pattern, const char* text) {
    if (!pattern || !text) {
        return false;
    }
    if (std::strcmp(pattern, "*") == 0) {
        return true;
    }
    const char* p = pattern;
    const char* t = text;

    // Up to the first star: pattern and text in step.
    while (*t && *p != '*') {
        SToken token = nextToken(p);
        if (token.kind == SToken::INVALID) {
            return invalidPattern(pattern);
        }
        if (token.kind == SToken::END || (token.kind == SToken::CHAR && token.c != *t)) {
            return false;
        }
        p += token.length;
        ++t;
    }

    // From the first star: only the most recent star is ever revisited.
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    while (*t) {
        if (*p == '*') {
            while (*p == '*') {
                ++p;
            }
            // A star at the end of the pattern takes all the remaining text.
            if (!*p) {
                return true;
            }
            starPattern = p;
            starText = t;
            continue;
        }
        SToken token = nextToken(p);
        if (token.kind == SToken::INVALID) {
            return invalidPattern(pattern);
        }
        if (token.kind == SToken::ANY || (token.kind == SToken::CHAR && token.c == *t)) {
            p += token.length;
            ++t;
            continue;
        }
        if (!starPattern) {
            return false;
        }
        // On a mismatch the last star takes one more character and matching resumes behind it. For
        // "*ab" on "aab", the b fails against the second a, so the retry starts at index 1 and
        // succeeds.
        p = starPattern;
        t = ++starText;
    }
    // With the text used up, leftover stars match nothing; any other leftover element fails the
    // match.
    while (*p == '*') {
        ++p;
    }
    return *p == '\0';
}

// Returns the weights of a, b and c in that order, adding up to 1; the midpoint of a and b gives
// (0.5, 0.5, 0). The corners must not lie on one line, as the denominator is then zero.
vector3d<float> getBarycentric2D(const vector2d<float>& point, const vector2d<float>& a,
                                 const vector2d<float>& b, const vector2d<float>& c) {
    vector2d<float> v0 = a - c;
    vector2d<float> v1 = b - c;
    vector2d<float> v2 = point - c;
    float d00 = v0.dotProduct(v0);
    float d01 = v0.dotProduct(v1);
    float d11 = v1.dotProduct(v1);
    float d20 = v2.dotProduct(v0);
    float d21 = v2.dotProduct(v1);
    float denominator = d00 * d11 - d01 * d01;
    float u = (d11 * d20 - d01 * d21) / denominator;
    float v = (d00 * d21 - d01 * d20) / denominator;
    return vector3d<float>(u, v, 1.0f - u - v);
}

// The state starts at 1 and is shared by all callers under the lock, so the characters follow one
// fixed sequence per process.
std::string makeRandomString(uint32_t count) {
    static constexpr char kAlphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static std::mutex lock;
    static uint64_t state = 1;
    std::string text(count, ' ');
    std::lock_guard<std::mutex> guard(lock);
    for (char& c : text) {
        // Unsigned arithmetic wraps without harm. The first step gives 214013 + 2531011 = 2745024,
        // whose remainder by 62 is 36, the letter a.
        state = state * 214013u + 2531011u;
        c = kAlphabet[state % 62u];
    }
    return text;
}

}  // namespace vertix::core
