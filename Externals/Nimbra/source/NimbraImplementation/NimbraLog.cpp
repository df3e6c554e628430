// The client's log channel, credential names and clocks.
#include "Nimbra/NimbraLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Nimbra/NimbraClock.h"

namespace {

// Written once by the client's set-up; atomics keep a late reader well defined.
std::atomic<uint32_t> gMaximumLevel{0};
std::atomic<uint32_t> gIndentation{0};
std::atomic<NimbraLog::LineSink> gLineSink{nullptr};

const char* const kLevelNames[] = {"", "FATAL", "MAJOR", "MINOR", "INFO", "VERBOSE"};

// Entry 20 of the table is "anonymous", but the function answers "iphone" for
// the device's own account, which is the name the servers know it by.
const char* const kCredentialNames[22] = {
    "facebook", "google", "msnlive",    "xboxlive",       "steam",     "kakao",
    "tango",    "kqlive", "vardo",      "gree",           "twitter",   "game",
    "ldap",     "weibo",  "gamecenter", "renren",         "vkontakte", "ghost",
    "letv",     "dev",    "anonymous",  "googleplaygames"};

std::mutex gClockMutex;
std::function<int64_t()> gMonotonicClock;
std::function<int64_t()> gWallClock;

int64_t SystemClock(clockid_t id) {
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

NimbraLog::NimbraLog(uint32_t level, const char* format, ...) {
    if (level > gMaximumLevel.load(std::memory_order_relaxed)) {
        return;
    }
    if (const LineSink sink = gLineSink.load()) {
        std::string line(gIndentation.load(std::memory_order_relaxed), '\t');
        line += "[NIMBRA_";
        line += LevelName(level);
        line += "] ";
        va_list arguments;
        va_start(arguments, format);
        va_list measure;
        va_copy(measure, arguments);
        const int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (length > 0) {
            const size_t start = line.size();
            line.resize(start + static_cast<size_t>(length) + 1);
            std::vsnprintf(line.data() + start, static_cast<size_t>(length) + 1, format, arguments);
            line.resize(start + static_cast<size_t>(length));
        }
        va_end(arguments);
        sink(level, line.c_str());
        return;
    }
    for (uint32_t i = gIndentation.load(std::memory_order_relaxed); i > 0; --i) {
        std::fputc('\t', stdout);
    }
    std::printf("[NIMBRA_%s] ", LevelName(level));
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fputc('\n', stdout);
}

void NimbraLog::SetLineSink(LineSink sink) {
    gLineSink.store(sink);
}

void NimbraLog::SetLevel(uint32_t level) {
    gMaximumLevel.store(level);
}
uint32_t NimbraLog::GetLevel() {
    return gMaximumLevel.load();
}
void NimbraLog::SetIndentation(uint32_t tabs) {
    gIndentation.store(tabs);
}

const char* NimbraLog::LevelName(uint32_t level) {
    return kLevelNames[level > 5 ? 5 : level];
}

std::string CredentialTypeToString(int32_t accountType) {
    if (accountType == 20) {
        return "iphone";
    }
    if (accountType < 0 || accountType > 21) {
        return "";
    }
    return kCredentialNames[accountType];
}

void FormatUtcTimestamp(time_t seconds, std::string* out) {
    if (out == nullptr) {
        return;
    }
    tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr) {
        return;
    }
    char text[64];
    const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%SZ", &parts);
    if (length == 0) {
        return;
    }
    out->assign(text, length);
}

int64_t GetTimeMilliseconds() {
    const int64_t micros = nimbra::WallClockMicroseconds();
    return (micros / 1000000) * 1000 + (micros % 1000000) / 1000;
}

namespace nimbra {

int64_t MonotonicMicroseconds() {
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        if (gMonotonicClock) {
            return gMonotonicClock();
        }
    }
    return SystemClock(CLOCK_MONOTONIC);
}

int64_t WallClockMicroseconds() {
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        if (gWallClock) {
            return gWallClock();
        }
    }
    return SystemClock(CLOCK_REALTIME);
}

void SetMonotonicClockForTesting(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gMonotonicClock = std::move(clock);
}

void SetWallClockForTesting(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gWallClock = std::move(clock);
}

bool ClockReplacedForTesting() {
    std::lock_guard<std::mutex> lock(gClockMutex);
    return static_cast<bool>(gWallClock) || static_cast<bool>(gMonotonicClock);
}

}  // namespace nimbra
