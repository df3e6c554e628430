/*
 * Checks the script string: inline and heap storage, the hash and code point count kept beside the
 * text, UTF-8 and UTF-16 conversion, and the limits on growth. A kept value must follow the text,
 * so the tests compute it, change or copy the string and compare again. Refused growth must leave
 * the old text in place and log one line, which the tests catch through a host of their own. Such
 * a host is a local object and has to be unregistered before it dies.
 */
#include "ui/script/swf_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/script/host.h"

namespace swf {
namespace {

// Stores the level and the text as one string, "1:error: ...", so a single comparison covers both.
struct LogLines : HostInterface {
    void log(int32_t level, const char* text) override {
        lines.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> lines;
};

TEST(SwfString, NewStringIsEmptyInlineWithFreshFlags) {
    SwfString s;
    EXPECT_EQ(s.length(), 0);
    EXPECT_FALSE(s.isHeap());
    EXPECT_STREQ(s.c_str(), "");
    // Of the low 25 bits all but bit 23 start set. The hash bits being all ones means that no hash
    // is kept yet.
    EXPECT_EQ(s.flags() & 0x1FFFFFF, 0x17FFFFFu);
}

TEST(SwfString, InlineUpToFourteenThenHeapInSixteens) {
    SwfString s("abcdefghijklmn");  // 14
    EXPECT_FALSE(s.isHeap());
    // The fifteenth byte no longer fits inline. The heap capacity is (15 + 16) & ~15 = 16, just
    // enough for the text and its terminator.
    s.resize(15);
    EXPECT_TRUE(s.isHeap());
    EXPECT_EQ(s.capacity(), 16);
    EXPECT_EQ(std::memcmp(s.c_str(), "abcdefghijklmn", 14), 0);
    // Shrinking to 14 has to bring the text back inline, not only shorten it.
    s.resize(14);
    EXPECT_FALSE(s.isHeap());
    EXPECT_STREQ(s.c_str(), "abcdefghijklmn");

    SwfString big;
    big.resize(40);
    EXPECT_EQ(big.capacity(), 48);
    std::memset(big.data(), 'x', 40);
    // Shrinking picks the capacity anew: 20 + 16 = 36, rounded down to 32. The strlen below shows
    // that a terminator was written at the new end.
    big.resize(20);
    EXPECT_EQ(big.capacity(), 32);
    EXPECT_EQ(big.length(), 20);
    EXPECT_EQ(std::strlen(big.c_str()), 20u);
    // (n + 16) & ~15 for a range of lengths.
    for (int n = 15; n < 100; ++n) {
        SwfString t;
        t.resize(n);
        EXPECT_EQ(t.capacity(), (n + 16) & ~15) << n;
    }
}

TEST(SwfString, HashIgnoresAsciiCase) {
    EXPECT_EQ(SwfString("abc").hash(), 477957u);
    EXPECT_EQ(SwfString("ABC").hash(), 477957u);
    EXPECT_EQ(SwfString("").hash(), 5381u);
    EXPECT_NE(SwfString("abd").hash(), SwfString("abc").hash());
    SwfString s("Hello");
    const uint32_t h = s.hash();
    EXPECT_EQ(s.flags() & SwfString::kHashMask, h);
    s.appendCodePoint('!');
    EXPECT_EQ(s.flags() & SwfString::kHashMask, SwfString::kHashMask) << "a change resets the hash";
}

TEST(SwfString, CopiesTakeTheSourceHashAndAssignmentKeepsOwnBits) {
    SwfString source("member");
    SwfString copy(source);
    // Nobody asked the source for its hash, so making the copy is what computed it, and both now
    // keep it.
    EXPECT_NE(source.flags() & SwfString::kHashMask, SwfString::kHashMask);
    EXPECT_EQ(copy.flags() & SwfString::kHashMask, source.hash());
    SwfString interned("x");
    // Being interned belongs to the object, not to its text: assigning over the string keeps the
    // mark, and copying from it does not pass the mark on.
    interned.setInterned(true);
    interned = source;
    EXPECT_TRUE(interned.isInterned());
    SwfString fromInterned(interned);
    EXPECT_FALSE(fromInterned.isInterned());
    SwfString& self = interned;
    interned = self;
    EXPECT_STREQ(interned.c_str(), "member");
}

TEST(SwfString, Utf8Decoding) {
    struct Case {
        const char* bytes;
        uint32_t first;
        int advanced;
    };
    const Case cases[] = {
        {"\xC3\x28", 0xFFFD, 1},      // the bad byte is read again
        {"\xE0\x80\x80", 0xFFFD, 3},  // overlong NUL
        {"\xED\xA0\x80", 0xFFFD, 3},  // a surrogate
        {"\xE2\x82", 0, 2},           // cut before its end: the NUL
        {"\xEF\xBF\xBF", 0xFFFD, 3},  // U+FFFF
        {"\x80", 0xFFFD, 1},          // stray continuation
        {"\xFE", 0xFFFD, 1},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"", 0, 0},
    };
    // Each case checks the value and how far the pointer moved. E2 82 AC gives 0x2000 + 0x80 +
    // 0x2C = 0x20AC in 3 bytes. On a text cut short the pointer stops at the terminator, so a
    // decoding loop cannot run past it.
    for (const Case& c : cases) {
        const char* p = c.bytes;
        EXPECT_EQ(utf8DecodeNext(&p), c.first) << c.bytes;
        EXPECT_EQ(p - c.bytes, c.advanced) << c.bytes;
    }
    const char* p = "\xC3\x28";
    utf8DecodeNext(&p);
    EXPECT_EQ(utf8DecodeNext(&p), 0x28u);
}

TEST(SwfString, EncodingAndUtf16) {
    // From the second on, each value is the largest its length can hold or, for four bytes, the
    // last Unicode code point. Anything above 31 bits has no encoding and leaves the count at 0.
    const uint32_t points[] = {0x41, 0x7FF, 0xFFFF, 0x10FFFF, 0x3FFFFFF, 0x7FFFFFFF};
    const int lengths[] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) {
        char buffer[8];
        int32_t n = 0;
        utf8_encode(buffer, &n, points[i]);
        EXPECT_EQ(n, lengths[i]);
    }
    char buffer[8];
    int32_t n = 0;
    utf8_encode(buffer, &n, 0x80000000u);
    EXPECT_EQ(n, 0);

    const uint16_t units[] = {'a', 0xD83D, 0xDE00, 0};
    SwfString s;
    s.setFromUtf16(units);
    // The halves are not combined on the way in: 1 byte for the letter and 3 for each surrogate.
    EXPECT_EQ(s.length(), 7) << "a surrogate pair becomes two 3-byte sequences";
    EXPECT_EQ(std::memcmp(s.c_str(), "a\xED\xA0\xBD\xED\xB8\x80", 7), 0);

    std::wstring wide;
    SwfString("a\xF0\x9F\x98\x80").toWide(wide);
    // One wide character per code point, which for U+1F600 relies on a 32-bit wchar_t.
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(wide[1]), 0x1F600u);

    SwfArray<uint16_t> back;
    SwfString("h\xC3\xA9").toUtf16Array(back);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1], 0xE9);
}

// Text beyond the Basic Multilingual Plane: U+1F600 is a surrogate pair, not
// U+F600, and U+20000 (whose low 16 bits are 0) does not end the text.
TEST(SwfString, Utf16ArrayEncodesAstralCodePointsAsSurrogatePairs) {
    // For U+1F600, taking off 0x10000 leaves 0xF600; its upper ten bits 0x3D give 0xD83D and its
    // lower ten 0x200 give 0xDE00.
    const struct {
        const char* name;
        const char* utf8;
        std::vector<uint16_t> units;
    } cases[] = {
        {"U+1F600 between letters", "a\xF0\x9F\x98\x80z", {'a', 0xD83D, 0xDE00, 'z'}},
        {"U+20000 keeps what follows",
         "\xF0\xA0\x80\x80"
         "b",
         {0xD840, 0xDC00, 'b'}},
        {"U+10000 and U+10FFFF, the ends of the planes",
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         {0xD800, 0xDC00, 0xDBFF, 0xDFFF}},
        {"a five-byte sequence names no UTF-16 character",
         "\xF8\x88\x80\x80\x80"
         "c",
         {0xFFFD, 'c'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwfArray<uint16_t> units;
        units.push_back(1);  // cleared first
        SwfString(c.utf8).toUtf16Array(units);
        EXPECT_EQ(std::vector<uint16_t>(units.begin(), units.end()), c.units);
    }
}

// A script doubling a string would wrap the 32-bit length and write past the
// inline buffer; every growth past the limit is refused with a log line and
// leaves the text as it was.
TEST(SwfString, GrowthPastTheLengthLimitIsRefused) {
    LogLines log;
    setHostInterface(&log);
    SwfString s;
    ASSERT_TRUE(s.resize(SwfString::kMaxLength));
    EXPECT_EQ(s.length(), SwfString::kMaxLength);
    std::memcpy(s.data(), "head", 4);
    // Taken after the write through data(), so it describes the text that the refused calls must
    // leave alone.
    const uint32_t hash = s.hash();

    // Four refusals follow, and each must add exactly one log line.
    s.append("x", 1);
    s.appendCodePoint(0x1F600);
    EXPECT_FALSE(s.resize(int64_t{SwfString::kMaxLength} + 1));
    // Cut to 32 bits this length would be 0 and would look like a harmless shrink.
    EXPECT_FALSE(s.resize(int64_t{1} << 32)) << "a length past 32 bits does not wrap";
    EXPECT_EQ(s.length(), SwfString::kMaxLength);
    EXPECT_EQ(std::memcmp(s.c_str(), "head", 4), 0);
    EXPECT_EQ(s.c_str()[SwfString::kMaxLength], '\0');
    EXPECT_EQ(s.hash(), hash);
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0],
              "1:error: a string of 268435457 bytes is refused (at most 268435456); the text is "
              "left unchanged\n");

    // Below the limit a string still grows, also from its own text.
    SwfString small("abc");
    // The source lies in the string's own buffer, so growing must not lose or overwrite those
    // bytes before they are copied.
    small.append(small.c_str(), small.length());
    EXPECT_STREQ(small.c_str(), "abcabc");
    setHostInterface(nullptr);
}

// Each text under the length limit, the strings together are not: a join or
// append that would take what all strings alive hold past the total budget
// is refused with a line and leaves its target as it was, texts under the
// floor always grow, and a string's end gives its bytes back.
TEST(SwfString, StringsAliveHoldNoMoreThanTheTotalBudget) {
    LogLines log;
    setHostInterface(&log);
    // Strings alive elsewhere count too, so the budget is set relative to what is held now.
    const int64_t held = SwfString::bytesHeld();
    SwfString::setTotalBudget(held + (int64_t{1} << 20));
    // Runs also when an ASSERT leaves the test early. Declared after the log, it is destroyed
    // before it, so the host is never left pointing at a dead object.
    struct Restore {
        ~Restore() {
            SwfString::setTotalBudget(0);
            setHostInterface(nullptr);
        }
    } restore;
    {
        SwfString quarter;
        ASSERT_TRUE(quarter.resize(256 << 10));
        SwfString half;
        ASSERT_TRUE(SwfString::join(quarter, quarter, half));
        EXPECT_EQ(half.length(), 512 << 10);
        EXPECT_GE(SwfString::bytesHeld(), held + (768 << 10));
        SwfString whole("kept");
        // 256 KiB and 512 KiB are already held, and another 1 MiB would pass the budget of 1 MiB
        // above the start.
        EXPECT_FALSE(SwfString::join(half, half, whole));
        EXPECT_STREQ(whole.c_str(), "kept");
        // 768 KiB beside the quarter's 256 KiB would use the whole budget for text alone, and
        // buffers are larger than their texts.
        half.append(quarter.c_str(), quarter.length());
        EXPECT_EQ(half.length(), 512 << 10);
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_NE(
            log.lines[0].find("1:error: a string of 1048576 bytes is refused: the scripts' strings "
                              "and objects hold "),
            std::string::npos)
            << log.lines[0];
        SwfString small("abc");
        for (int i = 0; i < 100; ++i) {
            small.append("0123456789", 10);
        }
        EXPECT_EQ(small.length(), 1003);
        EXPECT_LE(SwfString::bytesHeld(), held + (int64_t{1} << 20));
    }
    EXPECT_EQ(SwfString::bytesHeld(), held);
    SwfString quarter;
    ASSERT_TRUE(quarter.resize(256 << 10));
    SwfString half;
    // The same join as before fits again, because the strings of the inner block gave back their
    // bytes.
    EXPECT_TRUE(SwfString::join(quarter, quarter, half));
}

// Text built from many small appends (an array's text) keeps its buffer
// while it fits and at least doubles it when not, so a megabyte of appends
// moves the text a few dozen times rather than once every 16 bytes.
TEST(SwfString, AppendsGrowTheCapacityGeometrically) {
    SwfString s;
    int32_t moves = 0;
    int32_t capacity = 0;
    for (int i = 0; i < (1 << 20); ++i) {
        s.append(i % 2 ? "," : "x", 1);
        if (s.capacity() != capacity) {
            ++moves;
            capacity = s.capacity();
            EXPECT_EQ(capacity % 16, 0);
        }
    }
    EXPECT_EQ(s.length(), 1 << 20);
    // Doubling from 16 bytes to a megabyte takes 16 steps, one more makes room for the terminator,
    // and the bound leaves some slack. Growing by 16 would take about 65536 moves.
    EXPECT_LE(moves, 24);
    EXPECT_EQ(std::strncmp(s.c_str(), "x,x,", 4), 0);
    // resize keeps its exact rule: capacity (n + 16) rounded down to 16.
    s.resize(40);
    EXPECT_EQ(s.capacity(), 48);
}

TEST(SwfString, CodePointsAndSubstrings) {
    SwfString s("h\xC3\xA9llo");
    // Indices count code points, not bytes: h, é, l, l, o. An index past the end answers 0 and a
    // negative one the first code point.
    EXPECT_EQ(s.codePointAt(3), 0x6Cu);
    EXPECT_EQ(s.codePointAt(9), 0u);
    EXPECT_EQ(s.codePointAt(-4), 'h');
    // The end index is exclusive, so 1 to 3 takes é and l; an end past the text is clamped.
    EXPECT_STREQ(s.substring(1, 3).c_str(), "\xC3\xA9l");
    EXPECT_STREQ(s.substring(2, 99).c_str(), "llo");
    EXPECT_STREQ(s.substring(2, 2).c_str(), "");
    EXPECT_EQ(SwfString::utf8Length(s.c_str(), 3), 2);
    EXPECT_EQ(SwfString::utf8Length(s.c_str(), 0), 0);
    EXPECT_STREQ(SwfString("aBc").toUpper().c_str(), "ABC");
    EXPECT_STREQ(SwfString("aBc").toLower().c_str(), "abc");
}

// The kept count must be what decoding the text gives, for texts whose
// ASCII runs are counted a word at a time and for those that break them.
TEST(SwfString, CodePointCountMatchesDecoding) {
    const std::string ascii40(40, 'a');
    const struct {
        const char* name;
        std::string text;
        int32_t count;
    } cases[] = {
        {"short ascii", "abc", 3},
        {"long ascii", ascii40, 40},
        {"two-byte letters after a word", "abcdefgh\xC3\xA9\xC3\xA9xyz", 13},
        {"broken lead bytes count one each", std::string(20, '\xFF'), 20},
        {"sequence cut by ASCII", ascii40 + "\xE2\x82" + "abcdefghij", 51},
        {"NUL inside a word ends the count", std::string("abcd\0efghijklmnopq", 18), 4},
        {"lead byte at the very end", ascii40 + "\xE2", 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwfString s(c.text.data(), static_cast<int32_t>(c.text.size()));
        EXPECT_EQ(SwfString::utf8Length(s.c_str(), s.length()), c.count);
        EXPECT_EQ(s.codePointCount(), c.count);
        EXPECT_EQ(s.codePointCount(), c.count) << "counted again from what was kept";
        const SwfString copy(s);
        EXPECT_EQ(copy.codePointCount(), c.count);
    }
}

// A kept count belongs to one text: every way of changing the text forgets
// it, and the next count decodes the new text.
TEST(SwfString, ChangedTextIsCountedAgain) {
    // 32 letters, so the expected counts follow directly: writing a two-byte letter over two of
    // them leaves 31, and the 23 assigned bytes are 2 three-byte characters and 17 dashes.
    const std::string base(32, 'a');
    const struct {
        const char* name;
        void (*change)(SwfString&);
        int32_t count;
    } cases[] = {
        {"append", [](SwfString& s) { s.append("\xC3\xA9\xC3\xA9", 4); }, 34},
        {"append code point", [](SwfString& s) { s.appendCodePoint(0x20AC); }, 33},
        {"write through data", [](SwfString& s) { std::memcpy(s.data(), "\xC3\xA9", 2); }, 31},
        {"shorter", [](SwfString& s) { s.resize(20); }, 20},
        {"assign", [](SwfString& s) { s.assign("\xE2\x82\xAC\xE2\x82\xAC-----------------", 23); },
         19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwfString s(base.data(), static_cast<int32_t>(base.size()));
        // Counting first matters: without a kept count there would be nothing for the change to
        // forget.
        ASSERT_EQ(s.codePointCount(), 32);
        c.change(s);
        EXPECT_EQ(s.codePointCount(), SwfString::utf8Length(s.c_str(), s.length()));
        EXPECT_EQ(s.codePointCount(), c.count);
    }
}

TEST(SwfString, JoinKeepsTheCountAndRefusesPastTheLimit) {
    const SwfString head("0123456789abcdef");
    SwfString joined;
    ASSERT_TRUE(SwfString::join(head, head, joined));
    EXPECT_STREQ(joined.c_str(), "0123456789abcdef0123456789abcdef");
    EXPECT_NE(joined.flags() & SwfString::kAsciiText, 0u) << "two ASCII texts join to one";
    EXPECT_EQ(joined.codePointCount(), 32);

    const SwfString accented("\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9");
    // The target is also the left operand, so its text must survive until it has been copied. One
    // accented operand is enough to clear the ASCII mark.
    ASSERT_TRUE(SwfString::join(joined, accented, joined)) << "the result may be an operand";
    EXPECT_EQ(joined.flags() & SwfString::kAsciiText, 0u);
    EXPECT_EQ(joined.codePointCount(), 32 + 11);

    LogLines log;
    setHostInterface(&log);
    SwfString big;
    // Half the limit plus one, so that each operand is allowed but two of them are 2 bytes too
    // long.
    ASSERT_TRUE(big.resize(SwfString::kMaxLength / 2 + 1));
    SwfString out("kept");
    EXPECT_FALSE(SwfString::join(big, big, out));
    EXPECT_STREQ(out.c_str(), "kept");
    setHostInterface(nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "1:error: a string of 268435458 bytes is refused (at most 268435456); the text is "
              "left unchanged\n");
}

TEST(SwfString, SplitKeepsEmptyPieces) {
    SwfArray<SwfString> parts;
    // Two separators make three pieces, the last one empty.
    SwfString("a,b,").split(',', parts);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_STREQ(parts[0].c_str(), "a");
    EXPECT_STREQ(parts[1].c_str(), "b");
    EXPECT_STREQ(parts[2].c_str(), "");
    // The array still holds three pieces; a size of 1 shows that split replaces them, and that an
    // empty text is one empty piece.
    SwfString("").split(',', parts);
    EXPECT_EQ(parts.size(), 1);
}

TEST(SwfString, BoundedCopies) {
    char d[8] = "zzzzzzz";
    EXPECT_EQ(swfStrcpy(nullptr, 8, "a"), 34);
    EXPECT_EQ(swfStrcpy(d, 8, nullptr), 34);
    EXPECT_EQ(swfStrcpy(d, 0, "a"), 34);
    EXPECT_EQ(d[0], 'z') << "nothing written";
    // "hello" needs 6 bytes with its terminator. Given 5, the copy is refused and the target
    // becomes an empty string rather than a cut one.
    EXPECT_EQ(swfStrcpy(d, 5, "hello"), 34);
    EXPECT_EQ(d[0], '\0');
    EXPECT_EQ(swfStrcpy(d, 6, "hello"), 0);
    EXPECT_STREQ(d, "hello");

    char e[4] = "zzz";
    EXPECT_EQ(swfStrncpy(e, 4, "abcdef", 5), 1);
    // The text ends before the count of 3 is used up, so the copy stops there and is terminated.
    EXPECT_EQ(swfStrncpy(e, 4, "ab", 3), 0);
    EXPECT_STREQ(e, "ab");
    EXPECT_EQ(swfStrncpy(e, 4, nullptr, 1), 1);
}

}  // namespace
}  // namespace swf
