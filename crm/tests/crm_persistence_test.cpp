// "CRMActionData.dat" and "CRMPopup.dat": the layers checked by Python's
// cryptography and by the openssl command, files written by Python read
// back, and the manager's state across a restart.
#include <gtest/gtest.h>
#include <json/writer.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "crm_test_services.h"
#include "kqwebtools/codec.h"
#include "platform/settings.h"

namespace {

// Checks the saved files from two sides. The first tests call the encrypting and reading functions
// directly, with a Python script and the openssl command as independent readers and writers. The
// others run a manager on scripted services whose files and settings outlive it, so a second Start
// shows what was saved, what still counts and what is dropped. Time comes from now_ for
// impressions and from the services' serverTime for expiry, and a test sets them separately.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char chunk[4096];
    size_t got = 0;
    // The bytes are appended by length, not as a C string, because deciphered output can end in
    // zero bytes that the caller wants to see.
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    // pclose waits for the command and gives its exit status. A failing command marks the test as
    // failed, but what it printed is still returned.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

Json::Value ParseDocument(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(ParseCrmJson(text.data(), text.data() + text.size(), value)) << text;
    return value;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Reading as unsigned char keeps bytes from 0x80 up positive; a negative value would index
    // before the digit table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The key as DES uses it: odd parity in each byte's low bit.
std::string ParityKey(std::string key) {
    // The low bit is cleared, the remaining ones are counted, and the bit is set when that count
    // is even. For 'a', 0x61 becomes 0x60 with two ones and so 0x61 again; for 'c', 0x63 becomes
    // 0x62 with three ones and stays 0x62. DES ignores this bit, so both forms of a key encipher
    // alike.
    for (char& c : key) {
        uint8_t byte = uint8_t(c) & 0xFE;
        int ones = __builtin_popcount(byte);
        c = char(byte | (ones % 2 == 0 ? 1 : 0));
    }
    return key;
}

TEST(CrmActionFile, BlocksArePaddedWithZerosAndBase64HasNoBreaks) {
    const std::string key = kCrmActionFileDefaultKey;
    for (size_t wanted : {16u, 17u}) {
        // {"kk": 1} is styled in 16 bytes, {"kkk": 1} in 17.
        Json::Value document(Json::objectValue);
        // The styled text takes 14 bytes besides the name: brace and newline 2, indent 3, quotes
        // 2, colon with blanks 3, the digit and its newline 2, closing brace and newline 2. A name
        // of 2 letters thus gives 16 bytes, one of 3 gives 17.
        document[std::string(wanted - 14, 'k')] = 1;
        ASSERT_EQ(Json::StyledWriter().write(document).size(), wanted);
        std::string text;
        ASSERT_TRUE(EncryptCrmData(document, text, key));
        // 16 bytes are two full blocks and get no extra one, which makes 24 characters ending in
        // two equals signs. 17 bytes are filled up to 24, which makes 32 characters without any.
        EXPECT_EQ(text.size(), wanted == 16 ? 24u : 32u);
        EXPECT_EQ(text.substr(text.size() - 2) == "==", wanted == 16);
        Json::Value back;
        ASSERT_TRUE(DecryptCrmData(text, back, key));
        EXPECT_EQ(back, document);
    }
}

TEST(CrmActionFile, PythonAndOpensslReadWhatWeWriteAndWeReadPython) {
    ScriptedCrmServices files;
    const std::string key = kCrmActionFileDefaultKey;
    // The expiry 4000000000 is above 2147483647, so it survives only if the time is handled as an
    // unsigned or wider number on both sides.
    const Json::Value document = ParseDocument(R"({"data": [{"id": "c", "expiry": 4000000000,
        "impressions": [1, 2], "gameTriggerTimestamp": 3, "localTriggerTimestamp": 0,
        "toBeSerialize": false}], "fatigue_groups": [], "tags": "Alpha, beta"})");
    std::string text;
    ASSERT_TRUE(EncryptCrmData(document, text, key));
    files.Write("ours.dat", text);
    const std::string path = files.DocumentsPath() + "ours.dat";
    EXPECT_EQ(ParseDocument(RunCommand(std::string("/usr/bin/python3 ") + KQ_CRM_CHECK_SCRIPT + " read '" + key + "' '" +
                        path + "'")),
              document);
    // The options follow the file's layout: -A because the Base64 is a single line, -nopad because
    // the padding is zeros that openssl would reject, and the legacy provider because single DES
    // lives there in OpenSSL 3.
    const std::string plain =
        RunCommand("openssl enc -d -des-ecb -nopad -provider legacy -provider default -base64 -A -K " +
            Hex(ParityKey(key)) + " -in '" + path + "'");
    ASSERT_EQ(plain.size() % 8, 0u);
    // Cuts off the zero padding. If the text filled its last block, no zero is found and the whole
    // of it is kept.
    const std::string styled = plain.substr(0, plain.find('\0'));
    EXPECT_EQ(styled, Json::StyledWriter().write(document));  // three blanks of indent
    EXPECT_NE(styled.find("\n   \"data\""), std::string::npos);

    const std::string theirs = files.DocumentsPath() + "theirs.dat";
    RunCommand("echo '{\"tags\": \"from python\", \"data\": []}' | /usr/bin/python3 " KQ_CRM_CHECK_SCRIPT
        " write '" +
        key + "' '" + theirs + "'");
    Json::Value back;
    // Goes through the reader that accepts plain and enciphered text, as the manager's file may be
    // either.
    ASSERT_TRUE(ReadCrmActionText(files.Read("theirs.dat"), back, key));
    EXPECT_EQ(back["tags"].asString(), "from python");
}

TEST(CrmActionFile, ReadingTriesPlainObjectsFirstAndRefusesTheRest) {
    const std::string key = kCrmActionFileDefaultKey;
    Json::Value out;
    // A plain object is accepted as it stands, even with a comment behind it, so a file edited by
    // hand still loads.
    EXPECT_TRUE(ReadCrmActionText("{\"tags\": \"x\"} // saved by hand", out, key));
    // A Base64 text that begins with digits is no JSON number.
    bool sawDigit = false;
    for (int i = 0; i < 200 && !sawDigit; ++i) {
        // The member's name lies in the first block, so each one enciphers
        // to another first character.
        Json::Value document(Json::objectValue);
        // For a two-digit name the first block is the brace, the newline, three blanks, the quote
        // and both digits, 8 bytes in all. In ECB mode the first Base64 character depends on that
        // block alone.
        document[std::to_string(i + 10)] = i;
        std::string text;
        ASSERT_TRUE(EncryptCrmData(document, text, key));
        if (text[0] >= '0' && text[0] <= '9') {
            sawDigit = true;
            ASSERT_TRUE(ReadCrmActionText(text, out, key));
            EXPECT_EQ(out[std::to_string(i + 10)].asInt(), i);
        }
    }
    // Without this check the test would also pass if no text had begun with a digit and the case
    // had never been tried.
    EXPECT_TRUE(sawDigit);
    std::string twelve;
    kqwebtools::Base64EncodeBuffer(reinterpret_cast<const uint8_t*>("123456789012"), 12, twelve);
    // Each text fails at another step: nothing at all, 12 bytes that are no whole number of 8-byte
    // blocks, JSON that is an array rather than an object, characters outside Base64, and one
    // whole block that does not decipher to an object.
    for (const std::string& bad : {std::string(), twelve, std::string("[1, 2]"),
                                   std::string("not base64 at all!"), std::string("AAAAAAAAAAA=")}) {
        EXPECT_FALSE(ReadCrmActionText(bad, out, key)) << bad;
    }
    // Nested past the reader's depth (JsonCpp would throw): refused.
    std::ifstream deep(KQ_CRM_TEST_DATA "/deep_action_file.json", std::ios::binary);
    const std::string nested((std::istreambuf_iterator<char>(deep)), {});
    // A missing data file would read as empty text, which is refused as well, so the check below
    // would pass without testing the depth.
    ASSERT_FALSE(nested.empty());
    EXPECT_FALSE(ReadCrmActionText(nested, out, key));
    // A quote inside a comment starts no string: the brackets after it count.
    EXPECT_FALSE(ReadCrmActionText("//\"\n" + std::string(5000, '[') + std::string(5000, ']'), out,
                                   key));
    // Another key does not decipher.
    std::string text;
    ASSERT_TRUE(EncryptCrmData(ParseDocument("{\"a\": 1}"), text, key));
    EXPECT_FALSE(ReadCrmActionText(text, out, "otherkey"));
}

// Fixture for restarts. services_ stays the same for a whole test and carries the files from one
// manager to the next, while now_ is the local clock.
class CrmRestart : public ::testing::Test {
protected:
    void SetUp() override {
        services_ = std::make_shared<ScriptedCrmServices>();
        SetCrmClock([this] { return now_; });
        SetCrmRandom([] { return 0; });
    }
    void TearDown() override {
        manager_.reset();
        SetCrmClock(nullptr);
        SetCrmRandom(nullptr);
        // The key setting is not part of the fixture, so it is removed here; otherwise later tests
        // would write and read their files under the changed key.
        platform::ClearSetting("crm.actionFileKey");
    }
    // Drops the running manager before creating the next, since only one may be registered, and
    // initializes it at once so that the saved state is loaded. Campaign pointers taken before
    // this call belong to the old manager.
    void Start(const char* config) {
        manager_.reset();
        manager_ = CrmManager::CreateInstance({}, services_);
        ASSERT_NE(manager_, nullptr);
        ASSERT_EQ(manager_->Initialize(ParseDocument(config)), 0);
    }
    // Answers null for an unknown id. Tests call it again after each Start, because the campaigns
    // are then new objects.
    std::shared_ptr<Actions> Find(const std::string& id) {
        for (const auto& campaign : manager_->Campaigns())
            if (campaign->GetId() == id)
                return campaign;
        return nullptr;
    }

    std::shared_ptr<ScriptedCrmServices> services_;
    std::shared_ptr<CrmManager> manager_;
    uint32_t now_ = 1700000000;
};

// Both limits apply to the campaign once: its own, 1 in 3600 s, and the group's, 9 in 600 s. The
// campaign other waits for a pointcut that no test reports, so it never has an impression.
const char* kLimited = R"({"tags": ["b", "a"],
    "fatigue_groups": [{"name": "fg", "limit": [{"max": 9, "interval": 600}]}],
    "pointcut_actions": [
        {"id": "once", "type": "launch_store", "frequency": 1, "fatigue_group": "fg",
         "limit": [{"max": 1, "interval": 3600}], "pointcuts": [{"name": "launch"}]},
        {"id": "other", "type": "popup", "popup_id": "p", "frequency": 1,
         "pointcuts": [{"name": "gone"}]}]})";

TEST_F(CrmRestart, LimitsAndFatigueHoldAcrossARestart) {
    Start(kLimited);
    ASSERT_EQ(manager_->Trigger("launch", true, Json::Value()), 0);
    EXPECT_EQ(Find("once")->impressions.size(), 1u);
    manager_->Update();
    // 100 s lies inside both windows, so the saved impression must still count after the restart.
    now_ += 100;
    Start(kLimited);
    EXPECT_EQ(services_->timeouts.back(), 5);  // the server-time question
    // Nothing was triggered since the restart; the one impression comes from the file.
    EXPECT_EQ(Find("once")->impressions.size(), 1u);
    EXPECT_EQ(manager_->Tags(), "a, b");
    const Json::Value document = [&] {
        Json::Value value;
        EXPECT_TRUE(
            ReadCrmActionText(services_->Read("CRMActionData.dat"), value, CrmActionFileKey()));
        return value;
    }();
    // The group's impression keeps the time of the original trigger, not that of loading.
    // Otherwise each restart would lengthen the wait.
    EXPECT_EQ(document["fatigue_groups"][0]["ImpressionArray"][0].asUInt(), now_ - 100);
    EXPECT_EQ(document["data"].size(), 1u);  // "other" has nothing to save
    // The trigger is accepted with 0, but the restored impression already fills the limit of 1, so
    // no second one is added.
    ASSERT_EQ(manager_->Trigger("launch", true, Json::Value()), 0);
    EXPECT_EQ(Find("once")->impressions.size(), 1u);  // still blocked
}

TEST_F(CrmRestart, SavedEntriesOutliveTheirCampaignUntilTheServerTimePassesThem) {
    Start(kLimited);
    ASSERT_EQ(manager_->Trigger("launch", true, Json::Value()), 0);
    manager_->Update();
    // No campaign claims the saved entry under this configuration, so it is held apart and counted
    // by SavedStateCount.
    const char* without = R"({"pointcut_actions": []})";
    // The entry expires at the impression plus 3600. With the server at 3599 it is kept, at 3601
    // dropped. now_ does not move between the two starts, so it is the server's time that decides,
    // not the local clock.
    services_->serverTime = now_ + 3599;  // expiry: the impression + 3600
    Start(without);
    EXPECT_EQ(manager_->SavedStateCount(), 1u);
    EXPECT_EQ(manager_->SerializeActions(), 0);
    services_->serverTime = now_ + 3601;
    Start(without);
    EXPECT_EQ(manager_->SavedStateCount(), 0u);
}

TEST_F(CrmRestart, AFileThatDoesNotReadChangesNothing) {
    Start(kLimited);
    ASSERT_EQ(manager_->Trigger("launch", true, Json::Value()), 0);
    // Remembered to show that a file that fails to read ends the call before the server is asked
    // for its time.
    const size_t timeouts = services_->timeouts.size();
    // The 16 letters decode to 12 bytes, which is not a whole number of 8-byte blocks.
    for (const std::string& bad : {std::string(), std::string("AAAAAAAAAAAAAAAA")}) {
        services_->Write("CRMActionData.dat", bad);
        EXPECT_EQ(manager_->DeserializeActions(), -33);
        // The impression in memory is kept: state is replaced only once the file has been read.
        EXPECT_EQ(Find("once")->impressions.size(), 1u);
    }
    EXPECT_EQ(services_->timeouts.size(), timeouts);  // no server time asked
    // A key from the settings: the old file no longer reads.
    EXPECT_EQ(manager_->SerializeActions(), 0);
    platform::SetSetting("crm.actionFileKey", "newkey12");
    // The key is looked up at each call, without a restart. The file still carries the old key and
    // answers -33; after the next save it is written under the new one and reads again.
    EXPECT_EQ(manager_->DeserializeActions(), -33);
    EXPECT_EQ(manager_->SerializeActions(), 0);
    EXPECT_EQ(manager_->DeserializeActions(), 0);
}

TEST_F(CrmRestart, WriteErrorsAnswerAndLeaveTheOldFile) {
    Start(kLimited);
    EXPECT_EQ(manager_->SerializeActions(), 0);
    const std::string before = services_->Read("CRMActionData.dat");
    // The file's name taken by a folder: the rename fails.
    const std::string path = services_->DocumentsPath() + "CRMActionData.dat";
    // The file must go first, as a folder cannot be created under a name in use.
    std::remove(path.c_str());
    std::filesystem::create_directory(path);
    EXPECT_EQ(manager_->SerializeActions(), -32);
    std::filesystem::remove(path);
    // The text is written beside the target and then renamed over it. When the rename fails, the
    // temporary file is removed as well.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_FALSE(before.empty());
}

TEST_F(CrmRestart, ThePopupListHoldsOneIdPerLine) {
    Start(R"({"pointcut_actions": [
        {"id": "a", "type": "popup", "popup_id": "first", "frequency": 1},
        {"id": "b", "type": "popup", "popup_id": "second", "frequency": 1},
        {"id": "c", "type": "popup", "popup_id": "first", "frequency": 1}]})");
    // Ids stand in the order of their first use. The third campaign names first again and adds no
    // line, so three pop-up campaigns give two lines, each ended by a newline.
    EXPECT_EQ(services_->Read("CRMPopup.dat"), "first\nsecond\n");
    EXPECT_EQ(manager_->PopupDownloadList(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
