// The log channel and the process-wide, counted libcurl and OpenSSL set-up.
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "kqf/thread.h"
#include "kqwebtools/result.h"
#include "kqwebtools/test_hooks.h"
#include "kqwebtools/thread.h"

namespace kqwebtools {

namespace {

std::atomic<int> g_maxLogLevel{0};
std::atomic<LogSink*> g_logSink{nullptr};

std::atomic<int32_t> g_curlInstances{0};
std::atomic<bool> g_curlMarker{false};
std::atomic<int32_t> g_sslInstances{0};
// The library's OpenSSL locks. OpenSSL 3 locks by itself and asks for none
// (its lock count is 1 and callbacks are ignored), so the list stays empty;
// publishing it still tells the instance set-up that locking is in place.
std::atomic<std::vector<Mutex*>*> g_sslMarker{nullptr};
std::atomic<testing::ForeignLockingQuery> g_foreignLockingQuery{nullptr};

std::atomic<bool> g_defaultCaLock{false};
std::string g_defaultCaFile;

// The counters decide who sets up and who tears down; the transitions
// themselves are serialised, so that a tear-down and the next first set-up
// can never overlap and undo each other.
Mutex& SetupMutex() {
    static Mutex* mutex = new Mutex;
    return *mutex;
}

bool ForeignLockingInstalled() {
    if (testing::ForeignLockingQuery query = g_foreignLockingQuery.load()) {
        return query();
    }
    // Always null on OpenSSL 3; other parties cannot install one there.
    const void* callback = CRYPTO_get_locking_callback();
    return callback != nullptr;
}

}  // namespace

namespace testing {
void SetForeignLockingQuery(ForeignLockingQuery query) {
    g_foreignLockingQuery.store(query);
}
}  // namespace testing

const char* LogLevelName(int level) {
    switch (level) {
        case 0:
            return "";
        case 1:
            return "FATAL";
        case 2:
            return "MAJOR";
        case 3:
            return "MINOR";
        case 4:
            return "INFO";
        default:
            return "VERBOSE";
    }
}

void Log(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (LogSink* sink = g_logSink.load()) {
        sink->Write(level, format, arguments);
    } else if (level <= g_maxLogLevel.load()) {
        char line[2048];
        std::vsnprintf(line, sizeof line, format, arguments);
        std::printf("[KQWEBTOOLS_%s] %s\n", LogLevelName(level), line);
        std::fflush(stdout);
    }
    va_end(arguments);
}

bool LogWanted(int level) {
    return g_logSink.load() != nullptr || level <= g_maxLogLevel.load();
}

void SetMaxLogLevel(int level) {
    g_maxLogLevel.store(level);
}

int GetMaxLogLevel() {
    return g_maxLogLevel.load();
}

void SetLogSink(LogSink* sink) {
    g_logSink.store(sink);
}

void Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
}

namespace {
std::atomic<testing::ClockSource> g_clockSource{nullptr};
}  // namespace

namespace testing {
void SetClockForTesting(ClockSource source) {
    g_clockSource.store(source);
}
}  // namespace testing

int64_t NowMs() {
    if (testing::ClockSource source = g_clockSource.load()) {
        return source();
    }
    // The framework's monotonic tick counter, never a clock a test of other
    // code moves by hand: the update thread and the transfers run on real time.
    const auto ticks = static_cast<int64_t>(kqf::GetTicks());
    const int64_t perSecond = kqf::GetTicksPerSecond();
    return perSecond > 0 ? ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond : 0;
}

void InitCurl() {
    ScopedMutex lock(SetupMutex());
    const int32_t count = ++g_curlInstances;
    if (count == 1) {
        Log(5, "Initialize Curl (%d instances).", count);
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
            curl_global_cleanup();
        }
        g_curlMarker.store(true);
    } else {
        Log(5, "Skip Curl initialization (%d instances).", count);
    }
}

void DestroyCurl() {
    ScopedMutex lock(SetupMutex());
    const int32_t count = --g_curlInstances;
    if (count == 0) {
        Log(5, "Destroy Curl (%d instances).", count);
        g_curlMarker.store(false);
        curl_global_cleanup();
        Log(5, "Curl destroyed (%d instances).", count);
    } else {
        Log(5, "Skip Curl destruction (%d instances).", count);
    }
}

void InitOpenSSL() {
    ScopedMutex lock(SetupMutex());
    const int32_t count = ++g_sslInstances;
    if (count != 1) {
        Log(5, "Skip OpenSSL initialization (%d instances)", count);
        return;
    }
    if (ForeignLockingInstalled()) {
        Log(5, "Skip OpenSSL initialization (%d instances), initialized outside kqwebtools.",
            count);
        return;
    }
    auto* locks = new (std::nothrow) std::vector<Mutex*>;
    if (locks == nullptr) {
        g_sslInstances.store(0);
        return;
    }
    g_sslMarker.store(locks);
}

void DestroyOpenSSL() {
    ScopedMutex lock(SetupMutex());
    const int32_t count = --g_sslInstances;
    if (count != 0) {
        Log(5, "Skip OpenSSL destruction (%d instances).", count);
        return;
    }
    Log(5, "Destroy OpenSSL (%d instances).", count);
    std::vector<Mutex*>* locks = g_sslMarker.exchange(nullptr);
    if (locks == nullptr) {
        if (ForeignLockingInstalled()) {
            Log(5, "Skip OpenSSL destruction (%d instances), initialized outside kqwebtools.",
                count);
        }
        return;
    }
    for (Mutex* mutex : *locks) {
        delete mutex;
    }
    delete locks;
    Log(5, "OpenSSL destroyed (%d instances).", count);
}

bool IsOpenSSLLockingReady() {
    return g_sslMarker.load() != nullptr || ForeignLockingInstalled();
}

void SetDefaultCaFile(const char* path) {
    while (g_defaultCaLock.exchange(true)) {
        std::this_thread::yield();
    }
    g_defaultCaFile = path != nullptr ? path : "";
    g_defaultCaLock.store(false);
}

std::string GetDefaultCaFile() {
    while (g_defaultCaLock.exchange(true)) {
        std::this_thread::yield();
    }
    std::string path = g_defaultCaFile;
    g_defaultCaLock.store(false);
    return path;
}

}  // namespace kqwebtools
