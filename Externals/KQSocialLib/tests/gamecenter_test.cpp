// The Game Center network on GameKit's stand-in: the start-up's log-in
// behind the INIT, a cancelled log-in view, a player switch over queued
// achievement reports and a log-out, the access token read back by an
// independent JSON and Base64 reader, the match count and the backend's
// auto log-in rules.
#include "KQSocialLib/GameCenterKQSocialLib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "facade_turns.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/social/composers.h"
#include "platform/user_defaults.h"
#include "temp_sandbox.h"

using namespace sociallib;
using platform::social::GKAuthenticationResult;
using platform::social::GKError;

namespace {

// Builds the GameKit answer for a signed-in player. Tests line up such answers in
// world.authentication, where they are used in order: the first at start-up, a later one after a
// log-in view or when DeliverNextAuthentication() is called.
GKAuthenticationResult LoggedIn(const std::string& id) {
    GKAuthenticationResult result;
    result.authenticated = true;
    result.playerId = id;
    return result;
}

// An answer that settles nothing yet: it brings a view for the player, with neither a log-in nor
// an error. A test that uses it needs a second answer behind it to end the log-in.
GKAuthenticationResult LoginView() {
    GKAuthenticationResult result;
    result.withViewController = true;
    return result;
}

// An answer with an error and no player. The code is the part that varies, since the log-in treats
// a cancel in its own way.
GKAuthenticationResult Failed(int64_t code) {
    GKAuthenticationResult result;
    result.error = GKError{"GKErrorDomain", code, "The requested operation has been cancelled.", {}};
    return result;
}

// The fixture runs the facade against a scripted GameKit world. A test sets the world, starts the
// network with initSNS(), takes the finished requests off one by one with Finish(), and can queue
// further operations or change the world in between. The order matters: the world must be in place
// before initSNS(), as the start-up already asks for its first answer.
class GameCenter : public ::testing::Test {
protected:
    void SetUp() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader([](const char*, std::string& text) {
            text = R"({"snsConfig":{"iPhone":{"GameCenter":{}}}})";
            return true;
        });
        // The standard defaults are one object for the whole process. Reloading them now, when
        // sandbox_ already exists, keeps a player remembered by an earlier test from deciding
        // whether this one counts as a change.
        platform::UserDefaults::Standard().Reload();
        RegisterGameCenterBackend();
        // The log-in view, the challenge sheets and the leaderboards are shown over this
        // controller. Only its address is passed, and as a fixture member it outlives the facade
        // destroyed in TearDown().
        GameCenterSetGameViewController(&game_);
    }
    void TearDown() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        UnregisterSNSBackend(CLIENT_SNS_GAME_CENTER);
        // The world is global too, so an empty one replaces it and no scripted answers or errors
        // reach the next test.
        platform::social::SetGameKitWorld({});
    }
    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }

    // Turns the facade and the main loop until the head has ended; a copy
    // of it, popped.
    SNSRequestState Finish() { return sociallib::testing::FinishHead(); }
    // Used where nothing is expected to happen: Finish() waits for an end that would not come,
    // while this gives stray work 20 turns to show itself and leaves the queue as it is.
    void Turn(int turns = 20) {
        for (int i = 0; i < turns; ++i) {
            Facade()->update();
            platform::RunLoop::Main().RunOnce(0.001);
        }
    }
    // Queues an operation without parameters. The lambda calls it on whichever backend the core
    // passes in, so the request goes through the core's checks like any other. The request starts
    // as QUEUED and runs in a later update().
    SNSRequestState* Queue(int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&)) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_GAME_CENTER,
            [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); }, type,
            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        // The count is written even when it is zero, since it leads the parameters in every
        // request built here.
        request->writeParamCount(0);
        Facade()->appendRequest(request);
        return request;
    }

    // The player remembered on the device lives in this test's own sandbox.
    platform::testing::TempSandbox sandbox_{"gamecenter"};
    platform::ViewController game_;
};

TEST_F(GameCenter, StartUpLogsInBehindTheInitAndTheTokenIsTheIdentitySignature) {
    platform::social::GameKitWorld world;
    world.authentication = {LoggedIn("G:1001")};
    // The bytes include 0x00 and 0xFF, so text handling that stops at a zero would show. These
    // five bytes encode as AP8Qfj8= and the four of the salt as 3q2+7w==, which covers both
    // lengths of padding and the plus sign of the standard alphabet.
    world.identity->signature = {0x00, 0xFF, 0x10, 0x7E, 0x3F};
    world.identity->salt = {0xDE, 0xAD, 0xBE, 0xEF};
    // The largest unsigned 64-bit value. It fits neither a signed integer nor a double exactly, so
    // it comes through whole only if the token carries it as text.
    world.identity->timestamp = 18446744073709551615ull;
    platform::social::SetGameKitWorld(world);

    // With the last argument true the start-up queues a LOGIN behind the INIT, which is why two
    // calls of Finish() follow.
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    const SNSRequestState init = Finish();
    EXPECT_EQ(init.m_requestType, SNS_REQUEST_TYPE_INIT);
    EXPECT_EQ(init.m_state, SNS_REQUEST_STATE_DONE);
    const SNSRequestState login = Finish();
    EXPECT_EQ(login.m_requestType, SNS_REQUEST_TYPE_LOGIN);
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_DONE) << login.m_resultString;
    // The sandbox starts without a remembered player, so the first one to log in counts as a
    // change. No view was needed, hence no user interaction.
    EXPECT_TRUE(login.m_playerChanged);
    EXPECT_FALSE(login.m_userInteraction);
    EXPECT_TRUE(Facade()->getBackend(CLIENT_SNS_GAME_CENTER)->isLoggedIn());
    // The id is stored on the device, and the second start below compares its player with it.
    EXPECT_EQ(platform::UserDefaults::Standard().StringForKey(GameCenterKQSocialLib::playerIdKey()),
              "G:1001");

    // The token as an outside reader sees it.
    const std::string token = Facade()->getBackend(CLIENT_SNS_GAME_CENTER)->getAccessToken();
    EXPECT_EQ(token, Facade()->getBackend(CLIENT_SNS_GAME_CENTER)->getAuthToken());
    const std::string path = ::testing::TempDir() + "gamecenter_token.json";
    // The stream is a temporary that closes at the end of this statement, so the whole token is on
    // disk before the reader opens it.
    std::ofstream(path) << token;
    // The script insists on exactly four keys, all with string values, and validate=True rejects
    // any character outside the Base64 alphabet. A failed assertion ends Python with a non-zero
    // status, which pclose() reports below.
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
    // Closed before the check on the line, so the process is collected even when it printed
    // nothing.
    EXPECT_EQ(pclose(reader), 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), "00ff107e3f deadbeef 18446744073709551615 "
                                 "https://gamekit.invalid/public-key.cer\n");

    // The same player on a later start: no change of player.
    ClientSNSInterface::destroyInstance();
    // The facade is new but the stored player id is not, which is what a later start of the game
    // looks like. The answer is scripted again for this start.
    world.authentication = {LoggedIn("G:1001")};
    platform::social::SetGameKitWorld(world);
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    // This first one is the INIT; the LOGIN comes next.
    Finish();
    const SNSRequestState again = Finish();
    EXPECT_EQ(again.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_FALSE(again.m_playerChanged);
}

TEST_F(GameCenter, ACancelledLogInViewEndsTheLogInAfterAFinishedInit) {
    std::vector<int32_t> opened;
    std::vector<int32_t> closed;
    // The callbacks record the network's number each time a view opens or closes, so the lists at
    // the end show both which network it was and how often.
    Facade()->setViewCallbacks([&](int32_t n) { opened.push_back(n); },
                               [&](int32_t n) { closed.push_back(n); });
    platform::social::GameKitWorld world;
    // The first answer brings the view, the second is the player's cancel. Together they make one
    // log-in, not two.
    world.authentication = {LoginView(), Failed(platform::social::kGKErrorCancelled)};
    platform::social::SetGameKitWorld(world);

    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    // GameKit's first answer hands over its log-in view, shown over the game.
    bool presented = false;
    // Turns both loops until the view is over the game, at most 200 times. Nothing is popped here,
    // so the INIT is still the head for the Finish() below.
    for (int i = 0; i < 200 && !presented; ++i) {
        Facade()->update();
        platform::RunLoop::Main().RunOnce(0.001);
        presented = platform::social::PresentedViewController(game_) != nullptr;
    }
    const SNSRequestState init = Finish();
    // The INIT ends well even though the log-in behind it fails: the two results are kept apart.
    EXPECT_EQ(init.m_state, SNS_REQUEST_STATE_DONE);
    const SNSRequestState login = Finish();
    EXPECT_EQ(login.m_requestType, SNS_REQUEST_TYPE_LOGIN);
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_TRUE(login.m_cancelled);
    EXPECT_TRUE(login.m_userInteraction);
    // A cancel is turned into the library's own error 300 with its own text, so the message given
    // to Failed() does not appear in the result.
    EXPECT_EQ(login.m_errorCode, 300);
    EXPECT_EQ(login.m_resultString, "The operation couldn't be completed. (KQSocialLib_GKEncoding "
                                    "error 300.) You weren't previously logged in");
    EXPECT_EQ(GameCenterKQSocialLib::instance()->authVCModalStyle, 6);
    EXPECT_EQ(platform::social::PresentedViewController(game_), nullptr);
    // Whole lists are compared, so a view reported twice, or closed without having been opened,
    // would fail.
    EXPECT_EQ(opened, std::vector<int32_t>{CLIENT_SNS_GAME_CENTER});
    EXPECT_EQ(closed, std::vector<int32_t>{CLIENT_SNS_GAME_CENTER});
    EXPECT_FALSE(Facade()->getBackend(CLIENT_SNS_GAME_CENTER)->isLoggedIn());
}

TEST_F(GameCenter, ASwitchDropsQueuedReportsAndALogOutClearsTheToken) {
    platform::social::GameKitWorld world;
    GKAuthenticationResult loggedOut;
    // Five answers in order: G:1 at start-up, the switch to G:2, G:2 once more, a log-out, and a
    // second log-out with nobody left to log out.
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
    // One update starts the head only. The two reports behind it stay queued, and only queued ones
    // are dropped by the switch.
    Facade()->update();  // the count starts
    // GameKit answers the count, then reports the switch, before the next
    // update: the log-in goes in front of the running count.
    ASSERT_TRUE(platform::social::DeliverNextAuthentication());
    // Only the run loop turns here, not the facade. The count's answer and the switch both arrive
    // while the count is still the head in the facade's eyes.
    for (int i = 0; i < 10; ++i)
        platform::RunLoop::Main().RunOnce(0.001);
    const SNSRequestState login = Finish();
    // The count was queued first, yet the log-in is handed out first, because the switch put it at
    // the front.
    EXPECT_EQ(login.m_requestType, SNS_REQUEST_TYPE_LOGIN);
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_TRUE(login.m_playerChanged);
    // The count keeps its own answer, and the reports are gone.
    const SNSRequestState count = Finish();
    EXPECT_EQ(count.m_requestType, SNS_REQUEST_TYPE_NUMBER_OF_MATCHES);
    EXPECT_EQ(count.m_state, SNS_REQUEST_STATE_DONE);
    // Four requests were in play and two came out. Had the switch kept the achievement reports,
    // two would still be waiting here, to be credited to the wrong player.
    EXPECT_EQ(Facade()->queuedRequestCount(), 0u);

    // The same player again changes nothing.
    ASSERT_TRUE(platform::social::DeliverNextAuthentication());
    // No request is expected, so Turn() is used in place of Finish().
    Turn();
    EXPECT_EQ(Facade()->queuedRequestCount(), 0u);

    ASSERT_TRUE(platform::social::DeliverNextAuthentication());
    // The log-out arrives as a request of its own that nobody queued, and the token is gone once
    // it has ended.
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

    // Only the error is added; turnBasedMatches is still 3. The failed result therefore shows that
    // an error wins over a count.
    platform::social::EditGameKitWorld([](platform::social::GameKitWorld& edited) {
        edited.matchesError = GKError{"GKErrorDomain", 3, "Could not connect to the server.", {}};
    });
    // Makes sure there is a token to lose, as the last check would otherwise prove nothing.
    ASSERT_FALSE(GameCenterGetAccessToken().empty());
    Queue(SNS_REQUEST_TYPE_NUMBER_OF_MATCHES, &SNSWrapperBase::getNumberOfMatches);
    const SNSRequestState failed = Finish();
    EXPECT_EQ(failed.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(failed.m_resultString, "Could not connect to the server.");
    EXPECT_EQ(failed.m_errorCode, 3);
    // The failed count also clears the token, although the player was not logged out by GameKit.
    EXPECT_TRUE(GameCenterGetAccessToken().empty());
}

TEST_F(GameCenter, AutoLogInRulesAndRefusals) {
    platform::social::GameKitWorld world;
    world.authentication = {LoggedIn("G:9")};
    // GameKit accepts the player but refuses the identity signature. The log-in needs both, so it
    // fails further down in spite of LoggedIn("G:9").
    world.identityError = GKError{"GKErrorDomain", 15, "The player is not signed in.", {}};
    platform::social::SetGameKitWorld(world);
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, false);
    const SNSRequestState init = Finish();
    // With auto log-in switched off the INIT ends in an error, yet the network counts as
    // initialised. That lets the later requests through to the backend, so the state of the INIT
    // alone does not tell whether the network can be used.
    EXPECT_EQ(init.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_NE(init.m_resultString.find("auto logIn was disabled"), std::string::npos);
    EXPECT_TRUE(Facade()->hasSNSBeenInitialized(CLIENT_SNS_GAME_CENTER));
    ASSERT_NE(GameCenterKQSocialLib::instance(), nullptr);

    // Not logged in: the count is refused without asking GameKit.
    Queue(SNS_REQUEST_TYPE_NUMBER_OF_MATCHES, &SNSWrapperBase::getNumberOfMatches);
    EXPECT_EQ(Finish().m_resultString,
              "GameCenterSNSWrapper ERROR: Player is not authenticated!\n");

    // The trigger makes up for the log-in left out at start-up. It ends at once as DONE and puts
    // the LOGIN behind itself, so two results follow.
    Facade()->TriggerAutoLogIn(CLIENT_SNS_GAME_CENTER);
    const SNSRequestState trigger = Finish();
    EXPECT_EQ(trigger.m_requestType, SNS_REQUEST_TYPE_TRIGGER_AUTO_LOGIN);
    EXPECT_EQ(trigger.m_state, SNS_REQUEST_STATE_DONE);
    // The identity signature failed: the log-in ends with GameKit's text.
    const SNSRequestState login = Finish();
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(login.m_resultString, "The player is not signed in.");
    EXPECT_EQ(login.m_errorCode, 15);

    // A second trigger is refused even though the log-in started by the first one failed.
    Queue(SNS_REQUEST_TYPE_TRIGGER_AUTO_LOGIN, &SNSWrapperBase::triggerAutoLogIn);
    EXPECT_NE(Finish().m_resultString.find("already triggerd"), std::string::npos);
    // A LOGIN queued by hand is refused like an unsupported operation; log-ins come from the
    // start-up, the trigger or GameKit itself.
    for (int32_t type : {SNS_REQUEST_TYPE_LOGIN, SNS_REQUEST_TYPE_APP_ID}) {
        Queue(type, type == SNS_REQUEST_TYPE_LOGIN ? &SNSWrapperBase::login
                                                   : &SNSWrapperBase::getAppid);
        EXPECT_NE(Finish().m_resultString.find("does not support request"), std::string::npos);
    }
}

// Makes a picture whose bytes give away mistakes: red holds the shade that tells one picture from
// another, green counts the pixels, so swapped rows or columns change the result. The count wraps
// after 255, well above the 48 pixels of the largest picture here.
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
    // The pictures differ in size as well as shade, so a small photo returned in place of a normal
    // one cannot pass.
    world.localSmallPhoto = Picture(4, 4, 1);
    world.localNormalPhoto = Picture(8, 6, 2);
    using Entry = platform::social::GKFriendEntry;
    // Four entries: an id as text, a player object, something that is neither, and G:2 again. They
    // cover both usable forms, an entry to skip and a duplicate.
    world.friends = std::vector<Entry>{{Entry::kIdText, "G:2"},
                                       {Entry::kPlayer, "G:3"},
                                       {Entry::kOther, ""},
                                       {Entry::kIdText, "G:2"}};
    world.players["G:2"] = {"G:2", std::string("Rook"), true, {}, Picture(5, 3, 9), {}};
    world.players["G:3"] = {"G:3", std::string("Vex"), false, {}, {}, {}};
    // G:4 is known but has no alias, while G:9, asked for below, is not in the world at all.
    world.players["G:4"] = {"G:4", std::nullopt, false, {}, {}, {}};
    platform::social::SetGameKitWorld(world);
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    Finish();
    Finish();

    // Like Queue(), but lets the caller write the parameters and waits for the end. The parameters
    // must be written before the append, since the request may start at the next update.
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
    // The friend requests take the filter first and then a list of strings, which stays empty
    // here.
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
    // The unusable entry is left out and the duplicate is kept, in GameKit's order: four entries
    // give three ids.
    EXPECT_EQ(friends.m_stringList, (std::vector<std::string>{"G:2", "G:3", "G:2"}));
    const SNSRequestState data =
        run(SNS_REQUEST_TYPE_FRIENDS_DATA, &SNSWrapperBase::getFriendsData, filter(FRIEND_ALL));
    // The same friends give two records, because the data is keyed by id and the second G:2 falls
    // onto the first.
    ASSERT_EQ(data.m_userData.size(), 2u);
    // The name is the id, not the alias Vex: friend data comes from the list alone, without
    // loading the players.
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
    // Loading names does not count: the avatar is refused again afterwards, and only the user-data
    // request further down opens the way.
    run(SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, ids({"G:2"}));
    EXPECT_EQ(run(SNS_REQUEST_TYPE_USER_AVATAR, &SNSWrapperBase::getUserAvatar, avatarOf("G:2"))
                  .m_state,
              SNS_REQUEST_STATE_ERROR);
    const SNSRequestState users = run(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData,
                                      ids({"G:3", "G:2", "G:4", "G:9"}));
    // An error and data together: G:4 has no alias and G:9 is unknown, so the request fails, yet
    // G:3 and G:2 are still delivered. A caller that looks at the state alone would throw away two
    // good records.
    EXPECT_EQ(users.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(users.m_resultString, "Error: A user has a null id or alias");
    ASSERT_EQ(users.m_userData.size(), 2u);
    EXPECT_EQ(users.m_userData.at("G:2").m_fields,
              (std::map<std::string, std::string>{
                  {"id", "G:2"}, {"isFriend", "true"}, {"name", "Rook"}}));
    EXPECT_EQ(users.m_userData.at("G:3").m_fields.at("isFriend"), "false");
    const SNSRequestState names =
        run(SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, ids({"G:2", "G:4"}));
    // Names are stricter than user data. One player without an alias fails the whole answer, and
    // not even Rook's name is delivered.
    EXPECT_EQ(names.m_resultString, "Error: no player connected");
    EXPECT_TRUE(names.m_stringMap.empty());

    // Photos: PNG bytes an outside decoder reads back as the fixture's pixels.
    struct Photo {
        int32_t type;
        std::function<void(SNSRequestState&)> parameters;
        platform::Image expected;
    };
    // The own avatar takes a number as a flag: 0 asks for the small photo, and the 7 below shows
    // that a value other than 1 also gives the normal one.
    auto flag = [](int32_t value) {
        return [value](SNSRequestState& r) {
            r.writeParamCount(1);
            r.writeIntParam(value);
        };
    };
    // The signed-in player's own data comes back like anyone's, so that the
    // picture asked for by id follows it.
    const SNSRequestState self =
        run(SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, ids({"G:1"}));
    ASSERT_EQ(self.m_state, SNS_REQUEST_STATE_DONE) << self.m_resultString;
    EXPECT_EQ(self.m_userData.at("G:1").m_fields,
              (std::map<std::string, std::string>{
                  {"id", "G:1"}, {"isFriend", "false"}, {"name", "Demo Player"}}));
    // The user data of G:1 was loaded just above, and G:2 was listed by the earlier answer that
    // ended in an error. That is enough for both to be asked for by id here.
    for (const Photo& photo :
         std::vector<Photo>{{SNS_REQUEST_TYPE_AVATAR, flag(0), world.localSmallPhoto},
                            {SNS_REQUEST_TYPE_AVATAR, flag(7), world.localNormalPhoto},
                            {SNS_REQUEST_TYPE_USER_AVATAR, avatarOf("G:2"),
                             world.players["G:2"].normalPhoto},
                            {SNS_REQUEST_TYPE_USER_AVATAR, avatarOf("G:1"),
                             world.localNormalPhoto}}) {
        SNSRequestState done =
            run(photo.type,
                photo.type == SNS_REQUEST_TYPE_AVATAR ? &SNSWrapperBase::getAvatar
                                                      : &SNSWrapperBase::getUserAvatar,
                photo.parameters);
        ASSERT_EQ(done.m_state, SNS_REQUEST_STATE_DONE) << done.m_resultString;
        const std::string path = ::testing::TempDir() + "gamecenter_photo.png";
        {
            // The inner block closes the file before Python opens it. The path is the same for
            // every photo, and opening it anew cuts off the previous picture.
            std::ofstream out(path, std::ios::binary);
            std::vector<uint8_t> bytes(done.m_resultStream.getLength());
            // Back to the start before reading, so that all getLength() bytes are read whatever
            // the position was.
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
        // Room for the longest line: 8 by 6 pixels of 4 bytes make 384 hex digits, plus the short
        // text in front.
        std::string line(4096, '\0');
        const bool read = std::fgets(line.data(), static_cast<int>(line.size()), reader) != nullptr;
        EXPECT_EQ(pclose(reader), 0);
        ASSERT_TRUE(read);
        std::string hex;
        // Writes the expected pixels as two lower-case digits per byte, the form of Python's
        // hex().
        for (uint8_t byte : photo.expected.rgba) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        // c_str() ends the comparison at the zero written by fgets(). The string itself is 4096
        // characters long and would never be equal.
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
        // The list is taken away as a whole, which differs from an empty list: with nothing to
        // deliver, GameKit's error decides the result.
        edited.friends.reset();
        edited.friendsError = GKError{"GKErrorDomain", 3, "No network.", {}};
    });
    const SNSRequestState lost =
        run(SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, filter(FRIEND_ALL));
    EXPECT_EQ(lost.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(lost.m_resultString, "No network.");
    EXPECT_TRUE(lost.m_stringList.empty());
}

// Runs one Game Center request with its parameters to its end.
class GameCenterRequests : public GameCenter {
protected:
    // Logs in as G:1 whatever answers the given world had, and takes off the INIT and the LOGIN.
    // The log is emptied at the end, so a test counts only the GameKit calls it caused itself.
    void LogIn(platform::social::GameKitWorld world) {
        world.authentication = {LoggedIn("G:1")};
        platform::social::SetGameKitWorld(world);
        Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
        Finish();
        Finish();
        platform::social::TakeGameKitLog();
    }
    // Builds a request, lets the caller write its parameters, and returns a copy of it once it has
    // ended. It runs through the facade's queue, so whatever is ahead of it would be returned
    // instead; a test must take each result before asking for the next.
    SNSRequestState Run(int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&),
                        const std::function<void(SNSRequestState&)>& parameters) {
        auto* request = new SNSRequestState(
            CLIENT_SNS_GAME_CENTER,
            [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); }, type,
            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        parameters(*request);
        Facade()->appendRequest(request);
        return Finish();
    }
    // Writes the texts as string parameters with a matching count. They are captured by value
    // because the returned function is used after this call has ended.
    static std::function<void(SNSRequestState&)> Texts(std::vector<std::string> texts) {
        return [texts](SNSRequestState& r) {
            r.writeParamCount(static_cast<int32_t>(texts.size()));
            for (const std::string& text : texts)
                r.writeStringParam(text);
        };
    }
    // The parameters of a challenge in their fixed order: the leaderboard or achievement id, the
    // players, then the message.
    static std::function<void(SNSRequestState&)> IdPlayersMessage(std::string id,
                                                                 std::vector<std::string> players) {
        return [id, players](SNSRequestState& r) {
            r.writeParamCount(3);
            r.writeStringParam(id);
            r.writeStringListParam(players);
            r.writeStringParam("Beat this!");
        };
    }
};

TEST_F(GameCenterRequests, AchievementsUnlockIncrementAndReset) {
    platform::social::GameKitWorld world;
    world.achievements = {{"ach.rooftops", 80.0}};
    LogIn(world);
    auto client = GameCenterKQSocialLib::instance();
    // The progress was loaded by the log-in; no request of this test has asked for it.
    EXPECT_EQ(client->getAchievementForIdentifier("ach.rooftops"), 80.0);

    auto list = [](std::vector<std::string> ids) {
        return [ids](SNSRequestState& r) {
            r.writeParamCount(1);
            r.writeStringListParam(ids);
        };
    };
    // An empty list is refused before anything reaches GameKit, and so it is missing from the
    // three reports counted below.
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_GOT_MULTIPLE_ACHIEVEMENTS,
                  &SNSWrapperBase::gotMultipleAchievements, list({}))
                  .m_resultString,
              "Game Center error: no achievements ids");
    const SNSRequestState unlocked = Run(SNS_REQUEST_TYPE_GOT_MULTIPLE_ACHIEVEMENTS,
                                         &SNSWrapperBase::gotMultipleAchievements,
                                         list({"ach.first", "ach.second"}));
    EXPECT_EQ(unlocked.m_state, SNS_REQUEST_STATE_DONE);
    // The text speaks of an error even on success, so only the state can tell the two apart.
    EXPECT_EQ(unlocked.m_resultString, "Game Center error: posted the achievements with no error");
    // Unlocking means reporting 100 percent, and the value is remembered in the client too.
    EXPECT_EQ(client->getAchievementForIdentifier("ach.second"), 100.0);

    auto increment = [](std::string id, double by) {
        return [id, by](SNSRequestState& r) {
            r.writeParamCount(2);
            r.writeStringParam(id);
            // A double parameter: a tag the reader skips, then its eight bytes.
            const uint8_t tag[4] = {4, 0, 0, 0};
            r.m_parameters.write(tag, 4);
            uint64_t bits;
            // Copies the bits of the double instead of converting its value.
            std::memcpy(&bits, &by, sizeof bits);
            for (int i = 0; i < 8; ++i) {
                // The lowest byte goes first. For 30.0 the bits are 0x403E000000000000, so six
                // zero bytes are written, then 0x3E and 0x40.
                const uint8_t byte = static_cast<uint8_t>(bits >> (8 * i));
                r.m_parameters.write(&byte, 1);
            }
        };
    };
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_INCREMENT_ACHIEVEMENT, &SNSWrapperBase::incrementAchievement,
                  increment("ach.rooftops", 30.0))
                  .m_state,
              SNS_REQUEST_STATE_DONE);
    // An achievement without known progress starts from 0, so this increment reports 25.
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_INCREMENT_ACHIEVEMENT, &SNSWrapperBase::incrementAchievement,
                  increment("ach.never.seen", 25.0))
                  .m_state,
              SNS_REQUEST_STATE_DONE);
    platform::social::GameKitLog log = platform::social::TakeGameKitLog();
    ASSERT_EQ(log.achievementReports.size(), 3u);
    // Both ids of the list travel in one report, not in one each.
    EXPECT_EQ(log.achievementReports[0].size(), 2u);
    // The increment is added to the loaded progress: 80 plus 30 is reported as 110.
    EXPECT_EQ(log.achievementReports[1][0].second, 110.0);  // no clamping
    EXPECT_EQ(log.achievementReports[2][0].second, 25.0);

    auto none = [](SNSRequestState& r) { r.writeParamCount(0); };
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_RESET_ACHIEVEMENTS, &SNSWrapperBase::resetAchievements, none)
                  .m_state,
              SNS_REQUEST_STATE_DONE);
    // The reset clears the remembered progress as well. Otherwise the next increment would start
    // from the old 110.
    EXPECT_EQ(client->getAchievementForIdentifier("ach.rooftops"), 0.0);

    platform::social::EditGameKitWorld([](platform::social::GameKitWorld& edited) {
        edited.reportError = GKError{"GKErrorDomain", 8, "Not allowed.", {}};
    });
    const SNSRequestState refused =
        Run(SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, &SNSWrapperBase::gotAchievement, Texts({"ach.x"}));
    // GameKit's own text is kept behind a fixed prefix, and its code is passed on unchanged.
    EXPECT_EQ(refused.m_resultString, "Game Center error: Not allowed.");
    EXPECT_EQ(refused.m_errorCode, 8);
    EXPECT_EQ(refused.m_state, SNS_REQUEST_STATE_ERROR);
}

TEST_F(GameCenterRequests, ChallengesOfferOnlyLowerFriendsAndEndWhenTheSheetIsGone) {
    platform::social::GameKitWorld world;
    world.players["G:2"] = {"G:2", std::string("Rook"), true, {}, {}, {}};
    world.players["G:3"] = {"G:3", std::string("Vex"), true, {}, {}, {}};
    world.players["G:4"] = {"G:4", std::string("Ash"), true, {}, {}, {}};
    world.players["G:5"] = {"G:5", std::string("Stranger"), false, {}, {}, {}};
    // The player has 500, and each other entry tests one rule: G:4 is higher, G:3 is equal, G:5 is
    // lower but no friend, and G:2 with 300 is lower and a friend. Only G:2 may be offered.
    world.scores["board.score"] = {{"G:4", 700}, {"G:1", 500}, {"G:3", 500}, {"G:5", 400},
                                   {"G:2", 300}};
    world.challengeablePlayers = {"G:3"};
    LogIn(world);

    const SNSRequestState lower = Run(SNS_REQUEST_TYPE_SELECT_LEADERBOARD_CHALLENGEABLE_PLAYERS,
                                      &SNSWrapperBase::selectLeaderboardChallengeablePlayers,
                                      Texts({"board.score"}));
    EXPECT_EQ(lower.m_state, SNS_REQUEST_STATE_DONE) << lower.m_resultString;
    EXPECT_EQ(lower.m_stringList, std::vector<std::string>{"G:2"});
    platform::social::GameKitLog log = platform::social::TakeGameKitLog();
    // Two queries in sequence: the first fetches the player's own score, and the second fetches
    // those it is compared with.
    ASSERT_EQ(log.scoreQueries.size(), 2u);
    EXPECT_EQ(log.scoreQueries[0].playerIds, std::vector<std::string>{"G:1"});
    EXPECT_EQ(log.scoreQueries[0].timeScope, 2);
    EXPECT_EQ(log.scoreQueries[1].playerScope, 1);
    EXPECT_EQ(log.scoreQueries[1].rangeLength, 100);

    const SNSRequestState none =
        Run(SNS_REQUEST_TYPE_SELECT_LEADERBOARD_CHALLENGEABLE_PLAYERS,
            &SNSWrapperBase::selectLeaderboardChallengeablePlayers, Texts({"board.empty"}));
    EXPECT_EQ(none.m_resultString,
              "GameCenter error from loadScoresWithCompletionHandler: couldn't get the user's "
              "score");
    // Without a score of the player's own there is nothing to compare with, so the second query is
    // not made.
    EXPECT_EQ(platform::social::TakeGameKitLog().scoreQueries.size(), 1u);

    EXPECT_EQ(Run(SNS_REQUEST_TYPE_ISSUE_LEADERBOARD_CHALLENGE,
                  &SNSWrapperBase::issueLeaderboardChallenge, IdPlayersMessage("board.score", {}))
                  .m_resultString,
              "No players to challenge were passed to the function");
    // G:4 has the higher score and is still put on the sheet: the issuing step takes the players
    // it is given and does not filter them again.
    const SNSRequestState sheet =
        Run(SNS_REQUEST_TYPE_ISSUE_LEADERBOARD_CHALLENGE, &SNSWrapperBase::issueLeaderboardChallenge,
            IdPlayersMessage("board.score", {"G:2", "G:4"}));
    EXPECT_EQ(sheet.m_state, SNS_REQUEST_STATE_DONE) << sheet.m_resultString;
    log = platform::social::TakeGameKitLog();
    ASSERT_EQ(log.challengeSheets.size(), 1u);
    EXPECT_EQ(log.challengeSheets[0], (std::vector<std::string>{"G:2", "G:4"}));
    // The request ended only after the sheet had gone, so nothing may be left over the game.
    EXPECT_EQ(platform::social::PresentedViewController(game_), nullptr);

    const SNSRequestState choose =
        Run(SNS_REQUEST_TYPE_SELECT_ACHIEVEMENT_CHALLENGEABLE_PLAYERS,
            &SNSWrapperBase::selectAchievementChallengeablePlayers, [](SNSRequestState& r) {
                r.writeParamCount(2);
                r.writeStringParam("ach.first");
                r.writeStringListParam({"G:2", "G:3"});
            });
    // For achievements GameKit decides. Of the two players offered, only G:3 is in
    // challengeablePlayers, and scores play no part.
    EXPECT_EQ(choose.m_stringList, std::vector<std::string>{"G:3"});

    // Below system 8 the challenge goes out at once, without a sheet.
    platform::SetSetting("device.systemVersion", "7.1");
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_ISSUE_ACHIEVEMENT_CHALLENGE,
                  &SNSWrapperBase::issueAchievementChallenge, IdPlayersMessage("ach.first", {"G:3"}))
                  .m_state,
              SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(platform::social::TakeGameKitLog().directChallenges,
              std::vector<std::vector<std::string>>{{"G:3"}});
    // Settings are shared by the whole process, so the version goes back before the next step,
    // which needs the sheet again.
    platform::SetSetting("device.systemVersion", "8.0");
    // Without a view to show the sheet on, the challenge fails at once.
    GameCenterKQSocialLib::setGameViewControoler(nullptr);
    const SNSRequestState alone =
        Run(SNS_REQUEST_TYPE_ISSUE_ACHIEVEMENT_CHALLENGE, &SNSWrapperBase::issueAchievementChallenge,
            IdPlayersMessage("ach.first", {"G:3"}));
    EXPECT_EQ(alone.m_state, SNS_REQUEST_STATE_ERROR);
    // A search that may match only at position 0, so this checks that the text starts with the
    // prefix.
    EXPECT_EQ(alone.m_resultString.rfind("GameCenterKQSocialLib ERROR: ", 0), 0u);
}

TEST_F(GameCenterRequests, ScoresLeaderboardsAndViews) {
    platform::social::GameKitWorld world;
    // The second entry is marked as not being a leaderboard and has to be dropped. The third has
    // neither title nor group, to see how missing texts come out.
    world.leaderboards = std::vector<platform::social::GKLeaderboardInfo>{
        {true, std::string("board.score"), std::string("Top score"), std::string("group.city")},
        {false, std::string("not.a.board"), {}, {}},
        {true, std::string("board.time"), std::nullopt, std::nullopt}};
    LogIn(world);
    // The order is fixed: leaderboard, score, whether to make it the default, context.
    auto score = [](int32_t value, bool makeDefault, int32_t context) {
        return [value, makeDefault, context](SNSRequestState& r) {
            r.writeParamCount(4);
            r.writeStringParam("board.score");
            r.writeIntParam(value);
            r.writeBoolParam(makeDefault);
            r.writeIntParam(context);
        };
    };
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE, &SNSWrapperBase::postLeaderboardScore,
                  score(-5, false, 7))
                  .m_state,
              SNS_REQUEST_STATE_DONE);
    Run(SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE, &SNSWrapperBase::postLeaderboardScore,
        score(12, true, -1));
    const platform::social::GameKitLog log = platform::social::TakeGameKitLog();
    ASSERT_EQ(log.scoreReports.size(), 2u);
    // A negative score is passed on as it is.
    EXPECT_EQ(log.scoreReports[0].value, -5);
    EXPECT_EQ(log.scoreReports[0].context, 7u);
    EXPECT_FALSE(log.scoreReports[0].shouldSetDefaultLeaderboardCalled);
    // The context is unsigned: -1 arrives as 4294967295, which is 2 to the power of 32 minus 1,
    // and is not widened to 64 bits.
    EXPECT_EQ(log.scoreReports[1].context, 4294967295u);
    EXPECT_TRUE(log.scoreReports[1].shouldSetDefaultLeaderboardCalled);

    auto none = [](SNSRequestState& r) { r.writeParamCount(0); };
    const SNSRequestState boards =
        Run(SNS_REQUEST_TYPE_GET_LEADERBOARDS, &SNSWrapperBase::getLeaderboards, none);
    ASSERT_EQ(boards.m_leaderboards.size(), 2u);
    EXPECT_EQ(boards.m_leaderboards[0].m_groupIdentifier, "group.city");
    EXPECT_EQ(boards.m_leaderboards[1].m_identifier, "board.time");
    // A missing title becomes an empty string, so the reader of the list needs no check for null.
    EXPECT_EQ(boards.m_leaderboards[1].m_title, "");

    EXPECT_EQ(Run(SNS_REQUEST_TYPE_SHOW_LEADEARBOARD_BY_ID, &SNSWrapperBase::showLeaderboardByID,
                  Texts({"board.time"}))
                  .m_state,
              SNS_REQUEST_STATE_DONE);
    // The request is already done while the view is still open. Unlike a challenge, showing a
    // leaderboard does not wait for the player to close it.
    auto* view = GameCenterKQSocialLib::instance()->shownGameCenterView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewState, 0);
    EXPECT_EQ(view->leaderboardTimeScope, 0);
    EXPECT_EQ(view->leaderboardCategory, "board.time");
    EXPECT_EQ(platform::social::PresentedViewController(game_), view);
    // Stands for the player closing the view. The handler takes it off the game, so view is not
    // used after this line.
    view->didFinish(*view);
    EXPECT_EQ(platform::social::PresentedViewController(game_), nullptr);

    // Not logged in: the view and list requests are refused, a report gets
    // the base's text with the printable names.
    ClientSNSInterface::destroyInstance();
    platform::social::SetGameKitWorld({});
    GameCenterKQSocialLib::init();
    // Started without auto log-in and in an empty world, so the network is initialised with nobody
    // logged in, which both refusals below depend on.
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, false);
    Finish();
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_GET_LEADERBOARDS, &SNSWrapperBase::getLeaderboards, none)
                  .m_resultString,
              "GameCenterSNSWrapper ERROR: Player is not authenticated!\n");
    EXPECT_EQ(Run(SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, &SNSWrapperBase::gotAchievement,
                  Texts({"ach.x"}))
                  .m_resultString,
              "ERROR: User is not logged into CLIENT_SNS_GAME_CENTER SNS so they can't make "
              "request : GOT_ACHIEVEMENT!\n");
}

TEST(GameKitWorldFixture, TheDemoWorldReadsAndBrokenOnesNameTheirFault) {
    // The path is built from the source folder fixed at compile time, so the test does not depend
    // on the folder it is run from.
    std::ifstream in(std::string(KQ_SOURCE_DIR) + "/content/demo/social/gamekit_world.json");
    std::stringstream text;
    text << in.rdbuf();
    platform::social::GameKitWorld world;
    std::string error;
    ASSERT_TRUE(platform::social::ParseGameKitWorld(text.str(), world, error)) << error;
    EXPECT_EQ(world.players.size(), 3u);
    EXPECT_EQ(world.players.at("G:1000002").normalPhoto.width, 24);
    // A time well beyond 32 bits, which would come out different if it passed through a narrower
    // type.
    EXPECT_EQ(world.identity->timestamp, 1767052800000u);
    EXPECT_EQ(world.authentication.size(), 2u);

    struct Case {
        const char* text;
        const char* fault;
    };
    // Each text breaks one rule, and the fault is a piece of the message that must name it. Sizes
    // 0 and 9999 lie on either side of the range 1 to 512, three hex digits do not make whole
    // bytes, and twenty nines exceed the largest 64-bit value of about 1.8 times 10 to the 19th.
    for (const Case& c : std::vector<Case>{
             {"[]", "top level"},
             {"{", "not JSON"},
             {R"({"players":[{"alias":"x"}]})", "world.players[0]: no id"},
             {R"({"local":{"normal":{"size":[0,4]}}})", "1 to 512"},
             {R"({"local":{"normal":{"size":[9999,4]}}})", "1 to 512"},
             {R"({"identity":{"signature":"abc"}})", "even number"},
             {R"({"identity":{"timestamp":"99999999999999999999"}})", "64-bit"},
             {R"({"authentication":[{"error":{"domain":"x"}}]})", "with a code"},
             {R"({"scores":{"b":[["p"]]}})", "[player, value]"},
         }) {
        EXPECT_FALSE(platform::social::ParseGameKitWorld(c.text, world, error)) << c.text;
        // The same error string serves all rows, so each failure has to write its own message over
        // the last one.
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.text << ": " << error;
    }
}

TEST(GameCenterEntryPoints, AvailabilityAndPlayerLists) {
    struct Case {
        bool hasClass;
        const char* version;
        bool available;
    };
    // The version is compared number by number against 4.1. As text, 12.0 would sort before 4.1
    // and be refused. 4.0.9 is lower in its second number, and the last row has a good version but
    // lacks the class.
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
    // The version is a process-wide setting, so the value the other tests count on is put back.
    platform::SetSetting("device.systemVersion", "8.0");
    platform::social::SetGameKitWorld({});
    EXPECT_EQ(GameCenterSplitPlayers("a,b"), (std::vector<std::string>{"a", "b"}));
    // Every comma separates, so an empty piece is kept and the number of entries is the number of
    // commas plus one.
    EXPECT_EQ(GameCenterSplitPlayers("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    // By the same rule an empty text gives one empty entry, not an empty list. A caller cannot use
    // the list's size to see that there are no players.
    EXPECT_EQ(GameCenterSplitPlayers(""), std::vector<std::string>{""});

    SNSRequestState request(CLIENT_SNS_GAME_CENTER, nullptr, 0, 0, 1);
    // The extra entry under an unrelated key is ignored, and the error's own description becomes
    // the result.
    GameCenterKQSocialLib::setError(GKError{"d", 4, "Bad.", {{"other", "x"}}}, &request);
    EXPECT_EQ(request.m_resultString, "Bad.");
    EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_ERROR);
    // An error without a text still says what failed.
    SNSRequestState untold(CLIENT_SNS_GAME_CENTER, nullptr, 0, 0, 1);
    // Both the description and the error_msg entry are empty, so the text is built from the code 6
    // instead of leaving an empty result.
    GameCenterKQSocialLib::setError(GKError{"d", 6, "", {{"error_msg", ""}}}, &untold);
    EXPECT_EQ(untold.m_resultString, "GameCenter Error: The request failed with error 6!");
    EXPECT_EQ(untold.m_state, SNS_REQUEST_STATE_ERROR);
    // A null request is accepted. There is nothing to compare; the call only has to return.
    GameCenterKQSocialLib::setError(GKError{"d", 4, "Bad.", {}}, nullptr);
}

}  // namespace
