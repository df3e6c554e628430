/*
 * Funnels narrow, wide and formatted engine messages into write, which drops those below the
 * current level and prints the rest with FormatLine's prefix. Wide text is converted to UTF-8
 * first, and a null text counts as empty. The atomic level is the only state the calls share.
 */
#include "console_logger.h"

#include <cstdio>

#include "kqf/console.h"
#include "kqf/string.h"

namespace {

// Engine texts of 32-bit characters become UTF-8 for the console; a value that
// is no character becomes U+FFFD.
std::string ToUtf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (; *text != L'\0'; ++text) {
        if (!kqf::AppendUtf8(static_cast<uint32_t>(*text), out)) {
            kqf::AppendUtf8(0xFFFD, out);
        }
    }
    return out;
}

std::string Join(std::string text, const std::string& hint) {
    // An empty hint adds no colon: "open" stays "open", while with the hint "a.zip" it becomes
    // "open: a.zip".
    if (!hint.empty()) {
        text += ": ";
        text += hint;
    }
    return text;
}

}  // namespace

std::string CConsoleLogger::FormatLine(int32_t level, const std::string& text) {
    switch (level) {
        case vertix::ELL_WARNING:
            return "[vertix] warning: " + text;
        case vertix::ELL_ERROR:
            return "[vertix] error: " + text;
        default:
            return "[vertix] " + text;
    }
}

void CConsoleLogger::write(int32_t level, const std::string& text) {
    if (level < getLogLevel()) {
        return;
    }
    // The line is passed as an argument, not as the format, so a percent sign in an engine message
    // prints as it is.
    kqf::Console::Println("%s", FormatLine(level, text).c_str());
}

void CConsoleLogger::log(const char* text, int32_t level) {
    write(level, text != nullptr ? text : "");
}

void CConsoleLogger::log(const char* text, const char* hint, int32_t level) {
    write(level, Join(text != nullptr ? text : "", hint != nullptr ? hint : ""));
}

void CConsoleLogger::log(const wchar_t* text, int32_t level) {
    write(level, ToUtf8(text));
}

void CConsoleLogger::log(const wchar_t* text, const wchar_t* hint, int32_t level) {
    write(level, Join(ToUtf8(text), ToUtf8(hint)));
}

void CConsoleLogger::logf(int32_t level, const char* format, va_list args) {
    if (format == nullptr || level < getLogLevel()) {
        return;
    }
    // Measuring uses up the list it is given, so it runs on a copy and leaves args for the second
    // pass.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        write(level, format);
        return;
    }
    // The extra byte takes the terminator: "%d ms" with 16 measures 5, fills 6 and is cut back to
    // 5.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    write(level, text);
}
