// The client against the loopback fake: creation, initialisation for a data
// centre and its failures, the device account's credentials, the thread's
// located URLs, sign-in through the accounts service, server time,
// shutdown, and the data-centre choice.
#include "Nimbra/Nimbra.h"

#include <gtest/gtest.h>
#include <kqwebtools/codec.h>
#include <kqwebtools/json.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <mutex>
#include <thread>

#include "Nimbra/KeychainStore.h"
#include "Nimbra/NimbraClock.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraWake.h"
#include "Nimbra/ServiceManagers/BaseServiceManager.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"
#include "Nimbra/UserProfile.h"
#include "Utilities/log_dispatcher.h"
#include "fake_server_suite.h"
#include "platform/bundle.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::Route;

// The same text names the configuration's path on the fake and, with its colons escaped, the cid
// value of the device-id request.
constexpr const char* kClientId = "1234:game:1.0";

// Each test gets its own folder and creates the client itself, because most of them must set
// routes, settings or a clock at a certain point around the creation. The loopback fake plays
// locator, accounts, storage and the other services under one host and port.
class NimbraClientTest : public FakeServerSuite<NimbraClientTest> {
protected:
    static void SetUpTestSuite() { StartFake("nimbra_client_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    // Settings, keychain, user defaults and the cached device identity belong to the process, so
    // they are reset here and not only in TearDown; otherwise a device account or a stored data
    // centre could carry over into the next test.
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("nimbra-client");
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        HalvorinID::ResetCache();
        server_->ClearRoutes();
        server_->ClearRequests();
        host_ = "127.0.0.1:" + std::to_string(server_->Port());
        // Set after ResetSettings, which would wipe it. It sends the first configuration request
        // to the fake.
        platform::SetSetting("info.ServiceLocatorHost", host_);
        // Shortens the nap between the thread's passes. Tests that measure the default behaviour
        // undo it with ResetPassSleep before they create their client.
        Nimbra::SetPassSleepForTesting(1);
    }
    // The client is shut down and released before the keychain, the settings and the folder go, so
    // they are not pulled away from under a client in use.
    void TearDown() override {
        Nimbra::Shutdown();
        client_.reset();
        NimbraLog::SetLevel(0);
        Nimbra::ResetPassSleep();
        HalvorinID::ResetCache();
        platform::ResetKeychain();
        platform::ResetSettings();
        std::string command = "rm -rf '" + root_ + "'";
        (void)std::system(command.c_str());
    }
    // A later answer for the same method and path takes the place of the earlier one. Tests use
    // this to change a service's reply while the client runs.
    void Answer(const char* method, const std::string& path, const std::string& body,
                int status = 200, fake_services::HeaderList headers = {}, int stallMs = 0) {
        Route route;
        route.method = method;
        route.path = path;
        route.status = status;
        route.body = body;
        route.headers = std::move(headers);
        route.stallMs = stallMs;
        server_->AddRoute(route);
    }
    // The "silvek" entry is the locator's own base, so its requests arrive at "/loc/locate". The
    // "auth" entry gives the accounts host directly; with it absent, that host has to be located.
    std::string Config() const {
        return "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"status\": \"optional\", " +
               "\"auth\": \"" + host_ + "\"}";
    }
    // Serves the configuration both without a data centre and for the one named "eu west". The
    // path is written with a plain space because the fake matches routes against the decoded path.
    void ServeLocator() {
        Answer("GET", std::string("/config/") + kClientId, Config());
        Answer("GET", std::string("/config/") + kClientId + "/datacenters/eu west/urls", Config());
    }
    // CreateInstance gives nothing while another client is alive, so a test that calls this twice
    // must shut down and release the first client before.
    void Create() {
        client_ = Nimbra::CreateInstance(kClientId);
        ASSERT_TRUE(client_);
        client_->RefreshDeviceRecords();
        // The thread's passes drive the managers' exchanges.
        client_->StartThread();
    }
    // The 16 bytes of the identity make six Base64 groups of four characters, padding included, so
    // the name is 24 characters long.
    std::string DeviceUserName() {
        const DeviceUserId user = HalvorinID::RetrieveDeviceKQUID();
        std::string text;
        kqwebtools::Base64Encode(user.id.data(), 16, text, 0);
        return text;
    }

    // Waits (up to five seconds) until the fake has received a request for
    // `path`; true once it has.
    bool WaitForRequest(const std::string& path) {
        const auto sent = [&] {
            for (const fake_services::RecordedRequest& request : server_->Requests())
                if (request.path == path)
                    return true;
            return false;
        };
        // Stops as soon as the request is seen. The question is asked once more after the loop, so
        // a request that arrives during the last nap still counts.
        for (int i = 0; i < 5000 && !sent(); ++i)
            kqwebtools::Sleep(1);
        return sent();
    }

    std::string root_;
    std::string host_;
    std::shared_ptr<Nimbra> client_;
};

TEST_F(NimbraClientTest, OneClientPerProcessUntilItsLastOwnerGoes) {
    // Clears modules registered by earlier tests, so the count of one below speaks for this
    // creation alone.
    icp::testing::ResetLogDispatcher();
    Create();
    const auto modules = icp::testing::RegisteredLogModules();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].name, "NIMBRA");
    EXPECT_EQ(modules[0].channels, (std::vector<std::string>{"NIMBRA_ZENTRA", "NIMBRA_QUEMBO",
                                                             "NIMBRA_QUORIL", "NIMBRA_VARDO"}));
    // The creation gives an empty pointer while the first client lives, and the existing client
    // stays the one that GetInstance returns.
    EXPECT_FALSE(Nimbra::CreateInstance("other"));
    EXPECT_EQ(Nimbra::GetInstance().lock(), client_);
    // The result tells whether a client exists, not whether there was something left to stop: it
    // stays 1 on a second call and becomes 0 once the last owner has let go.
    EXPECT_EQ(Nimbra::Shutdown(), 1);
    EXPECT_EQ(Nimbra::Shutdown(), 1);
    client_.reset();
    EXPECT_FALSE(Nimbra::GetInstance().lock());
    EXPECT_EQ(Nimbra::Shutdown(), 0);
    // Shows that the place is free again after the last owner has gone.
    Create();
}

TEST_F(NimbraClientTest, DeviceAccountCredentialsBeforeAndAfterInitialisation) {
    Create();
    std::string text;
    // The device account, type 20, can name itself before initialisation. The same question about
    // type 0 gives -21 until the client is initialised and -19 afterwards.
    ASSERT_EQ(client_->GetCredentialDetails(20, 0, &text), 0);
    EXPECT_EQ(text, DeviceUserName());
    EXPECT_EQ(text.size(), 24u);
    EXPECT_EQ(client_->GetCredentialDetails(0, 0, &text), -21);
    EXPECT_EQ(client_->CheckAccountType(20), -21);

    ServeLocator();
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    EXPECT_TRUE(Nimbra::IsInitialized());
    EXPECT_FALSE(Nimbra::IsInitializing());
    EXPECT_EQ(response, Config());
    // Detail 2 is detail 3 and detail 0 joined by a colon, the form in which the device account
    // signs in. A detail outside the known ones still returns 0, with the text "ERROR".
    const struct {
        int32_t detail;
        std::string expected;
    } details[] = {
        {0, DeviceUserName()},
        {1, HalvorinID::RetrieveDeviceKQUID().password},
        {2, "iphone:" + DeviceUserName()},
        {3, "iphone"},
        {4, "ERROR"},
    };
    for (const auto& d : details) {
        ASSERT_EQ(client_->GetCredentialDetails(20, d.detail, &text), 0);
        EXPECT_EQ(text, d.expected) << d.detail;
    }
    EXPECT_EQ(client_->CheckAccountType(20), 0);
    EXPECT_EQ(client_->CheckAccountType(0), -19);
    EXPECT_EQ(client_->GetCredentialDetails(0, 0, &text), -19);
}

TEST_F(NimbraClientTest, FailedLocatorConfigurationLeavesTheClientUninitialised) {
    Create();
    // An HTTP failure comes back as its own status. A body that is not JSON and a JSON object
    // without the locator's address both end as -34.
    const struct {
        const char* what;
        int status;
        const char* body;
        int32_t expected;
    } cases[] = {
        {"not found", 404, "missing", 404},
        {"garbage", 200, "<html>", -34},
        {"no base URL", 200, "{\"status\": \"x\"}", -34},
    };
    for (const auto& c : cases) {
        server_->ClearRoutes();
        Answer("GET", std::string("/config/") + kClientId, c.body, c.status);
        std::string response;
        EXPECT_EQ(client_->Initialize("", &response, false, {}, nullptr), c.expected) << c.what;
        EXPECT_FALSE(Nimbra::IsInitialized()) << c.what;
        EXPECT_FALSE(Nimbra::IsInitializing()) << c.what;
        // The slot must be empty again after a failure, so that the next attempt builds a new
        // locator and does not reuse one without an address.
        EXPECT_EQ(client_->SharedManagerOf(Nimbra::kLocatorSlot), nullptr) << c.what;
    }
    // A later initialisation starts over.
    server_->ClearRoutes();
    ServeLocator();
    std::string response;
    EXPECT_EQ(client_->Initialize("", &response, false, {}, nullptr), 0);
    EXPECT_TRUE(Nimbra::IsInitialized());
    // Initialising a client that is already initialised succeeds and changes nothing that this
    // test can see.
    EXPECT_EQ(client_->Initialize("", &response, false, {}, nullptr), 0);
}

TEST_F(NimbraClientTest, ASecondSynchronousInitialisationWhileOneRunsIsRefused) {
    Create();
    // The answer is held back for 800 ms, which keeps the first initialisation open while the
    // second is tried.
    Answer("GET", std::string("/config/") + kClientId, Config(), 200, {}, 800);
    std::atomic<int32_t> first{1};
    std::thread starter([this, &first] {
        std::string response;
        first = client_->InitializeWithoutDataCenter(&response, false, {}, nullptr);
    });
    // The starter's result is 1 until its call returns. Testing it as well ends the loop when the
    // initialisation is over before it was ever observed, where the first condition alone would
    // wait for good.
    while (!Nimbra::IsInitializing() && first == 1)
        kqwebtools::Sleep(1);
    std::string response;
    // The second caller is turned away at once with -23 and does not disturb the first, which
    // still ends with 0.
    EXPECT_EQ(client_->InitializeWithoutDataCenter(&response, false, {}, nullptr), -23);
    starter.join();
    EXPECT_EQ(first.load(), 0);
    EXPECT_FALSE(Nimbra::IsInitializing());
}

TEST_F(NimbraClientTest, TheDefaultPassAnswersQuicklyWithoutSpinning) {
    // Undoes the short nap from SetUp, before the thread starts, so that the default timing is
    // what gets measured.
    Nimbra::ResetPassSleep();
    Create();
    ServeLocator();
    Answer("GET", "/loc/locate", "located", 200, {{"Date", "Mon, 05 Jan 2015 10:00:00 GMT"}});
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    // Each call waits for two passes (queued, then seen to end): with the
    // old 100 ms nap ten of them took about two seconds.
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        int64_t seconds = 0;
        ASSERT_EQ(client_->GetServerTime(&seconds, false, {}, nullptr), 0);
    }
    // Ten calls in under a second allow 100 ms for each, two passes included.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1000));
    // Idle, the thread naps between passes rather than spinning a core.
    timespec cpuStart{};
    // This clock counts the CPU time of the whole process, the fake server's threads included, so
    // the limit below is generous: half a core over the half second, about 0.25 s.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
    const auto idleStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    timespec cpuEnd{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
    // The nanosecond part may be negative and the sum is still right: from 1.9 s to 2.1 s it is 1
    // + (-0.8) = 0.2 s.
    const double cpu =
        (cpuEnd.tv_sec - cpuStart.tv_sec) + (cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
    std::printf("idle client: %.3f s of CPU in %.3f s\n", cpu, wall);
    EXPECT_LT(cpu, 0.5 * wall);
}

TEST_F(NimbraClientTest, AsynchronousInitialisationThenSignInAndServerTime) {
    Create();
    ServeLocator();
    Answer("GET", "/loc/locate", "located", 200, {{"Date", "Mon, 05 Jan 2015 10:00:00 GMT"}});
    Answer("POST", "/authorize", R"({"access_token": "tok", "token_type": "bearer"})");
    // These locals are captured by reference and written on another thread, so the test must wait
    // for the callback before it leaves this scope.
    std::mutex mutex;
    std::condition_variable signal;
    int32_t seenType = 0;
    int32_t seenStatus = -1;
    std::string response;
    ASSERT_EQ(client_->Initialize(
                  "eu west", &response, true,
                  [&](int32_t type, const std::string&, int32_t status, void*) {
                      std::lock_guard<std::mutex> lock(mutex);
                      seenType = type;
                      seenStatus = status;
                      signal.notify_all();
                  },
                  nullptr),
              0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The type doubles as the signal that the callback has run: it starts at 0 and the
        // expected type is not 0. Checking it in the predicate also covers a callback that came
        // before the wait began.
        ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(20), [&] { return seenType; }));
    }
    EXPECT_EQ(seenType, 502);
    EXPECT_EQ(seenStatus, 0);
    ASSERT_TRUE(Nimbra::IsInitialized());
    // The path is the decoded form and holds the space; the raw target checked next must carry it
    // as %20.
    EXPECT_EQ(server_->Requests()[0].path,
              std::string("/config/") + kClientId + "/datacenters/eu west/urls");
    EXPECT_NE(server_->Requests()[0].target.find("/datacenters/eu%20west/urls"), std::string::npos);

    int64_t seconds = 0;
    ASSERT_EQ(client_->GetServerTime(&seconds, false, {}, nullptr), 0);
    // The time comes from the answer's Date header and not from its body, which is only "located".
    // Monday 5 January 2015, 10:00:00 GMT is 1420452000 seconds after the start of 1970.
    EXPECT_EQ(seconds, 1420452000);

    // No credentials are held for account type 0, so the sign-in is refused with -19; the request
    // list read below ends with the sign-in that follows.
    EXPECT_EQ(client_->Authorize("auth", 0, false, {}, nullptr), -19);
    ASSERT_EQ(client_->Authorize("auth social", 20, false, {}, nullptr), 0);
    const auto requests = server_->Requests();
    const fake_services::RecordedRequest& authorize = requests.back();
    EXPECT_EQ(authorize.path, "/authorize");
    // The name is Base64 and may hold '+', '/' and '=', so it has to be escaped before it is
    // compared with the form body. The colon after "iphone" appears as %3A.
    std::string encodedUser = DeviceUserName();
    EXPECT_NE(authorize.body.find(
                  "&username=iphone%3A" + kqwebtools::UrlEncode(encodedUser) +
                  "&password=" + kqwebtools::UrlEncode(HalvorinID::RetrieveDeviceKQUID().password) +
                  "&grant_type=password&scope=auth%20social"),
              std::string::npos)
        << authorize.body;
    std::string token;
    EXPECT_EQ(client_->GetAccessToken(20, &token), 0);
    EXPECT_EQ(token, "tok");
    EXPECT_TRUE(client_->IsLoggedIn(20));
}

TEST_F(NimbraClientTest, RequestFormsRunOnTheWorkersAndCompleteTheirRequests) {
    Create();
    ServeLocator();
    Answer("GET", "/loc/locate", "located", 200, {{"Date", "Mon, 05 Jan 2015 10:00:00 GMT"}});
    Answer("POST", "/authorize", R"({"access_token": "tok", "token_type": "bearer"})");
    NimbraRequest early;
    // Before initialisation a request form is refused by its return value, -21.
    EXPECT_EQ(client_->GetServerTimeRequest(early), -21);
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);

    // Shared with the completions, which may outlive a failed test body.
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        int count = 0;
    };
    auto done = std::make_shared<Done>();
    // Captures the shared state by value, so the mutex and the counter live as long as the last
    // completion, even when a failed check has already ended the test.
    auto completion = [done](NimbraRequest) {
        std::lock_guard<std::mutex> lock(done->mutex);
        ++done->count;
        done->signal.notify_all();
    };
    NimbraRequest time;
    time.SetRunAsynchronous(completion, nullptr, false);
    // The 0 means that the request was accepted. Its outcome is read from the request itself once
    // both completions have been counted.
    ASSERT_EQ(client_->GetServerTimeRequest(time), 0);
    NimbraRequest authorize;
    authorize["scope"] = "auth";
    authorize["accountType"] = 20;
    authorize.SetRunAsynchronous(completion, nullptr, false);
    ASSERT_EQ(client_->AuthorizeRequest(authorize), 0);
    // Both the scope and the account type are required.
    NimbraRequest noScope;
    noScope["accountType"] = 20;
    // A missing parameter is reported at once by the return value. These two requests have no
    // completion set, so the count awaited below stays at two.
    EXPECT_EQ(client_->AuthorizeRequest(noScope), -22);
    NimbraRequest noAccount;
    noAccount["scope"] = "auth";
    EXPECT_EQ(client_->AuthorizeRequest(noAccount), -22);
    {
        std::unique_lock<std::mutex> lock(done->mutex);
        ASSERT_TRUE(done->signal.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return done->count == 2; }));
    }
    int64_t seconds = 0;
    EXPECT_EQ(time.GetResponseCode(), 0);
    // Returns the status of reading the stored value, which is separate from the request's own
    // response code checked above.
    EXPECT_EQ(time.GetResponseValue(&seconds), 0);
    EXPECT_EQ(seconds, 1420452000);
    EXPECT_EQ(authorize.GetResponseCode(), 0);
    std::string token;
    EXPECT_EQ(client_->GetAccessToken(20, &token), 0);
    EXPECT_EQ(token, "tok");
}

TEST_F(NimbraClientTest, FormsTheDispatchDoesNotServeEndWithMinus1996) {
    // The dispatch is called directly with a null client, so what is seen here is its own answer
    // to the type, without a manager or a transfer.
    Create();
    // Each type in a form its table does not list, and 9004's completion.
    const struct {
        int32_t type;
        bool requestForm;
        int32_t status;
    } cases[] = {
        {1003, true, -1996},  {1022, true, -1996}, {501, true, -1996},
        {3003, true, -1996},  {503, false, -1996}, {1010, false, -1996},
        {8001, false, -1996}, {504, false, -1996}, {9004, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        if (c.requestForm) {
            NimbraRequest request;
            request.SetRequestType(c.type);
            request.SetAsync(true);
            // Starts at 1, which no case expects, so a completion that was not called shows up as
            // a mismatch.
            int32_t seen = 1;
            request.SetRunAsynchronous([&](NimbraRequest r) { seen = r.GetResponseCode(); },
                                       nullptr, false);
            NimbraDispatch::DispatchRequest(nullptr, &request);
            // Read without waiting: the completion has run by the time the dispatch returns. The
            // request has also lost its asynchronous mark.
            EXPECT_EQ(seen, c.status);
            EXPECT_FALSE(request.IsAsync());
            EXPECT_TRUE(server_->Requests().empty());
        } else {
            int32_t seen = 1;
            std::string text = "unset";
            NimbraAsyncRequest call(
                c.type,
                [&](int32_t, const std::string& response, int32_t s, void*) {
                    seen = s;
                    text = response;
                },
                nullptr);
            NimbraDispatch::DispatchAsyncCall(nullptr, &call);
            EXPECT_EQ(seen, c.status);
            // The callback gets an empty text in place of the marker, so a type that is not served
            // does not hand over leftovers.
            EXPECT_EQ(text, "");
        }
    }
}

TEST_F(NimbraClientTest, TheDeviceIdentityAsksTheGdidHostOnceAndKeepsTheId) {
    // The locator's "gdid" entry is a bare host: the call still goes out
    // over TLS.
    Answer("GET", std::string("/config/") + kClientId,
           "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ +
               "\", \"gdid\": \"" + host_ + "\"}");
    Answer("GET", "/loc/locate", host_);
    // The rounds share one test because the output is captured across all of them. Only the first
    // body holds an id that gets stored.
    const struct {
        const char* body;
        int status;
        const char* id;  // nullptr: none assigned
    } cases[] = {
        {R"({"gdid": "4815162342"})", 200, "4815162342"},
        {"<html>oops</html>", 200, nullptr},  // garbage is not stored
        {R"({"gdid": "42"})", 200, nullptr},  // nor an id that cannot be one
        {"", 404, nullptr},
    };
    // The client logs every request and answer at its verbose level, which
    // it sets itself: the device's identifiers never show in them.
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Without this the id stored by the first round would answer the later ones, and no
        // request would go out.
        KeychainStore::GetInstance().DeletePrivate(GlobalDeviceIdManager::kStoredName);
        server_->ClearRequests();
        Answer("GET", "/assign_global_id/", c.body, c.status);
        platform::SetSetting("wifi.mac", "12:34:56:78:9a:bc");
        Create();
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        std::vector<fake_services::RecordedRequest> asked;
        // The request is sent by the client's own activity some time after initialisation returns,
        // so the test polls for it, for up to 2000 naps of 5 ms, about ten seconds.
        for (int i = 0; i < 2000 && asked.empty(); ++i) {
            for (const auto& request : server_->Requests())
                if (request.path == "/assign_global_id/")
                    asked.push_back(request);
            kqwebtools::Sleep(5);
        }
        ASSERT_EQ(asked.size(), 1u);
        const std::string query = asked[0].query;
        // An rfind that may only match at position 0 is a test for a prefix. The cid value holds
        // the client id with its colons escaped.
        EXPECT_EQ(query.rfind(std::string("cid=") + kqwebtools::UrlEncode(kClientId) +
                                  "&source=Nimbra_1.1.3&device_type=ios&",
                              0),
                  0u)
            << query;
        // The hardware address is set in lower case and sent in upper case with escaped colons:
        // "9a:bc" becomes "9A%3ABC".
        EXPECT_NE(query.find("&mac=12%3A34%3A56%3A78%3A9A%3ABC"), std::string::npos) << query;
        EXPECT_EQ(query.find("gdid"), std::string::npos);
        EXPECT_EQ(asked[0].Header("X-KQ-mimetype"), "json");
        std::string id;
        int32_t status = -1;
        // Ends when an id is there or when the manager is no longer waiting; a failed round would
        // otherwise use up the whole time.
        for (int i = 0; i < 2000; ++i) {
            status = client_->GetGlobalDeviceId(&id);
            if (status == 0 ||
                client_->GlobalDeviceIds()->GetState() != GlobalDeviceIdManager::kWaiting)
                break;
            kqwebtools::Sleep(5);
        }
        kqwebtools::Sleep(50);
        // Asked again after a short pause, so the checks below judge the state that lasts and not
        // a passing one.
        status = client_->GetGlobalDeviceId(&id);
        if (c.id != nullptr) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(id, c.id);
        } else {
            EXPECT_EQ(status, GlobalDeviceIdManager::kNoStoredId) << id;
        }
        // The client has to be gone before the next round, whose Create would get none otherwise.
        // Clearing the routes drops the configuration too, so it and the locate answer are put
        // back.
        Nimbra::Shutdown();
        client_.reset();
        server_->ClearRoutes();
        Answer("GET", std::string("/config/") + kClientId,
               "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ +
                   "\", \"gdid\": \"" + host_ + "\"}");
        Answer("GET", "/loc/locate", host_);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Proves that the requests were logged at all. Without it the search for the identifiers below
    // would also succeed on empty output.
    EXPECT_NE(out.find("/assign_global_id/"), std::string::npos) << "the requests are logged";
    EXPECT_NE(out.find("&mac=***"), std::string::npos);
    for (const char* identifier : {"12%3A34%3A56%3A78%3A9A%3ABC", "4815162342"})
        EXPECT_EQ(out.find(identifier), std::string::npos) << identifier;
}

TEST_F(NimbraClientTest, CatalogueOperationsRunInBothFormsWithTheAccountsToken) {
    Answer("GET", std::string("/config/") + kClientId, Config());
    Answer("GET", "/loc/locate", host_);
    Answer("POST", "/authorize",
           R"({"access_token": "tok", "token_type": "bearer",
               "scope": "social lottery leaderboard storage feeds"})");
    Answer("GET", "/groups/g1", R"({"id": "g1"})");
    Answer("GET", "/raffles/r", "raffle r");
    Create();
    // The raffles' slot is a plain catalogue interface (the social one has
    // an interface of its own).
    Nimbra_Rest* social = client_->Rest(8);
    ASSERT_NE(social, nullptr);
    // Before the client is initialised nothing is queued or sent.
    NimbraRequest early;
    early.SetRequestType(5002);
    // The refusal is both returned and stored in the request, so a caller who only looks at the
    // request sees it too.
    EXPECT_EQ(social->RunRequest(early), -21);
    EXPECT_EQ(early.GetResponseCode(), -21);
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    server_->ClearRequests();

    // The request form on this thread: the account's token, the answer as
    // the response.
    NimbraRequest direct;
    // The request names no token: the account's sign-in supplies "tok", which then appears in the
    // query.
    direct.SetRequestType(5002);
    direct["raffle"] = "r";
    EXPECT_EQ(social->RunRequest(direct), 0);
    std::string text;
    ASSERT_EQ(direct.GetResponseAsString(&text), 0);
    EXPECT_EQ(text, "raffle r");
    // Gives the query of the first request for the path. The placeholder text keeps a request that
    // was not sent apart from one sent with an empty query.
    auto sent = [&](const std::string& path) {
        for (const auto& request : server_->Requests())
            if (request.path == path)
                return request.query;
        return std::string("(not sent)");
    };
    EXPECT_EQ(sent("/raffles/r"), "access_token=tok");

    // Queued: the slot's worker runs it and completes the request.
    server_->ClearRequests();
    std::mutex mutex;
    std::condition_variable changed;
    // Starts at 1 as the mark for "not completed yet", which the wait below tests; a completion
    // with 1 would therefore not be noticed.
    int32_t queuedStatus = 1;
    NimbraRequest queued;
    // (The raffles' request forms have an interface of their own, so the
    // queued one is the social interface's, through the client's queue.)
    queued.SetRequestType(4019);
    queued["group_id"] = "g1";
    // A token set on the request wins over the account's own, as the query checked below shows.
    queued.SetAccessToken("given");
    queued.SetAsync(true);
    queued.SetRunAsynchronous(
        [&](NimbraRequest r) {
            std::lock_guard<std::mutex> lock(mutex);
            queuedStatus = r.GetResponseCode();
            changed.notify_all();
        },
        nullptr, false);
    EXPECT_EQ(client_->Social().RunRequest(queued), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return queuedStatus != 1; }));
    }
    EXPECT_EQ(queuedStatus, 0);
    EXPECT_EQ(sent("/groups/g1"), "access_token=given");

    // The argument form, queued: the answer in the caller's location, no
    // text in the callback.
    RestOutcome out;
    int32_t callbackStatus = 1;
    std::string callbackText = "unset";
    Json::Value args;
    args["raffle"] = "r";
    ASSERT_EQ(client_->Rest(8)->Call(
                  5002, args, &out, true,
                  [&](int32_t, const std::string& t, int32_t s, void*) {
                      std::lock_guard<std::mutex> lock(mutex);
                      callbackStatus = s;
                      callbackText = t;
                      changed.notify_all();
                  },
                  nullptr),
              0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return callbackStatus != 1; }));
    }
    EXPECT_EQ(callbackStatus, 0);
    EXPECT_EQ(callbackText, "");
    // Fatal, since the next line reads eight bytes through the pointer: "raffle r" has eight
    // characters. The bytes are then released with free by the caller.
    ASSERT_EQ(out.size, 8);
    EXPECT_EQ(std::string(static_cast<const char*>(out.data), 8), "raffle r");
    std::free(out.data);

    // Queued with the dispatch table's keys: renamed and composed into the
    // catalogue's arguments on the worker. (The leaderboards have an
    // interface of their own; its queued rows are in interfaces.txt.)
    const struct {
        int32_t slot;
        int32_t type;
        const char* args;
        const char* path;
        const char* query;
    } tableForms[] = {
        {8, 5003, R"({"raffleName": "r", "onlyForMe": true})", "/raffles/r/winners/me",
         "access_token=tok"},
    };
    for (const auto& c : tableForms) {
        server_->ClearRequests();
        Json::Value tableArgs;
        ASSERT_EQ(kqwebtools::ParseJson(c.args, std::strlen(c.args), tableArgs), 0);
        int32_t done = 1;
        RestOutcome sink;
        ASSERT_EQ(client_->Rest(c.slot)->Call(
                      c.type, tableArgs, &sink, true,
                      [&](int32_t, const std::string&, int32_t s, void*) {
                          std::lock_guard<std::mutex> lock(mutex);
                          done = s;
                          changed.notify_all();
                      },
                      nullptr),
                  0);
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return done != 1; }));
        }
        std::free(sink.data);
        EXPECT_EQ(sent(c.path), c.query) << c.type;
    }

    // A row of another service, and the data centres without their host:
    // the frame's failed Initialize, asked again by the next call.
    EXPECT_EQ(social->Call(4019, args, nullptr, false, {}, nullptr), -1996);
    EXPECT_EQ(client_->Rest(17)->Call(9001, Json::Value(), nullptr, false, {}, nullptr), -1);
    // The repeated call must fail in the same way: the first failure neither leaves a half-made
    // manager behind nor turns the second call into a success.
    EXPECT_EQ(client_->Rest(17)->Call(9001, Json::Value(), nullptr, false, {}, nullptr), -1);
    // The account type is checked first.
    Json::Value other;
    other["accountType"] = 999;
    EXPECT_NE(social->Call(5002, other, nullptr, true, {}, nullptr), 0);
}

TEST_F(NimbraClientTest, QueuedAlertsReachTheStreamCallback) {
    Answer("GET", std::string("/config/") + kClientId, Config());
    Answer("GET", "/loc/locate", host_);
    Answer("POST", "/authorize",
           R"({"access_token": "tok", "token_type": "bearer", "scope": "alert"})");
    Route alerts;
    alerts.method = "GET";
    alerts.path = "/alerts/me";
    // The pauses keep the event and the end of the stream on different passes, because events
    // still waiting when the stream ends are not delivered.
    alerts.sse = {{"data: gift\n\n", 100}, {"", 300}};
    server_->AddRoute(alerts);
    Create();
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int32_t, std::string>> seen;
    int marker = 0;
    void* seenUser = nullptr;
    ASSERT_EQ(client_->Alerts().GetAlerts(
                  [&](int32_t kind, const std::string& text, void* user) {
                      std::lock_guard<std::mutex> lock(mutex);
                      seen.emplace_back(kind, text);
                      seenUser = user;
                      changed.notify_all();
                  },
                  &marker, 20, "", "", "gift", "", true, {}, nullptr),
              0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The wait is for the ending, kind 2, as the last event; the gift must have been recorded
        // before it.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return !seen.empty() && seen.back().first == 2; }));
        // The caller's pointer comes back unchanged, which lets a callback find its own state
        // without a capture.
        EXPECT_EQ(seenUser, &marker);
        bool gift = false;
        for (const auto& [kind, text] : seen)
            gift = gift || (kind == 1 && text == "gift");
        EXPECT_TRUE(gift);
    }
    // Filled only if the alert request is found in the list, so the comparison also fails when
    // nothing was sent.
    std::string query = "(not sent)";
    for (const auto& request : server_->Requests())
        if (request.path == "/alerts/me")
            query = request.query;
    EXPECT_EQ(query, "access_token=tok&alert_types=gift");
    // The alert manager tells the callback once more when it goes: with the
    // client, while this test's callback still exists.
    Nimbra::Shutdown();
    client_.reset();
}

TEST_F(NimbraClientTest, TheProfileIsCreatedOnTheStorageServiceAndTakesTheAge) {
    Answer("GET", std::string("/config/") + kClientId,
           "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ +
               "\", \"storage\": \"" + host_ + "\"}");
    Answer("GET", "/loc/locate", host_, 200, {{"Date", "Tue, 29 Dec 2026 12:00:00 GMT"}});
    Answer("POST", "/authorize",
           R"({"access_token": "tok", "token_type": "bearer", "scope": "storage"})");
    Route fetch;
    fetch.method = "GET";
    fetch.path = "/profiles/me/myprofile";
    // The first fetch finds no profile, which makes the client create one and fetch again; the
    // second fetch succeeds. This gives the GET, POST, GET order expected below.
    fetch.statusSequence = {404, 200};
    fetch.body = "{\"total_playtime\": 0}";
    server_->AddRoute(fetch);
    Answer("POST", "/profiles/me/myprofile", "");
    Answer("POST", "/profiles/me/myprofile/birthdate", "");
    Create();
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);

    UserProfile* profile = UserProfile::GetInstance();
    ASSERT_EQ(profile->Initialize(20), 0);
    std::vector<std::string> calls;
    std::string created;
    for (const auto& request : server_->Requests()) {
        if (request.path.rfind("/profiles", 0) != 0)
            continue;
        calls.push_back(request.method + " " + request.path);
        // Keeps the body of the first POST only, which is the creation.
        if (request.method == "POST" && created.empty())
            created = request.body;
    }
    const std::vector<std::string> expected = {
        "GET /profiles/me/myprofile", "POST /profiles/me/myprofile", "GET /profiles/me/myprofile"};
    // Fatal, because the next line takes an iterator three places in. Calls after the third are
    // allowed.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3), expected);
    // Visibility 4 sends none; the argument form sends the styled text,
    // tab-indented with its line end.
    EXPECT_EQ(created, "access_token=tok&object=%7B%0A%09%22total_playtime%22%20%3A%200%0A%7D%0A");

    server_->ClearRequests();
    ASSERT_EQ(profile->SetAge(12, false, {}, nullptr), 0);
    std::string birthdate;
    for (const auto& request : server_->Requests())
        if (request.path == "/profiles/me/myprofile/birthdate")
            birthdate = request.body;
    // Under 13 counts as 0: a birth date one day before the server's clock.
    EXPECT_EQ(birthdate, "access_token=tok&object=%222026-12-28%2012%3A00%3A00Z%22%0A");
    int32_t age = -1;
    ASSERT_EQ(UserProfile::ReadLocalAge(&age), 0);
    EXPECT_EQ(age, 0);
    // The profile is a process-wide instance; it is destroyed here so that it does not outlive the
    // client it was initialised with.
    UserProfile::DestroyInstance();
}

TEST_F(NimbraClientTest, WrongStorageAnswersLeaveTheProfileUninitialised) {
    Answer("GET", std::string("/config/") + kClientId,
           "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ +
               "\", \"storage\": \"" + host_ + "\"}");
    Answer("GET", "/loc/locate", host_);
    Answer("POST", "/authorize",
           R"({"access_token": "tok", "token_type": "bearer", "scope": "storage"})");
    Create();
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    // Only a 404 leads to a creation, whose own failure then becomes the result: 403. A 401 ends
    // the initialisation although the write would have succeeded. A 200 with an empty or
    // unreadable body gives -12.
    const struct {
        const char* what;
        int fetchStatus;
        const char* body;
        int64_t cutAfter;
        int createStatus;
        int32_t expected;
    } cases[] = {
        {"garbage", 200, "<html>", -1, 200, -12},
        {"refused write", 404, "", -1, 403, 403},
        // (Cut bodies and 5xx answers go through the managers' retries,
        // tested with the retry policy.)
        {"unauthorised", 401, "", -1, 200, 401},
        {"empty list", 200, "", -1, 200, -12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Route fetch;
        fetch.method = "GET";
        fetch.path = "/profiles/me/myprofile";
        fetch.status = c.fetchStatus;
        fetch.body = c.body;
        fetch.cutAfter = c.cutAfter;
        server_->AddRoute(fetch);
        Answer("POST", "/profiles/me/myprofile", "", c.createStatus);
        UserProfile* profile = UserProfile::GetInstance();
        EXPECT_EQ(profile->Initialize(20), c.expected);
        EXPECT_FALSE(profile->IsInitialized());
        // Each case starts with a new instance, so one failure cannot influence the next.
        UserProfile::DestroyInstance();
    }
}

TEST_F(NimbraClientTest, ErrorMessageTextNeedsItsParametersAndTheAssetService) {
    Create();
    NimbraRequest before;
    before["error_response"] = "{}";
    EXPECT_EQ(client_->GetErrorMessageText(before), -21);
    EXPECT_EQ(before.GetResponseCode(), -21);
    ServeLocator();
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    // Whatever is not a non-empty text is refused as a parameter with -22. A text that is there
    // but leads to no message ends as 808.
    const struct {
        const char* what;
        Json::Value errorResponse;
        int32_t status;
    } cases[] = {
        {"missing", Json::Value(), -22},
        {"not text", Json::Value(5), -22},
        {"empty", Json::Value(""), -22},
        {"not JSON", Json::Value("<html>"), 808},
        {"no reason", Json::Value("{}"), 808},
        // The texts live in an asset, whose service is not there yet.
        {"reason not JSON", Json::Value(R"({"reason": "banned"})"), 808},
    };
    for (const auto& c : cases) {
        NimbraRequest request;
        // A null entry means that the key is left out altogether, which differs from storing a
        // null under it.
        if (!c.errorResponse.isNull())
            request["error_response"] = c.errorResponse;
        EXPECT_EQ(client_->GetErrorMessageText(request), c.status) << c.what;
    }
}

TEST_F(NimbraClientTest, LocatedUrlsReachOnlyTheirSlotsManager) {
    Create();
    ServeLocator();
    Answer("POST", "/authorize", R"({"access_token": "tok", "token_type": "bearer"})");
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    ASSERT_EQ(client_->Authorize("auth", 20, false, {}, nullptr), 0);
    std::shared_ptr<BaseServiceManager> accounts;
    {
        // The slot is read under its own lock because the client's thread may change it. The
        // shared pointer then keeps the manager usable after the lock is released.
        kqwebtools::ScopedMutex lock(client_->SlotLock(Nimbra::kAuthSlot));
        accounts = client_->SharedManagerOf(Nimbra::kAuthSlot);
    }
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->GetHost(), host_);
    // Each located type belongs to one slot, and -1 stands for a type without one. The neighbours
    // 3004 and 3020 show that this is a list of types and not a range.
    const struct {
        int32_t type;
        int32_t slot;
    } types[] = {{3005, 17}, {3006, 10}, {3007, 1},  {3013, 7},  {3016, 12},
                 {3019, 16}, {3004, -1}, {3020, -1}, {2502, -1}, {0, -1}};
    for (const auto& t : types)
        EXPECT_EQ(Nimbra::SlotOfLocatedType(t.type), t.slot) << t.type;
    // A failed locate, an empty URL or a slot without a manager change nothing.
    Nimbra::OnServiceUrlLocated(3006, "", 5, client_.get());
    client_->HandOverLocatedUrl(Nimbra::kAuthSlot, "");
    // No manager has been made for slot 1, so the address is dropped and not kept for later: the
    // slot's URL stays empty.
    client_->HandOverLocatedUrl(1, "moved");
    EXPECT_EQ(accounts->GetHost(), host_);
    EXPECT_EQ(client_->ServiceUrl(1), "");
    // A valid hand-over changes both places, the manager's current host and the address remembered
    // for the slot.
    client_->HandOverLocatedUrl(Nimbra::kAuthSlot, "moved.example");
    EXPECT_EQ(accounts->GetHost(), "moved.example");
    EXPECT_EQ(client_->ServiceUrl(Nimbra::kAuthSlot), "moved.example");
}

TEST_F(NimbraClientTest, TheThreadRelocatesAManagerAfterSixteenSeconds) {
    std::atomic<int64_t> now{1700000000};
    // The test counts in seconds and the clock is read in microseconds, hence the factor of a
    // million. It is installed before the client exists, so the client sees no jump from real
    // time.
    nimbra::SetWallClockForTesting([&now] { return now.load() * 1000000; });
    Create();
    // No "auth" in the configuration: the accounts host is located.
    Answer("GET", std::string("/config/") + kClientId,
           "{\"silvek\": \"" + server_->BaseUrl() + "/loc\"}");
    Answer("GET", "/loc/locate", host_);
    Answer("POST", "/authorize", R"({"access_token": "tok", "token_type": "bearer"})");
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    ASSERT_EQ(client_->Authorize("auth", 20, false, {}, nullptr), 0);
    std::shared_ptr<BaseServiceManager> accounts;
    {
        kqwebtools::ScopedMutex lock(client_->SlotLock(Nimbra::kAuthSlot));
        accounts = client_->SharedManagerOf(Nimbra::kAuthSlot);
    }
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->GetHost(), host_);

    // The locator now names another host, but the manager keeps the old one until it asks again.
    Answer("GET", "/loc/locate", "127.0.0.1:7");
    // Fifteen seconds are not enough. The 50 ms are real time and let many passes run, so an early
    // move would be seen.
    now += 15;
    kqwebtools::Sleep(50);
    EXPECT_EQ(accounts->GetHost(), host_);
    // The sixteenth second makes the relocation due. It happens on the client's thread, so the
    // test polls for the new host.
    now += 1;
    for (int i = 0; i < 5000 && accounts->GetHost() == host_; ++i)
        kqwebtools::Sleep(1);
    EXPECT_EQ(accounts->GetHost(), "127.0.0.1:7");
    EXPECT_EQ(server_->Requests().back().query, "service=auth");
    // The thread reads the clock through a reference to a local of this test, so it is stopped
    // before the clock is put back and the local goes.
    Nimbra::Shutdown();
    nimbra::SetWallClockForTesting({});
}

// Once the locator's hint is on and nothing is in flight, the passes find it
// quiet and pass over it; a request made later from another thread must
// still be served by the next passes. The thread rests meanwhile for as long
// as nothing wakes it (a minute here): each request has to.
TEST_F(NimbraClientTest, TheThreadServesAManagerItFoundQuiet) {
    std::atomic<int64_t> now{1700000000};
    nimbra::SetWallClockForTesting([&now] { return now.load() * 1000000; });
    Create();
    ServeLocator();
    Answer("GET", "/loc/locate", "located", 200, {{"Date", "Mon, 05 Jan 2015 10:00:00 GMT"}});
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    std::shared_ptr<BaseServiceManager> locator;
    {
        kqwebtools::ScopedMutex lock(client_->SlotLock(Nimbra::kLocatorSlot));
        locator = client_->SharedManagerOf(Nimbra::kLocatorSlot);
    }
    ASSERT_TRUE(locator);
    // Sixteen seconds turn the relocation hint on, which is needed here before a pass can find the
    // manager quiet.
    now += 16;
    for (int i = 0; i < 5000 && !locator->LastUpdateWasQuiet(); ++i)
        kqwebtools::Sleep(1);
    EXPECT_TRUE(locator->LastUpdateWasQuiet());
    Nimbra::SetIdleWaitForTesting(60000);
    // Lets the thread finish its current rest and enter the long one, so that the first request
    // below really meets a resting thread.
    kqwebtools::Sleep(20);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int32_t> status{1};
        std::atomic<bool> done{false};
        int64_t seconds = 0;
        ASSERT_EQ(client_->GetServerTime(
                      &seconds, true,
                      [&](int32_t, const std::string&, int32_t result, void*) {
                          status = result;
                          done = true;
                      },
                      nullptr),
                  0);
        // Waits about five seconds at most, far less than the minute for which the thread may
        // rest. Success therefore shows that the request woke it.
        for (int i = 0; i < 5000 && !done; ++i)
            kqwebtools::Sleep(1);
        EXPECT_TRUE(done.load());
        EXPECT_EQ(status.load(), 0);
        // Quiet again before the next round.
        // (The relocation hint comes with time alone: the thread looks at
        // the clock again within its usual rest.)
        Nimbra::SetIdleWaitForTesting(20);
        for (int i = 0; i < 5000 && !locator->LastUpdateWasQuiet(); ++i)
            kqwebtools::Sleep(1);
        EXPECT_TRUE(locator->LastUpdateWasQuiet());
        Nimbra::SetIdleWaitForTesting(60000);
        kqwebtools::Sleep(5);
    }
    // Stopped before the real clock returns, since the installed clock refers to a local of this
    // test.
    Nimbra::Shutdown();
    nimbra::SetWallClockForTesting({});
}

TEST_F(NimbraClientTest, ShutdownCancelsARequestWaitingForItsRetry) {
    Create();
    // Refused at once: the configuration request waits a second for its
    // first retry when shutdown comes.
    platform::SetSetting("info.ServiceLocatorHost", "127.0.0.1:9");
    std::atomic<int32_t> status{1};
    std::atomic<bool> done{false};
    std::string response;
    ASSERT_EQ(client_->Initialize(
                  "", &response, true,
                  [&](int32_t, const std::string&, int32_t result, void*) {
                      status = result;
                      done = true;
                  },
                  nullptr),
              0);
    // After 300 ms the first attempt has been refused and the one-second wait for the retry is
    // still running, which is the moment this test is about.
    kqwebtools::Sleep(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Nimbra::Shutdown(), 1);
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        kqwebtools::Sleep(5);
    EXPECT_TRUE(done.load());
    // The caller hears 606, the status of a cancelled request, and not the connection failure that
    // preceded it.
    EXPECT_EQ(status.load(), 606);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(Nimbra::IsInitialized());
}

// Offline, the configuration request waits a second between its attempts:
// the thread rests meanwhile instead of running a pass every tenth of a
// millisecond (a thousand or more in the fifth of a second looked at).
TEST_F(NimbraClientTest, AnOfflineClientRestsWhileItsRequestWaitsForARetry) {
    // The default nap has to be back before the thread starts, as the shortened one from SetUp
    // would distort the count of passes.
    Nimbra::ResetPassSleep();
    Create();
    platform::SetSetting("info.ServiceLocatorHost", "127.0.0.1:9");
    std::string response;
    ASSERT_EQ(client_->Initialize("", &response, true, {}, nullptr), 0);
    kqwebtools::Sleep(300);
    // The counter runs on from earlier activity, so only the difference across the pause means
    // anything.
    const uint64_t before = Nimbra::ThreadPassCount();
    kqwebtools::Sleep(200);
    const uint64_t passes = Nimbra::ThreadPassCount() - before;
    std::printf("offline client: %llu passes in 0.2 s\n", static_cast<unsigned long long>(passes));
    // A pass every tenth of a millisecond would make about 2000 in this time; the limit of 100
    // still allows one every 2 ms.
    EXPECT_LT(passes, 100u);
    EXPECT_FALSE(Nimbra::IsInitialized());
}

// A request whose answer the server holds back: the thread waits for the
// transfer's end (the HTTP library signals it) instead of a pass every
// tenth of a millisecond (some thousands in the half second looked at),
// and the answer is still taken as soon as it comes.
TEST_F(NimbraClientTest, TheThreadRestsWhileATransferRuns) {
    Nimbra::ResetPassSleep();
    Create();
    ServeLocator();
    Answer("GET", "/loc/locate", "located", 200, {{"Date", "Mon, 05 Jan 2015 10:00:00 GMT"}});
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    // The stalled answer is put in place only now, so initialisation ran at full speed and the one
    // slow exchange is the call measured below.
    server_->ClearRoutes();
    ServeLocator();
    Answer("GET", "/loc/locate", "located", 200, {{"Date", "Mon, 05 Jan 2015 10:00:00 GMT"}},
           1500);
    server_->ClearRequests();
    std::atomic<int32_t> result{1};
    std::atomic<bool> answered{false};
    std::thread caller([&] {
        int64_t seconds = 0;
        result = client_->GetServerTime(&seconds, false, {}, nullptr);
        answered = true;
    });
    const bool sent = WaitForRequest("/loc/locate");
    // Lets the passes around the sending die down. The window then closes about 600 ms after the
    // send, well before the answer comes at 1500 ms.
    kqwebtools::Sleep(100);
    const uint64_t before = Nimbra::ThreadPassCount();
    kqwebtools::Sleep(500);
    const uint64_t passes = Nimbra::ThreadPassCount() - before;
    const bool early = answered.load();
    // Joined before any fatal check: leaving the test with a thread still joinable would terminate
    // the process.
    caller.join();
    std::printf("a transfer held back: %llu passes in 0.5 s\n",
                static_cast<unsigned long long>(passes));
    ASSERT_TRUE(sent);
    // Confirms that the passes were counted while the answer was still out, without which a low
    // number would prove nothing.
    EXPECT_FALSE(early);
    EXPECT_LT(passes, 100u);
    EXPECT_EQ(result.load(), 0);
}

// A request in flight when shutdown comes: its answer (a slow 500, which
// would be retried) must not keep the old client alive, or the next
// CreateInstance gives none.
TEST_F(NimbraClientTest, ShutdownEndsARequestInFlightWithinItsTimeOut) {
    Create();
    ServeLocator();
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    Answer("POST", "/authorize", "busy", 500, {}, 1500);
    struct Done {
        std::atomic<bool> done{false};
        std::atomic<int32_t> status{1};
    };
    // Held by the completion as well, because it runs on a worker and may come after a failed
    // check has ended the test.
    auto done = std::make_shared<Done>();
    NimbraRequest authorize;
    authorize["scope"] = "auth";
    authorize["accountType"] = 20;
    authorize.SetRunAsynchronous(
        [done](NimbraRequest request) {
            done->status = request.GetResponseCode();
            done->done = true;
        },
        nullptr, false);
    ASSERT_EQ(client_->AuthorizeRequest(authorize), 0);
    // Shutdown comes while the fake holds the answer back.
    ASSERT_TRUE(WaitForRequest("/authorize"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Nimbra::Shutdown(), 1);
    client_.reset();
    std::shared_ptr<Nimbra> next;
    // The worker still holds the old client until its call has ended, and until then no new one is
    // given. The test tries again every 20 ms.
    while (!next && std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
        next = Nimbra::CreateInstance(kClientId);
        if (!next)
            kqwebtools::Sleep(20);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(next);
    EXPECT_TRUE(done->done.load());
    // The request ends as cancelled, with 606, and not with the 500 that the fake was about to
    // send.
    EXPECT_EQ(done->status.load(), 606);
    // The stalled answer comes 1.5 s after the send; a retry would start
    // another. The request's own time-out is the bound.
    EXPECT_LT(waited, std::chrono::seconds(10))
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    // Hands the new client to the fixture, whose TearDown releases it like any other.
    client_ = std::move(next);
}

// A call's worker takes its own hold on a manager and only then sends: a
// shutdown between the two empties the slot and stops the thread that would
// run the send. The closed manager completes the send at once (606), so the
// worker returns and lets the client go.
TEST_F(NimbraClientTest, ASendAfterTheShutdownTookItsManagerEndsAtOnce) {
    Create();
    ServeLocator();
    Answer("POST", "/authorize", R"({"access_token": "tok", "token_type": "bearer"})");
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    // Signing in makes the client create the accounts manager, so that there is one in the slot to
    // take hold of.
    NimbraRequest authorize;
    authorize["scope"] = "auth";
    authorize["accountType"] = 20;
    (void)client_->AuthorizeRequest(authorize);
    std::shared_ptr<BaseServiceManager> held;
    {
        kqwebtools::ScopedMutex lock(client_->SlotLock(Nimbra::kAuthSlot));
        held = client_->SharedManagerOf(Nimbra::kAuthSlot);
    }
    ASSERT_TRUE(held);
    EXPECT_EQ(Nimbra::Shutdown(), 1);
    client_.reset();
    // The test's hold on the manager does not keep the client alive; only the manager itself
    // survives the shutdown.
    EXPECT_TRUE(Nimbra::GetInstance().expired());
    struct Sent {
        std::mutex mutex;
        std::condition_variable done;
        int32_t status = 1;
        bool returned = false;
    };
    auto sent = std::make_shared<Sent>();
    // The record is built on a pointer to this request, which therefore has to live until the send
    // has returned.
    NimbraRequest owner;
    auto record = std::make_shared<ServiceRequest>(&owner);
    record->scheme = "https://";
    record->pathWithQuery = "/authorize";
    record->method = ServiceRequest::kPost;
    // Detached: before the mend the send never returned.
    std::thread([sent, held, record] {
        const int32_t status = held->SendRequest(record);
        std::lock_guard<std::mutex> lock(sent->mutex);
        sent->status = status;
        sent->returned = true;
        sent->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(sent->mutex);
    // The send runs on its own thread so that a call which does not return fails the test after
    // five seconds and does not hang it.
    ASSERT_TRUE(sent->done.wait_for(lock, std::chrono::seconds(5), [&] { return sent->returned; }));
    EXPECT_EQ(sent->status, 606);
    held.reset();
}

TEST_F(NimbraClientTest, DataCentreMessagesStoreTheChoiceAndQueueOneChange) {
    // No thread: the test runs the passes' data-centre step itself.
    client_ = Nimbra::CreateInstance(kClientId);
    ASSERT_TRUE(client_);
    DataCenterSelection& selection = client_->DataCenters();
    // A message counts only when its type, gift type and action all fit, and a switch also needs
    // the name of a data centre. The number in the second entry shows that a type of the wrong
    // kind is refused and not converted.
    const struct {
        const char* message;
        int32_t handled;
    } messages[] = {
        {R"({"type": "gift", "gift_type": "alter_DC", "action": "switch"})", 0},
        {R"({"type": 5, "gift_type": "alter_DC", "action": "reset"})", 0},
        {R"({"type": "gift", "gift_type": "other", "action": "reset"})", 0},
        {R"({"type": "gift", "gift_type": "alter_DC", "action": "move"})", 0},
        {R"({"type": "gift", "gift_type": "alter_DC", "action": "reset"})", 1},
        {R"({"type": "gift", "gift_type": "alter_DC", "action": "switch",
             "dataCenterName": "first"})",
         1},
        {R"({"type": "gift", "gift_type": "alter_DC", "action": "switch",
             "dataCenterName": "second"})",
         1},
    };
    for (const auto& m : messages) {
        Json::Value value;
        ASSERT_EQ(kqwebtools::ParseJson(m.message, std::strlen(m.message), value), 0);
        EXPECT_EQ(selection.HandleMessage(value), m.handled) << m.message;
    }
    // The two accepted switches replace each other, so the later name is the one kept.
    EXPECT_EQ(Nimbra::GetStoredDataCenter(), "second");
    // Handling a message only stores the choice; the change is queued by Update. The second Update
    // finds it queued already and adds nothing, so one call is pending.
    EXPECT_FALSE(selection.ChangeQueued());
    selection.Update();
    selection.Update();
    EXPECT_TRUE(selection.ChangeQueued());
    EXPECT_EQ(ThreadManager::GetInstance()->QueueAt(17).PendingCount(), 1u);

    // An older keychain copy is answered and moved to the defaults.
    KeychainStore& store = KeychainStore::GetInstance();
    // Sets up a choice that exists in the keychain only, so the next read has to find it there.
    store.RemoveDefault("SELECTED_DC");
    store.SetPrivate("SELECTED_DC", "old");
    EXPECT_EQ(Nimbra::GetStoredDataCenter(), "old");
    // The first read has moved the value, so the keychain entry is empty and the second read is
    // answered from the defaults.
    EXPECT_EQ(store.GetPrivate("SELECTED_DC"), "");
    EXPECT_EQ(Nimbra::GetStoredDataCenter(), "old");

    Json::Value reset;
    reset["type"] = "gift";
    reset["gift_type"] = "alter_DC";
    reset["action"] = "reset";
    EXPECT_EQ(selection.HandleMessage(reset), 1);
    EXPECT_EQ(Nimbra::GetStoredDataCenter(), "");
}

}  // namespace

namespace {

TEST_F(NimbraClientTest, TheLocatorAnswersFromItsHeldConfigurationFirst) {
    Create();
    Nimbra_Silvek& locator = client_->Locate();
    std::string url = "untouched";
    // Before initialisation there is no configuration to look in, and both calls give -21.
    EXPECT_EQ(locator.GetCachedServiceUrl("auth", &url), -21);
    EXPECT_EQ(locator.CancelRequest(1), -21);
    // Holds one usable extra host and one entry that is a number, and no "leaderboard", so each
    // way of answering can be tried below.
    const std::string config = "{\"silvek\": \"" + server_->BaseUrl() +
                               "/loc\", \"status\": \"optional\", \"auth\": \"" + host_ +
                               "\", \"social\": \"social-host\", \"odd\": 5}";
    Answer("GET", std::string("/config/") + kClientId, config);
    Answer("GET", "/loc/locate", "leaderboard-host");
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    // Forgets the traffic of the initialisation, so the empty list checked below shows that the
    // held answers cost no transfer.
    server_->ClearRequests();

    // The held answer, without any transfer.
    EXPECT_EQ(locator.GetCachedServiceUrl("social", &url), 0);
    EXPECT_EQ(url, "social-host");
    url = "untouched";
    // An entry that exists but is not text gives -34, while an absent or empty name gives -3. In
    // none of these cases is the caller's string touched.
    EXPECT_EQ(locator.GetCachedServiceUrl("odd", &url), -34);
    EXPECT_EQ(locator.GetCachedServiceUrl("absent", &url), -3);
    EXPECT_EQ(locator.GetCachedServiceUrl("", &url), -3);
    EXPECT_EQ(url, "untouched");
    EXPECT_EQ(locator.GetServiceUrl("", &url, false, {}, nullptr), -3);
    EXPECT_TRUE(server_->Requests().empty());

    // The request form: exact types, the status and the address stored.
    const struct {
        Json::Value name;
        Json::Value accountType;
        int32_t status;
        const char* url;
    } cases[] = {
        {"social", Json::Value(), 0, "social-host"},
        {"social", Json::Value(Json::UInt(20)), -22, ""},
        {5, Json::Value(), -22, ""},
        {"", Json::Value(), -3, ""},
        {"leaderboard", 20, 0, "leaderboard-host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStyledString());
        NimbraRequest request;
        request["serviceName"] = c.name;
        if (!c.accountType.isNull())
            request["accountType"] = c.accountType;
        EXPECT_EQ(locator.GetServiceUrlRequest(request), c.status);
        EXPECT_EQ(request.GetResponseCode(), c.status);
        std::string text;
        request.GetResponseAsString(&text);
        EXPECT_EQ(text, c.url);
    }
    // Only the name the held answer lacks went to the locator, with the
    // device account's credential.
    ASSERT_EQ(server_->Requests().size(), 1u);
    // Query and body are joined so that the checks hold wherever the parameters were sent.
    const std::string sent = server_->Requests()[0].query + server_->Requests()[0].body;
    EXPECT_NE(sent.find("service=leaderboard"), std::string::npos) << sent;
    EXPECT_NE(sent.find("&credential=iphone%3A"), std::string::npos) << sent;

    // Asynchronous argument forms complete with the name's kind.
    struct Kinds {
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<int32_t> types;
    };
    auto kinds = std::make_shared<Kinds>();
    auto completion = [kinds](int32_t type, const std::string&, int32_t, void*) {
        std::lock_guard<std::mutex> lock(kinds->mutex);
        kinds->types.push_back(type);
        kinds->signal.notify_all();
    };
    std::string first;
    std::string second;
    ASSERT_EQ(locator.GetServiceUrl("leaderboard", &first, true, completion, nullptr), 0);
    // A name without a kind of its own completes with type 0, while "leaderboard" completes with
    // 3010.
    ASSERT_EQ(locator.GetServiceUrl("elsewhere", &second, true, completion, nullptr), 0);
    {
        std::unique_lock<std::mutex> lock(kinds->mutex);
        ASSERT_TRUE(kinds->signal.wait_for(lock, std::chrono::seconds(20),
                                           [&] { return kinds->types.size() == 2; }));
        // The two calls may finish in either order, so the types are sorted before they are
        // compared.
        std::sort(kinds->types.begin(), kinds->types.end());
        EXPECT_EQ(kinds->types, (std::vector<int32_t>{0, 3010}));
    }
    EXPECT_EQ(first, "leaderboard-host");

    // The locator's own address, with an empty data centre as without one.
    NimbraRequest own;
    own["dataCenter"] = "";
    EXPECT_EQ(locator.GetLocatorUrl(own), 0);
    std::string text;
    own.GetResponseAsString(&text);
    EXPECT_EQ(text, server_->BaseUrl() + "/loc");
    NimbraRequest wrong;
    // A data centre that is not text is refused with -22, where an empty text was accepted above.
    wrong["dataCenter"] = 3;
    EXPECT_EQ(locator.GetLocatorUrl(wrong), -22);

    // A failed time request stores its status and -1. Its first answer
    // counts: a server error's retries and their back-off (96 s of waiting)
    // are the service manager's tests, on an injected clock.
    Answer("GET", "/loc/locate", "", 500);
    NimbraRequest time;
    time.TransferState().maxRetries = 0;
    const int32_t status = locator.GetServerTimeRequest(time);
    EXPECT_NE(status, 0);
    EXPECT_EQ(time.GetResponseCode(), status);
    int64_t seconds = 0;
    // Reading the value succeeds although the request failed, because -1 was stored as its result.
    // Callers have to look at the response code to tell the two apart.
    EXPECT_EQ(time.GetResponseValue(&seconds), 0);
    EXPECT_EQ(seconds, -1);
    // The same call gave -21 before initialisation; now it succeeds even if there is nothing to
    // cancel.
    EXPECT_EQ(locator.CancelRequest(1), 0);
}

// A client's thread that nobody stopped may still wait for work when the
// process exits: the exit ends at once rather than when the wait would
// (here an hour; before, the exit waited for it, and a leaked client's
// thread held each test and benchmark program that ended with one for up
// to its ten-second clock wait).
TEST(NimbraWakeDeathTest, TheExitDoesNotWaitForAThreadWaitingForWork) {
    // The block runs in a child process of its own, so its exit and its detached thread do not
    // touch the other tests. An exit held up by the waiting thread would keep that child from
    // ending.
    EXPECT_EXIT(
        {
            std::promise<void> waiting;
            std::future<void> started = waiting.get_future();
            std::thread([&waiting] {
                // The count is read before the main thread is told to go on and is then passed to
                // the wait, so work announced in between would end the wait and not be missed.
                const uint64_t seen = nimbra::ClientWorkCount();
                waiting.set_value();
                // 3600 * 1000 milliseconds is one hour, far longer than any test run, so only an
                // exit that does not wait for this thread can finish in time.
                nimbra::WaitForClientWork(seen, 3600 * 1000);
            }).detach();
            started.get();
            // Takes the wait's lock, which the thread holds until it waits.
            nimbra::WaitForClientWork(nimbra::ClientWorkCount(), 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
