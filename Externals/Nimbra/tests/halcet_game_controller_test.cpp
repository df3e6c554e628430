// The game-controller connection against the lobby fake (the Python game
// server speaking the controller's lines) and the accounts fake: the whole
// handshake with the token checked by the fake, the greeting's failures as
// a table, operations in the wrong state, resets.
#include "Nimbra/HalcetGameController.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_server_suite.h"
#include "lobby_fake.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::Route;

constexpr const char* kControllerClientId = "1234:game:1.0";

// What the callbacks saw, in delivery order: "type/state/error/message".
struct ControllerLog {
    std::vector<std::string> calls;
    std::vector<uint64_t> extras;
};

void RecordController(HalcetRequest* request, void* userData, uint64_t extra) {
    auto* log = static_cast<ControllerLog*>(userData);
    log->calls.push_back(std::to_string(request->GetType()) + "/" +
                         std::to_string(request->GetState()) + "/" +
                         std::to_string(request->GetErrorCode()) + "/" + request->GetMessage());
    log->extras.push_back(extra);
}

class HalcetGameControllerTest : public FakeClientSuite<HalcetGameControllerTest> {
protected:
    static void SetUpTestSuite() { StartFake("halcet_controller_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("halcet-controller");
        AnswerConfig(kControllerClientId, {"auth"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        StartClient(kControllerClientId);
        controller_ = new HalcetGameController(client_, kControllerClientId, &queue_);
    }
    void TearDown() override {
        controller_->Release();
        queue_.Clear();
        StopClient();
        accounts_.reset();
        CloseSandbox();
    }
    // The manager's cycle, shortened: update, then deliver.
    bool Pump(const std::function<bool()>& done, int cycles = 2000) {
        for (int i = 0; i < cycles; ++i) {
            controller_->Update();
            queue_.Deliver();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static Json::Value RoomAt(int port) {
        Json::Value room;
        room["room_id"] = "room-7";
        room["controller_host"] = "127.0.0.1";
        room["controller_port"] = port;
        return room;
    }
    HalcetRequest Connect(int port) {
        LobbyRoom room;
        room.Parse(RoomAt(port));
        return controller_->CreateConnection(room, RecordController, &log_, 16);
    }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    HalcetCompletionQueue queue_;
    HalcetGameController* controller_ = nullptr;
    ControllerLog log_;
};

TEST_F(HalcetGameControllerTest, TheHandshakeEndsWithTheSocketAndTheGamesFirstBytes) {
    const std::string tokenFile = std::string(std::getenv("TMPDIR")) + "/controller_token.txt";
    std::remove(tokenFile.c_str());
    // The greeting comes in three pieces; the connect-game reply shares its
    // write with the first bytes of the game's stream.
    LobbyFakeServer fake("controller_handshake",
                         R"({"connections": [[
        {"send": {"action": "create connection", "success": true, "nonce": "n-42"},
         "split": [3, 30], "pause_ms": 30},
        {"read": "login", "key": "lobby", "token_file": ")" +
                             tokenFile + R"("},
        {"send": {"action": "login", "success": "True"}},
        {"read": "connect game"},
        {"send": [{"action": "connect game", "success": true, "slot": "3"}, "GAME"]},
        {"silence": true}]]})");
    ASSERT_NE(fake.Port(), 0);
    Connect(fake.Port());
    EXPECT_EQ(controller_->GetState(), HalcetGameController::kConnectRequested);
    ASSERT_TRUE(Pump([&] { return controller_->GetState() == HalcetGameController::kGreeted; }));
    EXPECT_EQ(controller_->GetNonce(), "n-42");
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"16/2/0/"}));

    controller_->Authorize(20, RecordController, &log_, 15);
    ASSERT_TRUE(
        Pump([&] { return controller_->GetState() == HalcetGameController::kReadyToLogIn; }));
    std::string token;
    ASSERT_EQ(client_->GetAccessToken(20, &token), 0);
    std::ofstream(tokenFile) << token;

    LobbyMember player;
    player.Parse(Json::Value(Json::objectValue));
    Json::Value named;
    named["name"] = "ada";
    player.Parse(named);
    controller_->Login(player, RecordController, &log_, 17);
    // Queued before the login has completed: it waits behind it.
    controller_->ConnectGame(RecordController, &log_, 19);
    ASSERT_TRUE(
        Pump([&] { return controller_->GetState() == HalcetGameController::kGameConnected; }));
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"16/2/0/", "15/2/0/", "17/2/0/", "19/2/0/"}));
    EXPECT_EQ(log_.extras, (std::vector<uint64_t>{16, 15, 17, 19}));
    EXPECT_EQ(controller_->GetSlot(), "3");
    EXPECT_EQ(controller_->TakePendingBytes(), "GAME");
    EXPECT_TRUE(controller_->GetSocket()->IsConnected());
    EXPECT_FALSE(fake.LoggedBad("token")) << "the fake checked the encrypted token";
    const std::vector<std::string> lines = fake.LinesOf(0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 16), "{\"access_token\":");
    EXPECT_NE(lines[0].find("\"action\":\"login\",\"username\":\"ada\"}"), std::string::npos);
    EXPECT_EQ(lines[1], "{\"action\":\"connect game\",\"room_id\":\"room-7\"}");

    // The connection leaves state 11 only through a reset, which hands the
    // game a closed socket and a new one to fetch.
    const std::shared_ptr<TcpSocket> old = controller_->GetSocket();
    controller_->RequestReset(RecordController, &log_, 22, 2);
    controller_->RequestReset(nullptr, nullptr, 0, 9);
    ASSERT_TRUE(Pump([&] { return log_.calls.size() == 5; }));
    EXPECT_EQ(log_.calls.back(), "22/2/0/");
    Pump([] { return false; }, 5);
    EXPECT_EQ(log_.calls.size(), 5u) << "a second request while one is pending is ignored";
    EXPECT_FALSE(old->IsConnected());
    EXPECT_NE(controller_->GetSocket(), old);
    EXPECT_EQ(controller_->GetState(), HalcetGameController::kIdle);
    EXPECT_EQ(controller_->GetSlot(), "");
}

TEST_F(HalcetGameControllerTest, AGreetingThatGoesWrongFailsEveryQueuedRequest) {
    const std::string tooLong =
        R"([{"send": ")" + std::string(10240, 'x') + R"("}, {"silence": true}])";
    const struct {
        const char* name;
        std::string steps;
        const char* first;   // the greeting's handle
        const char* second;  // the connect-game handle queued behind it
    } rows[] = {
        {"no nonce", R"([{"send": {"action": "create connection", "success": true}}])",
         "16/3/0/(LN230)nonce not found or is not string",
         "19/3/11/(LN157)request canceled in Reset function"},
        {"refused",
         R"([{"send": {"action": "create connection", "success": false, "code": "room_full"}}])",
         "16/3/5/\"room_full\"\n/", "19/3/13/(LN157)request canceled in Reset function"},
        {"wrong action", R"([{"send": {"action": "login", "success": true}}])",
         "16/3/0/(LN251)invalid response type", "19/3/8/(LN157)request canceled in Reset function"},
        {"garbage", R"([{"send": "not json\n"}])",
         "16/3/0/The response is not a valid json. Response = not json",
         "19/3/8/(LN157)request canceled in Reset function"},
        {"closed", R"([{"close": true}])", "16/3/9/(LN157)request canceled in Reset function",
         "19/3/9/(LN157)request canceled in Reset function"},
        {"too long", tooLong, "16/3/8/(LN157)request canceled in Reset function",
         "19/3/8/(LN157)request canceled in Reset function"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LobbyFakeServer fake(std::string("greeting_") + std::to_string(&row - rows),
                             R"({"connections": [)" + row.steps + "]}");
        ASSERT_NE(fake.Port(), 0);
        log_.calls.clear();
        Connect(fake.Port());
        controller_->ConnectGame(RecordController, &log_, 19);
        ASSERT_TRUE(Pump([&] { return log_.calls.size() == 2; }));
        EXPECT_EQ(log_.calls[0], row.first);
        EXPECT_EQ(log_.calls[1], row.second);
        EXPECT_EQ(controller_->GetState(), HalcetGameController::kIdle);
        EXPECT_EQ(controller_->QueuedRequests(), 0u);
    }
}

TEST_F(HalcetGameControllerTest, OperationsOutOfTurnFailAtTheNextDelivery) {
    int32_t closedPort;
    {
        LobbyFakeServer gone("controller_gone", "{}");
        closedPort = gone.Port();
    }
    LobbyMember nobody;
    HalcetRequest login = controller_->Login(nobody, RecordController, &log_, 0);
    HalcetRequest authorize = controller_->Authorize(20, RecordController, &log_, 0);
    EXPECT_TRUE(log_.calls.empty()) << "never called inside the operation";
    queue_.Deliver();
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"17/3/0/", "15/3/0/"}));

    log_.calls.clear();
    Connect(closedPort);
    HalcetRequest twice = Connect(closedPort);
    EXPECT_EQ(twice.GetState(), HalcetRequest::kFailed);
    ASSERT_TRUE(Pump([&] { return log_.calls.size() == 2; }));
    EXPECT_EQ(log_.calls[0], "16/3/0/");
    EXPECT_EQ(log_.calls[1], "16/3/21/(LN157)request canceled in Reset function");
    EXPECT_EQ(controller_->DisconnectTCP(), 0);
}

TEST_F(HalcetGameControllerTest, AWrongTokenOrALoginOutOfStepEndsTheLogin) {
    LobbyFakeServer fake("controller_login", R"({"connections": [
        [{"send": {"action": "create connection", "success": true, "nonce": "n"}},
         {"read": "login", "key": "lobby", "token": "not-the-token"}, {"silence": true}],
        [{"send": {"action": "create connection", "success": true, "nonce": "n"}},
         {"read": "login"}, {"send": {"action": "connect game", "success": true}},
         {"silence": true}]]})");
    ASSERT_NE(fake.Port(), 0);
    LobbyMember player;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        log_.calls.clear();
        Connect(fake.Port());
        ASSERT_TRUE(
            Pump([&] { return controller_->GetState() == HalcetGameController::kGreeted; }));
        controller_->Authorize(20, RecordController, &log_, 0);
        ASSERT_TRUE(
            Pump([&] { return controller_->GetState() == HalcetGameController::kReadyToLogIn; }));
        const std::shared_ptr<TcpSocket> socket = controller_->GetSocket();
        controller_->Login(player, RecordController, &log_, 0);
        ASSERT_TRUE(Pump([&] { return log_.calls.size() == 3; }));
        if (round == 0) {
            EXPECT_EQ(log_.calls[2], "17/3/25/\"invalid token\"\n/\"security error\"\n/");
            ASSERT_TRUE(
                Pump([&] { return controller_->GetState() == HalcetGameController::kIdle; }));
            EXPECT_EQ(controller_->GetErrorCode(), HalcetGameController::kLoginRefused);
            EXPECT_TRUE(fake.LoggedBad("token"));
        } else {
            EXPECT_EQ(log_.calls[2], "17/3/0/(LN289)invalid response type");
            EXPECT_EQ(controller_->GetState(), HalcetGameController::kIdle);
            EXPECT_FALSE(socket->IsConnected())
                << "a stream out of step with its requests is closed";
        }
    }
}

}  // namespace
