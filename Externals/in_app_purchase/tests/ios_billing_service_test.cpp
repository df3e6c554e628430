// The App Store billing service on the StoreKit stand-in: its contract with
// the store core (ids, refusals, events in start order, cancelling and
// shutting down), its update cycle (the observer made at the first update),
// restores, and a purchase handed over across a crash until it is finished.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "object/ios/iap_transaction_info_ios.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/storekit.h"
#include "service/ios_billing/iap_ios_billing.h"
#include "service/ios_billing/iap_ios_transaction_observer.h"

namespace {

namespace sk = platform::storekit;

// One popped event, ready to compare. The result is parsed back from the event's JSON, while data
// stays raw text, so a test can pass it unchanged to finish_transaction.
struct Answer {
    int32_t requestId = 0;
    int32_t commandId = 0;
    iap::Result result;
    std::string data;
};

// Gives each test its own sandbox directory, script and queue state, because settings and the
// default payment queue are shared by the whole process. The directory name joins process id and
// test name, so test processes running side by side do not share files.
class IOSBillingService : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/iosbilling_" +
               std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        platform::SetSandboxRoot(dir_);
        platform::SetSetting("storekit.foundationVersion", "900");
        WriteScript(R"({"products":[{"id":"coins_500","price":4.99}],
                        "restorable":[{"product":"noads","id":"ORIG-1"}]})");
        // The script is in place before the reset, and tests that swap scripts keep this order.
        // The crash test passes false instead, which keeps unfinished transactions for the next
        // service.
        sk::ResetForTesting(true);
    }
    void TearDown() override {
        Drain();
        sk::ResetForTesting(true);
        platform::ClearSetting("storekit.script");
        platform::ClearSetting("storekit.foundationVersion");
        std::filesystem::remove_all(dir_);
    }
    void WriteScript(const std::string& text) {
        const std::string path = dir_ + "/storekit.json";
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before the setting names it.
        std::ofstream(path) << text;
        platform::SetSetting("storekit.script", path);
    }
    // Runs several passes, since work queued by one pass may need a later one. Queue deliveries
    // arrive here, so a test calls Drain before the Update that is to report them.
    static void Drain() {
        for (int i = 0; i < 20; ++i)
            platform::RunLoop::Main().RunOnce(0.001);
    }
    // Empties the event queue and returns the answers in the order popped. A call therefore sees
    // just what was queued since the previous one, and the size checks in the tests depend on
    // that.
    static std::vector<Answer> Events(iap::IOSBilling& service) {
        std::vector<Answer> answers;
        while (service.HasEvents()) {
            iap::EventPtr event;
            EXPECT_EQ(service.PopEvent(event), 0);
            auto* fields = event.As<iap::ResultEvent>();
            EXPECT_NE(fields, nullptr);
            // EXPECT_NE does not leave the function, so the loop must stop here before the null
            // pointer is read.
            if (fields == nullptr)
                break;
            EXPECT_EQ(fields->m_serviceName, "IOSBilling");
            Answer answer;
            answer.requestId = fields->m_requestId;
            answer.commandId = fields->m_commandId;
            EXPECT_EQ(answer.result.FromJson(fields->m_result), 0) << fields->m_result;
            answer.data = fields->m_data;
            answers.push_back(answer);
        }
        return answers;
    }
    static std::string Text(const iap::Result& result) {
        return result.m_errorString.IsSet() ? result.m_errorString.Get() : std::string();
    }
    std::string dir_;
};

TEST_F(IOSBillingService, InitializesOnceAndReadsItsSavePath) {
    iap::IOSBilling service;
    // The missing name fails the call, yet the store pointer is kept. Address 8 holds no object,
    // so Initialize may store this pointer but must not dereference it.
    EXPECT_EQ(service.Initialize(nullptr, "{}", reinterpret_cast<iap::Store*>(8)), -10002);
    EXPECT_EQ(service.GetStore(), reinterpret_cast<iap::Store*>(8)) << "the store is kept first";
    EXPECT_FALSE(service.IsInitialized());
    int32_t id = 5;
    EXPECT_EQ(service.StartRequest("get_transaction", nullptr, 1, id), -10003);
    // Settings that are no JSON leave the path empty and still initialise.
    ASSERT_EQ(service.Initialize("IOSBilling", "not json", nullptr), 0);
    EXPECT_EQ(service.GetSavePath(), "");
    // A second Initialize is refused even with valid settings, which is why the loop below makes a
    // new service for each text.
    EXPECT_EQ(service.Initialize("IOSBilling", "{}", nullptr), -10003);
    service.Shutdown(nullptr);

    // The first two texts are valid JSON without a usable path: a number where a string is needed,
    // and an array where an object is needed. Just the third contains "/s", from which the
    // expected value is worked out.
    for (const char* settings : {R"({"save_path":7})", R"([1])", R"({"save_path":"/s"})"}) {
        iap::IOSBilling other;
        ASSERT_EQ(other.Initialize("IOSBilling", settings, nullptr), 0) << settings;
        EXPECT_EQ(other.GetSavePath(),
                  std::string(settings).find("/s") != std::string::npos ? "/s" : "")
            << settings;
    }
}

// Runs one service through its whole life, so ids carry over between steps: 1 for the early
// get_transaction, 2 for confirm_product_crm, 3 to 8 for the batch and 9 for the last request.
// Another accepted request in between would shift the later numbers, including those in the
// expected table.
TEST_F(IOSBillingService, RefusesUnknownNamesAndEndsRequestsInStartOrder) {
    iap::IOSBilling service;
    ASSERT_EQ(service.Initialize("IOSBilling", R"({"save_path":"/s"})", nullptr), 0);
    EXPECT_TRUE(service.IsRequestSupported("get_app_receipt"));
    EXPECT_FALSE(service.IsRequestSupported("buy"));
    EXPECT_FALSE(service.IsRequestSupported(nullptr));

    int32_t id = 42;
    // A null name returns -10002 without an event, whereas the names refused in the loop below
    // queue one each.
    EXPECT_EQ(service.StartRequest(nullptr, nullptr, 1, id), -10002);
    EXPECT_FALSE(service.HasEvents());
    // Supported by name, but no request starts: the receipt comes through the update.
    for (const char* name : {"get_app_receipt", "Buy_Product"}) {
        EXPECT_EQ(service.StartRequest(name, nullptr, 9, id), -10002) << name;
        EXPECT_EQ(id, 42) << "a refused request takes no id";
    }
    std::vector<Answer> refused = Events(service);
    ASSERT_EQ(refused.size(), 2u);
    // The refusal event carries whatever the caller's id variable held, here 42, because no id was
    // assigned.
    EXPECT_EQ(refused[0].requestId, 42);
    EXPECT_EQ(refused[0].commandId, 9);
    EXPECT_EQ(refused[0].result.m_errorCode, -10002);
    EXPECT_EQ(Text(refused[0].result), "Invalid request name");

    // Before the first update there is no observer.
    int32_t early = 0;
    ASSERT_EQ(service.StartRequest("get_transaction", nullptr, 1, early), 0);
    EXPECT_EQ(early, 1) << "the first request of a service gets id 1";
    EXPECT_EQ(service.CancelRequest(early), -10003) << "get_transaction cannot be cancelled";
    EXPECT_TRUE(service.IsRequestRunning(early));
    // This Update creates the observer, yet the waiting request still ends without one: it gets
    // -10006 although GetTransactionObserver is non-null once the call returns.
    service.Update();
    ASSERT_NE(service.GetTransactionObserver(), nullptr);
    std::vector<Answer> first = Events(service);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].result.m_errorCode, -10006);
    EXPECT_EQ(Text(first[0].result), "[get_transaction] No transaction observer available");
    EXPECT_FALSE(service.IsRequestRunning(early));

    // One product query at a time: a second product request in the same
    // pass is refused without an id, buy_product never is.
    int32_t product = 0;
    ASSERT_EQ(service.StartRequest("confirm_product_crm", "{}", 50, product), 0);
    int32_t refusedId = 77;
    for (const char* name : {"confirm_product_v2", "confirm_cached_products"}) {
        // The call returns 0 although the request is refused, unlike an unknown name, which
        // returns -10002. The caller learns of the refusal from the -10004 event.
        EXPECT_EQ(service.StartRequest(name, "{}", 51, refusedId), 0) << name;
        EXPECT_EQ(refusedId, 77);
    }
    std::vector<Answer> guarded = Events(service);
    ASSERT_EQ(guarded.size(), 2u);
    EXPECT_EQ(guarded[0].requestId, 77);
    EXPECT_EQ(guarded[0].result.m_errorCode, -10004);
    EXPECT_EQ(Text(guarded[0].result), "[confirm_product_v2] Product request already running");
    EXPECT_EQ(Text(guarded[1].result), "[confirm_cached_products] Product request already running");
    // Cancelling frees the product slot, so confirm_product_v2 is accepted in the batch below and
    // gets id 3.
    EXPECT_EQ(service.CancelRequest(product), 0);
    service.Update();
    EXPECT_FALSE(service.HasEvents()) << "a cancelled request answers nothing";

    // The product requests, buy_product and a cancelled request: every one
    // that ends in the same update answers in start order.
    const char* names[] = {"confirm_product_v2", "restore_purchase", "buy_product",
                           "restore_purchase",   "buy_product",      "finish_transaction"};
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 6; ++i) {
        int32_t requestId = 0;
        ASSERT_EQ(service.StartRequest(names[i], i == 5 ? "" : "{}", 100 + i, requestId), 0)
            << names[i];
        ids.push_back(requestId);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));
    // ids[3] is 6, the second restore, and ids[2] is 5, the first payment. An id not given out,
    // 99, gets -10002, while a running request that cannot be cancelled gets -10003.
    EXPECT_EQ(service.CancelRequest(ids[3]), 0);
    EXPECT_EQ(service.CancelRequest(ids[2]), -10003) << "a payment cannot be cancelled";
    EXPECT_EQ(service.CancelRequest(99), -10002);
    service.Update();
    std::vector<Answer> ended = Events(service);
    ASSERT_EQ(ended.size(), 4u) << "the restore waits for the queue; the cancelled one is silent";
    // Of the six started, id 6 was cancelled and id 4 still waits, which leaves 3, 5, 7 and 8. The
    // first text says confirm_product although the request was started as confirm_product_v2; the
    // refusal above quotes the full name.
    const struct {
        int32_t id;
        int32_t code;
        const char* text;
    } expected[] = {
        {3, -10000, "[confirm_product] Could not get any item to confirm from input data"},
        {5, -10002, "[buy_product] Could not get billing info from data"},
        {7, -10002, "[buy_product] Could not get billing info from data"},
        {8, -100003, "[finish_transaction] Could not get transaction info from data"},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ended[i].requestId, expected[i].id);
        // Command ids were 100 + i and request ids 3 + i, so id 7 belongs to i = 4 and command
        // 104.
        EXPECT_EQ(ended[i].commandId, 100 + expected[i].id - 3);
        EXPECT_EQ(ended[i].result.m_errorCode, expected[i].code) << expected[i].text;
        EXPECT_EQ(Text(ended[i].result), expected[i].text);
    }
    EXPECT_TRUE(service.IsRequestRunning(ids[1]));
    EXPECT_EQ(service.RunningCount(), 1u);

    // Shutting down cancels what runs and drops queued events, silently.
    int32_t late = 0;
    ASSERT_EQ(service.StartRequest("get_transaction", nullptr, 1, late), 0);
    EXPECT_EQ(late, 9);
    // The unknown name puts an event in the queue, so that Shutdown has both running requests and
    // a queued event to drop.
    EXPECT_EQ(service.StartRequest("nope", nullptr, 1, late), -10002);
    ASSERT_TRUE(service.HasEvents());
    EXPECT_EQ(service.Shutdown(nullptr), 0);
    EXPECT_FALSE(service.HasEvents());
    EXPECT_EQ(service.RunningCount(), 0u);
    EXPECT_EQ(service.GetTransactionObserver(), nullptr);
    service.Update();
    EXPECT_FALSE(service.HasEvents()) << "an uninitialised service queues nothing";
}

// A restore takes two Updates with the run loop between them: the first starts it, Drain lets the
// queue answer, and the second turns that answer into an event. The Update before the request
// creates the observer.
TEST_F(IOSBillingService, RestoresThroughTheObserver) {
    iap::IOSBilling service;
    ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
    service.Update();
    int32_t id = 0;
    ASSERT_EQ(service.StartRequest("restore_purchase", nullptr, 3, id), 0);
    service.Update();
    EXPECT_FALSE(service.HasEvents()) << "the restore waits for the queue's answer";
    Drain();
    service.Update();
    std::vector<Answer> done = Events(service);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].result.m_errorCode, 0);
    // The restored purchase waits for get_transaction.
    ASSERT_EQ(service.StartRequest("get_transaction", nullptr, 4, id), 0);
    service.Update();
    std::vector<Answer> restored = Events(service);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].result.m_errorCode, 0);
    // The restore's own event gives the outcome; the purchase, with the id ORIG-1 from the script,
    // is fetched by a separate get_transaction.
    EXPECT_NE(restored[0].data.find("ORIG-1"), std::string::npos) << restored[0].data;
    service.Shutdown(nullptr);

    WriteScript(R"({"products":[],"restore_error":{"code":7,"text":"No network"}})");
    sk::ResetForTesting(false);
    iap::IOSBilling failing;
    ASSERT_EQ(failing.Initialize("IOSBilling", "{}", nullptr), 0);
    failing.Update();
    ASSERT_EQ(failing.StartRequest("restore_purchase", nullptr, 3, id), 0);
    failing.Update();
    Drain();
    failing.Update();
    std::vector<Answer> failed = Events(failing);
    ASSERT_EQ(failed.size(), 1u);
    // The queue's own code 7 does not come through: the event has -10000, and the script's text
    // follows the bracketed request name.
    EXPECT_EQ(failed[0].result.m_errorCode, -10000);
    EXPECT_EQ(Text(failed[0].result), "[restore_purchase] No network");
}

// A charge the player paid for is handed to the store again after a crash
// at any point before finish_transaction, and never after it.
TEST_F(IOSBillingService, APaidChargeIsHandedOverUntilItIsFinishedAcrossCrashes) {
    auto product = std::make_shared<sk::Product>();
    product->productIdentifier = "coins_500";
    std::string record;
    for (int crash = 0; crash < 3; ++crash) {
        // One pass is one process life, and the service leaves scope without Shutdown. The payment
        // is added in pass 0 alone, so passes 1 and 2 can only receive the same charge again.
        iap::IOSBilling service;
        ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
        // The observer has to exist before Drain runs the deliveries, hence an Update ahead of the
        // payment.
        service.Update();
        if (crash == 0)
            sk::PaymentQueue::Default().AddPayment(product);
        Drain();
        int32_t id = 0;
        ASSERT_EQ(service.StartRequest("get_transaction", nullptr, 1, id), 0);
        service.Update();
        std::vector<Answer> got = Events(service);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].result.m_errorCode, 0) << "crash " << crash;
        EXPECT_NE(got[0].data.find("coins_500"), std::string::npos);
        if (crash == 0)
            record = got[0].data;
        // The same transaction each time.
        iap::ios_billing::TransactionInfo first, again;
        // Identifiers are compared after parsing, so other fields may differ between deliveries.
        // In pass 0 both readers hold the same text; the comparison counts from pass 1 on.
        kqwebtools::JsonReader a(record), b(got[0].data);
        ASSERT_EQ(first.read(a), 0);
        ASSERT_EQ(again.read(b), 0);
        EXPECT_EQ(first.m_transactionIdentifier, again.m_transactionIdentifier);
        // The process dies before finishing (crash 0, 1), or finishes (2).
        if (crash == 2) {
            ASSERT_EQ(service.StartRequest("finish_transaction", got[0].data.c_str(), 2, id), 0);
            service.Update();
            std::vector<Answer> finished = Events(service);
            ASSERT_EQ(finished.size(), 1u);
            EXPECT_EQ(finished[0].result.m_errorCode, 0);
            EXPECT_EQ(finished[0].data, got[0].data);
        }
        // With false the reset keeps an unfinished transaction, which the next pass then receives.
        // After pass 2 has finished it, nothing is left to keep.
        sk::ResetForTesting(false);
    }
    EXPECT_TRUE(sk::PaymentQueue::Default().PendingTransactions().empty());
    iap::IOSBilling after;
    ASSERT_EQ(after.Initialize("IOSBilling", "{}", nullptr), 0);
    after.Update();
    Drain();
    int32_t id = 0;
    ASSERT_EQ(after.StartRequest("get_transaction", nullptr, 1, id), 0);
    after.Update();
    std::vector<Answer> none = Events(after);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].result.m_errorCode, 0) << "a finished charge is not handed over again";
}

// A transaction the queue delivers twice reaches the store twice under one
// identifier, so crediting by that identifier counts it once; each record
// is finished and nothing stays charged.
TEST_F(IOSBillingService, ATransactionDeliveredTwiceIsHandedOverUnderOneIdentifier) {
    // The outcome "twice" makes one AddPayment give two deliveries. Rounds 0 and 1 below take one
    // record each, and round 2 finds none left.
    WriteScript(
        R"({"products":[{"id":"coins_500","price":4.99}],"outcomes":{"coins_500":"twice"}})");
    sk::ResetForTesting(true);
    iap::IOSBilling service;
    ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
    service.Update();
    auto product = std::make_shared<sk::Product>();
    product->productIdentifier = "coins_500";
    sk::PaymentQueue::Default().AddPayment(product);
    Drain();
    std::vector<std::string> credited;
    for (int round = 0; round < 3; ++round) {
        int32_t id = 0;
        ASSERT_EQ(service.StartRequest("get_transaction", nullptr, 1, id), 0);
        service.Update();
        std::vector<Answer> got = Events(service);
        ASSERT_EQ(got.size(), 1u);
        if (round == 2) {
            EXPECT_NE(got[0].result.m_errorCode, 0) << "two deliveries, two records";
            break;
        }
        ASSERT_EQ(got[0].result.m_errorCode, 0);
        iap::ios_billing::TransactionInfo record;
        kqwebtools::JsonReader reader(got[0].data);
        ASSERT_EQ(record.read(reader), 0);
        ASSERT_FALSE(record.m_transactionIdentifier.empty());
        // Round 0 adds the identifier and round 1 finds it already there, so two records leave one
        // entry. Without the search the list would end with two.
        if (std::find(credited.begin(), credited.end(), record.m_transactionIdentifier) ==
            credited.end())
            credited.push_back(record.m_transactionIdentifier);
        ASSERT_EQ(service.StartRequest("finish_transaction", got[0].data.c_str(), 2, id), 0);
        service.Update();
        std::vector<Answer> finished = Events(service);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].result.m_errorCode, 0);
    }
    EXPECT_EQ(credited.size(), 1u);
    EXPECT_TRUE(sk::PaymentQueue::Default().PendingTransactions().empty());
}

}  // namespace
