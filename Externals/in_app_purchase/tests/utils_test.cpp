/*
 * Checks the store's small helpers: the millisecond clock, query text, JSON text, device facts and
 * fixed file names. The clock test replaces the time source with FixedClock, which answers from
 * two globals, and has to put the system clock back because the replacement outlives the test. The
 * other tests need no setup.
 */
#include "utils/Utils.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bundle.h"
#include "platform/device.h"

namespace {

struct TimeCase {
    int64_t seconds;
    int64_t microseconds;
    int64_t expected;
};

// The replacement clock is a plain function and cannot carry state, so the test passes it the time
// through these globals.
int64_t g_seconds = 0;
int64_t g_microseconds = 0;

void FixedClock(int64_t& seconds, int64_t& microseconds) {
    seconds = g_seconds;
    microseconds = g_microseconds;
}

TEST(StoreUtilsClock, MillisecondsTruncateTheMicroseconds) {
    // The expected value is seconds * 1000 + microseconds / 1000, rounded down: 1 s and 999 us
    // give 1000, and 1000 us give 1001.
    const TimeCase cases[] = {
        {0, 0, 0},
        {1, 999, 1000},
        {1, 1000, 1001},
        {1700000000, 999999, 1700000000999},
        // Past 2^31 seconds the count stays exact in 64 bits.
        {4102444800, 500000, 4102444800500},
    };
    iap::SetTimeOfDayForTesting(&FixedClock);
    for (const TimeCase& c : cases) {
        g_seconds = c.seconds;
        g_microseconds = c.microseconds;
        EXPECT_EQ(iap::GetTimeMs(), c.expected) << c.seconds << "." << c.microseconds;
    }
    iap::SetTimeOfDayForTesting(nullptr);
    // Back on the system clock: some time after 2020.
    EXPECT_GT(iap::GetTimeMs(), 1577836800000);
}

TEST(StoreUtilsQuery, JoinsPairsAndSkipsEmptyOnes) {
    std::string text;
    iap::AppendQueryParam(text, "action", "restore");
    EXPECT_EQ(text, "action=restore");
    iap::AppendQueryParam(text, "subscriptions", "1");
    EXPECT_EQ(text, "action=restore&subscriptions=1");
    // A pair lacking its name or its value adds nothing, not even a separator.
    iap::AppendQueryParam(text, "", "x");
    iap::AppendQueryParam(text, "y", "");
    EXPECT_EQ(text, "action=restore&subscriptions=1");
    // Nothing is encoded: the caller's text goes in as it is.
    iap::AppendQueryParam(text, "q", "a b&c");
    EXPECT_EQ(text, "action=restore&subscriptions=1&q=a b&c");
}

TEST(StoreUtilsJson, WritesCompactText) {
    rapidjson::Document document;
    document.Parse("{ \"a\" : [1, 2.5, \"x\\\"y\"], \"b\" : { } , \"c\": null }");
    ASSERT_FALSE(document.HasParseError());
    EXPECT_EQ(iap::JsonToString(document), "{\"a\":[1,2.5,\"x\\\"y\"],\"b\":{},\"c\":null}");
    // A value inside a document can be written on its own, not just the whole document.
    EXPECT_EQ(iap::JsonToString(document["a"]), "[1,2.5,\"x\\\"y\"]");
}

TEST(StoreUtilsDevice, PlatformFactsAndEmptyIdentifiers) {
    EXPECT_EQ(iap::GetHardwareMachine(), platform::hardware::MachineName());
    EXPECT_FALSE(iap::GetHardwareMachine().empty());
    const std::string documents = iap::GetDocumentsPath();
    EXPECT_FALSE(documents.empty());
    EXPECT_NE(documents.back(), '/');
    // The platform's path may or may not end in a slash, so one is added where needed before
    // comparing.
    EXPECT_EQ(documents + "/",
              platform::DocumentsPath() + (platform::DocumentsPath().back() == '/' ? "" : "/"));
    EXPECT_EQ(iap::GetImei(), "");
    EXPECT_EQ(iap::GetHdidfv(), "");
}

TEST(StoreUtilsNames, CacheAndCrashMarkers) {
    // The names are spelled out here so that a changed constant fails the test.
    EXPECT_EQ(iap::kPendingTransactionCacheName, "tcache.bin");
    EXPECT_EQ(iap::kCrashAfterBillingName, "crash_after_billing.txt");
    EXPECT_EQ(iap::kCrashAfterValidationName, "crash_after_validation.txt");
    EXPECT_EQ(iap::kCrashBeforeFinishName, "crash_before_finish.txt");
    EXPECT_EQ(iap::kCrashAfterEndName, "crash_after_end.txt");
}

}  // namespace
