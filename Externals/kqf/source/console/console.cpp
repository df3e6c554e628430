/*
 * Formats console messages, strips their colour markup and sends the remaining text to the output
 * stream and, when file logging is on, to the log file. Print, Println and Detail all go through
 * PrintFormatted, which passes the finished text to FilterMarkup and receives it back in segments
 * through EmitSegment. The switches are independent atomics that start off, so nothing is printed
 * until SetEnabled(true).
 */
#include "kqf/console.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "console_markup.h"
#include "kqf/memory.h"

namespace kqf {
namespace {

std::atomic<bool> g_consoleEnabled{false};
std::atomic<bool> g_fileLogging{false};
std::atomic<bool> g_suppressTimestamps{false};
std::atomic<bool> g_detailLines{false};
std::atomic<FILE*> g_output{nullptr};

// Short messages are formatted on the stack; this is the most that fits with
// room left for the newline of Println and the terminator.
constexpr int kSmallFormatSize = 1022;

void EmitSegment(const char* segment, void* /*user*/) {
    LogFile* log = LogFile::GetInstance();
    if (g_fileLogging.load(std::memory_order_relaxed) && log != nullptr) {
        Console::AppendToLogFile(*log, segment);
    }
    FILE* out = g_output.load(std::memory_order_relaxed);
    // The text goes through "%s" because it is already formatted; a percent sign in it must not be
    // read as a conversion.
    std::fprintf(out != nullptr ? out : stdout, "%s", segment);
}

void PrintFormatted(const char* format, va_list args, bool newline) {
    if (!g_consoleEnabled.load(std::memory_order_relaxed)) {
        return;
    }
    if (g_fileLogging.load(std::memory_order_relaxed) &&
        !g_suppressTimestamps.load(std::memory_order_relaxed) &&
        LogFile::GetInstance() != nullptr) {
        // Has to precede the text, as the log is only ever appended to. The stamp goes to the log
        // file, not to the output stream.
        Console::WriteTimestamp();
    }
    char small[1024];
    char* text = small;
    char* large = nullptr;
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it works on a copy and leaves args
    // intact for a second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(small, kSmallFormatSize, format, copy);
    va_end(copy);
    if (n < 0 || n >= kSmallFormatSize) {
        if (n < 1) {
            return;
        }
        // n excludes the terminator, so two more bytes hold a newline and the terminator. A
        // 2000-character message takes 2002 bytes, with the newline at index 2000 and the
        // terminator at 2001.
        large = static_cast<char*>(KqfAlloc(static_cast<uint64_t>(n) + 2, 0));
        va_copy(copy, args);
        n = std::vsnprintf(large, static_cast<size_t>(n) + 1, format, copy);
        va_end(copy);
        if (n < 0) {
            KqfFree(large);
            return;
        }
        text = large;
    }
    if (newline) {
        text[n] = '\n';
        text[n + 1] = '\0';
    }
    // Filtering follows formatting, so braces that come from the arguments are treated as markup
    // too.
    console::FilterMarkup(text, EmitSegment, nullptr);
    if (large != nullptr) {
        KqfFree(large);
    }
}

}  // namespace

void Console::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintFormatted(format, args, false);
    va_end(args);
}

void Console::Println(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintFormatted(format, args, true);
    va_end(args);
}

void Console::Detail(const char* format, ...) {
    if (!g_detailLines.load(std::memory_order_relaxed)) {
        return;
    }
    va_list args;
    va_start(args, format);
    PrintFormatted(format, args, true);
    va_end(args);
}

// Returns the previous value, as the other setters here do, so that a caller can restore it later.
bool Console::SetDetailLines(bool enabled) {
    return g_detailLines.exchange(enabled);
}

bool Console::SetEnabled(bool enabled) {
    return g_consoleEnabled.exchange(enabled);
}
bool Console::IsEnabled() {
    return g_consoleEnabled.load();
}
bool Console::SetFileLogging(bool enabled) {
    return g_fileLogging.exchange(enabled);
}
bool Console::SetTimestampSuppression(bool suppress) {
    return g_suppressTimestamps.exchange(suppress);
}

FILE* Console::SetOutputStream(FILE* stream) {
    return g_output.exchange(stream);
}

void Console::AppendToLogFile(LogFile& file, const char* text) {
    // Held over both the check and the write: once LogFile::SetEnabled(false) returns, no further
    // text is appended.
    ScopedLock<Mutex> lock(file.mutex_);
    if (!file.enabled_) {
        return;
    }
    // Opening and closing for each piece hands the text to the system before the call returns.
    FILE* f = std::fopen(file.path_.c_str(), "a");
    if (f == nullptr) {
        return;
    }
    std::fputs(text, f);
    std::fclose(f);
}

void Console::WriteTimestamp() {
    LogFile* log = LogFile::GetInstance();
    if (log == nullptr) {
        return;
    }
    const LocalTime t = LocalTime::Now();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%02d/%02d/%02d@%02d:%02d:%02d] ", t.year % 10, t.month,
                  t.day, t.hour, t.minute, t.second);
    AppendToLogFile(*log, stamp);
}

LocalTime LocalTime::Now() {
    LocalTime result;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm) == nullptr) {
        return result;
    }
    result.year = tm.tm_year + 1900;
    result.dayOfYear = tm.tm_yday;
    result.hour = tm.tm_hour;
    result.minute = tm.tm_min;
    result.second = tm.tm_sec;
    result.millisecond = 0;
    // Stays zero-based as in tm_mon: January is 0 and December 11.
    result.month = tm.tm_mon;
    result.day = tm.tm_mday;
    result.weekDay = tm.tm_wday;
    return result;
}

LogLineList::LogLineList() {
    lines_.reserve(64);
}
void LogLineList::Add(std::string text) {
    lines_.push_back(LogLine{std::move(text)});
}
void LogLineList::Clear() {
    lines_.clear();
}

}  // namespace kqf
