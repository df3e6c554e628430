// The App Store product catalogue on the StoreKit stand-in: product queries
// and what stays of an earlier answer, prices (the store's own texts, the
// system formatter for a currency the store lacks, no locale at all), and
// buy_product picking the item's App Store method and starting a payment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kqwebtools/json.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/storekit.h"
#include "price/Price.h"
#include "service/ios_billing/iap_ios_billing_request.h"
#include "service/ios_billing/iap_ios_billing_requests.h"
#include "service/ios_billing/iap_ios_store_delegate.h"

namespace {

namespace sk = platform::storekit;
using iap::ios_billing::StoreDelegate;

// Each test gets its own directory with a StoreKit script in it. The store locale is static state
// of StoreDelegate and outlives the delegates that the tests create, so it is reset on both ends,
// or the currency of one test would leak into the next.
class StoreDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        // The process id and the test name keep runs that share a temporary directory apart.
        dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/iosdelegate_" +
               std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        platform::SetSandboxRoot(dir_);
        WriteScript(R"({"products":[
            {"id":"coins_500","price":4.99,"locale":"en_US@currency=USD","title":"500 coins",
             "description":" \u00a0\u3000Gold for the road\n\u2028"},
            {"id":"blank","price":0.99,"locale":"de_DE@currency=EUR","title":"Blank",
             "description":" \n\t\u00a0"},
            {"id":"plain","price":1.99},
            {"id":"won","price":1200,"locale":"ko_KR@currency=KRW","title":"Won"},
            {"id":"","price":3}]})");
        sk::ResetForTesting(true);
        StoreDelegate::resetStoreLocaleForTesting();
    }
    void TearDown() override {
        // Answers still waiting on the main loop are delivered before the script and the directory
        // go away.
        Drain();
        sk::ResetForTesting(true);
        StoreDelegate::resetStoreLocaleForTesting();
        platform::ClearSetting("storekit.script");
        std::filesystem::remove_all(dir_);
    }
    // The temporary stream closes at the end of its statement, so the file is complete before the
    // setting names it. A test may call this again midway to change what the next query gets.
    void WriteScript(const std::string& text) {
        const std::string path = dir_ + "/storekit.json";
        std::ofstream(path) << text;
        platform::SetSetting("storekit.script", path);
    }
    // Runs a fixed 20 turns without checking for an answer. Unless a test changes the delivery,
    // queries are answered on this loop, so a delegate stays in state 1 until this is called.
    static void Drain() {
        for (int i = 0; i < 20; ++i)
            platform::RunLoop::Main().RunOnce(0.001);
    }
    std::string dir_;
};

// One delegate goes through three answers, and each step builds on the tables, locale and payments
// left by the step before, so the order matters. getState gives 0 with no query started, 1 while
// one is in flight and 2 once it is answered; a failed query gives -1.
TEST_F(StoreDelegateTest, KeepsTheLastAnswerThatHeldProducts) {
    StoreDelegate delegate;
    delegate.init();
    delegate.requestProductData({});
    EXPECT_EQ(delegate.getState(), 0) << "an empty list starts nothing";
    EXPECT_EQ(delegate.buyProduct("coins_500"), -12001) << "no product known yet";
    EXPECT_EQ(delegate.buyProduct(nullptr), -10002);

    delegate.requestProductData({"coins_500", "blank", "gone"});
    EXPECT_EQ(delegate.getState(), 1);
    // One query at a time: this list is dropped.
    delegate.requestProductData({"plain"});
    Drain();
    ASSERT_EQ(delegate.getState(), 2);
    iap::ios_billing::ItemInfoTable items = delegate.getMerchantItemInfo();
    ASSERT_EQ(items.size(), 2u) << "\"plain\" was never asked for, \"gone\" is unknown";
    // A reference into the local table: it must not be used once items is assigned the later
    // answer below.
    const iap::AppleItemInfo& coins = items.at("coins_500");
    EXPECT_EQ(coins.m_title, "500 coins");
    EXPECT_EQ(coins.m_description, "Gold for the road") << "Unicode blanks trimmed";
    EXPECT_EQ(coins.m_locale, "en_US@currency=USD");
    EXPECT_EQ(coins.m_currencyCode, "USD");
    EXPECT_EQ(coins.m_currencySymbol, iap::GetCurrencySymbol("USD"));
    // The expected text comes from LocalizePrice itself, so this checks the arguments:
    // en_US@currency=USD has to split into language en, country US and currency USD.
    EXPECT_EQ(coins.m_localizedPrice, iap::LocalizePrice("USD", "US", "en", 4.99));
    EXPECT_DOUBLE_EQ(coins.m_price, 4.99);
    EXPECT_EQ(items.at("blank").m_description, "") << "a description of blanks only";
    EXPECT_EQ(items.at("blank").m_currencyCode, "USD")
        << "the first valid product sets the store locale for the whole answer";
    EXPECT_EQ(StoreDelegate::storeLocale().value_or(""), "en_US@currency=USD");

    // An answer without products keeps the tables and the locale.
    delegate.requestProductData({"gone"});
    Drain();
    // State 2 says that the query was answered, not that the answer held a product.
    EXPECT_EQ(delegate.getState(), 2);
    EXPECT_EQ(delegate.getMerchantItemInfo().size(), 2u);
    EXPECT_EQ(StoreDelegate::storeLocale().value_or(""), "en_US@currency=USD");
    // A product of that earlier answer can still be bought.
    EXPECT_EQ(delegate.buyProduct("coins_500"), 0);
    // This payment stays in the queue, which makes the later purchase of "promo" the second entry.
    ASSERT_EQ(sk::PaymentQueue::Default().PendingTransactions().size(), 1u);

    // An offered product joins; a known identifier keeps its product.
    auto offeredCoins = std::make_shared<sk::Product>();
    offeredCoins->productIdentifier = "blank";
    offeredCoins->price = 100;
    const sk::ProductRef before = delegate.getProduct("blank");
    // The answer's "blank" wins for now, but the offered one is remembered and comes forward
    // further down, once an answer no longer has "blank".
    delegate.addProduct(offeredCoins);
    EXPECT_EQ(delegate.getProduct("blank"), before);
    auto offered = std::make_shared<sk::Product>();
    offered->productIdentifier = "promo";
    offered->price = 1;
    delegate.addProduct(offered);
    EXPECT_EQ(delegate.getProduct("promo"), offered);
    EXPECT_EQ(delegate.getProduct(nullptr), nullptr);

    // A new answer with products replaces both tables; a product without an
    // identifier is rejected, one without a locale leaves the store locale
    // unset, so its price uses the unknown currency's style.
    delegate.requestProductData({"", "plain"});
    Drain();
    items = delegate.getMerchantItemInfo();
    ASSERT_EQ(items.size(), 1u);
    const iap::AppleItemInfo& plain = items.at("plain");
    EXPECT_EQ(plain.m_localizedPrice, iap::LocalizePrice("UKN", "US", "en", 1.99));
    EXPECT_EQ(plain.m_currencyCode, "");
    EXPECT_EQ(plain.m_currencySymbol, "");
    EXPECT_EQ(plain.m_locale, "");
    EXPECT_EQ(plain.m_title, "");
    EXPECT_FALSE(StoreDelegate::storeLocale().has_value());
    EXPECT_EQ(delegate.buyProduct("coins_500"), -12001) << "the old answer's products are gone";
    // What the App Store offered stays payable: its purchase may be on its
    // way to the queue while a catalogue confirmation lands.
    EXPECT_EQ(delegate.getProduct("promo"), offered);
    EXPECT_EQ(delegate.getProduct("blank"), offeredCoins) << "the answer had it no more";
    EXPECT_EQ(delegate.buyProduct("promo"), 0);
    ASSERT_EQ(sk::PaymentQueue::Default().PendingTransactions().size(), 2u);
    EXPECT_EQ(sk::PaymentQueue::Default().PendingTransactions()[1]->payment->productIdentifier,
              "promo");
}

// The store's own price rules have nothing for KRW, so text and symbol come from the system
// formatter, which gives the won no decimals: 1200 is shown as 1,200.
TEST_F(StoreDelegateTest, ACurrencyTheStoreLacksIsFormattedByTheSystem) {
    StoreDelegate delegate;
    delegate.init();
    ASSERT_EQ(iap::GetCurrencySymbol("KRW"), "") << "the fixture needs a currency without a rule";
    delegate.requestProductData({"won"});
    Drain();
    const iap::AppleItemInfo won = delegate.getMerchantItemInfo().at("won");
    EXPECT_EQ(won.m_localizedPrice, "\u20a91,200");
    EXPECT_EQ(won.m_currencyCode, "KRW");
    EXPECT_EQ(won.m_currencySymbol, "\u20a9");
    // A locale without the currency keyword has its country's currency;
    // one without a country has none.
    EXPECT_EQ(sk::ReadLocale("en_GB").currencyCode, "GBP");
    EXPECT_EQ(sk::ReadLocale("en_GB").countryCode, "GB");
    // The keyword beats the country, since Canada alone would give CAD, and its lower-case code
    // comes back in capitals.
    EXPECT_EQ(sk::ReadLocale("fr_CA@currency=usd").currencyCode, "USD");
    EXPECT_EQ(sk::ReadLocale("fr").currencyCode, "");
    EXPECT_EQ(sk::ReadLocale("fr").languageCode, "fr");
    const sk::CurrencyText none = sk::FormatCurrency("en_US@currency=USD", 0.0 / 0.0);
    EXPECT_EQ(none.text, "") << "no text for a price that is not a number";
}

TEST_F(StoreDelegateTest, AFailedOrCancelledQueryKeepsTheTables) {
    StoreDelegate delegate;
    delegate.init();
    delegate.requestProductData({"coins_500"});
    Drain();
    ASSERT_EQ(delegate.getMerchantItemInfo().size(), 1u);

    delegate.requestProductData({"blank"});
    delegate.cancelProductsRequest();
    // Cancelling goes back to 0, not to the 2 of the earlier answer, though the table of that
    // answer stays readable.
    EXPECT_EQ(delegate.getState(), 0);
    // Gives a late answer the chance to arrive; without these turns the next check would pass even
    // if the query were still alive.
    Drain();
    EXPECT_EQ(delegate.getState(), 0) << "a cancelled query answers nothing";
    EXPECT_EQ(delegate.getMerchantItemInfo().count("coins_500"), 1u);

    WriteScript(R"({"products_error":{"code":5,"text":"no network"}})");
    delegate.requestProductData({"blank"});
    Drain();
    EXPECT_EQ(delegate.getState(), -1);
    EXPECT_EQ(delegate.getMerchantItemInfo().count("coins_500"), 1u);
    EXPECT_NE(delegate.getProduct("coins_500"), nullptr);
    // The delegate is destroyed with a query in flight: nothing calls it.
    {
        // Its destructor runs before Drain, so the answer comes up for delivery when the delegate
        // is gone. A request that still held the delegate would call into a dead object.
        StoreDelegate doomed;
        doomed.init();
        doomed.requestProductData({"coins_500"});
    }
    Drain();
}

// Answers from StoreKit's worker while the store polls and reads the tables
// on its own thread, and delegates destroyed with an answer in flight.
TEST_F(StoreDelegateTest, AnswersFromAWorkerMeetTheStoreOnItsThread) {
    // Answers now come from another thread, so no Drain is needed, and the delegate's state and
    // tables are used from two threads at once.
    sk::SetDelivery(sk::Delivery::kWorker);
    for (int round = 0; round < 20; ++round) {
        StoreDelegate delegate;
        delegate.init();
        delegate.requestProductData({"coins_500", "won"});
        // Odd rounds leave right after the request, so the destructor races the worker; even
        // rounds wait for the answer.
        if (round % 2 == 1)
            continue;  // destroyed while the worker may be answering
        // At most 2000 sleeps of 500 microseconds, so a lost answer fails the state check after
        // about a second instead of hanging the test.
        for (int wait = 0; wait < 2000 && delegate.getState() == 1; ++wait) {
            EXPECT_LE(delegate.getMerchantItemInfo().size(), 2u);
            usleep(500);
        }
        ASSERT_EQ(delegate.getState(), 2) << "round " << round;
        EXPECT_EQ(delegate.getMerchantItemInfo().size(), 2u);
        EXPECT_NE(delegate.getProduct("won"), nullptr);
    }
    sk::SetDelivery(sk::Delivery::kMainRunLoop);
}

// buy_product picks the first qualifying App Store method and ends at once.
TEST_F(StoreDelegateTest, BuyProductStartsThePaymentOfTheFirstAppStoreMethod) {
    StoreDelegate delegate;
    delegate.init();
    delegate.requestProductData({"coins_500", "blank"});
    Drain();
    ASSERT_EQ(delegate.getState(), 2);

    // The id goes into content_id, which names the product to buy; type and name decide whether
    // the method counts as an App Store one.
    const auto method = [](const char* type, const char* name, const char* id) {
        return std::string(R"({"type":")") + type + R"(","name":")" + name +
               R"(","currency":"USD","currency_symbol":"$","price":0.99,)"
               R"("display_price":"$0.99","content_id":")" +
               id + R"("})";
    };
    const std::string other = method("google", "ios", "coins_500");
    const std::string good = method("ios", "ios", "coins_500");
    const std::string good2 = method("ios_partner", "ios_partner", "blank");
    // The name "ios_v2" still qualifies, so this method gets as far as the purchase, which fails
    // because the delegate was not asked for "gone".
    const std::string unknown = method("ios", "ios_v2", "gone");
    // Failures come in three kinds: nothing usable in the input (-10002, with a text), a purchase
    // the delegate refused (-12001, with a text and an output) and a method that cannot be read
    // (-100002, with neither).
    const struct {
        const char* label;
        std::string input;
        int32_t code;
        const char* text;
        bool refusedOutput;
        // Identifier the newest payment must have, or null when none may start.
        const char* bought;
    } cases[] = {
        {"no input", "", -10002, "[buy_product] Could not get billing info from data", false,
         nullptr},
        {"no billing methods", R"({"item":{}})", -10002,
         "[buy_product] Could not get billing info from data", false, nullptr},
        {"empty list", R"({"item":{"billing_methods":[]}})", -10002,
         "[buy_product] Could not get comptatible billing info from data", false, nullptr},
        {"name not ios",
         "{\"item\":{\"billing_methods\":[" + method("ios", "partner", "blank") + "]}}", -10002,
         "[buy_product] Could not get comptatible billing info from data", false, nullptr},
        {"other type passed over", "{\"item\":{\"billing_methods\":[" + other + "," + good + "]}}",
         0, "", false, "coins_500"},
        {"first of two used", "{\"item\":{\"billing_methods\":[" + good2 + "," + good + "]}}", 0,
         "", false, "blank"},
        {"refused last", "{\"item\":{\"billing_methods\":[" + unknown + "]}}", -12001,
         "[buy_product] Could not get item id from queue", true, nullptr},
        // A payment that starts after a refused method leaves no failure
        // behind: the store would record one while the player pays.
        {"refused then paid", "{\"item\":{\"billing_methods\":[" + unknown + "," + good + "]}}", 0,
         "", false, "coins_500"},
        {"unreadable last", "{\"item\":{\"billing_methods\":[" + good2 + R"(,{"type":"ios"}]}})", 0,
         "", false, "blank"},
        {"unreadable only", R"({"item":{"billing_methods":[{"type":"ios","name":"ios"}]}})",
         -100002, "", false, nullptr},
    };
    int32_t requestId = 1;
    for (const auto& c : cases) {
        // The queue is not cleared between cases and keeps earlier payments, so only the growth
        // within one case counts.
        const size_t pendingBefore = sk::PaymentQueue::Default().PendingTransactions().size();
        // A marker written before each request: a changed value shows that the request started the
        // wait.
        iap::ios_billing::s_transactionWaitStart = -5;
        iap::ios_billing::BuyProductRequest request(requestId++, 1, &delegate);
        request.m_inputData = c.input;
        EXPECT_TRUE(request.IsInProgress()) << c.label;
        request.Update();
        EXPECT_TRUE(request.IsFinished()) << c.label;
        // One Update has already finished the request, so there is nothing left to cancel.
        EXPECT_EQ(request.Cancel(), -10003);
        EXPECT_EQ(request.m_result.m_errorCode, c.code) << c.label;
        EXPECT_EQ(request.m_result.m_errorString.IsSet() ? request.m_result.m_errorString.Get()
                                                         : std::string(),
                  c.text)
            << c.label;
        if (c.refusedOutput) {
            kqwebtools::JsonReader output(request.m_outputData);
            ASSERT_TRUE(output.GetValue().isObject()) << c.label << ": " << request.m_outputData;
            EXPECT_EQ(output.GetValue()["error"].asInt(), c.code) << request.m_outputData;
        } else {
            EXPECT_EQ(request.m_outputData, "") << c.label;
        }
        const std::vector<sk::TransactionRef> pending =
            sk::PaymentQueue::Default().PendingTransactions();
        if (c.bought != nullptr) {
            ASSERT_EQ(pending.size(), pendingBefore + 1) << c.label;
            EXPECT_EQ(pending.back()->payment->productIdentifier.value_or(""), c.bought);
            EXPECT_NE(iap::ios_billing::s_transactionWaitStart, -5) << c.label;
        } else {
            EXPECT_EQ(pending.size(), pendingBefore) << c.label;
            EXPECT_EQ(iap::ios_billing::s_transactionWaitStart, -5)
                << c.label << ": the wait starts only with a payment";
        }
    }
}

}  // namespace
