/*
 * Wraps the C string and memory routines and adds what they lack: a copy that truncates to a given
 * size, comparisons that ignore ASCII case, and a UTF-8 encoder. Both case-insensitive comparisons
 * share one loop, which differs only in whether a length limit applies.
 */
#include "kqf/string.h"

#include <cstdio>
#include <cstring>

#include "platform/bundle.h"

namespace kqf {
namespace {

int FoldUpper(char c) {
    // Bytes compare as signed 8-bit values; only ASCII lower case is folded.
    int v = static_cast<signed char>(c);
    // 'q' (113) becomes 81, while byte 0xE9 stays at -23 and so sorts before all ASCII characters.
    return (v >= 'a' && v <= 'z') ? v - 32 : v;
}

// When not bounded, n is ignored and the loop relies on both strings being terminated. "abc"
// against "ABD" gives -1 at the third character, 67 against 68; a bounded call with n of 0 gives
// 0.
int CompareFolded(const char* a, const char* b, size_t n, bool bounded) {
    for (size_t i = 0; !bounded || i < n; ++i) {
        const int ca = FoldUpper(a[i]);
        const int cb = FoldUpper(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

size_t Strlen(const char* s) {
    return std::strlen(s);
}
const char* Strstr(const char* haystack, const char* needle) {
    return std::strstr(haystack, needle);
}
char* Strcpy(char* dst, const char* src) {
    return std::strcpy(dst, src);
}

// With size 4, "kettle" is stored as "ket". The result is 0 whether or not the text was cut, and
// size 0 writes nothing.
int Strcpy(char* dst, size_t size, const char* src) {
    if (size == 0) {
        return 0;
    }
    const size_t len = std::strlen(src);
    const size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return 0;
}

int Strcmp(const char* a, const char* b) {
    return std::strcmp(a, b);
}
int Strncmp(const char* a, const char* b, size_t n) {
    return std::strncmp(a, b, n);
}
int Vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
    return std::vsnprintf(buffer, size, format, arguments);
}
void* Memset(void* buffer, int byte, size_t length) {
    return std::memset(buffer, byte, length);
}
void* Memcpy(void* destination, const void* source, size_t length) {
    // C does not allow null pointers in memcpy even for zero bytes, so an empty copy skips the
    // call.
    return length == 0 ? destination : std::memcpy(destination, source, length);
}

int Stricmp(const char* a, const char* b) {
    return CompareFolded(a, b, 0, false);
}
int Strnicmp(const char* a, const char* b, size_t n) {
    return CompareFolded(a, b, n, true);
}

std::string GetBundlePath() {
    return platform::BundlePath();
}

// Surrogates and values above 0x10FFFF are refused with out unchanged. U+20AC takes the three-byte
// branch and appends E2 82 AC.
bool AppendUtf8(uint32_t c, std::string& out) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        return false;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return true;
}

}  // namespace kqf
