// The online libraries' "{}" formatter: log lines, URL pieces and script calls
// are built from a format text that is always a literal of the program and
// typed arguments (32-bit integers, unsigned 32- and 64-bit integers, texts
// and doubles).
//
// Grammar: "{" [digits] [":" ["x" | "X"]] "}". "{}" takes the next argument
// of its own counter, "{N}" takes argument N and leaves the counter alone,
// ":x" and ":X" write a 32-bit integer in hexadecimal, and "{{" writes both
// braces without opening a placeholder. A placeholder left open, a flag
// letter other than x or X, or an index past the arguments is a bug in the
// program's format text: it stops the program at an assertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace OnlineLibsUtils {

// How one placeholder writes its value. The grammar sets only the base and
// the case; width and fill exist for writers that pad their own digits.
struct FormatPlaceholder {
    uint8_t alignment = 0;
    uint8_t precision = 0;
    uint8_t uppercase : 1 = 0;
    uint8_t base : 7 = 10;
    char fill = ' ';
};

// The characters a buffer starts with; it grows by the need plus 64.
inline constexpr size_t InitialFormatCapacity = 128;

// Appends one value at `position` of `out` (a buffer whose size runs ahead of
// the position) and moves the position on.
void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph, int32_t value);
void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph,
                    uint32_t value);
void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph,
                    const char* text);
void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph,
                    const std::string& text);
// Decimal only: a hexadecimal placeholder on a 64-bit value is a bug.
void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph,
                    uint64_t value);
// Plain decimal with at most five fractional digits, trailing zeros dropped
// ("3.25", "3", "-0.5"); "nan", "inf" and "-inf" for the values without digits.
void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph, double value);

// One argument as the formatter sees it, whatever its type at the call.
struct FormatArgument {
    enum class Kind : uint8_t { Signed, Unsigned, Text, String, Unsigned64, Double };
    Kind kind;
    int32_t signedValue = 0;
    uint32_t unsignedValue = 0;
    const char* text = nullptr;
    const std::string* string = nullptr;
    uint64_t unsigned64Value = 0;
    double doubleValue = 0.0;
};

inline FormatArgument MakeFormatArgument(const std::string& text) {
    return {FormatArgument::Kind::String, 0, 0, nullptr, &text};
}
inline FormatArgument MakeFormatArgument(const char* text) {
    return {FormatArgument::Kind::Text, 0, 0, text, nullptr};
}
template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4) FormatArgument
    MakeFormatArgument(T value) {
    if constexpr (std::is_signed_v<T>) {
        return {FormatArgument::Kind::Signed, static_cast<int32_t>(value), 0, nullptr, nullptr};
    } else {
        return {FormatArgument::Kind::Unsigned, 0, static_cast<uint32_t>(value), nullptr, nullptr};
    }
}
// Signed 64-bit values are not a kind of the formatter, so they do not compile.
template <typename T>
requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
         sizeof(T) == 8) FormatArgument MakeFormatArgument(T value) {
    FormatArgument argument{FormatArgument::Kind::Unsigned64};
    argument.unsigned64Value = value;
    return argument;
}
template <typename T>
requires(std::is_floating_point_v<T>) FormatArgument MakeFormatArgument(T value) {
    FormatArgument argument{FormatArgument::Kind::Double};
    argument.doubleValue = static_cast<double>(value);
    return argument;
}

// The one pass over the format text behind every `Format` with arguments.
std::string FormatArguments(const char* format, const FormatArgument* arguments, size_t count);

// Without arguments the text comes back unchanged, braces included.
inline std::string Format(const char* format) {
    return format ? std::string(format) : std::string();
}
inline std::string Format(const std::string& format) {
    return format;
}

template <typename... Args>
requires(sizeof...(Args) >= 1 && sizeof...(Args) <= 5) std::string
    Format(const char* format, const Args&... args) {
    const FormatArgument arguments[] = {MakeFormatArgument(args)...};
    return FormatArguments(format, arguments, sizeof...(Args));
}

}  // namespace OnlineLibsUtils
