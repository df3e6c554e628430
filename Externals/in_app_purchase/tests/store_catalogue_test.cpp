/*
 * Covers the two ways a catalogue gets into the store: a refresh, which asks the services for it,
 * and a confirmation of products the caller already has. Both only start work and return 0, and
 * the outcome appears after Run, through the getters or the completion callback. While one is
 * under way another is refused with -10004. A catalogue that loads also triggers one check of its
 * items' limitations, which the fixture counts from the requests a scripted service received.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/store_fixture.h"

namespace {

using iap::Store;

// Two items and a promotion, as the federation service's game object has it.
constexpr const char* kCatalogue = R"({"promotion":{"end_date":"2027-01-15 12:00:00Z"},
 "game_object":[{"id":81,"name":"coins","max":999}],
 "items":[
  {"entry_id":"coins_500","item":"coins","name":"Bag","description":"d","locale":"en_US=USD","sku":1,"quantity":500,"icon":"a.png",
   "billing_methods":[{"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":4.99,"display_price":"$4.99",
                       "content_id":"com.veld2.coins500"}]},
  {"entry_id":"coins_900","item":"coins","name":"Pile","description":"d","locale":"en_US=USD","sku":2,"quantity":900,
   "billing_methods":[{"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":7.99,"display_price":"$7.99"}]}]})";

class StoreCatalogueRefresh : public iap::testing::StoreFixture {
protected:
    size_t Count(const std::string& service, const std::string& setting) {
        const std::vector<std::string>& got = Made(service).settings;
        return static_cast<size_t>(std::count(got.begin(), got.end(), setting));
    }
    // Counts the requests to this service whose text mentions "entry_id". Requests without item
    // data are left out, so the number stands for the checks and not for all traffic.
    size_t LimitationChecks() {
        size_t count = 0;
        for (const std::string& input : Made("KQEcommCRMService").inputs)
            count += input.find("entry_id") != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(StoreCatalogueRefresh, RefreshLoadsTheCatalogueAndChecksItsLimitations) {
    store = Store::CreateSingleInstance(std::weak_ptr<void>());
    // A store that was created but not started refuses the refresh with -10003 and logs the
    // reason.
    Logged([&] { EXPECT_EQ(store->RefreshCRMStore(), -10003); });
    EXPECT_TRUE(Logs("[Store Refresh] The store must be initialized before refreshing."));
    store.reset();

    At("IOSBilling", "confirm_product_crm").data = kCatalogue;
    ASSERT_EQ(Start(), 0);
    Logged([&] { EXPECT_EQ(store->RefreshCRMStore(), 0); });
    EXPECT_TRUE(Logs("Federation mode is ON")) << log;
    EXPECT_EQ(Count("FederationCRMService", "no_fed"), 1u);
    EXPECT_TRUE(store->IsRefreshing());
    // The first refresh is still running, so this one is refused before it sends any setting. The
    // "no_fed" count stays at 1.
    EXPECT_EQ(store->RefreshCRMStore(), -10004);
    EXPECT_EQ(Count("FederationCRMService", "no_fed"), 1u) << "a refused refresh changes nothing";
    Run(6);
    EXPECT_FALSE(store->IsRefreshing());
    EXPECT_TRUE(store->HasProductList());
    EXPECT_EQ(store->GetItemCount(), 2);
    EXPECT_EQ(store->GetPromotionEndDate(), "2027-01-15 12:00:00Z");
    EXPECT_NE(store->GetItemJsonByEntryId("coins_900").find("Pile"), std::string::npos);
    // Both items go into a single check, so the count is 1 and not 2.
    EXPECT_EQ(LimitationChecks(), 1u);
    std::string data, result;
    EXPECT_EQ(store->GetStoreData(data), 0);
    // The store data is the service's answer unchanged, line breaks included, not a rewritten form
    // of it.
    EXPECT_EQ(data, kCatalogue);
    EXPECT_EQ(store->GetRefreshResult(result), 0);
    EXPECT_NE(result.find("\"iap_error\":0"), std::string::npos) << result;
}

TEST_F(StoreCatalogueRefresh, AFailedOrEmptyRefreshKeepsTheCatalogue) {
    ASSERT_EQ(Start(), 0);
    std::string out = "kept";
    // Before any refresh there is neither data nor result to parse. Both getters answer -100003
    // and leave the caller's string alone.
    Logged([&] {
        EXPECT_EQ(store->GetStoreData(out), -100003);
        EXPECT_EQ(store->GetRefreshResult(out), -100003);
    });
    EXPECT_EQ(out, "kept");
    // The logged text is empty here, so the line either ends right after the colon and space or
    // goes on with a suffix in parentheses. Both forms are accepted.
    EXPECT_TRUE(Logs("[Store Get Data] Cannot parse json : \n") ||
                Logs("[Store Get Data] Cannot parse json :  ("))
        << log;
    EXPECT_TRUE(Logs("[Store Refresh] Cannot parse the refresh result : "));

    // The shipped rule's first service fails: the code and its empty data.
    Made("FederationCRMService").scripts["get_contentlist"].result = -11003;
    // The script was changed on the service already made, since the store is running. The refresh
    // itself still answers 0, because the service's failure comes only later.
    ASSERT_EQ(store->RefreshCRMStore(), 0);
    Run(4);
    EXPECT_EQ(store->GetStoreData(out), -11003);
    // Here the getter does write: the failed refresh left empty data, which replaces "kept"
    // although the returned code is the service's -11003.
    EXPECT_EQ(out, "");
    EXPECT_FALSE(store->HasProductList());
    EXPECT_EQ(LimitationChecks(), 0u);
}

TEST_F(StoreCatalogueRefresh, ConfirmationReportsItsOutcomeOnce) {
    struct Case {
        const char* data;
        bool outcome;
        const char* message;  // empty: none
        bool loads;
    };
    // An array is valid JSON but counts as a parse failure because it is not an object, and
    // "items" of the wrong kind counts as missing. An empty list reports false without any
    // message, since nothing is malformed.
    const Case cases[] = {
        {"[1]", false, "[ProcessConfirmProducts] response data failed to parse", false},
        {"not json", false, "[ProcessConfirmProducts] response data failed to parse", false},
        {"{}", false, "[ProcessConfirmProducts] \"items\" missing from json", false},
        {R"({"items":{}})", false, "[ProcessConfirmProducts] \"items\" missing from json", false},
        {R"({"items":[]})", false, "", false},
        {kCatalogue, true, "", true},
    };
    for (const Case& row : cases) {
        store.reset();
        log.clear();
        At("IOSBilling", "confirm_cached_products").data = row.data;
        ASSERT_EQ(Start(), 0);
        // Keeping each call in a list checks the number and the value at once: a completion called
        // twice, or not at all, fails the comparison.
        std::vector<bool> outcomes;
        ASSERT_EQ(store->ConfirmProducts(R"({"promotion":{"end_date":"2030-01-01"}})",
                                         [&](bool ok) { outcomes.push_back(ok); }),
                  0);
        Run(4);
        EXPECT_EQ(outcomes, std::vector<bool>{row.outcome}) << row.data;
        if (*row.message != '\0')
            EXPECT_TRUE(Logs(row.message)) << row.data;
        // Applies to the rows without a message, which must not log any line of this step.
        EXPECT_FALSE(Logs("[ProcessConfirmProducts]") && *row.message == '\0') << row.data;
        EXPECT_EQ(store->HasProductList(), row.loads) << row.data;
        EXPECT_EQ(LimitationChecks(), row.loads ? 1u : 0u) << row.data;
        // The promotion comes from the configuration, not the answer.
        EXPECT_EQ(store->GetPromotionEndDate(), "2030-01-01") << row.data;
    }
}

TEST_F(StoreCatalogueRefresh, ARefusedConfirmationStillChoosesTheCompletion) {
    At("IOSBilling", "confirm_cached_products").data = kCatalogue;
    ASSERT_EQ(Start(), 0);
    int first = 0, second = 0;
    ASSERT_EQ(store->ConfirmProducts("{}", [&](bool) { ++first; }), 0);
    // The call is refused, yet its completion replaces the first one. The running confirmation
    // then reports to the second callback only, as the two counters show.
    EXPECT_EQ(store->ConfirmProducts("{}", [&](bool) { ++second; }), -10004);
    EXPECT_EQ(store->RefreshCRMStore(), -10004);
    Run(4);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // A null completion is never called.
    ASSERT_EQ(store->ConfirmProducts("{}", nullptr), 0);
    // The earlier confirmation has ended, so this one was accepted. Nothing is asserted
    // afterwards: the check is that the run gets through with no completion to call.
    Run(4);
}

}  // namespace
