// The assets service against the loopback fake over HTTPS with the project
// CA: the locator found through the online client's cache, the asset host it
// answers, icons and their hashes, and the faults of each step.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "fake_server_suite.h"
#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "service/assets/crm/iap_assets_crm_service.h"
#include "support/capture.h"

namespace {

using iap::AssetsCRMService;

constexpr const char* kAssetsClientId = "1875:55555:1.0.0:ios:appstore";

// One fake server serves the whole suite, while each test gets a fresh sandbox, client, store and
// service. Tests register answers, then let Run drive a request to its result event.
class StoreAssetsService : public FakeClientSuite<StoreAssetsService> {
protected:
    static void SetUpTestSuite() { StartFake("store_assets_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("store-assets");
        // The configuration answer is registered before the client starts, so the client cannot
        // ask for it too early.
        AnswerConfig(kAssetsClientId, {"auth"});
        StartClient(kAssetsClientId);
        store = iap::Store::CreateSingleInstance(std::weak_ptr<Nimbra>(client_));
        ASSERT_TRUE(store);
        service = std::make_shared<AssetsCRMService>();
        // The space and the slash in the client id are there to show how it is encoded when it
        // becomes part of a request path.
        const std::string settings = R"({"client_id":"a b/c","save_path":"/save/"})";
        ASSERT_EQ(service->Initialize("AssetsCRMService", settings.c_str(), store.get()), 0);
    }
    void TearDown() override {
        // The service was given a plain pointer to the store, so it is released first; the store
        // in turn goes before the client it was created with.
        service.reset();
        store.reset();
        StopClient();
        CloseSandbox();
    }
    void Answer(const std::string& path, const std::string& body, int status = 200) {
        fake_services::Route route;
        route.method = "GET";
        route.path = path;
        route.body = body;
        route.status = status;
        server_->AddRoute(route);
    }
    struct Outcome {
        // Starts at 1, a code no test expects, so a request that produced no event cannot pass for
        // a success.
        int32_t code = 1;
        std::string message;
        std::string data;
        int updates = 0;
    };
    // Starts `request` and updates the service until its result comes.
    Outcome Run(const char* request, const char* data) {
        Outcome outcome;
        int32_t id = 0;
        log += iap::testing::CaptureStdout([&] {
            EXPECT_EQ(service->StartRequest(request, data, 7, id), 0);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Events are looked for before each update, so a request that fails while starting
            // reports 0 updates. The ten-second limit turns a request that hangs into a failed
            // expectation instead of a stuck run.
            while (!service->HasEvents() && std::chrono::steady_clock::now() < end) {
                service->Update();
                ++outcome.updates;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        iap::EventPtr event;
        if (service->PopEvent(event) != 0)
            return outcome;
        const auto* result = event.As<iap::ResultEvent>();
        EXPECT_EQ(result->m_commandId, 7);
        EXPECT_EQ(result->m_requestId, id);
        EXPECT_EQ(result->m_serviceName, "AssetsCRMService");
        // The event carries two separate JSON texts: the error code and message in one, the answer
        // of the request in the other.
        kqwebtools::JsonReader reader(result->m_result);
        reader["iap_error"].ReadInt(outcome.code);
        reader["iap_error_string"].ReadString(outcome.message);
        outcome.data = result->m_data;
        return outcome;
    }
    std::string Member(const std::string& json, const char* name) {
        std::string out;
        kqwebtools::JsonReader(json)[name].ReadString(out);
        return out;
    }

    std::shared_ptr<iap::Store> store;
    std::shared_ptr<AssetsCRMService> service;
    std::string log;
};

TEST_F(StoreAssetsService, FetchesAnIconThroughTheLocatedHost) {
    // The line end after the host has to be stripped by the service, or the address built from it
    // would not work.
    Answer("/loc/locate/asset", host_ + "\r\n");
    // The length is passed because the body starts with a NUL byte, where a plain literal would
    // end at once. The three bytes 00, 41, FF are expected back as "%00A%FF".
    Answer("/assets/a b/c/icon.png", std::string("\0A\xFF", 3));
    const Outcome outcome = Run("download_icons", "icon.png");
    ASSERT_EQ(outcome.code, 0) << outcome.message << "\n" << log;
    EXPECT_EQ(Member(outcome.data, "icon_name"), "/save/icon.png");
    EXPECT_EQ(Member(outcome.data, "icon_data"), "%00A%FF");
    EXPECT_GE(outcome.updates, 4) << "cache, locator, main request, one step each";
    bool encoded = false;
    // The raw target is compared because the route is registered with the decoded path, so a
    // successful answer alone does not show how the id was sent.
    for (const fake_services::RecordedRequest& request : server_->Requests())
        encoded = encoded || request.target == "/assets/a%20b%2Fc/icon.png";
    EXPECT_TRUE(encoded) << "the client id is percent-encoded in the path";
    EXPECT_EQ(service->GetLocatorUrl(), server_->BaseUrl() + "/loc")
        << "the service remembers the locator";

    // The next request goes straight to the locator; a new client id forgets it.
    Answer("/assets/a b/c/icon.png/metadata/hash", R"({"hash":"ABCDEF"})");
    const Outcome hash = Run("check_metadata", "icon.png");
    ASSERT_EQ(hash.code, 0) << hash.message;
    EXPECT_EQ(Member(hash.data, "icon_hash"), "ABCDEF");
    EXPECT_EQ(Member(hash.data, "asset_name"), "icon.png");
    // The locator was found for the old client id, so changing the id must drop it and force a new
    // lookup.
    EXPECT_EQ(service->UpdateSettings({"client_id", kqwebtools::Variant("other")}), 0);
    EXPECT_EQ(service->GetLocatorUrl(), "");
}

// A number in place of the hash text does not fail the request; the caller has to treat an empty
// hash as "not known".
TEST_F(StoreAssetsService, AMetadataAnswerWithoutAHashIsAnEmptyHash) {
    Answer("/loc/locate/asset", host_);
    Answer("/assets/a b/c/x.png/metadata/hash", R"({"hash":5})");
    const Outcome outcome = Run("check_metadata", "x.png");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(Member(outcome.data, "icon_hash"), "");
}

TEST_F(StoreAssetsService, LocatorAndServerFaultsFailTheRequest) {
    // A null locator stands for the fake's own host, which is known only at run time.
    struct Case {
        const char* locator;
        int locatorStatus;
        int assetStatus;
        int32_t code;
        const char* message;
    };
    const std::string host = host_;
    // The first three rows fail while the host is being located: an empty body, a 404, and an
    // answer holding a path and a query besides the host. They give -10000. In the last two the
    // host is found and the asset request itself fails, which gives -10006 and puts the request's
    // name in the message.
    const Case cases[] = {
        {"", 200, 200, -10000, "Silvek request didn't returned any data"},
        {"nowhere", 404, 200, -10000, "Silvek request failed"},
        {"evil.example/steal?x=", 200, 200, -10000, "Silvek request failed"},
        {nullptr, 200, 404, -10006, "[download_icons] Http request failed"},
        {nullptr, 200, 500, -10006, "[download_icons] Http request failed"},
    };
    for (const Case& row : cases) {
        // Clearing takes the configuration answer away too, so it is registered again for each
        // row. The rows share one service, yet a changed answer takes effect because the host is
        // asked for anew with each request.
        server_->ClearRoutes();
        AnswerConfig(kAssetsClientId, {"auth"});
        Answer("/loc/locate/asset", row.locator != nullptr ? row.locator : host, row.locatorStatus);
        Answer("/assets/a b/c/i.png", "bytes", row.assetStatus);
        const Outcome outcome = Run("download_icons", "i.png");
        EXPECT_EQ(outcome.code, row.code) << (row.locator ? row.locator : host);
        EXPECT_EQ(outcome.message, row.message) << (row.locator ? row.locator : host);
    }
}

TEST_F(StoreAssetsService, RefusesUnsafeNamesAndUnknownRequests) {
    Answer("/loc/locate/asset", host_);
    // The names try a parent folder, a subfolder, a query mark, a percent escape and a control
    // character ("\t" is a tab). StartRequest still returns 0 for them, and the refusal arrives in
    // the event.
    for (const char* name : {"../secret", "a/b.png", "x?y", "%2e%2e", "tab\there"}) {
        // Cleared for each name, so the check for no requests covers this name alone.
        server_->ClearRequests();
        const Outcome outcome = Run("download_icons", name);
        EXPECT_EQ(outcome.code, -10002) << name;
        EXPECT_TRUE(server_->Requests().empty()) << name << ": nothing is sent";
    }
    // An unknown request name is reported twice, by the return code and by a queued event, so a
    // caller that handles both sees one failure two times.
    int32_t id = 41;
    log += iap::testing::CaptureStdout(
        [&] { EXPECT_EQ(service->StartRequest("get_contentlist", "", 3, id), -10002); });
    EXPECT_NE(log.find("Request get_contentlist not found"), std::string::npos);
    // No update comes before this, so the event was queued inside StartRequest.
    iap::EventPtr event;
    ASSERT_EQ(service->PopEvent(event), 0);
    EXPECT_EQ(event.As<iap::ResultEvent>()->m_requestId, 41) << "the caller's value, unwritten";
    EXPECT_NE(event.As<iap::ResultEvent>()->m_result.find("Invalid request name"),
              std::string::npos);
}

TEST_F(StoreAssetsService, ACancelledRequestEndsWithoutAnEvent) {
    Answer("/loc/locate/asset", host_);
    int32_t id = 0;
    ASSERT_EQ(service->StartRequest("download_icons", "i.png", 1, id), 0);
    // One update gets the request under way, so the cancel meets work already begun.
    service->Update();
    EXPECT_EQ(service->CancelRequest(id), 0);
    // The first cancel removed the request, so the same id is now unknown.
    EXPECT_EQ(service->CancelRequest(id), -10002);
    // Further updates give any leftover work the chance to raise an event it must not raise.
    for (int i = 0; i < 5; ++i)
        service->Update();
    EXPECT_FALSE(service->HasEvents());
    EXPECT_FALSE(service->IsRequestRunning(id));
}

TEST_F(StoreAssetsService, ShutdownKeepsTheSettingsTheLocatorAndTheIdCounter) {
    Answer("/loc/locate/asset", host_);
    Answer("/assets/a b/c/i.png", "x");
    ASSERT_EQ(Run("download_icons", "i.png").code, 0);
    int32_t id = 0;
    // This request is still running when Shutdown comes, and it is dropped without an event.
    ASSERT_EQ(service->StartRequest("download_icons", "i.png", 1, id), 0);
    EXPECT_EQ(service->Shutdown(nullptr), 0);
    EXPECT_FALSE(service->HasEvents());
    EXPECT_EQ(service->StartRequest("download_icons", "i.png", 1, id), -10003);
    // The empty settings object overrides nothing, so the client id and the locator from before
    // the shutdown stay in force.
    ASSERT_EQ(service->Initialize("AssetsCRMService", "{}", store.get()), 0);
    EXPECT_EQ(service->GetSettings().m_clientId, "a b/c");
    EXPECT_EQ(service->GetLocatorUrl(), server_->BaseUrl() + "/loc");
    int32_t next = 0;
    ASSERT_EQ(service->StartRequest("download_icons", "i.png", 1, next), 0);
    EXPECT_EQ(next, id + 1) << "ids go on after a new Initialize";
}

TEST_F(StoreAssetsService, WaitingForTheLocatorEndsAfterTheSetting) {
    // A store without an online client: the locator cache is never reached.
    auto lonely = std::make_shared<iap::Store>();
    service = std::make_shared<AssetsCRMService>();
    ASSERT_EQ(service->Initialize("AssetsCRMService", "{}", lonely.get()), 0);
    // With a limit of 0 the wait is already over at the first update, hence the single update
    // expected below.
    platform::SetSetting("store.locatorWaitMs", "0");
    const Outcome outcome = Run("check_metadata", "x.png");
    EXPECT_EQ(outcome.code, -11001);
    EXPECT_EQ(outcome.message, "[check_metadata]Could not start request without silvek url");
    EXPECT_EQ(outcome.updates, 1);
    // Cleared so that the zero wait does not carry over into other tests.
    platform::ClearSetting("store.locatorWaitMs");
}

}  // namespace
