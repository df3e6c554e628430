/*
 * Checks how an arena match ends: the rank for a score, the hero's fall, the submission of the
 * score and the handling of its answer. The fixture starts a match and clears its first wave, so
 * there is a score to send. A submission opens the way for one reply; a success shows the result
 * and queues gifts, and a failure asks the player whether to send again. The last test takes the
 * same path through a real session to a scripted lobby, in place of replies made by hand.
 */
#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "arena_fixture.h"
#include "game_random.h"
#include "lobby_session.h"
#include "online_json.h"
#include "ruckvane_manager.h"

namespace {

TEST(ArenaResult, RankBounds) {
    // The upper bound of a rank belongs to it: 1000 is still rank 1 and 1001 is rank 2. Both sides
    // of each bound are listed, with the two ends of the int range.
    const struct {
        int32_t score, rank;
    } cases[] = {{INT32_MIN, 1}, {0, 1},      {1000, 1},    {1001, 2},    {5000, 2},
                 {5001, 3},      {50000, 3},  {50001, 4},   {100000, 4},  {100001, 5},
                 {500000, 5},    {500001, 6}, {1000000, 6}, {1000001, 7}, {INT32_MAX, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(ArenaRankForScore(c.score), c.rank) << c.score;
    }
}

// Each test begins in cycle 1, level 1, with the first wave killed. Wave 2's steps are queued but
// have not run, so a test that needs more enemies has to run the queue first.
class ArenaEnd : public ::testing::Test {
protected:
    void SetUp() override {
        SeedGameRand(5);
        FillArenaTables(world);
        PlaceArenaObjects(world);
        manager = std::make_unique<CRuckvaneManager>(&world);
        manager->StartMatch();
        for (int n = 0; n < 1000 && !manager->Director().Steps().empty(); ++n) {
            manager->Update(100);
        }
        for (int32_t id : world.Live(*manager)) {
            manager->OnEnemyKilled(id);
        }
    }
    // Hands a reply to the manager as the network would. An empty text stands for an answer
    // without a body and passes a null value. If the text does not parse, the ASSERT leaves only
    // this helper, so the test goes on without the reply having been delivered.
    void Reply(int32_t result, int32_t type, const std::string& json) {
        Json::Value reply;
        if (!json.empty()) {
            ASSERT_TRUE(ParseOnlineJson(json, reply, false));
        }
        manager->OnScoreReply(result, type, reply);
    }
    CFakeArenaWorld world;
    std::unique_ptr<CRuckvaneManager> manager;
};

TEST_F(ArenaEnd, AFallOffersAReviveEveryTimeAndAReviveRestoresTheMaximum) {
    world.owned = 2;
    // Three falls in one match show that the offer is not limited to the first. The number after
    // "offer" is the owned count set above, and nothing is posted while the choice is open.
    for (int n = 0; n < 3; ++n) {
        world.calls.clear();
        manager->OnHeroDown();
        EXPECT_TRUE(world.Called("revive offer 2 6000"));
        EXPECT_TRUE(world.posted.empty());
        // The fall is reported without any damage to the fake hero, so its hit points are set to 0
        // by hand. Otherwise the 800 below would prove nothing.
        world.heroHitPoints = 0;
        manager->OnReviveAccepted();
        EXPECT_TRUE(world.Called("stop hero"));
        EXPECT_EQ(world.heroHitPoints, 800);
    }
    // Outside a match a fall is none of the arena's business.
    manager->EndMatch();
    world.calls.clear();
    manager->OnHeroDown();
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(ArenaEnd, ATimeOutSubmitsWithoutARevive) {
    // The time limits take effect only with a guest boss, here "v" with index 1. The match is
    // started again because the fixture's own start has already read the old table.
    world.tables[kRuckvaneSpecialFile] = "h\nh\nc1,0,0,0,0,0,0,0,30,20,10,v,1\n";
    world.gameCenter = true;
    manager->StartMatch();
    for (int n = 0; n < 1000 && !manager->Director().Steps().empty(); ++n) {
        manager->Update(100);
    }
    ASSERT_TRUE(manager->IsWaveTimerRunning());
    world.countdown = 0;
    // This frame notices that the countdown is over and sets the timed-out mark. OnHeroDown reads
    // the mark to choose between a revive and a submission, so it has to come second.
    manager->Update(16);
    ASSERT_TRUE(manager->IsTimedOut());
    world.calls.clear();
    manager->OnHeroDown();
    // The mark is used up by the fall it belongs to. If it stayed, a later fall would be taken for
    // a time-out and get no revive offer.
    EXPECT_FALSE(manager->IsTimedOut());
    EXPECT_FALSE(world.Called("revive offer 0 6000"));
    ASSERT_EQ(world.posted.size(), 1u);
    EXPECT_TRUE(world.Called("game center " + std::to_string(world.posted[0])));
    EXPECT_TRUE(world.Called("waiting 1"));
    EXPECT_FALSE(world.countdownShown);
}

TEST_F(ArenaEnd, OnlyTheScoreReplyCounts) {
    manager->SubmitScore();
    world.calls.clear();
    // The result is 0 and the body looks valid, so only the request type can make the manager pass
    // it over. The player must go on waiting for the answer to the score itself.
    Reply(0, kArenaGameCenterRequest, R"({"lastscore": 5})");
    EXPECT_TRUE(world.calls.empty());
    EXPECT_TRUE(world.results.empty());
}

TEST_F(ArenaEnd, ASuccessfulReplyShowsTheResultAndQueuesItsGifts) {
    // Waves 2 and 3 of level 1 as well, so that the match stands at level 2.
    while (manager->Level() == 1) {
        for (int n = 0; n < 1000 && !manager->Director().Steps().empty(); ++n) {
            manager->Update(100);
        }
        const std::vector<int32_t> live = world.Live(*manager);
        // The loop ends only when the level changes. If a wave came up empty nothing would be
        // killed and it would run forever, so the test stops here.
        ASSERT_FALSE(live.empty());
        for (int32_t id : live) {
            manager->OnEnemyKilled(id);
        }
    }
    // Both are taken before the submission, to be compared with what the result screen is given
    // once the reply has been handled.
    const int32_t kills = manager->GetKills();
    const int32_t score = manager->GetScore();
    ASSERT_GT(kills, 0);
    manager->SubmitScore();
    ASSERT_EQ(world.posted, std::vector<int32_t>{score});
    world.calls.clear();
    Reply(0, kArenaScoreRequest, R"({"gift": {"gifts": [{"id": "g1"}]}, "lastscore": 1200})");
    EXPECT_TRUE(world.Called("waiting 0"));
    EXPECT_EQ(world.trophies[60], 1);
    EXPECT_EQ(world.trophies[24], 1);
    EXPECT_TRUE(world.Called("arena played"));
    EXPECT_TRUE(world.Called("upload cooldown"));
    ASSERT_EQ(world.gifts.size(), 1u);
    // Only the inner object with its "gifts" member is queued. The outer "gift" and "lastscore"
    // are left behind.
    EXPECT_EQ(world.gifts[0].getMemberNames(), std::vector<std::string>{"gifts"});
    EXPECT_EQ(world.gifts[0]["gifts"][0]["id"].asString(), "g1");
    ASSERT_EQ(world.results.size(), 1u);
    // The result holds cycle and level, the kills, the previous score from the reply and the score
    // just sent, in this order and as text.
    EXPECT_EQ(world.results[0], (std::vector<std::string>{"1-2", std::to_string(kills), "1200",
                                                          std::to_string(score)}));
    EXPECT_EQ(manager->GetRank(), ArenaRankForScore(score));
    // The director forgets its stage; the manager keeps the reached one.
    EXPECT_EQ(manager->Director().Cycle(), 0);
    EXPECT_EQ(manager->Level(), 2);
    EXPECT_TRUE(manager->IsActive());
}

TEST_F(ArenaEnd, RepliesWithoutGiftsOrWithOddMembers) {
    // A previous score counts only as a whole number that fits an int: the text "9", 1.5 and
    // 99999999999 become 0, while -4 is kept. Gifts are queued only when "gift" is an object whose
    // "gifts" is not null, so an empty object still counts as one. The result is shown in each
    // case.
    const struct {
        const char* json;
        size_t gifts;
        const char* previous;
    } cases[] = {
        {R"({})", 0, "0"},
        {R"({"gift": null, "lastscore": "9"})", 0, "0"},
        {R"({"gift": {"gifts": null}})", 0, "0"},
        {R"({"gift": [1, 2], "lastscore": 1.5})", 0, "0"},
        {R"({"gift": {"gifts": {}}, "lastscore": -4})", 1, "-4"},
        {R"({"gift": {"other": 1}, "lastscore": 99999999999})", 0, "0"},
        {R"([1, 2])", 0, "0"},
        {"", 0, "0"},
    };
    for (const auto& c : cases) {
        world.gifts.clear();
        world.results.clear();
        // A submission is good for one reply, so each case needs its own or its reply would be
        // ignored.
        manager->SubmitScore();
        world.calls.clear();
        Reply(0, kArenaScoreRequest, c.json);
        EXPECT_EQ(world.gifts.size(), c.gifts) << c.json;
        ASSERT_EQ(world.results.size(), 1u) << c.json;
        EXPECT_EQ(world.results[0][2], c.previous) << c.json;
        EXPECT_TRUE(world.Called("arena played")) << c.json;
        EXPECT_TRUE(world.Called("upload cooldown")) << c.json;
    }
}

TEST_F(ArenaEnd, AReplyDeliveredTwiceQueuesItsGiftsOnce) {
    const char* reply = R"({"gift": {"gifts": [{"id": "g1"}]}, "lastscore": 7})";
    // Before any submission a stray reply is not a result.
    Reply(0, kArenaScoreRequest, reply);
    EXPECT_TRUE(world.results.empty());
    manager->SubmitScore();
    // The first reply closes the submission. The second finds none open and is dropped, which
    // keeps gifts from being credited twice.
    Reply(0, kArenaScoreRequest, reply);
    Reply(0, kArenaScoreRequest, reply);
    EXPECT_EQ(world.gifts.size(), 1u);
    EXPECT_EQ(world.results.size(), 1u);
    EXPECT_EQ(world.trophies[60], 1);
    // Once the player has left with NO, a late answer changes nothing.
    manager->SubmitScore();
    Reply(-1, kArenaScoreRequest, "");
    // Choice 1 is NO. It closes the failed submission, so the good answer after it adds nothing to
    // the counts of 1 from above.
    manager->OnTimeoutChoice(1);
    Reply(0, kArenaScoreRequest, reply);
    EXPECT_EQ(world.gifts.size(), 1u);
    EXPECT_EQ(world.results.size(), 1u);
}

TEST_F(ArenaEnd, AFailedReplyAsksAndYesSendsAgainWhileNoEndsTheMatch) {
    const int32_t score = manager->GetScore();
    manager->SubmitScore();
    world.calls.clear();
    Reply(-1, kArenaScoreRequest, "");
    EXPECT_TRUE(world.Called("question UI_Request_TimeOut UI_Button_YES UI_Button_NO"));
    // A failure must not count as a played match: no result is shown and trophy 60 is not given
    // until an answer succeeds.
    EXPECT_TRUE(world.results.empty());
    EXPECT_EQ(world.trophies[60], 0);
    // Choice 0 is YES. It sends the same score again, and another failure then opens the question
    // once more.
    manager->OnTimeoutChoice(0);
    EXPECT_EQ(world.posted, (std::vector<int32_t>{score, score}));
    EXPECT_TRUE(world.Called("waiting 1"));
    Reply(-1, kArenaScoreRequest, "");
    const std::vector<int32_t> live = world.Live(*manager);
    manager->OnTimeoutChoice(1);
    EXPECT_FALSE(manager->IsActive());
    EXPECT_EQ(manager->Cycle(), 0);
    EXPECT_EQ(manager->Level(), 0);
    EXPECT_TRUE(world.Called("city 1 1"));
    for (int32_t id : live) {
        EXPECT_TRUE(world.objects[id].expired);
    }
}

// The lobby's answers of the demo's arena script (content/demo/online/
// arena.game_server.json) to the score (api 2): the first submission
// plainly, the next two refused with the failing mode's retcode, then
// plainly again. The lobby profile names the player and the board.
std::string ArenaLobbyScript() {
    std::ifstream in(KQ_DEMO_ONLINE "/arena.game_server.json");
    std::stringstream text;
    text << in.rdbuf();
    Json::Value demo;
    // The function returns a value, so the ASSERT macros cannot be used in it. The failure is
    // recorded, and an empty script lets the caller go on. A file that cannot be read leaves an
    // empty text and ends up here as well.
    if (!ParseOnlineJson(text.str(), demo, false) || !demo["replies"].isObject()) {
        ADD_FAILURE() << "arena.game_server.json is not the arena script";
        return "{}";
    }
    Json::Value script(Json::objectValue);
    script["replies"]["2"] = demo["replies"]["2"];
    script["replies"]["0"]["name"] = "Reyna";
    script["replies"]["0"]["leaderboard"]["arena_demo"] = 1;
    Json::Value refused(Json::objectValue);
    refused["fail"] = 1;
    refused["retcode"] = demo["failing_modes"]["2"]["retcode"];
    // One entry for each score request, in order of arrival: plain, refused, refused, plain. An
    // empty object means the normal reply. The four entries match the submissions of the test
    // below, one in its first match and three in its second.
    Json::Value& modes = script["modes"]["2"] = Json::Value(Json::arrayValue);
    modes.append(Json::Value(Json::objectValue));
    modes.append(refused);
    modes.append(refused);
    modes.append(Json::Value(Json::objectValue));
    return Json::writeString(Json::StreamWriterBuilder(), script);
}

// A world whose score goes to the server session under the account its
// log-in named, as the game's does.
class CSessionArenaWorld : public CFakeArenaWorld {
public:
    explicit CSessionArenaWorld(CServerOnlineManager& session) : mSession(session) {}
    void PostLeaderboardScore(int32_t score, ScoreReply reply) override {
        posted.push_back(score);
        // The answer comes later, after this call has returned, so the reply is moved to the heap.
        // Copies of the lambda then share the one callable, which lives as long as any of them.
        auto shared = std::make_shared<ScoreReply>(std::move(reply));
        mSession.PostLeaderboardScore(
            score,
            [shared](const COnlineResponse& response) {
                (*shared)(response.result, kArenaScoreRequest, response.response);
            },
            nullptr, nullptr);
    }

private:
    // Held by reference, so the session must outlive the world. In the test below the session
    // belongs to the lobby outside the loop, while a new world is made in each round.
    CServerOnlineManager& mSession;
};

// One walk on one session (the lobby rooms client is made once per
// process): a match whose score goes up at once, then one whose score is
// refused twice, each refusal asked about and retried.
TEST(ArenaSubmission, OverTheLobby) {
    online_testing::LobbySession lobby("arena_lobby", ArenaLobbyScript());
    ASSERT_TRUE(lobby.LogIn());
    CServerOnlineManager& session = lobby.Session();
    // The lobby keeps the requests of both matches in one list. This counts the score requests of
    // earlier rounds, so that the checks skip them.
    size_t scoreRequests = 0;
    // The number of times YES is pressed: none in the first match, and two in the second, one for
    // each refusal in the script.
    for (const int32_t yesPresses : {0, 2}) {
        CSessionArenaWorld world(session);
        FillArenaTables(world);
        PlaceArenaObjects(world);
        SeedGameRand(9);
        CRuckvaneManager manager(&world);
        manager.StartMatch();
        for (int n = 0; n < 1000 && !manager.Director().Steps().empty(); ++n) {
            manager.Update(100);
        }
        for (int32_t id : world.Live(manager)) {
            manager.OnEnemyKilled(id);
        }
        const int32_t score = manager.GetScore();
        manager.SubmitScore();
        for (int32_t press = 0; press < yesPresses; ++press) {
            ASSERT_TRUE(lobby.Pump([&] {
                return world.Called("question UI_Request_TimeOut UI_Button_YES UI_Button_NO");
            })) << press;
            // Without this the old question would still be found, and the next wait would end
            // before the second refusal had arrived.
            world.calls.clear();
            manager.OnTimeoutChoice(0);
        }
        ASSERT_TRUE(lobby.Pump([&] { return !world.results.empty(); })) << yesPresses;
        EXPECT_EQ(world.results[0][0], "1-1");
        EXPECT_EQ(world.results[0][2], "1200");
        EXPECT_EQ(world.results[0][3], std::to_string(score));
        ASSERT_EQ(world.gifts.size(), 1u);
        // The script's gift in the shape the leaderboard screen credits:
        // item id to count.
        EXPECT_EQ(world.gifts[0]["gifts"]["1"], 1);
        // The first submission plus one for each YES, so 1 and then 3.
        EXPECT_EQ(world.posted.size(), static_cast<size_t>(yesPresses + 1));
        // Each submission reached the lobby with its five members.
        std::vector<Json::Value> bodies;
        for (const Json::Value& request : lobby.Requests()) {
            if (request["api"].asInt() == 2) {
                Json::Value body;
                ASSERT_TRUE(ParseOnlineJson(request["body"].asString(), body, false));
                bodies.push_back(body);
            }
        }
        // 0 + 0 + 1 = 1 after the first match, and 1 + 2 + 1 = 4 after the second. The refused
        // requests are in the list too, since they did reach the lobby.
        ASSERT_EQ(bodies.size(), scoreRequests + yesPresses + 1) << yesPresses;
        for (size_t i = scoreRequests; i < bodies.size(); ++i) {
            const Json::Value& body = bodies[i];
            // The retries carry the same score as the first attempt, as each body of this round is
            // compared with the one value.
            EXPECT_EQ(body["score"].asInt(), score);
            // The lobby profile names the player and the board.
            EXPECT_EQ(body["display_name"].asString(), "Reyna");
            // The account and token of the log-in (the demo's
            // authorization answers the token).
            EXPECT_FALSE(body["credential"].asString().empty());
            EXPECT_EQ(body["credential"].asString(), session.GetCurrentCredential());
            EXPECT_EQ(body["leaderboardname"].asString(), "arena_demo");
            EXPECT_EQ(body["token"].asString(), "demo-token");
        }
        scoreRequests = bodies.size();
    }
}

}  // namespace
