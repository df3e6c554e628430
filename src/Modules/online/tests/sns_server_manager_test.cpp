// The social back end over the social library's scripted backend: the
// identity after a log-in, the checks of each opcode as a table, busy
// types, the library's errors, friends and profiles reshaped, avatar files
// and their names.
#include "sns_server_manager.h"

#include <KQSocialLib/ClientSNSInterface.h>
#include <KQSocialLib/SNSBackendRegistry.h>
#include <KQSocialLib/ScriptedSNSWrapper.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "kqf/kqf_file_system.h"
#include "platform/bundle.h"
#include "temp_sandbox.h"

namespace {

using sociallib::ClientSNSInterface;
using sociallib::SNSNetworkScript;
using sociallib::SNSUserData;

// It answers what the manager asks of a game and counts how often Facebook is reported as
// connected. The folder is read at each call, so a test has to set it before pictures are saved.
class RecordingSnsGame : public ISnsGame {
public:
    bool IsTerminating() override { return false; }
    void SetFacebookConnected() override { ++facebookConnected; }
    std::string UiText(const std::string& key) override { return "text of " + key; }
    std::string CacheFolder() override { return folder; }
    int facebookConnected = 0;
    std::string folder;
};

SNSUserData User(const std::string& id, const std::string& name, bool image = false) {
    const std::map<std::string, std::string> fields = {
        {"id", id}, {"name", name}, {"picture", "http://p/" + id}};
    if (!image)
        return SNSUserData(fields);
    const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    return SNSUserData(fields, sociallib::CDynamicMemoryStream(png, sizeof png));
}

// Each test gets its own manager, avatar folder and bundle. The social library and its registered
// backends are shared by the whole program, so the fixture also has to clear them away.
class SnsServerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = platform::testing::MakeTempFolder("sns-avatars");
        game_.folder = folder_;
        // The bundle's configuration lists both networks; only the ones a
        // test scripts have a backend.
        bundle_ = platform::testing::MakeTempFolder("sns-bundle");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the bundle folder becomes the root and the manager starts.
        std::ofstream(bundle_ + "/snsconfig.json")
            << R"({"snsConfig":{"iPhone":{"Facebook":{},"GameCenter":{}}}})";
        files_.SetRoot0(bundle_);
        manager_ = std::make_unique<CSnsServerManager>(&game_);
        manager_->Init();
    }
    // The manager goes first, while the library it works with still exists. Then the library's
    // instance goes, and last the backends of both networks, whichever of them the test had
    // scripted.
    void TearDown() override {
        manager_.reset();
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        sociallib::UnregisterSNSBackend(4);
        sociallib::UnregisterSNSBackend(5);
        std::filesystem::remove_all(folder_);
        std::filesystem::remove_all(bundle_);
    }
    // The library starts again with the network's backend answering from
    // the script.
    void Script(int32_t network, const SNSNetworkScript& script) {
        // The backend is registered before the old instance is dropped, so the instance that
        // starts with Init finds it. Calling this again for the same network puts a new script in
        // place of the old one.
        sociallib::RegisterScriptedSNSBackend(network, script);
        ClientSNSInterface::destroyInstance();
        manager_->Init();
    }
    COnlineRequest* Request(int32_t opcode, const char* params) {
        auto* request = new COnlineRequest();
        request->SetOpcode(opcode);
        request->target = COnlineRequest::kSocial;
        Json::Reader().parse(params, request->params);
        // The fixture owns the request and the test gets a plain pointer. It stays valid through
        // TearDown, where the manager that may still hold it is destroyed first.
        owned_.emplace_back(request);
        return request;
    }
    // Each turn updates the manager before it looks, so at least one update happens even if the
    // condition already held. The limit turns an answer that never comes into a failed test
    // instead of a hang.
    bool Run(const std::function<bool()>& done, int turns = 50) {
        for (int i = 0; i < turns; ++i) {
            manager_->Update();
            if (done())
                return true;
        }
        return false;
    }
    // Done says only that the request is over. Failed requests reach this state too, so the tests
    // check the result separately.
    static bool Done(const COnlineRequest* request) {
        return request->GetState() == COnlineRequest::kDone;
    }
    // Facebook logged in as "100" with two friends.
    void FacebookReady() {
        SNSNetworkScript facebook;
        facebook.uid = "100";
        facebook.token = "fb-token";
        facebook.loggedIn = true;
        facebook.friends = {"1", "2"};
        facebook.users["100"] = User("100", "Ada Lovelace", true);
        facebook.users["1"] = User("1", "Bo");
        facebook.users["2"] = User("2", "Émile Zola");
        facebook.errors[sociallib::SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE] = "never asked";
        Script(4, facebook);
        // The log-in and the user's own name are waited for one after the other, since the name
        // may come in a later turn. A failed wait leaves only this function, not the test that
        // called it.
        ASSERT_TRUE(Run([&] { return manager_->IsLoggedIn(4); }));
        ASSERT_TRUE(Run([&] { return !manager_->GetDisplayName(4).empty(); }));
    }
    std::string folder_;
    std::string bundle_;
    kqf::FileSystem files_;
    // Declared before the manager, which holds its address, so it is also destroyed after it.
    RecordingSnsGame game_;
    std::unique_ptr<CSnsServerManager> manager_;
    std::vector<std::unique_ptr<COnlineRequest>> owned_;
};

TEST_F(SnsServerManagerTest, TheNetworksIdentityArrivesAfterItsInitialisation) {
    EXPECT_EQ(CSnsServerManager::GetInstance(), manager_.get());
    EXPECT_FALSE(manager_->IsLoggedIn(4));
    FacebookReady();
    // These values must match the script, whose user "100" has the same id as the network's own
    // uid.
    EXPECT_EQ(manager_->GetUid(4), "100");
    EXPECT_EQ(manager_->GetToken(4), "fb-token");
    EXPECT_EQ(manager_->GetDisplayName(4), "Ada Lovelace") << "the own name as it came";
    EXPECT_EQ(game_.facebookConnected, 1);
    // The saved bytes are a PNG's, yet the name ends in .jpg: the network decides the extension,
    // not the content.
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/facebook_100.jpg"));
    // For a network without a backend the answers are an empty id and no log-in.
    EXPECT_EQ(manager_->GetUid(7), "");
    EXPECT_FALSE(manager_->IsLoggedIn(7));
}

// The start hands Facebook to the application as the network of the URLs
// other applications open; without a hand-over nothing is told.
TEST_F(SnsServerManagerTest, TheStartNamesFacebookForOpenedUrls) {
    // The lambda below captures nothing, so the list must be static for it to reach. A static list
    // outlives the test and is cleared first.
    static std::vector<int32_t> named;
    named.clear();
    manager_->SetOpenedUrlHandOver([](int32_t network) { named.push_back(network); });
    manager_->Init();
    EXPECT_EQ(named, std::vector<int32_t>{CSnsServerManager::kFacebook});
    manager_->SetOpenedUrlHandOver(nullptr);
    manager_->Init();
    // Init ran again without a hand-over, so the list still holds just the entry from before.
    EXPECT_EQ(named.size(), 1u);
}

// No network is logged in for the first table, so its codes show which check comes first. An
// unknown network such as 6, 3, 9 or 2 gives -10012 although the log-in is missing too. With a
// valid network the missing log-in gives -40001, even for opcode 85, whose photo is missing as
// well. An unknown opcode gives -10012.
TEST_F(SnsServerManagerTest, EachOpcodesChecksFailInTheirOrder) {
    const struct {
        int32_t opcode;
        const char* params;
        int32_t expected;
    } rows[] = {
        {77, R"({"socialType":6})", -10012},
        {78, R"({"socialType":3})", -10012},
        {79, R"({"socialType":4,"page":1,"limit":2})", -40001},
        {79, R"({"socialType":9})", -10012},
        {80, R"({"socialType":5,"credentials":["gamecenter:G"]})", -40001},
        {81, R"({"socialType":4,"id":"1"})", -40001},
        {81, R"({"socialType":2,"id":"1"})", -10012},
        {84, R"({})", -40001},
        {85, R"({"socialType":4,"dataSize":3})", -40001},
        {87, R"({"achievement":"a"})", -40001},
        {88, R"({"score":5,"leaderboardId":"b"})", -40001},
        {99, R"({})", -10012},
    };
    for (const auto& row : rows) {
        COnlineRequest* request = Request(row.opcode, row.params);
        manager_->Push(request);
        // One update is enough, because a refused request never has to wait for the library.
        manager_->Update();
        EXPECT_TRUE(Done(request)) << row.opcode << " " << row.params;
        EXPECT_EQ(request->result, row.expected) << row.opcode << " " << row.params;
    }
    // The photo's own copy and its size are checked once Facebook is in.
    FacebookReady();
    std::vector<uint8_t> photo = {1, 2, 3};
    // With the log-in in place the photo itself is judged. Missing bytes, a size of 4 or -1 for
    // three bytes, and Game Center as the network are all refused with -10012. Only the row whose
    // size matches the three bytes on Facebook gets through.
    const struct {
        const char* params;
        const std::vector<uint8_t>* bytes;
        int32_t expected;
    } photos[] = {
        {R"({"socialType":4,"dataSize":3})", nullptr, -10012},
        {R"({"socialType":4,"dataSize":4})", &photo, -10012},
        {R"({"socialType":4,"dataSize":-1})", &photo, -10012},
        {R"({"socialType":5,"dataSize":3})", &photo, -10012},
        {R"({"socialType":4,"dataSize":3})", &photo, 0},
    };
    for (const auto& row : photos) {
        COnlineRequest* request = Request(85, row.params);
        // The request carries only a pointer to the bytes. The vector lives outside the loop and
        // each request is finished within its turn, so the pointer stays good for as long as it is
        // needed.
        request->extra = const_cast<std::vector<uint8_t>*>(row.bytes);
        manager_->Push(request);
        // Unlike the refusals above, the accepted photo needs the library's answer, which can take
        // several turns.
        ASSERT_TRUE(Run([&] { return Done(request); })) << row.params;
        EXPECT_EQ(request->result, row.expected) << row.params;
    }
}

// The library handles one request of a type at a time, so two friend requests pushed together are
// answered one after the other, each with its own page.
TEST_F(SnsServerManagerTest, FriendsAndProfilesComeInTheScreensShape) {
    FacebookReady();
    COnlineRequest* friends = Request(79, R"({"socialType":4,"page":1,"limit":10})");
    COnlineRequest* second = Request(79, R"({"socialType":4,"page":2,"limit":10})");
    manager_->Push(friends);
    manager_->Push(second);
    manager_->Update();
    EXPECT_EQ(manager_->QueuedCount(), 1u) << "the second waits while type 6 is busy";
    ASSERT_TRUE(Run([&] { return Done(friends) && Done(second); }));
    EXPECT_EQ(friends->result, 0);
    // The ids gain the network's prefix and the names are shortened, so "Émile Zola" becomes
    // "Émile Z" and "Bo" keeps a trailing space. TotalNumber is 20 although the user has two
    // friends.
    Json::Value expected;
    Json::Reader().parse(R"({"FriendType":0,"Offset":0,"TotalNumber":20,"FriendList":{
        "facebook:1":{"Credential":"facebook:1","Image":"http://p/1","SnsUsername":"Bo "},
        "facebook:2":{"Credential":"facebook:2","Image":"http://p/2","SnsUsername":"Émile Z"}}})",
                         expected);
    EXPECT_EQ(friends->response, expected);
    // Two friends fit on the first page of ten, so the second page succeeds with an empty list.
    EXPECT_TRUE(second->response["FriendList"].empty());

    // Ids are accepted with and without the network's prefix, and both come back with it. The JSON
    // library sorts member names, so "facebook:1" is listed first although it was asked for
    // second.
    COnlineRequest* users = Request(80, R"({"socialType":4,"credentials":["facebook:2","1"]})");
    manager_->Push(users);
    ASSERT_TRUE(Run([&] { return Done(users); }));
    EXPECT_EQ(users->response["User"].getMemberNames(),
              (std::vector<std::string>{"facebook:1", "facebook:2"}));
    EXPECT_EQ(users->response["FriendType"].asInt(), 0);
}

// One Game Center script covers a log-in that first fails, a picture fetched separately from the
// user's data, and three ways a request can go wrong later.
TEST_F(SnsServerManagerTest, LibraryErrorsAndGameCenterAvatars) {
    SNSNetworkScript gameCenter;
    gameCenter.uid = "G:7";
    // This request is cancelled rather than answered with an error. The table below expects a
    // failure code for it as well.
    gameCenter.cancels = {sociallib::SNS_REQUEST_TYPE_GOT_ACHIEVEMENT};
    gameCenter.errors[sociallib::SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE] =
        "com.facebook.sdk error 5";
    gameCenter.errors[sociallib::SNS_REQUEST_TYPE_LOGOUT] = "the network is down";
    gameCenter.users["G:7"] = User("G:7", "Gamer Seven");
    gameCenter.avatars["G:7"] = {0x89, 'P', 'N', 'G'};
    Script(5, gameCenter);
    // There is no log-in to wait for yet, so the test asks the library itself whether the network
    // has started.
    ASSERT_TRUE(Run([&] { return ClientSNSInterface::getInstance()->hasSNSBeenInitialized(5); }));
    EXPECT_FALSE(manager_->IsLoggedIn(5)) << "the first id request fails: not logged in";

    // A log-in completes only once the user id has come.
    COnlineRequest* login = Request(78, R"({"socialType":5})");
    manager_->Push(login);
    ASSERT_TRUE(Run([&] { return Done(login); }));
    EXPECT_EQ(login->result, 0);
    EXPECT_TRUE(manager_->IsLoggedIn(5));
    EXPECT_EQ(manager_->GetUid(5), "G:7");
    // The picture arrives after the log-in is complete, hence a separate wait. The colon in "G:7"
    // becomes an underscore in the file name.
    ASSERT_TRUE(Run([&] { return std::filesystem::exists(folder_ + "/gamecenter_G_7.png"); }));
    EXPECT_EQ(manager_->GetDisplayName(5), "Gamer Seven");

    // The code belongs to the opcode, not to the library's text: -40004 for the achievement,
    // -40006 for the score and -40000 for the log-out. None of them leaves a response behind.
    const struct {
        int32_t opcode;
        const char* params;
        int32_t expected;
    } rows[] = {
        {87, R"({"achievement":"a"})", -40004},
        {88, R"({"score":5,"leaderboardId":"b"})", -40006},
        {77, R"({"socialType":5})", -40000},
    };
    for (const auto& row : rows) {
        COnlineRequest* request = Request(row.opcode, row.params);
        manager_->Push(request);
        ASSERT_TRUE(Run([&] { return Done(request); })) << row.opcode;
        EXPECT_EQ(request->result, row.expected) << row.opcode;
        EXPECT_TRUE(request->response.isNull());
    }
    EXPECT_TRUE(manager_->IsLoggedIn(5)) << "a failed log-out keeps the log-in";
}

// Game Center gives another player's picture only once that player's data
// was read: the picture request reads it first, and the picture's answer,
// not the data's, completes the request.
TEST_F(SnsServerManagerTest, AGameCenterPictureIsAskedAfterThePlayersData) {
    SNSNetworkScript gameCenter;
    gameCenter.uid = "G:7";
    gameCenter.loggedIn = true;
    // With this set the script refuses a picture until that player's data has been read, so asking
    // for the picture alone would fail.
    gameCenter.avatarNeedsUserData = true;
    gameCenter.users["G:7"] = User("G:7", "Gamer Seven");
    gameCenter.users["G:2"] = User("G:2", "Rook");
    gameCenter.avatars["G:7"] = {0x89, 'P', 'N', 'G'};
    // The fifth byte differs from the user's own picture, so saving the wrong player's bytes would
    // be noticed.
    gameCenter.avatars["G:2"] = {0x89, 'P', 'N', 'G', 2};
    Script(5, gameCenter);
    ASSERT_TRUE(Run([&] { return manager_->IsLoggedIn(5); }));
    // The user's own picture is fetched after the log-in too. Waiting for it keeps that answer
    // apart from the request made next.
    ASSERT_TRUE(Run([&] { return std::filesystem::exists(folder_ + "/gamecenter_G_7.png"); }));

    COnlineRequest* rook = Request(81, R"({"socialType":5,"id":"G:2"})");
    manager_->Push(rook);
    ASSERT_TRUE(Run([&] { return Done(rook); }));
    EXPECT_EQ(rook->result, 0);
    // The picture's answer completes the request, but the response still carries the player's data
    // under the prefixed id.
    EXPECT_TRUE(rook->response["User"].isMember("gamecenter:G:2")) << rook->response.toStyledString();
    std::ifstream saved(folder_ + "/gamecenter_G_2.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)),
                            std::istreambuf_iterator<char>());
    // All five bytes must reach the file unchanged, the 0x02 at the end included.
    EXPECT_EQ(bytes, std::string("\x89PNG\x02", 5));

    // A player Game Center cannot read: the picture's refusal answers.
    COnlineRequest* unknown = Request(81, R"({"socialType":5,"id":"G:9"})");
    manager_->Push(unknown);
    ASSERT_TRUE(Run([&] { return Done(unknown); }));
    EXPECT_NE(unknown->result, 0);
    // Both steps of the failed request must be gone. One left waiting could take the answer meant
    // for the next request.
    EXPECT_EQ(manager_->WaitingCount(), 0u);
    // A user-data request after it gets its own answer.
    COnlineRequest* data = Request(80, R"({"socialType":5,"credentials":["gamecenter:G:2"]})");
    manager_->Push(data);
    ASSERT_TRUE(Run([&] { return Done(data); }));
    EXPECT_EQ(data->result, 0);
    EXPECT_TRUE(data->response["User"].isMember("gamecenter:G:2")) << data->response.toStyledString();
}

// Game Center's friends come as records under the players' ids, with no id
// list: each one is a friend of the list all the same.
TEST_F(SnsServerManagerTest, GameCenterFriendsComeFromTheirRecords) {
    SNSNetworkScript gameCenter;
    gameCenter.uid = "G:7";
    gameCenter.loggedIn = true;
    gameCenter.friends = {"G:2", "G:3"};
    // With this set the script sends no list of ids, so the friends can be found only by the keys
    // of the records.
    gameCenter.friendsAsRecordsOnly = true;
    Script(5, gameCenter);
    ASSERT_TRUE(Run([&] { return manager_->IsLoggedIn(5); }));
    // Page 0 with a limit of 0 is accepted and still returns both friends.
    COnlineRequest* friends = Request(79, R"({"socialType":5,"page":0,"limit":0})");
    manager_->Push(friends);
    ASSERT_TRUE(Run([&] { return Done(friends); }));
    EXPECT_EQ(friends->result, 0);
    // No user data is scripted for these players, so each entry holds its credential alone,
    // without image or name. FriendType is 1 here and 0 for Facebook.
    Json::Value expected;
    Json::Reader().parse(R"({"FriendType":1,"Offset":0,"TotalNumber":20,"FriendList":{
        "gamecenter:G:2":{"Credential":"gamecenter:G:2"},
        "gamecenter:G:3":{"Credential":"gamecenter:G:3"}}})",
                         expected);
    EXPECT_EQ(friends->response, expected);
}

// Letters, digits and dots stay, and the other bytes here each become an underscore. Slashes are
// replaced too, so "../../etc/x" stays one file name inside the folder. The "é" is two bytes and
// the blank one, which makes three underscores. Names that are empty, "." or ".." give no path at
// all.
TEST(SnsNames, AvatarFilesAndShortNames) {
    const struct {
        const char* credential;
        int32_t network;
        const char* path;
    } rows[] = {
        {"facebook:123", 4, "/c/facebook_123.jpg"},
        {"gamecenter:G:7", 5, "/c/gamecenter_G_7.png"},
        {"facebook:../../etc/x", 4, "/c/facebook_.._.._etc_x.jpg"},
        {"..", 4, ""},
        {".", 5, ""},
        {"", 4, ""},
        {"a\xC3\xA9 b", 4, "/c/a___b.jpg"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CSnsServerManager::AvatarPath("/c", row.credential, row.network), row.path)
            << row.credential;
        // The screens look the same file up by its name alone.
        const std::string path = row.path;
        // The folder "/c/" is three characters long, so substr(3) leaves the bare name. Where
        // there is no path there is no name either.
        EXPECT_EQ(CSnsServerManager::AvatarFileName(row.credential, row.network),
                  path.empty() ? "" : path.substr(3))
            << row.credential;
    }
    // The short name is the first word, a blank and the first character of the second word. The
    // blank stays when there is no second word, so "Bo" gives "Bo " and an empty name gives " ".
    // Several blanks count as one. The character is taken as a whole UTF-8 sequence of two or
    // three bytes, and a sequence cut short at the end gives just the bytes that are there.
    const struct {
        const char* name;
        const char* shortName;
    } names[] = {{"Ada Lovelace", "Ada L"},
                 {"Bo", "Bo "},
                 {"Émile Zola", "Émile Z"},
                 {"Jean  \xC3\x89lie Dupont", "Jean \xC3\x89"},
                 {"Li \xE7\x8E\x8B", "Li \xE7\x8E\x8B"},
                 {"X \xE7\x8E", "X \xE7\x8E"},
                 {"", " "}};
    for (const auto& row : names)
        EXPECT_EQ(CSnsServerManager::ShortName(row.name), row.shortName) << row.name;
}

}  // namespace

// The program's social back end has no game to ask: the pictures then go
// to the device's caches folder, where the screens look, not to the
// working directory.
TEST_F(SnsServerManagerTest, WithoutAGameAvatarsGoToTheCachesFolder) {
    platform::testing::TempSandbox sandbox("sns-sandbox");
    // The caches folder has to exist in the new sandbox before a picture is saved there.
    std::filesystem::create_directories(platform::CachesPath());
    // This replaces the fixture's manager, which was given a game. Script works on whatever
    // manager is current, so it starts the new one.
    manager_ = std::make_unique<CSnsServerManager>();
    manager_->Init();
    SNSNetworkScript facebook;
    facebook.uid = "100";
    facebook.token = "fb-token";
    facebook.loggedIn = true;
    facebook.users["100"] = User("100", "Ada Lovelace", true);
    Script(4, facebook);
    const std::string cached = platform::CachesPath() + "/facebook_100.jpg";
    EXPECT_TRUE(Run([&] { return std::filesystem::exists(cached); })) << cached;
    // A relative path is looked up in the working directory, which is where a picture saved with
    // an empty folder would land.
    EXPECT_FALSE(std::filesystem::exists("facebook_100.jpg"));
    std::ifstream file(cached, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(bytes.str(), "\x89PNG");
    // The sandbox ends with this test body, before TearDown runs, so the manager that uses it has
    // to go first.
    manager_.reset();
}

// The options screen's Facebook log-out (77): the library's log-out ends the
// log-in and completes the request with no answer; a refused log-out (the
// stand-in's error) fails and keeps the log-in, and a second log-out while
// one waits is busy rather than queued behind it.
TEST_F(SnsServerManagerTest, AFacebookLogOutEndsTheLogInAndARefusalKeepsIt) {
    FacebookReady();
    COnlineRequest* logout = Request(77, R"({"socialType":4})");
    manager_->Push(logout);
    ASSERT_TRUE(Run([&] { return Done(logout); }));
    EXPECT_EQ(logout->result, 0);
    EXPECT_TRUE(logout->response.isNull());
    EXPECT_FALSE(manager_->IsLoggedIn(4));

    // The log-in has just ended, so a new script starts Facebook again, logged in as the same user
    // but refusing the log-out.
    SNSNetworkScript refusing;
    refusing.uid = "100";
    refusing.token = "fb-token";
    refusing.loggedIn = true;
    refusing.users["100"] = User("100", "Ada Lovelace");
    refusing.errors[sociallib::SNS_REQUEST_TYPE_LOGOUT] = "{{ not an answer";
    Script(4, refusing);
    ASSERT_TRUE(Run([&] { return manager_->IsLoggedIn(4); }));
    COnlineRequest* refused = Request(77, R"({"socialType":4})");
    COnlineRequest* second = Request(77, R"({"socialType":4})");
    // Both are pushed before any update, so the first is still waiting when the second is looked
    // at. Friend requests queue in that case, but a log-out is turned away.
    manager_->Push(refused);
    manager_->Push(second);
    ASSERT_TRUE(Run([&] { return Done(refused) && Done(second); }));
    // The code is the same as for Game Center's failed log-out, although the library's error text
    // is a different one.
    EXPECT_EQ(refused->result, -40000);
    EXPECT_TRUE(refused->response.isNull());
    EXPECT_NE(second->result, 0) << "busy while the first waits";
    EXPECT_TRUE(manager_->IsLoggedIn(4)) << "a refused log-out keeps the log-in";
}
