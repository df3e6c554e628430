// The service locator against the loopback fake: configuration answers,
// cached lookups, "/locate" requests and the server time.
#include "Nimbra/ServiceManagers/Silvek.h"

#include <gtest/gtest.h>
#include <kqwebtools/result.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "fake_server_suite.h"

namespace {

using fake_services::FakeHttpsServer;
using fake_services::Route;

class SilvekTest : public FakeServerSuite<SilvekTest> {
protected:
    static void SetUpTestSuite() { StartFake("nimbra_silvek_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        ASSERT_EQ(RetryPolicy::GetInstance()->Load(R"({"retries": {}})"), 0);
        server_->ClearRoutes();
        server_->ClearRequests();
        host_ = "127.0.0.1:" + std::to_string(server_->Port());
        silvek_ =
            std::make_unique<Silvek>("1234:game id", host_, [](int32_t type, std::string* out) {
                if (type != 20)
                    return -19;
                *out = "iphone:abc";
                return 0;
            });
        driving_ = true;
        driver_ = std::thread([this] {
            while (driving_) {
                silvek_->Update();
                kqwebtools::Sleep(1);
            }
        });
    }
    void TearDown() override {
        driving_ = false;
        driver_.join();
        silvek_.reset();
    }
    void Answer(const char* path, const std::string& body, int status = 200,
                fake_services::HeaderList headers = {}) {
        Route route;
        route.method = "GET";
        route.path = path;
        route.status = status;
        route.body = body;
        route.headers = std::move(headers);
        server_->AddRoute(route);
    }
    std::string Config(const std::string& extra) {
        return "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"status\": \"optional\"" + extra +
               "}";
    }

    std::string host_;
    std::unique_ptr<Silvek> silvek_;
    std::atomic<bool> driving_{false};
    std::thread driver_;
};

TEST_F(SilvekTest, ConfigurationFeedsTheCacheAndTheBaseUrl) {
    std::string out = "untouched";
    EXPECT_EQ(silvek_->GetServiceUrl("storage", &out), -4);
    EXPECT_EQ(silvek_->GetServiceUrl("", &out), -3);
    EXPECT_EQ(silvek_->GetStatus(), "Info Unavailable");
    EXPECT_TRUE(server_->Requests().empty());

    Answer("/config/1234:game id", Config(", \"storage\": \"store.example\", \"odd\": 5"));
    std::string url;
    ASSERT_EQ(silvek_->GetLocatorConfig(&url), 0);
    EXPECT_EQ(url, server_->BaseUrl() + "/loc");
    ASSERT_EQ(server_->Requests().size(), 1u);
    // The client id is percent-encoded in the path.
    EXPECT_EQ(server_->Requests()[0].target, "/config/1234%3Agame%20id");
    EXPECT_EQ(silvek_->GetStatus(), "optional");

    EXPECT_EQ(silvek_->GetServiceUrl("storage", &out), 0);
    EXPECT_EQ(out, "store.example");
    EXPECT_EQ(silvek_->GetServiceUrl("silvek", &out), 0);
    EXPECT_EQ(out, server_->BaseUrl() + "/loc");
    EXPECT_EQ(silvek_->GetCachedServiceUrl("odd", &out), -34);
    EXPECT_EQ(silvek_->GetServiceUrl("odd", &out), -34);
    EXPECT_EQ(silvek_->GetCachedServiceUrl("absent", &out), -3);
    EXPECT_EQ(server_->Requests().size(), 1u);

    // Not JSON: nothing changes.
    server_->ClearRoutes();
    Answer("/config/1234:game id", "garbage{");
    EXPECT_EQ(silvek_->GetLocatorConfig(&url), -34);
    EXPECT_EQ(silvek_->GetCachedServiceUrl("storage", &out), 0);
    EXPECT_EQ(silvek_->GetHost(), server_->BaseUrl() + "/loc");
    // Nested past the reader's depth behind a comment that a carriage return
    // ends (the parser overflowed the client thread's stack): refused, and
    // the log names the request.
    server_->ClearRoutes();
    Answer("/config/1234:game id", "//\r" + std::string(5000, '[') + std::string(5000, ']'));
    NimbraLog::SetLevel(2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(silvek_->GetLocatorConfig(&url), -34);
    const std::string logged = testing::internal::GetCapturedStdout();
    NimbraLog::SetLevel(0);
    EXPECT_NE(logged.find("the configuration answer of https://" + host_ +
                          "/config/1234%3Agame%20id is no readable JSON (10003 bytes)"),
              std::string::npos)
        << logged;
    EXPECT_EQ(silvek_->GetCachedServiceUrl("storage", &out), 0);

    // A non-string "silvek" empties the base URL but replaces the cache; no
    // "status" keeps the previous text.
    server_->ClearRoutes();
    Answer("/config/1234:game id", "{\"silvek\": 7, \"auth\": \"a.example\"}");
    EXPECT_EQ(silvek_->GetLocatorConfig(&url), -34);
    EXPECT_EQ(silvek_->GetHost(), "");
    EXPECT_EQ(silvek_->GetCachedServiceUrl("storage", &out), -3);
    EXPECT_EQ(silvek_->GetCachedServiceUrl("auth", &out), 0);
    EXPECT_EQ(silvek_->GetStatus(), "optional");
    EXPECT_EQ(silvek_->GetServiceUrl("storage", &out), -4);
}

TEST_F(SilvekTest, DataCentreNameIsEncodedAndItsAnswerReplacesTheCache) {
    Answer("/config/1234:game id", Config(", \"storage\": \"store.example\""));
    std::string url;
    ASSERT_EQ(silvek_->GetLocatorConfig(&url), 0);
    Answer("/config/1234:game id/datacenters/eu/../x/urls", Config(", \"auth\": \"eu.example\""));
    ASSERT_EQ(silvek_->GetDatacenterConfig("eu/../x", &url), 0);
    EXPECT_EQ(server_->Requests().back().target,
              "/config/1234%3Agame%20id/datacenters/eu%2F..%2Fx/urls");
    std::string out;
    EXPECT_EQ(silvek_->GetCachedServiceUrl("storage", &out), -3);
    EXPECT_EQ(silvek_->GetCachedServiceUrl("auth", &out), 0);
    EXPECT_EQ(out, "eu.example");
}

TEST_F(SilvekTest, LocatesServicesAtTheBaseUrl) {
    Answer("/config/1234:game id", Config(""));
    std::string url;
    ASSERT_EQ(silvek_->GetLocatorConfig(&url), 0);
    Answer("/loc/locate", "located.example");
    const struct {
        const char* name;
        int32_t type;
    } names[] = {{"matchmaker", 3013}, {"lobby", 3013}, {"auth", 3006}, {"somethingelse", 0}};
    for (const auto& n : names) {
        EXPECT_EQ(Silvek::GetServiceRequestType(n.name), n.type) << n.name;
    }
    server_->ClearRequests();
    std::string host;
    ASSERT_EQ(silvek_->GetServiceUrl("somethingelse", &host), 0);
    EXPECT_EQ(host, "located.example");
    ASSERT_EQ(server_->Requests().size(), 1u);
    EXPECT_EQ(server_->Requests()[0].query, "service=somethingelse");

    NimbraLog::SetLevel(5);
    testing::internal::CaptureStdout();
    ASSERT_EQ(silvek_->GetServiceUrl("alert", &host), 0);
    const std::string log = testing::internal::GetCapturedStdout();
    NimbraLog::SetLevel(0);
    EXPECT_NE(log.find("[NIMBRA_FATAL] Mabrel needs a credential to be discovered"),
              std::string::npos);

    ASSERT_EQ(silvek_->GetServiceUrlForCredential(20, "transaction", &host), 0);
    EXPECT_EQ(server_->Requests().back().query,
              "service=transaction&client_id=1234%3Agame%20id&credential=iphone%3Aabc");
    EXPECT_EQ(silvek_->GetServiceUrlForCredential(4, "transaction", &host), -4);
    EXPECT_FALSE(silvek_->NeedsRelocation());
}

TEST_F(SilvekTest, ServerTimeReadsTheDateHeaderInUtc) {
    int64_t seconds = 5;
    EXPECT_EQ(silvek_->GetServerTime(&seconds), -4);
    EXPECT_EQ(seconds, 5);
    Answer("/config/1234:game id", Config(""));
    std::string url;
    ASSERT_EQ(silvek_->GetLocatorConfig(&url), 0);
    // The fake stamps its own Date on every answer; this route names one.
    Answer("/loc/locate", "auth.example", 200, {{"Date", "Mon, 05 Jan 2015 10:00:00 GMT"}});
    ASSERT_EQ(silvek_->GetServerTime(&seconds), 0);
    EXPECT_EQ(seconds, int64_t{1420452000});
    EXPECT_EQ(server_->Requests().back().query, "service=auth");
    server_->ClearRoutes();
    Answer("/loc/locate", "no", 500);
    EXPECT_EQ(silvek_->GetServerTime(&seconds), 500);
    EXPECT_EQ(seconds, -1);
}

}  // namespace
