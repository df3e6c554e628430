// The log channel, key table, credential names and time helpers.
#include "Nimbra/NimbraLog.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Nimbra/NimbraClock.h"
#include "Nimbra/NimbraKeys.h"

namespace {

// Raises the maximum for one message and sets it back to 0, the level it starts with, so that no
// test depends on the one before. The 7 shows that the arguments after the text are formatted too.
std::string Logged(uint32_t maximum, uint32_t level, const char* text) {
    NimbraLog::SetLevel(maximum);
    testing::internal::CaptureStdout();
    NimbraLog(level, "%s %d", text, 7);
    std::string out = testing::internal::GetCapturedStdout();
    NimbraLog::SetLevel(0);
    return out;
}

TEST(NimbraLog, PrefixesLevelNamesAndDropsHigherLevels) {
    EXPECT_EQ(Logged(5, 0, "zero"), "[NIMBRA_] zero 7\n");
    EXPECT_EQ(Logged(5, 1, "x"), "[NIMBRA_FATAL] x 7\n");
    EXPECT_EQ(Logged(5, 4, "x"), "[NIMBRA_INFO] x 7\n");
    EXPECT_EQ(Logged(9, 9, "x"), "[NIMBRA_VERBOSE] x 7\n");
    // A message shows when its level is not above the maximum: 4 is dropped under 3, while 9 was
    // shown under 9.
    EXPECT_EQ(Logged(3, 4, "x"), "");
    // The level starts at 0: only level-0 messages show before set-up.
    EXPECT_EQ(Logged(0, 1, "x"), "");
    // The closing line feed is added in any case, and one inside the text stays where it is.
    EXPECT_EQ(Logged(0, 0, "x\n"), "[NIMBRA_] x\n 7\n");

    NimbraLog::SetIndentation(2);
    EXPECT_EQ(Logged(5, 2, "x"), "\t\t[NIMBRA_MAJOR] x 7\n");
    // The indentation is shared by all later messages, so it has to go back to 0.
    NimbraLog::SetIndentation(0);
}

TEST(NimbraKeys, HoldsTheKeysInOrder) {
    ASSERT_EQ(NimbraKeys::kCount, 112u);
    // These positions, at both ends and between them, shift when a key is inserted, removed or
    // moved before them.
    EXPECT_STREQ(NimbraKeys::kAll[0], "global_device_id");
    EXPECT_STREQ(NimbraKeys::kAll[26], "X-KQ-mimetype");
    EXPECT_STREQ(NimbraKeys::kAll[39], "switch");
    EXPECT_STREQ(NimbraKeys::kAll[85], "_account_conflicted");
    EXPECT_STREQ(NimbraKeys::kAll[111], "leaderboard_ro");
    EXPECT_STREQ(NimbraKeys::true_, "true");
    EXPECT_STREQ(NimbraKeys::gdid, "gdid");
    // Compares each pair once, 112 * 111 / 2 = 6216 pairs, so no text can stand under two keys.
    for (size_t i = 0; i < NimbraKeys::kCount; ++i) {
        for (size_t j = i + 1; j < NimbraKeys::kCount; ++j) {
            EXPECT_STRNE(NimbraKeys::kAll[i], NimbraKeys::kAll[j]) << i << " " << j;
        }
    }
}

TEST(CredentialTypeToString, NamesEveryAccountType) {
    // The position in this array is the account type's number: 0 is "facebook" and 20 is "iphone".
    const char* const expected[] = {
        "facebook", "google", "msnlive",    "xboxlive",       "steam",     "kakao",
        "tango",    "kqlive", "vardo",      "gree",           "twitter",   "game",
        "ldap",     "weibo",  "gamecenter", "renren",         "vkontakte", "ghost",
        "letv",     "dev",    "iphone",     "googleplaygames"};
    for (int32_t type = 0; type < 22; ++type) {
        EXPECT_EQ(CredentialTypeToString(type), expected[type]) << type;
    }
    // The numbers just outside 0 to 21, and the smallest one, must give the empty text and not a
    // read outside the table.
    EXPECT_EQ(CredentialTypeToString(-1), "");
    EXPECT_EQ(CredentialTypeToString(22), "");
    EXPECT_EQ(CredentialTypeToString(INT32_MIN), "");
}

TEST(NimbraTime, FormatsUtcAndReadsTheInjectedWallClock) {
    std::string text = "old";
    FormatUtcTimestamp(1398951907, &text);
    EXPECT_EQ(text, "2014-05-01 13:45:07Z");
    FormatUtcTimestamp(0, &text);
    EXPECT_EQ(text, "1970-01-01 00:00:00Z");
    // A time gmtime cannot break down leaves the text as it was.
    text = "kept";
    FormatUtcTimestamp(static_cast<time_t>(INT64_MAX), &text);
    EXPECT_EQ(text, "kept");

    // The injected clock counts microseconds. The last three digits are cut off and not rounded,
    // so a value ending in 123999 gives 123 milliseconds, not 124.
    nimbra::SetWallClockForTesting([] { return int64_t{1700000000123999}; });
    EXPECT_EQ(GetTimeMilliseconds(), int64_t{1700000000123});
    // A null function puts the real clock back, which later tests in the same process need.
    nimbra::SetWallClockForTesting(nullptr);
    EXPECT_GT(GetTimeMilliseconds(), int64_t{1600000000000});

    nimbra::SetMonotonicClockForTesting([] { return int64_t{42}; });
    EXPECT_EQ(nimbra::MonotonicMicroseconds(), 42);
    nimbra::SetMonotonicClockForTesting(nullptr);
    EXPECT_GT(nimbra::MonotonicMicroseconds(), 0);
}

}  // namespace
