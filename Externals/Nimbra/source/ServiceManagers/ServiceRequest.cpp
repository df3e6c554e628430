// The REST layer's per-exchange record.
#include "Nimbra/ServiceManagers/ServiceRequest.h"

#include <cstdio>

#include "Nimbra/NimbraClock.h"

ServiceRequest::ServiceRequest(const NimbraRequest* source) {
    // Without a source there is no transfer state to mirror. The key is made from this object's
    // address and the clock, and request stays empty, which the other methods test for.
    if (source == nullptr) {
        char key[64];
        std::snprintf(key, sizeof(key), "%p_%d", static_cast<void*>(this),
                      static_cast<int32_t>(nimbra::MonotonicMicroseconds()));
        requestKey = key;
        return;
    }
    request.emplace(*source);
    requestKey = request->GetUniqueKey();
    kqwebtools::ScopedMutex guard(lock);
    const int32_t count = retryCount;
    // One update carries values both ways: the retry count goes out, the time limits come in.
    request->UpdateTransferState([&](RequestTransferState& transfer) {
        transfer.retryCount = count;
        timeout = transfer.timeout;
        totalTimeout = transfer.totalTimeout;
        maxRetries = transfer.maxRetries;
    });
}

ServiceRequest::~ServiceRequest() = default;

void ServiceRequest::IncrementRetryCount() {
    ++retryCount;
    if (request) {
        const int32_t count = retryCount;
        request->UpdateTransferState([count](RequestTransferState& t) { t.retryCount = count; });
    }
}

// The delay is held twice, here and in the transfer state, so a change has to go through these
// methods to keep both alike.
void ServiceRequest::SetRetryDelay(double seconds) {
    retryDelay = seconds;
    if (request) {
        request->UpdateTransferState(
            [seconds](RequestTransferState& t) { t.retryDelay = seconds; });
    }
}

void ServiceRequest::ConsumeRetryDelay(double elapsedSeconds) {
    retryDelay -= elapsedSeconds;
    // The wait never goes below zero: 2.0 seconds left less 2.5 elapsed gives 0.0.
    if (retryDelay < 0.0) {
        retryDelay = 0.0;
    }
    if (request) {
        const double left = retryDelay;
        request->UpdateTransferState([left](RequestTransferState& t) { t.retryDelay = left; });
    }
}

void ServiceRequest::MarkStart() {
    // -1.0 marks a clock that has not started. Only the first call sets it, so a retry that calls
    // this again does not extend the time limit.
    if (startClock != -1.0) {
        return;
    }
    startClock = static_cast<double>(nimbra::MonotonicMicroseconds());
    if (request) {
        const double start = startClock;
        request->UpdateTransferState([start](RequestTransferState& t) { t.startTime = start; });
    }
}

// Unlike MarkStart this overwrites a running clock, and it leaves startTime in the transfer state
// alone.
void ServiceRequest::RestartClock() {
    startClock = static_cast<double>(nimbra::MonotonicMicroseconds());
}

bool ServiceRequest::IsTimedOut() const {
    if (startClock == -1.0) {
        return false;
    }
    const double now = static_cast<double>(nimbra::MonotonicMicroseconds());
    // The clock counts microseconds and timeout seconds. With a timeout of 30, a start at 5000000
    // and now at 36000000 give 31.0, which is timed out; exactly 30.0 is not.
    return timeout < (now - startClock) / 1000000.0;
}

const char* ServiceRequest::GetMethodName() const {
    switch (method) {
        case kGet:
            return "GET";
        case kPost:
            return "POST";
        case kDelete:
            return "DELETE";
        case kHead:
            return "HEAD";
        default:
            return "UNRECOGNIZED method";
    }
}

std::string ServiceRequest::GetUrl(const std::string& host) const {
    // A full URL wins over the host and the separate parts, which are then ignored.
    if (!fullUrl.empty()) {
        return fullUrl;
    }
    return scheme + host + pathWithQuery;
}

bool ServiceRequest::IsCanceled() const {
    return request && request->IsCanceled();
}

int64_t ServiceRequest::GetRequestId() const {
    return request ? request->GetRequestId() : -1;
}

bool ServiceRequest::CapturesRawResponse() const {
    return request && request->ReadTransferState().captureRawResponse;
}

void ServiceRequest::SetRawResponse(const std::string& text) {
    if (request) {
        request->UpdateTransferState([&text](RequestTransferState& t) {
            // The flag is read inside the update, so the test and the write see the same state.
            if (t.captureRawResponse) {
                t.rawResponseText = text;
            }
        });
    }
}

void ServiceRequest::SetErrorResponse(const std::string& text) {
    if (request) {
        request->UpdateTransferState(
            [&text](RequestTransferState& t) { t.errorResponseText = text; });
    }
}

// Pieces are added to what the vector already holds. "a,,b" gives "a", "" and "b", while "a,b,"
// gives only "a" and "b", and empty text gives nothing.
void SplitText(const std::string& text, char delimiter, std::vector<std::string>& pieces) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}
