#include <gtest/gtest.h>
#include <json/value.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/NimbraClock.h"
#include "cloud_profile_cipher.h"
#include "json_text.h"
#include "kqf/thread.h"
#include "lobby_requests.h"
#include "lobby_session.h"
#include "online_json.h"
#include "packet_buffer.h"
#include "platform/settings.h"
#include "support/late_game_profile.h"
#include "support/own_process.h"

namespace {

// A lobby request of the catalogue's shape, its answer kept.
struct Answer {
    int32_t result = 1;
    Json::Value response;
};

void QueueLobby(CServerOnlineManager& session, int32_t opcode, Json::Value params,
                Answer* answer) {
    COnlineRequest request;
    request.SetOpcode(opcode);
    request.target = COnlineRequest::kLobby;
    request.params = std::move(params);
    request.SetCallback([answer](const COnlineResponse& response) {
        answer->result = response.result;
        answer->response = response.response;
    });
    session.QueueRequest(request);
}

// The game's session requests over the real lobby game-server manager, one
// walk (the lobby rooms client is made once per process; a second walk in a
// process runs in one of its own): the log-in
// through the lobby, requests sent with the token and answered from Update
// only, every wrong answer failing its own request, answers matched by net
// id, and requests the lobby cannot take failing at once.
TEST(GameServerSession, RequestsGoOverTheLobbyWithTheTokenAndFailOneByOne) {
    if (online_testing::RanInAProcessOfItsOwn())
        return;
    online_testing::LobbySession lobby("game_server_session", R"({
        "replies": {"0": {"name": "Reyna"}, "33": {}, "50": {},
                    "36": {"missions": 3}, "46": {"n": 2}},
        "modes": {"33": [{}, {"fail": 1, "retcode": -7}, {"fail": 1, "retcode": -7}, {},
                         {"garbage": "json"}, {}, {"delay_ms": 150}, {"cut": true}, {},
                         {"delay_ms": 300}, {}]}})",
                                       2);
    CServerOnlineManager& session = lobby.Session();
    // Queued while the session still logs in: the day's goal (40) waits for
    // the log-in and goes with its token; the cloud profile (59) keeps the
    // token it was sealed with, so that it deciphers with the one it carries.
    // A request without a token gets none.
    Answer goals, untokened, upload;
    Json::Value goalsParams(Json::objectValue);
    goalsParams["token"] = "";
    goalsParams["chapter"] = 2;
    QueueLobby(session, 40, goalsParams, &goals);
    QueueLobby(session, 40, Json::Value(Json::objectValue), &untokened);
    Json::Value document(Json::objectValue);
    document["coins"] = 120;
    session.UploadCloudProfile(
        document, false,
        [&](const COnlineResponse& response) { upload.result = response.result; }, nullptr,
        nullptr);
    ASSERT_TRUE(lobby.LogIn());
    ASSERT_TRUE(lobby.Pump(
        [&] { return goals.result != 1 && untokened.result != 1 && upload.result != 1; }));
    std::vector<Json::Value> early = lobby.Requests();
    ASSERT_EQ(early.size(), 4u);
    const int earlyApi[] = {0, 35, 35, 57};
    std::vector<Json::Value> bodies;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(early[i]["api"].asInt(), earlyApi[i]) << i;
        Json::Value body;
        ASSERT_TRUE(ParseOnlineJson(early[i]["body"].asString(), body, false)) << i;
        bodies.push_back(body);
    }
    EXPECT_EQ(bodies[1]["token"].asString(), "demo-token");
    EXPECT_EQ(bodies[1]["chapter"].asInt(), 2);
    EXPECT_FALSE(bodies[2].isMember("token"));
    Json::Value deciphered;
    ASSERT_EQ(DecipherCloudProfile(bodies[3]["token"].asString(), bodies[3]["t"].asInt(),
                                   bodies[3]["profile"].asString(), bodies[3]["s"].asString(),
                                   &deciphered),
              0);
    EXPECT_EQ(deciphered, document);
    EXPECT_TRUE(session.IsSessionReady());
    EXPECT_EQ(session.LoginState(), CServerOnlineManager::kLoggedIn);
    EXPECT_EQ(session.GetDisplayName(), "Reyna");

    int32_t birthday = 1, pending = 1;
    Answer progress;
    session.SendBirthday(1990, 7, 15, [&](int32_t r) { birthday = r; });
    session.SendPendingTime(640, [&](int32_t r) { pending = r; });
    QueueLobby(session, 41, Json::Value(Json::objectValue), &progress);
    // Completions run from Update only, never on the call.
    EXPECT_EQ(birthday, 1);
    ASSERT_TRUE(lobby.Pump([&] { return birthday != 1 && pending != 1 && progress.result != 1; }));
    EXPECT_EQ(birthday, 0);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(progress.result, 0);
    // The timing marks and the retcode are gone from the answer.
    EXPECT_EQ(progress.response.getMemberNames(), std::vector<std::string>{"missions"});

    std::vector<Json::Value> requests = lobby.Requests();
    ASSERT_EQ(requests.size(), 7u);
    requests.erase(requests.begin() + 1, requests.begin() + 4);
    const int expectedApi[] = {0, 33, 50, 36};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i]["api"].asInt(), expectedApi[i]) << i;
        if (i > 0) {
            // One counter: each request takes a later net id.
            EXPECT_GT(requests[i]["net"].asInt(), requests[i - 1]["net"].asInt());
        }
    }
    Json::Value body;
    ASSERT_TRUE(ParseOnlineJson(requests[1]["body"].asString(), body, false));
    // The log-in's token (the demo's authorization answers it).
    EXPECT_EQ(body["token"].asString(), "demo-token");
    ASSERT_TRUE(body["birthday"].isArray());
    EXPECT_EQ(body["birthday"][0].asInt(), 1990);
    EXPECT_EQ(body["birthday"][1].asInt(), 7);
    EXPECT_EQ(body["birthday"][2].asInt(), 15);
    ASSERT_TRUE(ParseOnlineJson(requests[2]["body"].asString(), body, false));
    EXPECT_EQ(body["time"].asInt(), 640);

    // Each wrong answer ends its request with its result, and the session
    // goes on with the next request: refused twice, answered, a body that
    // is no JSON, answered, answered late, half a reply and the connection
    // closed, then answered on a new connection the lobby logs in on.
    const int32_t expected[] = {-7, -7, 0, -10009, 0, 0, -10009, 0};
    for (size_t i = 0; i < std::size(expected); ++i) {
        int32_t result = 1;
        session.SendBirthday(2000, 1, 2, [&](int32_t r) { result = r; });
        ASSERT_TRUE(lobby.Pump([&] { return result != 1; })) << i;
        EXPECT_EQ(result, expected[i]) << i;
    }
    EXPECT_EQ(lobby.LoggedInConnections(), 2u);

    // Answers are matched by net id, not by order: the late answer to the
    // birthday comes after the one to the request sent behind it.
    std::vector<std::string> order;
    session.SendBirthday(1, 2, 3, [&](int32_t) { order.push_back("birthday"); });
    Answer other;
    QueueLobby(session, 47, Json::Value(Json::objectValue), &other);
    bool otherSeen = false;
    ASSERT_TRUE(lobby.Pump([&] {
        if (other.result != 1 && !otherSeen) {
            otherSeen = true;
            order.push_back("other");
        }
        return order.size() == 2;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"other", "birthday"}));
    EXPECT_EQ(other.response["n"].asInt(), 2);

    // Requests the lobby cannot take fail at once, unsent: an opcode with
    // no api id, and a body past the packet's limit.
    const size_t sent = lobby.Requests().size();
    Answer unsupported, tooLong;
    QueueLobby(session, 6, Json::Value(Json::objectValue), &unsupported);
    Json::Value big(Json::objectValue);
    big["text"] = std::string(CRequest::kMaxBody + 1, 'x');
    QueueLobby(session, 38, big, &tooLong);
    ASSERT_TRUE(lobby.Pump([&] { return unsupported.result != 1 && tooLong.result != 1; }));
    EXPECT_EQ(unsupported.result, ONLINE_RESULT_UNSUPPORTED);
    EXPECT_NE(tooLong.result, 0);
    // Still answering: a progress sync goes through.
    Answer after;
    QueueLobby(session, 41, Json::Value(Json::objectValue), &after);
    ASSERT_TRUE(lobby.Pump([&] { return after.result != 1; }));
    EXPECT_EQ(after.result, 0);
    EXPECT_EQ(lobby.Requests().size(), sent + 1) << "neither refused request was sent";
}

// Without a log-in every request completes offline on the worker's next
// turn, in the order given, from Update.
TEST(GameServerSession, WithoutALogInEverythingCompletesOffline) {
    online_testing::SessionHost host;
    CServerOnlineManager::BackEnds backEnds;
    backEnds.federation = std::make_unique<online_testing::AnsweringBackEnd>();
    backEnds.lobby = std::make_unique<online_testing::AnsweringBackEnd>();
    backEnds.social = std::make_unique<online_testing::AnsweringBackEnd>();
    CServerOnlineManager session(&host, std::move(backEnds));
    session.StartThread();
    std::vector<int32_t> results;
    session.SendBirthday(1990, 7, 15, [&](int32_t r) { results.push_back(r); });
    session.SendPendingTime(30, [&](int32_t r) { results.push_back(r); });
    EXPECT_TRUE(results.empty());
    for (int i = 0; i < 500 && results.size() < 2; ++i) {
        session.Update(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(results, (std::vector<int32_t>{ONLINE_RESULT_OFFLINE, ONLINE_RESULT_OFFLINE}));
}

// A log-in whose lobby profile is refused, or answered with no JSON, ends
// with that result and leaves the session offline (every request completes
// offline) until an attempt that goes through.
TEST(GameServerSessionLogIn, AFailedLogInLeavesTheSessionOfflineUntilOneGoesThrough) {
    if (online_testing::RanInAProcessOfItsOwn())
        return;
    online_testing::LobbySession lobby("game_server_login", R"({
        "replies": {"0": {"name": "Reyna"}, "33": {}},
        "modes": {"0": [{"fail": 1, "retcode": -3}, {"garbage": "json"}, {}]}})",
                                       3);
    CServerOnlineManager& session = lobby.Session();
    for (const int32_t expected : {-3, -10009}) {
        ASSERT_TRUE(lobby.Pump([&] { return lobby.LoginResult() != 1; })) << expected;
        EXPECT_EQ(lobby.LoginResult(), expected);
        EXPECT_FALSE(session.IsSessionOnline()) << expected;
        EXPECT_FALSE(session.IsSessionReady()) << expected;
        int32_t birthday = 1;
        session.SendBirthday(1990, 7, 15, [&](int32_t r) { birthday = r; });
        ASSERT_TRUE(lobby.Pump([&] { return birthday != 1; })) << expected;
        EXPECT_EQ(birthday, ONLINE_RESULT_OFFLINE) << expected;
        lobby.LogInAgain();
    }
    ASSERT_TRUE(lobby.LogIn());
    EXPECT_TRUE(session.IsSessionReady());
    EXPECT_EQ(session.GetDisplayName(), "Reyna");
    int32_t birthday = 1;
    session.SendBirthday(1990, 7, 15, [&](int32_t r) { birthday = r; });
    ASSERT_TRUE(lobby.Pump([&] { return birthday != 1; }));
    EXPECT_EQ(birthday, 0);
    // No birthday reached the lobby while the session was offline.
    size_t birthdays = 0;
    for (const Json::Value& request : lobby.Requests()) {
        birthdays += request["api"].asInt() == 33 ? 1 : 0;
    }
    EXPECT_EQ(birthdays, 1u);
}

// Two hours after the log-in the accounts cache has dropped the token: the
// logged-in session authorizes again, so the requests that follow (the
// leaderboard page and the cloud profile, sealed with the token it goes
// with) carry a token, never an empty one.
TEST(GameServerSessionToken, RequestsAfterTheTokensLifetimeCarryAFreshToken) {
    if (online_testing::RanInAProcessOfItsOwn())
        return;
    online_testing::LobbySession lobby("game_server_token", R"({
        "replies": {"0": {"name": "Reyna"}, "3": {"data": []}, "57": {}}})");
    ASSERT_TRUE(lobby.LogIn());
    CServerOnlineManager& session = lobby.Session();
    ASSERT_EQ(session.GetAccessToken(), "demo-token");
    // The wall clock, 7201 s on.
    nimbra::SetWallClockForTesting([] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() +
               int64_t{7201} * 1000000;
    });
    Answer board, upload;
    session.RequestLeaderboardPage(
        [&](const COnlineResponse& r) { board.result = r.result; }, nullptr, nullptr);
    Json::Value document(Json::objectValue);
    document["coins"] = 1234;
    session.UploadCloudProfile(
        document, false, [&](const COnlineResponse& r) { upload.result = r.result; }, nullptr,
        nullptr);
    const bool answered = lobby.Pump([&] { return board.result != 1 && upload.result != 1; });
    nimbra::SetWallClockForTesting({});
    ASSERT_TRUE(answered);
    EXPECT_EQ(board.result, 0);
    EXPECT_EQ(upload.result, 0);
    const std::vector<Json::Value> sent = lobby.Requests();
    ASSERT_GE(sent.size(), 2u);
    for (size_t i = sent.size() - 2; i < sent.size(); ++i) {
        Json::Value body;
        ASSERT_TRUE(ParseOnlineJson(sent[i]["body"].asString(), body, false)) << i;
        EXPECT_EQ(body["token"].asString(), "demo-token") << "api " << sent[i]["api"].asInt();
        if (sent[i]["api"].asInt() == 57) {
            Json::Value back;
            ASSERT_EQ(DecipherCloudProfile("demo-token", body["t"].asInt(),
                                           body["profile"].asString(), body["s"].asString(),
                                           &back),
                      0);
            EXPECT_EQ(back, document);
        }
    }
}

// A late game's profile does not fit one lobby packet as it is: it goes up
// packed, replacing the server's copy, and the fetch that follows (its reply
// within the lobby's 10,240-byte frame) brings it back whole. Once the
// server's copy is packed, the next upload replaces it too; one that fits
// nowhere is refused unsent and the device keeps it. The lobby deciphers and
// keeps what it is sent, and serves that back.
TEST(GameServerSessionProfile, ALateGameProfileGoesUpPackedAndComesBackWhole) {
    if (online_testing::RanInAProcessOfItsOwn())
        return;
    online_testing::LobbySession lobby("game_server_profile", R"({"keep_profiles": true,
        "replies": {"0": {"name": "Reyna"}, "56": {"t": 1234, "s": "", "profile": ""},
                    "57": {"time_zone": 1798545600}}})");
    ASSERT_TRUE(lobby.LogIn());
    CServerOnlineManager& session = lobby.Session();
    auto upload = [&](const Json::Value& document) {
        Answer answer;
        session.UploadCloudProfile(
            document, false, [&](const COnlineResponse& r) { answer.result = r.result; },
            nullptr, nullptr);
        EXPECT_TRUE(lobby.Pump([&] { return answer.result != 1; }));
        return answer.result;
    };
    // The body of the last upload the lobby received.
    auto lastUpload = [&] {
        Json::Value body;
        for (const Json::Value& request : lobby.Requests())
            if (request["api"].asInt() == 57)
                ParseOnlineJson(request["body"].asString(), body, false);
        return body;
    };
    const Json::Value small = JsonText(R"({"_tz": 1798545600, "coins": 5})");
    ASSERT_EQ(upload(small), 0);
    EXPECT_EQ(lastUpload()["operation"].asString(), "merge");

    const Json::Value profile = online_testing::LateGameProfile();
    ASSERT_EQ(upload(profile), 0);
    Json::Value body = lastUpload();
    EXPECT_EQ(body["operation"].asString(), "set");
    EXPECT_LE(body.toStyledString().size(), size_t{CRequest::kMaxBody});
    Answer fetched;
    session.FetchCloudProfile([&](const COnlineResponse& r) {
        fetched.result = r.result;
        fetched.response = r.response;
    }, nullptr, nullptr);
    ASSERT_TRUE(lobby.Pump([&] { return fetched.result != 1; }));
    ASSERT_EQ(fetched.result, 0);
    Json::Value back;
    bool nulls = false;
    bool packed = false;
    ASSERT_TRUE(DecodeProfileAnswer(session.GetProfileToken(), fetched.response, &back, &nulls,
                                    &packed));
    EXPECT_TRUE(packed);
    // The lobby stamps each upload as a server does, each with a stamp no
    // copy carried before (the first past the scripted one, which the small
    // copy held, the second one more), and its copy carries the stamp
    // beside the packed text.
    Json::Value stamped = profile;
    stamped["_tz"] = 1798545602;
    EXPECT_EQ(back, stamped);

    ASSERT_EQ(upload(small), 0);
    EXPECT_EQ(lastUpload()["operation"].asString(), "set") << "the packed copy is replaced";
    ASSERT_EQ(upload(small), 0);
    EXPECT_EQ(lastUpload()["operation"].asString(), "merge");

    // Deflating cannot shrink bytes that are already random.
    Json::Value noise = profile;
    std::mt19937 random(11);
    std::vector<uint8_t> scrambled(12000);
    for (uint8_t& byte : scrambled)
        byte = static_cast<uint8_t>(random());
    std::string encoded;
    kqwebtools::Base64UrlEncode(scrambled.data(), scrambled.size(), encoded);
    noise["_ud"]["ud_FogMap"] = encoded;
    const size_t sent = lobby.Requests().size();
    EXPECT_EQ(upload(noise), ONLINE_RESULT_TOO_LONG);
    EXPECT_EQ(lobby.Requests().size(), sent) << "nothing went up";
}

// The base session's login restart, launch record and offline requests.
class CStateSession final : public COnlineManager {
public:
    void SendKeepAlive(std::function<void()>) override {}
    void UploadPlayTime(int32_t, ResultCompletion) override {}
    void UploadProfile(const Json::Value&, bool, ProfileCompletion, void*) override {}
    void Update(int32_t) override { RunDeferred(); }
    void Set(int32_t state) { SetLoginState(state); }
};

TEST(OnlineSessionState, RestartLoginAndTheLaunchRecord) {
    const struct {
        int32_t state;
        int32_t after;
    } rows[] = {{0, 0}, {1, 1}, {2, 1}, {5, 1}, {8, 1}, {9, 9}};
    for (const auto& r : rows) {
        CStateSession session;
        session.Set(r.state);
        session.RestartLogin();
        EXPECT_EQ(session.LoginState(), r.after) << r.state;
    }

    CStateSession session;
    session.SetPendingLaunchRecord({1000, true, false});
    auto record = session.TakePendingLaunchRecord(1239);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->firstTime);
    EXPECT_FALSE(session.TakePendingLaunchRecord(1239).has_value());  // taken once
    session.SetPendingLaunchRecord({1000, false, false});
    EXPECT_FALSE(session.TakePendingLaunchRecord(1240).has_value());  // 240 s is too old

    session.TrackLaunch(true, false);
    session.TrackUserState("boot");
    ASSERT_EQ(session.LaunchTracks().size(), 1u);
    EXPECT_TRUE(session.LaunchTracks()[0].firstTime);
    EXPECT_EQ(session.UserStateTracks(), std::vector<std::string>{"boot"});
    EXPECT_EQ(session.GetLeaderboardTimeLeft(), 0);
    session.SetServerTime(5000);
    session.SetLeaderboardEnd(4000);
    EXPECT_EQ(session.GetLeaderboardTimeLeft(), 0);  // never negative

    int32_t pending = 1;
    session.SendPendingTime(30, [&](int32_t r) { pending = r; });
    EXPECT_EQ(pending, 1);
    session.Update(0);
    EXPECT_EQ(pending, ONLINE_RESULT_OFFLINE);
}

}  // namespace
