// The cloud profile's cipher: its sizes and failures, and both directions
// against the lobby fake's own Python cipher (hashlib's MD5 and SHA-256, a
// separate XTEA and base64), so that a misreading shared by our writer and
// reader shows.
#include "cloud_profile_cipher.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <kqwebtools/codec.h>

#include <cstdio>
#include <string>
#include <vector>

#include "json_text.h"
#include "platform/settings.h"

namespace {

// Runs the fake's cipher; its output lines.
std::vector<std::string> Python(const std::string& arguments) {
    const std::string command = "python3 '" KQ_LOBBY_FAKE "' " + arguments + " 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    char buffer[4096];
    std::string all;
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        all.append(buffer, got);
    pclose(pipe);
    size_t start = 0;
    for (size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', start)) {
        lines.push_back(all.substr(start, at - start));
        start = at + 1;
    }
    return lines;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class CloudProfileCipher : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* key :
             {"online.profileKeyC1", "online.profileKeyC2", "online.profileKeyC3"})
            platform::ClearSetting(key);
    }
};

TEST_F(CloudProfileCipher, NineBytesBecomeOneSixteenByteBufferThatOnlyItsKeyOpens) {
    // {"ab":1} and its line feed: nine bytes, two blocks.
    std::string signature, text;
    ASSERT_EQ(
        EncipherCloudProfile("token-1", 1700000000, JsonText(R"({"ab":1})"), &signature, &text), 0);
    EXPECT_EQ(kqwebtools::Base64UrlDecodedSize(text), 16u);
    EXPECT_EQ(text.size(), 22u) << "URL-safe, unpadded";
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    EXPECT_EQ(signature.size(), 64u);
    EXPECT_EQ(signature.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    Json::Value document = JsonText(R"({"kept":true})");
    EXPECT_EQ(DecipherCloudProfile("token-1", 1700000000, text, signature, &document), 0);
    EXPECT_EQ(document, JsonText(R"({"ab":1})"));

    const Json::Value before = JsonText(R"({"kept":true})");
    const struct {
        const char* key;
        int32_t t;
    } others[] = {{"token-1", 1700000001}, {"token-2", 1700000000}};
    for (const auto& other : others) {
        document = before;
        EXPECT_EQ(DecipherCloudProfile(other.key, other.t, text, signature, &document), -2)
            << other.key << " " << other.t;
        EXPECT_EQ(document, before) << "a failure leaves the document alone";
    }
    // The constants are part of the key.
    platform::SetSetting("online.profileKeyC2", "0x12345678");
    document = before;
    EXPECT_EQ(DecipherCloudProfile("token-1", 1700000000, text, signature, &document), -2);
}

TEST_F(CloudProfileCipher, BrokenTextsFailWithTheirOwnCodes) {
    std::string signature, text;
    ASSERT_EQ(
        EncipherCloudProfile("k", 5, JsonText(R"({"coins":10,"name":"demo"})"), &signature, &text),
        0);
    // A plain text that is no JSON, enciphered and signed as the server would.
    uint32_t key[4];
    DeriveCloudProfileKey("k", 5, ReadCloudProfileKeys(), key);
    const std::string plain = "not json\n";
    std::vector<uint8_t> buffer(kqwebtools::XteaPaddedSize(plain.size()));
    ASSERT_TRUE(kqwebtools::XteaEncrypt(reinterpret_cast<const uint8_t*>(plain.data()),
                                        plain.size(), buffer.data(), buffer.size(), key));
    std::string notJson;
    ASSERT_TRUE(kqwebtools::Base64UrlEncode(buffer.data(), buffer.size(), notJson));
    char digest[64];
    ASSERT_TRUE(
        kqwebtools::Sha256(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), digest));
    const std::string notJsonSignature(digest, 64);

    const struct {
        const char* what;
        std::string text;
        std::string signature;
        int32_t expected;
    } rows[] = {
        {"empty", "", signature, -1},
        {"twelve bytes", text.substr(0, 16), signature, -1},
        {"one symbol short", text.substr(0, text.size() - 1), signature, -1},
        {"a changed block", "A" + text.substr(1), signature, -2},
        {"an empty signature", text, "", -2},
        {"a lower-case signature", text,
         [&] {
             std::string lower = signature;
             for (char& c : lower)
                 c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return lower;
         }(),
         -2},
        {"signed text that is no JSON", notJson, notJsonSignature, -3},
    };
    for (const auto& row : rows) {
        Json::Value document = JsonText(R"([1])");
        EXPECT_EQ(DecipherCloudProfile("k", 5, row.text, row.signature, &document), row.expected)
            << row.what;
        EXPECT_EQ(document, JsonText(R"([1])")) << row.what;
    }
    // Bad constants fall back to the defaults (and are not printed).
    platform::SetSetting("online.profileKeyC1", "-1");
    platform::SetSetting("online.profileKeyC3", "0x100000000");
    Json::Value document;
    EXPECT_EQ(DecipherCloudProfile("k", 5, text, signature, &document), 0);
}

TEST_F(CloudProfileCipher, TheLobbyFakesPythonCipherReadsOursAndWritesWhatWeRead) {
    const Json::Value profile =
        JsonText(R"({"cash":10000140,"items":{"101":2},"name":"Zoë","story":[1,2,3],"xp":1200.5})");
    for (const bool ownConstants : {false, true}) {
        std::string keys;
        if (ownConstants) {
            platform::SetSetting("online.profileKeyC1", "1");
            platform::SetSetting("online.profileKeyC2", "0xFFFFFFFF");
            platform::SetSetting("online.profileKeyC3", "305419896");
            keys = " --profile-keys 1,0xFFFFFFFF,305419896";
        }
        const int32_t t = -7;  // the stamp is used as its 32 bits
        std::string signature, text;
        ASSERT_EQ(EncipherCloudProfile("bearer token", t, profile, &signature, &text), 0);
        const std::vector<std::string> read =
            Python("--decipher-profile 'bearer token' -7 " + text + " " + signature + keys);
        ASSERT_EQ(read.size(), 1u);
        Json::Value back;
        ASSERT_TRUE(Json::Reader().parse(read[0], back))
            << read[0] << " " << text << " " << signature;
        EXPECT_EQ(back, profile) << "constants " << ownConstants;

        const std::vector<std::string> written =
            Python("--encipher-profile 'bearer token' -7 " +
                   Quoted(R"({"cash":5,"name":"Zoë","list":[]})") + keys);
        ASSERT_EQ(written.size(), 2u);
        Json::Value document;
        ASSERT_EQ(DecipherCloudProfile("bearer token", t, written[0], written[1], &document), 0)
            << "constants " << ownConstants;
        EXPECT_EQ(document, JsonText(R"({"cash":5,"name":"Zoë","list":[]})"));
    }
}

// The text is URL-safe base64 and may begin with "-": the fake reads it as
// the text it is, not as an option of its command line (an uploaded profile
// whose text began so once failed the online mission's check).
TEST_F(CloudProfileCipher, TheLobbyFakeReadsATextThatBeginsWithADash) {
    const Json::Value profile = JsonText(R"({"_lmi":1,"coins":1300})");
    std::string signature, text;
    int32_t t = 1798703168;
    for (int32_t tries = 0; tries < 4096; ++tries, ++t) {
        ASSERT_EQ(EncipherCloudProfile("demo-token", t, profile, &signature, &text), 0);
        if (!text.empty() && text[0] == '-')
            break;
    }
    ASSERT_EQ(text.substr(0, 1), "-");
    const std::vector<std::string> read = Python("--decipher-profile demo-token " +
                                                 std::to_string(t) + " " + Quoted(text) + " " +
                                                 signature);
    ASSERT_EQ(read.size(), 1u);
    Json::Value back;
    ASSERT_TRUE(Json::Reader().parse(read[0], back)) << read[0] << " " << text;
    EXPECT_EQ(back, profile);
}

}  // namespace
