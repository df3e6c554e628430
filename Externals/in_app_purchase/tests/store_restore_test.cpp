#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/store_fixture.h"

namespace {

using iap::Store;

std::vector<int32_t> g_failures;
void RecordFailure(int32_t code) {
    g_failures.push_back(code);
}

// The receipt way's handlers, reached as the billing layer and the
// controller would reach them.
class ReceiptStore : public Store {
public:
    void Answer(const std::string& data, const std::string& result = "{\"iap_error\":0}") {
        iap::CommandResultEvent event;
        event.m_data = data;
        event.m_result = result;
        ProcessRestoreTransactionsResponse(this, &event);
    }
};

class StoreRestore : public iap::testing::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        g_failures.clear();
        At("IOSBilling", "get_transaction").result = -10003;
    }
    void TearDown() override {
        platform::ClearSetting("device.systemVersion");
        StoreFixture::TearDown();
    }
};

TEST_F(StoreRestore, TheTransactionWayRestoresThroughThePoll) {
    store = Store::CreateSingleInstance(std::weak_ptr<void>());
    Logged([&] { EXPECT_EQ(store->RestorePurchases(), -10003); });
    EXPECT_TRUE(
        Logs("[Store Refresh] The store must be initialized before restoring transactions."));
    store.reset();
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(store->RestorePurchases(), 0);
    ASSERT_EQ(store->RestorePurchases(), 0);
    EXPECT_EQ(store->GetPendingRestoreCount(), 2);
    EXPECT_EQ(store->GetTransactionPollTimer(), 1000);
    Run(4);
    EXPECT_EQ(store->GetPendingRestoreCount(), 2) << "only polled transactions lower it";
    EXPECT_EQ(store->GetCommandCallbackCount(), 0u) << "both results were handled";
    // A refresh running refuses a restore.
    ASSERT_EQ(store->RefreshCRMStore(), 0);
    EXPECT_EQ(store->RestorePurchases(), -10004);
}

TEST_F(StoreRestore, TheReceiptWayIsTakenWithACallbackFromVersionSeven) {
    struct Case {
        const char* version;
        bool callback;
        bool receiptWay;
    };
    const Case cases[] = {
        {"7.1.2", true, true}, {"7.0", true, true}, {"6.1", true, false}, {"8.0", false, false}};
    for (const Case& row : cases) {
        store.reset();
        g_failures.clear();
        platform::SetSetting("device.systemVersion", row.version);
        ASSERT_EQ(Start(), 0);
        if (row.callback)
            store->SetRestoreFailedCallback(&RecordFailure);
        const int32_t code = store->RestorePurchases();
        if (row.receiptWay) {
            // The scripted store runs no App Store service to hear a
            // refresh end: the failure is returned and reported.
            EXPECT_EQ(code, -10003) << row.version;
            EXPECT_EQ(g_failures, std::vector<int32_t>{-10003}) << row.version;
            EXPECT_EQ(store->GetPendingRestoreCount(), 0) << row.version;
        } else {
            EXPECT_EQ(code, 0) << row.version;
            EXPECT_EQ(store->GetPendingRestoreCount(), 1) << row.version;
        }
    }
}

TEST_F(StoreRestore, ServerAnswersQueueTransactionsOrReportTheError) {
    auto receipt = std::make_shared<ReceiptStore>();
    Store::SetInstanceForTest(receipt);
    kqwebtools::JsonWriter settings;
    settings.Parse(R"({"default_ruleset":"ios_ios"})");
    Logged([&] { ASSERT_EQ(receipt->Initialize(settings), 0); });
    struct Case {
        const char* data;
        bool callback;
        std::vector<int32_t> failures;
        size_t queued;
        const char* message;
    };
    const std::vector<Case> cases = {
        {R"([{"transaction_id":"a"},7,{"transaction_id":"c"}])", true, {}, 2, ""},
        {"null", true, {}, 0, ""},
        {"", true, {}, 0, ""},
        {R"({"code":3})", true, {3}, 0, "[ios7 Restore] failed with ecomm_error: 3"},
        {R"({"other":1})", true, {-100002}, 0, "[ios7 Restore] ecomm_error field missing"},
        {R"({"code":null})", true, {-100003}, 0, "[ios7 Restore] ecomm_error field missing"},
        {"{no", true, {-11005}, 0, "[ios7 Restore] parse failed"},
        {"{no", false, {}, 0, "[ios7 Restore] callback is NULL: -100002"},
        {R"({"code":3})", false, {}, 0, ""},
    };
    for (const Case& row : cases) {
        g_failures.clear();
        log.clear();
        receipt->SetRestoreFailedCallback(row.callback ? &RecordFailure : nullptr);
        Logged([&] { receipt->Answer(row.data, R"({"iap_error":-11005})"); });
        EXPECT_EQ(g_failures, row.failures) << row.data;
        EXPECT_EQ(receipt->GetTransactionCount(), row.queued) << row.data;
        if (*row.message != '\0')
            EXPECT_TRUE(Logs(row.message)) << row.data << "\n" << log;
        std::string text;
        while (receipt->PopTransaction(text) == 0)
            EXPECT_EQ(text.find("timestamp\":\"1"), std::string::npos) << "no arrival stamp";
    }
    // A receipt the billing layer could not find is a failure, never sent.
    g_failures.clear();
    receipt->SetRestoreFailedCallback(&RecordFailure);
    Store::OnAppReceipt(receipt.get(), "app receipt missing");
    EXPECT_EQ(g_failures, std::vector<int32_t>{-11012});
    const std::vector<std::string>& sent =
        iap::testing::Services().made["KQEcommCRMService"]->inputs;
    EXPECT_TRUE(std::find(sent.begin(), sent.end(), "app receipt missing") == sent.end());
    Store::OnAppReceipt(receipt.get(), "MIIT%2Bw");
    EXPECT_EQ(sent.back(), "MIIT%2Bw") << "a receipt goes out as it came";
    receipt->Terminate();
    Store::ReleaseInstance();
}

}  // namespace
