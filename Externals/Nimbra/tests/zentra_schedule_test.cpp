// The scheduler interface against the stateful schedule fake: what each
// form sends (tokens, the callback's text, the interval), the scopes it
// authorizes, the records of its channel (-300 for an invalid request), the
// schedule list, and answers that go wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "Nimbra/Nimbra.h"
#include "Utilities/log_dispatcher.h"
#include "fake_accounts.h"
#include "fake_schedule.h"
#include "fake_server_suite.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::FormField;
using fake_services::RecordedRequest;
using fake_services::Route;

// The configuration answer and the client start both use this id, so the two agree.
constexpr const char* kZentraClientId = "1234:game:1.0";

// Collects the log messages of the channel under test. The mutex lets a record arrive on one
// thread while the test takes the lines on another.
struct ZentraRecords : icp::LogListener {
    std::mutex mutex;
    std::vector<std::string> lines;
    void OnRecord(const icp::LogRecord& record) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(record.message);
    }
    // Other channels are kept out because a test below expects exactly one line per request.
    bool Accepts(const icp::LogRecord& record) override {
        return record.channel == "NIMBRA_ZENTRA";
    }
    // Swaps the stored lines out, so each call returns only what arrived since the previous one
    // and the collector starts again empty.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

class ZentraScheduleTest : public FakeClientSuite<ZentraScheduleTest> {
protected:
    static void SetUpTestSuite() { StartFake("zentra_schedule_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    // The order matters: the configuration answer, both fakes and the listener are in place before
    // the client starts. The requests and lines of the start itself are then dropped, so a test
    // sees only its own traffic.
    void SetUp() override {
        OpenSandbox("zentra-schedule");
        AnswerConfig(kZentraClientId, {"auth", "schedule"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        schedule_ = std::make_unique<fake_services::FakeSchedule>(*server_);
        records_ = std::make_shared<ZentraRecords>();
        icp::testing::SetLogDispatcherEnabled(true);
        icp::testing::AddLogListener("zentra-test", records_);
        StartClient(kZentraClientId);
        server_->ClearRequests();
        records_->Take();
    }
    // The client stops first, while the fakes and the listener it may still reach exist; the
    // sandbox closes last.
    void TearDown() override {
        StopClient();
        icp::testing::ResetLogDispatcher();
        icp::testing::SetLogDispatcherEnabled(false);
        schedule_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    // rfind with position 0 can match only at the start of the path, which makes it a prefix test.
    // "/schedule" therefore also finds paths under "/schedules".
    std::vector<RecordedRequest> Sent(const std::string& prefix) {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.path.rfind(prefix, 0) == 0)
                out.push_back(request);
        return out;
    }
    // Builds a request from a JSON object, one parameter per member, keeping the types the reader
    // gives: 5 becomes a signed integer and a missing name stays unset. The parse result is not
    // checked, so the literal must be a valid object.
    static NimbraRequest RequestWith(int32_t type, const char* json) {
        Json::Value params;
        Json::Reader().parse(json, params);
        NimbraRequest request;
        request.SetRequestType(type);
        for (const std::string& key : params.getMemberNames())
            request[key] = params[key];
        return request;
    }
    Nimbra_Zentra& Schedules() { return client_->Schedules(); }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeSchedule> schedule_;
    // Shared, because the dispatcher is handed the listener while the tests go on calling Take on
    // it.
    std::shared_ptr<ZentraRecords> records_;
};

// Walks one schedule through its life, so the steps depend on their order: 7501 creates "daily",
// 7503 views it and 7502 cancels it. The argument form and the named callbacks follow with keys of
// their own.
TEST_F(ZentraScheduleTest, AScheduleCarriesBothTokensAndItsScopes) {
    NimbraRequest request = RequestWith(
        7501, R"({"key": "daily", "accountType": 20, "scopes_for_callback": "social gifts",
                  "callback": {"give": 5}, "callback_name": "gift"})");
    ASSERT_EQ(Schedules().RunRequest(request), 0);
    // The service runs the callback later, so it holds the refresh token too.
    EXPECT_FALSE(schedule_->Schedule("daily", "refresh_token").empty());
    // The callback travels as compact JSON text with a newline at its end, and the comparison
    // includes that newline.
    EXPECT_EQ(schedule_->Schedule("daily", "callback"), "{\"give\":5}\n");
    // The request names no interval, so this 1 is what is sent in its absence.
    EXPECT_EQ(schedule_->Schedule("daily", "interval"), "1");
    const std::vector<RecordedRequest> authorized = Sent("/authorize");
    // Stops the test here when nothing was sent, since back() on an empty vector is undefined.
    ASSERT_FALSE(authorized.empty());
    // One authorization asks for the callback's scopes and "schedule" together.
    const std::string scope = " " + FormField(authorized.back().body, "scope") + " ";
    // The spaces on both sides make each word match whole, also at either end of the scope list.
    for (const char* word : {" social ", " gifts ", " schedule "})
        EXPECT_NE(scope.find(word), std::string::npos) << scope;
    std::vector<std::string> lines = records_->Take();
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared, so earlier lines of the same request do not matter.
    EXPECT_EQ(lines.back(), "ScheduleCallback finished: 0");

    // Viewing it: a list of one message; cancelling it leaves none.
    NimbraRequest view =
        RequestWith(7503, R"({"key": "daily", "accountType": 20, "scope": "schedule"})");
    ASSERT_EQ(Schedules().RunRequest(view), 0);
    std::vector<NimbraResponse> list;
    view.GetResponseList(&list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].messageType, 29);
    EXPECT_EQ(list[0].value["key"].asString(), "daily");
    NimbraRequest cancel =
        RequestWith(7502, R"({"key": "daily", "accountType": 20, "scope": "schedule"})");
    EXPECT_EQ(Schedules().RunRequest(cancel), 0);
    // The same field held the callback's text before the cancel, so an empty text shows that the
    // schedule is gone.
    EXPECT_EQ(schedule_->Schedule("daily", "callback"), "");

    // The argument form authorizes "schedule", then the scopes as given.
    server_->ClearRequests();
    // The interval goes in by address. A zero behind it leaves the field out, whereas the request
    // above, which named none, sent 1.
    const uint32_t interval = 0;
    EXPECT_EQ(
        Schedules().ScheduleCallback(20, "weekly", "social", Json::Value(Json::objectValue), "n",
                                     "", "", "", &interval, "", "", "", false, {}, nullptr),
        0);
    EXPECT_EQ(schedule_->Schedule("weekly", "interval"), "");  // 0 is not sent
    EXPECT_EQ(Sent("/schedule/meweekly").size(), 1u);

    // Named callbacks under a credential.
    Json::Value callback(Json::objectValue);
    callback["on"] = "login";
    EXPECT_EQ(
        Schedules().AddNamedCallback(20, "facebook:alice", "hello", callback, false, {}, nullptr),
        0);
    EXPECT_EQ(schedule_->Named("facebook:alice", "hello"), "{\"on\":\"login\"}\n");
    // A named callback is found by credential and key together, so the removal names the same pair
    // as the call that added it.
    NimbraRequest remove =
        RequestWith(7505, R"({"key": "hello", "credential": "facebook:alice", "accountType": 20})");
    EXPECT_EQ(Schedules().RunRequest(remove), 0);
    EXPECT_EQ(schedule_->Named("facebook:alice", "hello"), "");
}

TEST_F(ZentraScheduleTest, InvalidRequestsAreRecordedWithMinus300AndSendNothing) {
    // In order, the rows hold a signed interval, an array as callback, a cancel without a key, a
    // callback that is text, and a removal with nothing but a key.
    const struct {
        int32_t type;
        const char* params;
        const char* record;  // nullptr: none
    } cases[] = {
        {7501, R"({"key": "k", "accountType": 20, "callback": {}, "callback_name": "n",
                   "interval": 5})",
         "ScheduleCallback failed: -300"},  // a signed interval
        {7501, R"({"key": "k", "accountType": 20, "callback": [], "callback_name": "n"})",
         "ScheduleCallback failed: -300"},
        {7502, R"({"accountType": 20})", "CancelSchedule: -300"},
        {7504, R"({"accountType": 20, "credential": "c", "key": "k", "callback": "text"})",
         "AddNamedCallback: -300"},
        {7505, R"({"key": "k"})", "DeleteNamedCallback failed: -300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        NimbraRequest request = RequestWith(c.type, c.params);
        // The caller gets -22 while the channel's record says -300, so both numbers are checked.
        EXPECT_EQ(Schedules().RunRequest(request), -22);
        // Taking the lines in each round keeps one row's record from counting toward the next.
        const std::vector<std::string> lines = records_->Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.record);
    }
    // Without "scope" the cancel's first authorization refuses it.
    NimbraRequest noScope = RequestWith(7502, R"({"key": "k", "accountType": 20})");
    EXPECT_EQ(Schedules().RunRequest(noScope), -22);
    // The prefix covers "/schedules" too, and nothing was cleared since SetUp, so this speaks for
    // every request of the test.
    EXPECT_TRUE(Sent("/schedule").empty());
}

TEST_F(ZentraScheduleTest, AnswersThatGoWrongFailTheView) {
    // The entry is created first, so the results below come from the replaced answers and not from
    // an unknown key.
    NimbraRequest first = RequestWith(
        7501, R"({"key": "k", "accountType": 20, "callback": {}, "callback_name": "n"})");
    ASSERT_EQ(Schedules().RunRequest(first), 0);
    // A body that is not JSON gives -12 and a server error comes back as its HTTP status, 503. An
    // empty list is a success with nothing in it.
    const struct {
        const char* name;
        int status;
        const char* body;
        // -1 leaves the answer whole; the "cut" row stops the 14-byte body after 3 bytes.
        int64_t cutAfter;
        int32_t expected;  // 1: any failure
    } cases[] = {
        {"garbage", 200, "<html>", -1, -12},
        {"empty list", 200, "[]", -1, 0},
        {"cut", 200, "[{\"key\": \"k\"}]", 3, 1},
        {"server error", 503, "{}", -1, 503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Route route;
        route.method = "GET";
        route.path = "/schedules/me/k";
        route.status = c.status;
        route.body = c.body;
        route.cutAfter = c.cutAfter;
        // Each round adds a route for the same method and path, so the test relies on the newest
        // one answering.
        server_->AddRoute(route);
        NimbraRequest view =
            RequestWith(7503, R"({"key": "k", "accountType": 20, "scope": "schedule"})");
        // Without retries a single bad answer settles the view.
        view.TransferState().maxRetries = 0;
        const int32_t status = Schedules().RunRequest(view);
        if (c.expected == 1)
            EXPECT_NE(status, 0);
        else
            EXPECT_EQ(status, c.expected);
        // Checked in every round: neither a failure nor an empty answer may leave a message in the
        // list.
        std::vector<NimbraResponse> list;
        view.GetResponseList(&list);
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
