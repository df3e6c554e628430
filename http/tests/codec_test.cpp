#include "kqwebtools/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kqwebtools::kBase64Alphabet;

TEST(UrlEncode, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(kqwebtools::UrlEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(kqwebtools::UrlEncode("a b+c/\xff"), "a%20b%2Bc%2F%FF");
    EXPECT_EQ(kqwebtools::UrlEncode(""), "");
}

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        const std::string plain = c.plain;
        std::string out = "x";
        ASSERT_TRUE(kqwebtools::Base64EncodeWithAlphabet(
            reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), out, kBase64Alphabet));
        EXPECT_EQ(out, std::string("x") + c.encoded);
        std::vector<uint8_t> bytes(kqwebtools::Base64DecodedSize(c.encoded));
        ASSERT_EQ(kqwebtools::Base64DecodeWithAlphabet(c.encoded, bytes.data(), kBase64Alphabet),
                  static_cast<int64_t>(plain.size()));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);
    }
    std::string out;
    EXPECT_FALSE(kqwebtools::Base64EncodeWithAlphabet(nullptr, 0, out, kBase64Alphabet));
    uint8_t buffer[8];
    EXPECT_EQ(kqwebtools::Base64DecodeWithAlphabet("", buffer, kBase64Alphabet), 0);
    for (const char* bad : {"Zm9v*", "Z", "Zm9vY", "Zm 9v"}) {
        std::vector<uint8_t> room(kqwebtools::Base64DecodedSize(bad) + 1);
        EXPECT_EQ(kqwebtools::Base64DecodeWithAlphabet(bad, room.data(), kBase64Alphabet), -1)
            << bad;
    }
}

TEST(Base64, UsesTheGivenAlphabet) {
    const char urlSafe[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const uint8_t bytes[] = {0xfb, 0xff, 0xbf};
    std::string out;
    ASSERT_TRUE(kqwebtools::Base64EncodeWithAlphabet(bytes, 3, out, urlSafe));
    EXPECT_EQ(out, "-_-_");
    uint8_t back[3];
    EXPECT_EQ(kqwebtools::Base64DecodeWithAlphabet(out, back, urlSafe), 3);
    EXPECT_EQ(kqwebtools::Base64DecodeWithAlphabet(out, back, kBase64Alphabet), -1);
}

TEST(Xxtea, RoundTripsPaddedBlocksAndRefusesBadLengths) {
    const uint32_t key[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};
    const uint32_t other[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543211u};
    std::vector<uint8_t> plain(13);
    for (size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<uint8_t>(i * 29 + 1);
    }
    EXPECT_EQ(kqwebtools::XxteaPaddedSize(13), 16u);
    std::vector<uint8_t> sealed(16, 0xee);
    ASSERT_TRUE(kqwebtools::XxteaEncrypt(plain.data(), 13, sealed.data(), 16, key));
    EXPECT_NE(std::vector<uint8_t>(sealed.begin(), sealed.begin() + 13), plain);

    std::vector<uint8_t> opened(16);
    ASSERT_TRUE(kqwebtools::XxteaDecrypt(sealed.data(), 16, opened.data(), 16, key));
    EXPECT_EQ(std::vector<uint8_t>(opened.begin(), opened.begin() + 13), plain);
    EXPECT_EQ(opened[13] | opened[14] | opened[15], 0);
    ASSERT_TRUE(kqwebtools::XxteaDecrypt(sealed.data(), 16, opened.data(), 16, other));
    EXPECT_NE(std::vector<uint8_t>(opened.begin(), opened.begin() + 13), plain);

    uint8_t small[16] = {};
    EXPECT_FALSE(kqwebtools::XxteaEncrypt(plain.data(), 7, small, 16, key));
    EXPECT_FALSE(kqwebtools::XxteaEncrypt(plain.data(), 13, small, 15, key));
    EXPECT_FALSE(kqwebtools::XxteaDecrypt(sealed.data(), 14, small, 16, key));
    EXPECT_FALSE(kqwebtools::XxteaDecrypt(sealed.data(), 4, small, 16, key));
}

}  // namespace
