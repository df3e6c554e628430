// The game's arena world on live objects: a wave enemy takes the wave's hit
// points, attack power and score value; a boss, given no damage, keeps its
// own attacks.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Nimbra/HalcetManager.h"
#include "fake_program.h"
#include "fake_server_suite.h"
#include "halce_server_manager.h"
#include "lobby_fake.h"
#include "session_utilities.h"

#include "arena_world.h"
#include "combat.h"
#include "enemy_objects.h"
#include "game_arena_world.h"
#include "object_manager.h"
#include "ruckvane_manager.h"
#include "server_online_manager.h"
#include "system_popups.h"

namespace {

constexpr int32_t kEnemyType = 40000;

class ArenaIdleBackEnd final : public IOnlineBackEnd {
public:
    void Send(COnlineRequest*) override {}
    void Update() override {}
};

class ArenaIdleHost final : public IOnlineSessionHost {
public:
    bool IsTerminating() override { return false; }
    bool IsInternetReachable() override { return true; }
};

// In a server session the arena's score is the lobby's request 17 of the
// session's own catalogue, not the offline answer of the base manager;
// its reply, or its failure, reaches the arena as the score request's.
TEST(GameArenaWorld, TheScoreGoesToTheServerSessionsLobbyAndItsReplyComesBack) {
    ArenaIdleHost host;
    CServerOnlineManager::BackEnds backEnds;
    backEnds.federation = std::make_unique<ArenaIdleBackEnd>();
    backEnds.lobby = std::make_unique<ArenaIdleBackEnd>();
    backEnds.social = std::make_unique<ArenaIdleBackEnd>();
    CServerOnlineManager manager(&host, std::move(backEnds));
    COnlineManager* before = COnlineManager::GetInstance();
    COnlineManager::SetInstance(&manager);
    struct Heard {
        int32_t result;
        int32_t type;
        Json::Value reply;
    };
    std::vector<Heard> heard;
    IArenaWorld& world = GameArenaWorld();
    for (int32_t score : {1234, 99}) {
        world.PostLeaderboardScore(score, [&heard](int32_t result, int32_t type,
                                                    const Json::Value& reply) {
            heard.push_back({result, type, reply});
        });
    }
    ASSERT_EQ(manager.PendingCount(), 2u);
    COnlineRequest first = manager.PendingAt(0);
    EXPECT_EQ(first.GetOpcode(), kArenaScoreRequest);
    EXPECT_EQ(first.target, COnlineRequest::kLobby);
    EXPECT_EQ(first.params["score"].asInt(), 1234);
    EXPECT_TRUE(first.params.isMember("token"));
    EXPECT_TRUE(first.params.isMember("credential"));
    EXPECT_TRUE(first.params.isMember("display_name"));
    EXPECT_TRUE(heard.empty()) << "nothing answers before the server";
    first.response["gift"]["gifts"]["1"] = 1;
    first.Complete();
    // A failed request (here the lobby's time-out) reaches the match as such.
    COnlineRequest second = manager.PendingAt(1);
    second.result = -10009;
    second.Complete();
    COnlineManager::SetInstance(before);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].result, 0);
    EXPECT_EQ(heard[0].type, kArenaScoreRequest);
    EXPECT_EQ(heard[0].reply["gift"]["gifts"]["1"].asInt(), 1);
    EXPECT_EQ(heard[1].result, -10009);
    EXPECT_EQ(heard[1].type, kArenaScoreRequest);
}

TEST(GameArenaWorld, AWaveEnemyTakesTheWavesHitPointsDamageAndScore) {
    CGameObjectManager objects;
    objects.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        return std::make_unique<CEnemy>(typeId);
    });
    auto* wave = dynamic_cast<CEnemy*>(objects.CreateObject(kEnemyType));
    auto* boss = dynamic_cast<CEnemy*>(objects.CreateObject(kEnemyType));
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(boss, nullptr);
    for (CEnemy* enemy : {wave, boss}) {
        enemy->combat = std::make_unique<CCharacterCombat>(enemy, nullptr);
    }
    boss->SetAttackPower(70);

    IArenaWorld& world = GameArenaWorld();
    world.SetCombatValues(wave->id, 300, 45, 40);
    world.SetCombatValues(boss->id, 900, -1, 500);
    EXPECT_EQ(wave->GetAttackPower(), 45);
    EXPECT_FLOAT_EQ(static_cast<CCharacterCombat*>(wave->combat.get())->hp, 300.0f);
    EXPECT_EQ(world.ObjectScoreValue(wave->id), 40);
    EXPECT_EQ(boss->GetAttackPower(), 70);
    EXPECT_EQ(world.ObjectScoreValue(boss->id), 500);
    objects.DestroyAllObjects();
    objects.FlushDeadObjects();
}

// The score that found no server asks whether to send it again: the
// system popups' box, whose second button gives the match up.
TEST(GameArenaWorld, TheTimeOutQuestionIsAConfirmBoxThatCanEndTheMatch) {
    CSystemPopupManager popups;
    CRuckvaneManager arena;
    arena.active = true;
    GameArenaWorld().ShowRetryQuestion("UI_Request_TimeOut", "Yes", "No");
    EXPECT_TRUE(popups.IsDialogOpen());
    popups.CloseConfirmBox(1);
    EXPECT_FALSE(popups.IsDialogOpen());
    EXPECT_FALSE(arena.IsActive());
}

// The arena's score against the lobby game server's fake, through the
// lobby back end the session hands its requests to: the first post is
// refused, the second answered with the match's gift, each reaching the
// arena as the score request's answer.
class ArenaLobbySession : public IHalceSession {
public:
    std::string GetCurrentCredential() override { return "iphone:test"; }
    int32_t GetCurrentAccountType() override { return 20; }
    bool IsLinkingCredential() override { return false; }
    bool IsWaitingForSession() override { return false; }
};

std::string ArenaHandshake() {
    return R"([
        {"send": {"action": "create connection", "success": true, "nonce": "n-town-1"}},
        {"read": "login", "key": "lobby-demo", "token": "demo-token"},
        {"send": {"action": "login", "success": true}},
        {"read": "connect game"},
        {"send": {"action": "connect game", "success": true, "slot": "1"}}])";
}

class GameArenaScore : public FakeClientSuite<GameArenaScore> {
protected:
    static void SetUpTestSuite() { StartFake("arena_score_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void TearDown() override {
        CRequestManager::SetSleepsForTesting(500, 100);
        StopClient();
        CloseSandbox();
    }
};

TEST_F(GameArenaScore, TheLobbyFakeAnswersTheScoreAndARefusalReachesTheMatch) {
    LobbyFakeServer fake("arena_score", R"({"connections": [)" + ArenaHandshake() + R"(],
        "replies": {"0": {"profile": {"level": 1}},
                    "2": {"gift": {"gifts": {"1": 1}}, "lastscore": 900}},
        "modes": {"2": {"fail": 1, "retcode": -3}}})");
    ASSERT_NE(fake.Port(), 0);
    OpenSandbox("arena-score");
    std::vector<fake_services::Route> routes;
    ASSERT_TRUE(fake_services::LoadProgramRoutes(
        "test", *server_,
        {KQ_DEMO_ONLINE "/services.routes.json", KQ_DEMO_ONLINE "/lobby.routes.json"},
        {{"LOBBY_PORT", std::to_string(fake.Port())}}, routes));
    for (const fake_services::Route& route : routes) {
        server_->AddRoute(route);
    }
    StartClient(HalceServerManager::kClientId);
    HalcetManager::SetCycleSleepForTesting(5);
    CRequestManager::SetSleepsForTesting(5, 10);
    RecordServerTimeSync(1000);

    ArenaIdleHost host;
    CServerOnlineManager::BackEnds backEnds;
    backEnds.federation = std::make_unique<ArenaIdleBackEnd>();
    backEnds.lobby = std::make_unique<ArenaIdleBackEnd>();
    backEnds.social = std::make_unique<ArenaIdleBackEnd>();
    CServerOnlineManager session(&host, std::move(backEnds));
    COnlineManager* before = COnlineManager::GetInstance();
    COnlineManager::SetInstance(&session);
    struct Heard {
        int32_t result;
        Json::Value reply;
    };
    std::vector<Heard> heard;
    for (int32_t score : {1234, 1234}) {
        GameArenaWorld().PostLeaderboardScore(
            score, [&heard](int32_t result, int32_t type, const Json::Value& reply) {
                EXPECT_EQ(type, kArenaScoreRequest);
                heard.push_back({result, reply});
            });
    }
    COnlineManager::SetInstance(before);
    ASSERT_EQ(session.PendingCount(), 2u);

    // The session's lobby back end: the lobby profile (5) logs it in, then
    // the two posts go out in turn.
    ArenaLobbySession lobbySession;
    HalceServerManager lobby(&lobbySession);
    COnlineRequest profile;
    profile.SetOpcode(5);
    profile.target = COnlineRequest::kLobby;
    Json::Reader().parse(R"({"datacenter":"eu"})", profile.params);
    lobby.Send(&profile);
    std::vector<COnlineRequest> posts = {session.PendingAt(0), session.PendingAt(1)};
    for (COnlineRequest& post : posts) {
        ASSERT_EQ(post.GetOpcode(), kArenaScoreRequest);
        lobby.Send(&post);
        bool done = false;
        for (int i = 0; i < 1500 && !done; ++i) {
            lobby.Update();
            done = post.GetState() == COnlineRequest::kDone;
            if (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(done) << "state " << lobby.GetState();
        post.Complete();
    }
    for (int i = 0; i < 1500 && profile.GetState() != COnlineRequest::kDone; ++i) {
        lobby.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(profile.GetState(), COnlineRequest::kDone);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].result, -3);
    EXPECT_EQ(heard[1].result, 0);
    EXPECT_EQ(heard[1].reply["gift"]["gifts"]["1"].asInt(), 1);
    EXPECT_EQ(heard[1].reply["lastscore"].asInt(), 900);
    int32_t scorePosts = 0;
    for (const Json::Value& entry : fake.Log()) {
        if (entry["kind"].isInt() && entry["kind"].asInt() == 0 && entry["api"].asInt() == 2) {
            ++scorePosts;
            Json::Value body;
            ASSERT_TRUE(Json::Reader().parse(entry["body"].asString(), body));
            EXPECT_EQ(body["score"].asInt(), 1234);
        }
    }
    EXPECT_EQ(scorePosts, 2);
}

}  // namespace
