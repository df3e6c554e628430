// The lobby connection, driven by its test hooks: the locator's answer, the
// handshake and the room actions against the lobby fake, results of an
// earlier life ignored, resets.
#include "Nimbra/HalcetLobbyConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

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

// The same id goes into the connection, into the client and into the path of the configuration
// route that StartClient adds, so all three have to use this one constant.
constexpr const char* kLobbyClientId = "1234:game:1.0";

// Holds no lock: the tests read it on the thread that runs Pump, the same one that calls Deliver
// on the completion queue.
struct LobbyCallLog {
    std::vector<std::string> calls;
};

// Flattens a finished request to "type/state/error/message" so a test can compare whole texts. A
// started connection gives "16/2/0/": type 16, state 2, error 0 and an empty message, which still
// leaves the last slash. In the expected texts below, state 2 goes with success and 3 with
// failure. The userData passed with a request has to be a LobbyCallLog, as the cast checks
// nothing.
void RecordLobbyCall(HalcetRequest* request, void* userData, uint64_t) {
    static_cast<LobbyCallLog*>(userData)->calls.push_back(
        std::to_string(request->GetType()) + "/" + std::to_string(request->GetState()) + "/" +
        std::to_string(request->GetErrorCode()) + "/" + request->GetMessage());
}

// Runs one lobby connection by hand: no thread of the fixture drives it, so nothing moves on until
// a test calls Update, Pump or a hook such as SetState. SetUp gives it an empty client pointer,
// enough for the tests that feed it results directly; a test that needs the real locating step
// calls StartClient, which swaps in a connection bound to a running client.
class HalcetLobbyConnectionTest : public FakeClientSuite<HalcetLobbyConnectionTest> {
protected:
    static void SetUpTestSuite() { StartFake("halcet_lobby_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("halcet-lobby");
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        // The connection is counted by references and gets a plain pointer to queue_, so the
        // fixture keeps one reference and must let it go while queue_ still exists.
        connection_ = new HalcetLobbyConnection(std::weak_ptr<Nimbra>(), kLobbyClientId, &queue_);
    }
    // Lets go of the connection before its queue is emptied and before the client stops; the
    // accounts go while server_, which they were built on, is still there, and the sandbox closes
    // last.
    void TearDown() override {
        connection_->Release();
        queue_.Clear();
        StopClient();
        accounts_.reset();
        CloseSandbox();
    }
    // A client whose locator names the lobby at `lobby`.
    void StartClient(const std::string& lobby) {
        // The route has to be in place before the client starts, so that the client finds its
        // configuration whenever it asks.
        Route config;
        config.method = "GET";
        config.path = std::string("/config/") + kLobbyClientId;
        config.body = "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ +
                      "\", \"lobby\": \"" + lobby + "\"}";
        server_->AddRoute(config);
        FakeClientSuite::StartClient(kLobbyClientId);
        // The connection from SetUp has no client, so it is replaced. Its reference is dropped
        // first, because overwriting the pointer would leak it.
        connection_->Release();
        connection_ = new HalcetLobbyConnection(client_, kLobbyClientId, &queue_);
    }
    // Runs the connection until the condition holds, and returns false when the cycles run out, so
    // callers wrap it in ASSERT_TRUE. The condition is asked after Update and Deliver, so it sees
    // what the callbacks of the same cycle recorded. With 2000 cycles of 5 ms the wait lasts at
    // least 10 seconds.
    bool Pump(const std::function<bool()>& done, int cycles = 2000) {
        for (int i = 0; i < cycles; ++i) {
            connection_->Update();
            queue_.Deliver();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Builds by hand the finished request a locator call would bring back. The response code is 0,
    // so the outcome depends on the text alone, and the token says which life of the connection
    // the answer belongs to.
    NimbraRequest LocatorAnswer(const std::string& text, const std::string& token) {
        NimbraRequest done;
        done.SetRequestType(3002);
        done[HalcetLobbyConnection::kInstanceTokenKey] = token;
        done.SetResponseString(text);
        done.SetResponseCode(0);
        return done;
    }
    static Json::Value Action(const char* action) {
        Json::Value json;
        json["action"] = action;
        return json;
    }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    HalcetCompletionQueue queue_;
    // Owns one reference, dropped in TearDown or when StartClient puts another connection here.
    HalcetLobbyConnection* connection_ = nullptr;
    LobbyCallLog log_;
};

TEST_F(HalcetLobbyConnectionTest, NeverStartedItStaysIdleAndAResetRenewsItsToken) {
    const std::string first = connection_->GetInstanceToken();
    for (int i = 0; i < 3; ++i)
        connection_->Update();
    EXPECT_EQ(connection_->GetState(), HalcetLobbyConnection::kIdle);
    // A set drops duplicates, so its size counts distinct tokens: the first one and 20 from the
    // resets make 21.
    std::set<std::string> tokens{first};
    for (int i = 0; i < 20; ++i) {
        connection_->Reset(7);
        tokens.insert(connection_->GetInstanceToken());
    }
    EXPECT_EQ(tokens.size(), 21u) << "every reset in the same second still makes a new token";
    EXPECT_EQ(first.find('.') != std::string::npos, true);
    EXPECT_EQ(connection_->GetState(), HalcetLobbyConnection::kIdle);
    EXPECT_EQ(connection_->GetLobbyPort(), -1);
}

TEST_F(HalcetLobbyConnectionTest, TheLocatorsAnswerGivesHostAndPortOrCodeTen) {
    // One character over the longest host that is accepted; the last row, with 2047, still passes.
    const std::string longHost(2048, 'h');
    // Each row is an answer and what must come of it. "lobby.example: 7001" shows that a blank
    // before the port is allowed, and 65536 is one above the largest port. A refused answer leaves
    // the host empty and the port at -1, so no half of it is kept. A null host means the host is
    // not compared.
    const struct {
        std::string answer;
        uint32_t state;
        const char* host;
        int32_t port;
    } rows[] = {
        {"lobby.example:7000", HalcetLobbyConnection::kConnect, "lobby.example", 7000},
        {"lobby.example: 7001", HalcetLobbyConnection::kConnect, "lobby.example", 7001},
        {"lobby.example", HalcetLobbyConnection::kError, "", -1},
        {"lobby.example:", HalcetLobbyConnection::kError, "", -1},
        {"lobby.example:0", HalcetLobbyConnection::kError, "", -1},
        {"lobby.example:65536", HalcetLobbyConnection::kError, "", -1},
        {":7000", HalcetLobbyConnection::kError, "", -1},
        {longHost + ":7000", HalcetLobbyConnection::kError, "", -1},
        {std::string(2047, 'h') + ":7000", HalcetLobbyConnection::kConnect, nullptr, 7000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer.substr(0, 40));
        // Clears what the row before left behind and makes a new token, so the token for the
        // answer must be read after this call.
        connection_->Reset(7);
        // Puts the connection where it would be while waiting for the locator, without making a
        // call.
        connection_->SetState(HalcetLobbyConnection::kServiceCallRunning);
        connection_->AddRef();  // the reference the call would hold
        connection_->DeliverServiceResult(
            LocatorAnswer(row.answer, connection_->GetInstanceToken()));
        EXPECT_EQ(connection_->GetState(), row.state);
        if (row.host != nullptr)
            EXPECT_EQ(connection_->GetLobbyHost(), row.host);
        EXPECT_EQ(connection_->GetLobbyPort(), row.port);
        if (row.state == HalcetLobbyConnection::kError)
            EXPECT_EQ(connection_->GetErrorCode(), HalcetLobbyConnection::kLocateFailed);
    }
    // A result of an earlier life changes nothing.
    connection_->Reset(7);
    // The token is saved and then outdated by a second reset. The rest is set up as for an
    // accepted answer, so the token alone can be why this one is ignored.
    const std::string old = connection_->GetInstanceToken();
    connection_->Reset(7);
    connection_->SetState(HalcetLobbyConnection::kServiceCallRunning);
    connection_->AddRef();
    connection_->DeliverServiceResult(LocatorAnswer("lobby.example:7000", old));
    EXPECT_EQ(connection_->GetState(), HalcetLobbyConnection::kServiceCallRunning);
    EXPECT_EQ(connection_->GetLobbyHost(), "");
    EXPECT_EQ(connection_->RefCount(), 1) << "the call's reference is dropped all the same";
}

TEST_F(HalcetLobbyConnectionTest, LocatedHandshakeLoginAndRoomActions) {
    // The script greets first, then pairs each action it reads with a reply. The reply to "dance"
    // is two objects in one send, the second without an action, and after that the fake stays
    // silent.
    LobbyFakeServer fake("lobby_actions", R"({"connections": [[
        {"send": {"action": "create connection", "success": true, "nonce": "nn"}},
        {"read": "login"}, {"send": {"action": "login", "success": true}},
        {"read": "create room"},
        {"send": {"action": "create room", "success": true, "room_id": "R1", "capacity": 4}},
        {"read": "reserve"},
        {"send": {"action": "reserve", "success": false, "code": "room_not_found",
                  "error": "system error"}},
        {"read": "leave room"}, {"send": {"action": "leave room", "success": true}},
        {"read": "dance"}, {"send": [{"action": "dance", "success": true}, {"success": true}]},
        {"read": null}, {"silence": true}]]})");
    ASSERT_NE(fake.Port(), 0);
    StartClient("127.0.0.1:" + std::to_string(fake.Port()));
    connection_->Start(20, RecordLobbyCall, &log_, 0);
    ASSERT_TRUE(Pump([&] { return connection_->GetState() == HalcetLobbyConnection::kGreeted; }));
    EXPECT_EQ(connection_->GetLobbyPort(), fake.Port());
    // The start itself completes as a request of type 16, once the greeting has arrived.
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"16/2/0/"}));

    // The game would hand it the account type here; the hook moves it on.
    connection_->Queue(HalcetRequest::kAuthorize, Json::Value(), RecordLobbyCall, &log_, 0);
    connection_->SetState(HalcetLobbyConnection::kAuthorize);
    ASSERT_TRUE(
        Pump([&] { return connection_->GetState() == HalcetLobbyConnection::kReadyToLogIn; }));
    EXPECT_FALSE(connection_->GetEncryptedToken().empty());

    LobbyMember me;
    Json::Value named;
    named["name"] = "ada";
    me.Parse(named);
    // The reply to "create room" names no members, so the "ada" found later as member and owner
    // must come from the client's side. The login member therefore has to be set before the room
    // is made.
    connection_->SetLoginMember(me);
    Json::Value login = Action("login");
    login["username"] = "ada";
    // The token is there only after the authorize step, so the login is built once kReadyToLogIn
    // is reached.
    login["access_token"] = connection_->GetEncryptedToken();
    connection_->Queue(HalcetRequest::kLogin, login, RecordLobbyCall, &log_, 0);
    connection_->SetState(HalcetLobbyConnection::kLoginSent);
    ASSERT_TRUE(Pump([&] { return connection_->GetState() == HalcetLobbyConnection::kInLobby; }));

    Json::Value create = Action("create room");
    create["name"] = "Town";
    // Both requests are queued at once and answered in order. The log then holds five entries:
    // start, authorize, login, create and reserve, which puts the failed reserve at index 4. Its
    // failure does not take the connection out of the room.
    connection_->Queue(30, create, RecordLobbyCall, &log_, 0);
    connection_->Queue(31, Action("reserve"), RecordLobbyCall, &log_, 0);
    ASSERT_TRUE(Pump([&] { return log_.calls.size() == 5; }));
    EXPECT_EQ(connection_->GetState(), HalcetLobbyConnection::kInRoom);
    EXPECT_EQ(connection_->GetRoomId(), "R1");
    EXPECT_EQ(connection_->GetRoomMembers(), (std::vector<std::string>{"ada"}));
    ASSERT_NE(connection_->GetRoomOwner(), nullptr);
    EXPECT_EQ(connection_->GetRoomOwner()->GetName(), "ada");
    // The message joins the reply's error and code, each written as JSON text with its quotes and
    // line end, and each followed by a slash.
    EXPECT_EQ(log_.calls[4], "31/3/5/\"system error\"\n/\"room_not_found\"\n/");

    connection_->Queue(12, Action("leave room"), RecordLobbyCall, &log_, 0);
    connection_->Queue(32, Action("dance"), RecordLobbyCall, &log_, 0);
    connection_->Queue(33, Action("sing"), RecordLobbyCall, &log_, 0);
    ASSERT_TRUE(Pump([&] { return log_.calls.size() == 8; }));
    EXPECT_EQ(log_.calls[5], "12/2/0/");
    EXPECT_EQ(connection_->GetState(), HalcetLobbyConnection::kInLobby);
    EXPECT_EQ(connection_->GetRoomId(), "") << "leaving empties the room";
    // The reply says success, yet an action the connection does not know fails the request with
    // error 8.
    EXPECT_EQ(log_.calls[6], "32/3/8/(LN1087)Unrecognized Response");
    // Here the error code is 0 although the request failed, so the state, 3, is what tells failure
    // from success.
    EXPECT_EQ(log_.calls[7], "33/3/0/(LN720)'action' filed not found")
        << "the second reply of one write answers the next request";

    // The script has no reply for this request, so it is still open when the reset comes. It is
    // reported first, as failed with 2, the same number as the last argument of RequestReset; the
    // reset's own request, type 22, succeeds after it.
    connection_->Queue(34, Action("wait"), RecordLobbyCall, &log_, 0);
    connection_->RequestReset(RecordLobbyCall, &log_, 0, 2);
    ASSERT_TRUE(Pump([&] { return log_.calls.size() == 10; }));
    EXPECT_EQ(log_.calls[8], "34/3/2/(LN88)request canceled in Reset function");
    EXPECT_EQ(log_.calls[9], "22/2/0/");
    EXPECT_EQ(connection_->GetState(), HalcetLobbyConnection::kIdle);
    EXPECT_EQ(connection_->GetRoomId(), "");
}

}  // namespace
