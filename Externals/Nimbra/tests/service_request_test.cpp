// The REST layer's exchange record: its key, limits taken from the caller's
// request, mirrored bookkeeping, clocks and SplitText.
#include "Nimbra/ServiceManagers/ServiceRequest.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "Nimbra/NimbraClock.h"

namespace {

struct FakeClock {
    FakeClock() {
        nimbra::SetMonotonicClockForTesting([this] { return now; });
    }
    ~FakeClock() { nimbra::SetMonotonicClockForTesting(nullptr); }
    int64_t now = 5000000;
};

TEST(ServiceRequest, WithoutARequestKeysByAddressAndClock) {
    FakeClock clock;
    clock.now = 1234567;
    ServiceRequest record;
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%p_1234567", static_cast<void*>(&record));
    EXPECT_EQ(record.requestKey, expected);
    EXPECT_EQ(record.GetMaxRetries(), 5);
    EXPECT_EQ(record.timeout, 20.0);
    EXPECT_EQ(record.GetRequestId(), -1);
    EXPECT_FALSE(record.IsCanceled());
    EXPECT_FALSE(record.CapturesRawResponse());
    EXPECT_EQ(record.responseCode, -1);
    EXPECT_TRUE(record.followRedirects);
}

TEST(ServiceRequest, TakesTheRequestsLimitsAndMirrorsItsBookkeeping) {
    FakeClock clock;
    NimbraRequest request;
    request.TransferState().timeout = 5.0;
    request.TransferState().maxRetries = 2;
    request.TransferState().retryCount = 9;
    ServiceRequest record(&request);
    EXPECT_EQ(record.timeout, 5.0);
    EXPECT_EQ(record.GetMaxRetries(), 2);
    EXPECT_EQ(request.ReadTransferState().retryCount, 0);
    EXPECT_EQ(record.requestKey, request.GetUniqueKey());
    EXPECT_EQ(record.GetRequestId(), request.GetRequestId());

    record.IncrementRetryCount();
    record.IncrementRetryCount();
    EXPECT_EQ(request.ReadTransferState().retryCount, 2);
    record.SetRetryDelay(2.0);
    EXPECT_TRUE(record.HasRetryDelay());
    record.ConsumeRetryDelay(0.5);
    EXPECT_EQ(request.ReadTransferState().retryDelay, 1.5);
    record.ConsumeRetryDelay(3.0);
    EXPECT_FALSE(record.HasRetryDelay());
    EXPECT_EQ(request.ReadTransferState().retryDelay, 0.0);

    request.Cancel();
    EXPECT_TRUE(record.IsCanceled());

    record.SetRawResponse("raw");
    EXPECT_EQ(request.ReadTransferState().rawResponseText, "");
    request.TransferState().captureRawResponse = true;
    EXPECT_TRUE(record.CapturesRawResponse());
    record.SetRawResponse("raw");
    record.SetErrorResponse("bad");
    EXPECT_EQ(request.ReadTransferState().rawResponseText, "raw");
    EXPECT_EQ(request.ReadTransferState().errorResponseText, "bad");
}

TEST(ServiceRequest, StartClockAndTimeOutFollowTheInjectedClock) {
    FakeClock clock;
    NimbraRequest request;
    ServiceRequest record(&request);
    record.timeout = 20.0;
    clock.now += 100000000;
    EXPECT_FALSE(record.IsTimedOut());
    record.MarkStart();
    const double first = record.startClock;
    EXPECT_EQ(request.ReadTransferState().startTime, first);
    clock.now += 20000000;
    EXPECT_FALSE(record.IsTimedOut());  // exactly the time-out is not past it
    record.MarkStart();
    EXPECT_EQ(record.startClock, first);
    clock.now += 1;
    EXPECT_TRUE(record.IsTimedOut());
    record.RestartClock();
    EXPECT_FALSE(record.IsTimedOut());
    // Only the first start is mirrored.
    EXPECT_EQ(request.ReadTransferState().startTime, first);
}

TEST(ServiceRequest, NamesMethodsAndComposesUrls) {
    ServiceRequest record;
    const char* const names[] = {"GET", "POST", "DELETE", "HEAD", "UNRECOGNIZED method"};
    for (int32_t method = 0; method < 5; ++method) {
        record.method = method == 4 ? 7 : method;
        EXPECT_STREQ(record.GetMethodName(), names[method]);
    }
    record.scheme = "https://";
    record.pathWithQuery = "/locate?service=auth";
    EXPECT_EQ(record.GetUrl("127.0.0.1:4433"), "https://127.0.0.1:4433/locate?service=auth");
    record.fullUrl = "https://other/x";
    EXPECT_EQ(record.GetUrl("127.0.0.1:4433"), "https://other/x");
}

TEST(SplitText, KeepsInnerEmptyPiecesButNoEmptyLastOne) {
    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,b,,d", {"a", "b", "", "d"}}, {"a,b,", {"a", "b"}}, {"", {}}, {",", {""}},
        {",,x", {"", "", "x"}},          {"solo", {"solo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> pieces = {"kept"};
        SplitText(c.text, ',', pieces);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected);
    }
}

}  // namespace
