// The cloud profile's cipher: its sizes and failures, and both directions
// against the lobby fake's own Python cipher (hashlib's MD5 and SHA-256, a
// separate XTEA and base64), so that a misreading shared by our writer and
// reader shows; and the packed form of a profile too large for one frame.
#include "cloud_profile_cipher.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <kqwebtools/codec.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "json_text.h"
#include "support/late_game_profile.h"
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

// A late game's profile sealed as it is leaves no room in the lobby's packet
// (10,204 bytes of body) for the rest of the upload; packed, its sealed text
// fits with room to spare, and it comes back whole, the hundred credited
// transaction ids among it. Python's own zlib and the fake's base64 read the
// packed text too.
TEST_F(CloudProfileCipher, ALateGameProfilePacksIntoOneFrameAndComesBackWhole) {
    const Json::Value profile = online_testing::LateGameProfile();
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    const std::string text = Json::writeString(compact, profile);
    ASSERT_GT(text.size(), 8192u);
    std::string signature, sealed;
    ASSERT_EQ(EncipherCloudProfile("demo-token", 1234, profile, &signature, &sealed), 0);
    EXPECT_GT(sealed.size(), 10204u - 512u);

    Json::Value packed;
    ASSERT_TRUE(PackCloudProfile(profile, &packed));
    ASSERT_EQ(packed.getMemberNames(), std::vector<std::string>{kPackedProfileMember});
    ASSERT_EQ(EncipherCloudProfile("demo-token", 1234, packed, &signature, &sealed), 0);
    EXPECT_LT(sealed.size(), 8500u);
    Json::Value back;
    ASSERT_EQ(DecipherCloudProfile("demo-token", 1234, sealed, signature, &back), 0);
    ASSERT_EQ(UnpackCloudProfile(&back), 0);
    EXPECT_EQ(back, profile);
    EXPECT_EQ(back["_iap_credited"].size(), 100u);

    // Members the server merged beside the packed text are newer than it.
    Json::Value merged = packed;
    merged["xp"] = 50000;
    merged["_lmi"] = 1;
    ASSERT_EQ(UnpackCloudProfile(&merged), 0);
    Json::Value expected = profile;
    expected["xp"] = 50000;
    expected["_lmi"] = 1;
    EXPECT_EQ(merged, expected);
    // A document that is not packed is left as it is.
    Json::Value plain = JsonText(R"({"coins":5})");
    EXPECT_EQ(UnpackCloudProfile(&plain), 0);
    EXPECT_EQ(plain, JsonText(R"({"coins":5})"));

    const std::vector<std::string> read = Python(
        "--decipher-profile demo-token 1234 " + sealed + " " + signature +
        " | python3 -c 'import sys, json, zlib; sys.path.insert(0, \"" KQ_SOURCE_DIR
        "/tools/fake_services\"); import game_server as g; "
        "d = json.loads(sys.stdin.read()); "
        "print(json.dumps(json.loads(zlib.decompress(g.url_decode(d[\"_packed\"])))))'");
    ASSERT_EQ(read.size(), 1u);
    Json::Value python;
    ASSERT_TRUE(Json::Reader().parse(read[0], python)) << read[0];
    EXPECT_EQ(python, profile);
}

// A packed text that is not one a profile was packed into is refused, and
// the document stays as it came.
TEST_F(CloudProfileCipher, DamagedPackedTextsAreRefusedAndTheDocumentKept) {
    auto deflated = [](const std::string& text) {
        uLongf length = compressBound(static_cast<uLong>(text.size()));
        std::vector<uint8_t> bytes(length);
        compress(bytes.data(), &length, reinterpret_cast<const Bytef*>(text.data()),
                 static_cast<uLong>(text.size()));
        bytes.resize(length);
        return bytes;
    };
    auto encoded = [](std::vector<uint8_t> bytes) {
        std::string out;
        kqwebtools::Base64UrlEncode(bytes.data(), bytes.size(), out);
        return out;
    };
    const std::vector<uint8_t> good = deflated(R"({"coins":5})");
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    std::vector<uint8_t> trailing = good;
    trailing.push_back(7);
    const struct {
        const char* what;
        Json::Value member;
    } cases[] = {
        {"a number", Json::Value(5)},
        {"empty", Json::Value("")},
        {"no deflate stream", Json::Value(encoded({1, 2, 3, 4, 5, 6}))},
        {"cut short", Json::Value(encoded(cut))},
        {"bytes after the stream", Json::Value(encoded(trailing))},
        {"not an object", Json::Value(encoded(deflated("[1,2]")))},
        {"not JSON", Json::Value(encoded(deflated("{\"coins\":")))},
        {"past 1 MiB", Json::Value(encoded(deflated("{\"a\":\"" + std::string(1100000, 'x') +
                                                     "\"}")))},
    };
    for (const auto& c : cases) {
        Json::Value document(Json::objectValue);
        document[kPackedProfileMember] = c.member;
        document["xp"] = 3;
        const Json::Value before = document;
        EXPECT_EQ(UnpackCloudProfile(&document), -4) << c.what;
        EXPECT_EQ(document, before) << c.what;
    }
}

}  // namespace
