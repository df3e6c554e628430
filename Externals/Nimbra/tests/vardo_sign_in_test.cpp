// Sign-in and tokens through the client against the stateful accounts fake:
// logins with and without a scope, logouts, the password check, exclusive
// and refreshed tokens, the lobby's token encryption, the request forms'
// checks and the answers that go wrong.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "Nimbra/ThreadManager.h"
#include "Utilities/log_dispatcher.h"
#include "fake_accounts.h"
#include "fake_server_suite.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::FormField;
using fake_services::RecordedRequest;
using fake_services::Route;

// Doubles as the last part of the path "/config/1234:game:1.0", under which each test serves the
// client's configuration, and as the client_id the password check is expected to send.
constexpr const char* kSignInClientId = "1234:game:1.0";
// Given to the accounts fake and used again to compute the expected bytes in the encryption test,
// so both sides must take it from here.
constexpr const char* kLobbyKey = "lobby-key";

// The server lives for the whole suite, while the sandbox, accounts fake and client are rebuilt
// for each test. That is why issued tokens start again at "at-1" in every test, and why tests can
// name them by number.
class VardoSignInTest : public FakeServerSuite<VardoSignInTest> {
protected:
    static void SetUpTestSuite() { StartFake("vardo_sign_in_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("vardo-sign-in");
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        HalvorinID::ResetCache();
        // The server outlives the single test, so routes and recorded requests of the previous one
        // have to go. This must come before the accounts fake is built below, or routes the fake
        // adds would be dropped as well.
        server_->ClearRoutes();
        server_->ClearRequests();
        const std::string host = "127.0.0.1:" + std::to_string(server_->Port());
        platform::SetSetting("info.ServiceLocatorHost", host);
        Nimbra::SetPassSleepForTesting(1);
        // The "auth" entry names the accounts host outright, so most tests need no lookup under
        // "/loc". The tests about the lookup serve a configuration without that entry.
        const std::string config = "{\"silvek\": \"" + server_->BaseUrl() +
                                   "/loc\", \"status\": \"optional\", \"auth\": \"" + host + "\"}";
        Answer("GET", std::string("/config/") + kSignInClientId, config);
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, kLobbyKey);
        // The fake knows the user by the prefixed name. Tests sign in as plain "alice" with
        // account type 0, and the client has to add "facebook:" itself for the names to match.
        accounts_->AddUser("facebook:alice", "secret");
        client_ = Nimbra::CreateInstance(kSignInClientId);
        ASSERT_TRUE(client_);
        client_->RefreshDeviceRecords();
        client_->StartThread();
    }
    void TearDown() override {
        // The client is shut down and released while the accounts fake still exists, so a late
        // call still finds something to answer it.
        Nimbra::Shutdown();
        client_.reset();
        accounts_.reset();
        NimbraLog::SetLevel(0);
        Nimbra::ResetPassSleep();
        HalvorinID::ResetCache();
        platform::ResetKeychain();
        platform::ResetSettings();
        // The single quotes keep the folder path one word for the shell.
        std::string command = "rm -rf '" + root_ + "'";
        (void)std::system(command.c_str());
    }
    // Adds one fixed answer. Tests also use it to override the accounts fake: a route added later
    // for the same method and path is expected to win over the earlier one.
    void Answer(const char* method, const std::string& path, const std::string& body,
                int status = 200) {
        Route route;
        route.method = method;
        route.path = path;
        route.status = status;
        route.body = body;
        server_->AddRoute(route);
    }
    // Clears the request log afterwards, so counts taken with Sent and checks for an empty log
    // cover only what the test itself caused. The ASSERT leaves this helper only, not the calling
    // test.
    void Initialize() {
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        server_->ClearRequests();
    }
    // Returns copies in the order of the log. The path must match exactly and excludes the query,
    // which is kept in its own field.
    std::vector<RecordedRequest> Sent(const std::string& path) {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests()) {
            if (request.path == path)
                out.push_back(request);
        }
        return out;
    }
    Nimbra_Vardo& Accounts() { return client_->Vardo(); }
    // Copies each value with its JSON type intact, which the exact type checks depend on: an
    // unsigned 20 stays unsigned. An empty object gives a request without parameters.
    static NimbraRequest RequestWith(const Json::Value& params) {
        NimbraRequest request;
        for (const std::string& key : params.getMemberNames())
            request[key] = params[key];
        return request;
    }

    std::string root_;
    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::shared_ptr<Nimbra> client_;
};

// Waits for one completion of an argument-form call.
struct Completion {
    std::mutex mutex;
    std::condition_variable signal;
    int calls = 0;
    // Starts at 1 so that a completion with 0 differs from no completion at all.
    int32_t status = 1;

    // Static because the client takes a plain function with a data pointer. The pointer must be a
    // Completion that lives until the call completes, so a test has to Wait before it leaves the
    // scope.
    static void Record(int32_t, const std::string&, int32_t status, void* data) {
        auto* self = static_cast<Completion*>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->calls;
        self->status = status;
        // Notified with the lock still held: the waiter needs that lock to return from Wait, so it
        // cannot go on to destroy this object while notify_all is running.
        self->signal.notify_all();
    }
    // The predicate also covers a completion that arrived before the wait began. Returns false if
    // none came within 20 seconds, so a lost completion fails the test instead of hanging it.
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        return signal.wait_for(lock, std::chrono::seconds(20), [&] { return calls > 0; });
    }
};

// Follows one getter through its states: -21 before the client is initialised, -303 while there is
// no accounts service, 0 once a token is cached, and 404 for an account type that has none.
TEST_F(VardoSignInTest, GettersAndTheDeviceAccountBeforeAnyAccountsCall) {
    std::string token;
    EXPECT_EQ(Accounts().GetVardoToken(20, &token), -21);
    // The device account, type 20, counts as logged in even before initialisation; type 0 needs a
    // login.
    EXPECT_TRUE(Accounts().IsLoggedIn(20));
    EXPECT_FALSE(Accounts().IsLoggedIn(0));
    Initialize();
    // The getters never create the accounts service.
    EXPECT_EQ(Accounts().GetVardoToken(20, &token), -303);
    EXPECT_EQ(Accounts().GetVardoRefreshToken(20, &token), -303);
    EXPECT_TRUE(server_->Requests().empty());
    ASSERT_EQ(Accounts().Authorize("storage", 20, false, {}, nullptr), 0);
    EXPECT_EQ(Accounts().GetVardoToken(20, &token), 0);
    EXPECT_EQ(token, "at-1");
    EXPECT_EQ(Accounts().GetVardoRefreshToken(20, &token), 0);
    EXPECT_EQ(token, "rt-1");
    // Tokens are kept per account type: the one just fetched for 20 is not handed out for 0.
    EXPECT_EQ(Accounts().GetVardoToken(0, &token), 404);
}

TEST_F(VardoSignInTest, LoginWithoutScopeStoresTheCredentialsOnlyWhenThePasswordIsRight) {
    Initialize();
    EXPECT_NE(Accounts().Login(0, "alice", "wrong", false, {}, nullptr), 0);
    EXPECT_FALSE(Accounts().IsLoggedIn(0));
    // -19 is the answer for an account type that is not signed in, so the refused login stored
    // nothing.
    EXPECT_EQ(client_->CheckAccountType(0), -19);

    ASSERT_EQ(Accounts().Login(0, "alice", "secret", false, {}, nullptr), 0);
    EXPECT_TRUE(Accounts().IsLoggedIn(0));
    std::string credential;
    ASSERT_EQ(client_->GetCredentialDetails(0, 2, &credential), 0);
    EXPECT_EQ(credential, "facebook:alice");
    const std::vector<RecordedRequest> checks = Sent("/facebook:alice/authenticate");
    // Both logins asked the service: entry 0 is the refused password and entry 1 the accepted one.
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(FormField(checks[1].query, "password"), "secret");
    EXPECT_EQ(FormField(checks[1].query, "client_id"), kSignInClientId);
    // No token is fetched by a login without a scope.
    EXPECT_TRUE(Sent("/authorize").empty());

    // The signed-in account now authorizes with what the login stored.
    ASSERT_EQ(Accounts().Authorize("social", 0, false, {}, nullptr), 0);
    const std::vector<RecordedRequest> asks = Sent("/authorize");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(FormField(asks[0].body, "username"), "facebook:alice");
    EXPECT_EQ(FormField(asks[0].body, "password"), "secret");

    // Logout drops the cached token along with the credentials. Without that, the getter below
    // would still return the token of the earlier Authorize instead of 404.
    Accounts().Logout(0);
    EXPECT_FALSE(Accounts().IsLoggedIn(0));
    std::string token;
    EXPECT_EQ(Accounts().GetVardoToken(0, &token), 404);
    // Safe for an account that was never signed in.
    Accounts().Logout(14);
}

TEST_F(VardoSignInTest, LoginWithScopeSignsOutAgainWhenTheAuthorizationFails) {
    Initialize();
    // The extra string before the flag selects the overload with a scope. It needs credentials in
    // place for the token request, so a failure has to take them away again.
    EXPECT_NE(Accounts().Login(0, "alice", "wrong", "social", false, {}, nullptr), 0);
    EXPECT_FALSE(Accounts().IsLoggedIn(0));
    // The scope path signs in through the token request alone.
    EXPECT_TRUE(Sent("/facebook:alice/authenticate").empty());

    ASSERT_EQ(Accounts().Login(0, "alice", "secret", "social", false, {}, nullptr), 0);
    EXPECT_TRUE(Accounts().IsLoggedIn(0));
    std::string token;
    ASSERT_EQ(Accounts().GetVardoToken(0, &token), 0);
    // The first number is still free here: the refused attempt was not issued a token.
    EXPECT_EQ(token, "at-1");
}

TEST_F(VardoSignInTest, AsynchronousLoginSignsTheOldAccountOutAtOnceAndCompletesOnce) {
    Initialize();
    // Puts an old account in place, so that the asynchronous login has something to sign out.
    // Having no scope, it sends nothing to "/authorize", which keeps the count below at one.
    ASSERT_EQ(Accounts().Login(0, "alice", "secret", false, {}, nullptr), 0);
    Completion done;
    ASSERT_EQ(Accounts().Login(0, "alice", "secret", "social", true, &Completion::Record, &done),
              0);
    // Signed out on the caller's thread before the call was queued... unless
    // the worker was quicker; either way the completion comes once with 0.
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(Accounts().IsLoggedIn(0));
    const std::vector<RecordedRequest> asks = Sent("/authorize");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(FormField(asks[0].body, "scope"), "social");

    // The request form: queued on a worker, completed with its status.
    std::mutex mutex;
    std::condition_variable signal;
    // The value 1 stands for "not completed yet"; the wait further down ends when the callback
    // replaces it.
    int32_t seen = 1;
    NimbraRequest login;
    login["accountType"] = 0;
    login["username"] = "alice";
    login["password"] = "wrong";
    // The callback runs on another thread and refers to locals of this test, so the test must not
    // end before it has run.
    login.SetRunAsynchronous(
        [&](NimbraRequest r) {
            std::lock_guard<std::mutex> lock(mutex);
            seen = r.GetResponseCode();
            signal.notify_all();
        },
        nullptr, false);
    // The 0 says only that the request was queued. The wrong password shows up later, in the
    // response code the callback reads.
    ASSERT_EQ(Accounts().LoginRequest(login), 0);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(20), [&] { return seen != 1; }));
    EXPECT_NE(seen, 0);
    // The request form does not sign out first, and a wrong password keeps
    // the stored credentials.
    EXPECT_TRUE(Accounts().IsLoggedIn(0));
}

TEST_F(VardoSignInTest, RequestFormsCheckTheirParametersAndQueueNothingInvalid) {
    // Each entry pairs a request type with parameters that break a rule for it. The table is run
    // twice: before initialisation every entry gives -21, afterwards -22, so the state is checked
    // before the parameters.
    const struct {
        int32_t type;
        Json::Value params;
    } invalid[] = {
        {2501,
         [] {
             Json::Value v;
             v["accountType"] = 0;
             v["username"] = "alice";
             return v;
         }()},
        {2501,
         [] {
             // All fields are present, but the account type is text; "0" is not converted to a
             // number.
             Json::Value v;
             v["accountType"] = "0";
             v["username"] = "alice";
             v["password"] = "secret";
             return v;
         }()},
        {2501,
         [] {
             // A login may omit its scope, but one that is given must be text.
             Json::Value v;
             v["accountType"] = 0;
             v["username"] = "alice";
             v["password"] = "secret";
             v["scope"] = 5;
             return v;
         }()},
        {2503,
         [] {
             Json::Value v;
             v["scope"] = "config storage";
             return v;
         }()},
        {2503,
         [] {
             // The credential type has to be a number, as in the authorize test that passes 14;
             // its name is refused.
             Json::Value v;
             v["accountType"] = 20;
             v["scope"] = "config";
             v["for_credential_type"] = "facebook";
             return v;
         }()},
        // The types are exact: an unsigned account type is no int.
        {2503,
         [] {
             Json::Value v;
             v["accountType"] = Json::Value(Json::UInt(20));
             v["scope"] = "config";
             return v;
         }()},
        {2508,
         [] {
             Json::Value v;
             v["username"] = "alice";
             v["password"] = "secret";
             return v;
         }()},
        {2517, Json::Value(Json::objectValue)},
        {2519,
         [] {
             Json::Value v;
             v["refresh_token"] = 7;
             return v;
         }()},
    };
    // RunRequest reports in its return value whether it handled the type, and the outcome in
    // status. A lambda that returns a value can use only the EXPECT forms, since the ASSERT forms
    // return without one.
    auto run = [this](int32_t type, NimbraRequest& request) {
        request.SetRequestType(type);
        int32_t status = 0;
        EXPECT_TRUE(Accounts().RunRequest(request, &status));
        return status;
    };
    // Not initialised: -21 first, stored in the request.
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.type);
        NimbraRequest request = RequestWith(c.params);
        EXPECT_EQ(run(c.type, request), -21);
        EXPECT_EQ(request.GetResponseCode(), -21);
    }
    Initialize();
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.type);
        NimbraRequest request = RequestWith(c.params);
        // The refusal must come from the call itself. If an invalid request were queued, its
        // completion would land in this callback and fail the test.
        request.SetRunAsynchronous([](NimbraRequest) { ADD_FAILURE() << "completed"; }, nullptr,
                                   false);
        EXPECT_EQ(run(c.type, request), -22);
    }
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(VardoSignInTest, ExclusiveTokensLeaveTheCacheAlone) {
    Initialize();
    ASSERT_EQ(Accounts().Authorize("storage", 20, false, {}, nullptr), 0);
    // Filled beforehand so that the comparison proves the call wrote the output.
    std::string exclusive = "stale";
    ASSERT_EQ(Accounts().AuthorizeExclusive(&exclusive, "config storage", 20, false, {}, nullptr),
              0);
    EXPECT_EQ(exclusive, "at-2");
    std::string cached;
    ASSERT_EQ(Accounts().GetVardoToken(20, &cached), 0);
    // The exclusive call received "at-2", yet the cache still holds "at-1" from the plain
    // Authorize.
    EXPECT_EQ(cached, "at-1");

    // With a user name and password: all three must be given.
    EXPECT_EQ(
        Accounts().AuthorizeExclusive(&exclusive, "shop", 0, "", "secret", false, {}, nullptr),
        -22);
    // The user name and password serve this one request: type 0 gets its token but is still not
    // logged in afterwards.
    ASSERT_EQ(
        Accounts().AuthorizeExclusive(&exclusive, "shop", 0, "alice", "secret", false, {}, nullptr),
        0);
    EXPECT_EQ(exclusive, "at-3");
    EXPECT_FALSE(Accounts().IsLoggedIn(0));

    // The request form hands the token back as its text.
    NimbraRequest request;
    request["accountType"] = 20;
    request["scope"] = "config storage";
    request.SetRequestType(2503);
    int32_t status = 1;
    ASSERT_TRUE(Accounts().RunRequest(request, &status));
    EXPECT_EQ(status, 0);
    std::string text;
    ASSERT_EQ(request.GetResponseAsString(&text), 0);
    EXPECT_EQ(text, "at-4");

    // An answer without a token: -34 and no token; the cache is untouched.
    Answer("POST", "/authorize", R"({"token_type": "bearer"})");
    // Filled again, this time to show that a failed call empties the output rather than leaving an
    // old token there.
    exclusive = "stale";
    EXPECT_EQ(Accounts().AuthorizeExclusive(&exclusive, "config", 20, false, {}, nullptr), -34);
    EXPECT_EQ(exclusive, "");
    ASSERT_EQ(Accounts().GetVardoToken(20, &cached), 0);
    EXPECT_EQ(cached, "at-1");
}

TEST_F(VardoSignInTest, RefreshAlwaysSendsTheRefreshGrantAndKeepsTheCachedToken) {
    Initialize();
    ASSERT_EQ(Accounts().Authorize("storage", 20, false, {}, nullptr), 0);
    std::string refresh;
    ASSERT_EQ(Accounts().GetVardoRefreshToken(20, &refresh), 0);
    std::string answer;
    // The second argument asks for the grant "password", but the request below must still carry
    // "refresh_token": the client does not pass the caller's word on.
    ASSERT_EQ(
        Accounts().RefreshAccessToken(&answer, "password", refresh, "schedule", false, {}, nullptr),
        0);
    // The output is the service's whole JSON text, not the bare token, so the caller has to take
    // the token out itself.
    EXPECT_NE(answer.find("\"access_token\": \"at-2\""), std::string::npos) << answer;
    const std::vector<RecordedRequest> asks = Sent("/authorize");
    // Entry 0 belongs to the Authorize that obtained the refresh token; entry 1 is the refresh.
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(FormField(asks[1].body, "grant_type"), "refresh_token");
    EXPECT_EQ(FormField(asks[1].body, "refresh_token"), refresh);
    EXPECT_EQ(FormField(asks[1].body, "scope"), "schedule");
    std::string cached;
    ASSERT_EQ(Accounts().GetVardoToken(20, &cached), 0);
    EXPECT_EQ(cached, "at-1");

    // Queued: the answer text reaches the caller's output.
    Completion done;
    // The worker writes through this pointer after the call has returned, so the string has to
    // outlive the call and may be read only after Wait.
    std::string queued;
    ASSERT_EQ(Accounts().RefreshAccessToken(&queued, "refresh_token", refresh, "", true,
                                            &Completion::Record, &done),
              0);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.status, 0);
    EXPECT_NE(queued.find("at-3"), std::string::npos) << queued;
}

TEST_F(VardoSignInTest, EncryptTokenHandsBackTheLobbysBytes) {
    Initialize();
    ASSERT_EQ(Accounts().Authorize("lobby", 20, false, {}, nullptr), 0);
    std::string token;
    ASSERT_EQ(Accounts().GetVardoToken(20, &token), 0);
    void* data = nullptr;
    int32_t size = 0;
    // The answer is the lobby's login credential: the request log shows its
    // size, never its bytes.
    NimbraLog::SetLevel(5);
    // The log goes to standard output, so the level is raised and the capture started just before
    // the one call under test. TearDown sets the level back to 0.
    testing::internal::CaptureStdout();
    ASSERT_EQ(Accounts().EncryptToken(token, "n1", &data, &size, false, {}, nullptr), 0);
    const std::string logged = testing::internal::GetCapturedStdout();
    ASSERT_NE(data, nullptr);
    const std::string expected = fake_services::FakeAccounts::Encrypted(kLobbyKey, token, "n1");
    // Built with the explicit size, because the bytes need not be text or end in a zero.
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), expected);
    // The buffer belongs to the caller and is released with free, not delete.
    std::free(data);
    EXPECT_NE(logged.find("Server Response: (a credential of " + std::to_string(expected.size()) +
                          " bytes)"),
              std::string::npos)
        << logged;
    EXPECT_EQ(logged.find(expected), std::string::npos);

    NimbraRequest request;
    request["access_token"] = token;
    request["nonce"] = "n1";
    request.SetRequestType(2517);
    int32_t status = 1;
    ASSERT_TRUE(Accounts().RunRequest(request, &status));
    EXPECT_EQ(status, 0);
    // Kind 2 is what this answer of raw bytes reports; GetResponseAsString still returns them
    // unchanged.
    EXPECT_EQ(request.GetResponseKind(), 2);
    std::string bytes;
    ASSERT_EQ(request.GetResponseAsString(&bytes), 0);
    EXPECT_EQ(bytes, expected);

    // An unknown token is refused by the service, not by the client.
    EXPECT_NE(Accounts().EncryptToken("forged", "n1", nullptr, nullptr, false, {}, nullptr), 0);
}

TEST_F(VardoSignInTest, AnswersThatGoWrongLeaveTheAccountSignedOut) {
    Initialize();
    // Each answer counts as it comes: a broken transfer's or a server
    // error's retries and their back-off are the service manager's tests.
    ASSERT_EQ(RetryPolicy::GetInstance()->Load(R"({"retries": {}})"), 0);
    const struct {
        const char* name;
        Route route;
    } cases[] = {
        {"garbage",
         [] {
             Route r;
             r.body = "<html>not json";
             return r;
         }()},
        {"cut",
         [] {
             // The body would be a usable token answer if it arrived whole, so only the cut can
             // make this login fail.
             Route r;
             r.body = R"({"access_token": "x", "token_type": "bearer", "scope": "social"})";
             r.cutAfter = 10;
             return r;
         }()},
        {"server error",
         [] {
             // The body is valid JSON here; the status has to be enough to refuse it.
             Route r;
             r.status = 500;
             r.body = "{}";
             return r;
         }()},
        {"slow then garbage",
         [] {
             Route r;
             r.stallMs = 300;
             r.body = "[1, 2";
             return r;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, so the route is copied before the method and path shared by all
        // cases are filled in. Each added route takes over "/authorize" from the case before it.
        Route route = c.route;
        route.method = "POST";
        route.path = "/authorize";
        server_->AddRoute(route);
        EXPECT_NE(Accounts().Login(0, "alice", "secret", "social", false, {}, nullptr), 0);
        EXPECT_FALSE(Accounts().IsLoggedIn(0));
        std::string token;
        // Neither credentials nor a token may be left behind, whichever way the answer went wrong.
        EXPECT_EQ(Accounts().GetVardoToken(0, &token), 404);
    }
}

}  // namespace

// Keeps the records of one channel.
class ChannelRecords : public icp::LogListener {
public:
    explicit ChannelRecords(std::string channel) : channel_(std::move(channel)) {}
    void OnRecord(const icp::LogRecord& record) override { records.push_back(record); }
    bool Accepts(const icp::LogRecord& record) override { return record.channel == channel_; }
    std::vector<icp::LogRecord> records;

private:
    std::string channel_;
};

TEST_F(VardoSignInTest, TheFrameRecordsOnTheChannelAndRetriesAFailedLookup) {
    // Shared with the dispatcher: the test's own reference keeps the records readable after the
    // dispatcher has been reset.
    auto records = std::make_shared<ChannelRecords>("NIMBRA_VARDO");
    icp::testing::ResetLogDispatcher();
    icp::testing::SetLogDispatcherEnabled(true);
    icp::testing::AddLogListener("vardo", records);
    // A locator that knows no "auth" host: the lookup fails, nothing is made.
    server_->ClearRoutes();
    Answer("GET", std::string("/config/") + kSignInClientId,
           "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"status\": \"optional\"}");
    Initialize();
    EXPECT_EQ(Accounts().Initialize(), -1);
    // Cancelling succeeds without a service and does not try to make one: of the four calls here,
    // only the other three leave an "Initialize status" record.
    EXPECT_EQ(Accounts().CancelRequest(1), 0);
    EXPECT_EQ(Accounts().Initialize(), -1);
    NimbraRequest request;
    request["refresh_token"] = "rt";
    EXPECT_EQ(Accounts().RefreshAccessTokenRequest(request), -1);
    EXPECT_EQ(request.GetResponseCode(), -1);
    icp::testing::SetLogDispatcherEnabled(false);
    icp::testing::ResetLogDispatcher();
    std::vector<std::string> messages;
    for (const icp::LogRecord& record : records->records) {
        EXPECT_EQ(record.level, 0);
        EXPECT_EQ(record.file, "NimbraImplementation/Nimbra_Vardo");
        EXPECT_GT(record.line, 0);
        messages.push_back(record.message);
    }
    // Each call asked the locator again, and the texts keep their blanks.
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "Vardo Initialize status: -1", "Vardo Initialize status: -1",
                  "Vardo Initialize status: -1", "RefreshAccessToken failed:  status = -1 "}));
}

namespace {

TEST_F(VardoSignInTest, AuthorizeNeedsItsAccountTypeAndSendsTheUserItActsFor) {
    auto records = std::make_shared<ChannelRecords>("NIMBRA_VARDO");
    icp::testing::ResetLogDispatcher();
    icp::testing::SetLogDispatcherEnabled(true);
    icp::testing::AddLogListener("vardo", records);
    Initialize();
    ASSERT_EQ(Accounts().Login(0, "alice", "secret", false, {}, nullptr), 0);
    // Drops the password check of the login, so that what follows sees only its own requests.
    server_->ClearRequests();
    // The request form names the user it acts for; device facts travel too.
    NimbraRequest request;
    request["accountType"] = 0;
    request["scope"] = "social";
    request["for_username"] = "bob";
    request["for_credential_type"] = 14;
    request["device_model"] = "fake phone";
    ASSERT_EQ(Accounts().AuthorizeRequest(request), 0);
    EXPECT_EQ(request.GetResponseCode(), 0);
    std::vector<RecordedRequest> sent = Sent("/authorize");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(FormField(sent[0].body, "for_username"), "bob");
    EXPECT_EQ(FormField(sent[0].body, "for_credential_type"), "gamecenter");
    EXPECT_EQ(FormField(sent[0].body, "device_model"), "fake phone");
    // The request is still signed with the stored credentials of alice; bob travels only as the
    // user acted for.
    EXPECT_EQ(FormField(sent[0].body, "username"), "facebook:alice");

    // An account type that is not signed in: -19, stored, nothing sent; the
    // asynchronous argument form refuses at once and never completes.
    NimbraRequest other;
    other["accountType"] = 4;
    other["scope"] = "social";
    EXPECT_EQ(Accounts().AuthorizeRequest(other), -19);
    EXPECT_EQ(other.GetResponseCode(), -19);
    Completion never;
    EXPECT_EQ(Accounts().Authorize("social", 4, true, Completion::Record, &never), -19);
    // The queued form carries its scope under "serviceName".
    Completion done;
    ASSERT_EQ(Accounts().Authorize("storage", 20, true, Completion::Record, &done), 0);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.status, 0);
    std::string token;
    EXPECT_EQ(Accounts().GetVardoToken(20, &token), 0);
    // Checked after a later call has been queued and completed, which gives a wrongly queued
    // refusal time to show itself.
    EXPECT_EQ(never.calls, 0);
    // One from the request form and one from the queued call for "storage"; the two refused with
    // -19 sent nothing.
    EXPECT_EQ(Sent("/authorize").size(), 2u);
    icp::testing::SetLogDispatcherEnabled(false);
    icp::testing::ResetLogDispatcher();
    std::vector<std::string> messages;
    for (const icp::LogRecord& record : records->records) {
        // No password ever reaches a record.
        EXPECT_EQ(record.message.find("secret"), std::string::npos) << record.message;
        messages.push_back(record.message);
    }
    // Compares whole messages, so the trailing blanks in the texts below count.
    auto has = [&](const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    };
    EXPECT_TRUE(has("Vardo Authorize: user name = alice, credential type = 0 "));
    // The device account's name is the device's id: masked.
    EXPECT_TRUE(has("Vardo Authorize: user name = ***, credential type = 20 "));
    EXPECT_TRUE(has("Authorize failed : status = -19 "));
}

TEST_F(VardoSignInTest, TwoFirstCallsMakeOneAccountsManager) {
    // A locator answer without the "auth" host, and a slow lookup: both
    // first calls overlap in it.
    server_->ClearRoutes();
    Answer("GET", std::string("/config/") + kSignInClientId,
           "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"status\": \"optional\"}");
    Route locate;
    locate.method = "GET";
    locate.path = "/loc/locate";
    locate.body = "127.0.0.1:" + std::to_string(server_->Port());
    // Holds the first lookup open for 300 ms, long enough for the second thread to arrive while no
    // manager exists yet.
    locate.stallMs = 300;
    server_->AddRoute(locate);
    Initialize();
    int32_t first = 1;
    int32_t second = 1;
    // Each thread writes its own variable, and both are joined before the values are read, so no
    // lock is needed.
    std::thread one([&] { first = Accounts().Initialize(); });
    std::thread two([&] { second = Accounts().Initialize(); });
    one.join();
    two.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    // Both calls succeeded on a single lookup, so the later one used the result of the earlier
    // instead of starting its own.
    EXPECT_EQ(Sent("/loc/locate").size(), 1u);
    std::shared_ptr<BaseServiceManager> made = Accounts().Manager();
    ASSERT_TRUE(made);
    EXPECT_EQ(Accounts().Initialize(), 0);
    // Once made, the manager is kept: another Initialize returns the same object without a new
    // lookup, whereas after a failed lookup each call asks again.
    EXPECT_EQ(Accounts().Manager(), made);
    EXPECT_EQ(Sent("/loc/locate").size(), 1u);
}

}  // namespace
