/*
 * Follows a purchase from the item's JSON to the request that the first service receives, and on
 * to the answer in the transaction queue. The fixture scripts the services, Start brings up a
 * store on them, and Run moves the pending work forward. The tests then compare the pending count,
 * the poll timer and the queue, which have to change together when a purchase is accepted and stay
 * as they were when it is refused. Buying by content id needs a loaded catalogue first, so that
 * test refreshes the store before it buys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/store_fixture.h"

namespace {

using iap::Store;

// The two methods differ in type, name and price, so the request shows which one was taken. The
// item's own user data is a plain string, which makes its replacement by an object or a number
// easy to see.
constexpr const char* kItem =
    R"({"entry_id":"e1","item":"coins","user_data":"old","billing_methods":[
        {"type":"ios","name":"ios","price":4.99,"content_id":"com.coins"},
        {"type":"web","name":"web","price":1}]})";

class StoreBuy : public iap::testing::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        At("KQEcommCRMService", "pre_buy_registration").echo = true;
        At("IOSBilling", "buy_product").echo = true;
        // With this code get_transaction has no transaction to report, so polling adds nothing to
        // the queue that a test did not put there.
        At("IOSBilling", "get_transaction").result = -10003;
    }
    // The request the rule's first service received.
    std::string LastRequest() {
        const std::vector<std::string>& inputs = Made("KQEcommCRMService").inputs;
        // Before any request the list is empty and back() would be undefined. The empty string
        // makes the caller's JSON check fail instead.
        return inputs.empty() ? std::string() : inputs.back();
    }
};

TEST_F(StoreBuy, RefusesBeforeInitialisation) {
    store = Store::CreateSingleInstance(std::weak_ptr<void>());
    EXPECT_EQ(store->BuyProduct(kItem, nullptr), -10003);
    // By id the code is -10002, the same as for an id that matches no item on a started store, and
    // not the -10003 that BuyProduct gives before initialisation.
    EXPECT_EQ(store->BuyProductById("com.coins", nullptr), -10002);
}

TEST_F(StoreBuy, BuildsTheRequestFromTheFirstBillingMethod) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(store->BuyProduct(kItem, R"({"location":"Direct"})"), 0);
    EXPECT_EQ(store->GetPendingBuyCount(), 1);
    // An accepted purchase shortens the poll timer to 1000. The refusal test below shows 30000 for
    // a store with nothing pending.
    EXPECT_EQ(store->GetTransactionPollTimer(), 1000);
    kqwebtools::JsonReader request(LastRequest());
    const Json::Value& value = request.GetValue();
    ASSERT_TRUE(value.isObject()) << LastRequest();
    // The request holds the item and the chosen billing method and nothing else. The given user
    // data replaces the item's "old" inside the item.
    EXPECT_EQ(value.size(), 2u);
    EXPECT_EQ(value["item"]["user_data"]["location"].asString(), "Direct");
    EXPECT_EQ(value["item"]["entry_id"].asString(), "e1");
    EXPECT_EQ(value["billing"]["name"].asString(), "ios");
    EXPECT_EQ(value["billing"]["price"].asDouble(), 4.99) << "numbers stay numbers";

    // Without user data the item's own goes in unchanged.
    ASSERT_EQ(store->BuyProduct(kItem, nullptr), 0);
    EXPECT_EQ(kqwebtools::JsonReader(LastRequest()).GetValue()["item"]["user_data"].asString(),
              "old");
    // User data of any JSON kind becomes the value.
    ASSERT_EQ(store->BuyProduct(kItem, "7"), 0);
    EXPECT_EQ(kqwebtools::JsonReader(LastRequest()).GetValue()["item"]["user_data"].asInt(), 7);
}

TEST_F(StoreBuy, RefusalsNameTheirCauseAndChangeNothing) {
    ASSERT_EQ(Start(), 0);
    struct Case {
        const char* item;
        const char* user;
        int32_t code;
        const char* message;
    };
    // In these rows -100002 means text that does not parse or a value of the wrong type, and
    // -100003 something absent, including an empty method list. User data "" is a parse failure,
    // unlike null, which keeps the item's own. The rule set's name joins type and name with an
    // underscore, so "ios" and "ios_partner" give "ios_ios_partner" in the last row.
    const Case cases[] = {
        {"{no", nullptr, -100002, "[Store Buy] Cannot parse items json : {no"},
        {R"({"entry_id":"e"})", nullptr, -100003,
         "[Store Buy] Cannot parse json to get the first billing method: "},
        {R"({"billing_methods":[]})", nullptr, -100003,
         "[Store Buy] Cannot parse json to get the first billing method: "},
        {R"({"billing_methods":[{"name":"ios"}]})", nullptr, -100003,
         "[Store Buy] Cannot parse billing type"},
        {R"({"billing_methods":[{"type":3,"name":"ios"}]})", nullptr, -100002,
         "[Store Buy] Cannot parse billing type"},
        {R"({"billing_methods":[{"type":"ios"}]})", nullptr, -100003,
         "[Store Buy] Cannot parse billing name"},
        {kItem, "", -100002, "Cannot parse json : "},
        // Only the whole name is replaced: this rule set does not exist.
        {R"({"billing_methods":[{"type":"ios","name":"ios_partner"}]})", nullptr, -10002,
         "RuleSet [ios_ios_partner] not found"},
    };
    for (const Case& row : cases) {
        // Several rows share a message, so the log is emptied each time. Otherwise an earlier
        // row's line could satisfy a later check.
        log.clear();
        Logged([&] { EXPECT_EQ(store->BuyProduct(row.item, row.user), row.code) << row.item; });
        EXPECT_TRUE(Logs(row.message)) << row.item << "\n" << log;
    }
    // The store is the same for all rows, so a count or timer changed by any one refusal would
    // show here.
    EXPECT_EQ(store->GetPendingBuyCount(), 0);
    EXPECT_EQ(store->GetTransactionPollTimer(), 30000);
    EXPECT_EQ(store->GetCommandCallbackCount(), 0u);
    // The partner's whole name buys through the shipped set.
    EXPECT_EQ(store->BuyProduct(R"({"billing_methods":[{"type":"ios_partner",
                                     "name":"ios_partner"}]})",
                                nullptr),
              0);
}

TEST_F(StoreBuy, AnswersQueueObjectsByteForByteAndDropNullOrNothing) {
    struct Case {
        const char* answer;
        int32_t pendingAfter;
        bool queued;
    };
    // An empty answer leaves the purchase pending, a JSON null ends it with nothing to queue, and
    // an object ends it and is queued. The spaces around the colon in the last row would be lost
    // if the answer were parsed and written again.
    const Case cases[] = {
        {"", 1, false},
        {"null", 0, false},
        {R"({"transaction_id" : "t1"})", 0, true},
    };
    for (const Case& row : cases) {
        // The old store goes first, so that each row starts with no pending purchase and an empty
        // queue.
        store.reset();
        // Assigning a whole script also drops the echo that SetUp turned on, so the row's text is
        // the answer.
        At("IOSBilling", "buy_product") = {1, 0, "", row.answer, 0, false, false};
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(store->BuyProduct(kItem, nullptr), 0);
        Run(4);
        EXPECT_EQ(store->GetPendingBuyCount(), row.pendingAfter) << row.answer;
        const std::vector<std::string> queued = Queue();
        EXPECT_EQ(queued,
                  row.queued ? std::vector<std::string>{row.answer} : std::vector<std::string>{})
            << row.answer;
    }
}

TEST_F(StoreBuy, ByContentIdMatchesTheFirstMethodOnly) {
    // Item "a" has "second" only on its second billing method, so that id must not be found. Items
    // "b" and "c" both have "shared" on their first method, and the earlier one, "b", has to win.
    At("IOSBilling", "confirm_product_crm").data =
        R"({"items":[
        {"entry_id":"a","item":"coins","name":"A","description":"d","locale":"en_US=USD","sku":3,"quantity":1,"billing_methods":[{"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":1,"display_price":"$1"},
                                            {"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":1,"display_price":"$1","content_id":"second"}]},
        {"entry_id":"b","item":"coins","name":"B","description":"d","locale":"en_US=USD","sku":3,"quantity":1,"billing_methods":[{"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":1,"display_price":"$1","content_id":"shared"}]},
        {"entry_id":"c","item":"coins","name":"C","description":"d","locale":"en_US=USD","sku":3,"quantity":1,"billing_methods":[{"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":1,"display_price":"$1","content_id":"shared"}]}]})";
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(store->RefreshCRMStore(), 0);
    Run(6);
    // The lookups below mean something only with all three items loaded. On an empty catalogue the
    // check for "second" would pass for the wrong reason.
    ASSERT_EQ(store->GetItemCount(), 3);
    EXPECT_EQ(store->GetItemJsonByContentId("second"), "");
    EXPECT_EQ(store->BuyProductById("second", nullptr), -10002);
    EXPECT_NE(store->GetItemJsonByContentId("shared").find("\"b\""), std::string::npos);
    ASSERT_EQ(store->BuyProductById("shared", nullptr), 0);
    EXPECT_EQ(kqwebtools::JsonReader(LastRequest()).GetValue()["item"]["entry_id"].asString(), "b");
}

TEST_F(StoreBuy, APendingPurchasePollsEverySecond) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(store->BuyProduct(kItem, nullptr), 0);
    // One step of 1001 passes the 1000 timer, so a poll command has to be under way afterwards.
    // The timer then starts again at 1000 rather than 30000.
    Run(1, 1001);
    EXPECT_NE(store->GetTransactionPollCommandId(), 0u);
    EXPECT_EQ(store->GetTransactionPollTimer(), 1000) << "a purchase is still pending";
}

}  // namespace
