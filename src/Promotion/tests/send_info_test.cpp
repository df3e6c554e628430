// The tracking request's preparation and bookkeeping: the query in the
// server's order, decrypted by the openssl command; the optional fields; the
// game code; the install date; the failure log's cap; the profile's layout,
// read back by Python's struct.
#include "send_info.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/bundle.h"
#include "platform/settings.h"
#include "temp_sandbox.h"
#include "tracking_cipher.h"

namespace {

std::time_t gNow = 1399050249;  // 2014-05-02 17:04:09 UTC
// Reads `gNow` on each call, so a test can move the date by changing the variable.
std::time_t FixedClock() {
    return gNow;
}

// Collects the command's standard output until it ends. If the command cannot be started the
// result is empty, which fails the caller's comparison.
std::string RunCommand(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[512];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, got);
        }
        ::pclose(pipe);
    }
    return output;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Device facts with awkward values. The space in the country is there to be removed, since the
// query must carry "FR", while the spaces of the pasteboard text are kept.
promo::STrackingFacts Facts() {
    promo::STrackingFacts facts;
    facts.country = "F R";
    facts.deviceModel = "iPhone4,1";
    facts.osVersion = "7.1";
    facts.mac = "A4:5E:60:C1:22:0F";
    facts.advertisingId = "11111111-2222-3333-4444-555555555555";
    facts.vendorId = "66666666-7777-8888-9999-AAAAAAAAAAAA";
    // Beyond ASCII: sent as its UTF-8 bytes.
    facts.attributionPasteboard = "fb id \xc3\xa9";
    return facts;
}

// Checks preparation and bookkeeping without sending anything: the clock is fixed, and the key and
// the host come from settings. Much of the state is static, so it is reset before and after each
// test.
class SendInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        promo::SetTrackingClock(&FixedClock);
        promo::sendInfoInterface::ResetForTests();
        platform::SetSetting("promo.trackingKey", "k3yZ!a9Q");
        platform::SetSetting("promo.redirectHost", "https://127.0.0.1:4433");
    }
    void TearDown() override {
        promo::sendInfoInterface::ResetForTests();
        promo::SetTrackingClock(nullptr);
        // Settings outlive the fixture, so both are removed again.
        platform::ClearSetting("promo.trackingKey");
        platform::ClearSetting("promo.redirectHost");
    }
    std::string Documents(const char* name) const { return platform::DocumentsPath() + "/" + name; }

    // Declared before `sender_`, so it is set up first and taken down last.
    platform::testing::TempSandbox sandbox_{"send-info"};
    promo::sendInfoInterface sender_;
};

TEST_F(SendInfoTest, TheQueryKeepsTheServersOrderAndOpensslDecryptsIt) {
    const promo::STrackingFacts facts = Facts();
    const auto send = sender_.QVXSendGameInfo(15, "1.3.1 e", "QR2I", true, 70215, &facts);
    ASSERT_TRUE(send);
    const std::string date = "2014-05-02_17:04:09";
    // The whole string is compared because the order of the fields counts. Both dates are equal,
    // since this first send also fixes the install date. The version loses its space: "1.3.1 e"
    // becomes "1.3.1e".
    EXPECT_EQ(send->query,
              "game=QR2I&country=FR&lg=ZT&ver=1.7.0&d=iPhone4,1&f=7.1"
              "&udid=A4:5E:60:C1:22:0F&date_r=" +
                  date + "&g_ver=1.3.1e&ddate=" + date +
                  "&resume=1&ate=1&idfa=11111111-2222-3333-4444-555555555555"
                  "&idfv=66666666-7777-8888-9999-AAAAAAAAAAAA&fbId=fb id \xc3\xa9");
    const std::string prefix = "https://127.0.0.1:4433/redir/iphoneloading.php?data=";
    ASSERT_EQ(send->link.rfind(prefix, 0), 0u);
    // The suffix is 6 characters long, the same 6 that are cut off below to isolate the encrypted
    // data.
    ASSERT_EQ(send->link.substr(send->link.size() - 6), "&enc=2");
    const std::string data =
        send->link.substr(prefix.size(), send->link.size() - prefix.size() - 6);
    // The key's bytes in hex: "k3yZ!a9Q".
    const std::string decrypted = RunCommand(
        "printf '%s' '" + data +
        "' | openssl enc -d -des-ecb -K 6b33795a21613951 -provider legacy -provider default"
        " -base64 -A");
    // An outside tool does the decryption, so a mistake shared by the project's own two directions
    // could not hide here.
    EXPECT_EQ(decrypted, send->query);
    // Starts at the path, because the host part of the link is not what is being checked.
    EXPECT_EQ(send->autoLoginLink.substr(send->autoLoginLink.find("/scripts")),
              "/scripts/autologin.php?udid=A4:5E:60:C1:22:0F&idfa="
              "11111111-2222-3333-4444-555555555555&QPN=70215");
}

TEST_F(SendInfoTest, OptionalFieldsFollowTheDevice) {
    struct Row {
        bool adClass;
        bool tracking;
        bool pasteboard;
        const char* tail;
    };
    // With the advertising class present and tracking off, "ate" is 0 and the real id is sent.
    // Without the class "ate" is left out and the id is all zeros, even though tracking is on.
    const Row rows[] = {
        {true, false, false, "&ate=0&idfa=11111111-2222-3333-4444-555555555555&idfv=V"},
        {false, true, false, "&idfa=00000000-0000-0000-0000-000000000000&idfv=V"},
        {false, true, true,
         "&idfa=00000000-0000-0000-0000-000000000000&idfv=V&fbId=fb id \xc3\xa9"},
    };
    for (const Row& row : rows) {
        promo::STrackingFacts facts = Facts();
        facts.advertisingClass = row.adClass;
        facts.trackingEnabled = row.tracking;
        facts.vendorId = "V";
        if (!row.pasteboard) {
            // An absent pasteboard text drops the whole fbId field, rather than sending it empty.
            facts.attributionPasteboard.reset();
        }
        // 99 is no known language index, so the query falls back to EN.
        const auto send = sender_.QVXSendGameInfo(99, "v", "QR2I", false, 1, &facts);
        ASSERT_TRUE(send);
        const std::string tail = row.tail;
        // Comparing the end of the query also shows that nothing follows the expected fields.
        EXPECT_EQ(send->query.substr(send->query.size() - tail.size()), tail);
        EXPECT_EQ(send->query.find("resume"), std::string::npos);
        EXPECT_NE(send->query.find("&lg=EN&"), std::string::npos);
    }
}

TEST_F(SendInfoTest, AShortGameCodeKeepsThePreviousAndTheInstallDateStays) {
    const promo::STrackingFacts facts = Facts();
    ASSERT_TRUE(sender_.QVXSendGameInfo(0, "v", "QRD2", false, 1, &facts));
    // One day in seconds. The second send must show the new day in ddate but the first day in
    // date_r.
    gNow += 86400;
    // "QR" is too short to be taken, so the code from the first send, QRD2, stays in use for the
    // query as well.
    const auto send = sender_.QVXSendGameInfo(0, "v", "QR", false, 1, &facts);
    ASSERT_TRUE(send);
    EXPECT_EQ(promo::sendInfoInterface::GameCode(), "QRD2");
    EXPECT_EQ(send->query.rfind("game=QRD2&", 0), 0u);
    EXPECT_EQ(ReadFile(Documents("dateI")), "2014-05-02_17:04:09");
    EXPECT_NE(send->query.find("&date_r=2014-05-02_17:04:09&"), std::string::npos);
    EXPECT_NE(send->query.find("&ddate=2014-05-03_17:04:09"), std::string::npos);
    // The clock variable is shared by the whole file, so the day is taken back for the tests that
    // follow.
    gNow -= 86400;
}

TEST_F(SendInfoTest, TheFailureLogGrowsUnderItsCapAndSuccessEmptiesIt) {
    const promo::STrackingFacts facts = Facts();
    // RecordFailure has no arguments and takes the resume mark from the latest prepared send. That
    // is why the first entry has an F and the second, after a send without resume, has none.
    ASSERT_TRUE(sender_.QVXSendGameInfo(0, "v", "QR2I", true, 1, &facts));
    promo::sendInfoInterface::RecordFailure();
    EXPECT_EQ(ReadFile(Documents("dateS")), "2014-05-02_17:04:09F#");
    ASSERT_TRUE(sender_.QVXSendGameInfo(0, "v", "QR2I", false, 1, &facts));
    promo::sendInfoInterface::RecordFailure();
    EXPECT_EQ(ReadFile(Documents("dateS")), "2014-05-02_17:04:09F#2014-05-02_17:04:09#");
    EXPECT_EQ(promo::sendInfoInterface::PostBody(),
              "&data=2014-05-02_17:04:09F#2014-05-02_17:04:09#");

    // 4999 characters take one more entry; 5000 take none.
    std::ofstream(Documents("dateS"), std::ios::trunc) << std::string(4999, 'x');
    promo::sendInfoInterface::RecordFailure();
    // The limit is tested before writing, not on the result, so the file may pass 5000: 4999 and
    // one entry of 20 characters give 5019.
    EXPECT_EQ(ReadFile(Documents("dateS")).size(), 4999u + 20u);
    std::ofstream(Documents("dateS"), std::ios::trunc) << std::string(5000, 'x');
    promo::sendInfoInterface::RecordFailure();
    EXPECT_EQ(ReadFile(Documents("dateS")).size(), 5000u);

    promo::sendInfoInterface::RecordSuccess();
    EXPECT_EQ(ReadFile(Documents("dateS")), "");
    // An empty log still yields the field name, so the body is not empty.
    EXPECT_EQ(promo::sendInfoInterface::PostBody(), "&data=");
}

TEST_F(SendInfoTest, TheProfileHasItsSixtyFourBytes) {
    // The first word has 26 letters and its field holds 16, so it is cut to "averyveryverylon".
    ASSERT_TRUE(promo::WriteProfile("averyveryverylongfirstword", "w2", true));
    const std::string check = RunCommand(
        "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
        "h,f,a,b=struct.unpack('31sB16s16s',d); print(len(d),h.rstrip(b'\\0').decode(),f,"
        "a.rstrip(b'\\0').decode(),b.rstrip(b'\\0').decode())\" '" +
        Documents("profile.sav") + "'");
    // Python's struct reads 31, 1, 16 and 16 bytes, 64 in all. The header text has 30 characters,
    // which leaves one zero byte in its field.
    EXPECT_EQ(check, "64 _KQLive_Profile_Head_V_0.0.0.1 1 averyveryverylon w2\n");
    // With the flag off the second word is passed in but not stored, so the last 16 bytes must be
    // zero.
    ASSERT_TRUE(promo::WriteProfile("w1", "w2", false));
    const std::string bytes = ReadFile(Documents("profile.sav"));
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes[31], 0);
    EXPECT_EQ(bytes.substr(48), std::string(16, '\0'));
}

TEST_F(SendInfoTest, TheCipherRoundTripsAndRefusesAnEmptyKey) {
    const std::vector<uint8_t> data = {'h', 'e', 'l', 'l', 'o'};
    // As `openssl enc -des-ecb -K 3132333435363738` gives it.
    const auto encrypted = promo::EncryptTracking("12345678", data);
    ASSERT_TRUE(encrypted);
    // Five bytes are padded to one 8-byte block, and 8 bytes make 12 base64 characters, the last
    // being "=".
    EXPECT_EQ(promo::EncodeBase64(*encrypted), "uhbGoCVxJa8=");
    // The padding has to be removed again, so that exactly the five original bytes come back.
    EXPECT_EQ(promo::DecryptTracking("12345678", *encrypted), data);
    EXPECT_FALSE(promo::EncryptTracking("", data));
    // The process's own context, which TLS uses, never gets the legacy provider.
    EVP_CIPHER* global = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    EXPECT_EQ(global, nullptr);
    // Freeing a null cipher does nothing, so this line is correct whether or not the fetch found
    // one.
    EVP_CIPHER_free(global);
    EXPECT_EQ(promo::EncodeBase64({}), "");
    // Two bytes fill three base64 characters, and one "=" completes the group of four.
    EXPECT_EQ(promo::EncodeBase64({'a', 'b'}), "YWI=");
}

}  // namespace
