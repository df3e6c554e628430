// The record of one HTTP exchange of a service's REST manager: shared by the
// caller that waits on it, the manager's send list and its worker. It keeps
// the retry and time-out bookkeeping and mirrors it into the caller's
// NimbraRequest, whose limits it takes at creation.
#pragma once

#include <kqwebtools/thread.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Nimbra/NimbraRequest.h"

// The waiter's signal: a mutex and the condition bound to it.
struct Waitable {
    kqwebtools::Mutex mutex;
    kqwebtools::Condition condition{mutex};
};

class ServiceRequest {
public:
    enum State : int32_t { kWaiting = 0, kSent = 1, kFinished = 2, kTaken = 4 };
    enum Method : int32_t { kGet = 0, kPost = 1, kDelete = 2, kHead = 3 };

    explicit ServiceRequest(const NimbraRequest* request = nullptr);
    ~ServiceRequest();
    ServiceRequest(const ServiceRequest&) = delete;
    ServiceRequest& operator=(const ServiceRequest&) = delete;

    void IncrementRetryCount();
    int32_t GetRetryCount() const { return retryCount; }
    int32_t GetMaxRetries() const { return maxRetries; }
    void SetRetryDelay(double seconds);
    bool HasRetryDelay() const { return retryDelay != 0.0; }
    void ConsumeRetryDelay(double elapsedSeconds);
    // The first start of the exchange; later calls keep it.
    void MarkStart();
    // Each attempt's own start, for its time-out.
    void RestartClock();
    bool IsTimedOut() const;
    const char* GetMethodName() const;
    std::string GetUrl(const std::string& host) const;
    bool IsCanceled() const;
    int64_t GetRequestId() const;
    bool CapturesRawResponse() const;
    void SetRawResponse(const std::string& text);
    void SetErrorResponse(const std::string& text);
    NimbraRequest* GetNimbraRequest() { return request ? &*request : nullptr; }

    int32_t state = kWaiting;
    Waitable waitable;
    uint8_t flag = 0;
    int32_t method = kGet;
    std::function<void()> callable;
    int64_t value64 = 0;
    int32_t responseCode = -1;
    int32_t requestType = 0;
    std::string fullUrl;
    std::string scheme;
    std::string pathWithQuery;
    std::string body;
    std::string responseText;
    std::string extraText;
    std::map<std::string, std::string> requestHeaders;
    std::map<std::string, std::string> responseHeaders;
    bool followRedirects = true;
    // Calls whose start is logged by their caller, or not at all.
    bool quietStart = false;
    bool stream = false;
    bool answerTaken = false;
    int32_t value32 = 1;
    kqwebtools::Mutex lock;
    int32_t maxRetries = 5;
    int32_t retryCount = 0;
    double retryDelay = 0.0;
    // Monotonic microseconds; -1 before the first start.
    double startClock = -1.0;
    // Monotonic microseconds of the current attempt's start.
    double attemptStartClock = -1.0;
    int64_t second64 = 0;
    double timeout = 20.0;
    // Seconds from the first start for every attempt and retry wait; 0 is
    // none.
    double totalTimeout = 0.0;
    std::optional<NimbraRequest> request;
    int32_t httpStatus = 0;
    std::string requestKey;
    int64_t startTimeMs = 0;
    int64_t endTimeMs = 0;
};

// Appends every delimited piece of text; consecutive delimiters give empty
// pieces, a delimiter at the end gives no empty last piece.
void SplitText(const std::string& text, char delimiter, std::vector<std::string>& pieces);
