// The Game Center network on GameKit's stand-in: the start-up's log-in
// behind the INIT, a cancelled log-in view, a player switch over queued
// achievement reports and a log-out, the access token read back by an
// independent JSON and Base64 reader, the match count and the backend's
// auto log-in rules.
#include "KQSocialLib/GameCenterKQSocialLib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/social/composers.h"
#include "platform/user_defaults.h"

using namespace sociallib;
using platform::social::GKAuthenticationResult;
using platform::social::GKError;

namespace {

GKAuthenticationResult LoggedIn(const std::string& id) {
    GKAuthenticationResult result;
    result.authenticated = true;
    result.playerId = id;
    return result;
}

GKAuthenticationResult LoginView() {
    GKAuthenticationResult result;
    result.withViewController = true;
    return result;
}

GKAuthenticationResult Failed(int64_t code) {
    GKAuthenticationResult result;
    result.error = GKError{"GKErrorDomain", code, "The requested operation has been cancelled.", {}};
    return result;
}

class GameCenter : public ::testing::Test {
protected:
    void SetUp() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader([](const char*, std::string& text) {
            text = R"({"snsConfig":{"iPhone":{"GameCenter":{}}}})";
            return true;
        });
        platform::SetSetting("social.defaultsPrefix", "test.gamecenter");
        platform::UserDefaults::Standard().Remove(GameCenterKQSocialLib::playerIdKey());
        RegisterGameCenterBackend();
        GameCenterSetGameViewController(&game_);
    }
    void TearDown() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        UnregisterSNSBackend(CLIENT_SNS_GAME_CENTER);
        platform::social::SetGameKitWorld({});
        platform::UserDefaults::Standard().Remove(GameCenterKQSocialLib::playerIdKey());
    }
    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }

    // Turns the facade and the main loop until the head has ended; a copy
    // of it, popped.
    SNSRequestState Finish() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Facade()->update()) {
                SNSRequestState done = *Facade()->getCurrentRequestState();
                Facade()->popCurrentRequest();
                return done;
            }
            platform::RunLoop::Main().RunOnce(0.002);
        }
        ADD_FAILURE() << "the request never ended";
        return SNSRequestState(0, nullptr, 0, 0, 0);
    }
    void Turn(int turns = 20) {
        for (int i = 0; i < turns; ++i) {
            Facade()->update();
            platform::RunLoop::Main().RunOnce(0.001);
        }
    }
    SNSRequestState* Queue(int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&)) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_GAME_CENTER,
            [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); }, type,
            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        request->writeParamCount(0);
        Facade()->appendRequest(request);
        return request;
    }

    platform::ViewController game_;
};

TEST_F(GameCenter, StartUpLogsInBehindTheInitAndTheTokenIsTheIdentitySignature) {
    platform::social::GameKitWorld world;
    world.authentication = {LoggedIn("G:1001")};
    world.identity->signature = {0x00, 0xFF, 0x10, 0x7E, 0x3F};
    world.identity->salt = {0xDE, 0xAD, 0xBE, 0xEF};
    world.identity->timestamp = 18446744073709551615ull;
    platform::social::SetGameKitWorld(world);

    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    const SNSRequestState init = Finish();
    EXPECT_EQ(init.m_requestType, SNS_REQUEST_TYPE_INIT);
    EXPECT_EQ(init.m_state, SNS_REQUEST_STATE_DONE);
    const SNSRequestState login = Finish();
    EXPECT_EQ(login.m_requestType, SNS_REQUEST_TYPE_LOGIN);
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_DONE) << login.m_resultString;
    EXPECT_TRUE(login.m_playerChanged);
    EXPECT_FALSE(login.m_userInteraction);
    EXPECT_TRUE(Facade()->getBackend(CLIENT_SNS_GAME_CENTER)->isLoggedIn());
    EXPECT_EQ(platform::UserDefaults::Standard().StringForKey(GameCenterKQSocialLib::playerIdKey()),
              "G:1001");

    // The token as an outside reader sees it.
    const std::string token = Facade()->getBackend(CLIENT_SNS_GAME_CENTER)->getAccessToken();
    EXPECT_EQ(token, Facade()->getBackend(CLIENT_SNS_GAME_CENTER)->getAuthToken());
    const std::string path = ::testing::TempDir() + "gamecenter_token.json";
    std::ofstream(path) << token;
    const std::string script =
        "/usr/bin/python3 -c \"import json,base64,sys; t=json.load(open(sys.argv[1])); "
        "assert sorted(t)==['publicKeyUrl','salt','signature','timestamp'], t; "
        "assert all(isinstance(v,str) for v in t.values()); "
        "print(base64.b64decode(t['signature'],validate=True).hex(), "
        "base64.b64decode(t['salt'],validate=True).hex(), t['timestamp'], t['publicKeyUrl'])\" " +
        path;
    FILE* reader = popen(script.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, reader) != nullptr;
    EXPECT_EQ(pclose(reader), 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), "00ff107e3f deadbeef 18446744073709551615 "
                                 "https://gamekit.invalid/public-key.cer\n");

    // The same player on a later start: no change of player.
    ClientSNSInterface::destroyInstance();
    world.authentication = {LoggedIn("G:1001")};
    platform::social::SetGameKitWorld(world);
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    Finish();
    const SNSRequestState again = Finish();
    EXPECT_EQ(again.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_FALSE(again.m_playerChanged);
}

TEST_F(GameCenter, ACancelledLogInViewEndsTheLogInAfterAFinishedInit) {
    std::vector<int32_t> opened;
    std::vector<int32_t> closed;
    Facade()->setViewCallbacks([&](int32_t n) { opened.push_back(n); },
                               [&](int32_t n) { closed.push_back(n); });
    platform::social::GameKitWorld world;
    world.authentication = {LoginView(), Failed(platform::social::kGKErrorCancelled)};
    platform::social::SetGameKitWorld(world);

    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    // GameKit's first answer hands over its log-in view, shown over the game.
    bool presented = false;
    for (int i = 0; i < 200 && !presented; ++i) {
        Facade()->update();
        platform::RunLoop::Main().RunOnce(0.001);
        presented = platform::social::PresentedViewController(game_) != nullptr;
    }
    const SNSRequestState init = Finish();
    EXPECT_EQ(init.m_state, SNS_REQUEST_STATE_DONE);
    const SNSRequestState login = Finish();
    EXPECT_EQ(login.m_requestType, SNS_REQUEST_TYPE_LOGIN);
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_TRUE(login.m_cancelled);
    EXPECT_TRUE(login.m_userInteraction);
    EXPECT_EQ(login.m_errorCode, 300);
    EXPECT_EQ(login.m_resultString, "The operation couldn't be completed. (KQSocialLib_GKEncoding "
                                    "error 300.) You weren't previously logged in");
    EXPECT_EQ(GameCenterKQSocialLib::instance()->authVCModalStyle, 6);
    EXPECT_EQ(platform::social::PresentedViewController(game_), nullptr);
    EXPECT_EQ(opened, std::vector<int32_t>{CLIENT_SNS_GAME_CENTER});
    EXPECT_EQ(closed, std::vector<int32_t>{CLIENT_SNS_GAME_CENTER});
    EXPECT_FALSE(Facade()->getBackend(CLIENT_SNS_GAME_CENTER)->isLoggedIn());
}

TEST_F(GameCenter, ASwitchDropsQueuedReportsAndALogOutClearsTheToken) {
    platform::social::GameKitWorld world;
    GKAuthenticationResult loggedOut;
    world.authentication = {LoggedIn("G:1"), LoggedIn("G:2"), LoggedIn("G:2"), loggedOut, loggedOut};
    platform::social::SetGameKitWorld(world);
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    Finish();
    Finish();
    ASSERT_FALSE(GameCenterGetAccessToken().empty());

    // A running count and two reports not yet started.
    Queue(SNS_REQUEST_TYPE_NUMBER_OF_MATCHES, &SNSWrapperBase::getNumberOfMatches);
    Queue(SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, &SNSWrapperBase::gotAchievement);
    Queue(SNS_REQUEST_TYPE_GOT_MULTIPLE_ACHIEVEMENTS, &SNSWrapperBase::gotMultipleAchievements);
    Facade()->update();  // the count starts
    // GameKit answers the count, then reports the switch, before the next
    // update: the log-in goes in front of the running count.
    ASSERT_TRUE(platform::social::DeliverNextAuthentication());
    for (int i = 0; i < 10; ++i)
        platform::RunLoop::Main().RunOnce(0.001);
    const SNSRequestState login = Finish();
    EXPECT_EQ(login.m_requestType, SNS_REQUEST_TYPE_LOGIN);
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_TRUE(login.m_playerChanged);
    // The count keeps its own answer, and the reports are gone.
    const SNSRequestState count = Finish();
    EXPECT_EQ(count.m_requestType, SNS_REQUEST_TYPE_NUMBER_OF_MATCHES);
    EXPECT_EQ(count.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(Facade()->queuedRequestCount(), 0u);

    // The same player again changes nothing.
    ASSERT_TRUE(platform::social::DeliverNextAuthentication());
    Turn();
    EXPECT_EQ(Facade()->queuedRequestCount(), 0u);

    ASSERT_TRUE(platform::social::DeliverNextAuthentication());
    const SNSRequestState logout = Finish();
    EXPECT_EQ(logout.m_requestType, SNS_REQUEST_TYPE_LOGOUT);
    EXPECT_EQ(logout.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_TRUE(GameCenterGetAccessToken().empty());
    // A log-out while nobody is logged in adds nothing.
    ASSERT_TRUE(platform::social::DeliverNextAuthentication());
    Turn();
    EXPECT_EQ(Facade()->queuedRequestCount(), 0u);
}

TEST_F(GameCenter, MatchesAreCountedAndAnErrorClearsTheToken) {
    platform::social::GameKitWorld world;
    world.authentication = {LoggedIn("G:7")};
    world.turnBasedMatches = 3;
    platform::social::SetGameKitWorld(world);
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    Finish();
    Finish();
    Queue(SNS_REQUEST_TYPE_NUMBER_OF_MATCHES, &SNSWrapperBase::getNumberOfMatches);
    const SNSRequestState three = Finish();
    EXPECT_EQ(three.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(three.m_intResult, 3);

    platform::social::EditGameKitWorld([](platform::social::GameKitWorld& edited) {
        edited.matchesError = GKError{"GKErrorDomain", 3, "Could not connect to the server.", {}};
    });
    ASSERT_FALSE(GameCenterGetAccessToken().empty());
    Queue(SNS_REQUEST_TYPE_NUMBER_OF_MATCHES, &SNSWrapperBase::getNumberOfMatches);
    const SNSRequestState failed = Finish();
    EXPECT_EQ(failed.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(failed.m_resultString, "Could not connect to the server.");
    EXPECT_EQ(failed.m_errorCode, 3);
    EXPECT_TRUE(GameCenterGetAccessToken().empty());
}

TEST_F(GameCenter, AutoLogInRulesAndRefusals) {
    platform::social::GameKitWorld world;
    world.authentication = {LoggedIn("G:9")};
    world.identityError = GKError{"GKErrorDomain", 15, "The player is not signed in.", {}};
    platform::social::SetGameKitWorld(world);
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, false);
    const SNSRequestState init = Finish();
    EXPECT_EQ(init.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_NE(init.m_resultString.find("auto logIn was disabled"), std::string::npos);
    EXPECT_TRUE(Facade()->hasSNSBeenInitialized(CLIENT_SNS_GAME_CENTER));
    ASSERT_NE(GameCenterKQSocialLib::instance(), nullptr);

    // Not logged in: the count is refused without asking GameKit.
    Queue(SNS_REQUEST_TYPE_NUMBER_OF_MATCHES, &SNSWrapperBase::getNumberOfMatches);
    EXPECT_EQ(Finish().m_resultString,
              "GameCenterSNSWrapper ERROR: Player is not authenticated!\n");

    Facade()->TriggerAutoLogIn(CLIENT_SNS_GAME_CENTER);
    const SNSRequestState trigger = Finish();
    EXPECT_EQ(trigger.m_requestType, SNS_REQUEST_TYPE_TRIGGER_AUTO_LOGIN);
    EXPECT_EQ(trigger.m_state, SNS_REQUEST_STATE_DONE);
    // The identity signature failed: the log-in ends with GameKit's text.
    const SNSRequestState login = Finish();
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(login.m_resultString, "The player is not signed in.");
    EXPECT_EQ(login.m_errorCode, 15);

    Queue(SNS_REQUEST_TYPE_TRIGGER_AUTO_LOGIN, &SNSWrapperBase::triggerAutoLogIn);
    EXPECT_NE(Finish().m_resultString.find("already triggerd"), std::string::npos);
    for (int32_t type : {SNS_REQUEST_TYPE_LOGIN, SNS_REQUEST_TYPE_APP_ID}) {
        Queue(type, type == SNS_REQUEST_TYPE_LOGIN ? &SNSWrapperBase::login
                                                   : &SNSWrapperBase::getAppid);
        EXPECT_NE(Finish().m_resultString.find("does not support request"), std::string::npos);
    }
}

platform::Image Picture(int width, int height, uint8_t shade) {
    platform::Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i)
        image.rgba.insert(image.rgba.end(), {shade, static_cast<uint8_t>(i), 0x40, 0xFF});
    return image;
}

TEST_F(GameCenter, PlayersFriendsAndPhotos) {
    platform::social::GameKitWorld world;
    world.authentication = {LoggedIn("G:1")};
    world.localSmallPhoto = Picture(4, 4, 1);
    world.localNormalPhoto = Picture(8, 6, 2);
    using Entry = platform::social::GKFriendEntry;
    world.friends = std::vector<Entry>{{Entry::kIdText, "G:2"},
                                       {Entry::kPlayer, "G:3"},
                                       {Entry::kOther, ""},
                                       {Entry::kIdText, "G:2"}};
    world.players["G:2"] = {"G:2", std::string("Rook"), true, {}, Picture(5, 3, 9), {}};
    world.players["G:3"] = {"G:3", std::string("Vex"), false, {}, {}, {}};
    world.players["G:4"] = {"G:4", std::nullopt, false, {}, {}, {}};
    platform::social::SetGameKitWorld(world);
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    Finish();
    Finish();

    auto run = [&](int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&),
                   const std::function<void(SNSRequestState&)>& parameters) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_GAME_CENTER,
            [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); }, type,
            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        parameters(*request);
        Facade()->appendRequest(request);
        return Finish();
    };
    auto ids = [](std::vector<std::string> list) {
        return [list](SNSRequestState& r) {
            r.writeParamCount(1);
            r.writeStringListParam(list);
        };
    };
    auto filter = [](int32_t value) {
        return [value](SNSRequestState& r) {
            r.writeParamCount(2);
            r.writeIntParam(value);
            r.writeStringListParam({});
        };
    };
    auto none = [](SNSRequestState& r) { r.writeParamCount(0); };

    EXPECT_EQ(run(SNS_REQUEST_TYPE_UID, &SNSWrapperBase::getUid, none).m_resultString, "G:1");
    EXPECT_EQ(run(SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName, none).m_resultString,
              "Demo Player");

    const SNSRequestState friends =
        run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, filter(FRIEND_ALL));
    EXPECT_EQ(friends.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(friends.m_stringList, (std::vector<std::string>{"G:2", "G:3", "G:2"}));
    const SNSRequestState data =
        run(SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData, filter(FRIEND_ALL));
    ASSERT_EQ(data.m_userData.size(), 2u);
    EXPECT_EQ(data.m_userData.at("G:3").m_fields,
              (std::map<std::string, std::string>{{"name", "G:3"}}));
    EXPECT_TRUE(data.m_stringList.empty());
    EXPECT_NE(run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, filter(FRIEND_PLAYING))
                  .m_resultString.find("in snsConfig.json as being supported"),
              std::string::npos);

    // A photo of another player needs a user-data answer that listed them.
    auto avatarOf = [](const std::string& id) {
        return [id](SNSRequestState& r) {
            r.writeParamCount(1);
            r.writeStringParam(id);
        };
    };
    EXPECT_EQ(run(SNS_REQUEST_TYPE_USER_AVATAR, &SNSWrapperBase::getUserAvatar, avatarOf("G:2"))
                  .m_resultString,
              "Error: you should call getUserData before trying to get a user's avatar");
    run(SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, ids({"G:2"}));
    EXPECT_EQ(run(SNS_REQUEST_TYPE_USER_AVATAR, &SNSWrapperBase::getUserAvatar, avatarOf("G:2"))
                  .m_state,
              SNS_REQUEST_STATE_ERROR);
    const SNSRequestState users = run(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData,
                                      ids({"G:3", "G:2", "G:4", "G:9"}));
    EXPECT_EQ(users.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(users.m_resultString, "Error: A user has a null id or alias");
    ASSERT_EQ(users.m_userData.size(), 2u);
    EXPECT_EQ(users.m_userData.at("G:2").m_fields,
              (std::map<std::string, std::string>{
                  {"id", "G:2"}, {"isFriend", "true"}, {"name", "Rook"}}));
    EXPECT_EQ(users.m_userData.at("G:3").m_fields.at("isFriend"), "false");
    const SNSRequestState names =
        run(SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, ids({"G:2", "G:4"}));
    EXPECT_EQ(names.m_resultString, "Error: no player connected");
    EXPECT_TRUE(names.m_stringMap.empty());

    // Photos: PNG bytes an outside decoder reads back as the fixture's pixels.
    struct Photo {
        int32_t type;
        std::function<void(SNSRequestState&)> parameters;
        platform::Image expected;
    };
    auto flag = [](int32_t value) {
        return [value](SNSRequestState& r) {
            r.writeParamCount(1);
            r.writeIntParam(value);
        };
    };
    for (const Photo& photo :
         std::vector<Photo>{{SNS_REQUEST_TYPE_AVATAR, flag(0), world.localSmallPhoto},
                            {SNS_REQUEST_TYPE_AVATAR, flag(7), world.localNormalPhoto},
                            {SNS_REQUEST_TYPE_USER_AVATAR, avatarOf("G:2"),
                             world.players["G:2"].normalPhoto}}) {
        SNSRequestState done =
            run(photo.type,
                photo.type == SNS_REQUEST_TYPE_AVATAR ? &SNSWrapperBase::getAvatar
                                                      : &SNSWrapperBase::getUserAvatar,
                photo.parameters);
        ASSERT_EQ(done.m_state, SNS_REQUEST_STATE_DONE) << done.m_resultString;
        const std::string path = ::testing::TempDir() + "gamecenter_photo.png";
        {
            std::ofstream out(path, std::ios::binary);
            std::vector<uint8_t> bytes(done.m_resultStream.getLength());
            done.m_resultStream.seek(0, 0);
            done.m_resultStream.read(bytes.data(), bytes.size());
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        const std::string script =
            "/usr/bin/python3 -c \"import sys; from PIL import Image; i=Image.open(sys.argv[1]); "
            "print(i.format, i.mode, i.size[0], i.size[1], i.tobytes().hex())\" " + path;
        FILE* reader = popen(script.c_str(), "r");
        ASSERT_NE(reader, nullptr);
        std::string line(4096, '\0');
        const bool read = std::fgets(line.data(), static_cast<int>(line.size()), reader) != nullptr;
        EXPECT_EQ(pclose(reader), 0);
        ASSERT_TRUE(read);
        std::string hex;
        for (uint8_t byte : photo.expected.rgba) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        EXPECT_EQ(line.c_str(), "PNG RGBA " + std::to_string(photo.expected.width) + " " +
                                    std::to_string(photo.expected.height) + " " + hex + "\n");
    }
    // A player without a photo answers neither photo nor error.
    run(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, ids({"G:3"}));
    EXPECT_EQ(run(SNS_REQUEST_TYPE_USER_AVATAR, &SNSWrapperBase::getUserAvatar, avatarOf("G:3"))
                  .m_state,
              SNS_REQUEST_STATE_ERROR);

    // An error without a list stays an error.
    platform::social::EditGameKitWorld([](platform::social::GameKitWorld& edited) {
        edited.friends.reset();
        edited.friendsError = GKError{"GKErrorDomain", 3, "No network.", {}};
    });
    const SNSRequestState lost =
        run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, filter(FRIEND_ALL));
    EXPECT_EQ(lost.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(lost.m_resultString, "No network.");
    EXPECT_TRUE(lost.m_stringList.empty());
}

TEST(GameCenterEntryPoints, AvailabilityAndPlayerLists) {
    struct Case {
        bool hasClass;
        const char* version;
        bool available;
    };
    for (const Case& c : std::vector<Case>{{true, "4.1", true},
                                           {true, "4.0.9", false},
                                           {true, "4.10", true},
                                           {true, "12.0", true},
                                           {false, "8.0", false}}) {
        platform::social::GameKitWorld world;
        world.available = c.hasClass;
        platform::social::SetGameKitWorld(world);
        platform::SetSetting("device.systemVersion", c.version);
        EXPECT_EQ(GameCenterIsAvailable(), c.available) << c.version;
    }
    platform::SetSetting("device.systemVersion", "8.0");
    platform::social::SetGameKitWorld({});
    EXPECT_EQ(GameCenterSplitPlayers("a,b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(GameCenterSplitPlayers("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(GameCenterSplitPlayers(""), std::vector<std::string>{""});

    SNSRequestState request(CLIENT_SNS_GAME_CENTER, nullptr, 0, 0, 1);
    GameCenterKQSocialLib::setError(GKError{"d", 4, "Bad.", {{"other", "x"}}}, &request);
    EXPECT_EQ(request.m_resultString, "Bad.");
    EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_ERROR);
    GameCenterKQSocialLib::setError(GKError{"d", 4, "Bad.", {}}, nullptr);
}

}  // namespace
