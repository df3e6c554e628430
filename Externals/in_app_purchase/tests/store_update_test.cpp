#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/transaction/iap_transaction_info.h"
#include "support/store_fixture.h"

namespace {

using iap::Store;

class StoreUpdate : public iap::testing::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // By default the poll finds nothing, as the shipped billing does.
        At("IOSBilling", "get_transaction").result = -10003;
    }
    size_t Polls() {
        size_t count = 0;
        for (const std::string& input : Made("IOSBilling").inputs)
            count += input.empty() ? 1 : 0;
        return count;
    }
};

TEST_F(StoreUpdate, DoesNothingBeforeInitialisation) {
    store = Store::CreateSingleInstance(std::weak_ptr<void>());
    store->Update(40000);
    EXPECT_EQ(store->GetTransactionPollTimer(), 30000);
    EXPECT_EQ(store->GetTransactionPollCommandId(), 0u);
}

TEST_F(StoreUpdate, PollsWhenTheTimerFallsStrictlyBelowZero) {
    ASSERT_EQ(Start(), 0);
    Run(909, 33);
    EXPECT_EQ(store->GetTransactionPollTimer(), 3);
    EXPECT_EQ(Polls(), 0u);
    Run(1, 33);
    EXPECT_EQ(Polls(), 1u) << "the 910th call at 33 ms starts the poll";
    EXPECT_NE(store->GetTransactionPollCommandId(), 0u);
    EXPECT_EQ(store->GetTransactionPollTimer(), 30000);

    // While the poll runs the timer stands still; its empty answer clears it.
    Run(1, 500);
    EXPECT_EQ(store->GetTransactionPollTimer(), 30000);
    Run(3, 0);
    EXPECT_EQ(store->GetTransactionPollCommandId(), 0u);
    EXPECT_EQ(store->GetTransactionCount(), 0u);

    // Exactly zero starts nothing; the next millisecond does.
    Run(1, 30000);
    EXPECT_EQ(Polls(), 1u);
    Run(1, 1);
    EXPECT_EQ(Polls(), 2u);
}

TEST_F(StoreUpdate, QueuesAPolledTransactionWithItsArrivalTime) {
    At("IOSBilling", "get_transaction").result = 0;
    At("KQEcommCRMService", "verify_transaction").data =
        R"({"transaction_id":"t1","timestamp":"5","extra":{"kept":[1,2]}})";
    ASSERT_EQ(Start(), 0);
    Run(1, 30001);
    Run(4, 0);
    ASSERT_EQ(store->GetTransactionCount(), 1u);
    std::string text;
    ASSERT_EQ(store->PopTransaction(text), 0);
    kqwebtools::JsonReader record(text);
    std::string id, stamp;
    record["transaction_id"].ReadString(id);
    record["timestamp"].ReadString(stamp);
    EXPECT_EQ(id, "t1");
    EXPECT_NE(stamp, "5");
    EXPECT_GT(std::stoll(stamp), 1600000000LL);
    EXPECT_EQ(kqwebtools::JsonText(record.GetValue()["extra"]), "{\"kept\":[1,2]}\n");
}

TEST_F(StoreUpdate, AFailedPollStartDoesNotBlockLaterPolls) {
    At("IOSBilling", "get_transaction").startResult = -10002;
    ASSERT_EQ(Start(), 0);
    Run(1, 30001);
    EXPECT_EQ(store->GetTransactionPollCommandId(), 0u)
        << "the id the controller used up is cleared";
    EXPECT_EQ(store->GetTransactionPollTimer(), 30000);
    Made("IOSBilling").scripts["get_transaction"].startResult = 0;
    Run(1, 30001);
    EXPECT_EQ(Polls(), 1u);
}

TEST_F(StoreUpdate, AReprocessResultClearsTheRunningPollAndBothAreHandled) {
    At("IOSBilling", "get_transaction") = {6, 0, "", "", 0, false, false};
    At("KQEcommCRMService", "verify_transaction").data = R"({"transaction_id":"polled"})";
    At("KQEcommCRMService", "reprocess_transaction").data = R"({"transaction_id":"again"})";
    ASSERT_EQ(Start(), 0);
    Run(1, 30001);
    ASSERT_NE(store->GetTransactionPollCommandId(), 0u);
    ASSERT_EQ(store->ReprocessTransaction(R"({"transaction_id":"again"})"), 0);
    Run(2, 0);
    EXPECT_EQ(store->GetTransactionPollCommandId(), 0u);
    Run(1, 30001);  // a second poll starts beside the first
    Run(12, 0);
    std::vector<std::string> ids;
    for (const std::string& text : Queue()) {
        std::string id;
        kqwebtools::JsonReader(text)["transaction_id"].ReadString(id);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"again", "polled", "polled"}));
}

TEST_F(StoreUpdate, QueueKeepsTextsInOrderAndChecksOnlyForAJsonValue) {
    ASSERT_EQ(Start(), 0);
    struct Case {
        const char* text;
        int32_t code;
    };
    const Case cases[] = {{nullptr, -10002},  {"", -100003}, {"null", -100003}, {"{no", -100003},
                          {"{\"a\" : 1}", 0}, {"[1]", 0},    {"[1]", 0}};
    for (const Case& row : cases)
        EXPECT_EQ(store->PushTransaction(row.text), row.code) << (row.text ? row.text : "null");
    EXPECT_EQ(store->GetTransactionCount(), 3u);
    EXPECT_TRUE(store->HasTransaction());
    EXPECT_EQ(Queue(), (std::vector<std::string>{"{\"a\" : 1}", "[1]", "[1]"}));
    EXPECT_FALSE(store->HasTransaction());
    std::string kept = "kept";
    EXPECT_EQ(store->PopTransaction(kept), -10003);
    EXPECT_EQ(kept, "kept");
}

TEST_F(StoreUpdate, CompletesThroughTheRuleAndRefusesBeforeInitialisation) {
    store = Store::CreateSingleInstance(std::weak_ptr<void>());
    EXPECT_EQ(store->CompleteTransaction("{}"), -10003);
    EXPECT_EQ(store->ReprocessTransaction("{}"), -10003);
    store.reset();
    At("KQEcommCRMService", "end_transaction").echo = true;
    ASSERT_EQ(Start(), 0);
    const std::string json = R"({"transaction_id":"t9"})";
    ASSERT_EQ(store->CompleteTransaction(json), 0);
    Run(4, 0);
    const std::vector<std::string>& billing = Made("IOSBilling").inputs;
    EXPECT_EQ(std::count(billing.begin(), billing.end(), json), 1)
        << "finish_transaction gets the record end_transaction passed on";
    EXPECT_EQ(store->GetTransactionCount(), 0u) << "completing queues nothing";
    EXPECT_EQ(store->GetCommandCallbackCount(), 0u);
}

// The crash markers: honoured while the setting is on, each consumed.
class StoreCrashMarkers : public StoreUpdate {
protected:
    // The console prints to standard output; a death test reads the error.
    static void ToStderr() {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
};

TEST_F(StoreCrashMarkers, EndTheProcessAtTheirPoint) {
    At("IOSBilling", "get_transaction").result = 0;
    At("KQEcommCRMService", "verify_transaction").data = R"({"transaction_id":"t1"})";
    ASSERT_EQ(Start(), 0);
    const std::string before = savePath + "crash_before_finish.txt";
    Touch(before);
    EXPECT_DEATH(
        {
            ToStderr();
            store->CompleteTransaction("{}");
        },
        "Crash file found: .*crash_before_finish.txt");
    EXPECT_FALSE(Store::FileExists(before)) << "the marker is consumed";
    EXPECT_EQ(store->CompleteTransaction("{}"), 0) << "and acts once";
    Run(4, 0);

    Touch(savePath + "crash_after_end.txt");
    ASSERT_EQ(store->CompleteTransaction("{}"), 0);
    EXPECT_DEATH(
        {
            ToStderr();
            for (int i = 0; i < 4; ++i)
                store->Update(0);
        },
        "Crash file found: .*crash_after_end.txt");

    Touch(savePath + "crash_after_validation.txt");
    EXPECT_DEATH(
        {
            ToStderr();
            for (int i = 0; i < 5; ++i)
                store->Update(30001);
        },
        "Crash file found: .*crash_after_validation.txt");
}

TEST_F(StoreCrashMarkers, AreIgnoredWhenTheSettingIsOff) {
    platform::SetSetting("store.crashTests", "off");
    At("IOSBilling", "get_transaction").result = 0;
    At("KQEcommCRMService", "verify_transaction").data = R"({"transaction_id":"t1"})";
    ASSERT_EQ(Start(), 0);
    for (const char* marker :
         {"crash_before_finish.txt", "crash_after_end.txt", "crash_after_validation.txt"})
        Touch(savePath + marker);
    EXPECT_EQ(store->CompleteTransaction("{}"), 0);
    Run(1, 30001);
    Run(6, 0);
    EXPECT_EQ(store->GetTransactionCount(), 1u);
    EXPECT_TRUE(Store::FileExists(savePath + "crash_before_finish.txt"))
        << "a player's file of that name is left alone";
}

TEST_F(StoreCrashMarkers, APollWithoutDataDoesNotCheckTheMarker) {
    ASSERT_EQ(Start(), 0);
    Touch(savePath + "crash_after_validation.txt");
    Run(1, 30001);
    Run(4, 0);
    EXPECT_TRUE(Store::FileExists(savePath + "crash_after_validation.txt"));
}

}  // namespace
