// The REST managers' base against the loopback HTTPS fake, with the
// monotonic clock injected so that retry delays of a minute pass at once.
#include "Nimbra/ServiceManagers/BaseServiceManager.h"

#include <gtest/gtest.h>
#include <kqwebtools/result.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Nimbra/NimbraClock.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "fake_server_suite.h"

namespace {

using fake_services::FakeHttpsServer;
using fake_services::Route;

const char* const kDefaultRetries = R"({"retries": {"*": [
  {"url": "*", "method": "get", "retries": [1, 3, 8, 24, 60]},
  {"url": "*", "method": "post", "retries": [1, 3, 8, 24, 60]}]}})";

class TestManager : public BaseServiceManager {
public:
    explicit TestManager(const std::string& host) : BaseServiceManager("tester", "client", 1) {
        SetServiceUrl(host);
    }
};

class ServiceManagerTest : public FakeServerSuite<ServiceManagerTest> {
protected:
    static void SetUpTestSuite() { StartFake("nimbra_manager_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        ASSERT_EQ(RetryPolicy::GetInstance()->Load(kDefaultRetries), 0);
        server_->ClearRoutes();
        server_->ClearRequests();
        nimbra::SetMonotonicClockForTesting([this] { return clock_.load(); });
        manager_ = std::make_unique<TestManager>("127.0.0.1:" + std::to_string(server_->Port()));
    }
    void TearDown() override {
        StopDriving();
        manager_.reset();
        nimbra::SetMonotonicClockForTesting(nullptr);
    }
    // The client's thread: one update a millisecond, each a quarter second
    // of the injected clock.
    void StartDriving() {
        driving_ = true;
        driver_ = std::thread([this] {
            while (driving_) {
                manager_->Update();
                clock_ += 250000;
                kqwebtools::Sleep(1);
            }
        });
    }
    void StopDriving() {
        driving_ = false;
        if (driver_.joinable())
            driver_.join();
    }
    std::shared_ptr<ServiceRequest> Record(const char* path, int32_t method = ServiceRequest::kGet,
                                           NimbraRequest* owner = nullptr) {
        // The injected clock runs fast; a long time-out keeps a slow TLS
        // handshake under the sanitizers from counting as a stall.
        NimbraRequest fallback;
        NimbraRequest* used = owner ? owner : &fallback;
        if (used->TransferState().timeout == 20.0) {
            used->TransferState().timeout = 100000.0;
        }
        auto record = std::make_shared<ServiceRequest>(used);
        record->scheme = "https://";
        record->pathWithQuery = path;
        record->method = method;
        return record;
    }
    static Route Answer(const char* method, const char* path, int status, const char* body) {
        Route route;
        route.method = method;
        route.path = path;
        route.status = status;
        route.body = body;
        return route;
    }

    std::atomic<int64_t> clock_{1000000};
    std::atomic<bool> driving_{false};
    std::thread driver_;
    std::unique_ptr<TestManager> manager_;
};

TEST_F(ServiceManagerTest, TurnsHttpAnswersIntoStatuses) {
    const struct {
        int http;
        int32_t status;
        const char* text;
        const char* errorText;
    } cases[] = {
        {200, 0, "body-200", ""}, {202, 0, "body-202", ""},      {201, 201, "body-201", ""},
        {204, 204, "", ""},       {404, 404, "404", "body-404"}, {400, 400, "400", "body-400"},
    };
    for (const auto& c : cases) {
        const std::string path = "/s" + std::to_string(c.http);
        server_->AddRoute(Answer("GET", path.c_str(), c.http,
                                 c.http == 204 ? "" : ("body-" + std::to_string(c.http)).c_str()));
    }
    StartDriving();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.http);
        NimbraRequest owner;
        const std::string path = "/s" + std::to_string(c.http);
        std::string text;
        EXPECT_EQ(
            manager_->SendRequestForText(Record(path.c_str(), ServiceRequest::kGet, &owner), text),
            c.status);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(owner.ReadTransferState().errorResponseText, c.errorText);
    }
    // None of these is retried.
    EXPECT_EQ(server_->Requests().size(), 6u);

    // A full URL replaces scheme, host and path; bytes come back for the caller to free.
    server_->AddRoute(Answer("GET", "/full", 200, "full body"));
    auto record = Record("/ignored");
    record->fullUrl = server_->BaseUrl() + "/full";
    void* data = nullptr;
    int32_t size = 0;
    EXPECT_EQ(manager_->SendRequestForData(record, &data, &size), 0);
    ASSERT_EQ(size, 9);
    EXPECT_EQ(std::string(static_cast<char*>(data), size), "full body");
    std::free(data);
}

TEST_F(ServiceManagerTest, RetriesServiceUnavailableUntilItAnswers) {
    Route route = Answer("GET", "/busy", 200, "at last");
    route.statusSequence = {503, 503, 503, 200};
    server_->AddRoute(route);
    StartDriving();
    NimbraRequest owner;
    owner.TransferState().timeout = 100000.0;
    std::string text;
    const int64_t start = clock_.load();
    EXPECT_EQ(manager_->SendRequestForText(Record("/busy", ServiceRequest::kGet, &owner), text), 0);
    EXPECT_EQ(text, "at last");
    EXPECT_EQ(server_->Requests().size(), 4u);
    EXPECT_EQ(owner.ReadTransferState().retryCount, 3);
    // 1 + 3 + 8 seconds of waiting on the injected clock.
    EXPECT_GE(clock_.load() - start, int64_t{12000000});
}

TEST_F(ServiceManagerTest, ServerErrorsExhaustTheDefaultDelays) {
    server_->AddRoute(Answer("POST", "/fail", 500, "broken"));
    StartDriving();
    NimbraRequest owner;
    owner.TransferState().timeout = 100000.0;
    std::string text;
    const int64_t start = clock_.load();
    EXPECT_EQ(manager_->SendRequestForText(Record("/fail", ServiceRequest::kPost, &owner), text),
              500);
    EXPECT_EQ(text, "500");
    EXPECT_EQ(server_->Requests().size(), 6u);
    const int64_t waited = clock_.load() - start;
    // 1 + 3 + 8 + 24 + 60 s of delays, beside what the transfers took.
    EXPECT_GE(waited, int64_t{96000000});
}

// Purchases, gifts, a coupon's redemption, a raffle ticket's and an event
// award's claim: the server carries each out on the first ask, so neither a
// 5xx nor a cut attempt sends it again.
TEST_F(ServiceManagerTest, RequestsThatSpendOnTheServerAreSentOnceWhateverTheRules) {
    server_->AddRoute(Answer("POST", "/gifts/accept", 503, "try later"));
    Route stalled = Answer("GET", "/coupons/client/CODE", 200, "{}");
    stalled.stallMs = 3000;
    server_->AddRoute(stalled);
    StartDriving();
    for (int32_t type : {8501, 8502, 8503, 4507, 5004, 4046}) {
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(testing::Message() << type << (cut ? " cut" : " 503"));
            server_->ClearRequests();
            NimbraRequest owner;
            // 400 ms of the machine's clock: the attempt is cut well before
            // the 3 s stall ends.
            if (cut)
                owner.TransferState().timeout = 100.0;
            auto record = cut ? Record("/coupons/client/CODE", ServiceRequest::kGet, &owner)
                              : Record("/gifts/accept", ServiceRequest::kPost, &owner);
            record->requestType = type;
            if (!cut)
                record->body = "gift=1";
            const int32_t status = manager_->SendRequest(record);
            if (cut)
                EXPECT_LT(status, 0);
            else
                EXPECT_EQ(status, 503);
            EXPECT_EQ(server_->Requests().size(), 1u);
            EXPECT_EQ(record->GetRetryCount(), 0);
        }
    }
    // Another request type through the same rules is retried.
    server_->ClearRequests();
    NimbraRequest owner;
    owner.TransferState().maxRetries = 1;
    auto other = Record("/gifts/accept", ServiceRequest::kPost, &owner);
    other->requestType = 4001;
    EXPECT_EQ(manager_->SendRequest(other), 503);
    EXPECT_EQ(server_->Requests().size(), 2u);
}

// The total covers every attempt and every wait: a retry whose wait and
// attempt would end past it is not made.
TEST_F(ServiceManagerTest, ATotalDeadlineEndsTheRetries) {
    server_->AddRoute(Answer("GET", "/busy", 503, "busy"));
    StartDriving();
    NimbraRequest owner;
    owner.TransferState().timeout = 30.0;
    owner.TransferState().totalTimeout = 120.0;
    const int64_t start = clock_.load();
    EXPECT_EQ(manager_->SendRequest(Record("/busy", ServiceRequest::kGet, &owner)), 503);
    // Asked at about 0, 1, 4, 12 and 36 s; the 60 s wait and a 30 s attempt
    // after that would end past 120 s (without the total: six asks).
    EXPECT_EQ(server_->Requests().size(), 5u);
    EXPECT_LE(clock_.load() - start, int64_t{120000000});

    // A transfer still running at the total is cut there.
    Route slow = Answer("GET", "/slow_total", 200, "late");
    slow.stallMs = 3000;
    server_->AddRoute(slow);
    NimbraRequest single;
    single.TransferState().timeout = 100.0;
    single.TransferState().totalTimeout = 10.0;
    single.TransferState().maxRetries = 0;
    const int64_t began = clock_.load();
    EXPECT_LT(manager_->SendRequest(Record("/slow_total", ServiceRequest::kGet, &single)), 0);
    EXPECT_LT(clock_.load() - began, int64_t{100000000});
}

TEST_F(ServiceManagerTest, RefusedConnectionIsRetriedThenReturnsTheLibraryError) {
    manager_->SetServiceUrl("127.0.0.1:9");
    StartDriving();
    NimbraRequest owner;
    owner.TransferState().maxRetries = 2;
    auto record = Record("/x", ServiceRequest::kGet, &owner);
    const int32_t status = manager_->SendRequest(record);
    EXPECT_LT(status, 0);
    EXPECT_EQ(record->GetRetryCount(), 2);
    EXPECT_TRUE(manager_->NeedsRelocation());
}

TEST_F(ServiceManagerTest, StalledTransferTimesOut) {
    Route route = Answer("GET", "/stall", 200, "late");
    route.stallMs = 3000;
    server_->AddRoute(route);
    StartDriving();
    NimbraRequest owner;
    owner.TransferState().maxRetries = 0;
    owner.TransferState().timeout = 2.0;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_LT(manager_->SendRequest(Record("/stall", ServiceRequest::kGet, &owner)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2500));
}

TEST_F(ServiceManagerTest, CancelLevelsAndTypes) {
    // Without updates the records stay queued.
    auto queued = Record("/never");
    std::atomic<int32_t> status{-2};
    std::thread waiter([&] { status = manager_->SendRequest(queued); });
    while (true) {
        manager_->CancelAll(2);
        manager_->CancelAll(0);
        kqwebtools::Sleep(5);
        if (status.load() != -2)
            break;
        // Level 0 and 2 leave it queued; only level 1 completes it.
        manager_->CancelAll(1);
    }
    waiter.join();
    EXPECT_EQ(status.load(), 606);
    EXPECT_EQ(queued->responseText, "606");

    auto typed = Record("/typed");
    typed->requestType = 3007;
    auto other = Record("/other");
    other->requestType = 3008;
    std::atomic<int32_t> typedStatus{-2};
    std::thread typedWaiter([&] { typedStatus = manager_->SendRequest(typed); });
    kqwebtools::Sleep(5);
    manager_->CancelRequestsOfType(3007);
    typedWaiter.join();
    EXPECT_EQ(typedStatus.load(), 606);

    // A running transfer cancelled reports 606, not the library's code.
    Route route = Answer("GET", "/slow", 200, "x");
    route.stallMs = 3000;
    server_->AddRoute(route);
    StartDriving();
    auto running = Record("/slow");
    std::atomic<int32_t> runningStatus{-2};
    std::thread runner([&] { runningStatus = manager_->SendRequest(running); });
    while (server_->Requests().empty())
        kqwebtools::Sleep(1);
    manager_->CancelAll(0);
    runner.join();
    EXPECT_EQ(runningStatus.load(), 606);
    EXPECT_EQ(running->responseText, "606");
}

// A manager that counts the passes its event stream is handed over.
class StreamManager : public BaseServiceManager {
public:
    explicit StreamManager(const std::string& host) : BaseServiceManager("tester", "client", 1) {
        SetServiceUrl(host);
    }
    void OnEventStream(kqwebtools::UrlConnection&) override { ++streamPasses; }
    std::atomic<int> streamPasses{0};
};

TEST_F(ServiceManagerTest, AnEventStreamReleasesItsWaiterWhileItRuns) {
    Route events;
    events.method = "GET";
    events.path = "/events";
    events.sse = {{"data: first\n\n", 0}, {"data: last\n\n", 1500}};
    server_->AddRoute(events);
    StreamManager streams("127.0.0.1:" + std::to_string(server_->Port()));
    std::atomic<bool> driving{true};
    std::thread driver([&] {
        while (driving) {
            streams.Update();
            kqwebtools::Sleep(1);
        }
    });
    NimbraRequest owner;
    owner.TransferState().timeout = 100000.0;
    auto record = std::make_shared<ServiceRequest>(&owner);
    record->scheme = "https://";
    record->pathWithQuery = "/events";
    record->stream = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(streams.SendRequest(record), 0);
    // Released while the server still holds the stream open.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    for (int i = 0; i < 5000 && streams.streamPasses == 0; ++i)
        kqwebtools::Sleep(1);
    EXPECT_GT(streams.streamPasses.load(), 0);
    driving = false;
    driver.join();
}

TEST_F(ServiceManagerTest, AsksForRelocationAfterFifteenStarts) {
    server_->AddRoute(Answer("GET", "/ok", 200, "ok"));
    StartDriving();
    for (int i = 0; i < 15; ++i) {
        EXPECT_FALSE(manager_->NeedsRelocation()) << i;
        EXPECT_EQ(manager_->SendRequest(Record("/ok")), 0);
    }
    kqwebtools::Sleep(5);
    EXPECT_TRUE(manager_->NeedsRelocation());
    manager_->ResetRelocation();
    EXPECT_FALSE(manager_->NeedsRelocation());
}

// The client's thread passes over a manager whose last update was quiet
// until the change count moves, so quiet must mean that no update has
// anything to do, now or after any time, short of such a change.
TEST_F(ServiceManagerTest, QuietOnlyWhileNoUpdateHasAnythingToDo) {
    std::atomic<int64_t> wall{1700000000};
    nimbra::SetWallClockForTesting([&wall] { return wall.load() * 1000000; });
    manager_->SetServiceUrl(manager_->GetHost());
    manager_->Update();
    EXPECT_TRUE(manager_->LastUpdateWasQuiet());

    // Queued, sent, waiting for its retry and sent again: never quiet.
    Route route = Answer("GET", "/busy", 200, "at last");
    route.statusSequence = {503, 200};
    server_->AddRoute(route);
    const uint64_t before = BaseServiceManager::ChangeCount();
    std::atomic<bool> done{false};
    std::atomic<int32_t> quietWhileBusy{0};
    std::thread driver([&] {
        while (!done) {
            const bool queued = BaseServiceManager::ChangeCount() != before;
            manager_->Update();
            if (queued && !done && manager_->LastUpdateWasQuiet())
                ++quietWhileBusy;
            clock_ += 250000;
            kqwebtools::Sleep(1);
        }
    });
    NimbraRequest owner;
    owner.TransferState().timeout = 100000.0;
    EXPECT_EQ(manager_->SendRequest(Record("/busy", ServiceRequest::kGet, &owner)), 0);
    done = true;
    driver.join();
    EXPECT_GT(BaseServiceManager::ChangeCount(), before);
    EXPECT_EQ(quietWhileBusy.load(), 0);
    EXPECT_EQ(owner.ReadTransferState().retryCount, 1);

    // Started, the relocation hint may still come on with time alone.
    manager_->Update();
    EXPECT_FALSE(manager_->LastUpdateWasQuiet());
    wall += 16;
    manager_->Update();
    EXPECT_FALSE(manager_->LastUpdateWasQuiet());
    EXPECT_TRUE(manager_->NeedsRelocation());
    // Hinted, nothing further can change.
    manager_->Update();
    EXPECT_TRUE(manager_->LastUpdateWasQuiet());
    const uint64_t reset = BaseServiceManager::ChangeCount();
    manager_->ResetRelocation();
    EXPECT_GT(BaseServiceManager::ChangeCount(), reset);
    manager_->Update();
    EXPECT_TRUE(manager_->LastUpdateWasQuiet());
    EXPECT_FALSE(manager_->NeedsRelocation());
    nimbra::SetWallClockForTesting(nullptr);
}

}  // namespace
