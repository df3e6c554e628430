// The raffle interface against the stateful lottery fake (scopes per
// operation, the reading forms' lists and parser status, the argument
// forms' checks), and the data-centre configuration's request form.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_lottery.h"
#include "fake_server_suite.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::FormField;
using fake_services::RecordedRequest;
using fake_services::Route;

constexpr const char* kDovrelClientId = "1234:game:1.0";

class DovrelRaffleTest : public FakeClientSuite<DovrelRaffleTest> {
protected:
    static void SetUpTestSuite() { StartFake("dovrel_raffle_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("dovrel-raffle");
        AnswerConfig(kDovrelClientId, {"auth", "lottery"});
        Route centres;
        centres.method = "GET";
        centres.path = "/config/9:game/datacenters";
        centres.echo = true;
        server_->AddRoute(centres);
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        lottery_ = std::make_unique<fake_services::FakeLottery>(*server_, &FakeTokenOwner);
        StartClient(kDovrelClientId, false);
    }
    void TearDown() override {
        StopClient();
        lottery_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    void Initialize() {
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        server_->ClearRequests();
    }
    std::vector<RecordedRequest> Sent(const std::string& prefix) {
        std::vector<RecordedRequest> out;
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
        for (const std::string& key : params.getMemberNames())
            request[key] = params[key];
        return request;
    }
    static std::vector<NimbraResponse> List(const NimbraRequest& request) {
        std::vector<NimbraResponse> list;
        request.GetResponseList(&list);
        return list;
    }
    int32_t Run(NimbraRequest& request) { return client_->Raffles().RunRequest(request); }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeLottery> lottery_;
};

TEST_F(DovrelRaffleTest, ARaffleIsCreatedEnteredDrawnAndDeletedWithItsScopes) {
    Initialize();
    NimbraRequest create =
        RequestWith(5001, R"({"accountType": 20, "name": "weekly", "next_draw": "2027-01-01",
                  "draw_frequency": "weekly", "ticket_rules": [{"name": "daily"}],
                  "prizes": [{"coins": 100}]})");
    ASSERT_EQ(Run(create), 0);
    ASSERT_EQ(List(create).size(), 1u);
    EXPECT_EQ(List(create)[0].messageType, 18);
    const std::vector<RecordedRequest> authorized = Sent("/authorize");
    ASSERT_FALSE(authorized.empty());
    EXPECT_NE(FormField(authorized.back().body, "scope").find("lottery_admin"), std::string::npos);

    NimbraRequest ticket =
        RequestWith(5004, R"({"accountType": 20, "name": "weekly", "rule": "daily"})");
    EXPECT_EQ(Run(ticket), 0);
    NimbraRequest tickets = RequestWith(5005, R"({"accountType": 20, "name": "weekly"})");
    EXPECT_EQ(Run(tickets), 0);
    ASSERT_EQ(List(tickets).size(), 1u);
    EXPECT_EQ(List(tickets)[0].value.asString(), "daily");
    EXPECT_EQ(List(tickets)[0].messageType, 21);

    lottery_->Draw("weekly");
    server_->ClearRequests();
    NimbraRequest mine =
        RequestWith(5003, R"({"accountType": 20, "name": "weekly", "only_for_me": true})");
    EXPECT_EQ(Run(mine), 0);
    EXPECT_EQ(List(mine).size(), 1u);
    ASSERT_EQ(Sent("/raffles/").size(), 1u);
    EXPECT_EQ(Sent("/raffles/")[0].path, "/raffles/weekly/winners/me");

    // The argument forms: the list first, a name required.
    std::vector<NimbraResponse> info;
    EXPECT_EQ(client_->Raffles().GetRaffleInfo(&info, 20, "weekly", false, {}, nullptr), 0);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].value["draw_frequency"].asString(), "weekly");
    EXPECT_EQ(client_->Raffles().GetRaffleInfo(&info, 20, "", true, {}, nullptr), -22);
    EXPECT_EQ(client_->Raffles().CreateRaffleTicket(20, "weekly", "", true, {}, nullptr), -22);
    std::mutex mutex;
    std::condition_variable signal;
    int32_t queued = 1;
    std::vector<NimbraResponse> winners;
    ASSERT_EQ(client_->Raffles().GetRaffleWinners(
                  &winners, 20, "weekly", false, true,
                  [&](int32_t, const std::string&, int32_t status, void*) {
                      std::lock_guard<std::mutex> lock(mutex);
                      queued = status;
                      signal.notify_all();
                  },
                  nullptr),
              0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(10), [&] { return queued != 1; }));
    }
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(winners.size(), 1u);
    EXPECT_EQ(client_->Raffles().DeleteRaffle(20, "weekly", false, {}, nullptr), 0);
    NimbraRequest gone = RequestWith(5002, R"({"accountType": 20, "name": "weekly"})");
    EXPECT_EQ(Run(gone), 404);
    EXPECT_TRUE(List(gone).empty());
}

TEST_F(DovrelRaffleTest, ChecksAndAnswersThatGoWrong) {
    NimbraRequest early = RequestWith(5002, R"({"accountType": 20, "name": "r"})");
    EXPECT_EQ(Run(early), -21);
    EXPECT_EQ(early.GetResponseCode(), -21);
    Initialize();
    for (const char* params : {
             R"({"accountType": 20, "name": "r", "only_for_me": "yes"})",
             R"({"accountType": 20, "only_for_me": true})",
         }) {
        SCOPED_TRACE(params);
        NimbraRequest request = RequestWith(5003, params);
        EXPECT_EQ(Run(request), -22);
    }
    NimbraRequest objectRules = RequestWith(
        5001, R"({"accountType": 20, "name": "r", "next_draw": "d", "draw_frequency": "f",
                  "ticket_rules": {}, "prizes": []})");
    EXPECT_EQ(Run(objectRules), -22);
    EXPECT_TRUE(Sent("/raffles/").empty());
    const struct {
        const char* body;
        int64_t cutAfter;
        int32_t expected;  // 1: any failure
    } answers[] = {
        {"[]", -1, 0},
        {"<html>", -1, -12},
        {"[{\"name\": \"r\"}]", 4, 1},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.body);
        Route route;
        route.method = "GET";
        route.path = "/raffles/r";
        route.body = a.body;
        route.cutAfter = a.cutAfter;
        server_->AddRoute(route);
        NimbraRequest request = RequestWith(5002, R"({"accountType": 20, "name": "r"})");
        request.TransferState().maxRetries = 0;
        const int32_t status = Run(request);
        if (a.expected == 1)
            EXPECT_NE(status, 0);
        else
            EXPECT_EQ(status, a.expected);
        EXPECT_TRUE(List(request).empty());
    }
}

TEST_F(DovrelRaffleTest, DataCentresAreAskedAtTheLocatorsHostWithoutTheClientsId) {
    // Not initialised: still sent.
    NimbraRequest fr = RequestWith(9001, R"({"client_id": "9:game", "country": "FR"})");
    ASSERT_EQ(client_->DataCentreConfig().GetDataCenters(fr), 0);
    const std::vector<NimbraResponse> list = List(fr);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].messageType, 28);
    EXPECT_EQ(list[0].value["query"].asString(), "country=FR");
    NimbraRequest any = RequestWith(9001, R"({"client_id": "9:game"})");
    ASSERT_EQ(client_->DataCentreConfig().GetDataCenters(any), 0);
    EXPECT_EQ(List(any)[0].value["query"].asString(), "");
    for (const char* params :
         {R"({"client_id": "9:game", "country": 33})", R"({"country": "FR"})"}) {
        NimbraRequest bad = RequestWith(9001, params);
        EXPECT_EQ(client_->DataCentreConfig().GetDataCenters(bad), -22) << params;
    }
}

}  // namespace
