// The player's profile against a recording storage server: creation of a
// missing record, the template filter of every write, the age and birth-date
// arithmetic, the two enciphered files and their decoding errors.
#include "Nimbra/UserProfile.h"

#include <gtest/gtest.h>
#include <kqwebtools/codec.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Nimbra/Nimbra.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "support/temp_sandbox.h"

namespace {

// 2026-03-15 12:00:00 UTC.
constexpr int64_t kServerNow = 1773576000;

// Keeps one record as the storage service would and writes one line per call.
class RecordingProfileServer : public UserProfileServer {
public:
    // These fields steer the next answers: ready is what ClientReady reports, hasRecord chooses
    // between the record and 404, and answerEmpty, looked at first, gives status 0 with no item.
    bool ready = true;
    bool hasRecord = false;
    bool answerEmpty = false;
    Json::Value record;
    std::vector<std::string> calls;

    bool ClientReady() override { return ready; }
    int32_t GetProfile(int32_t accountType, std::vector<Json::Value>* items) override {
        calls.push_back("get " + std::to_string(accountType));
        if (answerEmpty)
            return 0;
        if (!hasRecord)
            return 404;
        items->push_back(record);
        return 0;
    }
    // The selector is looked at before the operation. Over {"a":1,"b":2}, selector "b" with value
    // 3 gives {"a":1,"b":3}, "merge" with {"b":3} gives the same, and {"b":3} with neither
    // replaces the whole record. Brackets in the call's line let an empty selector or operation
    // show as [].
    int32_t SetProfile(int32_t accountType, const Json::Value& value, int32_t visibility,
                       const std::string& selector, const std::string& operation) override {
        calls.push_back("set " + std::to_string(accountType) + " " + Compact(value) + " " +
                        std::to_string(visibility) + " [" + selector + "] [" + operation + "]");
        // The first write starts from an empty object, so that a selector or merge write doesn't
        // add to what an earlier record held.
        if (!hasRecord)
            record = Json::Value(Json::objectValue);
        hasRecord = true;
        if (!selector.empty()) {
            record[selector] = value;
        } else if (operation == "merge") {
            for (const std::string& key : value.getMemberNames())
                record[key] = value[key];
        } else {
            record = value;
        }
        return 0;
    }
    int32_t DeleteProfile(int32_t accountType) override {
        calls.push_back("delete " + std::to_string(accountType));
        hasRecord = false;
        record = Json::Value();
        return 0;
    }
    // A fixed clock: the birth dates and ages expected below are worked out from this moment and
    // don't depend on the day the tests run.
    int32_t GetServerTime(int64_t* seconds) override {
        *seconds = kServerNow;
        return 0;
    }
    // FastWriter ends its text with a line end, which would break the one line per call. It writes
    // members in key order, so the expected lines don't depend on the order in which members were
    // added.
    static std::string Compact(const Json::Value& value) {
        Json::FastWriter writer;
        std::string text = writer.write(value);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
};

// UserProfile is a singleton: without its destruction after each test, its record and initialised
// state would pass to the next one.
class UserProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("user-profile");
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        // Comes after SetSandboxRoot, so that the documents folder is made for this test's root.
        std::filesystem::create_directories(platform::DocumentsPath());
        server_ = std::make_shared<RecordingProfileServer>();
        UserProfile::SetServerForTesting(server_);
    }
    void TearDown() override {
        // The instance goes first, while its server is still set.
        UserProfile::DestroyInstance();
        UserProfile::SetServerForTesting(nullptr);
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    // Brings the profile up under account type 13, the number seen in the later call lines, and
    // clears the calls of the creation, so that a test's own first call is calls[0]. EXPECT is
    // used because ASSERT returns without a value and doesn't compile in a function that returns a
    // reference.
    UserProfile& Initialized() {
        UserProfile* profile = UserProfile::GetInstance();
        EXPECT_EQ(profile->Initialize(13), 0);
        server_->calls.clear();
        return *profile;
    }
    // A file that can't be opened reads as an empty text, the same as an empty file.
    static std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static Json::Value FileValue(const std::string& path) {
        Json::Value value;
        EXPECT_EQ(UserProfile::DecodeProfile(FileText(path), &value), 0) << path;
        return value;
    }

    std::string root_;
    std::shared_ptr<RecordingProfileServer> server_;
};

TEST_F(UserProfileTest, InitializeCreatesTheMissingRecordAndFetchesItAgain) {
    UserProfile* profile = UserProfile::GetInstance();
    Json::Value value;
    EXPECT_EQ(profile->GetValue("total_playtime", &value), UserProfile::kNotInitialized);
    EXPECT_EQ(profile->SetAge(30, false, {}, nullptr), UserProfile::kNotInitialized);

    // A client that isn't ready gives -21 without a call to the server. The failure doesn't stick:
    // the same instance initialises once ready is true.
    server_->ready = false;
    EXPECT_EQ(profile->Initialize(13), -21);
    server_->ready = true;
    EXPECT_TRUE(server_->calls.empty());

    ASSERT_EQ(profile->Initialize(13), 0);
    EXPECT_TRUE(profile->IsInitialized());
    // The first get finds no record (404), the set creates one with visibility 4, and the second
    // get reads back what the service holds. Calls after these three are left open.
    ASSERT_GE(server_->calls.size(), 3u);
    EXPECT_EQ(server_->calls[0], "get 13");
    EXPECT_EQ(server_->calls[1], "set 13 {\"total_playtime\":0} 4 [] []");
    EXPECT_EQ(server_->calls[2], "get 13");
    ASSERT_EQ(profile->GetValue("total_playtime", &value), 0);
    EXPECT_EQ(value.asInt(), 0);
    // A field can be known to the template, as "level" is, and still be missing from the record: a
    // read then gives kKeyAbsent and no default.
    EXPECT_EQ(profile->GetValue("level", &value), UserProfile::kKeyAbsent);
}

TEST_F(UserProfileTest, WithoutAClientTheProfileRefuses) {
    UserProfile::SetServerForTesting(nullptr);
    UserProfile* profile = UserProfile::GetInstance();
    // No client at all: the profile refuses as the client's callers do.
    EXPECT_EQ(profile->Initialize(20), -21);
    // The refusal leaves the instance uninitialised, so the read below gives kNotInitialized and
    // not the -21 of the attempt.
    EXPECT_FALSE(profile->IsInitialized());
    Json::Value value;
    EXPECT_EQ(profile->GetProfile(&value), UserProfile::kNotInitialized);
}

TEST_F(UserProfileTest, SetAgeWritesTheBirthDateAndTheAgeFile) {
    UserProfile& profile = Initialized();
    struct Case {
        uint32_t age;
        int32_t status;
        const char* birthdate;  // nullptr: nothing written
        uint32_t stored;
    };
    // A year counts as 365.25 days and one more day is taken off. For 30, 10957.5 days before
    // 2026-03-15 12:00 is 1996-03-15 00:00, less a day 1996-03-14 00:00. For 100, 36525 days keep
    // the noon: 1926-03-14 12:00. An age of 12 becomes 0 years, which leaves the single day.
    const Case cases[] = {
        {12, 0, "2026-03-14 12:00:00Z", 0},  // under 13 counts as 0, a day before now
        {30, 0, "1996-03-14 00:00:00Z", 30},
        {100, 0, "1926-03-14 12:00:00Z", 100},  // before 1970: a negative count
        {101, UserProfile::kAgeTooHigh, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        // Removed for each case, so that a file found afterwards is this case's own and the
        // refused age is seen to write none.
        std::filesystem::remove(UserProfile::AgeFilePath());
        server_->calls.clear();
        EXPECT_EQ(profile.SetAge(c.age, false, {}, nullptr), c.status);
        if (c.birthdate == nullptr) {
            EXPECT_TRUE(server_->calls.empty());
            EXPECT_FALSE(std::filesystem::exists(UserProfile::AgeFilePath()));
            continue;
        }
        ASSERT_FALSE(server_->calls.empty());
        EXPECT_EQ(server_->calls[0],
                  std::string("set 13 \"") + c.birthdate + "\" 4 [birthdate] []");
        EXPECT_EQ(FileValue(UserProfile::AgeFilePath())["age"].asUInt(), c.stored);
        // Nothing but the encoded text: no line end.
        const std::string text = FileText(UserProfile::AgeFilePath());
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

TEST_F(UserProfileTest, AgeFromBirthdateCountsWholeYears) {
    UserProfile& profile = Initialized();
    // With the clock at 2026-03-15, a birthday in 2000 gives 26 once month and day are reached.
    // 03-16 and 04-01 aren't reached yet and give 25; 04-01 has the smaller day but the later
    // month, so days alone don't decide.
    const struct {
        const char* birthdate;
        int32_t status;
        int32_t age;
    } cases[] = {
        {"2000-03-15 00:00:00Z", 0, 26},  // the birthday
        {"2000-03-16 00:00:00Z", 0, 25},  // the day before it
        {"2000-04-01 00:00:00Z", 0, 25},
        {"2026-03-15 00:00:00Z", 0, 0},
        {"2027-01-01 00:00:00Z", UserProfile::kNoAge, -1},  // in the future
        {"", UserProfile::kNoAge, -1},
        {"unspecified", UserProfile::kNoAge, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.birthdate);
        // Set back for each case, so that a refused date can't pass with the age of the row
        // before.
        int32_t age = -1;
        EXPECT_EQ(profile.AgeFromBirthdate(c.birthdate, &age), c.status);
        EXPECT_EQ(age, c.age);
    }
}

TEST_F(UserProfileTest, FieldWritesAndMergesPassOnlyWhatTheTemplateKnows) {
    UserProfile& profile = Initialized();
    // A field write sends one value under its own selector. "level" takes a number and not a text,
    // an unknown name is refused, a name that begins with an underscore passes without being in
    // the template, and an object without members has a status of its own.
    const struct {
        const char* field;
        int32_t status;
        const char* call;  // nullptr: no server call
    } cases[] = {
        {"{\"level\": 5}", 0, "set 13 5 4 [level] []"},
        {"{\"level\": \"high\"}", UserProfile::kRefused, nullptr},
        {"{\"unknown\": 1}", UserProfile::kRefused, nullptr},
        {"{\"_secret\": [1, 2]}", 0, "set 13 [1,2] 4 [_secret] []"},
        {"{}", UserProfile::kNoKeys, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Json::Value field;
        ASSERT_TRUE(Json::Reader().parse(c.field, field));
        server_->calls.clear();
        EXPECT_EQ(profile.SetProfileField(field, 4, false, {}, nullptr), c.status);
        if (c.call == nullptr) {
            EXPECT_TRUE(server_->calls.empty());
        } else {
            ASSERT_FALSE(server_->calls.empty());
            EXPECT_EQ(server_->calls[0], c.call);
        }
    }
    // The 5 comes from the first row: the refused "high" after it hasn't touched the profile's
    // value.
    Json::Value level;
    ASSERT_EQ(profile.GetValue("level", &level), 0);
    EXPECT_EQ(level.asInt(), 5);

    // A merge drops what a field write would refuse: "bogus" disappears and the rest goes out in
    // one call with status 0. The caller's visibility 2 is passed on.
    Json::Value merge;
    ASSERT_TRUE(Json::Reader().parse("{\"xp\": 7, \"bogus\": 1, \"_note\": \"x\"}", merge));
    server_->calls.clear();
    ASSERT_EQ(profile.MergeProfile(merge, 2, "", false, {}, nullptr), 0);
    ASSERT_FALSE(server_->calls.empty());
    EXPECT_EQ(server_->calls[0], "set 13 {\"_note\":\"x\",\"xp\":7} 2 [] [merge]");
}

TEST_F(UserProfileTest, GenderCodesAndDeletion) {
    UserProfile& profile = Initialized();
    // Code 0 is accepted with status 0 but sends nothing, while 3 is sent and stored as the text
    // "female".
    const int32_t none = 0;
    EXPECT_EQ(profile.SetGender(&none, false, {}, nullptr), 0);
    EXPECT_TRUE(server_->calls.empty());
    const int32_t female = 3;
    ASSERT_EQ(profile.SetGender(&female, false, {}, nullptr), 0);
    ASSERT_FALSE(server_->calls.empty());
    EXPECT_EQ(server_->calls[0], "set 13 \"female\" 4 [gender] []");
    EXPECT_EQ(FileValue(UserProfile::GenderFilePath())["gender"].asString(), "female");

    ASSERT_EQ(profile.SetAge(40, false, {}, nullptr), 0);
    server_->calls.clear();
    ASSERT_EQ(profile.DeleteProfile(false, {}, nullptr), 0);
    EXPECT_EQ(FileText(UserProfile::AgeFilePath()), "");
    EXPECT_EQ(FileText(UserProfile::GenderFilePath()), "");
    // After the delete a record is created again as at initialisation. The call between the two,
    // calls[1], isn't compared.
    ASSERT_GE(server_->calls.size(), 3u);
    EXPECT_EQ(server_->calls[0], "delete 13");
    EXPECT_EQ(server_->calls[2], "set 13 {\"total_playtime\":0} 4 [] []");
}

TEST_F(UserProfileTest, ResetKeepsThePublicPartAndRefusesAnUndecodableRecord) {
    UserProfile& profile = Initialized();
    Json::Value field;
    field["_private"] = 1;
    ASSERT_EQ(profile.SetProfileField(field, 4, false, {}, nullptr), 0);
    server_->calls.clear();
    ASSERT_EQ(profile.ResetProfile(false, {}, nullptr), 0);
    ASSERT_GE(server_->calls.size(), 2u);
    EXPECT_EQ(server_->calls[0], "delete 13");
    EXPECT_EQ(server_->calls[1], "set 13 {\"total_playtime\":0} 4 [] []");

    // An empty answer leaves no record to decode: the reset must not replace
    // the player's record with an error number.
    server_->answerEmpty = true;
    // This failed refresh is what takes the decodable record away; the reset below depends on it.
    EXPECT_EQ(profile.RefreshProfile(false, {}, nullptr), UserProfile::kEmptyAnswer);
    server_->calls.clear();
    EXPECT_EQ(profile.ResetProfile(false, {}, nullptr), -6);
    // Not even the delete is sent: the record has to decode before anything is removed at the
    // service.
    EXPECT_TRUE(server_->calls.empty());
}

TEST_F(UserProfileTest, AgeFilesThatDoNotDecode) {
    int32_t age = -1;
    // A missing file has its own status; the empty file in the table below exists and fails in
    // decoding, with -6.
    EXPECT_EQ(UserProfile::ReadLocalAge(&age), UserProfile::kCannotOpenAge);

    // The temporary stream closes at the end of the statement, so the text is written out before
    // ReadLocalAge opens the file.
    auto write = [](const std::string& text) {
        std::ofstream(UserProfile::AgeFilePath(), std::ios::binary) << text;
    };
    auto encodedBytes = [](const std::string& bytes) {
        std::string text;
        kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 text);
        return text;
    };
    // Built with EncodeProfile, so that the file deciphers and parses like a proper one and the
    // age of 150 alone gets it refused.
    Json::Value old(Json::objectValue);
    old["age"] = 150;
    std::string tooOld;
    ASSERT_EQ(UserProfile::EncodeProfile(old, &tooOld), 0);
    const struct {
        std::string text;
        int32_t status;
    } cases[] = {
        {"", -6},
        {encodedBytes("12345"), -6},              // not a multiple of 4
        {encodedBytes("12345678abcdefgh"), -24},  // deciphers to no JSON
        {tooOld, UserProfile::kNoLocalAge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        EXPECT_EQ(UserProfile::ReadLocalAge(&age), c.status);
    }
    ASSERT_EQ(UserProfile::WriteLocalAge(42), 0);
    ASSERT_EQ(UserProfile::ReadLocalAge(&age), 0);
    EXPECT_EQ(age, 42);
}

TEST_F(UserProfileTest, FilesWrittenUnderOneKeyNeedThatKey) {
    ASSERT_EQ(UserProfile::WriteLocalAge(20), 0);
    // The key is looked up again for later calls, so the change takes effect on the next read.
    // What a wrong key deciphers to isn't fixed, so a failure is expected and not one certain
    // status.
    platform::SetSetting("online.profileKey", "00000000-1111-2222-3333-444444444444");
    int32_t age = -1;
    EXPECT_NE(UserProfile::ReadLocalAge(&age), 0);
    platform::ResetSettings();
    EXPECT_EQ(UserProfile::ReadLocalAge(&age), 0);
    EXPECT_EQ(age, 20);
}

TEST_F(UserProfileTest, QueuedCallsRunOnTheStorageWorkerAndDestructionCancelsTheRest) {
    std::shared_ptr<Nimbra> client = Nimbra::CreateInstance("1234:game:1.0");
    ASSERT_TRUE(client);
    Nimbra::SetPassSleepForTesting(1);
    // Queued profile calls run on this client's thread; if it weren't started, the waits below
    // would time out.
    client->StartThread();
    UserProfile& profile = Initialized();

    struct Seen {
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<std::pair<int32_t, int32_t>> calls;  // type, status
    };
    // The callback holds its own reference, so a completion that comes after a failed ASSERT has
    // ended the test still finds the mutex and the list.
    auto seen = std::make_shared<Seen>();
    auto callback = [seen](int32_t type, const std::string&, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->calls.emplace_back(type, status);
        seen->signal.notify_all();
    };
    Json::Value field;
    field["level"] = 7;
    // Queued field writes are public whatever the caller asks.
    ASSERT_EQ(profile.SetProfileField(field, 0, true, callback, nullptr), 0);
    {
        // The predicate is checked under the lock before waiting, so a completion that came
        // earlier isn't missed.
        std::unique_lock<std::mutex> lock(seen->mutex);
        ASSERT_TRUE(seen->signal.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return seen->calls.size() == 1; }));
    }
    EXPECT_EQ(seen->calls[0], std::make_pair(1025, 0));
    Json::Value level;
    ASSERT_EQ(profile.GetValue("level", &level), 0);
    EXPECT_EQ(level.asInt(), 7);
    // The caller asked for visibility 0 and the line must show 4. The whole list is searched,
    // since the write needn't be its last call.
    bool written = false;
    for (const std::string& call : server_->calls)
        written = written || call == "set 13 7 4 [level] []";
    EXPECT_TRUE(written);

    // The destruction waits for what runs and cancels what waits, without
    // holding the lock a queued call needs to reach the profile.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(profile.RefreshProfile(true, callback, nullptr), 0);
    UserProfile::DestroyInstance();
    {
        std::unique_lock<std::mutex> lock(seen->mutex);
        ASSERT_TRUE(seen->signal.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return seen->calls.size() == 6; }));
        // Five refreshes were queued and each is reported once, as run (0) or cancelled (606);
        // with the field write that makes 6. How many had run by then depends on timing, so both
        // statuses pass.
        for (size_t i = 1; i < seen->calls.size(); ++i) {
            EXPECT_EQ(seen->calls[i].first, 1028);
            EXPECT_TRUE(seen->calls[i].second == 0 || seen->calls[i].second == 606)
                << seen->calls[i].second;
        }
    }
    // GetInstance makes a new instance after the destruction, with nothing of the old state;
    // TearDown destroys this one.
    EXPECT_FALSE(UserProfile::GetInstance()->IsInitialized());
    Nimbra::Shutdown();
    client.reset();
    Nimbra::ResetPassSleep();
}

}  // namespace
