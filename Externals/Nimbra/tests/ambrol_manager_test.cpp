// The user-configuration manager against the loopback fake: the first run
// on the default configuration, downloads (200, then 304) applied to
// recording consumers, the CRM handler's registrations, and the failures
// each consumer reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Nimbra/HalvorinID.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraClock.h"
#include "Nimbra/NimbraServices.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "Nimbra/UserProfile.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "crm/crm_manager.h"
#include "fake_server_suite.h"
#include "platform/bundle.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::Route;

constexpr const char* kAmbrolClientId = "1234:game:1.0";
constexpr const char* kDefaultConfig =
    R"({"expiry": null, "iap": {"en": {"pack": 1}, "fr": {"paquet": 2}},
        "offline_store": {"coins": 10}})";

void HandlerA(int32_t, const Json::Value&, void*) {}
void HandlerB(int32_t, const Json::Value&, void*) {}

class AmbrolManagerTest : public FakeServerSuite<AmbrolManagerTest> {
protected:
    static void SetUpTestSuite() { StartFake("nimbra_ambrol_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("nimbra-ambrol");
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        HalvorinID::ResetCache();
        std::filesystem::create_directories(platform::DocumentsPath());
        server_->ClearRoutes();
        server_->ClearRequests();
        host_ = "127.0.0.1:" + std::to_string(server_->Port());
        platform::SetSetting("info.ServiceLocatorHost", host_);
        Nimbra::SetPassSleepForTesting(1);
        ASSERT_EQ(RetryPolicy::GetInstance()->Load(R"({"retries": {}})"), 0);
        Answer("GET", std::string("/config/") + kAmbrolClientId,
               "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ + "\"}");
        Answer("GET", "/loc/locate", host_);
        Answer("POST", "/authorize",
               R"({"access_token": "tok", "token_type": "bearer", "scope": "config storage"})");
        Answer("GET", "/profiles/me/myprofile", "{\"total_playtime\": 0}");
        crm_ = std::make_shared<CrmManager>();
        CrmManager::SetInstance(crm_);
        services_ = platformbase::PlatformServices::GetInstance();
        client_ = Nimbra::CreateInstance(kAmbrolClientId, services_);
        ASSERT_TRUE(client_);
        client_->RefreshDeviceRecords();
        client_->StartThread();
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        ambrol_ = client_->Configs();
        ambrol_->SetOfflineItemsInitFunction([this](const std::string& text) {
            calls_.push_back("offline init " + text);
            return offlineStatus_;
        });
        ambrol_->SetOfflineItemsRefreshFunction([this](const std::string& text) {
            calls_.push_back("offline refresh " + text);
            return offlineStatus_;
        });
        ambrol_->SetIapRefreshFunction(
            [this](const std::string& text, std::function<void(bool)> done) {
                calls_.push_back("store " + text);
                storeDone_ = std::move(done);
                return 0;
            });
        ASSERT_EQ(Nimbra_Ambrol::SealBlob(kDefaultConfig, &params_.defaultConfig), 0);
        params_.crmHandler = HandlerA;
        params_.crmUserData = &calls_;
    }
    void TearDown() override {
        UserProfile::DestroyInstance();
        Nimbra::Shutdown();
        client_.reset();
        services_.reset();
        CrmManager::SetInstance(nullptr);
        Nimbra::ResetPassSleep();
        HalvorinID::ResetCache();
        platform::ResetKeychain();
        platform::ResetSettings();
        std::error_code error;
        std::filesystem::remove_all(root_, error);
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

    std::string root_;
    std::string host_;
    std::shared_ptr<platformbase::PlatformServices> services_;
    std::shared_ptr<Nimbra> client_;
    std::shared_ptr<CrmManager> crm_;
    Nimbra_Ambrol* ambrol_ = nullptr;
    ConfigInitParams params_;
    std::vector<std::string> calls_;
    std::function<void(bool)> storeDone_;
    int32_t offlineStatus_ = 0;
};

TEST_F(AmbrolManagerTest, TheFirstRunAppliesTheDefaultAndLeavesTheCrmAlone) {
    std::vector<ConfigInitResult> reported;
    params_.language = "fr";
    ASSERT_EQ(
        ambrol_->Initialize(
            params_, [&](const ConfigInitResult& r) { reported.push_back(r); }, false, {}, nullptr),
        0);
    const std::vector<std::string> expected = {"offline init {\"coins\":10}\n",
                                               "store {\"paquet\":2}\n"};
    EXPECT_EQ(calls_, expected);
    // The result waits for the store.
    EXPECT_TRUE(reported.empty());
    ASSERT_TRUE(storeDone_);
    storeDone_(true);
    ASSERT_EQ(reported.size(), 1u);
    const ConfigInitResult& r = reported[0];
    EXPECT_NE(r.message.find("Could not init local data, error: -14\n"), std::string::npos)
        << r.message;
    EXPECT_NE(r.message.find("Error getting a stored config"), std::string::npos);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.offlineItemsInitialized);
    EXPECT_TRUE(r.storeInitialized);
    EXPECT_TRUE(r.userProfileInitialized);
    EXPECT_TRUE(r.defaultConfigUsed);
    EXPECT_FALSE(r.crmInitialized);
    // The accounts service was told the device in the player's language.
    std::string device = "(not sent)";
    for (const auto& request : server_->Requests())
        if (request.path == "/devices/mydevice")
            device = request.body;
    EXPECT_NE(device.find("&language=fr"), std::string::npos) << device;
    EXPECT_EQ(crm_->Record().size(), 7u);  // the seven registrations only
    for (int32_t type : {6, 7, 11, 12, 8, 16, 17})
        EXPECT_EQ(crm_->HandlersOf(type).size(), 1u) << type;

    // A second initialisation with another handler disables the first pair
    // everywhere before listing its own.
    params_.crmHandler = HandlerB;
    ASSERT_EQ(ambrol_->Initialize(
                  params_, [](const ConfigInitResult&) {}, false, {}, nullptr),
              0);
    for (int32_t type : {6, 7, 11, 12, 8, 16, 17}) {
        const auto entries = crm_->HandlersOf(type);
        ASSERT_EQ(entries.size(), 2u) << type;
        EXPECT_FALSE(entries[0].enabled);
        EXPECT_TRUE(entries[1].enabled);
    }
}

TEST_F(AmbrolManagerTest, DownloadsAreCachedAndTheCurrentConfigReachesEveryConsumer) {
    Route config;
    config.method = "GET";
    config.path = "/configs/users/me";
    config.headers = {{"Etag", "v1"}};
    config.statusSequence = {200, 304};
    config.body = R"({"expiry": null, "iap": {"pack": 3}, "offline_store": {"gems": 4}})";
    server_->AddRoute(config);
    std::vector<ConfigDownloadResult> downloads;
    auto record = [&](const ConfigDownloadResult& r) { downloads.push_back(r); };
    ASSERT_EQ(ambrol_->DownloadConfigs(1, record, false, {}, nullptr), 0);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(downloads[0].available);
    EXPECT_TRUE(downloads[0].updated);
    EXPECT_FALSE(downloads[0].failed);
    ASSERT_EQ(ambrol_->CacheTable().size(), 1u);
    EXPECT_EQ(ambrol_->CacheTable().begin()->first, Nimbra_Ambrol::kNoExpiry);

    EXPECT_EQ(ambrol_->DownloadConfigs(1, record, false, {}, nullptr), 304);
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_TRUE(downloads[1].available);
    EXPECT_FALSE(downloads[1].updated);
    EXPECT_FALSE(downloads[1].failed);
    EXPECT_EQ(server_->Requests().back().Header("If-None-Match"), "v1");
    EXPECT_EQ(server_->Requests().back().query,
              "access_token=tok&profile_name=myprofile&clusters_space=default");

    // A second slot after a configuration without expiry is never asked.
    server_->ClearRequests();
    EXPECT_EQ(ambrol_->DownloadConfigs(2, record, false, {}, nullptr), 305);
    int asked = 0;
    for (const auto& request : server_->Requests()) {
        if (request.path != "/configs/users/me")
            continue;
        ++asked;
        EXPECT_EQ(request.query.find("now="), std::string::npos) << request.query;
    }
    EXPECT_GE(asked, 1);

    // The request form: the answer as its text, the new tag in "etag".
    NimbraRequest request;
    request.SetRequestType(6501);
    request["etag"] = "v0";
    request["profile_name"] = "p";
    ASSERT_EQ(client_->Configs()->GetUserConfigRequest(request), 304);
    EXPECT_EQ(request.GetParamsCopy()["etag"].asString(), "v1");
    EXPECT_EQ(server_->Requests().back().Header("If-None-Match"), "v0");

    std::vector<ConfigRefreshResult> refreshed;
    EXPECT_EQ(
        ambrol_->RefreshWithCurrentConfig(
            [&](const ConfigRefreshResult& r) { refreshed.push_back(r); }, false, {}, nullptr),
        0);
    const std::vector<std::string> expected = {"offline refresh {\"gems\":4}\n",
                                               "store {\"pack\":3}\n"};
    EXPECT_EQ(calls_, expected);
    const std::vector<std::string> crmCalls = {"CrmManager.Reset", "CrmManager.Initialize"};
    EXPECT_EQ(crm_->Record(), crmCalls);
    ASSERT_TRUE(storeDone_);
    storeDone_(false);
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_TRUE(refreshed[0].offlineItemsRefreshed);
    EXPECT_TRUE(refreshed[0].crmRefreshed);
    EXPECT_FALSE(refreshed[0].storeRefreshed);
    EXPECT_TRUE(refreshed[0].error);
    EXPECT_EQ(refreshed[0].message, "Failed to refresh IAP with cached config");
}

TEST_F(AmbrolManagerTest, WrongConfigurationAnswersAreNotStored) {
    const struct {
        const char* body;
        int status;
        int32_t expected;
        const char* message;
    } cases[] = {
        {R"({"iap": {}})", 200, -34, "Config not stored"},  // no expiry
        {"not json at all", 200, -12, "Config not stored"},
        {"", 404, 404, "Failed to download config, error: 404 \n"},
    };
    for (const auto& c : cases) {
        Answer("GET", "/configs/users/me", c.body, c.status);
        std::vector<ConfigDownloadResult> downloads;
        EXPECT_EQ(ambrol_->DownloadConfigs(
                      1, [&](const ConfigDownloadResult& r) { downloads.push_back(r); }, false, {},
                      nullptr),
                  c.expected)
            << c.body;
        ASSERT_EQ(downloads.size(), 1u);
        EXPECT_TRUE(downloads[0].failed);
        EXPECT_FALSE(downloads[0].available);
        EXPECT_EQ(downloads[0].message, c.message);
        EXPECT_TRUE(ambrol_->CacheTable().empty());
    }
    // Storing failed on the first slot: refreshing with the current
    // configuration is refused until a download ends its first slot.
    Answer("GET", "/configs/users/me", R"({"iap": {}})");
    ambrol_->DownloadConfigs(
        1, [](const ConfigDownloadResult&) {}, false, {}, nullptr);
    std::vector<ConfigRefreshResult> refreshed;
    EXPECT_EQ(
        ambrol_->RefreshWithCurrentConfig(
            [&](const ConfigRefreshResult& r) { refreshed.push_back(r); }, false, {}, nullptr),
        -11);
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0].message, "DOWNLOAD_DID_NOT_FINISH");
}

// A configuration carries the store's catalogue, and its parsed form is
// copied by every consumer at some 130 bytes a value: an answer past the
// values or the bytes a configuration may hold is refused before it is
// parsed, with a line naming the request, and the configuration held stays.
// The start-up waits on the download: a server that never answers ends it
// within the total deadline, the retry table's attempts and waits included
// (without it six asks, some 3.6 minutes), and the held configuration stays.
// The client's clock runs 50 ms a millisecond.
TEST_F(AmbrolManagerTest, ADownloadNeverAnsweredEndsWithinItsTotalDeadline) {
    Answer("GET", "/configs/users/me", R"({"expiry": null, "iap": {}})");
    ASSERT_EQ(ambrol_->DownloadConfigs(
                  1, [](const ConfigDownloadResult&) {}, false, {}, nullptr),
              0);
    std::string held;
    ASSERT_EQ(ambrol_->ReadCurrentConfig(&held), 0);
    ASSERT_EQ(RetryPolicy::GetInstance()->Load(R"({"retries": {"*": [
        {"url": "*", "method": "get", "retries": [1, 3, 8, 24, 60]}]}})"),
              0);
    Route silent;
    silent.method = "GET";
    silent.path = "/configs/users/me";
    silent.status = 200;
    silent.body = "{}";
    silent.stallMs = 3000;
    server_->AddRoute(silent);
    server_->ClearRequests();
    std::atomic<int64_t> clock{nimbra::MonotonicMicroseconds()};
    nimbra::SetMonotonicClockForTesting([&clock] { return clock.load(); });
    std::atomic<bool> driving{true};
    std::thread driver([&] {
        while (driving) {
            clock += 50000;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<ConfigDownloadResult> downloads;
    NimbraLog::SetLevel(3);
    testing::internal::CaptureStdout();
    const int32_t status = ambrol_->DownloadConfigs(
        1, [&](const ConfigDownloadResult& r) { downloads.push_back(r); }, false, {}, nullptr);
    const std::string logged = testing::internal::GetCapturedStdout();
    driving = false;
    driver.join();
    nimbra::SetMonotonicClockForTesting(nullptr);
    EXPECT_NE(status, 0);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(downloads[0].failed);
    EXPECT_NE(logged.find("[ambrol] request 6501 not retried: its 60 s in all are spent"),
              std::string::npos)
        << logged.substr(0, 3000);
    size_t asks = 0;
    for (const auto& request : server_->Requests())
        asks += request.path.rfind("/configs/users/me", 0) == 0 ? 1 : 0;
    EXPECT_LE(asks, 3u);
    std::string now;
    ASSERT_EQ(ambrol_->ReadCurrentConfig(&now), 0);
    EXPECT_EQ(now, held) << "the held configuration stays";
}

TEST_F(AmbrolManagerTest, AConfigurationPastItsBoundsIsRefusedAndTheHeldOneStays) {
    // A catalogue of empty entries: "{}," is three bytes of text a value.
    auto catalogue = [](size_t entries, const std::string& entry) {
        std::string text = R"({"expiry": null, "iap": {"prices": [)";
        for (size_t i = 0; i < entries; ++i)
            text += (i == 0 ? "" : ",") + entry;
        return text + "]}}";
    };
    // The object, its two members, the list and its entries: at the bound.
    Answer("GET", "/configs/users/me", catalogue(Nimbra_Ambrol::kMaxConfigValues - 4, "{}"));
    ASSERT_EQ(ambrol_->DownloadConfigs(
                  1, [](const ConfigDownloadResult&) {}, false, {}, nullptr),
              0);
    ASSERT_EQ(ambrol_->CacheTable().size(), 1u);
    std::string held;
    ASSERT_EQ(ambrol_->ReadCurrentConfig(&held), 0);

    const std::string values =
        "Ambrol: the answer of GET configs/users/me holds more than the 32768 values a "
        "configuration may hold: refused";
    const std::string longText = catalogue(1, "\"" + std::string(1 << 20, 'x') + "\"");
    const struct {
        std::string body;
        std::string line;
    } cases[] = {
        {catalogue(Nimbra_Ambrol::kMaxConfigValues - 3, "{}"), values},
        {catalogue(300000, "{}"), values},
        {longText, "Ambrol: the answer of GET configs/users/me of " +
                       std::to_string(longText.size()) +
                       " bytes is more than the 1048576 a configuration may be: refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.size());
        Answer("GET", "/configs/users/me", c.body);
        std::vector<ConfigDownloadResult> downloads;
        NimbraLog::SetLevel(2);
        testing::internal::CaptureStdout();
        const int32_t status = ambrol_->DownloadConfigs(
            1, [&](const ConfigDownloadResult& r) { downloads.push_back(r); }, false, {}, nullptr);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, -12);
        ASSERT_EQ(downloads.size(), 1u);
        EXPECT_TRUE(downloads[0].failed);
        EXPECT_EQ(downloads[0].message, "Failed to download config, error: -12 \n");
        EXPECT_NE(logged.find(c.line), std::string::npos) << logged.substr(0, 2000);
        EXPECT_LT(logged.size(), 4096u) << "the answer is not logged";
        std::string now;
        ASSERT_EQ(ambrol_->ReadCurrentConfig(&now), 0);
        EXPECT_EQ(now, held) << "the held configuration stays";
    }
}

TEST_F(AmbrolManagerTest, TheCachedConfigurationIsAppliedUnlessItIsUnreadable) {
    // The profile belongs to the player signed in now, so the cache stays.
    std::string me;
    ASSERT_EQ(client_->GetCredentialDetails(20, 2, &me), 0);
    Answer("GET", "/profiles/me/myprofile",
           "{\"credential\": \"" + me + "\", \"total_playtime\": 0}");
    Answer("GET", "/configs/users/me",
           R"({"expiry": null, "iap": {"pack": 3}, "offline_store": {"gems": 4}})");
    ASSERT_EQ(ambrol_->DownloadConfigs(
                  1, [](const ConfigDownloadResult&) {}, false, {}, nullptr),
              0);
    ASSERT_EQ(ambrol_->CacheTable().size(), 1u);

    // Without a store hook the result is reported at once, with only the
    // store's message and no error; the other consumers took the cache.
    ambrol_->SetIapRefreshFunction({});
    std::vector<ConfigInitResult> reported;
    auto report = [&](const ConfigInitResult& r) { reported.push_back(r); };
    ASSERT_EQ(ambrol_->Initialize(params_, report, false, {}, nullptr), 0);
    const std::vector<std::string> offline = {"offline init {\"gems\":4}\n"};
    EXPECT_EQ(calls_, offline);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].message,
              "IAP failed to initialize with the cached game config, error: -47\n");
    EXPECT_FALSE(reported[0].error);
    EXPECT_TRUE(reported[0].offlineItemsInitialized);
    EXPECT_TRUE(reported[0].crmInitialized);
    EXPECT_TRUE(reported[0].userProfileInitialized);
    EXPECT_FALSE(reported[0].defaultConfigUsed);
    const std::vector<std::string> crmCalls = {"CrmManager.Reset", "CrmManager.Initialize"};
    std::vector<std::string> applied;
    for (const std::string& call : crm_->Record())
        if (call.rfind("CrmManager.", 0) == 0 && call.find("Handler") == std::string::npos)
            applied.push_back(call);
    EXPECT_EQ(applied, crmCalls);

    // A current configuration that opens but is no JSON object ends the
    // flow with -24: no consumer is called and nothing is reported.
    std::vector<uint8_t> sealed;
    ASSERT_EQ(Nimbra_Ambrol::SealBlob("not json {", &sealed), 0);
    ASSERT_EQ(ambrol_->WriteConfigFile(sealed, ambrol_->CacheTable().begin()->second.fileName), 0);
    calls_.clear();
    reported.clear();
    EXPECT_EQ(ambrol_->Initialize(params_, report, false, {}, nullptr), -24);
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(ambrol_->CacheTable().size(), 1u);  // the same player: nothing dropped
}

TEST_F(AmbrolManagerTest, TheDemosConfigurationRouteBringsItsCampaignsToTheCrmManager) {
    // The demo's services fake serves the CRM configuration's own source
    // inside the player's configuration.
    std::vector<Route> routes;
    std::string error;
    ASSERT_TRUE(
        fake_services::LoadRoutesFile(KQ_DEMO_ONLINE "/services.routes.json", {}, routes, error))
        << error;
    const Route* demo = nullptr;
    for (const Route& route : routes)
        if (route.path == "/configs/users/me")
            demo = &route;
    ASSERT_NE(demo, nullptr);
    std::string me;
    ASSERT_EQ(client_->GetCredentialDetails(20, 2, &me), 0);
    Answer("GET", "/profiles/me/myprofile",
           "{\"credential\": \"" + me + "\", \"total_playtime\": 0}");
    Answer("GET", "/configs/users/me", demo->body);
    ASSERT_EQ(ambrol_->DownloadConfigs(
                  1, [](const ConfigDownloadResult&) {}, false, {}, nullptr),
              0);
    ambrol_->SetIapRefreshFunction({});
    std::vector<ConfigInitResult> reported;
    ASSERT_EQ(
        ambrol_->Initialize(
            params_, [&](const ConfigInitResult& r) { reported.push_back(r); }, false, {}, nullptr),
        0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].crmInitialized);
    EXPECT_TRUE(crm_->IsInitialized());
    std::vector<std::string> ids;
    for (const std::shared_ptr<Actions>& campaign : crm_->Campaigns())
        ids.push_back(campaign->GetId());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "welcome_offer"), ids.end());
    EXPECT_GE(ids.size(), 11u);  // every action type

    // A members file that is missing fails the routes file, naming it.
    const std::string broken = root_ + "/broken.routes.json";
    {
        std::ofstream file(broken);
        file << R"({"routes": [{"path": "/a", "body": "{}", "body_members_from": "none.json"}]})";
    }
    routes.clear();
    EXPECT_FALSE(fake_services::LoadRoutesFile(broken, {}, routes, error));
    EXPECT_NE(error.find("none.json"), std::string::npos) << error;

    // The session's routes serve the bundle's demo offer as its bytes.
    const std::string bundle = root_ + "/bundle";
    std::filesystem::create_directories(bundle + "/popups");
    const std::string zip("PK\x03\x04\0\xff zip", 10);
    std::ofstream(bundle + "/popups/demo_offer.zip", std::ios::binary) << zip;
    routes.clear();
    ASSERT_TRUE(fake_services::LoadRoutesFile(KQ_DEMO_ONLINE "/session.routes.json",
                                              {{"BUNDLE", bundle}}, routes, error))
        << error;
    bool served = false;
    for (const Route& route : routes)
        served =
            served || (route.path.find("/demo_offer") != std::string::npos && route.body == zip);
    EXPECT_TRUE(served);
    std::filesystem::remove(bundle + "/popups/demo_offer.zip");
    routes.clear();
    EXPECT_FALSE(fake_services::LoadRoutesFile(KQ_DEMO_ONLINE "/session.routes.json",
                                               {{"BUNDLE", bundle}}, routes, error));
    EXPECT_NE(error.find("demo_offer.zip"), std::string::npos) << error;
}

TEST_F(AmbrolManagerTest, AnotherPlayersProfileDropsTheCachedConfigurations) {
    Answer("GET", "/profiles/me/myprofile",
           R"({"credential": "facebook:someone-else", "total_playtime": 0})");
    Answer("GET", "/configs/users/me",
           R"({"expiry": null, "iap": {"pack": 3}, "offline_store": {"gems": 4}})");
    ASSERT_EQ(UserProfile::GetInstance()->Initialize(20), 0);
    ASSERT_EQ(ambrol_->DownloadConfigs(
                  1, [](const ConfigDownloadResult&) {}, false, {}, nullptr),
              0);
    ASSERT_EQ(ambrol_->CacheTable().size(), 1u);
    server_->ClearRequests();

    std::vector<ConfigInitResult> reported;
    ASSERT_EQ(
        ambrol_->Initialize(
            params_, [&](const ConfigInitResult& r) { reported.push_back(r); }, false, {}, nullptr),
        0);
    // The downloaded configuration was the other player's: the default is
    // applied, the cache and its index are gone, and the profile was read
    // again for the player signed in now.
    const std::vector<std::string> expected = {"offline init {\"coins\":10}\n",
                                               "store {\"pack\":1}\n"};
    EXPECT_EQ(calls_, expected);
    EXPECT_TRUE(ambrol_->CacheTable().empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(platform::DocumentsPath()) /
                                         Nimbra_Ambrol::kIndexFileName));
    int profileReads = 0;
    for (const auto& request : server_->Requests())
        profileReads += request.path == "/profiles/me/myprofile" ? 1 : 0;
    EXPECT_EQ(profileReads, 1);
    ASSERT_TRUE(storeDone_);
    storeDone_(true);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].defaultConfigUsed);
    EXPECT_TRUE(reported[0].userProfileInitialized);
    EXPECT_FALSE(reported[0].crmInitialized);
    EXPECT_FALSE(reported[0].error);
}

TEST_F(AmbrolManagerTest, MissingConsumersAndArgumentsAreReported) {
    // No callback or no default configuration: nothing runs or is queued.
    ConfigInitParams empty;
    EXPECT_EQ(ambrol_->Initialize(
                  empty, [](const ConfigInitResult&) {}, true, {}, nullptr),
              -22);
    EXPECT_EQ(ambrol_->Initialize(params_, {}, true, {}, nullptr), -22);
    EXPECT_TRUE(calls_.empty());

    // Before any call to the service only the locator's lookup is cancelled,
    // and a store completion before any store call changes nothing: the
    // refresh made after it waits for its own. (The refresh runs here, on
    // this thread: queued, it could reach its store call before the early
    // completion came, which then completed it.)
    EXPECT_EQ(ambrol_->CancelRequest(1), 0);
    int reports = 0;
    Nimbra_Ambrol::OnIapRefreshed(true);
    EXPECT_EQ(ambrol_->RefreshWithDefaultConfig([&](const ConfigRefreshResult&) { ++reports; },
                                                false, {}, nullptr),
              0);
    EXPECT_EQ(reports, 0);
    ASSERT_TRUE(storeDone_);
    storeDone_(true);
    EXPECT_EQ(reports, 1);

    ambrol_->SetIapRefreshFunction({});
    ambrol_->SetOfflineItemsRefreshFunction({});
    std::vector<ConfigRefreshResult> refreshed;
    ambrol_->Initialize(
        params_, [](const ConfigInitResult&) {}, false, {}, nullptr);
    EXPECT_EQ(
        ambrol_->RefreshWithDefaultConfig(
            [&](const ConfigRefreshResult& r) { refreshed.push_back(r); }, false, {}, nullptr),
        -47);
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_TRUE(refreshed[0].error);
    EXPECT_EQ(refreshed[0].message,
              "Failed to refresh offline items with cached config, error: -47\n"
              "Failed to refresh IAP with default config, error: -47\n");
    std::string iap = "kept";
    Nimbra_Ambrol::GetDefaultIapConfig(ambrol_->DefaultIap(), &iap, "de");
    EXPECT_EQ(iap, "kept");
    Nimbra_Ambrol::GetDefaultIapConfig(ambrol_->DefaultIap(), &iap, "en");
    EXPECT_EQ(iap, "{\"pack\":1}\n");
}

}  // namespace
