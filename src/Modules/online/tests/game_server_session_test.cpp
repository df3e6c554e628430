#include <gtest/gtest.h>
#include <json/value.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_game_server.h"
#include "game_server_session.h"
#include "kqf/thread.h"
#include "online_json.h"
#include "packet_buffer.h"
#include "platform/settings.h"

namespace {

// The fake game server, its files under "$TMPDIR/game_server_<name>".
class FakeGameServer : public online_testing::FakeGameServer {
public:
    FakeGameServer(const std::string& name, const std::string& script)
        : online_testing::FakeGameServer("game_server", name, script) {}
};

using online_testing::PumpSession;

const char* kLoginScript = R"({"replies": {
    "0": {"token": "tok-1", "optional": true, "time": 1000000, "leaderboard_end": 1000100,
          "credential": "device:42", "display_name": "Reyna"},
    "33": {}, "50": {}, "36": {"missions": 3}}})";

TEST(GameServerSession, LogsInAndSendsItsRequestsWithTheToken) {
    FakeGameServer server("login", kLoginScript);
    ASSERT_NE(server.Port(), 0);
    CLoopbackGameSession session(server.Address());
    session.StartThread();
    EXPECT_FALSE(session.IsReady());
    ASSERT_TRUE(PumpSession(session, [&] { return session.IsReady(); }));
    EXPECT_TRUE(session.IsLoggedIn());
    EXPECT_EQ(session.LoginState(), ONLINE_LOGIN_STATE_LOGGED_IN);
    EXPECT_TRUE(session.IsLoginFinished());
    EXPECT_TRUE(session.IsCloudCheckDone());
    EXPECT_TRUE(session.IsServicesInitialised());
    EXPECT_EQ(session.UpdateState(), ONLINE_UPDATE_OPTIONAL);
    EXPECT_EQ(session.Token(), "tok-1");
    // The account the leaderboards file the player's scores under.
    EXPECT_EQ(session.Credential(), "device:42");
    EXPECT_EQ(session.DisplayName(), "Reyna");
    EXPECT_GE(session.GetLeaderboardTimeLeft(), 98);
    EXPECT_LE(session.GetLeaderboardTimeLeft(), 100);

    int32_t birthday = 1, pending = 1, sync = 1;
    Json::Value progress;
    session.SendBirthday(1990, 7, 15, [&](int32_t r) { birthday = r; });
    session.SendPendingTime(640, [&](int32_t r) { pending = r; });
    session.RequestProgressSync([&](int32_t r, const Json::Value& response) {
        sync = r;
        progress = response;
    });
    // Completions run from Update only, never on the call.
    EXPECT_EQ(birthday, 1);
    ASSERT_TRUE(PumpSession(session, [&] { return birthday != 1 && pending != 1 && sync != 1; }));
    EXPECT_EQ(birthday, 0);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(sync, 0);
    // The timing marks and the retcode are gone from the answer.
    EXPECT_EQ(progress.getMemberNames(), std::vector<std::string>{"missions"});

    const std::vector<Json::Value> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    const int expectedApi[] = {0, 33, 50, 36};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i]["api"].asInt(), expectedApi[i]) << i;
        EXPECT_EQ(requests[i]["kind"].asInt(), 0);
        if (i > 0) {
            // One counter: each request takes the next net id.
            EXPECT_EQ(requests[i]["net"].asInt(), requests[i - 1]["net"].asInt() + 1);
        }
    }
    Json::Value body;
    ASSERT_TRUE(ParseOnlineJson(requests[1]["body"].asString(), body, false));
    EXPECT_EQ(body["token"].asString(), "tok-1");
    ASSERT_TRUE(body["birthday"].isArray());
    EXPECT_EQ(body["birthday"][0].asInt(), 1990);
    EXPECT_EQ(body["birthday"][1].asInt(), 7);
    EXPECT_EQ(body["birthday"][2].asInt(), 15);
    ASSERT_TRUE(ParseOnlineJson(requests[2]["body"].asString(), body, false));
    EXPECT_EQ(body["time"].asInt(), 640);

    // A restarted login runs again from state 1 to 8.
    session.RestartLogin();
    EXPECT_FALSE(session.IsLoginFinished());
    ASSERT_TRUE(PumpSession(session, [&] { return session.IsLoginFinished(); }));
    EXPECT_EQ(server.Requests().size(), 5u);
}

TEST(GameServerSession, LoginThatFailsLeavesTheSessionReadyAndOffline) {
    const struct {
        const char* name;
        const char* script;
        int32_t updateState;
    } cases[] = {
        {"refused", R"({"modes": {"0": {"fail": 1, "retcode": -3}}})", ONLINE_UPDATE_NONE},
        {"no_token", R"({"replies": {"0": {"required": 1}}})", ONLINE_UPDATE_NONE},
        {"garbage", R"({"replies": {"0": {"token": "t"}}, "modes": {"0": {"garbage": "json"}}})",
         ONLINE_UPDATE_NONE},
    };
    for (const auto& c : cases) {
        FakeGameServer server(c.name, c.script);
        ASSERT_NE(server.Port(), 0);
        CLoopbackGameSession session(server.Address());
        session.StartThread();
        ASSERT_TRUE(PumpSession(session, [&] { return session.IsReady(); })) << c.name;
        EXPECT_FALSE(session.IsLoggedIn()) << c.name;
        EXPECT_FALSE(session.IsLoginFinished()) << c.name;
        EXPECT_FALSE(session.IsOnline()) << c.name;
        EXPECT_EQ(session.UpdateState(), c.updateState) << c.name;
    }
    // A required update is read from a good login.
    // A credential that is not a string names no account.
    FakeGameServer server(
        "required",
        R"({"replies": {"0": {"token": "t", "required": true, "credential": 7, "display_name": []}}})");
    CLoopbackGameSession session(server.Address());
    session.StartThread();
    ASSERT_TRUE(PumpSession(session, [&] { return session.IsReady(); }));
    EXPECT_TRUE(session.IsLoggedIn());
    EXPECT_EQ(session.UpdateState(), ONLINE_UPDATE_REQUIRED);
    EXPECT_EQ(session.Credential(), "");
    EXPECT_EQ(session.DisplayName(), "");
}

// Each wrong answer of the server ends its request with the right result,
// and the session goes on with the next request.
TEST(GameServerSession, WrongAnswersFailTheirRequestOnly) {
    const struct {
        const char* name;
        const char* mode;
        std::vector<int32_t> results;  // of three birthday requests in turn
        int32_t connections;           // opened in all, login included
    } cases[] = {
        {"fail_twice", R"({"fail": 2, "retcode": -7})", {-7, -7, 0}, 1},
        {"delay", R"({"delay_ms": 150})", {0, 0, 0}, 1},
        {"drop",
         R"({"drop": true})",
         {ONLINE_RESULT_TIMED_OUT, ONLINE_RESULT_TIMED_OUT, ONLINE_RESULT_TIMED_OUT},
         1},
        {"not_json",
         R"({"garbage": "json"})",
         {ONLINE_RESULT_BAD_REPLY, ONLINE_RESULT_BAD_REPLY, ONLINE_RESULT_BAD_REPLY},
         1},
        {"bad_checksum",
         R"({"garbage": "checksum"})",
         {ONLINE_RESULT_TIMED_OUT, ONLINE_RESULT_TIMED_OUT, ONLINE_RESULT_TIMED_OUT},
         1},
        // The connection closes; the next request opens a new one (the login
        // and the first birthday share the first).
        {"cut",
         R"({"cut": true})",
         {ONLINE_RESULT_TIMED_OUT, ONLINE_RESULT_TIMED_OUT, ONLINE_RESULT_TIMED_OUT},
         3},
        {"closed",
         R"({"close": true})",
         {ONLINE_RESULT_TIMED_OUT, ONLINE_RESULT_TIMED_OUT, ONLINE_RESULT_TIMED_OUT},
         3},
    };
    for (const auto& c : cases) {
        const std::string script = std::string(R"({"replies": {"0": {"token": "t"}, "33": {}},)") +
                                   R"("modes": {"33": )" + c.mode + "}}";
        FakeGameServer server(c.name, script);
        ASSERT_NE(server.Port(), 0);
        CLoopbackGameSession session(server.Address());
        session.SetTimeoutMs(400);
        session.StartThread();
        ASSERT_TRUE(PumpSession(session, [&] { return session.IsLoggedIn(); })) << c.name;
        for (size_t i = 0; i < c.results.size(); ++i) {
            int32_t result = 1;
            session.SendBirthday(2000, 1, 2, [&](int32_t r) { result = r; });
            ASSERT_TRUE(PumpSession(session, [&] { return result != 1; })) << c.name << " " << i;
            EXPECT_EQ(result, c.results[i]) << c.name << " " << i;
        }
        EXPECT_EQ(session.Connections(), c.connections) << c.name;
        // Still answering: a progress sync goes through.
        int32_t sync = 1;
        session.RequestProgressSync([&](int32_t r, const Json::Value&) { sync = r; });
        ASSERT_TRUE(PumpSession(session, [&] { return sync != 1; })) << c.name;
        EXPECT_EQ(sync, -404) << c.name;  // the script has no answer for it
    }
}

// Answers are matched by net id, not by order: a delayed answer arrives
// after the one to a later request.
TEST(GameServerSession, AnswersAreMatchedByNetId) {
    FakeGameServer server("order", R"({"replies": {"0": {"token": "t"}, "33": {"retcode": -5},
        "36": {"n": 2}}, "modes": {"33": {"delay_ms": 200}}})");
    CLoopbackGameSession session(server.Address());
    session.StartThread();
    ASSERT_TRUE(PumpSession(session, [&] { return session.IsLoggedIn(); }));
    std::vector<std::string> order;
    int32_t birthday = 1;
    session.SendBirthday(1, 2, 3, [&](int32_t r) {
        birthday = r;
        order.push_back("birthday");
    });
    Json::Value progress;
    session.RequestProgressSync([&](int32_t, const Json::Value& response) {
        progress = response;
        order.push_back("progress");
    });
    ASSERT_TRUE(PumpSession(session, [&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"progress", "birthday"}));
    EXPECT_EQ(birthday, -5);
    EXPECT_EQ(progress["n"].asInt(), 2);
}

TEST(GameServerSession, WithoutAnAddressEverythingCompletesOffline) {
    platform::ResetSettings();
    for (const char* address : {"", "no-port", "127.0.0.1:99999", "127.0.0.1:"}) {
        CLoopbackGameSession session(address);
        EXPECT_TRUE(session.IsOffline()) << address;
        session.StartThread();
        EXPECT_TRUE(session.IsReady());
        EXPECT_FALSE(session.IsLoggedIn());
        int32_t result = 1;
        session.SendBirthday(1990, 7, 15, [&](int32_t r) { result = r; });
        EXPECT_EQ(result, 1);
        session.Update(0);
        EXPECT_EQ(result, ONLINE_RESULT_OFFLINE) << address;
    }
    CLoopbackGameSession fromSettings;
    EXPECT_TRUE(fromSettings.IsOffline());
}

// Nobody listens: the login fails and the session is ready, offline.
TEST(GameServerSession, UnreachableServerFailsTheLogin) {
    std::string address;
    {
        FakeGameServer server("gone", "{}");
        ASSERT_NE(server.Port(), 0);
        address = server.Address();
    }
    CLoopbackGameSession session(address);
    session.StartThread();
    ASSERT_TRUE(PumpSession(session, [&] { return session.IsReady(); }));
    EXPECT_FALSE(session.IsLoggedIn());
    EXPECT_EQ(session.LoginState(), 0);
    EXPECT_EQ(session.Connections(), 0);
}

TEST(GameServerSession, RequestsTheServerCannotTakeFailAtOnce) {
    FakeGameServer server("local", R"({"replies": {"0": {"token": "t"}}})");
    CLoopbackGameSession session(server.Address());
    session.StartThread();
    ASSERT_TRUE(PumpSession(session, [&] { return session.IsLoggedIn(); }));
    int32_t unsupported = 1, tooLong = 1;
    session.Send(7, Json::Value(Json::objectValue),
                 [&](int32_t r, const Json::Value&) { unsupported = r; });
    Json::Value big(Json::objectValue);
    big["text"] = std::string(PACKET_APPEND_LIMIT, 'x');
    session.Send(38, big, [&](int32_t r, const Json::Value&) { tooLong = r; });
    session.Update(0);
    EXPECT_EQ(unsupported, ONLINE_RESULT_UNSUPPORTED);
    EXPECT_EQ(tooLong, ONLINE_RESULT_TOO_LONG);
    EXPECT_EQ(server.Requests().size(), 1u);  // the login only
}

TEST(GameServerApiId, FollowsTheServersOperationTable) {
    const struct {
        int32_t opcode;
        int32_t api;
    } rows[] = {{4, 58},  {5, 0},   {6, 58},  {9, 1},   {10, 3},  {15, 9},  {19, 12},
                {23, 6},  {25, 8},  {29, 30}, {35, 31}, {37, 38}, {38, 33}, {41, 36},
                {42, 37}, {43, 40}, {46, 43}, {47, 46}, {51, 50}, {54, 53}, {55, 22},
                {58, 56}, {59, 57}, {60, 58}, {62, 58}, {63, 45}, {64, 58}};
    for (const auto& r : rows) {
        EXPECT_EQ(GameServerApiId(r.opcode), r.api) << r.opcode;
    }
}

TEST(GameServerReply, ReadsTheRetcodeAndRefusesWhatIsNotAnObject) {
    const struct {
        std::string body;
        int32_t result;
        const char* member;  // left in the response when the result is 0
    } cases[] = {
        {R"({"retcode": 0, "a": 1, "__send_tv": 5})", 0, "a"},
        {std::string(R"({"a": 1})") + std::string(3, '\0'), 0, "a"},
        {R"({"retcode": -21000, "a": 1})", -21000, nullptr},
        {R"({"retcode": "0"})", ONLINE_RESULT_BAD_REPLY, nullptr},
        {R"({"retcode": 1e40})", ONLINE_RESULT_BAD_REPLY, nullptr},
        {R"([1, 2])", ONLINE_RESULT_BAD_REPLY, nullptr},
        {R"({"a": )", ONLINE_RESULT_BAD_REPLY, nullptr},
        {"", ONLINE_RESULT_BAD_REPLY, nullptr},
        {std::string(4, '\0'), ONLINE_RESULT_BAD_REPLY, nullptr},
    };
    for (const auto& c : cases) {
        Json::Value response(123);
        const int32_t result = ReadGameServerReply(reinterpret_cast<const uint8_t*>(c.body.data()),
                                                   static_cast<int32_t>(c.body.size()), &response);
        EXPECT_EQ(result, c.result) << c.body;
        if (c.member != nullptr) {
            EXPECT_EQ(response.getMemberNames(), std::vector<std::string>{c.member}) << c.body;
        } else {
            EXPECT_TRUE(response.isNull()) << c.body;
        }
    }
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
