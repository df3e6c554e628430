/*
 * Checks the text encoders, digests, block ciphers and adapter address list of the codec header.
 * Fixed vectors pin exact outputs, and random or edge-sized inputs are compared with Python and
 * the openssl tool, which run through the shell on files in the test directory. The helpers at the
 * top carry that exchange: a test writes its input file, Output runs the command and reads back
 * what it printed. Size functions are tested together with their decoders, because callers size
 * their buffers by them.
 */
#include "kqwebtools/codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/network_adapters.h"
#include "test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kqwebtools::kBase64Alphabet;

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Binary mode keeps line breaks and NUL bytes as they are. A file that cannot be opened reads as
// an empty string, which then fails the caller's comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command and answers its standard output.
std::string Output(const std::string& command) {
    // The random part keeps test processes that share the directory from writing to each other's
    // file.
    const std::string out =
        kqwebtools_test::TempDir() + "/codec_out_" + std::to_string(std::random_device()());
    // The redirection is added at the end, so in a pipeline it catches the last command's output,
    // and the status checked is that command's too. EXPECT is used because ASSERT cannot return
    // from a function with a result.
    EXPECT_EQ(std::system((command + " > " + out).c_str()), 0) << command;
    std::string text = ReadFile(out);
    std::remove(out.c_str());
    return text;
}

// The first argument of the two-argument form is the number of decimals. 2.5 is exact in binary
// and so a true tie at 0 decimals; "2" shows that it goes to the even neighbour.
TEST(NumberText, Forms) {
    EXPECT_EQ(kqwebtools::ToString(true), "true");
    EXPECT_EQ(kqwebtools::ToString(false), "false");
    EXPECT_EQ(kqwebtools::ToString(4294967295u), "4294967295");
    EXPECT_EQ(kqwebtools::ToString(-42), "-42");
    EXPECT_EQ(kqwebtools::ToString(2, 2.5), "2.50");
    EXPECT_EQ(kqwebtools::ToString(0, 2.5), "2");
}

// A space becomes %20, not '+', and hex digits are upper case. The second form appends to the
// string it is given, so "x=" must survive. The byte 0xff is a negative char where char is signed
// and must still give exactly two digits.
TEST(UrlEncode, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(kqwebtools::UrlEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(kqwebtools::UrlEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(kqwebtools::UrlEncode("a b+c/\xff"), "a%20b%2Bc%2F%FF");
    std::string out = "x=";
    EXPECT_TRUE(kqwebtools::UrlEncode("\xff", out));
    EXPECT_EQ(out, "x=%FF");
}

// Every text the online client puts in a path, query or form body goes
// through UrlEncode; an independent encoder (Python's) must agree on every
// byte value and on multi-byte UTF-8 texts.
TEST(UrlEncode, AgreesWithPythonsQuoteOnEveryByte) {
    std::vector<std::string> texts;
    for (int byte = 0; byte < 256; ++byte) {
        texts.push_back(std::string(1, static_cast<char>(byte)));
    }
    // The explicit length carries the string past its inner NUL; 11 also takes in the literal's
    // closing NUL.
    texts.insert(texts.end(),
                 {"h\xc3\xa9llo w\xc3\xb6rld", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x8e\xae game",
                  "a+b=c&d;e,f", "100% sure", "~user/x?y#z[0]@host:80",
                  "iphone:XCnhG530dncK/A==", std::string("nul\0inside", 11)});
    // A fixed seed, so a failing text comes back on the next run.
    std::mt19937 random(108);
    std::string noise;
    for (int i = 0; i < 4096; ++i) {
        noise += static_cast<char>(random() & 0xFF);
    }
    texts.push_back(noise);
    const std::string input =
        kqwebtools_test::TempDir() + "/quote_in_" + std::to_string(std::random_device()());
    {
        // The block closes the file, and so flushes it, before Python opens it.
        std::ofstream out(input);
        for (const std::string& text : texts) {
            for (const char c : text) {
                static const char* kHex = "0123456789abcdef";
                // The texts travel as hex because they hold line breaks and NUL bytes. The high
                // digit needs the unsigned cast, or a negative char would index before the table;
                // the low digit is right either way, since & 15 leaves 0 to 15.
                out << kHex[static_cast<unsigned char>(c) >> 4] << kHex[c & 15];
            }
            out << "\n";
        }
    }
    // Prints one line per text. A line break inside a text comes out as %0A, so output lines and
    // input texts stay paired.
    const std::string quoted = Output(
        "python3 -c \"import sys, urllib.parse\n"
        "for line in open(sys.argv[1]):\n"
        "    print(urllib.parse.quote(bytes.fromhex(line.strip()), safe='-._~'))\" '" +
        input + "'");
    std::remove(input.c_str());
    std::vector<std::string> expected;
    size_t start = 0;
    for (size_t end = quoted.find('\n'); end != std::string::npos;
         start = end + 1, end = quoted.find('\n', start)) {
        expected.push_back(quoted.substr(start, end - start));
    }
    // Must stop the test on a mismatch, since the loop below indexes expected by the position in
    // texts.
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(kqwebtools::UrlEncode(texts[i]), expected[i]) << "case " << i;
    }
}

// Pins what happens to malformed input: a '%' with fewer than two characters after it is copied as
// it stands, while any two characters after it are turned into one byte, hex digits or not. '+'
// stays '+', so a form body's spaces are not restored here. The expected value is a std::string
// because the result of "%g0" is a NUL byte, which a C string could not show.
TEST(UrlDecode, ReplacesEveryPercentPairWithoutChecking) {
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"%2f", "/"},    {"%2F", "/"},         {"a+b", "a+b"}, {"%", "%"},
        {"%4", "%4"},    {"x%41%42y", "xABy"}, {"%zz", "3"},   {"%g0", std::string(1, '\0')},
        {"%!!", "\x11"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_TRUE(kqwebtools::UrlDecode(c.text, out));
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

// The vectors cover all three remainders of a length divided by 3, which give two, one or no
// padding characters. Starting from "x" shows that encoding appends. Null or empty input is
// refused and leaves the output alone.
TEST(Base64, StandardVectorsAndLineBreaks) {
    const struct {
        const char* plain;
        const char* encoded;
    } vectors[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
                   {"Man", "TWFu"},      {"M", "TQ=="}};
    for (const auto& v : vectors) {
        const Bytes plain = BytesOf(v.plain);
        std::string out = "x";
        ASSERT_TRUE(kqwebtools::Base64Encode(plain.data(), plain.size(), out));
        EXPECT_EQ(out, std::string("x") + v.encoded);
        Bytes back(kqwebtools::Base64DecodedSize(v.encoded));
        EXPECT_EQ(kqwebtools::Base64Decode(v.encoded, back.data()), plain.size());
        EXPECT_EQ(back, plain) << v.plain;
    }
    std::string none;
    EXPECT_FALSE(kqwebtools::Base64Encode(nullptr, 3, none));
    EXPECT_FALSE(kqwebtools::Base64Encode(BytesOf("a").data(), 0, none));
    EXPECT_TRUE(none.empty());

    const Bytes sixty(60, 0x5a);
    std::string at76;
    ASSERT_TRUE(kqwebtools::Base64EncodeBuffer(sixty.data(), 60, at76, 76));
    // 60 bytes make 80 symbols: 76, a break of 2 and the last 4 give 82.
    ASSERT_EQ(at76.size(), 82u);
    EXPECT_EQ(at76.substr(76, 2), "\r\n");
    std::string at40;
    ASSERT_TRUE(kqwebtools::Base64EncodeBuffer(sixty.data(), 60, at40, 40));
    // 40 + 2 + 40. The second line is full as well, but no break follows it because no symbol
    // does.
    ASSERT_EQ(at40.size(), 82u);
    EXPECT_EQ(at40.substr(40, 2), "\r\n");
    EXPECT_EQ(at40.find("\r\n", 42), std::string::npos);
    // Breaks count over the whole output, what it held before included.
    std::string prefixed(10, '#');
    ASSERT_TRUE(kqwebtools::Base64EncodeBuffer(sixty.data(), 60, prefixed, 40));
    // The 10 characters already there leave room for 30 symbols before the first break. The next
    // 40 fill 42 to 81, so the second break stands at 82.
    EXPECT_EQ(prefixed.substr(40, 2), "\r\n");
    EXPECT_EQ(prefixed.substr(82, 2), "\r\n");
}

// Lenient decoding skips characters outside the alphabet, a '=' in the middle included; strict
// decoding counts them. The size function must be asked in the same mode as the decoder, or the
// buffer does not fit the result.
TEST(Base64, StrictAndLenientDecoding) {
    const struct {
        const char* text;
        bool lenient;
        size_t size;
        std::string plain;
    } cases[] = {
        {"TWFu", false, 3, "Man"},    {"TWE=", false, 2, "Ma"},     {"TQ==", false, 1, "M"},
        {"TWFuTQ", false, 4, "ManM"}, {"TW\r\nFu", true, 3, "Man"}, {"T W=F u", true, 3, "Man"},
        {"TWFuT", false, 3, "Man"},  // a single last character decodes to nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kqwebtools::Base64DecodedSize(c.text, c.lenient), c.size) << c.text;
        // One byte more than the promised size, so the buffer is never empty.
        Bytes out(c.size + 1, 0xee);
        EXPECT_EQ(kqwebtools::Base64Decode(c.text, out.data(), c.lenient), c.plain.size())
            << c.text;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(c.plain.size())),
                  c.plain);
    }
    // All six characters count in strict mode: 6 / 4 * 3 = 3, and the two left over add 1.
    EXPECT_EQ(kqwebtools::Base64DecodedSize("TW\r\nFu", false), 4u);
    uint8_t out[4];
    EXPECT_EQ(kqwebtools::Base64Decode("", out), 0u);
    EXPECT_EQ(kqwebtools::Base64Decode("TWFu", nullptr), 0u);
    EXPECT_EQ(kqwebtools::Base64DecodeBuffer(nullptr, 4, out, false), 0u);
}

TEST(Base64, BytesAboveAsciiDecodeWithinTheTable) {
    // Every byte value, in both modes: nothing indexes outside the table.
    std::string text;
    // Takes in the bytes from 128 up, which are negative where char is signed and would index
    // before a table if used without a cast.
    for (int b = 0; b < 256; ++b) {
        text += static_cast<char>(b);
    }
    Bytes out(kqwebtools::Base64DecodedSize(text) + 1);
    EXPECT_EQ(kqwebtools::Base64Decode(text, out.data(), false),
              kqwebtools::Base64DecodedSize(text));
    EXPECT_EQ(kqwebtools::Base64Decode(text, out.data(), true),
              kqwebtools::Base64DecodedSize(text, true));
    // 64 symbols in groups of 4 give 16 * 3 = 48 bytes; the other 192 characters are skipped.
    EXPECT_EQ(kqwebtools::Base64DecodedSize(text, true), 48u);  // the 64 symbols
    Bytes url(kqwebtools::Base64UrlDecodedSize(text) + 1);
    // Only run, with no result compared: what matters for this decoder and the next is that each
    // byte value can be looked up.
    kqwebtools::Base64UrlDecode(text, url.data());
    Bytes own(kqwebtools::Base64DecodedSize(text) + 1);
    kqwebtools::Base64DecodeWithAlphabet(text, own.data(), kBase64Alphabet);
}

TEST(Base64, MatchesPythonOnRandomBytes) {
    std::mt19937 random(7);
    Bytes bytes(1000);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    const std::string path =
        kqwebtools_test::TempDir() + "/codec_bytes_" + std::to_string(random());
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    std::string ours;
    ASSERT_TRUE(kqwebtools::Base64Encode(bytes.data(), bytes.size(), ours, 76));
    // encodebytes breaks lines after 76 symbols, as the call above does, but with a bare LF; the
    // replacement brings both to CR LF.
    const std::string python = Output(
        "python3 -c \"import base64,sys; d=open(sys.argv[1],'rb').read(); "
        "sys.stdout.write(base64.encodebytes(d).decode().replace('\\n','\\r\\n'))\" " +
        path);
    // Python ends with a line break, ours never does.
    EXPECT_EQ(ours + "\r\n", python);
    // Decodes Python's text with its line breaks, so the lenient mode is needed both for the size
    // and for the bytes.
    Bytes back(kqwebtools::Base64DecodedSize(python, true));
    EXPECT_EQ(kqwebtools::Base64Decode(python, back.data(), true), bytes.size());
    EXPECT_EQ(back, bytes);
    std::remove(path.c_str());
}

// Here the first symbol holds the lowest six bits, unlike in standard Base64, and no padding is
// written. The value 0 is 'a' and 63 is '-'. The byte 255 gives 255 & 63 = 63, '-', then 255 >> 6
// = 3, 'd'. The bytes 1, 2, 3 form 0x030201, whose six-bit groups from the bottom are 1, 8, 48 and
// 0: "biWa"; the byte 4 adds "ea".
TEST(Base64, UrlSafeFormTakesLowBitsFirst) {
    const struct {
        Bytes bytes;
        const char* text;
    } cases[] = {
        {{255}, "-d"},         {{0, 0, 0}, "aaaa"},      {{1, 0, 0}, "baaa"},
        {{0xff, 0xff}, "--p"}, {{1, 2, 3, 4}, "biWaea"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(kqwebtools::Base64UrlEncode(c.bytes.data(), c.bytes.size(), out));
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(kqwebtools::Base64UrlDecodedSize(out), c.bytes.size());
        Bytes back(c.bytes.size());
        EXPECT_EQ(kqwebtools::Base64UrlDecode(out, back.data()), c.bytes.size());
        EXPECT_EQ(back, c.bytes) << c.text;
    }
    std::string out;
    EXPECT_FALSE(kqwebtools::Base64UrlEncode(nullptr, 1, out));
    uint8_t room[4];
    // Four symbols give three bytes; the fifth carries only six bits, too few for another.
    EXPECT_EQ(kqwebtools::Base64UrlDecode("aaaab", room), 3u);  // a lone last symbol
    // Padding is not decoded: the decoded size leaves it out.
    EXPECT_EQ(kqwebtools::Base64UrlDecodedSize("-d=="), 1u);
    EXPECT_EQ(kqwebtools::Base64UrlDecode("-d==", room), 1u);
    EXPECT_EQ(room[0], 255);
}

// Inputs the fuzzer once broke (first byte: the decoder it picked): each
// decoder writes no more than its size function promised.
TEST(Base64, FuzzerFindingsStayWithinTheirSizes) {
    std::ifstream in(std::string(KQWEBTOOLS_TEST_DATA) + "/fuzz/codecs_url_base64_padding.bin",
                     std::ios::binary);
    ASSERT_TRUE(in);
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Drops the byte that chose the decoder; the rest is the text that was decoded.
    const std::string text = input.substr(1);
    const size_t urlSize = kqwebtools::Base64UrlDecodedSize(text);
    // Exactly the promised size, with no spare byte, so that a memory checker can catch one write
    // too many.
    Bytes url(urlSize);
    EXPECT_EQ(kqwebtools::Base64UrlDecode(text, url.data()), urlSize);
    for (const bool lenient : {false, true}) {
        const size_t size = kqwebtools::Base64DecodedSize(text, lenient);
        Bytes standard(size);
        // Only an upper bound in this case: the decoder may write less than the size function
        // answers, never more.
        EXPECT_LE(kqwebtools::Base64Decode(text, standard.data(), lenient), size);
    }
}

// The three bytes split into the six-bit values 62, 63, 62 and 63, the two places where this
// alphabet differs from the standard one. Reading the same text with the standard alphabet
// therefore finds none of its characters.
TEST(Base64, UsesTheGivenAlphabet) {
    const char urlSafe[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const uint8_t bytes[] = {0xfb, 0xff, 0xbf};
    std::string out;
    ASSERT_TRUE(kqwebtools::Base64EncodeWithAlphabet(bytes, 3, out, urlSafe));
    EXPECT_EQ(out, "-_-_");
    uint8_t back[3];
    EXPECT_EQ(kqwebtools::Base64DecodeWithAlphabet(out, back, urlSafe), 3u);
    EXPECT_EQ(Bytes(back, back + 3), Bytes(bytes, bytes + 3));
    // Characters outside the alphabet count as 0.
    EXPECT_EQ(kqwebtools::Base64DecodeWithAlphabet("-_-_", back, kBase64Alphabet), 3u);
    EXPECT_EQ(Bytes(back, back + 3), (Bytes{0, 0, 0}));
}

std::string Md5Hex(const std::string& text) {
    // Room for 32 digits and a terminator. Zeroed, so that the text ends properly whether or not
    // the function writes a terminator itself.
    char out[33] = {};
    EXPECT_TRUE(kqwebtools::Md5(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out));
    return out;
}

std::string Sha256Hex(const std::string& text) {
    char out[65] = {};
    EXPECT_TRUE(
        kqwebtools::Sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out));
    return out;
}

TEST(Digests, StandardVectorsInUpperCase) {
    EXPECT_EQ(Md5Hex("a"), "0CC175B9C0F1B6A831C399E269772661");
    EXPECT_EQ(Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // 80 characters are more than one 64-byte block, so the state has to carry over from the first
    // block to the second.
    EXPECT_EQ(
        Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
        "57EDF4A22BE3C955AC49DA2E2107B67A");
    EXPECT_EQ(Sha256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // 56 bytes fit in one block, but the padding and the length no longer do and take a second.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1");
    char out[65];
    // Null input, zero length and a null output are all refused rather than hashed.
    EXPECT_FALSE(kqwebtools::Md5(nullptr, 3, out));
    EXPECT_FALSE(kqwebtools::Sha256(reinterpret_cast<const uint8_t*>("a"), 0, out));
    EXPECT_FALSE(kqwebtools::Sha256(reinterpret_cast<const uint8_t*>("a"), 1, nullptr));

    // The pieces "ab", nothing and "c" must give the digest of "abc" above, 90 to 72 at its ends;
    // the empty update must leave the state as it is.
    kqwebtools::Md5Context context;
    kqwebtools::Md5Init(context);
    kqwebtools::Md5Update(context, reinterpret_cast<const uint8_t*>("ab"), 2);
    kqwebtools::Md5Update(context, reinterpret_cast<const uint8_t*>("x"), 0);
    kqwebtools::Md5Update(context, reinterpret_cast<const uint8_t*>("c"), 1);
    uint8_t digest[16];
    kqwebtools::Md5Final(context, digest);
    EXPECT_EQ(digest[0], 0x90);
    EXPECT_EQ(digest[15], 0x72);
}

TEST(Digests, AgreeWithOpenSslAtBlockEdges) {
    std::mt19937 random(11);
    // Padding takes at least 9 bytes, so 55 is the longest input that fits in one 64-byte block
    // (55 + 9 = 64) and 119 the longest for two; 56 and 120 each need another block. 63, 64 and 65
    // surround the block size itself.
    for (const size_t size : {1, 55, 56, 63, 64, 65, 119, 120, 1000, 100000}) {
        std::string data(size, '\0');
        for (char& c : data) {
            c = static_cast<char>(random());
        }
        const std::string path = kqwebtools_test::TempDir() + "/digest_" + std::to_string(random());
        std::ofstream(path, std::ios::binary) << data;
        // With -r the digest comes first on the line, so cut keeps its 32 or 64 digits and drops
        // the file name.
        const std::string md5 = Output("openssl dgst -md5 -r " + path + " | cut -c1-32");
        const std::string sha = Output("openssl dgst -sha256 -r " + path + " | cut -c1-64");
        // The tool prints lower case and the library upper case, so ours is lowered before
        // comparing.
        std::string lowerMd5 = Md5Hex(data), lowerSha = Sha256Hex(data);
        for (char& c : lowerMd5)
            c = static_cast<char>(std::tolower(c));
        for (char& c : lowerSha)
            c = static_cast<char>(std::tolower(c));
        // cut ends its line with a break, hence the one added to ours.
        EXPECT_EQ(lowerMd5 + "\n", md5) << size;
        EXPECT_EQ(lowerSha + "\n", sha) << size;
        std::remove(path.c_str());
    }
}

// Lengths round up to whole 8-byte blocks, and the output must have room for the rounded size: 9
// bytes need 16, and 15 is refused. Decryption takes whole blocks only, so 12 bytes are refused.
TEST(Xtea, PadsToEightAndRoundTrips) {
    EXPECT_EQ(kqwebtools::XteaPaddedSize(0), 0u);
    EXPECT_EQ(kqwebtools::XteaPaddedSize(1), 8u);
    EXPECT_EQ(kqwebtools::XteaPaddedSize(8), 8u);
    EXPECT_EQ(kqwebtools::XteaPaddedSize(9), 16u);
    const uint32_t key[4] = {0x00010203u, 0x04050607u, 0x08090a0bu, 0x0c0d0e0fu};
    // The published test vector of the cipher: key 000102030405060708090A0B
    // 0C0D0E0F and block 4142434445464748 as big-endian words give 497DF3D0
    // 72612CB5; here the words are stored little-endian.
    const uint8_t block[8] = {0x44, 0x43, 0x42, 0x41, 0x48, 0x47, 0x46, 0x45};
    uint8_t sealed[8];
    ASSERT_TRUE(kqwebtools::XteaEncrypt(block, 8, sealed, 8, key));
    EXPECT_EQ(Bytes(sealed, sealed + 8), (Bytes{0xd0, 0xf3, 0x7d, 0x49, 0xb5, 0x2c, 0x61, 0x72}));
    Bytes nine = BytesOf("123456789");
    Bytes out(16);
    EXPECT_FALSE(kqwebtools::XteaEncrypt(nine.data(), 9, out.data(), 15, key));
    ASSERT_TRUE(kqwebtools::XteaEncrypt(nine.data(), 9, out.data(), 16, key));
    EXPECT_FALSE(kqwebtools::XteaDecrypt(out.data(), 12, out.data(), 16, key));
    ASSERT_TRUE(kqwebtools::XteaDecrypt(out.data(), 16, out.data(), 16, key));  // in place
    // The padding zeros come back with the text. The cipher does not record the real length, so a
    // caller has to keep it elsewhere.
    Bytes expected = nine;
    expected.resize(16, 0);
    EXPECT_EQ(out, expected);
}

// Padding goes to whole 4-byte words here, not to 8-byte blocks: 9 bytes become 12.
TEST(Xxtea, RoundTripsPaddedBlocksAndRefusesBadLengths) {
    const uint32_t key[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};
    const uint32_t other[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543211u};
    Bytes plain(9);
    for (size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<uint8_t>(i * 29 + 1);
    }
    EXPECT_EQ(kqwebtools::XxteaPaddedSize(0), 0u);
    EXPECT_EQ(kqwebtools::XxteaPaddedSize(9), 12u);
    Bytes sealed(12, 0xee);
    ASSERT_TRUE(kqwebtools::XxteaEncrypt(plain.data(), 9, sealed.data(), 12, key));
    EXPECT_NE(Bytes(sealed.begin(), sealed.begin() + 9), plain);
    Bytes opened(12);
    ASSERT_TRUE(kqwebtools::XxteaDecrypt(sealed.data(), 12, opened.data(), 12, key));
    Bytes expected = plain;
    expected.resize(12, 0);
    EXPECT_EQ(opened, expected);
    // The other key differs in a single bit of its last word. Decryption still reports success and
    // only the bytes are wrong, so the result cannot be used to tell whether a key was right.
    ASSERT_TRUE(kqwebtools::XxteaDecrypt(sealed.data(), 12, opened.data(), 12, other));
    EXPECT_NE(opened, expected);

    uint8_t small[16] = {};
    // In turn: an input of 7 bytes, below the least length taken; an output of 11 where 12 are
    // needed; sealed data that is not whole words; and sealed data of one word, where the cipher
    // needs at least two.
    EXPECT_FALSE(kqwebtools::XxteaEncrypt(plain.data(), 7, small, 16, key));
    EXPECT_FALSE(kqwebtools::XxteaEncrypt(plain.data(), 9, small, 11, key));
    EXPECT_FALSE(kqwebtools::XxteaDecrypt(sealed.data(), 10, small, 16, key));
    EXPECT_FALSE(kqwebtools::XxteaDecrypt(sealed.data(), 4, small, 16, key));
}

// Known answers from an independent implementation of the published
// cipher: a block shorter than the inner loop's four-word turn, one of
// exactly four turns, and one with a tail that is not a whole word.
TEST(Xxtea, MatchesKnownAnswers) {
    const uint32_t key[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};
    const struct {
        size_t length;
        const char* sealed;
    } kCases[] = {
        {9, "32ab88508321c24ed90391fd"},
        {64, "8bb98543bbfbec0fa31936dbe8774dbb1ba2b02d3c10a4402c4620293bb5ede7988a2dcdf28bc525"
             "2ad64699ba6cc0a81f703e3adf52d621a3aaa1b907c51224"},
        {75, "d80690729032976785aa07ebdbaa981e269b96c9b8fa7206153e686a54f0720e978dc20b13e03e22"
             "89e95a53cb8b73eac530bc78f0fb07b213fcb28ece2ec3758f8ddad389428e25bc4dd52a"},
    };
    for (const auto& c : kCases) {
        Bytes plain(c.length);
        for (size_t i = 0; i < plain.size(); ++i) {
            // Keeps the low byte only: at i = 9 the value 262 is stored as 6. The stored answers
            // depend on this exact pattern.
            plain[i] = static_cast<uint8_t>(i * 29 + 1);
        }
        const size_t size = kqwebtools::XxteaPaddedSize(c.length);
        Bytes sealed(size);
        ASSERT_TRUE(kqwebtools::XxteaEncrypt(plain.data(), c.length, sealed.data(), size, key));
        std::string hex;
        for (uint8_t byte : sealed) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        EXPECT_EQ(hex, c.sealed) << c.length;
        Bytes opened(size);
        ASSERT_TRUE(kqwebtools::XxteaDecrypt(sealed.data(), size, opened.data(), size, key));
        // Extends the plain bytes with the padding zeros, so 75 becomes 76 and the whole opened
        // buffer can be compared.
        plain.resize(size, 0);
        EXPECT_EQ(opened, plain) << c.length;
    }
}

// Feeds a made-up adapter list through the platform hook. "lo" is left out as it is not marked as
// Ethernet, and "ib0" because its address has 3 bytes instead of 6. The adapter without a name is
// called after its place among the kept ones: "Adapter 1", although it stands at index 2 in the
// source list.
TEST(MacAddresses, EthernetAdaptersInSystemOrder) {
    platform::SetLinkAddressSourceForTesting([](std::vector<platform::LinkAddress>& out) {
        out.push_back({"lo", false, {0, 0, 0, 0, 0, 0}});
        out.push_back({"eth0", true, {0x02, 0x42, 0xac, 0x11, 0x00, 0x0a}});
        out.push_back({"", true, {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01}});
        out.push_back({"ib0", true, {1, 2, 3}});
        return true;
    });
    kqwebtools_test::CapturingSink sink;
    std::vector<std::pair<std::string, std::string>> adapters;
    ASSERT_TRUE(kqwebtools::GetAdapterMacAddresses(adapters));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"eth0", "02:42:AC:11:00:0A"}, {"Adapter 1", "DE:AD:BE:EF:00:01"}};
    EXPECT_EQ(adapters, expected);
    std::string address = "unchanged";
    EXPECT_TRUE(kqwebtools::GetMacAddress(0, address));
    EXPECT_EQ(address, "02:42:AC:11:00:0A");
    // Two adapters are kept, so 2 is the first index out of range. The call must leave the
    // caller's string alone and log one message.
    EXPECT_FALSE(kqwebtools::GetMacAddress(2, address));
    EXPECT_EQ(address, "02:42:AC:11:00:0A");
    EXPECT_EQ(sink.Matching("out of bound"),
              std::vector<std::string>{"3 Index 2 is out of bound (size = 2)"});
    // A source that fails makes the lookup fail, even for index 0, which was found a moment ago.
    platform::SetLinkAddressSourceForTesting(
        [](std::vector<platform::LinkAddress>&) { return false; });
    EXPECT_FALSE(kqwebtools::GetMacAddress(0, address));
    // Takes the hook out again, so that the last check and any later test read the real adapters.
    // Only success is checked there, since the list depends on the machine.
    platform::SetLinkAddressSourceForTesting(nullptr);
    // The machine's own list can be read.
    adapters.clear();
    EXPECT_TRUE(kqwebtools::GetAdapterMacAddresses(adapters));
}

}  // namespace
