// The text codecs: MD5 and percent-encoding against Python's own, the XXTEA
// cipher's padding and key, the UUID key reader and the time texts.
#include "Utilities/text_codecs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "temp_sandbox.h"

namespace {

namespace fs = std::filesystem;
using icp::XxteaKey;

// Texts whose lengths sit on and around MD5's block and padding edges, every
// byte value, UTF-8, and a large pseudo-random one.
std::vector<std::string> SampleTexts() {
    std::vector<std::string> texts = {
        "", "a", "abc", "message digest", "a b&c", "A-z.0_~", "\xC3\xA9t\xC3\xA9 / ?=#"};
    for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
        texts.push_back(std::string(length, 'x'));
    }
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    texts.push_back(all);
    std::string large(1u << 20, '\0');
    uint32_t seed = 12345;
    for (char& c : large) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    texts.push_back(large);
    return texts;
}

// Python's answer for each text, one line each: "<md5> <quoted>".
std::vector<std::string> PythonAnswers(const std::vector<std::string>& texts) {
    fs::path dir = platform::testing::MakeTempFolder("text-codecs");
    for (size_t i = 0; i < texts.size(); ++i) {
        std::ofstream(dir / std::to_string(i), std::ios::binary) << texts[i];
    }
    std::string command =
        "python3 -c \"import hashlib,sys,urllib.parse as u; d=sys.argv[1]; n=int(sys.argv[2]); "
        "out=open(d+'/answers','w'); "
        "[out.write(hashlib.md5(b).hexdigest()+' '+u.quote(b, safe='-._~')+chr(10)) "
        "for b in (open(d+'/'+str(i),'rb').read() for i in range(n))]\" " +
        dir.string() + " " + std::to_string(texts.size());
    std::vector<std::string> lines;
    if (std::system(command.c_str()) != 0)
        return lines;
    std::ifstream in(dir / "answers");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    fs::remove_all(dir);
    return lines;
}

TEST(TextCodecs, Md5AndPercentEncodingAgreeWithPython) {
    std::vector<std::string> texts = SampleTexts();
    std::vector<std::string> answers = PythonAnswers(texts);
    ASSERT_EQ(answers.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string encoded;
        icp::PercentEncode(texts[i], encoded);
        EXPECT_EQ(icp::Md5HexText(texts[i]) + " " + encoded, answers[i])
            << "text " << i << " of " << texts[i].size() << " bytes";
    }
}

TEST(TextCodecs, PercentEncodingExamples) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"a b&c", "a%20b%26c"}, {"\xC3\xA9", "%C3%A9"}, {"A-z.0_~", "A-z.0_~"}};
    std::string out = "stale";
    for (const Case& c : cases) {
        icp::PercentEncode(c.in, out);
        EXPECT_EQ(out, c.out);
    }
}

TEST(TextCodecs, Md5DigestObject) {
    icp::Md5Digest digest;
    EXPECT_EQ(digest.HexDigest(), "");
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // Fed in pieces across a block edge it gives the one-shot digest.
    digest.Update(reinterpret_cast<const uint8_t*>(text.data()), 10);
    digest.Update(reinterpret_cast<const uint8_t*>(text.data()) + 10, text.size() - 10);
    digest.Finalize();
    EXPECT_EQ(digest.HexDigest(), "9e107d9d372bb6826bd81d3542a419d6");
    digest.Finalize();
    EXPECT_EQ(digest.HexDigest(), "9e107d9d372bb6826bd81d3542a419d6");
    std::string out;
    EXPECT_EQ(icp::ParseVersionTriple("1.2.3", out), 0);
    EXPECT_EQ(out, icp::Md5HexText("1.2.3"));
}

TEST(TextCodecs, XxteaPadsAndRoundTrips) {
    XxteaKey key;
    ASSERT_EQ(icp::ParseUuidKey("01234567-89ab-CDEF-0123-456789abcdef", key), 0);
    struct Case {
        size_t length, cipherLength;
    } cases[] = {{1, 8}, {4, 8}, {8, 8}, {9, 12}, {12, 12}, {13, 16}, {1000, 1000}, {1001, 1004}};
    for (const Case& c : cases) {
        std::string plain(c.length, '\0');
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<char>('a' + i % 26);
        std::string cipher, back;
        ASSERT_EQ(icp::XxteaEncryptString(plain, cipher, key), 0);
        EXPECT_EQ(cipher.size(), c.cipherLength);
        EXPECT_NE(cipher.substr(0, plain.size()), plain);
        ASSERT_EQ(icp::XxteaDecryptString(cipher, back, key), 0);
        EXPECT_EQ(back, plain + std::string(c.cipherLength - c.length, '\0'));
        // Another key does not give the text back.
        XxteaKey other = key;
        other.words[3] ^= 1;
        ASSERT_EQ(icp::XxteaDecryptString(cipher, back, other), 0);
        EXPECT_NE(back.substr(0, plain.size()), plain);
    }
    std::string empty = "x";
    EXPECT_EQ(icp::XxteaEncryptString("", empty, key), 0);
    EXPECT_EQ(empty, "");
}

TEST(TextCodecs, XxteaKnownAnswer) {
    // The published vector of the corrected block TEA: zero key, two zero words.
    XxteaKey zero;
    std::string cipher;
    ASSERT_EQ(icp::XxteaEncryptString(std::string(8, '\0'), cipher, zero), 0);
    const uint8_t expected[8] = {0xab, 0x04, 0x37, 0x05, 0x80, 0x8c, 0x5d, 0x57};
    EXPECT_EQ(cipher, std::string(reinterpret_cast<const char*>(expected), 8));
}

TEST(TextCodecs, XxteaRefusesWhatItCannotHold) {
    XxteaKey key;
    std::string text = "12345678";
    EXPECT_EQ(icp::XxteaEncryptString(text, text, key), 1);
    EXPECT_EQ(text, "12345678");
    EXPECT_EQ(icp::XxteaDecryptString(text, text, key), 1);
    EXPECT_EQ(text, "12345678");
    for (size_t length : {1u, 4u, 7u, 9u, 10u, 11u}) {
        std::string out = "kept";
        EXPECT_EQ(icp::XxteaDecryptString(std::string(length, 'c'), out, key), 1) << length;
        EXPECT_EQ(out, "kept");
    }
}

TEST(TextCodecs, UuidKeys) {
    XxteaKey key;
    ASSERT_EQ(icp::ParseUuidKey("00112233-4455-6677-8899-AaBbCcDdEeFf", key), 0);
    EXPECT_EQ(key.words[0], 0x00112233u);
    EXPECT_EQ(key.words[1], 0x44556677u);
    EXPECT_EQ(key.words[2], 0x8899aabbu);
    EXPECT_EQ(key.words[3], 0xccddeeffu);
    const char* bad[] = {
        "00112233-4455-6677-8899-aabbccddeefg",  // not a hex digit
        "001122334-455-6677-8899-aabbccddeeff",  // a dash in the wrong place
        "00112233445566778899aabbccddeeff",      // no dashes
        "00112233-4455-6677-8899-aabbccddeeff0", "",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(icp::IsUuidText(text)) << text;
        EXPECT_EQ(icp::ParseUuidKey(text, key), 1) << text;
        EXPECT_EQ(key.words[0], 0x00112233u);
        EXPECT_EQ(key.words[3], 0xccddeeffu);
    }
}

TEST(TextCodecs, TimeTexts) {
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00Z"},         {-1, "1969-12-31 23:59:59Z"},
        {INT32_MAX, "2038-01-19 03:14:07Z"}, {INT32_MIN, "1901-12-13 20:45:52Z"},
        {951782400, "2000-02-29 00:00:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(icp::FormatUtcTime(c.seconds), c.text);
    EXPECT_EQ(icp::FormatTime(86400 * 3, "%A"), "Sunday");
    // The buffer holds 4 x the format's length + 29 characters: "%c" fits,
    // "%c%c" (48 characters for a 45-character room) is refused, not cut.
    EXPECT_EQ(icp::FormatTime(0, "%c"), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(icp::FormatTime(0, "%c%c"), "");
    EXPECT_GT(icp::CurrentTimeSeconds(), 1700000000);
}

TEST(TextCodecs, DecimalDigits) {
    struct Case {
        uint64_t value;
        int digits;
    } cases[] = {
        {0, 1},
        {9, 1},
        {10, 2},
        {99, 2},
        {100, 3},
        {999999999999ull, 12},
        {1000000000000ull, 13},
        {9999999999999ull, 13},
        {10000000000000ull, 14},
        {UINT64_MAX, 20},
        {10000000000000000000ull, 20},
        {9999999999999999999ull, 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(icp::CountDecimalDigits(c.value), c.digits) << c.value;
}

}  // namespace
