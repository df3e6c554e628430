// The App Store side of the store on our StoreKit stand-in: the App Store
// transaction record's JSON, the transaction observer's steps as a table
// (double delivery, legacy systems, a missing app receipt, deferred
// payments), completing and restoring, offered payments, a payment queue
// that keeps unfinished transactions across a restart, and callbacks from a
// worker beside the store's update and beside an observer's removal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "object/ios/iap_transaction_info_ios.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/storekit.h"
#include "service/ios_billing/iap_ios_billing_request.h"
#include "service/ios_billing/iap_ios_transaction_observer.h"

namespace {

using iap::ios_billing::TransactionInfo;
using iap::ios_billing::TransactionObserver;
namespace sk = platform::storekit;

std::string ToJson(const TransactionInfo& record) {
    kqwebtools::JsonWriter writer;
    record.write(writer);
    return writer.ToString();
}

int32_t FromJson(TransactionInfo& record, const std::string& text) {
    kqwebtools::JsonReader reader;
    reader.Parse(text);
    if (!reader.IsValid())
        return -100003;
    return record.read(reader);
}

TEST(IosTransactionRecord, ReadsAndWritesItsReceiptByStyle) {
    TransactionInfo empty;
    EXPECT_EQ(FromJson(empty, "{}"), 0);
    EXPECT_EQ(empty.m_quantity, 0);
    EXPECT_FALSE(empty.m_storeCertificate.IsSet());

    TransactionInfo quoted;
    quoted.m_quantity = 4;
    EXPECT_EQ(FromJson(quoted, R"({"quantity":"7"})"), 0);
    EXPECT_EQ(quoted.m_quantity, 4);

    TransactionInfo legacy;
    ASSERT_EQ(FromJson(legacy, R"({"isIOS6":true,"transaction_receipt":"A","store_certificate":"B"})"), 0);
    EXPECT_EQ(legacy.m_transactionReceipt, "A");
    ASSERT_TRUE(legacy.m_storeCertificate.IsSet());
    EXPECT_EQ(legacy.m_storeCertificate.Get(), "A");

    TransactionInfo modern;
    ASSERT_EQ(FromJson(modern, R"({"isIOS6":false,"store_certificate":"B"})"), 0);
    EXPECT_EQ(modern.m_storeCertificate.Get(), "B");

    TransactionInfo written;
    written.m_itemId = "coins_500";
    written.m_quantity = 1;
    written.m_transactionIdentifier = "T1";
    written.m_transactionReceipt = "TR";
    written.m_appReceipt = "AR";
    const std::string plain = ToJson(written);
    EXPECT_EQ(plain.find("store_certificate"), std::string::npos) << plain;
    EXPECT_NE(plain.find(R"("app_receipt":"AR")"), std::string::npos) << plain;
    written.m_storeCertificate.Set("CERT");
    const std::string certified = ToJson(written);
    EXPECT_NE(certified.find(R"("app_receipt":"CERT")"), std::string::npos) << certified;
    EXPECT_NE(certified.find(R"("transaction_receipt":"TR")"), std::string::npos) << certified;

    TransactionInfo back;
    ASSERT_EQ(FromJson(back, certified), 0);
    EXPECT_EQ(back.m_itemId, "coins_500");
    EXPECT_EQ(back.m_transactionIdentifier, "T1");
    EXPECT_EQ(back.m_storeCertificate.Get(), "CERT");
    EXPECT_EQ(FromJson(back, "not json"), -100003);
    EXPECT_EQ(iap::ios_billing::FormatTransactionDate(1398947400), "2014-05-01 12:30:00Z");
}

// A sandbox and a script of the test's own; callbacks drained from the
// main run loop.
class StoreKit : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/storekit_" + std::to_string(getpid()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        platform::SetSandboxRoot(dir_);
        WriteScript(R"({"products":[{"id":"coins_500","price":4.99,"locale":"en_US@currency=USD",
                         "title":"500 Coins"},{"id":"late","price":1.99},{"id":"broken","price":1}],
                         "outcomes":{"late":"deferred","broken":{"result":"failed","code":5,"text":"Declined"}},
                         "restorable":[{"product":"noads","id":"ORIG-1"}]})");
        sk::ResetForTesting(true);
    }
    void TearDown() override {
        Drain();
        sk::ResetForTesting(true);
        sk::SetDelivery(sk::Delivery::kMainRunLoop);
        platform::ClearSetting("storekit.script");
        platform::ClearSetting("storekit.foundationVersion");
        std::filesystem::remove_all(dir_);
    }
    void WriteScript(const std::string& text) {
        const std::string path = dir_ + "/storekit.json";
        std::ofstream(path) << text;
        platform::SetSetting("storekit.script", path);
    }
    static void Drain() {
        for (int i = 0; i < 20; ++i)
            platform::RunLoop::Main().RunOnce(0.001);
    }
    static sk::ProductRef Product(const std::string& id) {
        auto product = std::make_shared<sk::Product>();
        product->productIdentifier = id;
        return product;
    }
    static sk::TransactionRef Make(int32_t state, std::optional<std::string> id,
                                   std::optional<std::string> product = std::string("coins_500"),
                                   bool payment = true) {
        auto t = std::make_shared<sk::Transaction>();
        t->transactionState = state;
        t->transactionIdentifier = std::move(id);
        if (payment)
            t->payment = sk::Payment{std::move(product), 1};
        t->transactionReceipt = std::string("{\"r\":1}");
        t->transactionDate = 1398947400;
        return t;
    }
    std::string dir_;
};

TEST_F(StoreKit, TheObserverTakesUpEachKindOfTransactionAsItsStepsSay) {
    // An app receipt exists for the cases that need one.
    std::filesystem::create_directories(dir_ + "/StoreKit");
    std::ofstream(dir_ + "/StoreKit/receipt") << "SKR1\n+/=";
    struct Case {
        const char* name;
        sk::TransactionRef transaction;
        size_t listed;
        size_t queued;
        int32_t finishes;
        int32_t paymentState;
        int32_t error;
    };
    auto failed = Make(sk::kFailed, std::string("F1"));
    std::const_pointer_cast<sk::Transaction>(failed)->error = sk::Error{5, std::string("Declined")};
    const Case cases[] = {
        {"purchasing", Make(sk::kPurchasing, std::string("P0")), 0, 0, 0, 0, 0},
        {"out of range", Make(9, std::string("P9")), 0, 0, 0, 0, 0},
        {"purchased", Make(sk::kPurchased, std::string("P1")), 1, 1, 0, 1, 0},
        {"restored", Make(sk::kRestored, std::string("R1")), 1, 1, 0, 2, 0},
        {"failed", failed, 1, 1, 0, -3, 5},
        {"deferred", Make(sk::kDeferred, std::string("D1")), 0, 1, 1, -5, -300},
        {"deferred without id", Make(sk::kDeferred, std::nullopt), 0, 0, 1, 0, 0},
        {"purchased without id", Make(sk::kPurchased, std::nullopt), 0, 0, 1, 0, 0},
        {"without payment", Make(sk::kPurchased, std::string("N1"), std::nullopt, false), 0, 0, 1, 0, 0},
        {"without product id", Make(sk::kPurchased, std::string("N2"), std::nullopt), 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        TransactionObserver observer;
        ASSERT_TRUE(observer.init()->isInitialized());
        const std::string id = c.transaction->transactionIdentifier.value_or("");
        const int32_t before = sk::PaymentQueue::Default().FinishCount(id);
        observer.UpdatedTransactions({c.transaction});
        EXPECT_EQ(observer.ListedCount(), c.listed) << c.name;
        EXPECT_EQ(observer.QueuedCount(), c.queued) << c.name;
        EXPECT_EQ(sk::PaymentQueue::Default().FinishCount(id) - before, c.finishes) << c.name;
        TransactionInfo record;
        if (c.queued == 1) {
            ASSERT_EQ(observer.popTransaction(&record), 0) << c.name;
            EXPECT_EQ(record.m_paymentState, c.paymentState) << c.name;
            EXPECT_EQ(record.m_error, c.error) << c.name;
            EXPECT_EQ(record.m_billingType, "ios");
            EXPECT_EQ(record.m_itemId, "coins_500");
            if (c.paymentState == -3) {
                EXPECT_EQ(record.m_transactionState, -3);
                EXPECT_EQ(record.m_errorString, "Declined");
                EXPECT_EQ(record.m_transactionReceipt, "");
                EXPECT_EQ(record.m_transactionDate, "");
            } else {
                EXPECT_EQ(record.m_transactionReceipt, "eyJyIjoxfQ==") << c.name;
                EXPECT_EQ(record.m_appReceipt, "U0tSMQorLz0%3D") << c.name;
                EXPECT_EQ(record.m_transactionDate, "2014-05-01 12:30:00Z");
            }
        }
        EXPECT_EQ(observer.popTransaction(&record), -10003) << c.name;
    }
}

TEST_F(StoreKit, WithoutAnAppReceiptAPurchaseWaitsUnfinishedAndALegacySystemNeedsNone) {
    TransactionObserver observer;
    observer.init();
    observer.UpdatedTransactions({Make(sk::kPurchased, std::string("P1"))});
    EXPECT_EQ(observer.QueuedCount(), 0u);
    EXPECT_EQ(observer.ListedCount(), 1u) << "kept, unfinished, for its next delivery";
    EXPECT_EQ(sk::PaymentQueue::Default().FinishCount("P1"), 0);

    platform::SetSetting("storekit.foundationVersion", "993.9");
    observer.UpdatedTransactions({Make(sk::kPurchased, std::string("P2"))});
    TransactionInfo record;
    ASSERT_EQ(observer.popTransaction(&record), 0);
    EXPECT_TRUE(record.m_isIOS6);
    EXPECT_EQ(record.m_appReceipt, "");
}

TEST_F(StoreKit, ATransactionDeliveredTwiceIsCompletedOnceForEachDelivery) {
    platform::SetSetting("storekit.foundationVersion", "900");
    TransactionObserver observer;
    observer.init();
    const auto twice = Make(sk::kPurchased, std::string("P7"));
    observer.UpdatedTransactions({twice, twice});
    EXPECT_EQ(observer.ListedCount(), 2u);
    TransactionInfo record;
    ASSERT_EQ(observer.popTransaction(&record), 0);
    EXPECT_EQ(observer.completeTransaction(&record), 0);
    EXPECT_EQ(observer.completeTransaction(&record), 0);
    EXPECT_EQ(observer.completeTransaction(&record), -10002);
    EXPECT_EQ(sk::PaymentQueue::Default().FinishCount("P7"), 2);
}

// The bytes of a standard Base64 text (no checks: the observer wrote it).
std::string Base64Text(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int32_t count = 0;
    for (const char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = c != '\0' ? std::strchr(digits, c) : nullptr;
        if (at == nullptr)
            break;
        bits = (bits << 6) | static_cast<uint32_t>(at - digits);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

TEST_F(StoreKit, RestoresAndOfferedPayments) {
    platform::SetSetting("storekit.foundationVersion", "900");
    TransactionObserver observer;
    observer.init();
    EXPECT_EQ(observer.restoreTransactions(), 0);
    EXPECT_EQ(observer.restoreTransactions(), -10004);
    Drain();
    EXPECT_EQ(observer.getRestoreState(), 3);
    // The restored purchase arrived before the restore's end.
    TransactionInfo restored;
    ASSERT_EQ(observer.popTransaction(&restored), 0);
    EXPECT_EQ(restored.m_paymentState, 2);
    EXPECT_EQ(restored.m_itemId, "noads");
    EXPECT_EQ(restored.m_originalTransactionIdentifier, "ORIG-1");
    // Its receipt names it, the purchase it restores and the product, for
    // the server to verify.
    const std::string receipt = Base64Text(restored.m_transactionReceipt);
    EXPECT_NE(receipt.find("\"original_transaction_identifier\":\"ORIG-1\""), std::string::npos)
        << receipt;
    EXPECT_NE(receipt.find("\"product_id\":\"noads\""), std::string::npos) << receipt;
    EXPECT_NE(receipt.find("\"transaction_identifier\":\"" + restored.m_transactionIdentifier +
                           "\""),
              std::string::npos)
        << receipt;

    WriteScript(R"({"products":[{"id":"coins_500","price":4.99}],"restore_error":{"code":7}})");
    sk::ResetForTesting(false);
    TransactionObserver second;
    second.init();
    ASSERT_EQ(second.restoreTransactions(), 0);
    Drain();
    int32_t code = 0;
    std::string text = "x";
    second.getRestoreErrorCode(&code, &text);
    EXPECT_EQ(second.getRestoreState(), 2);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(text, "") << "no description keeps the emptied text";

    EXPECT_EQ(second.savedPaymentsFront(), "");
    EXPECT_EQ(second.popSavedPaymentContentId(), "");
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("coins_500"));
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("coins_500"));
    Drain();
    for (const sk::TransactionRef& t : sk::PaymentQueue::Default().PendingTransactions())
        EXPECT_NE(t->payment->productIdentifier.value_or(""), "coins_500") << "the queue did not add it";
    EXPECT_TRUE(second.hasSavedPaymentWithContentId("coins_500"));
    EXPECT_EQ(second.removeSavedPaymentWithContentId("coins_500"), 0);
    EXPECT_TRUE(second.hasSavedPayments());
    EXPECT_EQ(second.popSavedPaymentContentId(), "coins_500");
    EXPECT_EQ(second.removeSavedPaymentWithContentId("coins_500"), -10003);
    const std::string id = "coins_500";
    ASSERT_NE(TransactionObserver::GetProductWithProductId(&id), nullptr);
}

TEST_F(StoreKit, TheQueueKeepsAChargeAcrossARestartUntilItIsFinished) {
    platform::SetSetting("storekit.foundationVersion", "900");
    {
        TransactionObserver observer;
        observer.init();
        sk::PaymentQueue::Default().AddPayment(Product("coins_500"));
        // Kept before the call returned, before any callback.
        ASSERT_EQ(sk::PaymentQueue::Default().PendingTransactions().size(), 1u);
        std::ifstream charges(dir_ + "/StoreKit/charges.log");
        std::string line;
        ASSERT_TRUE(std::getline(charges, line));
        EXPECT_EQ(line.rfind("charge ", 0), 0u) << line;
    }
    // A crash: the process ends with the transaction unfinished.
    sk::ResetForTesting(false);
    TransactionObserver next;
    next.init();
    Drain();
    TransactionInfo record;
    ASSERT_EQ(next.popTransaction(&record), 0) << "delivered again to the next process";
    EXPECT_EQ(record.m_itemId, "coins_500");
    EXPECT_NE(record.m_transactionReceipt, "");
    EXPECT_EQ(next.completeTransaction(&record), 0);
    EXPECT_TRUE(sk::PaymentQueue::Default().PendingTransactions().empty());
    sk::ResetForTesting(false);
    TransactionObserver third;
    third.init();
    Drain();
    EXPECT_EQ(third.QueuedCount(), 0u) << "a finished transaction is not delivered again";
}

// One charge per payment, saved with the queue in one write: a deferred
// payment is charged once, when it is approved; a log lost between the
// queue's write and its own is rebuilt from the queue at the next start.
TEST_F(StoreKit, EachPaymentIsChargedOnceInTheQueuesOwnWrite) {
    const std::string log = dir_ + "/StoreKit/charges.log";
    auto lines = [&]() {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    sk::PaymentQueue::Default().AddPayment(Product("coins_500"));
    sk::PaymentQueue::Default().AddPayment(Product("late"));
    sk::PaymentQueue::Default().AddPayment(Product("broken"));
    const std::vector<sk::TransactionRef> pending = sk::PaymentQueue::Default().PendingTransactions();
    ASSERT_EQ(pending.size(), 2u);
    const std::string first = pending[0]->transactionIdentifier.value_or("");
    EXPECT_EQ(lines(), std::vector<std::string>{"charge " + first + " coins_500"})
        << "neither the deferred payment nor the failed one is charged yet";

    // A crash right after the queue's write: the log did not follow.
    std::filesystem::remove(log);
    sk::ResetForTesting(false);
    EXPECT_EQ(sk::PaymentQueue::Default().PendingTransactions().size(), 2u);
    EXPECT_EQ(lines(), std::vector<std::string>{"charge " + first + " coins_500"});

    // The deferred payment is approved: charged now, under the approval's id.
    sk::TransactionRef deferred;
    for (const sk::TransactionRef& t : sk::PaymentQueue::Default().PendingTransactions())
        if (t->transactionState == sk::kDeferred)
            deferred = t;
    ASSERT_NE(deferred, nullptr);
    sk::PaymentQueue::Default().FinishTransaction(deferred);
    std::string approved;
    for (const sk::TransactionRef& t : sk::PaymentQueue::Default().PendingTransactions())
        if (t->payment && t->payment->productIdentifier == std::string("late"))
            approved = t->transactionIdentifier.value_or("");
    ASSERT_NE(approved, "");
    const std::vector<std::string> both = {"charge " + first + " coins_500",
                                           "charge " + approved + " late"};
    EXPECT_EQ(lines(), both);
    sk::ResetForTesting(false);
    EXPECT_EQ(sk::PaymentQueue::Default().PendingTransactions().size(), 2u)
        << "the approval was saved with its charge";
    EXPECT_EQ(lines(), both);
}

// The script's promoted products are payments started on the App Store's
// pages: the first observer of a process is offered each one not yet
// offered on the device, so a restart (a crash included) never offers and
// charges one again; an id the script has no product of is never offered.
TEST_F(StoreKit, APromotedProductIsOfferedOncePerDeviceToTheFirstObserver) {
    platform::SetSetting("storekit.foundationVersion", "900");
    WriteScript(R"({"products":[{"id":"coins_500","price":4.99},{"id":"suit","price":2.99}],
                    "promoted":["suit","ghost",7,"coins_500"]})");
    sk::ResetForTesting(true);
    {
        TransactionObserver observer;
        observer.init();
        TransactionObserver later;
        later.init();
        Drain();
        EXPECT_EQ(observer.popSavedPaymentContentId(), "suit");
        EXPECT_EQ(observer.popSavedPaymentContentId(), "coins_500");
        EXPECT_FALSE(observer.hasSavedPayments());
        EXPECT_TRUE(sk::PaymentQueue::Default().PendingTransactions().empty())
            << "the observer declined both: nothing charged";
    }
    sk::ResetForTesting(false);
    TransactionObserver next;
    next.init();
    Drain();
    EXPECT_FALSE(next.hasSavedPayments()) << "offered once on this device";
    // A product added to the list later is offered at the next start.
    WriteScript(R"({"products":[{"id":"coins_500","price":4.99},{"id":"suit","price":2.99}],
                    "promoted":["suit","coins_500"]})");
    std::ofstream(dir_ + "/StoreKit/queue.json") << R"({"next_id":1,"offered":["suit"]})";
    sk::ResetForTesting(false);
    TransactionObserver third;
    third.init();
    Drain();
    EXPECT_EQ(third.popSavedPaymentContentId(), "coins_500");
    EXPECT_FALSE(third.hasSavedPayments());
}

TEST_F(StoreKit, DeferredApprovalsAndFailuresArriveAsTheirOwnTransactions) {
    platform::SetSetting("storekit.foundationVersion", "900");
    TransactionObserver observer;
    observer.init();
    sk::PaymentQueue::Default().AddPayment(Product("late"));
    sk::PaymentQueue::Default().AddPayment(Product("broken"));
    Drain();
    TransactionInfo deferred;
    ASSERT_EQ(observer.popTransaction(&deferred), 0);
    EXPECT_EQ(deferred.m_paymentState, -5);
    TransactionInfo failed;
    ASSERT_EQ(observer.popTransaction(&failed), 0);
    EXPECT_EQ(failed.m_paymentState, -3);
    EXPECT_EQ(failed.m_error, 5);
    EXPECT_EQ(observer.completeTransaction(&failed), 0);
    Drain();
    // The deferred payment was finished by the observer itself; its
    // approval comes later as a purchase of its own id.
    TransactionInfo approved;
    ASSERT_EQ(observer.popTransaction(&approved), 0);
    EXPECT_EQ(approved.m_paymentState, 1);
    EXPECT_EQ(approved.m_itemId, "late");
    EXPECT_NE(approved.m_transactionIdentifier, deferred.m_transactionIdentifier);
}

TEST_F(StoreKit, CallbacksFromAWorkerBesideTheStoresUpdate) {
    platform::SetSetting("storekit.foundationVersion", "900");
    sk::SetDelivery(sk::Delivery::kWorker);
    TransactionObserver observer;
    observer.init();
    std::atomic<bool> stop{false};
    std::atomic<int> completed{0};
    std::thread store([&] {
        while (!stop.load() || observer.hasNewTransation()) {
            TransactionInfo record;
            if (observer.popTransaction(&record) == 0 && observer.completeTransaction(&record) == 0)
                ++completed;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 20; ++i)
        sk::PaymentQueue::Default().AddPayment(Product("coins_500"));
    for (int i = 0; i < 2000 && completed.load() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    store.join();
    EXPECT_EQ(completed.load(), 20);
    EXPECT_TRUE(sk::PaymentQueue::Default().PendingTransactions().empty());
}

// An observer that goes while the worker delivers: once its removal has
// returned, the queue calls it no more (the store frees it then).
class SlowObserver : public sk::PaymentTransactionObserver {
public:
    void UpdatedTransactions(const std::vector<sk::TransactionRef>&) override {
        if (removed.load())
            ++late;
        // Long enough that a removal from the other thread falls inside.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (removed.load())
            ++late;
    }
    std::atomic<bool> removed{false};
    std::atomic<int> late{0};
};

TEST_F(StoreKit, AnObserverRemovedDuringAWorkerDeliveryIsCalledNoMore) {
    sk::SetDelivery(sk::Delivery::kWorker);
    int late = 0;
    for (int round = 0; round < 40; ++round) {
        auto observer = std::make_unique<SlowObserver>();
        sk::PaymentQueue::Default().AddTransactionObserver(observer.get());
        for (int i = 0; i < 3; ++i)
            sk::PaymentQueue::Default().AddPayment(Product("coins_500"));
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 5)));
        sk::PaymentQueue::Default().RemoveTransactionObserver(observer.get());
        observer->removed.store(true);
        late += observer->late.load();
        // Freed at once, as a store that goes with its observer does.
        observer.reset();
    }
    // What was posted for the removed observers drains without them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(late, 0);
}

TEST_F(StoreKit, GetAndFinishMoveRecordsBetweenTheObserverAndTheStore) {
    platform::SetSetting("storekit.foundationVersion", "900");
    TransactionObserver observer;
    observer.init();
    observer.UpdatedTransactions({Make(sk::kPurchased, std::string("A1")), Make(sk::kPurchased, std::string("A2"))});
    iap::ios_billing::GetTransactionRequest first(1, 10, &observer);
    iap::ios_billing::GetTransactionRequest second(2, 10, &observer);
    iap::ios_billing::GetTransactionRequest third(3, 10, &observer);
    EXPECT_EQ(first.m_result.m_errorCode, 0);
    EXPECT_NE(first.m_outputData.find(R"("transaction_identifier":"A1")"), std::string::npos);
    EXPECT_NE(second.m_outputData.find(R"("transaction_identifier":"A2")"), std::string::npos);
    EXPECT_EQ(third.m_result.m_errorCode, -10003);
    EXPECT_EQ(third.m_result.m_errorString.Get(), "[get_transaction] Could not get transaction from queue");
    EXPECT_EQ(first.Cancel(), -10003);

    struct Case {
        const char* name;
        std::string input;
        int32_t code;
    } cases[] = {
        {"the delivered text", first.m_outputData, 0},
        {"the same text again", first.m_outputData, -10002},
        {"empty", "", -100003},
        {"not JSON", "not json", -100003},
    };
    for (const Case& c : cases) {
        iap::ios_billing::FinishTransactionRequest finish(4, 11, &observer);
        finish.m_inputData = c.input;
        EXPECT_FALSE(finish.IsFinished());
        finish.Update();
        EXPECT_TRUE(finish.IsFinished()) << c.name;
        EXPECT_EQ(finish.m_result.m_errorCode, c.code) << c.name;
        EXPECT_EQ(finish.m_outputData, c.code == 0 ? c.input : "") << c.name;
    }
    EXPECT_EQ(sk::PaymentQueue::Default().FinishCount("A1"), 1);

    iap::ios_billing::GetTransactionRequest early(5, 12, nullptr);
    EXPECT_EQ(early.m_result.m_errorCode, -10006);
    iap::ios_billing::FinishTransactionRequest lateFinish(6, 12, nullptr);
    lateFinish.m_inputData = second.m_outputData;
    lateFinish.Update();
    EXPECT_EQ(lateFinish.m_result.m_errorCode, -10006);
}

}  // namespace
