#include "text_format.h"

#include <cstdio>
#include <cstring>

namespace {

// The class of a conversion letter, or 0 when the formatter refuses it.
char ConversionClass(char letter) {
    switch (letter) {
        case 'd':
        case 'i':
            return 'd';
        case 'u':
            return 'u';
        case 'x':
        case 'X':
        case 'o':
            return 'x';
        case 'f':
        case 'e':
        case 'g':
        case 'E':
        case 'G':
            return 'f';
        case 's':
            return 's';
        case 'c':
            return 'c';
        default:
            return 0;
    }
}

// Skips up to three decimal digits; false when a fourth follows.
bool SkipDigits(const char*& p) {
    int32_t digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 3) {
            return false;
        }
        ++p;
    }
    return true;
}

size_t CopyPlain(char* out, size_t size, const char* text) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    const size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
    if (length > 0) {
        std::memcpy(out, text, length);
    }
    out[length] = '\0';
    return length;
}

}  // namespace

bool IsSafeTextFormat(const char* format, const char* conversions) {
    if (format == nullptr) {
        return false;
    }
    const char* expected = conversions != nullptr ? conversions : "";
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '#') {
            ++p;
        }
        if (!SkipDigits(p)) {
            return false;
        }
        if (*p == '.') {
            ++p;
            if (!SkipDigits(p)) {
                return false;
            }
        }
        // A '$' after digits (positional), '*', length modifiers, "%n" and
        // every other letter land here.
        const char kind = ConversionClass(*p);
        if (kind == 0 || *expected == '\0' || ConversionClass(*expected) != kind) {
            return false;
        }
        ++expected;
    }
    return true;
}

size_t FormatLocalisedTextV(char* out, size_t size, const char* format, const char* conversions,
                            va_list arguments) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    if (!IsSafeTextFormat(format, conversions)) {
        return CopyPlain(out, size, format);
    }
    const int written = std::vsnprintf(out, size, format, arguments);
    if (written < 0) {
        return CopyPlain(out, size, format);
    }
    return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

size_t FormatLocalisedText(char* out, size_t size, const char* format, const char* conversions,
                           ...) {
    va_list arguments;
    va_start(arguments, conversions);
    const size_t length = FormatLocalisedTextV(out, size, format, conversions, arguments);
    va_end(arguments);
    return length;
}
