/*
 * Wraps the platform calls and small text jobs the store needs, each as a free function. The clock
 * goes through one process-wide atomic function pointer, so a replacement set by a test reaches
 * later GetTimeMs calls on every thread. The other functions here keep no state of their own.
 */
#include "utils/Utils.h"

#include <sys/time.h>

#include <atomic>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/bundle.h"
#include "platform/device.h"

namespace iap {

// These strings are built at run time during static initialization, so a static object in another
// source file must not read them from its constructor.
const std::string kPendingTransactionCacheName = "tcache.bin";
const std::string kCrashAfterBillingName = "crash_after_billing.txt";
const std::string kCrashAfterValidationName = "crash_after_validation.txt";
const std::string kCrashBeforeFinishName = "crash_before_finish.txt";
const std::string kCrashAfterEndName = "crash_after_end.txt";

namespace {

void SystemTimeOfDay(int64_t& seconds, int64_t& microseconds) {
    timeval now{};
    gettimeofday(&now, nullptr);
    seconds = now.tv_sec;
    microseconds = now.tv_usec;
}

std::atomic<TimeOfDayFunction> g_timeOfDay{&SystemTimeOfDay};

}  // namespace

int64_t GetTimeMs() {
    int64_t seconds = 0;
    int64_t microseconds = 0;
    g_timeOfDay.load()(seconds, microseconds);
    // Integer division drops the part below a millisecond: 5 s and 1999 us give 5001.
    return seconds * 1000 + microseconds / 1000;
}

void SetTimeOfDayForTesting(TimeOfDayFunction clock) {
    // GetTimeMs calls the pointer without a test, so null must not be stored.
    g_timeOfDay.store(clock != nullptr ? clock : &SystemTimeOfDay);
}

void AppendQueryParam(std::string& text, const std::string& key, const std::string& value) {
    // Tested before the "&" goes in, so a skipped pair leaves no stray separator.
    if (key.empty() || value.empty())
        return;
    if (!text.empty())
        text += '&';
    text += key;
    text += '=';
    text += value;
}

std::string JsonToString(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string GetHardwareMachine() {
    return platform::hardware::MachineName();
}

std::string GetDocumentsPath() {
    std::string path = platform::DocumentsPath();
    // The size test keeps the root whole: "/a//" becomes "/a", but "//" stops at "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string GetImei() {
    return std::string();
}

std::string GetHdidfv() {
    return std::string();
}

}  // namespace iap
