// The store facade beside a live online-services client on the loopback
// fake: the device account's credential in the creation settings, the
// e-commerce API root from the locator's cache or from a lookup that ends on
// a client worker, and configurations posted from another thread while the
// game's thread runs the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "fake_server_suite.h"
#include "iap_store/iap_store.h"
#include "support/capture.h"
#include "support/scripted_store_services.h"

namespace {

using iap::Store;

constexpr const char* kClientId = "1875:55555:1.0.0:ios:appstore";

// The fake server is started once for the suite, while each test gets its own sandbox, client and
// store. `log` gathers the captured output, and `written` holds the settings as Initialize left
// them, including the members the store added.
class StoreOnline : public FakeClientSuite<StoreOnline> {
protected:
    static void SetUpTestSuite() { StartFake("store_online_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("store-online");
        // The scripted services must be chosen before Start, since initialisation is when the
        // store creates its services.
        iap::testing::UseScriptedServices();
        iap::testing::Services().scripts["IOSBilling"]["get_transaction"].result = -10003;
    }
    // The store goes down before the client it was created with is stopped. The factory hook is
    // cleared too, so the scripted services don't reach later suites.
    void TearDown() override {
        if (store)
            store->Terminate();
        store.reset();
        Store::SetServiceFactoryHookForTest(nullptr);
        StopClient();
        CloseSandbox();
    }
    int32_t Start() {
        store = Store::CreateSingleInstance(std::weak_ptr<Nimbra>(client_));
        // Creation gives null while another store lives. The -1 then fails a test's check for 0
        // before a null store is used.
        if (!store)
            return -1;
        kqwebtools::JsonWriter settings;
        settings.Parse(R"({"default_ruleset":"ios_ios","access_token":"secret-token"})");
        int32_t code = 0;
        log += iap::testing::CaptureStdout([&] { code = store->Initialize(settings); });
        written = settings.ToString();
        return code;
    }
    std::vector<std::string> Settings(const char* service) {
        // Returned as a copy, so a list taken before a refresh can be compared with one taken
        // after it.
        return iap::testing::Services().made[service]->settings;
    }
    // Runs the store until `done` holds, at most five seconds.
    template <typename Done>
    bool RunUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Updates run on the calling thread, and the short sleep between them gives the client's
        // workers time to finish. The steady clock keeps the limit unaffected by changes to the
        // system time.
        while (!done() && std::chrono::steady_clock::now() < end) {
            log += iap::testing::CaptureStdout([&] { store->Update(16); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asked once more, so a condition met by the last update before the deadline still counts.
        return done();
    }

    std::shared_ptr<Store> store;
    std::string log;
    std::string written;
};

TEST_F(StoreOnline, CreationSettingsCarryTheDeviceAccountsCredential) {
    AnswerConfig(kClientId, {"auth"});
    StartClient(kClientId);
    ASSERT_EQ(Start(), 0);
    std::string expected;
    client_->GetCredentialDetails(20, 2, &expected);
    // Without this check the comparisons below could pass on two empty texts, which is what a
    // store without a client writes.
    ASSERT_FALSE(expected.empty());
    kqwebtools::JsonReader reader(written);
    std::string federation, anonymous;
    reader["federation_credential"].ReadString(federation);
    reader["anonymous_credential"].ReadString(anonymous);
    EXPECT_EQ(federation, expected);
    EXPECT_EQ(anonymous, expected);
    // Start puts "secret-token" into the settings as the access token, so a store that logged its
    // settings in full would be caught here.
    EXPECT_EQ(log.find("secret-token"), std::string::npos) << "the token is never logged";
}

TEST_F(StoreOnline, TheCachedApiRootReachesTheServicesOnTheFirstRefresh) {
    // The configuration lists ecomm_api_root, so the locator can answer from its cache. No update
    // runs between the refresh and the checks, which shows that the root is applied within the
    // call.
    AnswerConfig(kClientId, {"auth", "ecomm_api_root"});
    StartClient(kClientId);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(store->RefreshCRMStore(), 0);
    EXPECT_TRUE(store->IsEcommApiRootApplied());
    EXPECT_EQ(store->GetEcommApiRoot(), host_);
    const std::vector<std::string> got = Settings("KQEcommCRMService");
    EXPECT_EQ(std::count(got.begin(), got.end(), "ecomm_api_root"), 1);
    // The first refresh is run to its end so that the next call is a refresh of its own and not a
    // repeat during a running one.
    ASSERT_TRUE(RunUntil([&] { return !store->IsRefreshing(); }));
    ASSERT_EQ(store->RefreshCRMStore(), 0);
    const std::vector<std::string> later = Settings("KQEcommCRMService");
    EXPECT_EQ(std::count(later.begin(), later.end(), "ecomm_api_root"), 1)
        << "later refreshes do not ask again";
}

TEST_F(StoreOnline, AnApiRootLookedUpOnAWorkerIsAppliedByTheUpdate) {
    // Here the configuration leaves ecomm_api_root out, so the root has to come from the locate
    // route, which is added before the client starts.
    AnswerConfig(kClientId, {"auth"});
    fake_services::Route locate;
    locate.method = "GET";
    locate.path = "/loc/locate";
    locate.body = "ecomm.example:443";
    server_->AddRoute(locate);
    StartClient(kClientId);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(store->RefreshCRMStore(), 0);
    // The lookup's answer arrives on a worker and waits for an update. None has run yet, so the
    // root cannot be applied at this point.
    EXPECT_FALSE(store->IsEcommApiRootApplied());
    ASSERT_TRUE(RunUntil([&] { return store->IsEcommApiRootApplied(); })) << log;
    EXPECT_EQ(store->GetEcommApiRoot(), "ecomm.example:443");
    const std::vector<std::string> got = Settings("IOSBilling");
    EXPECT_NE(std::find(got.begin(), got.end(), "ecomm_api_root"), got.end());
}

TEST_F(StoreOnline, ConfigurationsFromAnotherThreadAreConfirmedOnTheGamesThread) {
    // The confirmation returns one complete entry, which is what later makes HasProductList true.
    iap::testing::Services().scripts["IOSBilling"]["confirm_cached_products"].data =
        R"({"items":[{"entry_id":"e","item":"coins","name":"n","description":"d",
           "locale":"en_US=USD","sku":1,"quantity":5,"billing_methods":[{"type":"ios",
           "name":"ios","currency":"USD","currency_symbol":"$","price":1,
           "display_price":"$1"}]}]})";
    // OnConfigReceived is static and finds the store by itself, so it can be called with no store
    // at all: -10000 without one, -10003 when one exists but is not initialised.
    EXPECT_EQ(Store::OnConfigReceived("{}", [](bool) {}), -10000) << "no store";
    store = Store::CreateSingleInstance(std::weak_ptr<void>());
    EXPECT_EQ(Store::OnConfigReceived("{}", [](bool) {}), -10003) << "not initialised";
    kqwebtools::JsonWriter settings;
    settings.Parse(R"({"default_ruleset":"ios_ios"})");
    log += iap::testing::CaptureStdout([&] { ASSERT_EQ(store->Initialize(settings), 0); });
    std::vector<bool> outcomes;
    // Starts at 1 so that the 0 checked after the join must have come from the worker's call.
    int32_t code = 1;
    // The worker posts the configuration and writes `code`, while `outcomes` is filled by the
    // completion during an update on this thread. That is why the vector needs no lock.
    std::thread worker([&] {
        code = Store::OnConfigReceived(R"({"promotion":{"end_date":"2030"}})",
                                       [&](bool ok) { outcomes.push_back(ok); });
    });
    // The game's thread keeps updating the store meanwhile; the completion
    // runs there.
    for (int i = 0; i < 50; ++i)
        log += iap::testing::CaptureStdout([&] { store->Update(1); });
    // The join comes before `code` is read; reading it earlier would race with the worker's write.
    worker.join();
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(RunUntil([&] { return !outcomes.empty() && !store->IsRefreshing(); }));
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_TRUE(store->HasProductList());
    // The end date comes from the posted configuration, not from the scripted confirmation, whose
    // answer has no promotion.
    EXPECT_EQ(store->GetPromotionEndDate(), "2030");

    // A configuration without a completion is confirmed and reports nothing.
    std::thread second([&] { code = Store::OnConfigReceived("{}", nullptr); });
    second.join();
    EXPECT_EQ(code, 0);
    log += iap::testing::CaptureStdout([&] { store->Update(1); });
    ASSERT_TRUE(RunUntil([&] { return !store->IsRefreshing(); }));
    const std::vector<std::string>& asked = iap::testing::Services().made["IOSBilling"]->inputs;
    // The first configuration had other text, so "{}" was sent once, by the second.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "{}"), 1) << "the second was confirmed too";
    EXPECT_EQ(outcomes.size(), 1u);

    // Two posted before the game's thread looks: the second finds the first
    // running and takes over its report, which comes once.
    int first = 0;
    std::vector<bool> taken;
    std::thread both([&] {
        Store::OnConfigReceived("{}", [&](bool) { ++first; });
        Store::OnConfigReceived("{}", [&](bool ok) { taken.push_back(ok); });
    });
    // Both calls are made by one thread and joined before any update, which fixes their order and
    // guarantees that the second finds the first still pending.
    both.join();
    ASSERT_TRUE(RunUntil([&] { return !taken.empty() && !store->IsRefreshing(); }));
    // A few more updates give a late or repeated report the chance to show up before the counts
    // are checked.
    for (int i = 0; i < 5; ++i)
        log += iap::testing::CaptureStdout([&] { store->Update(1); });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(taken, std::vector<bool>{true});
}

}  // namespace
