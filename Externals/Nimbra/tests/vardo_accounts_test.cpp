// Accounts, devices, credentials and credential lists through the client
// against the stateful accounts fake, over HTTPS on 127.0.0.1 with the
// project's CA: what reaches the service, what the fake's accounts hold
// afterwards, the records, the conflicts and the minimal account list.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "Nimbra/AliasCode.h"
#include "Nimbra/KeychainStore.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "Utilities/log_dispatcher.h"
#include "fake_accounts.h"
#include "fake_server_suite.h"
#include "interface_table.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::FormField;
using fake_services::RecordedRequest;
using fake_services::Route;

// Also the end of the locator's path, /config/1234:game:1.0, and the client_id expected in the
// transfer code's grant, so a change here reaches all of them together.
constexpr const char* kAccountsClientId = "1234:game:1.0";

// Collects the messages of the NIMBRA_VARDO channel alone. Records can come from the client's
// worker thread while a test looks, so OnRecord and Has take the mutex.
class AccountRecords : public icp::LogListener {
public:
    void OnRecord(const icp::LogRecord& record) override {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(record.message);
    }
    bool Accepts(const icp::LogRecord& record) override { return record.channel == "NIMBRA_VARDO"; }
    // Compares whole messages and not parts of them: the trailing space in "AddPermission failed :
    // status = -19 " belongs to the message, and a search without it finds nothing.
    bool Has(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    std::mutex mutex;
    std::vector<std::string> messages;
};

// One fake HTTPS server serves the whole suite, while routes, requests, settings, keychain and
// client are made anew for each test. Users at the fake are written type:name; the account types
// that go with these names are 0 for facebook, 14 for gamecenter and 20 for iphone, which is also
// the device's own account.
class VardoAccountsTest : public FakeServerSuite<VardoAccountsTest> {
protected:
    static void SetUpTestSuite() { StartFake("vardo_accounts_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("vardo-accounts");
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        // The keychain and the cache of HalvorinID (cleared below) go together: with one of them
        // left, the device's identity from the test before could come back.
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        HalvorinID::ResetCache();
        // Cleared before ServeLocator and FakeAccounts add their routes; clearing later would take
        // those away too.
        server_->ClearRoutes();
        server_->ClearRequests();
        host_ = "127.0.0.1:" + std::to_string(server_->Port());
        platform::SetSetting("info.ServiceLocatorHost", host_);
        Nimbra::SetPassSleepForTesting(1);
        ServeLocator();
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby-key");
        accounts_->AddUser("facebook:alice", "secret");
        records_ = std::make_shared<AccountRecords>();
        // The dispatcher is reset and enabled before the client exists, so that the client's first
        // records are collected as well.
        icp::testing::ResetLogDispatcher();
        icp::testing::SetLogDispatcherEnabled(true);
        icp::testing::AddLogListener("accounts", records_);
        client_ = Nimbra::CreateInstance(kAccountsClientId);
        ASSERT_TRUE(client_);
        client_->RefreshDeviceRecords();
        client_->StartThread();
        std::string response;
        // Initialisation needs the locator's route, the host setting and the running worker, so it
        // comes last. The requests it makes are cleared afterwards and the tests count just their
        // own.
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        server_->ClearRequests();
    }
    // The client stops before the fake accounts go, so that a request still running in its worker
    // doesn't outlive the accounts that answer it.
    void TearDown() override {
        Nimbra::Shutdown();
        client_.reset();
        accounts_.reset();
        icp::testing::SetLogDispatcherEnabled(false);
        icp::testing::ResetLogDispatcher();
        NimbraLog::SetLevel(0);
        Nimbra::ResetPassSleep();
        HalvorinID::ResetCache();
        platform::ResetKeychain();
        platform::ResetSettings();
        std::string command = "rm -rf '" + root_ + "'";
        (void)std::system(command.c_str());
    }
    // Tells the client where its services are: silvek as a full URL, auth as host and port without
    // a scheme. Both lead to this one server. It is a method of its own because a test that clears
    // the routes has to call it again before the client restarts.
    void ServeLocator() {
        Route route;
        route.method = "GET";
        route.path = std::string("/config/") + kAccountsClientId;
        route.body = "{\"silvek\": \"" + server_->BaseUrl() +
                     "/loc\", \"status\": \"optional\", \"auth\": \"" + host_ + "\"}";
        server_->AddRoute(route);
    }
    // Replaces the accounts' routes by one fixed answer for a path.
    void AnswerOnly(const std::string& path, const std::string& body, int status = 200) {
        // Tests call this several times for one path and count on the latest answer being the one
        // served.
        Route route;
        route.path = path;
        route.status = status;
        route.body = body;
        server_->AddRoute(route);
    }
    // Gives the requests for one exact path in the order they came, as copies, so that a later
    // ClearRequests doesn't touch them.
    std::vector<RecordedRequest> Sent(const std::string& path) {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests()) {
            if (request.path == path)
                out.push_back(request);
        }
        return out;
    }
    static NimbraRequest RequestOf(const Json::Value& params) {
        NimbraRequest request;
        for (const std::string& key : params.getMemberNames())
            request[key] = params[key];
        return request;
    }
    Nimbra_Vardo& Accounts() { return client_->Vardo(); }
    // A failed ASSERT leaves this helper and not the test that called it: the failure is reported
    // and the test body goes on.
    void SignInAlice() { ASSERT_EQ(Accounts().Login(0, "alice", "secret", false, {}, nullptr), 0); }

    std::string root_;
    std::string host_;
    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::shared_ptr<AccountRecords> records_;
    std::shared_ptr<Nimbra> client_;
};

Json::Value Params(std::initializer_list<std::pair<const char*, Json::Value>> members) {
    // Starts as an object, so that an empty list gives {} and not null. Numbers keep the
    // signedness they are written with, and the device report depends on it: 640u and 640 are
    // different types to the client.
    Json::Value out(Json::objectValue);
    for (const auto& [key, value] : members)
        out[key] = value;
    return out;
}

TEST_F(VardoAccountsTest, AccountsAreCreatedWithoutTheirPasswordInAnyRecord) {
    NimbraRequest request = RequestOf(Params({{"username", "bob"},
                                              {"password", "hunter2"},
                                              {"contact_address", "bob@example.com"},
                                              {"language", "en"},
                                              {"credential_type", 0}}));
    ASSERT_EQ(Accounts().CreateAccountRequest(request), 0);
    EXPECT_TRUE(accounts_->Exists("facebook:bob"));
    // The two spaces after the 0 belong to the message. Name, type, address and language are
    // recorded, the password isn't.
    EXPECT_TRUE(records_->Has("User's data is : bob 0  bob@example.com en "));
    // The same account again: the service's refusal, as it is.
    EXPECT_EQ(
        Accounts().CreateAccount("bob", 0, "hunter2", "bob@example.com", "en", false, {}, nullptr),
        409);
    // carol comes without contact_address and language: the request is refused with -22 and no
    // account is made.
    NimbraRequest invalid =
        RequestOf(Params({{"username", "carol"}, {"password", "x"}, {"credential_type", 0}}));
    EXPECT_EQ(Accounts().CreateAccountRequest(invalid), -22);
    EXPECT_FALSE(accounts_->Exists("facebook:carol"));
    // Covers the refused second creation as well, which carried the same password in the argument
    // form.
    for (const std::string& message : records_->messages)
        EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
}

// One account type, two users: each sign-in is the server's answer to its
// own credentials. A wrong password is refused and leaves no token, and
// the right one gets the user's own token, never the one cached for the
// user signed in before.
TEST_F(VardoAccountsTest, ASignInOfAnotherUserNeverGetsTheCachedToken) {
    accounts_->AddUser("facebook:bob", "hunter2");
    const auto signIn = [&](const char* user, const char* password, std::string* token) {
        NimbraRequest request = RequestOf(Params({{"accountType", 0},
                                                  {"username", user},
                                                  {"password", password},
                                                  {"scope", "social"}}));
        const int32_t status = Accounts().LoginRequest(request);
        // Cleared before the lookup, whose status is dropped, so that a sign-in which leaves no
        // token gives an empty text and not the token of an earlier call.
        token->clear();
        Accounts().GetVardoToken(0, token);
        return status;
    };
    std::string alice;
    ASSERT_EQ(signIn("alice", "secret", &alice), 0);
    ASSERT_FALSE(alice.empty());
    ASSERT_EQ(Sent("/authorize").size(), 1u);
    // Alice again is answered from the cache.
    std::string again;
    EXPECT_EQ(signIn("alice", "secret", &again), 0);
    EXPECT_EQ(again, alice);
    EXPECT_EQ(Sent("/authorize").size(), 1u);

    std::string bob;
    EXPECT_NE(signIn("bob", "WRONG-PASSWORD", &bob), 0);
    EXPECT_EQ(Sent("/authorize").size(), 2u) << "the server was asked";
    EXPECT_EQ(bob, "");
    EXPECT_FALSE(Accounts().IsLoggedIn(0));

    // The counts tell the cache from the server. Alice asked once and was then answered from the
    // cache (1), bob's wrong password was a request of its own (2), alice has to ask again since
    // the refused sign-in left no token behind (3), and bob's right password makes 4.
    ASSERT_EQ(signIn("alice", "secret", &alice), 0);
    ASSERT_EQ(signIn("bob", "hunter2", &bob), 0);
    EXPECT_EQ(Sent("/authorize").size(), 4u);
    EXPECT_FALSE(bob.empty());
    EXPECT_NE(bob, alice);
    std::string credential;
    // Detail 2 is the whole credential, type:name; detail 0, used further down, is the name alone.
    ASSERT_EQ(client_->GetCredentialDetails(0, 2, &credential), 0);
    EXPECT_EQ(credential, "facebook:bob");
}

TEST_F(VardoAccountsTest, TheDeviceReportSendsAResolutionOnlyWithBothSides) {
    SignInAlice();
    // Width and height have to be unsigned and both above zero to go out as 640x480. One side
    // alone or a zero leaves the resolution out, and the report is still sent with status 0. A
    // signed width counts as a wrong type and stops the whole report with -22.
    const struct {
        const char* name;
        Json::Value params;
        int32_t status;
        const char* resolution;  // nullptr: none sent
    } cases[] = {
        {"both", Params({{"model", "phone"}, {"width", 640u}, {"height", 480u}}), 0, "640x480"},
        {"signed width", Params({{"width", 640}, {"height", 480u}}), -22, nullptr},
        {"width alone", Params({{"model", "phone"}, {"width", 640u}}), 0, nullptr},
        {"one side zero", Params({{"width", 640u}, {"height", 0u}}), 0, nullptr},
        {"nothing", Json::Value(Json::objectValue), 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->ClearRequests();
        NimbraRequest request = RequestOf(c.params);
        request["accountType"] = 0;
        EXPECT_EQ(Accounts().SetDeviceInfoRequest(request), c.status);
        const std::vector<RecordedRequest> sent = Sent("/devices/mydevice");
        if (c.status != 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(FormField(sent[0].body, "resolution"), c.resolution ? c.resolution : "");
        EXPECT_FALSE(FormField(sent[0].body, "access_token").empty());
    }
    // The argument form reports what the fake keeps for the account.
    ASSERT_EQ(Accounts().SetDeviceInfo(0, "tablet", "net", "FR", "fr", "1.2", 1024u, 768u, false,
                                       {}, nullptr),
              0);
    // The fake keeps the report as the form text it received, so its fields are read like those of
    // a request.
    const std::string device = accounts_->DeviceOf("facebook:alice");
    EXPECT_EQ(FormField(device, "model"), "tablet");
    EXPECT_EQ(FormField(device, "resolution"), "1024x768");
    EXPECT_TRUE(records_->Has("SetDeviceInfo finished : status = 0 "));
}

TEST_F(VardoAccountsTest, LinksMoveCredentialsAndRaiseTheClientEvent) {
    SignInAlice();
    std::mutex mutex;
    std::vector<int32_t> events;
    // Listens for event 0, which a successful link is expected to raise once, with the value 1.
    Nimbra::Events()->AddListener(
        0,
        [&](void*, int32_t value) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(value);
        },
        nullptr);
    auto link = [&](const char* user, Json::Value resolve) {
        NimbraRequest request = RequestOf(Params({{"username", user},
                                                  {"password", "pw"},
                                                  {"credential_type", 14},
                                                  {"credentialsToLinkTo", 0},
                                                  {"if_exists", "error"}}));
        // A null leaves the member out of the request, which is a case of its own beside true and
        // false.
        if (!resolve.isNull())
            request["resolve_conflicts"] = resolve;
        return Accounts().AddCredentialRequest(request);
    };
    // "resolve_conflicts" goes out only as "false".
    const struct {
        const char* user;
        Json::Value resolve;
        const char* sent;
    } links[] = {{"g1", false, "false"}, {"g2", true, ""}, {"g3", Json::Value(), ""}};
    // Three inputs, two results: false is sent as "false", while true and a missing member both
    // leave the field empty. The link itself succeeds in each case.
    for (const auto& c : links) {
        SCOPED_TRACE(c.user);
        server_->ClearRequests();
        ASSERT_EQ(link(c.user, c.resolve), 0);
        const std::vector<RecordedRequest> sent = Sent("/users/me/credentials");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(FormField(sent[0].body, "resolve_conflicts"), c.sent);
        EXPECT_EQ(FormField(sent[0].body, "credential"), std::string("gamecenter:") + c.user);
    }
    EXPECT_EQ(accounts_->LinkedTo("facebook:alice"),
              (std::vector<std::string>{"facebook:alice", "gamecenter:g1", "gamecenter:g2",
                                        "gamecenter:g3"}));
    // A credential of another account is refused, and raises nothing.
    accounts_->AddUser("gamecenter:taken", "pw");
    EXPECT_EQ(link("taken", Json::Value()), 409);
    EXPECT_EQ(events, (std::vector<int32_t>{1, 1, 1}));

    // Unlinking in both forms.
    NimbraRequest unlink = RequestOf(
        Params({{"account_type", 0}, {"credential_username", "g1"}, {"credential_type", 14}}));
    // g1 is removed through the request form and g2 through the argument form. g3 stays linked and
    // shows that neither form removes more than the credential it was given.
    ASSERT_EQ(Accounts().RemoveCredentialRequest(unlink), 0);
    ASSERT_EQ(Accounts().RemoveCredential(0, 14, "g2", false, {}, nullptr), 0);
    EXPECT_EQ(accounts_->LinkedTo("facebook:alice"),
              (std::vector<std::string>{"facebook:alice", "gamecenter:g3"}));

    // Linking to an account that is not signed in: -19, stored, nothing
    // queued even for an asynchronous request.
    NimbraRequest refresh = RequestOf(Params({{"username", "g4"},
                                              {"password", "pw"},
                                              {"credential_type", 14},
                                              {"credentialsToLinkTo", 4},
                                              {"if_exists", "error"}}));
    // The callback fails the test if it runs. The sign-in of type 4 is checked before anything is
    // queued, so the refusal comes back as the return value and is stored in the request too.
    refresh.SetRunAsynchronous([](NimbraRequest) { ADD_FAILURE() << "queued"; }, nullptr, false);
    EXPECT_EQ(Accounts().AddCredentialWithTokenRefreshRequest(refresh), -19);
    EXPECT_EQ(refresh.GetResponseCode(), -19);
    EXPECT_EQ(Accounts().AddCredential("g4", "pw", 14, 4, "error", true, {}, nullptr), -19);
    EXPECT_FALSE(accounts_->Exists("gamecenter:g4"));
}

TEST_F(VardoAccountsTest, PermissionsKeepTheCallersScope) {
    SignInAlice();
    // storage_ro is the scope of the permission. The call's own token needs the scope "auth",
    // which overwrites this member, so the caller's scope has to be put aside before the token
    // step; the fake's list at the end shows that storage_ro arrived.
    NimbraRequest request = RequestOf(Params({{"username", "friend"},
                                              {"scope", "storage_ro"},
                                              {"credential_type", 0},
                                              {"credentialsToLinkTo", 0}}));
    ASSERT_EQ(Accounts().AddPermissionRequest(request), 0);
    // The token step put its own scope in the request.
    EXPECT_EQ(request["scope"].asString(), "auth");
    // The argument form checks the credential type, not the linked account.
    EXPECT_EQ(Accounts().AddPermission("friend", 14, 0, "social", false, {}, nullptr), -19);
    EXPECT_TRUE(records_->Has("AddPermission failed : status = -19 "));
    // Alice is signed in under type 0 both times. Type 14 has no sign-in and fails with -19, type
    // 20 passes. The same number also names the friend's credential: 20 gives iphone:friend.
    ASSERT_EQ(Accounts().AddPermission("friend", 20, 0, "social", false, {}, nullptr), 0);
    EXPECT_EQ(accounts_->Permissions(),
              (std::vector<std::string>{"facebook:alice facebook:friend storage_ro",
                                        "facebook:alice iphone:friend social"}));
}

TEST_F(VardoAccountsTest, ConflictsPairEveryCredentialOfOneType) {
    // Alice has a facebook and a gamecenter credential, bob has one of each and google besides. A
    // type has to be present on both sides to conflict, so two records are expected and google:b
    // gives none.
    accounts_->AddUser("gamecenter:a", "pw", "facebook:alice");
    accounts_->AddUser("facebook:bob", "bobpw");
    accounts_->AddUser("gamecenter:b", "pw", "facebook:bob");
    accounts_->AddUser("google:b", "pw", "facebook:bob");
    std::vector<ServiceMessage> conflicts;
    // The first account must be signed in, before anything is queued.
    EXPECT_EQ(Accounts().CheckForConflictingCredentials(0, 0, "bob", "bobpw", &conflicts, true, {},
                                                        nullptr),
              -19);
    SignInAlice();
    server_->ClearRequests();
    EXPECT_EQ(Accounts().CheckForConflictingCredentials(0, 0, "bob", "bobpw", &conflicts, false, {},
                                                        nullptr),
              -235);
    // The status -235 says that conflicts were found. A record has the credential type as its
    // member, with "1" for the account signed in and "2" for the one it is checked against.
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(conflicts[0].kind, 8);
    EXPECT_EQ(conflicts[0].value["facebook"]["1"].asString(), "facebook:alice");
    EXPECT_EQ(conflicts[0].value["facebook"]["2"].asString(), "facebook:bob");
    EXPECT_EQ(conflicts[1].value["gamecenter"]["1"].asString(), "gamecenter:a");
    EXPECT_EQ(conflicts[1].value["gamecenter"]["2"].asString(), "gamecenter:b");
    // Bob's list came through a sign-in of its own: Alice stays signed in.
    std::string user;
    ASSERT_EQ(client_->GetCredentialDetails(0, 0, &user), 0);
    EXPECT_EQ(user, "alice");
    // One list for each of the two accounts. The path is the same for both, and the token decides
    // whose list it is.
    EXPECT_EQ(Sent("/users/me").size(), 2u);

    // Lists of other shapes, the same answer on both sides.
    const struct {
        const char* body;
        int32_t status;
        size_t records;
        const char* member;
    } shapes[] = {
        {"[]", -234, 0, nullptr},
        {"not json", -234, 0, nullptr},
        {"{\"other\": 1}", -233, 0, nullptr},
        {"{\"credentials\": \"facebook:x\"}", -233, 0, nullptr},
        {"{\"credentials\": []}", 0, 0, nullptr},
        {"{\"credentials\": [\"facebook:x\"]}", -235, 1, "facebook"},
        {"{\"credentials\": [\"solo\", 5]}", -235, 1, "solo"},
        {"{\"credentials\": [\"facebook:x\", \"facebook:y\"]}", -235, 4, "facebook"},
    };
    // The fixed answer serves both accounts, so a list is compared with itself and n credentials
    // of one type give n x n records: x and y make 4. -234 stands for an answer that isn't a JSON
    // object, -233 for an object without a credentials array. In ["solo", 5] the number is passed
    // over, and a credential without a colon is a type by itself.
    for (const auto& c : shapes) {
        SCOPED_TRACE(c.body);
        AnswerOnly("/users/me", c.body);
        std::vector<ServiceMessage> found;
        EXPECT_EQ(Accounts().CheckForConflictingCredentials(0, 0, "bob", "bobpw", &found, false, {},
                                                            nullptr),
                  c.status);
        ASSERT_EQ(found.size(), c.records);
        if (c.member != nullptr)
            EXPECT_TRUE(found[0].value.isMember(c.member));
    }
    // Lists of thousands of one type on both sides (the fuzzer's 118 KB
    // answer took gigabytes as its pairs): the first pairs only, in order.
    std::string big = "{\"credentials\": [";
    // 12000 facebook credentials on both sides would make 144 million pairs; the check stops at
    // 1024 records. The loop leaves a comma at the end, and the closing "x" makes the text valid
    // JSON again.
    for (int i = 0; i < 12000; ++i)
        big += "\"facebook:u" + std::to_string(i) + "\",";
    big += "\"x\"]}";
    AnswerOnly("/users/me", big);
    std::vector<ServiceMessage> found;
    EXPECT_EQ(
        Accounts().CheckForConflictingCredentials(0, 0, "bob", "bobpw", &found, false, {}, nullptr),
        -235);
    ASSERT_EQ(found.size(), 1024u);
    // The second list runs faster: u0 of the first is paired with u0 to u1023 before u1 has its
    // turn, so the last record kept, number 1023, ends in u1023.
    EXPECT_EQ(found[0].value["facebook"]["1"].asString(), "facebook:u0");
    EXPECT_EQ(found[1023].value["facebook"]["2"].asString(), "facebook:u1023");
}

TEST_F(VardoAccountsTest, TheMinimalListKeepsOneCredentialPerAccount) {
    // gamecenter:a is linked to alice's account, so the sign-ins under 0 and 14 below are two of
    // one account, and the list has to count them once.
    accounts_->AddUser("gamecenter:a", "pw", "facebook:alice");
    SignInAlice();
    ASSERT_EQ(Accounts().Login(14, "a", "pw", false, {}, nullptr), 0);
    std::string device;
    ASSERT_EQ(client_->GetCredentialDetails(20, 2, &device), 0);
    server_->ClearRequests();
    std::vector<ServiceMessage> list(1);  // entries already there stay
    ASSERT_EQ(Accounts().GetMinimalFedAccountList(&list, false, {}, nullptr), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].kind, 8);
    Json::Value expected;
    // The record maps a credential to its account type. gamecenter:a is missing, since alice's own
    // list names it too.
    expected["facebook:alice"] = 0;
    expected[device] = 20;
    EXPECT_EQ(list[1].value, expected);
    // Alice's list showed the game centre account to be hers: two lists,
    // hers and the device's.
    EXPECT_EQ(Sent("/users/me").size(), 2u);

    // An element that is neither a text nor an object: -12, nothing added.
    AnswerOnly("/users/me", "{\"credentials\": [\"gamecenter:a\", 7]}");
    // The 7 fails the whole list here, while the conflict check above passes over the 5 in
    // ["solo", 5]. The credential before the 7 is a good one, yet nothing of it may reach the
    // caller's list.
    std::vector<ServiceMessage> broken;
    EXPECT_EQ(Accounts().GetMinimalFedAccountList(&broken, false, {}, nullptr), -12);
    EXPECT_TRUE(broken.empty());
    EXPECT_TRUE(records_->Has("GetMinimalFedAccountList failed : status = -12 "));
}

TEST_F(VardoAccountsTest, QueuedAccountCallsCompleteOnceWithTheirLists) {
    SignInAlice();
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<std::pair<int32_t, int32_t>> calls;  // type, status
    };
    // Shared by the test and the copies of the completion, so it lives until the last queued call
    // is through with it.
    auto done = std::make_shared<Done>();
    auto completion = [done](int32_t type, const std::string&, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(done->mutex);
        done->calls.emplace_back(type, status);
        done->signal.notify_all();
    };
    // The worker fills this list after the call has returned, so it has to outlive the call and is
    // read below only once the completion was seen.
    std::vector<ServiceMessage> list;
    ASSERT_EQ(Accounts().GetCredentialListForAccount(0, &list, true, completion, nullptr), 0);
    ASSERT_EQ(Accounts().AddCredential("q1", "pw", 14, 0, "error", true, completion, nullptr), 0);
    ASSERT_EQ(
        Accounts().CreateAccount("dora", 0, "pw", "d@example.com", "de", true, completion, nullptr),
        0);
    {
        std::unique_lock<std::mutex> lock(done->mutex);
        ASSERT_TRUE(done->signal.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return done->calls.size() == 3; }));
        // The calls needn't finish in the order they were queued, so they are sorted by type: 2507
        // is the list, 2511 the credential, 2513 the new account.
        std::sort(done->calls.begin(), done->calls.end());
        EXPECT_EQ(done->calls,
                  (std::vector<std::pair<int32_t, int32_t>>{{2507, 0}, {2511, 0}, {2513, 0}}));
    }
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(list[0].value["credentials"].isArray());
    EXPECT_TRUE(accounts_->Exists("facebook:dora"));
    EXPECT_TRUE(accounts_->Exists("gamecenter:q1"));
}

TEST_F(VardoAccountsTest, AnswersThatGoWrongFailTheListWithoutAddingToIt) {
    SignInAlice();
    // Each answer counts as it comes: a broken transfer's retries and their
    // back-off (32 s of waiting) are the service manager's tests.
    ASSERT_EQ(RetryPolicy::GetInstance()->Load(R"({"retries": {}})"), 0);
    const struct {
        const char* name;
        Route route;
    } cases[] = {
        {"garbage",
         [] {
             Route r;
             // The g isn't a hexadecimal digit and so ends the escape \x02; the body begins with
             // two control bytes.
             r.body = "\x01\x02garbage";
             return r;
         }()},
        {"cut",
         [] {
             Route r;
             r.body = "{\"credentials\": [\"facebook:alice\", \"gamecenter:x\"]}";
             r.cutAfter = 12;
             return r;
         }()},
        {"closed",
         [] {
             Route r;
             r.body = "{\"credentials\": []}";
             r.cutAfter = 0;
             return r;
         }()},
        {"slow",
         [] {
             Route r;
             // The answer pauses for 400 ms, and its array is left open besides, so the body
             // wouldn't parse even if it came whole.
             r.stallMs = 400;
             r.body = "{\"credentials\": [";
             return r;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Route route = c.route;
        route.path = "/users/me";
        server_->AddRoute(route);
        std::vector<ServiceMessage> list;
        // The status depends on how the answer breaks, so it just has to be non-zero. The conflict
        // check below turns each of them into -234, an unreadable list; its sign-in as alice still
        // goes through, as only /users/me is replaced.
        const int32_t status = Accounts().GetCredentialListForAccount(0, &list, false, {}, nullptr);
        EXPECT_NE(status, 0);
        EXPECT_TRUE(list.empty());
        std::vector<ServiceMessage> conflicts;
        EXPECT_EQ(Accounts().CheckForConflictingCredentials(0, 0, "alice", "secret", &conflicts,
                                                            false, {}, nullptr),
                  -234);
        EXPECT_TRUE(conflicts.empty());
    }
}

TEST_F(VardoAccountsTest, PasswordsAreRecoveredAndChangedUnderASignInOfTheirOwn) {
    NimbraRequest recover = RequestOf(Params({{"username", "alice"}, {"accountType", 0}}));
    EXPECT_EQ(Accounts().RetrievePasswordRequest(recover), 0);
    EXPECT_EQ(Accounts().RetrievePassword("nobody", 0, false, {}, nullptr), 404);
    // The path names the user, so the request for "nobody" went elsewhere and alice's path has
    // seen one.
    ASSERT_EQ(Sent("/facebook:alice/password").size(), 1u);

    server_->ClearRequests();
    const struct {
        const char* name;
        const char* oldPassword;
        Json::Value gamespace;
        int32_t status;
        const char* kept;
    } changes[] = {
        {"wrong old password", "guess", Json::Value(), 401, "secret"},
        {"empty old password", "", Json::Value(), -22, "secret"},
        {"right", "secret", Json::Value(), 0, "fresh"},
        {"with a gamespace", "fresh", "space-1", 0, "fresh"},
    };
    // The rows build on each other: the fake's password stays "secret" through two refusals, the
    // third row makes it "fresh", and the fourth gives "fresh" as the old one. Their order can't
    // be changed.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        server_->ClearRequests();
        NimbraRequest change = RequestOf(Params({{"accountType", 0},
                                                 {"username", "alice"},
                                                 {"old_password", c.oldPassword},
                                                 {"new_password", "fresh"}}));
        if (!c.gamespace.isNull())
            change["gamespace"] = c.gamespace;
        EXPECT_EQ(Accounts().ChangePasswordRequest(change), c.status);
        EXPECT_EQ(change.GetResponseCode(), c.status);
        EXPECT_EQ(accounts_->PasswordOf("facebook:alice"), c.kept);
        const std::vector<RecordedRequest> signIns = Sent("/authorize");
        // An empty old password is refused by the client itself with -22, before any sign-in.
        if (c.status == -22) {
            EXPECT_TRUE(signIns.empty());
            continue;
        }
        // One sign-in with the old password only, for the change alone.
        ASSERT_EQ(signIns.size(), 1u);
        EXPECT_EQ(FormField(signIns[0].body, "scope"), "auth_change_password");
        EXPECT_EQ(FormField(signIns[0].body, "password"), c.oldPassword);
        const std::vector<RecordedRequest> sent = Sent("/users/me/facebook:alice/change_password");
        // A refused sign-in (401) ends the change, so its path sees no request; otherwise the new
        // password goes there once.
        ASSERT_EQ(sent.size(), c.status == 0 ? 1u : 0u);
        if (c.status == 0) {
            EXPECT_EQ(FormField(sent[0].body, "password"), "fresh");
            // Both sides are true or both are false: the field is in the body when a gamespace was
            // given and missing from it otherwise.
            EXPECT_EQ(sent[0].body.find("gamespace") != std::string::npos, !c.gamespace.isNull());
        }
    }
    EXPECT_TRUE(records_->Has("ChangePassword failed : status = 401 "));
    EXPECT_TRUE(records_->Has("ChangePassword finished : status = 0 "));
    // The exclusive token never reached the cache.
    std::string token;
    // Alice wasn't signed in through Login in this test, so a token found here could only have
    // come from a password change.
    EXPECT_EQ(Accounts().GetVardoToken(0, &token), 404);
    for (const std::string& message : records_->messages) {
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        EXPECT_EQ(message.find("fresh"), std::string::npos) << message;
    }
}

TEST_F(VardoAccountsTest, AnAliasAndItsShiftedCodeFindTheAccount) {
    SignInAlice();
    NimbraRequest add = RequestOf(Params({{"accountType", 0}}));
    ASSERT_EQ(Accounts().AddAliasRequest(add), 0);
    // The answer is the service's JSON text. The alias is read from it to work out the code
    // expected from the next request.
    std::string answer;
    add.GetResponseAsString(&answer);
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(answer, parsed)) << answer;
    const std::string alias = parsed["alias"].asString();
    ASSERT_FALSE(alias.empty());

    NimbraRequest shifted = RequestOf(Params({{"accountType", 0}}));
    ASSERT_EQ(Accounts().GetShiftedAliasCodeRequest(shifted), 0);
    std::string code;
    shifted.GetResponseAsString(&code);
    // The shift moves characters three places on. In the table below xyz-9 becomes abc02: letters
    // wrap from z to a, 9 wraps to 2, and - lies three before 0 in ASCII. The response is the bare
    // code and not JSON.
    EXPECT_EQ(code, nimbra::ShiftAlphanumeric(alias, nimbra::kAliasShiftCount));
    EXPECT_NE(code, alias);
    // The code finds the account, in both forms.
    NimbraRequest find = RequestOf(Params({{"accountType", 0}, {"alias", code}}));
    ASSERT_EQ(Accounts().FindUserByAliasRequest(find), 0);
    std::string found;
    find.GetResponseAsString(&found);
    EXPECT_NE(found.find("facebook:alice"), std::string::npos) << found;
    std::string byAlias;
    // The argument form gets the alias itself, the request form above got its code. The equal
    // answers show that the request form turns the code back before it asks the service.
    ASSERT_EQ(Accounts().FindUserByAlias(0, &byAlias, alias, false, {}, nullptr), 0);
    EXPECT_EQ(byAlias, found);
    // An empty alias asks the collection itself.
    server_->ClearRequests();
    EXPECT_EQ(Accounts().FindUserByAlias(0, &byAlias, "", false, {}, nullptr), 400);
    ASSERT_EQ(Sent("/games/mygame/alias").size(), 1u);

    // The code is read strictly from an object, whatever the status.
    const struct {
        const char* body;
        int status;
        int32_t result;
        const char* code;
    } answers[] = {
        {"garbage", 200, -24, ""},
        {"[{\"alias\": \"abc\"}]", 200, -24, ""},
        {"{\"alias\": \"abc\"} // note", 200, -24, ""},
        {"", 500, -24, ""},
        {"{}", 200, 0, ""},
        {"{\"alias\": \"xyz-9\"}", 200, 0, "abc02"},
        // A refusal hands back no body to read a code from.
        {"{\"alias\": \"abc\"}", 404, -24, ""},
    };
    // The body has to be one JSON object with nothing behind it: a list, or an object followed by
    // a comment, gives -24. An object without an alias is still a success, with an empty code. The
    // 500 and the 404 fail for want of a body that can be read.
    for (const auto& c : answers) {
        SCOPED_TRACE(c.body);
        AnswerOnly("/games/mygame/alias", c.body, c.status);
        NimbraRequest request = RequestOf(Params({{"accountType", 0}}));
        // The server error's retries would only wait: its first answer counts.
        request.TransferState().maxRetries = 0;
        EXPECT_EQ(Accounts().GetShiftedAliasCodeRequest(request), c.result);
        // A start value that no row expects, so that a text left untouched doesn't pass for an
        // empty code.
        std::string text = "unset";
        request.GetResponseAsString(&text);
        EXPECT_EQ(text, c.code);
    }
}

TEST_F(VardoAccountsTest, TransferCodesMoveTheAccountOnceAndApprovalsAreRejected) {
    SignInAlice();
    NimbraRequest create = RequestOf(Params({{"accountType", 0}}));
    ASSERT_EQ(Accounts().CreateTransferCodeRequest(create), 0);
    std::string answer;
    create.GetResponseAsString(&answer);
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(answer, parsed)) << answer;
    const std::string code = parsed["transfer_code"].asString();
    ASSERT_FALSE(code.empty());
    // Kept for the comparison after the redeeming, whose new token must not take the place of this
    // one.
    std::string cached;
    ASSERT_EQ(Accounts().GetVardoToken(0, &cached), 0);

    // Redeeming takes the code alone, without an account type: it is a grant of its own at
    // /authorize.
    NimbraRequest redeem = RequestOf(Params({{"transfer_code", code}}));
    ASSERT_EQ(Accounts().TransferCodeTokenRequest(redeem), 0);
    std::string tokens;
    redeem.GetResponseAsString(&tokens);
    EXPECT_NE(tokens.find("access_token"), std::string::npos) << tokens;
    const std::vector<RecordedRequest> grants = Sent("/authorize");
    ASSERT_FALSE(grants.empty());
    // The last request is the redeeming; alice's sign-in went to the same path before it.
    EXPECT_EQ(FormField(grants.back().body, "client_id"), kAccountsClientId);
    EXPECT_EQ(FormField(grants.back().body, "grant_type"), "transfer_code");
    // Once only; and the client's own token stays what it was.
    NimbraRequest again = RequestOf(Params({{"transfer_code", code}}));
    EXPECT_EQ(Accounts().TransferCodeTokenRequest(again), 400);
    std::string after;
    ASSERT_EQ(Accounts().GetVardoToken(0, &after), 0);
    EXPECT_EQ(after, cached);

    // Without a token or an account type the code is still asked for,
    // without any token, and the service refuses it.
    server_->ClearRequests();
    NimbraRequest bare;
    EXPECT_EQ(Accounts().CreateTransferCodeRequest(bare), 401);
    // The -22 is the token step's failure for want of an account type. It is recorded and not
    // returned: the request goes out all the same, and the service's 401 is the result.
    EXPECT_TRUE(records_->Has("CreateTransferCode : status = -22 "));
    const std::vector<RecordedRequest> sent = Sent("/users/me/transfer_code");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body.find("access_token"), std::string::npos) << sent[0].body;
    NimbraRequest noCode;
    // Without a code there is nothing to redeem, so here -22 is the result itself and /authorize
    // isn't asked.
    EXPECT_EQ(Accounts().TransferCodeTokenRequest(noCode), -22);
    EXPECT_TRUE(records_->Has("TransferCodeToken failed: invalid data -22 "));
    EXPECT_EQ(Sent("/authorize").size(), 0u);

    // The "type" becomes a part of the path, and granted=False goes out without the caller giving
    // it: this request is the rejection.
    NimbraRequest reject = RequestOf(Params({{"accountType", 0}, {"type", "friend-1"}}));
    ASSERT_EQ(Accounts().SetApprovalStatusRequest(reject), 0);
    EXPECT_EQ(accounts_->Approvals(),
              (std::vector<std::string>{"/users/me/approvals/friend-1/set granted=False"}));
    EXPECT_TRUE(records_->Has("SetApprovalStatus_Reject finished : status = 0 "));
}

TEST_F(VardoAccountsTest, TheDerivedDevicePasswordIsReplacedOnceAndSurvivesALostAnswer) {
    // Plays a new start of the program on the same keychain. The cache has to be emptied, or the
    // password would come from memory and not from what was stored. The routes stay as they are,
    // so the caller puts them in order first. The wait for the old client ends after 3000 x 10 ms,
    // 30 s.
    auto restart = [&] {
        Nimbra::Shutdown();
        client_.reset();
        // A worker still waiting on the lost answer holds the old client.
        for (int i = 0; i < 3000 && Nimbra::GetInstance().lock(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        HalvorinID::ResetCache();
        client_ = Nimbra::CreateInstance(kAccountsClientId);
        ASSERT_TRUE(client_);
        client_->RefreshDeviceRecords();
        client_->StartThread();
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    };
    // Polls for up to 2000 x 10 ms, 20 s, because the password change can still be under way when
    // Authorize returns. The condition is asked once more at the end to give the result.
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    // A device of an earlier build: its id in the old place, so that its
    // password is derived from it.
    Nimbra::Shutdown();
    // The client of SetUp has run with an identity of its own. Client, cache and keychain are
    // cleared before the old id is stored, so that the restart has this id alone to go by.
    client_.reset();
    HalvorinID::ResetCache();
    platform::ResetKeychain();
    const uint8_t id[16] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    KeychainStore::GetInstance().SetDefault(HalvorinID::kOldDefaultsKey,
                                            HalvorinID::FormatPropertyListData(id, 16));
    restart();
    const std::string derived = HalvorinID::RetrieveDeviceKQUID().password;
    // The rest depends on this: a password derived from the id is replaced after a sign-in, a
    // random one is kept.
    ASSERT_TRUE(HalvorinID::IsDerivedPassword(derived)) << derived;
    std::string credential;
    ASSERT_EQ(client_->GetCredentialDetails(20, 2, &credential), 0);
    const std::string changePath = "/users/me/" + credential + "/change_password";

    // The change's answer is lost: the client never learns that it worked
    // (here, the service did not make it).
    Route lost;
    // Takes the place of the fake's own answer for this path. The 400 leaves the client without a
    // confirmed change and the fake's account with its old password.
    lost.method = "POST";
    lost.path = changePath;
    lost.status = 400;
    server_->AddRoute(lost);
    ASSERT_EQ(Accounts().Authorize("storage", 20, false, {}, nullptr), 0);
    ASSERT_TRUE(waitFor([&] { return !Sent(changePath).empty(); }));
    const std::string pending = HalvorinID::PendingPassword();
    // The new password is stored as pending and is the same one that was sent, so a later start
    // can still try it in case the service did take it.
    ASSERT_EQ(pending.size(), 16u);
    EXPECT_EQ(FormField(Sent(changePath)[0].body, "password"), pending);
    EXPECT_EQ(accounts_->PasswordOf(credential), derived);

    // Restarted while the service kept the old one: the pending password is
    // refused and dropped, the derived one signs in and is changed again.
    server_->ClearRoutes();
    ServeLocator();
    accounts_->Install();
    server_->ClearRequests();
    restart();
    ASSERT_EQ(Accounts().Authorize("storage", 20, false, {}, nullptr), 0);
    ASSERT_TRUE(waitFor([&] { return HalvorinID::PendingPassword().empty(); }));
    const std::string changed = accounts_->PasswordOf(credential);
    // A refused pending password isn't sent a second time as the new one: the change makes
    // another, again of 16 characters.
    EXPECT_NE(changed, derived);
    EXPECT_NE(changed, pending);
    EXPECT_EQ(changed.size(), 16u);
    // With the cache emptied the next read has to come from the store, which shows that the new
    // password was kept and not just remembered.
    HalvorinID::ResetCache();
    EXPECT_EQ(HalvorinID::RetrieveDeviceKQUID().password, changed);
    const std::vector<RecordedRequest> signIns = Sent("/authorize");
    ASSERT_GE(signIns.size(), 2u);
    // The pending password is tried first, since the service may already have taken it; after its
    // refusal the derived one follows.
    EXPECT_EQ(FormField(signIns[0].body, "password"), pending);
    EXPECT_EQ(FormField(signIns[1].body, "password"), derived);

    // A change the service made but whose answer was lost: the pending
    // password is accepted at the next start and becomes the kept one.
    ASSERT_TRUE(HalvorinID::SavePendingPassword("Pending1234abcde"));
    accounts_->AddUser(credential, "Pending1234abcde");
    server_->ClearRequests();
    restart();
    ASSERT_EQ(Accounts().Authorize("social", 20, false, {}, nullptr), 0);
    // No waiting here: the pending password becomes the kept one within the sign-in, before
    // Authorize returns.
    EXPECT_TRUE(HalvorinID::PendingPassword().empty());
    HalvorinID::ResetCache();
    EXPECT_EQ(HalvorinID::RetrieveDeviceKQUID().password, "Pending1234abcde");
    // A random password is never changed again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A request that isn't sent can't be waited for, so a change was given 200 ms to show up. The
    // requests were cleared before the restart, and what the path saw earlier doesn't count.
    EXPECT_TRUE(Sent(changePath).empty());
    for (const std::string& message : records_->messages) {
        EXPECT_EQ(message.find(derived), std::string::npos) << message;
        EXPECT_EQ(message.find(pending), std::string::npos) << message;
    }
}

// The interface table's rows: "{*}" stands for one value, up to the next
// "&" (or the end).
bool MatchesRow(const std::string& expected, const std::string& actual) {
    // Both texts are walked together. For a={*}&b=1 against a=xy&b=1, "a=" matches by character,
    // {*} passes over xy and stops at the &, and &b=1 matches the rest. An empty value is accepted
    // for {*} too.
    size_t e = 0;
    size_t a = 0;
    while (e < expected.size()) {
        // compare shortens its range at the end of the text, so fewer than three remaining
        // characters are simply no match.
        if (expected.compare(e, 3, "{*}") == 0) {
            e += 3;
            while (a < actual.size() && actual[a] != '&')
                ++a;
            continue;
        }
        if (a >= actual.size() || expected[e] != actual[a])
            return false;
        ++e;
        ++a;
    }
    // Parameters left over are a mismatch: a=1 doesn't match a=1&b=2.
    return a == actual.size();
}

// "<digits>u" texts as unsigned numbers, everywhere in the value.
Json::Value WithUnsigned(const Json::Value& value) {
    // "640u" becomes the unsigned 640. The first character that isn't a digit has to be the final
    // u, so "12au", "640" and a single "u" stay texts. JSON has no notation for an unsigned
    // number, and the client tells 640u from a signed 640.
    if (value.isString()) {
        const std::string text = value.asString();
        if (text.size() > 1 && text.back() == 'u' &&
            text.find_first_not_of("0123456789") == text.size() - 1)
            return Json::Value(Json::UInt(std::strtoul(text.c_str(), nullptr, 10)));
        return value;
    }
    Json::Value out = value;
    if (value.isObject()) {
        for (const std::string& key : value.getMemberNames())
            out[key] = WithUnsigned(value[key]);
    }
    return out;
}

TEST_F(VardoAccountsTest, EveryRowOfTheInterfaceTableReachesTheServiceAsWritten) {
    // Gathers which operation came in which form, so that a row taken out of the table fails at
    // the end and doesn't go unnoticed.
    std::set<std::pair<int32_t, std::string>> forms;
    // The eight fields are the operation's number, the form (R for a request, A for arguments),
    // the inputs as JSON, the scope, the method, the path, the parameters and the status. The rows
    // run in the table's order against one client and one fake, so a row meets what the earlier
    // ones left behind.
    for (const InterfaceTableRow& row : ReadInterfaceTable("accounts", 8)) {
        // "-" is an empty field in this table.
        std::vector<std::string> fields = row.fields;
        for (std::string& field : fields) {
            if (field == "-")
                field.clear();
        }
        SCOPED_TRACE("interfaces.txt:" + std::to_string(row.line));
        const int32_t type = std::atoi(fields[0].c_str());
        const std::string form = fields[1];
        forms.insert({type, form});
        Json::Value inputs;
        ASSERT_TRUE(Json::Reader().parse(fields[2], inputs)) << fields[2];
        inputs = WithUnsigned(inputs);
        // The scope is the operation's own column.
        const OperationColumns* columns = Accounts().Columns(type);
        // The scope is compared for requests; an argument row, or an operation without columns,
        // needs an empty field here.
        EXPECT_EQ(form == "R" && columns != nullptr ? std::string(columns->scope) : "", fields[3]);

        server_->ClearRequests();
        // Starts at 1, so that a run which sets no status doesn't pass for a success.
        int32_t status = 1;
        if (form == "R") {
            NimbraRequest request = RequestOf(inputs);
            request.SetRequestType(type);
            // Operation 2502 has entry points of its own and goes neither through RunRequest nor,
            // in the other form, through RunQueued.
            if (type == 2502)
                status = Accounts().AuthorizeRequest(request);
            else
                ASSERT_TRUE(Accounts().RunRequest(request, &status));
            EXPECT_EQ(request.GetResponseCode(), status);
        } else {
            ASSERT_EQ(form, "A");
            std::string answer;
            void* bytes = nullptr;
            int32_t size = 0;
            std::vector<ServiceMessage> list;
            NimbraAsyncRequest call(type, {}, nullptr);
            call.params = inputs;
            // output1 takes pointers to different types, so what is behind it has to fit the
            // operation: a list of messages for 2505 to 2507, a buffer with its size for 2517, a
            // text for the rest. An operation added to the table needs its place here.
            if (type >= 2505 && type <= 2507) {
                call.output1 = &list;
            } else if (type == 2517) {
                call.output1 = &bytes;
                call.output2 = &size;
            } else {
                call.output1 = &answer;
            }
            if (type == 2502)
                status = Accounts().Authorize(inputs["serviceName"].asString(),
                                              inputs["accountType"].asInt(), false, {}, nullptr);
            else
                ASSERT_TRUE(Accounts().RunQueued(call, &status));
            // The buffer of 2517 passes to the caller, who releases it with free. For the other
            // operations the pointer is still null, which free ignores.
            std::free(bytes);
        }
        EXPECT_EQ(status, std::atoi(fields[7].c_str()));
        const std::vector<RecordedRequest> sent = server_->Requests();
        // An empty method says that the call ends in the client, so not even a sign-in may have
        // been sent.
        if (fields[4].empty()) {
            EXPECT_TRUE(sent.empty()) << sent.size() << " sent";
            continue;
        }
        ASSERT_FALSE(sent.empty());
        // The operation's own request is the last one; a sign-in for its token can come before it.
        const RecordedRequest& last = sent.back();
        EXPECT_EQ(last.method, fields[4]);
        // Without a ? find gives npos, and substr keeps the whole target.
        EXPECT_EQ(last.target.substr(0, last.target.find('?')), fields[5]);
        // A GET carries its parameters in the query and the other methods in the body; the table
        // writes both in the same form.
        const std::string params = last.method == "GET" ? last.query : last.body;
        EXPECT_TRUE(MatchesRow(fields[6], params)) << params;
    }
    // Every operation of the accounts interface has its rows, in each form
    // it offers.
    for (const auto& [type, form] : std::vector<std::pair<int32_t, std::string>>{
             {2501, "R"}, {2501, "A"}, {2502, "R"}, {2502, "A"}, {2503, "R"}, {2504, "A"},
             {2505, "A"}, {2506, "A"}, {2507, "A"}, {2508, "R"}, {2508, "A"}, {2509, "R"},
             {2509, "A"}, {2511, "R"}, {2511, "A"}, {2512, "R"}, {2512, "A"}, {2513, "R"},
             {2513, "A"}, {2514, "R"}, {2515, "R"}, {2515, "A"}, {2516, "R"}, {2516, "A"},
             {2517, "R"}, {2517, "A"}, {2519, "R"}, {2519, "A"}, {2520, "R"}, {2520, "A"},
             {2521, "R"}, {2522, "R"}, {2522, "A"}, {2523, "R"}, {2525, "R"}, {2526, "R"},
             {2527, "R"}})
        EXPECT_EQ(forms.count({type, form}), 1u) << type << " " << form;
}

}  // namespace
