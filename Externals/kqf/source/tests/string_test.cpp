/*
 * Checks the string helpers and the MD5 class against fixed tables of inputs and exact results.
 * The string tests call free functions and compare return values as well as the bytes written. The
 * MD5 tests hash whole texts through the one-call helper and feed one text in pieces through the
 * object, where Finalize has to come before the digest is read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kqf/md5.h"
#include "kqf/string.h"

namespace {

TEST(Stricmp, FoldsAsciiCaseAndOrdersBySignedBytes) {
    // Results are compared exactly, so the right sign alone is not enough. The row with '[' also
    // fixes the direction of folding: in upper case 91 > 65 gives 1, in lower case 91 < 97 would
    // give -1.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"Hello", "hELLO", 0}, {"a", "B", -1}, {"B", "a", 1}, {"abc", "ab", 1},
        {"ab", "abc", -1},     {"", "", 0},    {"[", "a", 1},  // '[' (91) > 'A' (65)
        {"\xe9", "a", -1},                                     // 0xE9 is negative as a signed byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kqf::Stricmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(Strnicmp, ComparesOnlyTheFirstNBytes) {
    EXPECT_EQ(kqf::Strnicmp("abc", "xyz", 0), 0);
    EXPECT_EQ(kqf::Strnicmp("abcdef", "ABCxyz", 3), 0);
    EXPECT_EQ(kqf::Strnicmp("abcdef", "ABCxyz", 4), -1);
    EXPECT_EQ(kqf::Strnicmp("ab", "ab", 10), 0);
}

TEST(Strcpy, CutsALongSourceToTheBufferSize) {
    char dst[8];
    // With no zero byte in the buffer beforehand, the terminator must come from Strcpy: seven
    // characters and the zero fill the eight bytes. A cut copy still returns 0.
    std::memset(dst, 'X', sizeof dst);
    EXPECT_EQ(kqf::Strcpy(dst, sizeof dst, "abcdefghijklmnopqrst"), 0);
    EXPECT_STREQ(dst, "abcdefg");
    kqf::Strcpy(dst, sizeof dst, "hi");
    EXPECT_STREQ(dst, "hi");
}

TEST(AppendUtf8, EncodesEachLengthAndRefusesNonCharacters) {
    struct Case {
        uint32_t codePoint;
        bool encoded;
        const char* bytes;
    };
    const Case cases[] = {
        {0x41, true, "A"},
        {0x7F, true, "\x7F"},
        {0x80, true, "\xC2\x80"},
        {0x7FF, true, "\xDF\xBF"},
        {0x800, true, "\xE0\xA0\x80"},
        {0xD7FF, true, "\xED\x9F\xBF"},
        {0xD800, false, ""},
        {0xDFFF, false, ""},
        {0xE000, true, "\xEE\x80\x80"},
        {0xFFFD, true, "\xEF\xBF\xBD"},
        {0x10000, true, "\xF0\x90\x80\x80"},
        {0x10FFFF, true, "\xF4\x8F\xBF\xBF"},
        {0x110000, false, ""},
        {0xFFFFFFFF, false, ""},
    };
    for (const Case& c : cases) {
        // A non-empty start shows that bytes are appended and that a refused code point leaves the
        // string as it was.
        std::string out = "x";
        EXPECT_EQ(kqf::AppendUtf8(c.codePoint, out), c.encoded) << std::hex << c.codePoint;
        EXPECT_EQ(out, std::string("x") + c.bytes) << std::hex << c.codePoint;
    }
}

TEST(MD5, MatchesTheReferenceSuite) {
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kqf::MD5Hex(c.text), c.hex) << '"' << c.text << '"';
    }
}

TEST(MD5, PiecewiseUpdatesMatchOneUpdateAndDigestIsEmptyBeforeFinalize) {
    const std::string text(1000, 'q');
    kqf::MD5 piecewise;
    EXPECT_EQ(piecewise.HexDigest(), "");
    // Pieces of 37 bytes do not line up with MD5's 64-byte blocks: 27 pieces cover 999 bytes and
    // min cuts the last to 1.
    for (size_t at = 0; at < text.size(); at += 37) {
        piecewise.Update(text.data() + at, std::min<size_t>(37, text.size() - at));
    }
    piecewise.Finalize();
    EXPECT_EQ(piecewise.HexDigest(), kqf::MD5Hex(text.c_str()));
}

}  // namespace
