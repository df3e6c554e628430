#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "kqtools/lang_writer.h"
#include "note_section.h"
#include "online_doubles.h"
#include "platform/bundle.h"
#include "save_game.h"
#include "section_packing.h"
#include "server_online_manager.h"
#include "text_manager.h"
#include "vertix/io/file_system.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kCloudDevice[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

Json::Value parse(const char* text) {
    Json::Value value;
    EXPECT_TRUE(ParseSaveJson(text, value, false)) << text;
    return value;
}

// A started save manager with note sections, a logged-in scripted online
// session, hooks that allow uploads and a clock the test moves.
class CloudCopyTest : public ::testing::Test {
public:
    void SetUp() override {
        SetSaveDeviceIdentity(kCloudDevice);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mFolder = fs::temp_directory_path() / (std::string("cloud_") + info->name());
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        mOnline = std::make_unique<CScriptedOnlineManager>();
        mOnline->LogIn();
        mManager = start();
    }
    void TearDown() override {
        mManager.reset();
        mOnline.reset();
        fs::remove_all(mFolder);
        ClearSaveDeviceIdentity();
    }

    std::unique_ptr<CSaveManager> start() {
        auto manager = std::make_unique<CSaveManager>(mFolder.string());
        manager->SetClock([] { return int64_t{1700000000}; });
        manager->SetMillisecondClock([this] { return mNowMs; });
        manager->SetDecisionTaken(true);
        SaveCloudHooks hooks;
        hooks.stateAllowsUpload = [this] { return mStateAllows; };
        hooks.networkReachable = [this] { return mReachable; };
        hooks.savingBar = [this](bool shown) { mSavingBar.push_back(shown); };
        hooks.restartGame = [this] { ++mRestarts; };
        hooks.experienceLimit = [this] { return mExperienceLimit; };
        manager->SetCloudHooks(std::move(hooks));
        InstallNoteSections(*manager);
        manager->ReloadOwnFiles();
        manager->Update(0);
        manager->Update(0);
        manager->Update(16);
        EXPECT_TRUE(manager->AllLoaded());
        return manager;
    }
    // One running tick `ms` later.
    void tick(int64_t ms) {
        mNowMs += ms;
        mManager->Update(static_cast<int32_t>(ms));
    }
    // Cuts the cooldown and ticks once: the upload the test wants.
    void uploadNow() {
        mManager->ResetUploadCooldown(false);
        tick(16);
    }
    std::string keyFile() const {
        std::string text;
        ReadSaveFile(mManager->FilePath(SAVE_JSON), text);
        return text;
    }
    // The key-value document as its file holds it (packed in "b").
    Json::Value storedDocument() const {
        Json::Value file;
        if (!ParseSaveJson(keyFile(), file, false) || !file.isObject() || !file["b"].isString()) {
            return Json::Value();
        }
        std::vector<uint8_t> bytes;
        if (UnpackSectionBytes(file["b"].asString(), true, bytes) != 0) {
            return Json::Value();
        }
        MemStream stream(std::move(bytes));
        Json::Value document;
        ParseSaveJson(stream.ReadLengthString(), document, false);
        return document;
    }

    fs::path mFolder;
    std::unique_ptr<CScriptedOnlineManager> mOnline;
    std::unique_ptr<CSaveManager> mManager;
    int64_t mNowMs = 1000;
    bool mStateAllows = true;
    bool mReachable = true;
    int32_t mExperienceLimit = 0;
    std::vector<bool> mSavingBar;
    int mRestarts = 0;
};

TEST_F(CloudCopyTest, EachConditionBlocksTheAutomaticUploadAlone) {
    struct Case {
        const char* what;
        void (*block)(CloudCopyTest&);
    };
    const Case cases[] = {
        {"nothing blocks", [](CloudCopyTest&) {}},
        {"cooldown running", [](CloudCopyTest& t) { t.mManager->ResetUploadCooldown(true); }},
        {"pending server copy",
         [](CloudCopyTest& t) { t.mManager->SetPendingServerDocument(parse(R"({"xp":1})")); }},
        {"upload hold", [](CloudCopyTest& t) { t.mManager->JsonSection().UploadHold = true; }},
        {"state of type 0 or none", [](CloudCopyTest& t) { t.mStateAllows = false; }},
        {"network unreachable", [](CloudCopyTest& t) { t.mReachable = false; }},
        {"no online session", [](CloudCopyTest&) { COnlineManager::SetInstance(nullptr); }},
        {"session not ready", [](CloudCopyTest& t) { t.mOnline->SetReadyFlag(false); }},
        {"not logged in", [](CloudCopyTest& t) { t.mOnline->SetLogin(3); }},
        {"second service not ready", [](CloudCopyTest& t) { t.mOnline->SetSecondService(1); }},
        {"server-copy question asked",
         [](CloudCopyTest& t) { t.mOnline->SetQuestion(true, false); }},
        {"server-copy check running",
         [](CloudCopyTest& t) { t.mOnline->SetQuestion(false, true); }},
    };
    for (const Case& c : cases) {
        mOnline = std::make_unique<CScriptedOnlineManager>();
        mOnline->LogIn();
        mStateAllows = true;
        mReachable = true;
        mManager.reset();
        mManager = start();
        const bool cuts = std::string(c.what) != "cooldown running";
        if (cuts) {
            mManager->ResetUploadCooldown(false);
        }
        c.block(*this);
        // The pending copy is applied on this tick, so it is looked at first.
        tick(16);
        const bool expectUpload = std::string(c.what) == "nothing blocks";
        EXPECT_EQ(mOnline->profileUploadCount, expectUpload ? 1 : 0) << c.what;
        EXPECT_EQ(mManager->UploadInFlight(), expectUpload) << c.what;
    }
}

TEST_F(CloudCopyTest, AnUnreachableNetworkHoldsTheUploadUntilTheFirstReachableTick) {
    // The first running tick counted the time since the clock's start.
    EXPECT_EQ(mManager->UploadCooldownMs(), CSaveManager::kUploadCooldownMs - 1000);
    mReachable = false;
    for (int i = 0; i < 100; ++i) {
        tick(10000);
    }
    EXPECT_EQ(mManager->UploadCooldownMs(), 0);
    EXPECT_EQ(mOnline->profileUploadCount, 0);
    mReachable = true;
    tick(16);
    ASSERT_EQ(mOnline->profileUploadCount, 1);
    EXPECT_EQ(mSavingBar, std::vector<bool>{true});
    EXPECT_EQ(mOnline->profileUploads.front().document, mManager->JsonSection().ToJson());
}

// The program's offline session (the server manager of a run without a
// server): everything else allows the upload, but the session never logs
// in, so nothing is ever handed to it.
TEST_F(CloudCopyTest, TheOfflineSessionNeverGetsAnUpload) {
    mOnline.reset();
    CServerOnlineManager offline(nullptr, CServerOnlineManager::BackEnds{});
    offline.StartThread();
    mManager->ResetUploadCooldown(false);
    for (int i = 0; i < 50; ++i) {
        offline.Update(16);
        tick(60000);
    }
    EXPECT_FALSE(mManager->UploadInFlight());
    EXPECT_EQ(mManager->UploadCooldownMs(), 0);
    EXPECT_TRUE(mSavingBar.empty());
}

// The save's cloud check is the session's: never done without a session,
// nor for the offline one, whose login never finishes.
TEST_F(CloudCopyTest, TheCloudCheckIsDoneOnlyOnceTheSessionSaysSo) {
    EXPECT_FALSE(mManager->CloudCheckDone());
    mOnline->SetCloudCheck(true);
    EXPECT_TRUE(mManager->CloudCheckDone());
    mOnline.reset();
    EXPECT_FALSE(mManager->CloudCheckDone());
    CServerOnlineManager offline(nullptr, CServerOnlineManager::BackEnds{});
    offline.StartThread();
    offline.Update(16);
    EXPECT_FALSE(mManager->CloudCheckDone());
}

TEST_F(CloudCopyTest, FailuresRetryEveryTwentySecondsAndSuccessWaitsTheCooldown) {
    uploadNow();
    ASSERT_EQ(mOnline->profileUploadCount, 1);
    ASSERT_TRUE(mOnline->CompleteProfileUpload(-3, Json::Value()));
    EXPECT_EQ(mSavingBar, (std::vector<bool>{true, false}));
    EXPECT_EQ(mManager->UploadRetryMs(), CSaveManager::kUploadRetryMs);
    EXPECT_TRUE(mManager->UploadInFlight());
    tick(19999);
    EXPECT_EQ(mOnline->profileUploadCount, 1);
    tick(1);
    // The retry ran out: in flight is cleared and the same tick uploads.
    ASSERT_EQ(mOnline->profileUploadCount, 2);
    ASSERT_TRUE(mOnline->CompleteProfileUpload(-10009, Json::Value()));
    tick(20000);
    ASSERT_EQ(mOnline->profileUploadCount, 3);
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":8})")));
    EXPECT_FALSE(mManager->UploadInFlight());
    EXPECT_EQ(mManager->UploadCooldownMs(), CSaveManager::kUploadCooldownMs);
    mManager->JsonSection().SetValue("xp", Json::Value(4));
    tick(359999);
    EXPECT_EQ(mOnline->profileUploadCount, 3);
    tick(1);
    EXPECT_EQ(mOnline->profileUploadCount, 4);
}

// Two devices of one account may be online at once: a timed upload goes
// only with a change over the server's copy as this session saw it, and
// only once the session has fetched that copy again; so does the player's
// choice of this device's game, which goes up even unchanged.
TEST_F(CloudCopyTest, ATimedUploadSendsOnlyChangesAndOnlyOnceTheServersCopyIsCheckedAgain) {
    mOnline->holdServerCopyChecks = true;
    CSaveJsonSection& json = mManager->JsonSection();
    mManager->NoteServerCopy(json.ToJson());
    uploadNow();
    EXPECT_EQ(mOnline->profileUploadCount, 0) << "unchanged since the fetch";
    EXPECT_EQ(mOnline->serverCopyChecksAsked, 0);
    EXPECT_EQ(mManager->UploadCooldownMs(), CSaveManager::kUploadCooldownMs);

    json.SetValue("xp", Json::Value(5));
    uploadNow();
    tick(16);
    EXPECT_EQ(mOnline->serverCopyChecksAsked, 1) << "asked once, then waited for";
    EXPECT_EQ(mOnline->profileUploadCount, 0);
    mOnline->FinishServerCopyCheck();
    tick(16);
    ASSERT_EQ(mOnline->profileUploadCount, 1);
    EXPECT_FALSE(mOnline->profileUploads.front().force);
    EXPECT_EQ(mOnline->profileUploads.front().document["xp"], Json::Value(5));
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":12})")));

    // Unchanged since that upload: the cooldown runs out and nothing goes.
    tick(CSaveManager::kUploadCooldownMs);
    tick(16);
    EXPECT_EQ(mOnline->profileUploadCount, 1);
    EXPECT_EQ(mOnline->serverCopyChecksAsked, 1);

    // The check found the server's copy to be this very document (another
    // device uploaded the same game): nothing goes either.
    json.SetValue("xp", Json::Value(6));
    uploadNow();
    ASSERT_EQ(mOnline->serverCopyChecksAsked, 2);
    mManager->NoteServerCopy(json.ToJson());
    mOnline->FinishServerCopyCheck();
    tick(16);
    EXPECT_EQ(mOnline->profileUploadCount, 1);

    // The player kept this device's game (unchanged since the check): it
    // goes up whole, once the copy it was chosen over is fetched again.
    const Json::Value shown(40);
    mManager->KeepLocalCopy(&shown);
    tick(16);
    ASSERT_EQ(mOnline->serverCopyChecksAsked, 3);
    EXPECT_EQ(mOnline->profileUploadCount, 1);
    EXPECT_EQ(mManager->CheckLocalChoice(&shown), CSaveManager::LocalChoice::kStands);
    mOnline->FinishServerCopyCheck();
    tick(16);
    ASSERT_EQ(mOnline->profileUploadCount, 2);
    EXPECT_TRUE(mOnline->profileUploads.front().force);
}

// "Send the whole document" (null members dropped from the server's copy,
// a reward's document) is not the player's choice of this device's game:
// such an upload waits for the fresh check and an unchanged game sends
// nothing; the player's choice stands only over the copy it was shown, and
// only for the account it was made for.
TEST_F(CloudCopyTest, OnlyThePlayersChoiceGoesUpUnchangedAndOnlyOverTheCopyItWasShown) {
    mOnline->holdServerCopyChecks = true;
    CSaveJsonSection& json = mManager->JsonSection();
    json.SetValue("_tz", Json::Value(40));
    mManager->NoteServerCopy(json.ToJson());
    json.ForceUpload = true;
    uploadNow();
    EXPECT_EQ(mOnline->serverCopyChecksAsked, 0);
    EXPECT_EQ(mOnline->profileUploadCount, 0) << "a whole document, unchanged, sends nothing";
    json.SetValue("xp", Json::Value(9));
    uploadNow();
    EXPECT_EQ(mOnline->serverCopyChecksAsked, 1);
    EXPECT_EQ(mOnline->profileUploadCount, 0) << "a whole document waits for the check";
    mOnline->FinishServerCopyCheck();
    tick(16);
    ASSERT_EQ(mOnline->profileUploadCount, 1);
    EXPECT_TRUE(mOnline->profileUploads.front().force);
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":41})")));
    EXPECT_FALSE(json.ForceUpload);

    struct Case {
        const char* what;
        bool unreadable;       // chosen over a copy that could not be read
        const char* fetched;   // the stamp the fetch found; null: unreadable
        const char* account;   // logged in at the fetch
        CSaveManager::LocalChoice seen;
    };
    using C = CSaveManager::LocalChoice;
    const Case cases[] = {
        {"the copy shown", false, "41", "a", C::kStands},
        {"the copy moved since", false, "42", "a", C::kDropped},
        {"read now, unreadable then", true, "41", "a", C::kDropped},
        {"still unreadable", true, nullptr, "a", C::kStands},
        {"unreadable now", false, nullptr, "a", C::kDropped},
        {"another account", false, "41", "b", C::kDropped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mOnline->account = "a";
        const Json::Value shown(41);
        mManager->KeepLocalCopy(c.unreadable ? nullptr : &shown);
        EXPECT_TRUE(json.LocalChosen);
        mOnline->account = c.account;
        const Json::Value fetched = c.fetched != nullptr ? parse(c.fetched) : Json::Value();
        EXPECT_EQ(mManager->CheckLocalChoice(c.fetched != nullptr ? &fetched : nullptr), c.seen);
        EXPECT_EQ(json.LocalChosen, c.seen == C::kStands);
        EXPECT_TRUE(json.ForceUpload) << "the kept game still goes up whole";
        json.LocalChosen = false;
    }
    EXPECT_EQ(mManager->CheckLocalChoice(nullptr), C::kNone);
}

// A merge keeps on the server every member the upload no longer carries: a
// document that dropped a member of the server's copy (a booked mission's
// owed trophies, paid since) replaces it whole, so the cloud keeps what was
// sent and no device is paid the trophies again.
TEST_F(CloudCopyTest, ADocumentThatDroppedAMemberOfTheServersCopyReplacesItWhole) {
    CSaveJsonSection& json = mManager->JsonSection();
    json.SetValue("_tz", Json::Value(5));
    struct Case {
        const char* what;
        const char* server;  // merged over the document before the change
        bool replace;
    };
    const Case cases[] = {
        {"a member the device dropped", R"({"_trophies_owed":[[0,0]]})", true},
        {"only the stamp differs", R"({"_tz":4})", false},
        {"every member still carried", R"({"xp":1})", false},
    };
    int32_t xp = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value server = json.ToJson();
        const Json::Value extra = parse(c.server);
        for (const std::string& name : extra.getMemberNames()) {
            server[name] = extra[name];
        }
        mManager->NoteServerCopy(server);
        json.SetValue("xp", Json::Value(++xp));
        uploadNow();
        ASSERT_EQ(mOnline->profileUploads.size(), 1u);
        EXPECT_EQ(mOnline->profileUploads.front().force, c.replace);
        ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":6})")));
    }
}

// A server may give its copy a new stamp (or answer with none): the device's
// own last answered upload is still its own game at the next start, and an
// answer without a stamp leaves the upload unanswered too.
TEST_F(CloudCopyTest, TheLastAnsweredUploadIsKnownAcrossARestart) {
    CSaveJsonSection& json = mManager->JsonSection();
    json.SetValue("_tz", Json::Value(5));
    json.SetValue("xp", Json::Value(3));
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    Json::Value restamped = mOnline->profileUploads.front().document;
    restamped["_tz"] = 99;
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":6})")));
    EXPECT_TRUE(json.UnansweredUpload.empty());
    json.SetValue("xp", Json::Value(4));
    json.Save();
    tick(16);
    mManager.reset();
    mManager = start();
    EXPECT_TRUE(mManager->DiffersOnlyInStamp(restamped));

    // Answered without a stamp: the digest stays unanswered as well.
    mManager->JsonSection().SetValue("xp", Json::Value(5));
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse("{}")));
    EXPECT_FALSE(mManager->JsonSection().UnansweredUpload.empty());
    EXPECT_EQ(mManager->JsonSection().UnansweredUpload, mManager->JsonSection().AnsweredUpload);
    EXPECT_EQ(mManager->JsonSection().GetValue("_tz"), Json::Value(6));
}

// The account logged in changed while an upload was unanswered: the second
// account never takes the first's stamp, by its answer or by its digests.
TEST_F(CloudCopyTest, AnotherAccountNeverTakesTheFirstsUploadOrStamp) {
    mOnline->account = "first";
    CSaveJsonSection& json = mManager->JsonSection();
    json.SetValue("_tz", Json::Value(5));
    json.SetValue("xp", Json::Value(3));
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    Json::Value kept = mOnline->profileUploads.front().document;
    kept["_tz"] = 9;
    // Play goes on after it left: only the stored digest knows it.
    json.SetValue("xp", Json::Value(4));
    json.Save();
    tick(16);
    mManager.reset();
    mOnline->profileUploads.clear();
    mManager = start();
    mOnline->account = "second";
    EXPECT_FALSE(mManager->DiffersOnlyInStamp(kept)) << "the first account's upload";
    mOnline->account = "first";
    EXPECT_TRUE(mManager->DiffersOnlyInStamp(kept));

    mManager->JsonSection().SetValue("xp", Json::Value(5));
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    mOnline->account = "second";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":12})")));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("its stamp is not taken"), std::string::npos) << said;
    EXPECT_EQ(mManager->JsonSection().GetValue("_tz"), Json::Value(5));
    EXPECT_FALSE(mManager->UploadInFlight());
    // The second account's own upload forgets the first's records.
    mOnline->profileUploads.clear();
    mManager->JsonSection().SetValue("xp", Json::Value(6));
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    mOnline->account = "first";
    EXPECT_FALSE(mManager->DiffersOnlyInStamp(kept));
}

TEST_F(CloudCopyTest, AServerCopyDiffersOnlyInItsStampWhenAllElseIsEqual) {
    CSaveJsonSection& json = mManager->JsonSection();
    // The game as the start loaded it, paid on since (what the last run
    // owed): still this device's game.
    Json::Value loaded = mManager->LoadedDocument();
    ASSERT_TRUE(loaded.isObject());
    loaded["_tz"] = 11;
    json.SetValue("xp", Json::Value(3));
    EXPECT_TRUE(mManager->DiffersOnlyInStamp(loaded));
    json.SetValue("_tz", Json::Value(5));
    json.SetValue("xp", Json::Value(7));
    Json::Value server = json.ToJson();
    server["_tz"] = 9;
    EXPECT_TRUE(mManager->DiffersOnlyInStamp(server));
    server.removeMember("_tz");
    EXPECT_TRUE(mManager->DiffersOnlyInStamp(server));
    server["xp"] = 8;
    EXPECT_FALSE(mManager->DiffersOnlyInStamp(server));
    EXPECT_FALSE(mManager->DiffersOnlyInStamp(parse("[1]")));
}

// The server may keep an upload and the game end before the answer with the
// new stamp comes back, after play went on (a booked mission's owed trophy
// paid): the next start still knows the cloud's copy for its own game, by
// what that upload sent. An answer, or the server's copy taken, forgets it.
TEST_F(CloudCopyTest, AnUnansweredUploadIsKnownAgainAfterARestart) {
    CSaveJsonSection& json = mManager->JsonSection();
    json.SetValue("_tz", Json::Value(5));
    json.SetValue("xp", Json::Value(3));
    json.Save();
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    Json::Value kept = mOnline->profileUploads.front().document;
    kept["_tz"] = 9;
    json.SetValue("xp", Json::Value(4));
    json.Save();
    tick(16);
    mManager.reset();
    mOnline->profileUploads.clear();

    mManager = start();
    ASSERT_EQ(mManager->JsonSection().GetValue("xp"), Json::Value(4));
    EXPECT_TRUE(mManager->DiffersOnlyInStamp(kept));
    Json::Value other = kept;
    other["xp"] = 6;
    EXPECT_FALSE(mManager->DiffersOnlyInStamp(other));

    // The retry is answered: the cloud's copy is now the game as it is.
    uploadNow();
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":10})")));
    mManager.reset();
    mManager = start();
    EXPECT_FALSE(mManager->DiffersOnlyInStamp(kept));

    // Sent again unanswered, then the server's copy taken in its place.
    mManager->JsonSection().SetValue("xp", Json::Value(3));
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    EXPECT_TRUE(mManager->DiffersOnlyInStamp(kept));
    mManager->SetPendingServerDocument(other);
    tick(16);
    mManager->JsonSection().SetValue("xp", Json::Value(4));
    EXPECT_FALSE(mManager->DiffersOnlyInStamp(kept));
}

TEST_F(CloudCopyTest, AnUploadWithoutLoginReturnsTheSessionToLogin) {
    uploadNow();
    ASSERT_TRUE(mOnline->CompleteProfileUpload(CSaveManager::kUploadNeedsLogin, Json::Value()));
    EXPECT_EQ(mOnline->LoginState(), ONLINE_LOGIN_STATE_LOGIN);
    EXPECT_FALSE(mManager->UploadInFlight());
    EXPECT_EQ(mManager->UploadRetryMs(), 0);
    EXPECT_EQ(mManager->UploadCooldownMs(), CSaveManager::kUploadCooldownMs);
    mOnline->LogIn();
    tick(CSaveManager::kUploadCooldownMs - 1);
    EXPECT_EQ(mOnline->profileUploadCount, 1);
}

TEST_F(CloudCopyTest, ForceUploadIsClearedBySuccessAndKeptByFailure) {
    mManager->JsonSection().ForceUpload = true;
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    EXPECT_TRUE(mOnline->profileUploads.front().force);
    ASSERT_TRUE(mOnline->CompleteProfileUpload(-1, Json::Value()));
    EXPECT_TRUE(mManager->JsonSection().ForceUpload);
    tick(CSaveManager::kUploadRetryMs);
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    EXPECT_TRUE(mOnline->profileUploads.front().force);
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":-5})")));
    EXPECT_FALSE(mManager->JsonSection().ForceUpload);
    mManager->JsonSection().SetValue("xp", Json::Value(4));
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    EXPECT_FALSE(mOnline->profileUploads.front().force);
}

TEST_F(CloudCopyTest, TheAnswersTimeZoneIsStoredAsTzAtOnce) {
    EXPECT_TRUE(mManager->HasNoTimeZone());
    uploadNow();
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":9,"other":1})")));
    EXPECT_EQ(mManager->JsonSection().GetValue("_tz"), Json::Value(9));
    EXPECT_FALSE(mManager->HasNoTimeZone());
    // Stored in the key-value file by the completion itself.
    EXPECT_EQ(storedDocument()["_tz"], Json::Value(9));
    mManager.reset();
    mManager = start();
    EXPECT_EQ(mManager->JsonSection().GetValue("_tz"), Json::Value(9));

    // An answer without a time zone, or no object at all, keeps it.
    int32_t xp = 0;
    for (const char* answer : {"{}", "null", "[1]", "\"x\""}) {
        mManager->JsonSection().SetValue("xp", Json::Value(++xp));
        uploadNow();
        ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(answer))) << answer;
        EXPECT_EQ(mManager->JsonSection().GetValue("_tz"), Json::Value(9)) << answer;
    }
}

TEST_F(CloudCopyTest, TimeZoneQuestions) {
    struct Case {
        const char* local;  // null: absent
        const char* server;
        bool none;
        bool differs;
    };
    const Case cases[] = {
        {nullptr, R"({"_tz":3})", true, false},
        {"0", R"({"_tz":3})", true, false},
        {"3", R"({"_tz":3})", false, false},
        {"3", R"({"_tz":4})", false, true},
        {"3", R"({})", false, true},
        {"3", R"({"_tz":"3"})", false, true},
        {"\"3\"", R"({"_tz":4})", true, false},
        {"3", "[3]", false, true},
    };
    for (const Case& c : cases) {
        CSaveJsonSection& json = mManager->JsonSection();
        json.SetValue("_tz", c.local != nullptr ? parse(c.local) : Json::Value());
        EXPECT_EQ(mManager->HasNoTimeZone(), c.none) << (c.local ? c.local : "absent");
        EXPECT_EQ(mManager->TimeZoneDiffers(parse(c.server)), c.differs)
            << (c.local ? c.local : "absent") << " " << c.server;
    }
}

// Another device's game under the same stamp is asked about only when it
// is ahead of this one and this copy is not already to replace it.
TEST_F(CloudCopyTest, AServerCopyIsAheadOnlyWithMoreProgressThanTheLocalOne) {
    struct Case {
        const char* what;
        const char* local;   // merged over the document the manager holds
        const char* server;  // merged over a copy of the same document
        bool force;
        bool ahead;
    };
    const Case cases[] = {
        {"the same document", "{}", "{}", false, false},
        {"another chapter ahead", R"({"_ca":"ch0"})", R"({"_ca":"ch1"})", false, true},
        {"more experience", R"({"xp":10})", R"({"xp":11})", false, true},
        {"only more coins", "{}", R"({"_inventory":{"coins":90000}})", false, false},
        {"this copy ahead", R"({"_ca":"ch2"})", R"({"_ca":"ch1"})", false, false},
        {"chosen to replace the cloud's", R"({"_ca":"ch0"})", R"({"_ca":"ch1"})", true, false},
        {"a server copy that is no object", "{}", "[1]", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSaveJsonSection& json = mManager->JsonSection();
        json.LoadFromJson(CSaveJsonSection::DefaultDocument());
        json.SetValue("_tz", 77);
        const Json::Value local = parse(c.local);
        for (const std::string& name : local.getMemberNames()) {
            json.SetValue(name, local[name]);
        }
        json.LocalChosen = c.force;
        Json::Value server = parse(c.server);
        if (server.isObject()) {
            Json::Value merged = json.ToJson();
            for (const std::string& name : server.getMemberNames()) {
                merged[name] = server[name];
            }
            server = merged;
        }
        EXPECT_EQ(mManager->ServerCopyAhead(server), c.ahead);
    }
    mManager->JsonSection().LocalChosen = false;
}

TEST_F(CloudCopyTest, ACompletionAfterTheManagerIsGoneDoesNothing) {
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    mManager.reset();
    EXPECT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({"time_zone":1})")));
    mManager = start();
}

TEST_F(CloudCopyTest, APendingServerCopyReplacesTheLocalOneOnTheNextTick) {
    mManager->SetDecisionTaken(false);
    mManager->SetServerCopyCheck(true);
    Json::Value server = CSaveJsonSection::DefaultDocument();
    server["xp"] = 4200;
    server["_ca"] = "ch12";
    server["_tz"] = 2;
    mManager->SetPendingServerDocument(server);
    EXPECT_TRUE(mManager->DecisionTaken());
    EXPECT_FALSE(mManager->ServerCopyCheck());
    EXPECT_TRUE(mManager->HasPendingServerDocument());
    tick(16);
    EXPECT_FALSE(mManager->HasPendingServerDocument());
    EXPECT_EQ(mManager->JsonSection().GetValue("xp"), Json::Value(4200));
    EXPECT_EQ(mOnline->serverCopiesApplied, 1);
    EXPECT_EQ(mRestarts, 1);
    EXPECT_EQ(storedDocument()["xp"], Json::Value(4200));
    // A reload follows and loads everything again from the new document.
    EXPECT_FALSE(mManager->AllLoaded());
    for (int i = 0; i < 3; ++i) {
        tick(16);
    }
    EXPECT_TRUE(mManager->AllLoaded());
    EXPECT_EQ(mManager->JsonSection().GetValue("_ca"), Json::Value("ch12"));
    mManager.reset();
    mManager = start();
    EXPECT_EQ(mManager->JsonSection().GetValue("xp"), Json::Value(4200));
}

// The credit journal outlives the manager and lets a credit go only once an
// upload carried a document listing it:
// a credit journalled while an upload is on its way (its document does not
// list it), a failed upload and a replacing profile all leave it in place.
TEST_F(CloudCopyTest, TheCreditJournalKeepsACreditUntilAnUploadCarriesIt) {
    const auto ids = [this]() {
        std::vector<std::string> out;
        for (const Json::Value& credit : mManager->CreditJournal()) {
            out.push_back(credit["tx"].asString());
        }
        return out;
    };
    using Ids = std::vector<std::string>;
    EXPECT_TRUE(mManager->CreditJournal().isArray());
    EXPECT_TRUE(ids().empty());
    EXPECT_FALSE(mManager->StoreCreditJournal(parse(R"({"tx":"t1"})")));
    ASSERT_TRUE(mManager->StoreCreditJournal(parse(R"([{"tx":"t1","item":"coins","quantity":500}])")));
    EXPECT_EQ(ids(), (Ids{"t1"}));
    EXPECT_EQ(mManager->CreditJournal()[0]["quantity"].asInt(), 500);
    mManager->JsonSection().SetValue("_iap_credited", parse(R"(["t0","t1"])"));

    // Uploading t1; t2 is credited meanwhile, after the document was taken.
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    ASSERT_TRUE(mManager->StoreCreditJournal(parse(
        R"([{"tx":"t1","item":"coins","quantity":500},{"tx":"t2","item":"coins","quantity":5}])")));
    mManager->JsonSection().SetValue("_iap_credited", parse(R"(["t0","t1","t2"])"));
    // A replacing profile, then a restart, keep both.
    mManager->SetPendingServerDocument(parse(R"({"_inventory":{"coins":3}})"));
    tick(16);
    mManager.reset();
    mManager = start();
    EXPECT_EQ(ids(), (Ids{"t1", "t2"}));

    // A failed upload keeps them; the completion of the next lets t1 go.
    mOnline->profileUploads.clear();
    mManager->JsonSection().SetValue("_iap_credited", parse(R"(["t1"])"));
    uploadNow();
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    ASSERT_TRUE(mOnline->CompleteProfileUpload(-1, Json::Value()));
    EXPECT_EQ(ids(), (Ids{"t1", "t2"}));
    mNowMs += CSaveManager::kUploadRetryMs;
    tick(16);
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    ASSERT_TRUE(mOnline->CompleteProfileUpload(0, parse(R"({})")));
    EXPECT_EQ(ids(), (Ids{"t2"}));
    mManager.reset();
    mManager = start();
    EXPECT_EQ(ids(), (Ids{"t2"}));
}

// A journal that is no journal (cut, garbage, another shape) is set aside,
// named, never overwritten; the next credit starts a new one.
TEST_F(CloudCopyTest, ADamagedCreditJournalIsSetAsideAndANewOneStarted) {
    ASSERT_TRUE(mManager->StoreCreditJournal(parse(R"([{"tx":"t1","item":"coins","quantity":500}])")));
    std::string whole;
    ASSERT_TRUE(ReadSaveFile(mManager->CreditJournalPath(), whole));
    const std::string cases[] = {whole.substr(0, whole.size() / 2), "garbage", R"({"credits":7})",
                                 "[]"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        mManager.reset();
        ASSERT_TRUE(WriteSaveFile((mFolder / CSaveManager::kCreditJournalName).string(), text));
        fs::remove(mFolder / (std::string(CSaveManager::kCreditJournalName) + ".damaged"));
        mManager = start();
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(mManager->CreditJournal().empty());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(mManager->CreditJournalPath() + " is damaged"), std::string::npos)
            << said;
        std::string aside;
        ASSERT_TRUE(ReadSaveFile(mManager->CreditJournalPath() + ".damaged", aside));
        EXPECT_EQ(aside, text);
        ASSERT_TRUE(mManager->StoreCreditJournal(parse(R"([{"tx":"t3","item":"coins","quantity":1}])")));
        EXPECT_EQ(mManager->CreditJournal().size(), 1u);
    }
    // Entries that are not credits are skipped, the others kept.
    mManager.reset();
    ASSERT_TRUE(WriteSaveFile(
        (mFolder / CSaveManager::kCreditJournalName).string(),
        R"({"credits":[1,{"tx":4},{"tx":"t4","item":"coins","quantity":2},{"item":"x"}]})"));
    mManager = start();
    ASSERT_EQ(mManager->CreditJournal().size(), 1u);
    EXPECT_EQ(mManager->CreditJournal()[0]["tx"].asString(), "t4");
}

TEST_F(CloudCopyTest, AServerCopyThatIsNotAnObjectIsRefusedAndTheLocalCopyKept) {
    mManager->JsonSection().SetValue("xp", 77);
    mManager->JsonSection().Save();
    tick(16);
    const std::string before = keyFile();
    ASSERT_EQ(storedDocument()["xp"], Json::Value(77));
    for (const char* text : {"null", "[1,2]", "\"doc\"", "12", "true"}) {
        mManager->SetServerCopyCheck(true);
        ::testing::internal::CaptureStderr();
        mManager->SetPendingServerDocument(parse(text));
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("not a JSON object"), std::string::npos) << text;
        EXPECT_FALSE(mManager->HasPendingServerDocument()) << text;
        EXPECT_FALSE(mManager->ServerCopyCheck()) << text;
        tick(16);
        EXPECT_EQ(mManager->JsonSection().GetValue("xp"), Json::Value(77)) << text;
        EXPECT_EQ(mRestarts, 0) << text;
        EXPECT_EQ(keyFile(), before) << text;
    }
}

TEST_F(CloudCopyTest, KeepingTheLocalCopyStoresItAndForcesTheNextUpload) {
    mManager->SetDecisionTaken(false);
    fs::remove(mManager->FilePath(SAVE_JSON));
    const Json::Value shown(3);
    mManager->KeepLocalCopy(&shown);
    EXPECT_TRUE(mManager->DecisionTaken());
    EXPECT_TRUE(mManager->JsonSection().ForceUpload);
    EXPECT_TRUE(mManager->JsonSection().LocalChosen);
    EXPECT_EQ(mManager->UploadCooldownMs(), 0);
    EXPECT_TRUE(storedDocument().isObject());
    tick(16);
    ASSERT_EQ(mOnline->profileUploads.size(), 1u);
    EXPECT_TRUE(mOnline->profileUploads.front().force);
}

TEST_F(CloudCopyTest, AResetRequestKeepsItsRecordAndWaitsForARunningReset) {
    // The device user id lives in this test's own sandbox.
    platform::SetSandboxRoot(mFolder.string());
    std::shared_ptr<Nimbra> client = Nimbra::CreateInstance("id");
    ASSERT_NE(client, nullptr);
    client->RefreshDeviceRecords();
    const std::string deviceText = client->GetDeviceInfo().deviceId;
    EXPECT_EQ(deviceText.size(), 32u);
    mNowMs = 5000;
    mManager->RequestReset(3);
    EXPECT_TRUE(mManager->ResetRequested());
    EXPECT_FALSE(mManager->AllLoaded());
    EXPECT_EQ(mManager->ResetValue(), 3);
    EXPECT_EQ(mManager->ResetRecord().deviceText, deviceText);
    EXPECT_EQ(mManager->ResetRecord().timeMs, 5000);
    EXPECT_TRUE(mManager->ResetRecord().recorded);
    mManager->Update(16);
    ASSERT_TRUE(mManager->ResetInProgress());
    EXPECT_TRUE(mManager->JsonSection().ForceUpload);
    EXPECT_TRUE(mManager->JsonSection().LocalChosen) << "the wipe is the player's choice";
    EXPECT_EQ(mManager->UploadCooldownMs(), 0);
    mNowMs = 6000;
    mManager->RequestReset(9);
    EXPECT_FALSE(mManager->ResetRequested());
    EXPECT_EQ(mManager->ResetValue(), 9);
    EXPECT_EQ(mManager->ResetRecord().timeMs, 6000);
    client.reset();
    // Without a client the record has no device text.
    for (int i = 0; i < 4; ++i) {
        tick(16);
    }
    mManager->RequestReset(1);
    EXPECT_EQ(mManager->ResetRecord().deviceText, "");
}

TEST(CloudCopyText, ChapterTexts) {
    struct Case {
        const char* json;
        int32_t chapter;
    };
    const Case cases[] = {
        {R"("ch0")", 0},
        {R"("ch7")", 7},
        {R"("ch12")", 12},
        {R"("ch")", 0},
        {R"("c")", 0},
        {R"("chx")", 0},
        {R"("ch3a")", 3},
        {R"("ch-2")", 0},
        {"7", 0},
        {"null", 0},
        {R"("ch2147483647")", 2147483647},
        {R"("ch2147483648")", 0},
        {R"("ch99999999999999999999")", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChapterOfText(parse(c.json)), c.chapter) << c.json;
    }
}

TEST(CloudCopyText, ProgressOrder) {
    struct Case {
        int32_t a[3];
        int32_t b[3];
        bool less;
    };
    const Case cases[] = {
        {{1, 900, 900}, {2, 0, 0}, true}, {{2, 0, 0}, {1, 900, 900}, false},
        {{2, 10, 900}, {2, 11, 0}, true}, {{2, 11, 0}, {2, 10, 900}, false},
        {{2, 10, 5}, {2, 10, 6}, true},   {{2, 10, 6}, {2, 10, 5}, false},
        {{2, 10, 5}, {2, 10, 5}, false},
    };
    for (const Case& c : cases) {
        SProgressSummary a;
        SProgressSummary b;
        a.chapter = c.a[0];
        a.experience = c.a[1];
        a.trophyPoints = c.a[2];
        b.chapter = c.b[0];
        b.experience = c.b[1];
        b.trophyPoints = c.b[2];
        EXPECT_EQ(CSaveManager::IsProgressLess(a, b), c.less)
            << c.a[0] << "/" << c.a[1] << "/" << c.a[2];
    }
}

TEST(CloudCopyText, FreshDocuments) {
    struct Case {
        const char* what;
        const char* member;
        const char* value;  // JSON
        bool fresh;
    };
    const Case cases[] = {
        {"default", nullptr, nullptr, true},
        {"time zone set", "_tz", "1", false},
        {"time zone zero", "_tz", "0", true},
        {"chapter 1", "_ca", R"("ch1")", false},
        {"chapter not a text", "_ca", "0", false},
        {"experience", "xp", "1", false},
        {"experience of another type", "xp", R"("5")", true},
        {"coins spent", "_inventory", R"({"coins":699,"Iap_item":5})", false},
        {"item used", "_inventory", R"({"coins":700,"Iap_item":4})", false},
        {"suit bought", "_inventory", R"({"coins":700,"Suit_Iro":1})", false},
        {"defaults only", "_inventory", R"({"coins":700,"Iap_item":5,"Suit_Iro":0})", true},
        {"goods", "_go", R"({"4":0,"7":2})", false},
        {"no goods", "_go", R"({})", true},
    };
    for (const Case& c : cases) {
        Json::Value doc = CSaveJsonSection::DefaultDocument();
        if (c.member != nullptr) {
            doc[c.member] = parse(c.value);
        }
        EXPECT_EQ(CSaveManager::IsFreshDocument(doc), c.fresh) << c.what;
    }
    EXPECT_FALSE(CSaveManager::IsFreshDocument(Json::Value()));
    EXPECT_FALSE(CSaveManager::IsFreshDocument(parse("[]")));
}

// Documents written the way the game writes them (the trophy section packed
// into "_ud"), described with the texts of a language file.
TEST_F(CloudCopyTest, DescribesWrittenDocuments) {
    const fs::path textDir = mFolder / "text";
    fs::create_directories(textDir);
    const std::vector<uint8_t> lang =
        kqtools::buildLanguageFile({{"UI",
                                     {{"UI_chapter_progress", "%d%% of chapter %d"},
                                      {"UI_prologue_progress_2", "Prologue %d%% %s"}}}});
    {
        FILE* f = std::fopen((textDir / "text.en.lang").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(lang.data(), 1, lang.size(), f);
        std::fclose(f);
    }
    vertix::Ref<vertix::io::CFileSystem> files = vertix::io::createFileSystem(nullptr);
    ASSERT_TRUE(files->addFolderArchive(textDir.string().c_str(), false, false));
    CTextManager text(files.get());
    text.SetLanguage(0);
    mExperienceLimit = 8000;

    const uint8_t trophy[] = {0x39, 0x30, 0, 0, 9, 9};  // 12345, then other fields
    std::string packed;
    ASSERT_TRUE(PackSectionBytes(trophy, sizeof(trophy),
                                 mManager->Section(SAVE_TROPHY).IsDeviceBound(), packed, 99));
    Json::Value sectionDoc(Json::objectValue);
    sectionDoc["v"] = 0;
    sectionDoc["b"] = packed;
    sectionDoc["t"] = "x";
    Json::Value doc = CSaveJsonSection::DefaultDocument();
    doc["_ca"] = "ch12";
    doc["xp"] = 2000;
    doc["_inventory"]["coins"] = 1234;
    doc["_ud"]["ud_Trophy"] = CompactSaveJson(sectionDoc);

    SProgressSummary summary;
    mManager->DescribeDocument(doc, summary);
    EXPECT_EQ(summary.chapter, 12);
    EXPECT_EQ(summary.experience, 2000);
    EXPECT_EQ(summary.progressText, "25% of chapter 12");
    EXPECT_EQ(summary.coins, 1234);
    EXPECT_EQ(summary.coinsText, "1234");
    EXPECT_EQ(summary.trophyPoints, 12345);
    EXPECT_EQ(summary.trophyPointsText, "12345");
    // Paid coins held beside a full wallet count in the total the chooser
    // shows, summed past 32 bits; a held count of the wrong type or below 0
    // adds nothing.
    doc["_inventory"]["coins"] = 9999999;
    const struct {
        Json::Value held;
        const char* text;
    } heldCases[] = {{801, "10000800"},
                     {Json::Value(2147483647), "2157483646"},
                     {-5, "9999999"},
                     {"801", "9999999"},
                     {Json::Value(), "9999999"}};
    for (const auto& c : heldCases) {
        doc["_iap_held"] = c.held;
        mManager->DescribeDocument(doc, summary);
        EXPECT_EQ(summary.coins, 9999999);
        EXPECT_EQ(summary.coinsText, c.text) << c.held.toStyledString();
    }

    // The default document: the prologue text, whose stray "%s" is left as
    // it is; no trophy section.
    mManager->DescribeDocument(CSaveJsonSection::DefaultDocument(), summary);
    EXPECT_EQ(summary.chapter, 0);
    EXPECT_EQ(summary.progressText, "Prologue 0% %s");
    EXPECT_EQ(summary.coins, 700);
    EXPECT_EQ(summary.trophyPoints, 0);
    EXPECT_EQ(summary.trophyPointsText, "");

    // Members of the wrong type read as 0 or empty.
    mManager->DescribeDocument(
        parse(R"({"_ca":12,"xp":"2000","_inventory":[1],"_ud":{"ud_Trophy":{"b":1}}})"), summary);
    EXPECT_EQ(summary.chapter, 0);
    EXPECT_EQ(summary.experience, 0);
    EXPECT_EQ(summary.coins, 0);
    EXPECT_EQ(summary.trophyPoints, 0);
    for (const char* stored : {R"("not json")", R"("{\"b\":\"AAAA\"}")", R"("{\"b\":7}")", "[]"}) {
        Json::Value bad = CSaveJsonSection::DefaultDocument();
        bad["_ud"]["ud_Trophy"] = parse(stored);
        mManager->DescribeDocument(bad, summary);
        EXPECT_EQ(summary.trophyPoints, 0) << stored;
        EXPECT_EQ(summary.trophyPointsText, "") << stored;
    }
    mManager->DescribeDocument(parse("[1]"), summary);
    EXPECT_EQ(summary.chapter, 0);
    EXPECT_EQ(summary.coinsText, "0");
}

}  // namespace
