// What every store service that asks the service locator shares: the
// question on a connection of its own, and the answer, a bare host without
// its final line break.
#pragma once

#include <cstdint>
#include <string>

#include "kqwebtools/kqwebtools.h"
#include "kqwebtools/url_connection.h"
#include "service/common/iap_request.h"

namespace iap {

// Letters, digits, ".", "-", "[", "]" and ":": anything else would steer the
// request somewhere else.
inline bool IsBareHost(const std::string& host) {
    if (host.empty())
        return false;
    for (char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '[' ||
                             c == ']' || c == ':';
        if (!allowed)
            return false;
    }
    return true;
}

inline std::string WithoutFinalLineBreak(std::string text) {
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// The connection settings of the store's requests: the player waits on them
// under the waiting square, so a server that keeps a request alive with a
// byte now and then must not hold it for ever. Each transfer ends after the
// setting "store.requestTimeoutS" (20 s unless set, as the online client's
// records) as timed out (-100008), the way an unanswered request fails.
kqwebtools::UrlConnection::CreationSettings StoreConnectionSettings();

// Asks the locator `url` on a new connection (an open one is dropped first):
// 0, or the failure logged with `logPrefix` before its text, kept in
// `result`, and the connection released.
int32_t StartLocatorRequest(kqwebtools::KqWebTools& webTools,
                            kqwebtools::UrlConnection& connection, const std::string& url,
                            const char* logPrefix, Result& result);
// The finished question's answer: the host into `serviceUrl`, or the failure
// logged and kept in `result`; the connection is released either way.
int32_t ProcessLocatorResponse(kqwebtools::UrlConnection& connection, const char* logPrefix,
                               Result& result, std::string& serviceUrl);

}  // namespace iap
