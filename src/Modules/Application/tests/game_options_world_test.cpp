// The options screen's code redeem against the services fake: the
// federation back end's coupon request (76) on the loopback HTTPS fake, its
// answer as the game hands it to the screen (points, a suit, a refusal,
// garbage, an answer cut short), and the redeemed points in the wallet.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "economy.h"
#include "fake_server_suite.h"
#include "fed_server_manager.h"
#include "worlds/game_skill_tree_world.h"
#include "options_menu.h"

namespace {

class RedeemFedSession final : public IFedSession {
public:
    std::string GetDataCenterName() override { return "eu"; }
    int32_t GetCurrentAccountType() override { return 20; }
    int64_t GetServerTime() override { return 100000; }
    void LoadFriends(std::vector<std::string>* credentials, int64_t* refreshTime) override {
        credentials->clear();
        *refreshTime = 0;
    }
    void SaveFriends(const std::vector<std::string>&, int64_t) override {}
    void AddTrophyProgress(int32_t, int32_t) override {}
    void UpdateInGameBrowserBaseUrl() override {}
};

constexpr const char* kRedeemClientId = "1234:redeem:1.0";

class GameOptionsRedeem : public FakeClientSuite<GameOptionsRedeem> {
protected:
    static void SetUpTestSuite() { StartFake("options_redeem_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("options-redeem");
        AnswerConfig(kRedeemClientId, {"auth", "asset"});
        StartClient(kRedeemClientId);
    }
    void TearDown() override {
        StopClient();
        CloseSandbox();
    }
    // The code's request through the back end, answered as the route says;
    // what the game then tells the screen.
    OptionsSocialAnswer Redeem(const char* code, const fake_services::Route& route) {
        server_->AddRoute(route);
        RedeemFedSession session;
        CFedServerManager manager(&session);
        auto request = std::make_unique<COnlineRequest>();
        request->SetOpcode(76);
        request->target = COnlineRequest::kFederation;
        request->Param("coupon_code") = code;
        manager.Send(request.get());
        manager.Update();
        for (int i = 0; i < 4000 && request->GetState() != COnlineRequest::kDone; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(request->GetState(), COnlineRequest::kDone);
        COnlineResponse reply;
        reply.opcode = 76;
        reply.result = request->result;
        reply.response = request->response;
        return GameOptionsAnswerOf(76, reply);
    }
};

TEST_F(GameOptionsRedeem, TheScreenHearsTheServersAnswerAndGarbageIsAFailure) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        int64_t cutAfter;
        bool succeeds;
        int32_t points;
        const char* failureText = nullptr;
    } cases[] = {
        {"points", 200, R"({"Tarrowpoint": 50})", -1, true, 50},
        {"suit", 200, R"({"Suit": "suit_stealth"})", -1, true, 0},
        {"refused", 404, R"({"error": "no coupon"})", -1, false, 0, "UI_Redeem_Refused"},
        {"spent", 410, R"({"error": "used"})", -1, false, 0, "UI_Redeem_Used"},
        {"garbage", 200, "{{ no json at all", -1, false, 0, "UI_Redeem_Unsure"},
        {"not an object", 200, "[50]", -1, false, 0, "UI_Redeem_Unsure"},
        // Cut short: the server spent the code on this ask, so it is not
        // asked again (a second ask would find the code used); the player
        // is told it may have been used.
        {"cut", 200, R"({"Tarrowpoint": 70, "Suit": "suit_stealth"})", 9, false, 0,
         "UI_Redeem_Unsure"},
        {"server error", 503, R"({"error": "busy"})", -1, false, 0, "UI_Redeem_Unsure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_services::Route route;
        route.method = "GET";
        route.path = "/coupons*";
        route.status = c.status;
        route.contentType = "application/json";
        route.body = c.body;
        auto answers = std::make_shared<std::atomic<int>>(0);
        if (c.cutAfter >= 0) {
            const int64_t cut = c.cutAfter;
            route.handler = [cut, answers](const fake_services::RecordedRequest&,
                                           fake_services::Route& answer) {
                if (answers->fetch_add(1) == 0) {
                    answer.cutAfter = cut;
                }
            };
        }
        const size_t before = server_->Requests().size();
        const OptionsSocialAnswer answer = Redeem("SPRING26", route);
        EXPECT_EQ(answer.opcode, OptionsSocialAnswer::kRedeem);
        EXPECT_EQ(answer.result == 0, c.succeeds) << answer.result;
        if (c.succeeds) {
            EXPECT_EQ(answer.response["Tarrowpoint"].asInt(), c.points);
        } else {
            EXPECT_STREQ(RedeemFailureText(answer.result), c.failureText) << answer.result;
        }
        size_t sent = 0;
        const std::vector<fake_services::RecordedRequest> requests = server_->Requests();
        for (size_t i = before; i < requests.size(); ++i) {
            sent += requests[i].target.find("SPRING26") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(sent, 1u) << "the code went to the coupons service once";
        if (c.cutAfter >= 0) {
            EXPECT_EQ(answers->load(), 1) << "the cut answer only";
        }
    }
}

// The fake spends a one-time code as a real server does: the first ask gets
// the reward, the next one 410, which the screen reads as a spent code.
TEST_F(GameOptionsRedeem, AOneTimeCodeIsSpentByItsFirstAsk) {
    fake_services::Route route;
    route.method = "GET";
    route.path = "/coupons*";
    route.contentType = "application/json";
    route.body = R"({"Tarrowpoint": 40})";
    route.uses = 1;
    const OptionsSocialAnswer first = Redeem("ONCE26", route);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.response["Tarrowpoint"].asInt(), 40);
    // The same route answers the second ask (the one added with it matches
    // nothing).
    fake_services::Route unused;
    unused.path = "/unused";
    const OptionsSocialAnswer second = Redeem("ONCE26", unused);
    EXPECT_EQ(second.result, 410);
    EXPECT_STREQ(RedeemFailureText(second.result), "UI_Redeem_Used");
}

}  // namespace
