/*
 * Checks the free helper functions of the social library one group at a time: delimited fields,
 * the blob encoding, numbers and bounded strings, the clock, the numbered file table, reachability
 * and downloads. Most cases sit in small tables of input and expected result, with the stress on
 * what happens at a full buffer, a null or a missing value. The clock, the simulated network and
 * the file slots are shared by the whole process, so a test that changes one puts it back before
 * it ends.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KQSocialLib/SocialLibUtils.h"
#include "kqwebtools/codec.h"
#include "platform/reachability.h"

using namespace sociallib;

namespace {

// String2Blob hands over an array made with new[], which the unique_ptr frees. The copy runs up to
// the terminating zero, so the result's size is the length of the encoded text.
std::string Blob(const std::string& bytes) {
    std::unique_ptr<char[]> out(String2Blob(bytes.data(), bytes.size()));
    return out.get();
}

}  // namespace

TEST(SocialUtilities, DelimitedFields) {
    struct Case {
        const char* source;
        int field;
        const char* text;
        int position;
    };
    // The position is the offset of the field's first character in the source, -1 if there is
    // none. An empty field counts as missing but still takes a number: in "ab||cd" field 1 gives
    // -1 and field 2 is "cd" at offset 4.
    const Case cases[] = {
        {"ab|cd|ef", 1, "cd", 3}, {"ab|cd|ef", 0, "ab", 0}, {"ab|cd|ef", 2, "ef", 6},
        {"ab|cd|ef", 5, "", -1},  {"ab||cd", 1, "", -1},    {"ab||cd", 2, "cd", 4},
        {"", 0, "", -1},          {"|x", 0, "", -1},
    };
    for (const Case& c : cases) {
        // The buffer starts with other text, so a missing field passes only if the function really
        // writes an empty string.
        char out[16] = "junk";
        EXPECT_EQ(GetDelimitedFieldAt(c.source, out, sizeof out, c.field, '|'), c.position)
            << c.source << " " << c.field;
        EXPECT_STREQ(out, c.text);
        char again[16];
        // This variant returns 0 for a missing field as well, so just the text tells the two
        // apart.
        EXPECT_EQ(GetDelimitedField(c.source, again, sizeof again, c.field, '|'), 0);
        EXPECT_STREQ(again, c.text);
        char* alloc = nullptr;
        EXPECT_EQ(GetDelimitedFieldAlloc(c.source, &alloc, c.field, '|'), c.position);
        // Even a missing field yields an allocated empty string, which the caller has to release
        // with delete[].
        ASSERT_NE(alloc, nullptr);
        EXPECT_STREQ(alloc, c.text);
        delete[] alloc;
    }
    // A field longer than the destination is cut, never written past.
    char small[4] = {'x', 'x', 'x', 'x'};
    // The function is told of 3 bytes, room for two characters and the zero; the fourth byte is a
    // guard that must keep its 'x'.
    EXPECT_EQ(GetDelimitedFieldAt("abcdefgh|z", small, 3, 0, '|'), 0);
    EXPECT_STREQ(small, "ab");
    EXPECT_EQ(small[3], 'x');
}

TEST(SocialUtilities, String2BlobIsTheUrlSafeBase64WithItsExtraGroup) {
    EXPECT_EQ(Blob("abc"), "Hj2ya");
    // Zero is a multiple of three too, but empty input gets no extra character, so it is checked
    // apart from the loop.
    EXPECT_EQ(Blob(""), "");
    for (const std::string& bytes :
         {std::string("a"), std::string("ab"), std::string("abcd"), std::string("\xff\x00\x80", 3),
          std::string(300, '\x7f'), std::string("hello world!")}) {
        std::string expected;
        ASSERT_TRUE(kqwebtools::Base64UrlEncode(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                bytes.size(), expected));
        // Input that fills its last group of three gets one more 'a': 12 bytes become 16
        // characters plus one.
        if (bytes.size() % 3 == 0)
            expected += 'a';
        EXPECT_EQ(Blob(bytes), expected) << bytes.size();
        // The text and its zero must fit the size estimate: for 12 bytes 17 + 1 = 18, against 12 *
        // 8 / 6 + 3 = 19.
        EXPECT_LE(Blob(bytes).size() + 1, bytes.size() * 8 / 6 + 3);
    }
}

TEST(SocialUtilities, TextsNumbersAndTheClock) {
    char buffer[40];
    struct Row {
        int value;
        int base;
        const char* text;
    };
    // INT_MIN has no positive counterpart in an int, so a conversion that simply negates its value
    // would fail on it.
    for (const Row& row : {Row{-45, 10, "-45"}, Row{255, 16, "FF"}, Row{0, 10, "0"},
                           Row{INT_MIN, 10, "-2147483648"}, Row{35, 36, "Z"}})
        EXPECT_STREQ(SocialLibItoa(row.value, buffer, sizeof buffer, row.base), row.text);
    // A number that does not fit gives an empty text, not its first digits; the string functions
    // below cut instead.
    EXPECT_STREQ(SocialLibItoa(12345, buffer, 3, 10), "");

    char trimmed[] = "  a b";
    EXPECT_STREQ(SocialLibTrimLeadingSpaces(trimmed), "a b");
    char tabbed[] = "\ta";
    EXPECT_STREQ(SocialLibTrimLeadingSpaces(tabbed), "\ta");
    EXPECT_EQ(SocialLibTrimLeadingSpaces(nullptr), nullptr);

    EXPECT_EQ(SocialLibStrcmp(nullptr, ""), 0);
    EXPECT_LT(SocialLibStrcmp(nullptr, "a"), 0);
    EXPECT_EQ(SocialLibStrlen(nullptr), 0);
    char copy[4];
    EXPECT_STREQ(SocialLibStrcpy(copy, sizeof copy, "abcdef"), "abc");
    // The buffer already holds three characters and the zero, so nothing more is appended.
    EXPECT_STREQ(SocialLibStrcat(copy, sizeof copy, "z"), "abc");
    char joined[8] = "ab";
    EXPECT_STREQ(SocialLibStrcat(joined, sizeof joined, "cdefghij"), "abcdefg");
    std::unique_ptr<char[]> dup(SocialLibStrdup("xy"));
    EXPECT_STREQ(dup.get(), "xy");
    EXPECT_EQ(SocialLibStrdup(nullptr), nullptr);

    int64_t now = 1700000000;
    // The clock returns seconds and the function scales them to milliseconds. The lambda refers to
    // the local variable, so it must be removed before the test ends.
    SetSocialLibClockForTesting([&] { return now; });
    EXPECT_EQ(SocialLibGetTimeMs(), 1700000000000u);
    EXPECT_EQ(SocialLibGetTimeMs(), SocialLibGetTimeMs());
    now += 1;
    EXPECT_EQ(SocialLibGetTimeMs(), 1700000001000u);
    SetSocialLibClockForTesting(nullptr);
    EXPECT_EQ(SocialLibGetTimeMs() % 1000, 0u);

    char path[12];
    // False means the path was cut: the buffer is filled with 11 characters and still terminated.
    EXPECT_FALSE(SocialLibGetDocumentsPath(path, sizeof path, "serverConfig.sav"));
    EXPECT_EQ(std::strlen(path), sizeof path - 1);
    char full[1024];
    EXPECT_TRUE(SocialLibGetDocumentsPath(full, sizeof full, "serverConfig.sav"));
    EXPECT_NE(std::string(full).find("/serverConfig.sav"), std::string::npos);
}

TEST(SocialUtilities, FileTableHasEightSlots) {
    const std::string dir = ::testing::TempDir();
    std::vector<int> handles;
    for (int i = 0; i < 8; ++i) {
        handles.push_back(
            SocialLibFileOpen((dir + "/social_file" + std::to_string(i)).c_str(), "wb+"));
        // Handles count from 1, which leaves 0 free to mean that opening failed.
        EXPECT_EQ(handles.back(), i + 1);
    }
    EXPECT_EQ(SocialLibFileOpen((dir + "/social_file9").c_str(), "wb+"), 0);
    SocialLibFileClose(3);
    const int again = SocialLibFileOpen((dir + "/social_file2").c_str(), "wb+");
    // The freed slot is handed out again, so a handle kept after its close may later name another
    // file.
    EXPECT_EQ(again, 3);
    EXPECT_EQ(SocialLibFileWrite("hello", 1, 5, again), 5u);
    EXPECT_EQ(SocialLibFileSize(again), 5);
    char back[6] = {};
    // After the write the position is behind the text, yet the read starts at the first byte with
    // no seek in the test. Keep write, size and read in this order.
    EXPECT_EQ(SocialLibFileRead(back, 1, 5, again), 5u);
    EXPECT_STREQ(back, "hello");
    EXPECT_EQ(SocialLibFileSize(0), 0);
    EXPECT_EQ(SocialLibFileRead(back, 1, 5, 9), 0u);
    for (int handle : handles)
        SocialLibFileClose(handle);
    // All slots are free again by now, so the 0 comes from the missing directory and not from a
    // full table.
    EXPECT_EQ(SocialLibFileOpen("/nonexistent/dir/file", "r"), 0);
}

TEST(SocialUtilities, ReachabilityReadsOnlyTheReachableFlag) {
    struct Row {
        uint32_t flags;
        bool readable;
        bool reachable;
    };
    // The reachable flag decides even when a connection is still required, and a state whose flags
    // cannot be read counts as unreachable whatever they hold.
    for (const Row& row :
         {Row{platform::kReachabilityReachable, true, true},
          Row{platform::kReachabilityConnectionRequired, true, false},
          Row{platform::kReachabilityReachable | platform::kReachabilityConnectionRequired, true,
              true},
          Row{platform::kReachabilityReachable, false, false}}) {
        platform::NetworkState state;
        state.flags = row.flags;
        state.flagsReadable = row.readable;
        platform::SetNetwork(state);
        EXPECT_EQ(SocialLibIsNetworkReachable(), row.reachable) << row.flags;
    }
    platform::ResetNetwork();
}

TEST(SocialUtilities, DownloadRefusesOtherSchemesAndUnreachableHosts) {
    // The last address has an accepted scheme but a port where no server is expected, so it fails
    // at connecting. Every failure looks the same to the caller: an empty stream.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "http://127.0.0.1:1/"})
        EXPECT_EQ(SocialLibDownloadUrl(url).getLength(), 0u) << url;
    EXPECT_EQ(SocialLibDownloadUrl(nullptr).getLength(), 0u);
}
