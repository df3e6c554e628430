/*
 * Checks the random sequence, the replaceable clock and the date helpers against fixed values.
 */
#include "ui/script/random_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace swf {
namespace {

TEST(RandomClock, SequenceAfterStartIsFixed) {
    resetRandom();
    EXPECT_EQ(nextRandom(), 0xBCDDA782u);
    EXPECT_EQ(nextRandom(), 0xBD953ACCu);
    EXPECT_EQ(nextRandom(), 0xEAD75A59u);
    resetRandom();
    // A reset restarts the sequence, so the first value comes back.
    EXPECT_EQ(nextRandom(), 0xBCDDA782u);
}

TEST(RandomClock, ReplaceableMonotonicClock) {
    setClockFunction([]() -> int64_t { return 1234; });
    EXPECT_EQ(clockMilliseconds(), 1234);
    // Null brings back the built-in clock; otherwise later callers would keep reading 1234.
    setClockFunction(nullptr);
    EXPECT_GE(clockMilliseconds(), 0);
}

TEST(RandomClock, DateFieldsInUtc) {
    // The test environment runs with TZ=UTC.
    setenv("TZ", "UTC", 1);
    // Makes the C library pick up the changed TZ.
    tzset();
    const int64_t t = 951782400 + 3 * 3600 + 4 * 60 + 5;  // 2000-02-29 03:04:05, a Tuesday
    EXPECT_EQ(fullYear(t), 2000);
    // Years count from 1900, months from 0 and weekdays from Sunday as 0.
    EXPECT_EQ(year(t), 100);
    EXPECT_EQ(month(t), 1);
    EXPECT_EQ(dayOfMonth(t), 29);
    EXPECT_EQ(dayOfWeek(t), 2);
    EXPECT_EQ(hours(t), 3);
    EXPECT_EQ(minutes(t), 4);
    EXPECT_EQ(seconds(t), 5);
    EXPECT_EQ(milliseconds(t), 0);
    EXPECT_EQ(milliseconds(currentTime()), 0);
    EXPECT_EQ(timeValue(t), t * 1000.0);
}

}  // namespace
}  // namespace swf
