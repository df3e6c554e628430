// The lobby game-server back end against the two fakes: the services fake
// on the demo's routes (locator, authorization, the lobby token's
// encryption, the matchmaker's room) and the lobby fake speaking the
// controller's lines and then frames. One walk, because the lobby rooms
// client is made once per process (after another walk it runs in a process
// of its own): the login chain, requests waiting for
// it (the lobby profile last), replies reshaped, refused, garbage, late and
// cut, the profile cache, the connection's loss and the next login.
#include "halce_server_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Nimbra/HalcetManager.h"
#include "fake_program.h"
#include "fake_server_suite.h"
#include "json_text.h"
#include "kqf/thread.h"
#include "lobby_fake.h"
#include "session_utilities.h"
#include "support/own_process.h"

namespace {

class TestSession : public IHalceSession {
public:
    std::string GetCurrentCredential() override { return "iphone:test"; }
    int32_t GetCurrentAccountType() override { return 20; }
    bool IsLinkingCredential() override { return false; }
    bool IsWaitingForSession() override { return false; }
};

// The handshake the demo's routes are made for (their encrypted token is
// the one of this nonce and key), then frames.
std::string Handshake() {
    return R"([
        {"send": {"action": "create connection", "success": true, "nonce": "n-town-1"}},
        {"read": "login", "key": "lobby-demo", "token": "demo-token"},
        {"send": {"action": "login", "success": true}},
        {"read": "connect game"},
        {"send": {"action": "connect game", "success": true, "slot": "1"}}])";
}

class HalceServerManagerTest : public FakeClientSuite<HalceServerManagerTest> {
protected:
    static void SetUpTestSuite() { StartFake("halce_manager_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void TearDown() override {
        StopClient();
        CloseSandbox();
    }
    // Turns of the online manager's thread until `done`.
    bool Turn(HalceServerManager& manager, const std::function<bool()>& done, int turns = 1500) {
        for (int i = 0; i < turns; ++i) {
            manager.Update();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    COnlineRequest* Request(int32_t opcode, const char* params = nullptr) {
        auto* request = new COnlineRequest();
        request->SetOpcode(opcode);
        request->target = COnlineRequest::kLobby;
        if (params != nullptr)
            Json::Reader().parse(params, request->params);
        owned_.emplace_back(request);
        return request;
    }
    static bool Done(const COnlineRequest* request) {
        return request->GetState() == COnlineRequest::kDone;
    }
    std::vector<std::unique_ptr<COnlineRequest>> owned_;
};

std::vector<int> ApisOf(const LobbyFakeServer& fake) {
    std::vector<int> apis;
    for (const Json::Value& entry : fake.Log())
        if (entry["kind"].isInt() && entry["kind"].asInt() == 0)
            apis.push_back(entry["api"].asInt());
    return apis;
}

// The process's clock, moved by hand (the lobby's threads of other tests
// may read it too).
std::atomic<int64_t> gClockMs{0};
int64_t TestClock() {
    return gClockMs.load();
}

// A request that no login ever takes (nothing started one, as a board asked
// for while the lobby is offline) ends with the deadline of a sent one, 60
// s from its making, unsent; before that it waits.
TEST(HalceServerManagerDeadline, ARequestNoLobbyTakesEndsUnsentAtItsDeadline) {
    gClockMs = kqf::GetMilliseconds();
    kqf::SetMillisecondSource(&TestClock);
    TestSession session;
    {
        HalceServerManager manager(&session);
        COnlineRequest early;
        early.SetOpcode(10);
        early.target = COnlineRequest::kLobby;
        manager.Send(&early);
        gClockMs += 30000;
        COnlineRequest later;
        later.SetOpcode(33);
        later.target = COnlineRequest::kLobby;
        manager.Send(&later);
        EXPECT_EQ(manager.GetState(), HalceServerManager::kOffline);
        gClockMs += CRequestManager::kRequestLimitMs - 30000;
        manager.Update();
        EXPECT_EQ(manager.WaitingCount(), 2u) << "at its deadline a request still waits";
        EXPECT_NE(early.GetState(), COnlineRequest::kDone);
        gClockMs += 1;
        manager.Update();
        EXPECT_EQ(early.GetState(), COnlineRequest::kDone);
        EXPECT_EQ(early.result, HalceServerManager::kWaitedTooLong);
        EXPECT_NE(later.GetState(), COnlineRequest::kDone) << "made 30 s later, it waits on";
        gClockMs += 30000;
        manager.Update();
        EXPECT_EQ(later.GetState(), COnlineRequest::kDone);
        EXPECT_EQ(later.result, HalceServerManager::kWaitedTooLong);
        EXPECT_EQ(manager.WaitingCount(), 0u);
        EXPECT_EQ(manager.SentCount(), 0u) << "nothing was sent";
    }
    kqf::SetMillisecondSource(nullptr);
}

TEST_F(HalceServerManagerTest, LogsInThroughTheLobbyAndAnswersTheGamesRequests) {
    if (online_testing::RanInAProcessOfItsOwn())
        return;
    LobbyFakeServer fake("halce_manager",
                         R"({"connections": [)" + Handshake() + "," + Handshake() + R"(],
        "replies": {"0": {"profile": {"level": 3}}, "28": {"cash": 5},
                    "12": {"name": "Ada", "xp": 3, "chapter": 2, "achievement": [1]},
                    "5": {"gift": [{"id": 7}]}},
        "modes": {"3": {"garbage": "json"}, "9": {"fail": 1, "retcode": -3},
                  "5": {"delay_ms": 300}, "57": {"cut": true}}})");
    ASSERT_NE(fake.Port(), 0);
    OpenSandbox("halce-manager");
    std::vector<fake_services::Route> routes;
    ASSERT_TRUE(fake_services::LoadProgramRoutes(
        "test", *server_,
        {KQ_DEMO_ONLINE "/services.routes.json", KQ_DEMO_ONLINE "/lobby.routes.json"},
        {{"LOBBY_PORT", std::to_string(fake.Port())}}, routes));
    for (const fake_services::Route& route : routes)
        server_->AddRoute(route);
    StartClient(HalceServerManager::kClientId);
    HalcetManager::SetCycleSleepForTesting(5);
    CRequestManager::SetSleepsForTesting(5, 10);
    RecordServerTimeSync(1000);

    TestSession session;
    HalceServerManager manager(&session);
    COnlineRequest* unsupported = Request(6);
    manager.Send(unsupported);
    EXPECT_TRUE(Done(unsupported)) << "no api id: done at once";
    EXPECT_EQ(unsupported->result, -10012);
    EXPECT_EQ(manager.GetState(), HalceServerManager::kOffline);

    // Waiting for the lobby; the lobby profile (5) starts the login and
    // leaves last.
    COnlineRequest* cash = Request(33, R"({"token":"t"})");
    COnlineRequest* friendProfile = Request(19, R"({"credential":"iphone:ada"})");
    COnlineRequest* profile = Request(5, R"({"datacenter":"eu"})");
    manager.Send(cash);
    manager.Send(friendProfile);
    EXPECT_EQ(manager.GetState(), HalceServerManager::kOffline);
    manager.Send(profile);
    EXPECT_EQ(manager.GetState(), HalceServerManager::kLoggingIn);
    ASSERT_TRUE(Turn(manager, [&] { return Done(cash) && Done(friendProfile) && Done(profile); }))
        << "state " << manager.GetState();
    EXPECT_EQ(manager.GetState(), HalceServerManager::kOnline);
    EXPECT_FALSE(fake.LoggedBad("token")) << "the fake checked the encrypted token";
    const std::vector<int> first = ApisOf(fake);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.back(), 0) << "the lobby profile goes after every other waiting request";
    EXPECT_EQ(cash->result, 0);
    EXPECT_EQ(cash->response, JsonText(R"({"cash":5})"));
    EXPECT_EQ(friendProfile->result, 0);
    EXPECT_EQ(friendProfile->response,
              JsonText(R"({"User":{"Username":"Ada","Achivment":[1],"Xp":3,"Chapter":"2",
                                 "Credential":"iphone:ada"}})"));
    EXPECT_EQ(profile->response, JsonText(R"({"profile":{"level":3}})"));

    // Garbage, a refusal, a late reply and the cache, one after the other.
    COnlineRequest* board = Request(10, R"({"leaderboardname":"a"})");
    COnlineRequest* ranks = Request(15, R"({})");
    COnlineRequest* gifts = Request(21, R"({})");
    COnlineRequest* again = Request(19, R"({"credential":"iphone:ada"})");
    for (COnlineRequest* request : {board, ranks, gifts, again})
        manager.Send(request);
    ASSERT_TRUE(
        Turn(manager, [&] { return Done(board) && Done(ranks) && Done(gifts) && Done(again); }));
    EXPECT_EQ(board->result, -10009);
    EXPECT_TRUE(board->response.isNull());
    EXPECT_EQ(ranks->result, -3);
    EXPECT_TRUE(ranks->response.isNull()) << "a refusal writes no response";
    EXPECT_EQ(gifts->result, 0);
    EXPECT_EQ(gifts->response, JsonText(R"({"GiftList":[{"id":7}]})"));
    EXPECT_EQ(again->result, 0);
    EXPECT_EQ(again->response, friendProfile->response) << "answered from the cache";
    EXPECT_EQ(ApisOf(fake).size(), 6u) << "the cached profile was not asked for";

    // A reply cut in half and the connection gone: the request fails, and
    // the next turns log in again on a new connection.
    COnlineRequest* upload = Request(59, R"({"profile":"x"})");
    manager.Send(upload);
    ASSERT_TRUE(Turn(manager, [&] { return Done(upload); }));
    EXPECT_EQ(upload->result, -10009);
    COnlineRequest* after = Request(33, R"({"token":"t"})");
    manager.Send(after);
    ASSERT_TRUE(Turn(manager, [&] { return Done(after); }));
    EXPECT_EQ(after->result, 0);
    EXPECT_EQ(after->response, JsonText(R"({"cash":5})"));
    EXPECT_EQ(manager.GetState(), HalceServerManager::kOnline);
    EXPECT_EQ(fake.LinesOf(1).size(), 2u) << "a second login on the second connection";
    CRequestManager::SetSleepsForTesting(500, 100);
}

}  // namespace
