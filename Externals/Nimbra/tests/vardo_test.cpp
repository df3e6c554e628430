// The accounts manager against the loopback fake: the token cache and its
// scope ages on an injected wall clock, the authorize answers right and
// wrong, and every REST call as the recording fake saw it.
#include "Nimbra/ServiceManagers/Vardo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "Nimbra/NimbraClock.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "fake_server_suite.h"

namespace {

using fake_services::Route;

constexpr int64_t kStart = 1700000000;

class VardoTest : public FakeServerSuite<VardoTest> {
protected:
    static void SetUpTestSuite() { StartFake("nimbra_vardo_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        ASSERT_EQ(RetryPolicy::GetInstance()->Load(R"({"retries": {}})"), 0);
        server_->ClearRoutes();
        server_->ClearRequests();
        now_ = kStart;
        nimbra::SetWallClockForTesting([this] { return now_.load() * 1000000; });
        vardo_ =
            std::make_unique<Vardo>("127.0.0.1:" + std::to_string(server_->Port()), "1234:game");
        device_.deviceId = "hw-id";
        driving_ = true;
        driver_ = std::thread([this] {
            while (driving_) {
                vardo_->Update();
                kqwebtools::Sleep(1);
            }
        });
    }
    void TearDown() override {
        driving_ = false;
        driver_.join();
        vardo_.reset();
        nimbra::SetWallClockForTesting({});
    }
    void Answer(const char* method, const std::string& path, const std::string& body,
                int status = 200) {
        Route route;
        route.method = method;
        route.path = path;
        route.status = status;
        route.body = body;
        server_->AddRoute(route);
    }
    // The grant of the named scopes (or, with scope null, of every one asked).
    void Grant(const char* scope, const char* extra = "") {
        std::string body = R"({"access_token": "tok", "token_type": "bearer")";
        if (scope != nullptr)
            body += std::string(R"(, "scope": ")") + scope + "\"";
        Answer("POST", "/authorize", body + extra + "}");
    }
    int32_t Authorize(const std::string& scopes, const NimbraRequest* request = nullptr) {
        return vardo_->Authorize("user", "pw", 20, scopes, device_, "", 20, request);
    }
    size_t Sent() const { return server_->Requests().size(); }
    std::string LastBody() const { return server_->Requests().back().body; }

    std::atomic<int64_t> now_{kStart};
    NimbraDeviceInfo device_;
    std::unique_ptr<Vardo> vardo_;
    std::atomic<bool> driving_{false};
    std::thread driver_;
};

TEST_F(VardoTest, CachedScopesAnswerWithoutARequestAndANewScopeAsksForTheUnion) {
    Grant(nullptr, R"(, "refresh_token": "ref")");
    ASSERT_EQ(Authorize("social storage"), 0);
    ASSERT_EQ(Sent(), 1u);
    EXPECT_EQ(LastBody(),
              "client_id=1234%3Agame&username=iphone%3Auser&password=pw&grant_type=password"
              "&scope=social%20storage&device_id=hw-id");
    std::string token;
    EXPECT_EQ(vardo_->GetAccessToken(20, &token), 0);
    EXPECT_EQ(token, "tok");
    EXPECT_EQ(vardo_->GetRefreshToken(20, &token), 0);
    EXPECT_EQ(token, "ref");

    now_ += 7199;
    EXPECT_EQ(Authorize("storage"), 0);
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Authorize("alert"), 0);
    ASSERT_EQ(Sent(), 2u);
    EXPECT_NE(LastBody().find("&scope=alert%20social%20storage&"), std::string::npos);

    // The first two were granted again at the second request.
    now_ += 7200;
    EXPECT_EQ(vardo_->GetAccessToken(20, &token), 404);
    EXPECT_EQ(token, "");
}

TEST_F(VardoTest, ScopeTextsSplitAtSingleBlanksAndTheEmptyScopeCounts) {
    const struct {
        const char* scopes;
        const char* sent;  // the scope parameter, nullptr when left out
    } cases[] = {
        {"", nullptr},
        {"a  b", "%20a%20b"},
        {"b a b", "a%20b"},
    };
    for (const auto& c : cases) {
        vardo_->RemoveToken(20);
        Grant(nullptr);
        ASSERT_EQ(Authorize(c.scopes), 0) << c.scopes;
        const std::string body = LastBody();
        if (c.sent == nullptr) {
            EXPECT_EQ(body.find("scope="), std::string::npos) << body;
        } else {
            EXPECT_NE(body.find(std::string("&scope=") + c.sent + "&"), std::string::npos) << body;
        }
    }
}

TEST_F(VardoTest, ScopesAgeOutAndRefusalsAreRememberedForFiveMinutes) {
    Grant("auth_credential other");
    ASSERT_EQ(Authorize("auth_credential other refused"), 0);
    VardoToken record;
    ASSERT_TRUE(vardo_->CopyToken(20, &record));
    EXPECT_EQ(record.refusedScopes.count("refused"), 1u);
    EXPECT_EQ(record.grantedScopes.size(), 2u);
    EXPECT_EQ(record.refreshToken, "");
    std::string token;
    EXPECT_EQ(vardo_->GetRefreshToken(20, &token), 404);

    // Only refused scopes: 403 without a request.
    EXPECT_EQ(Authorize("refused"), 403);
    EXPECT_EQ(Sent(), 1u);
    // Refused and granted: the granted one answers.
    EXPECT_EQ(Authorize("other refused"), 0);
    EXPECT_EQ(Sent(), 1u);

    now_ += 300;
    ASSERT_TRUE(vardo_->CopyToken(20, &record));
    EXPECT_EQ(Authorize("other"), 0);
    ASSERT_TRUE(vardo_->CopyToken(20, &record));
    EXPECT_EQ(record.refusedScopes.size(), 0u);
    EXPECT_EQ(record.scopesToRenew.count("refused"), 1u);

    now_ += 420;  // 720 s after the grant
    ASSERT_TRUE(vardo_->CopyToken(20, &record));
    Grant(nullptr);
    EXPECT_EQ(Authorize("other"), 0);
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Authorize("auth_credential"), 0);
    ASSERT_EQ(Sent(), 2u);
    EXPECT_NE(LastBody().find("&scope=auth_credential%20other%20refused&"), std::string::npos);
}

TEST_F(VardoTest, WrongAuthorizeAnswersLeaveNoToken) {
    const struct {
        const char* what;
        std::function<void(Route&)> shape;
        int32_t status;
    } cases[] = {
        {"garbage", [](Route& r) { r.body = "<html>oops"; }, -34},
        {"array", [](Route& r) { r.body = "[1, 2]"; }, -34},
        {"no token type", [](Route& r) { r.body = R"({"access_token": "x"})"; }, -34},
        {"number token", [](Route& r) { r.body = R"({"access_token": 5, "token_type": "b"})"; },
         -34},
        {"server error", [](Route& r) { r.status = 500; }, 500},
        {"cut",
         [](Route& r) {
             r.body = R"({"access_token": "tok", "token_type": "bearer"})";
             r.cutAfter = 10;
         },
         0 /* any failure */},
    };
    for (const auto& c : cases) {
        vardo_->RemoveToken(20);
        server_->ClearRoutes();
        Route route;
        route.method = "POST";
        route.path = "/authorize";
        c.shape(route);
        server_->AddRoute(route);
        const int32_t status = Authorize("auth");
        if (c.status != 0)
            EXPECT_EQ(status, c.status) << c.what;
        else
            EXPECT_NE(status, 0) << c.what;
        std::string token = "untouched";
        EXPECT_EQ(vardo_->GetAccessToken(20, &token), 404) << c.what;
        EXPECT_NE(token, "tok") << c.what;
    }
    // A failed exchange leaves no record, so the next call asks again.
    VardoToken record;
    EXPECT_FALSE(vardo_->CopyToken(20, &record));
    server_->ClearRoutes();
    Grant(nullptr);
    const size_t before = Sent();
    EXPECT_EQ(Authorize("auth"), 0);
    EXPECT_EQ(Sent(), before + 1);
}

TEST_F(VardoTest, StalledAuthorizeTimesOut) {
    Route route;
    route.method = "POST";
    route.path = "/authorize";
    route.stallMs = 3000;
    server_->AddRoute(route);
    NimbraRequest request;
    request.TransferState().timeout = 0.5;
    const int32_t status = Authorize("auth", &request);
    EXPECT_NE(status, 0);
    std::string token;
    EXPECT_EQ(vardo_->GetAccessToken(20, &token), 404);
}

TEST_F(VardoTest, DeviceParametersPassThroughAndTheGlobalIdReplacesTheDeviceId) {
    Grant(nullptr);
    NimbraRequest request;
    request["device_model"] = "Phone 1";
    request["device_"] = "bare";
    request["device_count"] = 3;
    request["my_device_x"] = "no";
    request["devicex"] = "no";
    device_.globalDeviceId = "gdid";
    ASSERT_EQ(vardo_->Authorize("user", "pw", 20, "auth", device_, "friend", 4, &request), 0);
    const std::string body = LastBody();
    EXPECT_NE(body.find("&device_id=gdid&for_username=friend&for_credential_type="),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("&device_=bare"), std::string::npos) << body;
    EXPECT_NE(body.find("&device_model=Phone%201"), std::string::npos) << body;
    EXPECT_EQ(body.find("device_count"), std::string::npos) << body;
    EXPECT_EQ(body.find("my_device_x"), std::string::npos) << body;
    EXPECT_EQ(body.find("devicex"), std::string::npos) << body;
}

// The record is kept for the credentials it was granted to: another
// user's or another password's authorization asks the server, and replaces
// the record only once granted.
TEST_F(VardoTest, ARecordAnswersOnlyTheCredentialsItWasGrantedTo) {
    Grant(nullptr);
    ASSERT_EQ(Authorize("auth"), 0);
    ASSERT_EQ(Sent(), 1u);
    server_->ClearRoutes();
    Answer("POST", "/authorize", R"({"error": "invalid_grant"})", 401);
    for (const auto& [user, password] : {std::pair{"other", "pw"}, std::pair{"user", "wrong"}}) {
        SCOPED_TRACE(std::string(user) + "/" + password);
        const size_t before = Sent();
        EXPECT_NE(vardo_->Authorize(user, password, 20, "auth", device_, "", 20), 0);
        EXPECT_EQ(Sent(), before + 1);
        VardoToken record;
        ASSERT_TRUE(vardo_->CopyToken(20, &record));
        EXPECT_EQ(record.userName, "user") << "a refusal replaces nothing";
        EXPECT_EQ(record.accessToken, "tok");
    }
    server_->ClearRoutes();
    Answer("POST", "/authorize", R"({"access_token": "other-tok", "token_type": "bearer"})");
    ASSERT_EQ(vardo_->Authorize("other", "pw2", 20, "auth", device_, "", 20), 0);
    std::string token;
    ASSERT_EQ(vardo_->GetAccessToken(20, &token), 0);
    EXPECT_EQ(token, "other-tok");
}

// A sign-out while the first authorization is on the wire stays one.
TEST_F(VardoTest, ASignOutDuringTheFirstAuthorizationStaysASignOut) {
    Route route;
    route.method = "POST";
    route.path = "/authorize";
    route.body = R"({"access_token": "tok", "token_type": "bearer"})";
    route.stallMs = 400;
    server_->AddRoute(route);
    std::atomic<int32_t> status{-1};
    std::thread authorizing([&] { status = Authorize("auth"); });
    while (Sent() == 0)
        kqwebtools::Sleep(1);
    vardo_->RemoveToken(20);
    authorizing.join();
    EXPECT_EQ(status.load(), 0);
    std::string token;
    EXPECT_EQ(vardo_->GetAccessToken(20, &token), 404);
}

TEST_F(VardoTest, TokensAreRemovedOnlyForMatchingCredentials) {
    Grant(nullptr);
    ASSERT_EQ(Authorize("auth"), 0);
    vardo_->RemoveTokenIfCredentialsMatch(20, "user", "other");
    std::string token;
    EXPECT_EQ(vardo_->GetAccessToken(20, &token), 0);
    vardo_->RemoveTokenIfCredentialsMatch(20, "user", "pw");
    EXPECT_EQ(vardo_->GetAccessToken(20, &token), 404);
}

// Each REST call as the fake saw it: method, path and query as sent, body.
TEST_F(VardoTest, EveryCallSendsItsMethodPathAndParameters) {
    NimbraDeviceInfo device;
    device.model = "M 1";
    device.language = "en";
    device.width = 640;
    device.height = 0;
    NimbraRequest noConflicts;
    noConflicts["resolve_conflicts"] = false;
    void* data = nullptr;
    int32_t size = 0;
    std::string text;
    const struct {
        const char* name;
        std::function<int32_t()> call;
        const char* method;
        const char* path;  // as routed (decoded)
        const char* query;
        const char* body;
    } rows[] = {
        {"credential list",
         [&] { return vardo_->GetCredentialListForAccount("t k", &data, &size); }, "GET",
         "/users/me", "access_token=t%20k", ""},
        {"authenticate", [&] { return vardo_->SendAuthentificate(0, "a b", "pw"); }, "GET",
         "/facebook:a b/authenticate", "password=pw&client_id=1234%3Agame", ""},
        {"device info", [&] { return vardo_->SetDeviceInfo("t", device); }, "POST",
         "/devices/mydevice", "", "access_token=t&model=M%201&language=en"},
        {"create account", [&] { return vardo_->CreateAccount(20, "", "pw", "", "fr"); }, "POST",
         "/iphone", "", "password=pw&language=fr"},
        {"retrieve password", [&] { return vardo_->RetrievePassword(20, "u"); }, "POST",
         "/iphone:u/password", "", ""},
        {"add credential",
         [&] { return vardo_->AddCredential("t", 0, "u", "p", "", &noConflicts); }, "POST",
         "/users/me/credentials", "",
         "credential=facebook%3Au&password=p&access_token=t&resolve_conflicts=false"},
        {"remove credential", [&] { return vardo_->RemoveCredential("t", 0, "u"); }, "POST",
         "/users/me/credentials/facebook:u/unlink", "", "access_token=t"},
        {"add permission", [&] { return vardo_->AddPermission("t", 0, "u", "s"); }, "POST",
         "/me/permissions", "", "username=u&access_token=t&credential_type=facebook&scope=s"},
        {"encrypt token", [&] { return vardo_->EncryptToken("t", "n", &data, &size); }, "POST",
         "/encrypt_token", "", "access_token=t&nonce=n"},
        {"refresh", [&] { return vardo_->RefreshAccessToken(&text, "refresh_token", "r", ""); },
         "POST", "/authorize", "", "grant_type=refresh_token&refresh_token=r"},
        {"add alias", [&] { return vardo_->AddAlias(&text, "t"); }, "POST", "/games/mygame/alias",
         "", "access_token=t"},
        {"find alias", [&] { return vardo_->FindUserByAlias(&text, "t", "x/y"); }, "GET",
         "/games/mygame/alias/x/y", "access_token=t", ""},
        {"approval", [&] { return vardo_->SetApprovalStatus("t", "7"); }, "GET",
         "/users/me/approvals/7/set", "access_token=t&granted=False", ""},
        {"change password", [&] { return vardo_->ChangePassword("t", 20, "u", "new", "gs"); },
         "POST", "/users/me/iphone:u/change_password", "",
         "access_token=t&password=new&gamespace=gs"},
        {"transfer code", [&] { return vardo_->CreateTransferCode(&text, "t"); }, "POST",
         "/users/me/transfer_code", "", "access_token=t"},
        {"transfer token", [&] { return vardo_->TransferCodeToken(&text, "cid", "c"); }, "POST",
         "/authorize", "", "grant_type=transfer_code&scope=auth&client_id=cid&transfer_code=c"},
        {"exclusive",
         [&] { return vardo_->AuthorizeExclusive(&text, "u", "p", 20, "a  b", device_, "", 20); },
         "POST", "/authorize", "",
         "client_id=1234%3Agame&username=iphone%3Au&password=p&grant_type=password"
         "&scope=a%20%20b&device_id=hw-id"},
    };
    for (const auto& row : rows) {
        server_->ClearRoutes();
        server_->ClearRequests();
        Answer(row.method, row.path, "answer");
        EXPECT_EQ(row.call(), 0) << row.name;
        ASSERT_EQ(server_->Requests().size(), 1u) << row.name;
        const auto seen = server_->Requests()[0];
        EXPECT_EQ(seen.method, row.method) << row.name;
        EXPECT_EQ(seen.path, row.path) << row.name;
        EXPECT_EQ(seen.query, row.query) << row.name;
        EXPECT_EQ(seen.body, row.body) << row.name;
        std::free(data);
        data = nullptr;
    }
    EXPECT_EQ(text, "answer");
    // The colon of a whole credential is encoded; a user name with a slash
    // stays one path piece.
    server_->ClearRequests();
    vardo_->RemoveCredential("t", 0, "a/b");
    EXPECT_EQ(server_->Requests().back().target, "/users/me/credentials/facebook%3Aa%2Fb/unlink");

    // A missing piece before a literal sends nothing.
    server_->ClearRequests();
    EXPECT_EQ(vardo_->SetApprovalStatus("t", ""), -22);
    EXPECT_EQ(vardo_->SendAuthentificate(0, "", "pw"), -22);
    EXPECT_EQ(vardo_->RetrievePassword(99, "u"), -22);
    EXPECT_EQ(vardo_->RemoveCredential("t", 0, ""), -22);
    EXPECT_EQ(vardo_->ChangePassword("t", 0, "", "n", "g"), -22);
    EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
