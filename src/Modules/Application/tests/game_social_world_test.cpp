// The social screen's requests as the game hands them to the server
// session's catalogue: each opcode becomes the catalogue's request with the
// screen's parameters and the screen as the answer's context (no thread
// runs, so they wait in the queue).
#include <gtest/gtest.h>

#include <json/reader.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "crm/crm_manager.h"
#include "game_leaderboard_world.h"
#include "game_social_world.h"
#include "leaderboard_world.h"
#include "server_online_manager.h"
#include "social_world.h"

namespace {

class IdleBackEnd final : public IOnlineBackEnd {
public:
    void Send(COnlineRequest*) override {}
    void Update() override {}
};

class IdleHost final : public IOnlineSessionHost {
public:
    bool IsTerminating() override { return false; }
    bool IsInternetReachable() override { return true; }
};

Json::Value Parse(const char* text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

TEST(GameSocialWorld, TheScreensRequestsReachTheCatalogueWithTheirParametersAndContext) {
    IdleHost host;
    CServerOnlineManager::BackEnds backEnds;
    backEnds.federation = std::make_unique<IdleBackEnd>();
    backEnds.lobby = std::make_unique<IdleBackEnd>();
    backEnds.social = std::make_unique<IdleBackEnd>();
    CServerOnlineManager manager(&host, std::move(backEnds));
    COnlineManager* before = COnlineManager::GetInstance();
    COnlineManager::SetInstance(&manager);
    ISocialRequests& requests = GameSocialRequests();
    int context = 0;
    const struct {
        int32_t opcode;
        const char* params;    // what the screen passes
        int32_t queued;        // the opcode that waits in the queue
        const char* expected;  // members of the queued request's parameters
    } rows[] = {
        {15, R"({"credential":"iphone:ada"})", 15, R"({"credential":"iphone:ada"})"},
        {21, "{}", 21, "{}"},
        {22, R"({"id":["17"],"credential":"iphone:bo"})", 22,
         R"({"id":["17"],"credential":"iphone:bo"})"},
        {23, R"({"msgid":"M1"})", 23, R"({"msgid":"M1"})"},
        {52, R"({"msgid":"S1","item":{"Tarrow_Points":"81"}})", 52, R"({"msgid":"S1"})"},
        {64, R"({"msgid":"M2"})", 64, R"({"msgid":"M2"})"},
        {67, R"({"transport":3,"delete":false})", 67, R"({"transport":3,"delete":false})"},
        {68, R"({"request_id":"R1"})", 68, R"({"request_id":"R1"})"},
        {70, R"({"request_id":"R2"})", 70, R"({"request_id":"R2"})"},
        {73, R"({"from_credential":"facebook:9","secret":"s"})", 73,
         R"({"from_credential":"facebook:9","secret":"s"})"},
        {77, R"({"network":4})", 77, "{}"},
        {81, R"({"credential":"facebook:123"})", 81, R"({"socialType":4,"id":"123"})"},
        // The friend page is composed: its federation friend list waits.
        {93, R"({"offset":8,"limit":8})", 71, R"({"offset":8,"limit":8})"},
    };
    size_t at = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opcode);
        ASSERT_EQ(requests.Queue(
                      row.opcode, Parse(row.params), [](const COnlineResponse&) {}, &context),
                  0);
        ASSERT_EQ(manager.PendingCount(), at + 1);
        const COnlineRequest queued = manager.PendingAt(at++);
        EXPECT_EQ(queued.GetOpcode(), row.queued);
        const Json::Value expected = Parse(row.expected);
        for (const std::string& key : expected.getMemberNames()) {
            ASSERT_TRUE(queued.params.isMember(key)) << key;
            EXPECT_EQ(queued.params[key], expected[key]) << key;
        }
        if (row.opcode != 93) {
            EXPECT_EQ(queued.extra, &context);
        }
    }
    // An opcode the screen never sends queues nothing.
    EXPECT_NE(requests.Queue(5, Json::Value(Json::objectValue), nullptr, &context), 0);
    EXPECT_EQ(manager.PendingCount(), at);
    COnlineManager::SetInstance(before);
}

// The leaderboard's rows ask the social networks' back end for their
// pictures, as the social screen's do, not the lobby's profile.
TEST(GameSocialWorld, TheLeaderboardsPictureRequestsGoToTheSocialNetworks) {
    IdleHost host;
    CServerOnlineManager::BackEnds backEnds;
    backEnds.federation = std::make_unique<IdleBackEnd>();
    backEnds.lobby = std::make_unique<IdleBackEnd>();
    backEnds.social = std::make_unique<IdleBackEnd>();
    CServerOnlineManager manager(&host, std::move(backEnds));
    COnlineManager* before = COnlineManager::GetInstance();
    COnlineManager::SetInstance(&manager);
    InstallGameLeaderboard();
    int context = 0;
    const struct {
        const char* credential;
        int32_t socialType;
        const char* id;
    } rows[] = {{"facebook:1003", 4, "1003"}, {"gamecenter:G:7", 5, "G:7"}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        Json::Value params(Json::objectValue);
        params["credential"] = rows[i].credential;
        ASSERT_EQ(LeaderboardWorld()->Send(
                      ILeaderboardWorld::kOpAvatar, params, [](const COnlineResponse&) {},
                      &context),
                  0);
        ASSERT_EQ(manager.PendingCount(), i + 1);
        const COnlineRequest queued = manager.PendingAt(i);
        EXPECT_EQ(queued.GetOpcode(), 81);
        EXPECT_EQ(queued.target, COnlineRequest::kSocial);
        EXPECT_EQ(queued.params["socialType"].asInt(), rows[i].socialType);
        EXPECT_EQ(queued.params["id"].asString(), rows[i].id);
        EXPECT_EQ(queued.extra, &context);
    }
    UninstallGameLeaderboard();
    COnlineManager::SetInstance(before);
}

// The leaderboard's section reports reach the CRM's pointcuts.
TEST(GameSocialWorld, TheLeaderboardsSectionReportsReachTheCrm) {
    auto crm = std::make_shared<CrmManager>();
    CrmManager::SetInstance(crm);
    ASSERT_EQ(crm->Initialize(Json::Value(Json::objectValue)), 0);
    InstallGameLeaderboard();
    LeaderboardWorld()->TrackEnterSection("multiplayer");
    LeaderboardWorld()->TrackExitSection("multiplayer");
    UninstallGameLeaderboard();
    std::vector<std::string> triggers;
    for (const std::string& call : crm->Record()) {
        if (call.rfind("CrmManager.Trigger ", 0) == 0) {
            triggers.push_back(call.substr(19));
        }
    }
    CrmManager::SetInstance(nullptr);
    EXPECT_EQ(triggers, (std::vector<std::string>{R"(enter_section {"section":"multiplayer"})",
                                                  R"(exit_section {"section":"multiplayer"})"}));
}

}  // namespace
