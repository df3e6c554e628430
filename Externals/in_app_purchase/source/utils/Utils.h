// The store's small platform helpers: its millisecond clock, query-text
// joining, JSON back to text, the device's model and documents folder, and
// the names of the pending-transaction cache and the crash-test markers.
#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

namespace iap {

extern const std::string kPendingTransactionCacheName;  // "tcache.bin"
extern const std::string kCrashAfterBillingName;
extern const std::string kCrashAfterValidationName;
extern const std::string kCrashBeforeFinishName;
extern const std::string kCrashAfterEndName;

// Milliseconds of wall-clock time since the Unix epoch.
int64_t GetTimeMs();
// Seconds and microseconds of the time of day; tests put a clock of their own.
using TimeOfDayFunction = void (*)(int64_t& seconds, int64_t& microseconds);
// Null restores the system's clock.
void SetTimeOfDayForTesting(TimeOfDayFunction clock);

// Appends "key=value", behind "&" when the text is not empty. An empty key or
// value leaves the text alone; nothing is percent-encoded.
void AppendQueryParam(std::string& text, const std::string& key, const std::string& value);

// Compact JSON text of a parsed value.
std::string JsonToString(const rapidjson::Value& value);

std::string GetHardwareMachine();
// The documents folder, without a trailing "/".
std::string GetDocumentsPath();
// No device identifiers exist on this platform.
std::string GetImei();
std::string GetHdidfv();

}  // namespace iap
