// The game's arena world on live objects: a wave enemy takes the wave's hit
// points, attack power and score value; a boss, given no damage, keeps its
// own attacks.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "Nimbra/HalcetManager.h"
#include "kqf/thread.h"
#include "fake_program.h"
#include "fake_server_suite.h"
#include "halce_server_manager.h"
#include "lobby_fake.h"
#include "session_utilities.h"

#include "arena_world.h"
#include "combat.h"
#include "enemy_objects.h"
#include "worlds/game_arena_world.h"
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

// The process's millisecond clock running on, plus a lead the test gives it:
// a request's 60-second limit passes without the test waiting it out.
std::atomic<int64_t> gClockLead{0};
int64_t LeadingClock() {
    const double ticks = static_cast<double>(kqf::GetTicks());
    return static_cast<int64_t>(ticks / static_cast<double>(kqf::GetTicksPerSecond()) * 1000.0) +
           gClockLead.load();
}

int32_t CountLogged(const LobbyFakeServer& fake, int32_t kind, int32_t api) {
    int32_t count = 0;
    for (const Json::Value& entry : fake.Log()) {
        if (entry["kind"].isInt() && entry["kind"].asInt() == kind &&
            (kind == 1 || entry["api"].asInt() == api)) {
            ++count;
        }
    }
    return count;
}

class GameArenaScore : public FakeClientSuite<GameArenaScore> {
protected:
    static void SetUpTestSuite() { StartFake("arena_score_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void TearDown() override {
        kqf::SetMillisecondSource(nullptr);
        gClockLead = 0;
        CRequestManager::SetSleepsForTesting(500, 100);
        StopClient();
        CloseSandbox();
    }
};

// The match as the player meets it, the game's score post underneath: what
// it asks, the gifts it queues and the result it shows.
class RecordingArenaWorld final : public IArenaWorld {
public:
    bool LoadTable(const char*, CCsvTable&) override { return false; }
    bool ObjectExists(int32_t) override { return true; }
    int32_t ObjectScoreValue(int32_t) override { return 1234; }
    void PostLeaderboardScore(int32_t score, ScoreReply reply) override {
        GameArenaWorld().PostLeaderboardScore(score, std::move(reply));
    }
    void ShowWaiting(bool shown) override { waiting = shown; }
    void ShowRetryQuestion(const std::string& text, const std::string&,
                           const std::string&) override {
        questions.push_back(text);
    }
    void ShowResult(const std::string&, const std::string&, const std::string& previous,
                    const std::string& score) override {
        results.push_back(previous + "/" + score);
    }
    void QueueGifts(const Json::Value& document) override { gifts.push_back(document); }
    void Log(const std::string& line) override { lines.push_back(line); }

    bool waiting = false;
    std::vector<std::string> questions;
    std::vector<std::string> results;
    std::vector<Json::Value> gifts;
    std::vector<std::string> lines;
};

// The lobby fake answers the match's score post five ways in turn: a
// refusal, a body that is not JSON, a reply whose checksum is wrong, a reply
// cut in half with the connection gone, and the reply with the match's gift.
// The bad checksum's reply is dropped and its post waits for its 60-second
// limit while the connection's heartbeats keep it up. Each failure asks the
// player whether to send it again; the gift is queued once, from the one
// reply that came through, and a second delivery of that reply queues nothing.
TEST_F(GameArenaScore, RefusedGarbageBadChecksumAndCutRepliesAskAgainAndTheGiftIsQueuedOnce) {
    LobbyFakeServer fake("arena_score", R"({"connections": [)" + ArenaHandshake() + "," +
                                            ArenaHandshake() + R"(],
        "replies": {"0": {"profile": {"level": 1}},
                    "2": {"gift": {"gifts": {"1": 1}}, "lastscore": 900}},
        "modes": {"2": [{"fail": 1, "retcode": -3}, {"garbage": "json"},
                        {"garbage": "checksum"}, {"cut": true}, {}]}})");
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
    kqf::SetMillisecondSource(LeadingClock);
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
    RecordingArenaWorld world;
    CRuckvaneManager match(&world);
    match.active = true;
    match.LoadTables();
    match.OnEnemyKilled(7);
    ASSERT_EQ(match.GetScore(), 1234);

    // The session's lobby back end: the lobby profile (5) logs it in, then
    // each post goes out as the match sends it.
    ArenaLobbySession lobbySession;
    HalceServerManager lobby(&lobbySession);
    COnlineRequest profile;
    profile.SetOpcode(5);
    profile.target = COnlineRequest::kLobby;
    Json::Reader().parse(R"({"datacenter":"eu"})", profile.params);
    lobby.Send(&profile);
    auto answer = [&](COnlineRequest& post) {
        lobby.Send(&post);
        bool done = false;
        for (int i = 0; i < 1500 && !done; ++i) {
            lobby.Update();
            done = post.GetState() == COnlineRequest::kDone;
            if (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return done;
    };

    // The bad checksum's post: its reply is in, the post still waits; the
    // clock then moves on in steps of 10 s, each answered by a heartbeat, so
    // that only the request's own limit can end it.
    auto timedOut = [&](COnlineRequest& post) {
        lobby.Send(&post);
        for (int i = 0; i < 1500 && CountLogged(fake, 0, 2) < 3; ++i) {
            lobby.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 30; ++i) {
            lobby.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (post.GetState() == COnlineRequest::kDone) {
            ADD_FAILURE() << "the post ended before its limit: " << post.result;
            return false;
        }
        for (int step = 0; step < 8 && post.GetState() != COnlineRequest::kDone; ++step) {
            const int32_t beats = CountLogged(fake, 1, 0);
            gClockLead += 10000;
            for (int i = 0; i < 500 && CountLogged(fake, 1, 0) == beats; ++i) {
                lobby.Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            for (int i = 0; i < 20; ++i) {
                lobby.Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (step < 5) {
                EXPECT_NE(post.GetState(), COnlineRequest::kDone) << "ended after " << step;
            }
        }
        EXPECT_TRUE(fake.LinesOf(1).empty()) << "the wait kept the first connection";
        return post.GetState() == COnlineRequest::kDone;
    };

    match.SubmitScore();
    const int32_t failures[] = {-3, -10009, -10009, -10009};
    for (size_t i = 0; i < std::size(failures); ++i) {
        ASSERT_EQ(session.PendingCount(), i + 1);
        COnlineRequest post = session.PendingAt(i);
        ASSERT_EQ(post.GetOpcode(), kArenaScoreRequest);
        ASSERT_TRUE(i == 2 ? timedOut(post) : answer(post))
            << "post " << i << ", state " << lobby.GetState();
        EXPECT_EQ(post.result, failures[i]) << "post " << i;
        EXPECT_TRUE(world.waiting);
        post.Complete();
        ASSERT_EQ(world.questions.size(), i + 1) << "post " << i;
        EXPECT_EQ(world.questions[i], "UI_Request_TimeOut");
        EXPECT_FALSE(world.waiting);
        EXPECT_TRUE(world.gifts.empty()) << "a failed post queues no gift";
        EXPECT_TRUE(world.results.empty());
        match.OnTimeoutChoice(0);  // send it again
    }
    ASSERT_EQ(session.PendingCount(), 5u);
    COnlineRequest last = session.PendingAt(4);
    ASSERT_TRUE(answer(last)) << "state " << lobby.GetState();
    EXPECT_EQ(last.result, 0);
    COnlineRequest twice = last;
    last.Complete();
    twice.Complete();
    COnlineManager::SetInstance(before);

    EXPECT_EQ(world.questions.size(), 4u);
    ASSERT_EQ(world.gifts.size(), 1u) << "the gift of the one reply, once";
    EXPECT_EQ(world.gifts[0]["gifts"]["1"].asInt(), 1);
    ASSERT_EQ(world.results.size(), 1u);
    EXPECT_EQ(world.results[0], "900/1234");
    EXPECT_NE(std::find(world.lines.begin(), world.lines.end(),
                        "score reply without a submission ignored"),
              world.lines.end());
    for (int i = 0; i < 1500 && profile.GetState() != COnlineRequest::kDone; ++i) {
        lobby.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(profile.GetState(), COnlineRequest::kDone);
    int32_t scorePosts = 0;
    for (const Json::Value& entry : fake.Log()) {
        if (entry["kind"].isInt() && entry["kind"].asInt() == 0 && entry["api"].asInt() == 2) {
            ++scorePosts;
            Json::Value body;
            ASSERT_TRUE(Json::Reader().parse(entry["body"].asString(), body));
            EXPECT_EQ(body["score"].asInt(), 1234);
        }
    }
    EXPECT_EQ(scorePosts, 5) << "the cut post went out once and was sent again on a new login";
    EXPECT_EQ(fake.LinesOf(1).size(), 2u) << "a second login on the second connection";
    bool dropped = false;
    for (const Json::Value& entry : fake.Log()) {
        dropped = dropped || entry.isMember("bad");
    }
    EXPECT_FALSE(dropped) << "every frame the game sent passed the fake's checks";
}

}  // namespace
