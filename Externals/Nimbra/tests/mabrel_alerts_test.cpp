// The alert stream against the scripts of content/demo/online/alerts: each
// event on the client's thread, the stream made anew by every call (the one
// before ends with kind 2), streams that end, drop or are no stream, a
// cancel before StopService, the request form's checks and user data, and a
// StopService racing the calls that open streams (run under ThreadSanitizer
// by `scripts/test --tsan`).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_alerts.h"
#include "fake_server_suite.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::AlertScript;
using fake_services::RecordedRequest;
using fake_services::Route;

constexpr const char* kAlertsClientId = "1234:game:1.0";

// What one stream callback saw, and on which thread.
struct AlertLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int32_t, std::string>> events;
    std::vector<void*> users;
    std::set<std::thread::id> threads;

    NimbraStreamCallback Callback() {
        return [this](int32_t kind, const std::string& text, void* user) {
            std::lock_guard<std::mutex> lock(mutex);
            events.emplace_back(kind, text);
            users.push_back(user);
            threads.insert(std::this_thread::get_id());
            changed.notify_all();
        };
    }
    bool WaitFor(const std::function<bool()>& done, int seconds = 10) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), done);
    }
    std::vector<std::pair<int32_t, std::string>> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    size_t Count(int32_t kind) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto& event : events)
            n += event.first == kind ? 1 : 0;
        return n;
    }
    int32_t Last() {
        std::lock_guard<std::mutex> lock(mutex);
        return events.empty() ? 0 : events.back().first;
    }
};

AlertScript AlertScriptFile(const char* name) {
    AlertScript script;
    std::string error;
    EXPECT_TRUE(
        fake_services::LoadAlertScript(std::string(KQ_ALERT_SCRIPTS) + "/" + name, script, error))
        << error;
    return script;
}

class MabrelAlertsTest : public FakeClientSuite<MabrelAlertsTest> {
protected:
    static void SetUpTestSuite() { StartFake("mabrel_alerts_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("mabrel-alerts");
        Configure(true);
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        alerts_ = std::make_unique<fake_services::FakeAlerts>(*server_, &FakeTokenOwner);
        StartClient(kAlertsClientId);
    }
    void TearDown() override {
        StopClient();
        alerts_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    void Configure(bool withAlerts) {
        Route config;
        config.method = "GET";
        config.path = std::string("/config/") + kAlertsClientId;
        config.body =
            "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ + "\"";
        if (withAlerts)
            config.body += ", \"alert\": \"" + host_ + "\"";
        config.body += "}";
        server_->AddRoute(config);
    }
    std::vector<RecordedRequest> AlertRequests() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.path.rfind("/alerts/", 0) == 0)
                out.push_back(request);
        return out;
    }
    int32_t Open(AlertLog& log) {
        return client_->Alerts().GetAlerts(log.Callback(), &log, 20, "event-stream", "streaming",
                                           "connection,message", "", false, {}, nullptr);
    }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeAlerts> alerts_;
};

TEST_F(MabrelAlertsTest, ASecondStreamEndsTheFirstBeforeItOpens) {
    alerts_->SetScript(AlertScriptFile("connection_and_message.sse"));
    AlertLog first;
    ASSERT_EQ(Open(first), 0);
    ASSERT_TRUE(first.WaitFor([&] { return first.events.size() >= 2; }));
    std::vector<std::pair<int32_t, std::string>> seen = first.Events();
    EXPECT_EQ(seen[0],
              std::make_pair(
                  1, std::string(R"({"type": "message", "from": "facebook:ann", "body": "hi"})")));
    EXPECT_EQ(seen[1],
              std::make_pair(1, std::string(R"({"type": "connection", "from": "facebook:bob"})")));
    {
        std::lock_guard<std::mutex> lock(first.mutex);
        EXPECT_EQ(first.users[0], &first);
        // Events come from the client's thread, never the caller's.
        EXPECT_EQ(first.threads.count(std::this_thread::get_id()), 0u);
    }
    ASSERT_EQ(AlertRequests().size(), 1u);
    EXPECT_EQ(AlertRequests()[0].query.substr(AlertRequests()[0].query.find('&')),
              "&content_type=event-stream&push_method=streaming&alert_types=connection%2Cmessage");

    AlertLog second;
    ASSERT_EQ(Open(second), 0);
    // By the time the second call returned, the first stream was told.
    EXPECT_EQ(first.Last(), 2);
    EXPECT_EQ(first.Count(2), 1u);
    ASSERT_TRUE(second.WaitFor([&] { return second.events.size() >= 2; }));
    EXPECT_EQ(alerts_->Streams(), 2);
    EXPECT_EQ(second.Count(2), 0u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(client_->Alerts().StopService(), 0);
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("Called destructor Mabrel\n"), std::string::npos) << logged;
    EXPECT_EQ(second.Last(), 2);
    // Stopped twice: nothing more, and still 0.
    EXPECT_EQ(client_->Alerts().StopService(), 0);
    kqwebtools::Sleep(100);
    EXPECT_EQ(second.Count(2), 1u);
    EXPECT_EQ(first.Count(2), 1u);
}

TEST_F(MabrelAlertsTest, StreamsThatEndDropOrAreNoStream) {
    const struct {
        const char* script;
        size_t data;
        int32_t last;
    } cases[] = {
        {"ends.sse", 1, 2},
        // A dropped stream ends with 3, or with 2 when the HTTP layer saw
        // it as finished (0: either, but once).
        {"aborts.sse", 1, 0},
        {"not_sse.sse", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        alerts_->SetScript(AlertScriptFile(c.script));
        AlertLog log;
        ASSERT_EQ(Open(log), 0);
        ASSERT_TRUE(
            log.WaitFor([&] { return !log.events.empty() && log.events.back().first != 1; }));
        EXPECT_EQ(log.Count(1), c.data);
        if (c.last != 0)
            EXPECT_EQ(log.Last(), c.last);
        else
            EXPECT_TRUE(log.Last() == 2 || log.Last() == 3) << log.Last();
        // One ending, whatever the passes after it.
        kqwebtools::Sleep(50);
        EXPECT_EQ(log.Count(2) + log.Count(3), 1u);
        client_->Alerts().StopService();
    }
}

TEST_F(MabrelAlertsTest, ACancelledStreamEndsOnceAndStopServiceLeavesNoEventBehind) {
    alerts_->SetScript(AlertScriptFile("held.sse"));
    AlertLog log;
    ASSERT_EQ(Open(log), 0);
    EXPECT_EQ(client_->Alerts().CancelRequest(0), 0);
    EXPECT_EQ(client_->Alerts().StopService(), 0);
    // Kind 3 at the next pass, or kind 2 when StopService came first: the
    // stream ends with 2 either way and says nothing afterwards.
    EXPECT_EQ(log.Last(), 2);
    const size_t told = log.Events().size();
    EXPECT_LE(told, 2u);
    kqwebtools::Sleep(100);
    EXPECT_EQ(log.Events().size(), told);
    // A later call starts from a new stream manager.
    alerts_->SetScript(AlertScriptFile("ends.sse"));
    AlertLog next;
    ASSERT_EQ(Open(next), 0);
    ASSERT_TRUE(
        next.WaitFor([&] { return !next.events.empty() && next.events.back().first == 2; }));
    EXPECT_EQ(next.Count(1), 1u);
    client_->Alerts().StopService();
}

TEST_F(MabrelAlertsTest, RequestFormsCheckFirstAndHandTheirUserDataToTheStream) {
    alerts_->SetScript(AlertScriptFile("ends.sse"));
    struct {
        const char* json;
        int32_t type;
        bool preset;
    } refused[] = {
        {R"({"accountType": 20})", 7002, false},         // no targets
        {R"({"targets": "facebook:ann"})", 7002, true},  // preset, no account
        {R"({"accountType": 20, "alert_types": 3})", 7001, false},
        {R"({"accountType": "20"})", 7001, false},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.json);
        Json::Value params;
        ASSERT_TRUE(Json::Reader().parse(c.json, params));
        NimbraRequest request;
        request.SetRequestType(c.type);
        for (const std::string& key : params.getMemberNames())
            request[key] = params[key];
        if (c.preset)
            request.SetAccessToken("tok-ann");
        EXPECT_EQ(client_->Alerts().RunRequest(request), -22);
    }
    // The account is checked before an argument form opens anything.
    AlertLog none;
    EXPECT_EQ(
        client_->Alerts().GetAlerts(none.Callback(), &none, 0, "", "", "", "", true, {}, nullptr),
        -19);
    EXPECT_TRUE(AlertRequests().empty());

    // Queued: the stream and the completion get the same user data.
    AlertLog log;
    int marker = 0;
    std::mutex mutex;
    std::condition_variable changed;
    int32_t completed = 1;
    void* completionUser = nullptr;
    NimbraRequest request;
    request.SetRequestType(7002);
    request["accountType"] = 20;
    request["targets"] = "facebook:ann,facebook:bob";
    request.SetAlertCallback(log.Callback());
    request.SetRunAsynchronous(
        [&](NimbraRequest done) {
            std::lock_guard<std::mutex> lock(mutex);
            completed = done.GetResponseCode();
            completionUser = done.GetUserData();
            changed.notify_all();
        },
        &marker, false);
    ASSERT_EQ(client_->Alerts().RunRequest(request), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return completed != 1; }));
    }
    EXPECT_EQ(completed, 0);
    ASSERT_TRUE(log.WaitFor([&] { return !log.events.empty() && log.events.back().first == 2; }));
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_EQ(log.users.front(), &marker);
    }
    EXPECT_EQ(completionUser, &marker);
    ASSERT_EQ(AlertRequests().size(), 1u);
    EXPECT_EQ(AlertRequests()[0].path, "/alerts/targets");
    EXPECT_NE(AlertRequests()[0].query.find("&targets=facebook%3Aann%2Cfacebook%3Abob"),
              std::string::npos);
    client_->Alerts().StopService();
}

TEST_F(MabrelAlertsTest, AnAlertServiceTheLocatorDoesNotKnowIsAskedForAgain) {
    Configure(false);
    Nimbra::Shutdown();
    client_.reset();
    client_ = Nimbra::CreateInstance(kAlertsClientId);
    ASSERT_TRUE(client_);
    client_->StartThread();
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    testing::internal::CaptureStdout();
    AlertLog log;
    EXPECT_EQ(Open(log), -1);
    EXPECT_EQ(Open(log), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[NIMBRA]:: Mabrel could not be Initialized\n"), std::string::npos) << out;
    EXPECT_TRUE(AlertRequests().empty());
    EXPECT_TRUE(log.Events().empty());
}

TEST_F(MabrelAlertsTest, StopServiceRacingCallsThatOpenStreams) {
    alerts_->SetScript(AlertScriptFile("held.sse"));
    constexpr int kOpeners = 2;
    constexpr int kOpens = 4;
    AlertLog logs[kOpeners];
    std::atomic<bool> opening{true};
    std::vector<int32_t> statuses[kOpeners];
    std::vector<std::thread> threads;
    for (int t = 0; t < kOpeners; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kOpens; ++i)
                statuses[t].push_back(Open(logs[t]));
        });
    }
    std::thread stopper([&] {
        while (opening) {
            client_->Alerts().StopService();
            kqwebtools::Sleep(3);
        }
    });
    const auto began = std::chrono::steady_clock::now();
    for (std::thread& thread : threads)
        thread.join();
    opening = false;
    stopper.join();
    // No call waits for another's stream to end (a held stream lasts 20 s):
    // two calls that met on one stream manager used to queue there.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_EQ(client_->Alerts().StopService(), 0);
    for (int t = 0; t < kOpeners; ++t) {
        SCOPED_TRACE(t);
        // A call either opened its stream or found it taken away.
        for (int32_t status : statuses[t])
            EXPECT_TRUE(status == 0 || status == -303) << status;
        const size_t told = logs[t].Events().size();
        kqwebtools::Sleep(50);
        EXPECT_EQ(logs[t].Events().size(), told);
    }
}

}  // namespace
