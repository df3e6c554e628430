/*
 * Takes the store through its public interface, from creation and initialisation to settings
 * changes and termination, and checks result codes, log lines and state on the way. The fixture's
 * Start brings up a store over scripted services, while tests that need a bare or failing store
 * call CreateSingleInstance and Initialize themselves. One process-wide place holds the live
 * store, so a test that wants a second one must first release its `store` pointer. Logged output
 * gathers in `log`, where the text checks look for it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "iap_store/iap_builtin_rulesets.h"
#include "platform/network_adapters.h"
#include "support/store_fixture.h"

namespace {

using iap::Store;
using iap::testing::ScriptedService;

class StoreFacade : public iap::testing::StoreFixture {};

TEST_F(StoreFacade, KeepsOnlyAWeakReferenceAndRefusesASecondStore) {
    std::shared_ptr<Store> first = Store::CreateSingleInstance(std::weak_ptr<void>());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Store::CreateSingleInstance(std::weak_ptr<void>()), nullptr);
    // The overload that takes a client is refused as well: both forms compete for the same single
    // place.
    EXPECT_EQ(Store::CreateSingleInstance(std::weak_ptr<Nimbra>()), nullptr);
    EXPECT_EQ(Store::GetInstance(), first);
    // `first` is the last owner here. If the library held a strong reference of its own,
    // GetInstance would still find the store after this reset.
    first.reset();
    EXPECT_EQ(Store::GetInstance(), nullptr);
    EXPECT_NE(Store::CreateSingleInstance(std::weak_ptr<void>()), nullptr)
        << "the last owner's release frees the place";
}

TEST_F(StoreFacade, InitializesWithTheBuiltInRuleSetAndLogsItsSteps) {
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(store->IsInitialized());
    EXPECT_EQ(store->GetDefaultRuleset(), "ios_ios");
    EXPECT_TRUE(Logs("[Store Init] Initializing IAP Lib with $Revision: 55649 $ ")) << log;
    const size_t billing = log.find("[Store Init] service IOSBilling registered");
    const size_t federation = log.find("[Store Init] service FederationCRMService registered");
    const size_t assets = log.find("[Store Init] service AssetsCRMService registered");
    const size_t ecomm = log.find("[Store Init] service KQEcommCRMService registered");
    // Checking the last position alone is enough. npos is the largest size_t, so a missing earlier
    // line would break one of the comparisons below, which also pin the order of registration.
    ASSERT_NE(ecomm, std::string::npos) << log;
    EXPECT_LT(billing, federation);
    EXPECT_LT(federation, assets);
    EXPECT_LT(assets, ecomm);
    EXPECT_TRUE(Logs("[Store Init] Added ruleset ios_ios.")) << log;
    EXPECT_TRUE(Logs("[Store Init] Crash Test Ready: path = " + savePath)) << log;
    EXPECT_EQ(store->GetCrashTestPath(), savePath);
    // The shipped rule set names only requests the four services answer.
    EXPECT_FALSE(iap::BuiltInRuleSetText("ios_ios").empty());
    EXPECT_TRUE(iap::BuiltInRuleSetText("nothing").empty());
}

bool NoAdapters(std::vector<platform::LinkAddress>& out) {
    out.clear();
    return true;
}
bool OneAdapter(std::vector<platform::LinkAddress>& out) {
    out = {{"en0", true, {0x02, 0x00, 0x00, 0xAA, 0xBB, 0xCC}}};
    return true;
}

TEST_F(StoreFacade, WritesTheDeviceFieldsIntoTheCallersSettings) {
    struct Case {
        platform::LinkAddressSource adapters;
        const char* uuid;  // upper MD5 of the MAC text, else of 17 zero bytes
    };
    // Each row starts with "mine" in both fields, so the checks show that initialisation
    // overwrites the caller's values instead of keeping them.
    for (const Case& row : {Case{&OneAdapter, "0927B127F35418F7D428896A2CCBBD45"},
                            Case{&NoAdapters, "F3C8BDB6B9DF478F227AF2CE61C8A5A1"}}) {
        // The adapter source has to be in place before Start, because the device fields are worked
        // out during initialisation. It is put back right afterwards so the replacement doesn't
        // outlast the row.
        platform::SetLinkAddressSourceForTesting(row.adapters);
        // The store of the previous row must go first, as a second one is refused while it lives.
        store.reset();
        ASSERT_EQ(Start(R"(,"device_uuid":"mine","halvorin_id":"mine")"), 0);
        platform::SetLinkAddressSourceForTesting(nullptr);
        kqwebtools::JsonReader written(settingsText);
        std::string uuid, federation, anonymous, halvorin;
        written["device_uuid"].ReadString(uuid);
        written["federation_credential"].ReadString(federation);
        written["anonymous_credential"].ReadString(anonymous);
        written["halvorin_id"].ReadString(halvorin);
        EXPECT_EQ(uuid, row.uuid);
        // No online client: both credentials are empty.
        EXPECT_EQ(federation, "");
        EXPECT_EQ(anonymous, "");
        // Tracking off and no vendor identifier.
        EXPECT_EQ(halvorin, std::string("md5mac=") + row.uuid +
                                " idfa=00000000-0000-0000-0000-000000000000 idfv=");
    }
}

TEST_F(StoreFacade, RefusesBadInitialisationsAndRecoversFromAFailedOne) {
    // Nothing written into the settings.
    store = Store::CreateSingleInstance(std::weak_ptr<void>());
    kqwebtools::JsonWriter empty;
    int32_t code = 0;
    Logged([&] { code = store->Initialize(empty); });
    EXPECT_EQ(code, -10002);
    EXPECT_TRUE(Logs("Creation Settings are missing and IAP store failed to initialize"));
    EXPECT_EQ(store->GetController(), nullptr);
    store.reset();

    // A default rule set that was never added.
    EXPECT_EQ(Start(R"(,"default_ruleset":"ios_android")"), -10007);
    EXPECT_TRUE(
        Logs("[Store Init] Default ruleset ios_android is not available, you must set a "
             "valid ruleset"))
        << log;
    EXPECT_FALSE(store->IsInitialized());
    // The failed attempt left a controller behind, yet the store counts as uninitialised, so
    // settings are refused with -10003.
    EXPECT_EQ(store->UpdateSettings("x", "y"), -10003);
    // Initialising again shuts the controller left behind down first.
    const int32_t destroyed = ScriptedService::destroyed;
    kqwebtools::JsonWriter settings;
    settings.Parse(R"({"default_ruleset":"ios_ios"})");
    Logged([&] { code = store->Initialize(settings); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ScriptedService::destroyed, destroyed + 4);
    Logged([&] { code = store->Initialize(settings); });
    EXPECT_EQ(code, -10003);
    EXPECT_TRUE(Logs("Store is already initialized."));
}

TEST_F(StoreFacade, ARuleSetThatIsNoJsonIsNotAdded) {
    // The unreadable text is logged and skipped, which leaves the default name ios_ios without a
    // rule set. Start therefore fails with the same -10007 as for an unknown default.
    Store::SetBuiltInRuleSetForTest("not a rule set");
    EXPECT_EQ(Start(), -10007);
    EXPECT_TRUE(Logs("[Store Init] Cannot read ruleset ios_ios.")) << log;
    EXPECT_FALSE(Logs("[Store Init] Added ruleset"));
}

TEST_F(StoreFacade, SettingsReachEveryServiceAndTheRuleSetIsChecked) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(store->UpdateSettings("federation_dc", "eu"), 0);
    for (const char* name :
         {"IOSBilling", "FederationCRMService", "AssetsCRMService", "KQEcommCRMService"}) {
        const std::vector<std::string>& got = Made(name).settings;
        EXPECT_NE(std::find(got.begin(), got.end(), "federation_dc"), got.end()) << name;
    }
    // A refused default leaves the former one in force, as the check on ios_ios below shows;
    // naming a rule set that is present succeeds.
    Logged([&] { EXPECT_EQ(store->UpdateSettings("default_ruleset", "ios_android"), -10002); });
    EXPECT_TRUE(Logs("[Store Update Settings] Ruleset ios_android is not available"));
    EXPECT_EQ(store->GetDefaultRuleset(), "ios_ios");
    EXPECT_EQ(store->UpdateSettings("default_ruleset", "ios_ios"), 0);
}

TEST_F(StoreFacade, TerminateKeepsTheQueueAndResetsTheTimer) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(store->PushTransaction(R"({"transaction_id":"t1"})"), 0);
    // Five updates of 100 each take 500 off the poll timer: 30000 - 500 = 29500. Terminate sets it
    // back to 30000, but the pushed transaction still counts as queued.
    Run(5, 100);
    EXPECT_EQ(store->GetTransactionPollTimer(), 29500);
    EXPECT_EQ(store->Terminate(), 0);
    EXPECT_FALSE(store->IsInitialized());
    EXPECT_EQ(store->GetController(), nullptr);
    EXPECT_EQ(store->GetTransactionPollTimer(), 30000);
    EXPECT_EQ(store->GetTransactionCount(), 1u);
}

TEST_F(StoreFacade, AnswersEmptyTextsWithoutCatalogueOrPromotion) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(store->GetItemJsonByEntryId("nothing"), "");
    EXPECT_EQ(store->GetPromotionEndDate(), "");
    EXPECT_EQ(store->GetItemCount(), 0);
    EXPECT_FALSE(store->HasProductList());
}

}  // namespace
