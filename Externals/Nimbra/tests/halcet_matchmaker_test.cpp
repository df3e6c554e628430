// The matchmaker interface against the loopback fake (what each operation
// sends, its defaults and checks, queued forms), and the matchmaker
// component's rooms made from an automatch.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "Nimbra/LobbyRooms.h"
#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_program.h"
#include "fake_server_suite.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::FormField;
using fake_services::RecordedRequest;
using fake_services::Route;

// Its colons matter: the request target carries them as %3A, while the path the fake records shows
// them decoded.
constexpr const char* kHalcetClientId = "1234:game:1.0";

// Sends matchmaker operations through a real client to the loopback fake and compares what the
// fake recorded. Requests pile up in the server until they are cleared, so each check depends on
// ClearRequests having run since the previous operation; Initialize and OnlyRoomsRequest both do
// it.
class HalcetMatchmakerTest : public FakeClientSuite<HalcetMatchmakerTest> {
protected:
    static void SetUpTestSuite() { StartFake("halcet_matchmaker_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    // The configuration, the accounts and a rooms answer are in place before the client starts.
    // The client is not initialised here, because one test needs to run a request before that.
    void SetUp() override {
        OpenSandbox("halcet-matchmaker");
        AnswerConfig(kHalcetClientId, {"auth", "matchmaker"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        AnswerRooms("[]");
        StartClient(kHalcetClientId, false);
    }
    void TearDown() override {
        StopClient();
        accounts_.reset();
        CloseSandbox();
    }
    // Clears the recorded requests at the end, so what initialising sent is not counted with the
    // operations of the test.
    void Initialize() {
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        server_->ClearRequests();
    }
    // One wildcard route answers all the rooms operations, whether GET or POST. Calling it again
    // changes the answer for the requests that follow.
    void AnswerRooms(const std::string& body) {
        Route rooms;
        rooms.path = "/rooms/*";
        rooms.contentType = "application/json";
        rooms.body = body;
        server_->AddRoute(rooms);
    }
    std::vector<RecordedRequest> Sent(const std::string& prefix) {
        std::vector<RecordedRequest> out;
        // Searching backwards from position 0 can match at the start alone, so this keeps the
        // paths that begin with the prefix.
        for (const RecordedRequest& request : server_->Requests())
            if (request.path.rfind(prefix, 0) == 0)
                out.push_back(request);
        return out;
    }
    static NimbraRequest RequestWith(int32_t type, const char* json) {
        Json::Value params;
        Json::Reader().parse(json, params);
        NimbraRequest request;
        request.SetRequestType(type);
        // A text "<digits>u" stands for an unsigned number, the JSON type the
        // interface checks for.
        for (const std::string& key : params.getMemberNames()) {
            const Json::Value& value = params[key];
            // Values that are not text, such as 20 or true, give an empty string here and are
            // copied unchanged below.
            const std::string text = value.isString() ? value.asString() : "";
            // "2u" has its first character that is no digit at index 1, the last one, and becomes
            // the unsigned 2. A plain "u" is too short and stays text, as the user "u" needs, and
            // "2" has no ending, which lets a test pass a number of the wrong type.
            if (text.size() > 1 && text.back() == 'u' &&
                text.find_first_not_of("0123456789") == text.size() - 1)
                request[key] = Json::UInt(std::stoul(text));
            else
                request[key] = value;
        }
        return request;
    }
    static std::vector<NimbraResponse> List(const NimbraRequest& request) {
        std::vector<NimbraResponse> list;
        request.GetResponseList(&list);
        return list;
    }
    int32_t Run(NimbraRequest& request) { return client_->Matchmaker().RunRequest(request); }
    // The one request to the rooms service since the last clear.
    RecordedRequest OnlyRoomsRequest() {
        // Clears the server's record even when the count is wrong, so one failure does not spill
        // into the next check. With nothing sent it returns an empty record, as front() on an
        // empty vector is undefined.
        const std::vector<RecordedRequest> sent = Sent("/rooms/");
        EXPECT_EQ(sent.size(), 1u);
        server_->ClearRequests();
        return sent.empty() ? RecordedRequest{} : sent.front();
    }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
};

TEST_F(HalcetMatchmakerTest, RequestFormsSendTheirDefaultsAndAskForALobbyToken) {
    Initialize();
    NimbraRequest find = RequestWith(5501, "{}");
    EXPECT_EQ(Run(find), 0);
    const RecordedRequest found = OnlyRoomsRequest();
    EXPECT_EQ(found.method, "GET");
    EXPECT_EQ(found.target, "/rooms/1234%3Agame%3A1.0");
    EXPECT_TRUE(Sent("/authorize").empty()) << "finding rooms needs no account";
    EXPECT_TRUE(List(find).empty());

    // A default fills in a missing parameter and not one given as zero. The first row leaves out
    // score_max_range and gets 100; the second gives it as 0 and it is not sent at all, just like
    // its zero timeout and empty filter. The parameters go out in a fixed order, so whole bodies
    // can be compared.
    const struct {
        const char* params;
        const char* path;
        const char* body;  // after the access token
    } rows[] = {
        {R"({"accountType": 20, "automatcher": "town", "timeout": "2u", "filter": "f", "user": "u"})",
         "/rooms/1234:game:1.0/automatch/town",
         "&timeout=2&filter=f&user=u&score_max_range=100&isolated=true&midgame_join=false"},
        {R"({"accountType": 20, "automatcher": "town", "timeout": "0u", "filter": "", "user": "u",
             "score_max_range": "0u", "score": "5u", "fill": "3u", "isolated": "false"})",
         "/rooms/1234:game:1.0/automatch/town",
         "&user=u&score=5&isolated=false&fill=3&midgame_join=false"},
        {R"({"accountType": 20, "filters": "f", "create_command": "c", "http_room": true})",
         "/rooms/1234:game:1.0/quick_join", "&filters=f&create_command=c&http_room=true"},
        {R"({"accountType": 20, "filters": "f", "create_command": "c", "name": "n"})",
         "/rooms/1234:game:1.0/quick_join", "&filters=f&create_command=c&name=n"},
        {R"({"accountType": 20, "server_type": "pvp"})", "/rooms/1234:game:1.0/quick_launch",
         "&server_type=pvp"},
    };
    // Runs alongside rows by index: two automatches, two quick joins and one quick launch. A new
    // row needs its type at the same place here.
    const int32_t types[] = {5504, 5504, 5502, 5502, 5503};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].params);
        NimbraRequest request = RequestWith(types[i], rows[i].params);
        ASSERT_EQ(Run(request), 0);
        // The first operation authorizes; the later ones reuse the token.
        const std::vector<RecordedRequest> authorized = Sent("/authorize");
        // Row 0 must have asked for a token and the others must not, so the order of the rows
        // matters as well.
        ASSERT_EQ(authorized.empty(), i != 0);
        if (!authorized.empty())
            EXPECT_NE(FormField(authorized.back().body, "scope").find("lobby"), std::string::npos);
        const RecordedRequest sent =
            Sent("/rooms/").empty() ? RecordedRequest{} : Sent("/rooms/").front();
        // Without this the next row would find this row's requests, both the authorization and the
        // first entry under /rooms/.
        server_->ClearRequests();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, rows[i].path);
        // The token's value is not fixed, so the comparison starts at the first ampersand:
        // "access_token=...&server_type=pvp" is cut to "&server_type=pvp".
        const size_t amp = sent.body.find('&');
        EXPECT_EQ(sent.body.rfind("access_token=", 0), 0u);
        EXPECT_EQ(amp == std::string::npos ? "" : sent.body.substr(amp), rows[i].body);
    }
}

TEST_F(HalcetMatchmakerTest, BadParametersAndAnswersFailWithoutADefaultSuccess) {
    NimbraRequest early = RequestWith(5504, "{}");
    // Before initialising, the request fails with -21 even though its parameters are missing too,
    // so that state is checked ahead of them.
    EXPECT_EQ(Run(early), -21);
    Initialize();
    // In turn: a timeout given as text, no timeout, no create_command, and http_room as text where
    // a boolean is due.
    for (const char* params : {
             R"({"accountType": 20, "automatcher": "a", "timeout": "2", "filter": "", "user": ""})",
             R"({"accountType": 20, "automatcher": "a", "filter": "", "user": ""})",
             R"({"accountType": 20, "filters": "f"})",
             R"({"accountType": 20, "filters": "f", "create_command": "c", "http_room": "yes"})",
         }) {
        SCOPED_TRACE(params);
        // The plural "filters" occurs in the quick join parameters alone; the automatch ones have
        // "filter", so the search picks the right type.
        NimbraRequest request = RequestWith(
            std::string(params).find("filters") != std::string::npos ? 5502 : 5504, params);
        EXPECT_EQ(Run(request), -22);
    }
    // The parameters are checked before anything is sent, so none of the four reached the rooms
    // service.
    EXPECT_TRUE(Sent("/rooms/").empty());
    AnswerRooms("<html>");
    NimbraRequest garbage = RequestWith(5501, "{}");
    // An answer that is not JSON gives -12 and leaves the list of responses empty.
    EXPECT_EQ(Run(garbage), -12);
    EXPECT_TRUE(List(garbage).empty());
}

TEST_F(HalcetMatchmakerTest, QueuedFormsRunTheirOwnOperationOnTheWorker) {
    Initialize();
    AnswerRooms(R"([{"room_id": "r1"}])");
    std::mutex mutex;
    std::condition_variable signal;
    std::vector<int32_t> finished;
    const struct {
        int32_t type;
        const char* params;
        const char* path;
    } rows[] = {
        {5501, "{}", "/rooms/1234:game:1.0"},
        {5502, R"({"accountType": 20, "filters": "f", "create_command": "c"})",
         "/rooms/1234:game:1.0/quick_join"},
        {5503, R"({"accountType": 20})", "/rooms/1234:game:1.0/quick_launch"},
        {5504,
         R"({"accountType": 20, "automatcher": "m", "timeout": "1u", "filter": "", "user": ""})",
         "/rooms/1234:game:1.0/automatch/m"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        NimbraRequest request = RequestWith(row.type, row.params);
        // The outcome arrives in the copy handed to the callback. For a queued request, the 0 that
        // Run returns below says nothing about how the operation went.
        request.SetRunAsynchronous(
            [&](NimbraRequest done) {
                std::lock_guard<std::mutex> lock(mutex);
                EXPECT_EQ(done.GetResponseCode(), 0);
                EXPECT_EQ(List(done).size(), 1u);
                finished.push_back(done.GetRequestType());
                signal.notify_all();
            },
            nullptr, true);
        EXPECT_EQ(Run(request), 0);
        std::unique_lock<std::mutex> lock(mutex);
        // The distance from the start of the table is the row's index, so the second row, index 1,
        // waits for two finished requests. This needs row to be a reference into the array and not
        // a copy.
        ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return finished.size() == size_t(&row - rows) + 1; }));
        EXPECT_EQ(finished.back(), row.type);
        lock.unlock();
        EXPECT_EQ(OnlyRoomsRequest().path, row.path);
    }
}

TEST_F(HalcetMatchmakerTest, AnAutomatchOfTheGameMakesRoomsInTheAnswersOrder) {
    Initialize();
    // The three rooms differ on purpose: the id comes as "room_id" or as "id", a port as a number
    // or as text, and the last one has a "result" that must not end up among its custom
    // attributes.
    AnswerRooms(R"([{"room_id": "a", "controller_host": "127.0.0.1", "controller_port": 7001},
                    {"id": "b", "lobby_tcp_port": "7000"}, {"room_id": "c", "result": "x"}])");
    HalcetMatchmaker matchmaker(client_, kHalcetClientId);
    std::mutex mutex;
    std::condition_variable signal;
    // Starts at 1 as the mark for "not finished"; the wait below ends when the callback has
    // written another value.
    int32_t status = 1;
    std::vector<std::string> ids;
    const std::string user = R"({"client_id":"1234:game:1.0","credential":"c","name":"n"})";
    ASSERT_EQ(matchmaker.Automatch(
                  20, "town", 2, "", user, "", 0, 0, 0, "true", 0, "true", true,
                  [&](int32_t, const std::string&, int32_t result, void*) {
                      // On the worker, as the game reads them.
                      std::lock_guard<std::mutex> lock(mutex);
                      for (const auto& room : matchmaker.GetRooms())
                          ids.push_back(room->GetRoomId());
                      // Written after the ids and under the same lock, so once the waiting thread
                      // sees a new status the ids are complete.
                      status = result;
                      signal.notify_all();
                  },
                  nullptr),
              0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(10), [&] { return status != 1; }));
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
    const RecordedRequest sent = OnlyRoomsRequest();
    EXPECT_EQ(sent.path, "/rooms/1234:game:1.0/automatch/town");
    // With the filter empty, user follows timeout directly, and its JSON is escaped: the opening
    // brace and quote become %7B%22.
    EXPECT_NE(sent.body.find("&timeout=2&user=%7B%22client_id%22"), std::string::npos) << sent.body;
    EXPECT_EQ(sent.body.substr(sent.body.find("&isolated")), "&isolated=true&midgame_join=true")
        << "zero scores, fill and empty texts are not sent";
    const auto& rooms = matchmaker.GetRooms();
    ASSERT_EQ(rooms.size(), 3u);
    EXPECT_EQ(rooms[0]->GetControllerPort(), 7001);
    EXPECT_EQ(rooms[1]->GetLobbyTcpPort(), 7000);
    EXPECT_FALSE(rooms[2]->GetCustomAttributes().isMember("result"));
    matchmaker.Clear();
    EXPECT_TRUE(matchmaker.GetRooms().empty());

    // With no client behind it, the matchmaker returns 811 at once and makes no rooms. The empty
    // callback passed here is not needed for that answer.
    std::weak_ptr<Nimbra> gone;
    HalcetMatchmaker orphan(gone, kHalcetClientId);
    EXPECT_EQ(
        orphan.Automatch(20, "town", 2, "", "", "", 0, 0, 0, "true", 0, "true", false, {}, nullptr),
        811);
    EXPECT_TRUE(orphan.GetRooms().empty());
}

TEST_F(HalcetMatchmakerTest, TheDemosRoutesMatchIntoARoomAtTheLobbyFake) {
    // The routes the lobby demo gives the services fake, over the demo's
    // own: the configuration names the matchmaker and the lobby, and the
    // town's automatch answers one room whose controller is the lobby fake.
    Nimbra::Shutdown();
    // The fixture's client was started with another id, so it is shut down and dropped, and the
    // fixture's routes are cleared so that the demo's files alone decide the answers.
    client_.reset();
    server_->ClearRoutes();
    std::vector<Route> routes;
    // The 7123 put in for LOBBY_PORT is what has to come back below, once in the lobby's address
    // and twice in the room, as controller port and as lobby port.
    ASSERT_TRUE(fake_services::LoadProgramRoutes(
        "test", *server_,
        {KQ_DEMO_ONLINE "/services.routes.json", KQ_DEMO_ONLINE "/lobby.routes.json"},
        {{"LOBBY_PORT", "7123"}}, routes));
    for (const Route& route : routes)
        server_->AddRoute(route);
    const std::string demoId = "0069:96154:5.0.8b:arr:hkaroxdp";
    client_ = Nimbra::CreateInstance(demoId);
    ASSERT_TRUE(client_);
    client_->RefreshDeviceRecords();
    client_->StartThread();
    // Works on client_, so it has to come after the new client is created and its thread started.
    Initialize();
    std::string lobby;
    EXPECT_EQ(client_->GetServiceUrl("lobby", &lobby, false, {}, nullptr), 0);
    EXPECT_EQ(lobby, "127.0.0.1:7123");

    HalcetMatchmaker matchmaker(client_, demoId);
    std::mutex mutex;
    std::condition_variable signal;
    int32_t status = 1;
    // Runs through the component and not through a bare request, so the demo's answer is also
    // turned into a room whose fields can be read.
    ASSERT_EQ(matchmaker.Automatch(
                  20, "town", 2, "", "{}", "", 0, 0, 0, "true", 0, "false", true,
                  [&](int32_t, const std::string&, int32_t result, void*) {
                      std::lock_guard<std::mutex> lock(mutex);
                      status = result;
                      signal.notify_all();
                  },
                  nullptr),
              0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(10), [&] { return status != 1; }));
    }
    ASSERT_EQ(status, 0);
    // Read without the mutex: the callback has already reported its status, and no other automatch
    // is running on this matchmaker.
    const auto& rooms = matchmaker.GetRooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0]->GetRoomId(), "town-1");
    EXPECT_EQ(rooms[0]->GetControllerHost(), "127.0.0.1");
    EXPECT_EQ(rooms[0]->GetControllerPort(), 7123);
    EXPECT_EQ(rooms[0]->GetLobbyHost(), "127.0.0.1");
    EXPECT_EQ(rooms[0]->GetLobbyTcpPort(), 7123);
    EXPECT_EQ(rooms[0]->GetAvailableSlots(), 3);
    EXPECT_EQ(OnlyRoomsRequest().path, "/rooms/" + demoId + "/automatch/town");
}

}  // namespace
