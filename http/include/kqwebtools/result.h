// Result codes, the log channel and the small process-wide helpers of the
// HTTP client library.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace kqwebtools {

// Every operation answers 0 or one of these.
enum Result : int32_t {
    kResultOk = 0,
    kResultFailure = -100000,
    kResultInvalidHandle = -100001,
    kResultInvalidArgument = -100002,
    kResultWrongState = -100003,
    kResultAlreadySent = -100004,
    kResultOutOfMemory = -100005,
    kResultNoCapacity = -100006,
    kResultThreadFailure = -100007,
    kResultTimedOut = -100008,
    kResultNoWorkers = -100009,
    kResultTooManyTypes = -100010,
    kResultCancelled = -100012,
    kResultQueueWait = -100013,
    kResultUnsupportedProtocol = -100101,
    kResultMalformedUrl = -100102,
    kResultTooManyRedirects = -100103,
    kResultHostNotResolved = -100104,
    kResultConnectFailed = -100105,
    kResultTlsError = -100106,
};

inline bool IsOperationSuccess(int32_t result) {
    return result == kResultOk;
}

// Takes every message of the log channel in place of standard output.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(int level, const char* format, va_list arguments) = 0;
};

// The channel prints "[KQWEBTOOLS_<level name>] message" for levels up to the
// maximum (0 by default, so the library's own levels 2 to 5 stay quiet), or
// hands everything to the installed sink.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetMaxLogLevel(int level);
int GetMaxLogLevel();
// Null removes the sink. The caller keeps ownership.
void SetLogSink(LogSink* sink);
// Whether a message of `level` would reach anyone: a sink is installed or the
// level is within the maximum. A caller whose arguments cost work to build
// (a masked URL, a header value) asks first.
bool LogWanted(int level);
// "" for 0, "FATAL", "MAJOR", "MINOR", "INFO", "VERBOSE" (also above 5).
const char* LogLevelName(int level);

void Sleep(int milliseconds);
// Milliseconds of the framework's tick counter.
int64_t NowMs();

// The counted process-wide set-up of libcurl and OpenSSL, run by every
// library instance (OpenSSL first, torn down after curl).
void InitCurl();
void DestroyCurl();
void InitOpenSSL();
void DestroyOpenSSL();
// True while the library's OpenSSL set-up is published or another party's
// locking is in place (the instance set-up refuses to run otherwise).
bool IsOpenSSLLockingReady();

// The trusted-certificates file of connections whose own CA-file setting is
// empty; empty (the default) leaves libcurl's system bundle.
void SetDefaultCaFile(const char* path);
std::string GetDefaultCaFile();

}  // namespace kqwebtools
