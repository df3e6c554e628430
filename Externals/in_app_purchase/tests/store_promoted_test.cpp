// The store with the App Store service on the StoreKit stand-in and the
// other services scripted: payments the App Store offered on its own pages
// become store purchases (from the catalogue, else from the in-store asset
// the store downloads), and the receipt restore of a system from 7.0 on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kqwebtools/codec.h"
#include "platform/run_loop.h"
#include "platform/storekit.h"
#include "service/ios_billing/iap_ios_billing.h"
#include "service/ios_billing/iap_ios_store_delegate.h"
#include "service/ios_billing/iap_ios_transaction_observer.h"
#include "support/store_fixture.h"

namespace {
namespace store_promoted {

namespace sk = platform::storekit;
using iap::Store;

constexpr const char* kMethod =
    R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":1,)"
    R"("display_price":"$1","content_id":")";

std::string Entry(const std::string& entryId, const std::string& contentId) {
    return R"({"entry_id":")" + entryId +
           R"(","item":"coins","name":"Bag","description":"d","locale":"en_US@currency=USD",)"
           R"("sku":1,"quantity":500,"billing_methods":[)" +
           kMethod + contentId + R"("}]})";
}

std::vector<int32_t> g_failures;
void RecordFailure(int32_t code) {
    g_failures.push_back(code);
}

class StoreWithAppStore : public iap::testing::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Store::SetServiceFactoryHookForTest([](const std::string& name) -> iap::ServiceFactory* {
            if (name == "IOSBilling")
                return iap::New<iap::ServiceFactoryOf<iap::IOSBilling>>();
            return iap::New<iap::testing::ScriptedFactory>(name);
        });
        sk::ResetForTesting(true);
        const std::string script = root + "/storekit.json";
        Touch(script, R"({"products":[
            {"id":"coins_500","price":4.99,"locale":"en_US@currency=USD","title":"500 coins"},
            {"id":"coins_1200","price":9.99,"locale":"en_US@currency=USD","title":"1200 coins"},
            {"id":"suit_gold","price":2.99,"locale":"en_US@currency=USD","title":"Gold suit",
             "description":"Shiny"},
            {"id":"ghost","price":0.99,"locale":"en_US@currency=USD","title":"Ghost"}],
            "outcomes":{"coins_500":"purchased"},"refresh":"write"})");
        platform::SetSetting("storekit.script", script);
        g_failures.clear();
        // No poll in these tests: the transactions stay with the observer.
        At("IOSBilling", "get_transaction").result = -10003;
        // The registration hands the purchase on to buy_product.
        At("KQEcommCRMService", "pre_buy_registration").echo = true;
    }
    void TearDown() override {
        Frames(2);
        iap::SetInStoreItemsReady(false);
        StoreFixture::TearDown();
        sk::ResetForTesting(true);
        platform::ClearSetting("storekit.script");
        platform::ClearSetting("device.systemVersion");
    }
    // Store updates with StoreKit's callbacks between them.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            if (store)
                Run(1);
            for (int j = 0; j < 5; ++j)
                platform::RunLoop::Main().RunOnce(0.001);
        }
    }
    iap::IOSBilling& Billing() {
        iap::Service* service = nullptr;
        store->GetController()->GetServices().GetService("IOSBilling", service);
        EXPECT_NE(service, nullptr);
        return *static_cast<iap::IOSBilling*>(service);
    }
    // The buy_product inputs the e-commerce service registered.
    std::vector<std::string> Registrations() {
        std::vector<std::string> out;
        for (const std::string& input : Made("KQEcommCRMService").inputs)
            if (input.find("\"billing\"") != std::string::npos)
                out.push_back(input);
        return out;
    }
    // The assets service serves an in-store list naming the gold suit, which
    // the catalogue does not sell.
    void ServeInStoreAsset() {
        const std::string asset =
            R"({"appstore_purchases":[{"content_id":"suit_gold","entry_id":"suit_gold",)"
            R"("item":"suit","sku":9,"quantity":1,"locale":"en_US@currency=USD"}]})";
        At("AssetsCRMService", "download_icons").data = R"({"icon_name":")" + savePath +
                                                        R"(ios_instore_items","icon_data":")" +
                                                        kqwebtools::UrlEncode(asset) + "\"}";
    }
    // The e-commerce registration's answer waits while this is set.
    bool registrationHeld = false;
    void LoadCatalogue(const std::string& prices) {
        At("FederationCRMService", "get_game_object").data = R"({"prices":[)" + prices + "]}";
        ASSERT_EQ(Start(), 0);
        Frames(2);
        Logged([&] { ASSERT_EQ(store->RefreshCRMStore(), 0); });
    }
};

TEST_F(StoreWithAppStore, AnOfferedCataloguePaymentIsBoughtOncePerUpdateOldestFirst) {
    LoadCatalogue(Entry("coins_500", "coins_500") + "," + Entry("coins_1200", "coins_1200"));
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("coins_1200"));
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("coins_500"));
    platform::RunLoop::Main().RunOnce(0.001);
    // While the catalogue is being refreshed the offers wait.
    iap::ios_billing::TransactionObserver* observer = Billing().GetTransactionObserver();
    ASSERT_NE(observer, nullptr);
    for (int i = 0; i < 20 && !store->HasProductList(); ++i) {
        ASSERT_TRUE(observer->hasSavedPaymentWithContentId("coins_1200"));
        Frames(1);
    }
    ASSERT_TRUE(store->HasProductList()) << log;
    EXPECT_EQ(store->GetItemCount(), 2);
    Frames(1);
    EXPECT_FALSE(observer->hasSavedPaymentWithContentId("coins_1200")) << "the oldest went first";
    EXPECT_TRUE(observer->hasSavedPaymentWithContentId("coins_500"));
    Frames(1);
    EXPECT_FALSE(observer->hasSavedPayments());
    Frames(3);
    const std::vector<std::string> bought = Registrations();
    ASSERT_EQ(bought.size(), 2u) << log;
    for (const std::string& input : bought) {
        const Json::Value value = kqwebtools::JsonReader(input).GetValue();
        EXPECT_EQ(kqwebtools::JsonText(value["item"]["user_data"]), "{\"location\":\"appstore\"}\n")
            << input;
    }
    EXPECT_NE(bought[0].find("coins_1200"), std::string::npos);
    EXPECT_EQ(sk::PaymentQueue::Default().PendingTransactions().size(), 2u)
        << "both payments went to StoreKit";
    EXPECT_TRUE(g_failures.empty());
}

TEST_F(StoreWithAppStore, AnOfferOnlyTheInStoreAssetListsIsBoughtFromIt) {
    ServeInStoreAsset();
    LoadCatalogue(Entry("coins_500", "coins_500"));
    Frames(8);
    ASSERT_TRUE(store->HasProductList());
    store->SetPromotedPurchaseErrorCallback(&RecordFailure);
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("suit_gold"));
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("ghost"));
    Frames(6);
    EXPECT_TRUE(store->AreInstoreItemsReady()) << "the first miss fetched the asset\n" << log;
    iap::ios_billing::TransactionObserver* observer = Billing().GetTransactionObserver();
    EXPECT_FALSE(observer->hasSavedPaymentWithContentId("suit_gold"));
    const std::vector<std::string> bought = Registrations();
    ASSERT_EQ(bought.size(), 1u) << log;
    EXPECT_NE(bought[0].find("Gold suit"), std::string::npos) << "StoreKit's title";
    EXPECT_NE(bought[0].find("\"location\":\"appstore\""), std::string::npos);

    // A product neither list has stays saved and is reported once per update.
    ASSERT_TRUE(observer->hasSavedPaymentWithContentId("ghost"));
    log.clear();
    Frames(3);
    size_t lines = 0;
    for (size_t at = log.find("Promoted content id not found in asset config");
         at != std::string::npos;
         at = log.find("Promoted content id not found in asset config", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << log;
    EXPECT_TRUE(observer->hasSavedPaymentWithContentId("ghost"));
    EXPECT_TRUE(g_failures.empty()) << "not found is logged, not reported";
    EXPECT_EQ(Registrations().size(), 1u) << "the in-store purchase started once";
}

// An offer only the in-store asset lists is paid for through the product
// the App Store offered with it, which the billing layer keeps beside the
// catalogue's products. A catalogue confirmation that lands while the
// purchase's registration with the e-commerce server is still unanswered
// replaces the catalogue's products, not that one: once the registration
// answers, the payment reaches StoreKit's queue, once.
TEST_F(StoreWithAppStore, AnOfferOutlivesACatalogueConfirmationDuringItsRegistration) {
    ServeInStoreAsset();
    At("KQEcommCRMService", "pre_buy_registration").heldWhile = &registrationHeld;
    LoadCatalogue(Entry("coins_500", "coins_500"));
    for (int i = 0; i < 20 && !store->HasProductList(); ++i)
        Frames(1);
    ASSERT_TRUE(store->HasProductList()) << log;
    registrationHeld = true;
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("suit_gold"));
    for (int i = 0; i < 20 && Registrations().empty(); ++i)
        Frames(1);
    ASSERT_EQ(Registrations().size(), 1u) << "the purchase started\n" << log;
    EXPECT_FALSE(Billing().GetTransactionObserver()->hasSavedPayments());
    EXPECT_TRUE(sk::PaymentQueue::Default().PendingTransactions().empty())
        << "no payment before the registration answers";

    // The catalogue is confirmed with StoreKit again: its answer lists only
    // the catalogue's product.
    Logged([&] { ASSERT_EQ(store->RefreshCRMStore(), 0); });
    for (int i = 0; i < 20 && store->IsRefreshing(); ++i)
        Frames(1);
    ASSERT_FALSE(store->IsRefreshing()) << log;
    const iap::ios_billing::ItemInfoTable answered =
        Billing().GetStoreDelegate()->getMerchantItemInfo();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered.count("coins_500"), 1u);
    EXPECT_TRUE(sk::PaymentQueue::Default().PendingTransactions().empty());

    registrationHeld = false;
    Frames(6);
    const std::vector<sk::TransactionRef> pending =
        sk::PaymentQueue::Default().PendingTransactions();
    ASSERT_EQ(pending.size(), 1u) << "the offer the player tapped is paid\n" << log;
    ASSERT_TRUE(pending[0]->payment.has_value());
    EXPECT_EQ(pending[0]->payment->productIdentifier.value_or(""), "suit_gold");
    EXPECT_EQ(Registrations().size(), 1u) << "and bought once";
    EXPECT_FALSE(Billing().GetTransactionObserver()->hasSavedPayments());
    EXPECT_TRUE(g_failures.empty());
}

// The game's gate is asked before an offer becomes a payment: while it says
// wait the offer stays saved and nothing reaches StoreKit; a refusal drops
// the offer unpaid; a go buys it as before.
TEST_F(StoreWithAppStore, TheGamesGateHoldsOrRefusesAnOfferBeforeItsPayment) {
    LoadCatalogue(Entry("coins_500", "coins_500") + "," + Entry("coins_1200", "coins_1200"));
    for (int i = 0; i < 20 && !store->HasProductList(); ++i)
        Frames(1);
    ASSERT_TRUE(store->HasProductList()) << log;
    std::vector<std::string> asked;
    int32_t verdict = Store::kPromotedWait;
    store->SetPromotedPurchaseGate([&](const std::string& contentId) {
        asked.push_back(contentId);
        return contentId == "coins_1200" ? Store::kPromotedRefuse : verdict;
    });
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("coins_500"));
    Frames(4);
    iap::ios_billing::TransactionObserver* observer = Billing().GetTransactionObserver();
    ASSERT_NE(observer, nullptr);
    EXPECT_TRUE(observer->hasSavedPaymentWithContentId("coins_500"));
    EXPECT_GE(asked.size(), 3u) << "asked again in every update while it waits";
    EXPECT_TRUE(Registrations().empty());
    EXPECT_TRUE(sk::PaymentQueue::Default().PendingTransactions().empty());

    ASSERT_EQ(observer->removeSavedPaymentWithContentId("coins_500"), 0);
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("coins_1200"));
    Frames(3);
    EXPECT_FALSE(observer->hasSavedPayments()) << "the refused offer is dropped";
    EXPECT_NE(log.find("Promoted content id coins_1200 refused by the game"), std::string::npos)
        << log;
    EXPECT_TRUE(Registrations().empty());
    EXPECT_TRUE(sk::PaymentQueue::Default().PendingTransactions().empty()) << "never charged";

    verdict = Store::kPromotedGo;
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("coins_500"));
    Frames(4);
    EXPECT_FALSE(observer->hasSavedPayments());
    ASSERT_EQ(Registrations().size(), 1u) << log;
    EXPECT_NE(Registrations()[0].find("coins_500"), std::string::npos);
}

// A rule set that cannot buy: the in-store purchase's refusal reaches the
// game's callback, the catalogue purchase's refusal does not; both offers
// stay saved and are tried again.
TEST_F(StoreWithAppStore, ARefusedInStorePurchaseIsReportedAndTheOfferKept) {
    Store::SetBuiltInRuleSetForTest(R"({"name":"ios_ios","rules":[
        {"name":"get_product_list","actions":[
          {"service":"FederationCRMService","request":"get_game_object"},
          {"service":"IOSBilling","request":"confirm_product_crm"}]},
        {"name":"check_limitations","actions":[
          {"service":"KQEcommCRMService","request":"check_limitations"}]},
        {"name":"download_icons","actions":[
          {"service":"AssetsCRMService","request":"download_icons"}]}]})");
    ServeInStoreAsset();
    LoadCatalogue(Entry("coins_500", "coins_500"));
    Frames(8);
    ASSERT_TRUE(store->HasProductList()) << log;
    store->SetPromotedPurchaseErrorCallback(&RecordFailure);
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("coins_500"));
    Frames(3);
    iap::ios_billing::TransactionObserver* observer = Billing().GetTransactionObserver();
    EXPECT_TRUE(observer->hasSavedPaymentWithContentId("coins_500"));
    EXPECT_TRUE(g_failures.empty()) << "a catalogue item's refusal is not reported";
    ASSERT_EQ(observer->removeSavedPaymentWithContentId("coins_500"), 0);
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("suit_gold"));
    Frames(4);
    ASSERT_FALSE(g_failures.empty()) << log;
    EXPECT_NE(g_failures[0], 0);
    EXPECT_TRUE(observer->hasSavedPaymentWithContentId("suit_gold"));
    EXPECT_TRUE(Registrations().empty());
}

// System 7.1 with a failure callback: the receipt is refreshed through
// StoreKit and sent to the e-commerce restore, whose answer queues the
// transactions or reports its code; a refresh that leaves no receipt is
// reported as -11012.
TEST_F(StoreWithAppStore, TheReceiptRestoreQueuesTransactionsOrReportsTheFailure) {
    platform::SetSetting("device.systemVersion", "7.1");
    struct Row {
        const char* refresh;
        const char* answer;
        size_t queued;
        std::vector<int32_t> failures;
    };
    const Row rows[] = {
        {"write", R"([{"transaction_id":"a"},7,null,{"transaction_id":"c"}])", 2, {}},
        {"write", R"({"code":3})", 0, {3}},
        {"delete", "[]", 0, {-11012}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        store.reset();
        g_failures.clear();
        Touch(root + "/storekit.json",
              std::string(R"({"products":[],"refresh":")") + row.refresh + "\"}");
        At("KQEcommCRMService", "restore_transactions").data = row.answer;
        ASSERT_EQ(Start(), 0);
        store->SetRestoreFailedCallback(&RecordFailure);
        Frames(2);
        ASSERT_EQ(store->RestorePurchases(), 0);
        Frames(6);
        EXPECT_EQ(store->GetTransactionCount(), row.queued);
        EXPECT_EQ(g_failures, row.failures);
        const std::vector<std::string>& sent = Made("KQEcommCRMService").inputs;
        const bool sentReceipt =
            std::any_of(sent.begin(), sent.end(),
                        [](const std::string& input) { return input.find("U0tSMQ") == 0; });
        EXPECT_EQ(sentReceipt, row.failures != std::vector<int32_t>{-11012})
            << "the stand-in's receipt goes out percent-encoded Base64";
    }
}

}  // namespace store_promoted
}  // namespace
