// Every line of the "[social]" table of tests/data/interfaces.txt, in both
// forms, in one session against the stateful leaderboards and voice fakes:
// what the service receives, byte for byte, and the status the caller gets.
// Then the voice interface's own behaviour: its records, its queued calls
// and its failures.
#include <gtest/gtest.h>
#include <kqwebtools/json.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_leaderboards.h"
#include "fake_server_suite.h"
#include "fake_voice.h"
#include "interface_table.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::RecordedRequest;
using fake_services::Route;

constexpr const char* kSocialClientId = "1234:game:1.0";

std::vector<ServiceCallRow> ReadSocialRows() {
    return ReadServiceCallRows("social", true);
}

class SocialRowsTest : public FakeClientSuite<SocialRowsTest> {
protected:
    static void SetUpTestSuite() { StartFake("social_rows_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("social-rows");
        AnswerConfig(kSocialClientId, {"auth", "leaderboard", "voice"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        boards_ = std::make_unique<fake_services::FakeLeaderboards>(*server_, &FakeTokenOwner);
        voice_ = std::make_unique<fake_services::FakeVoice>(*server_, &FakeTokenOwner);
        StartClient(kSocialClientId);
    }
    void TearDown() override {
        StopClient();
        voice_.reset();
        boards_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    // The requests to the services themselves, in order.
    std::vector<RecordedRequest> ServiceRequests() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.path.rfind("/leaderboards/", 0) == 0 ||
                request.path.rfind("/kqvc/", 0) == 0)
                out.push_back(request);
        return out;
    }
    static NimbraRequest RequestWith(int32_t type, const char* json) {
        Json::Value params;
        Json::Reader().parse(json, params);
        NimbraRequest request;
        request.SetRequestType(type);
        for (const std::string& key : params.getMemberNames()) {
            if (key == "@token")
                request.SetAccessToken(params[key].asString());
            else
                request[key] = params[key];
        }
        return request;
    }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeLeaderboards> boards_;
    std::unique_ptr<fake_services::FakeVoice> voice_;
};

TEST_F(SocialRowsTest, EverySocialRowReachesTheServiceAsWritten) {
    const std::vector<ServiceCallRow> rows = ReadSocialRows();
    ASSERT_GT(rows.size(), 20u);
    std::set<std::pair<int32_t, bool>> forms;
    auto send = [&](const ServiceCallRow& row, int32_t* status) {
        forms.insert({row.type, row.queued});
        Json::Value inputs;
        ASSERT_EQ(kqwebtools::ParseJson(row.inputs.data(), row.inputs.size(), inputs), 0);
        std::vector<NimbraResponse> list;
        if (row.queued) {
            NimbraAsyncRequest call(row.type, {}, nullptr);
            call.params = inputs;
            call.output1 = &list;
            std::string response;
            ASSERT_TRUE(client_->RunArgumentForm(call, &response, status));
        } else {
            NimbraRequest request = RequestWith(row.type, row.inputs.c_str());
            ASSERT_TRUE(client_->RunRequestForm(request, status));
            EXPECT_EQ(request.GetResponseCode(), *status);
        }
    };
    RunServiceCallRows(rows, *server_, "-", true, send, [&] { return ServiceRequests(); });
    // Every request form and every argument form is in the table.
    for (int32_t type = 2001; type <= 2010; ++type) {
        EXPECT_TRUE(forms.count({type, false})) << type;
        if (type <= 2007)
            EXPECT_TRUE(forms.count({type, true})) << type;
    }
    for (int32_t type : {6001, 6002}) {
        EXPECT_TRUE(forms.count({type, false})) << type;
        EXPECT_TRUE(forms.count({type, true})) << type;
    }
}

TEST_F(SocialRowsTest, VoiceRecordsGoBackUnreadWithTheirMessageTypes) {
    Nimbra_Drastel& voice = client_->Voice();
    std::vector<NimbraResponse> made;
    ASSERT_EQ(voice.RequestConference(20, &made, false, {}, nullptr), 0);
    ASSERT_EQ(voice.RequestConference(20, &made, false, {}, nullptr), 0);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].messageType, 24);
    EXPECT_EQ(made[0].value["owner"].asString(), "iphone:device");
    const std::string second = made[1].value["conference_id"].asString();

    // One record for an object, one per element of an array, in order.
    std::vector<NimbraResponse> read;
    ASSERT_EQ(voice.GetConference(20, &read, second, false, {}, nullptr), 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].messageType, 25);
    EXPECT_EQ(read[0].value["conference_id"].asString(), second);
    NimbraRequest all = RequestWith(6002, R"({"accountType": 20, "conference_id": ""})");
    EXPECT_EQ(voice.RunRequest(all), 0);
    std::vector<NimbraResponse> listed;
    all.GetResponseList(&listed);
    ASSERT_EQ(listed.size(), voice_->Conferences(kSocialClientId));
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].value["conference_id"].asString(), second);

    // The argument form refuses an empty id before anything is sent.
    server_->ClearRequests();
    EXPECT_EQ(voice.GetConference(20, &read, "", false, {}, nullptr), -22);
    EXPECT_TRUE(ServiceRequests().empty());

    // Answers that are not records fail both forms and add nothing.
    const struct {
        const char* body;
        int32_t status;
    } wrong[] = {{"<html>", -12}, {"", -22}, {"[{\"a\": ", -12}};
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.body);
        Route route;
        route.method = "GET";
        route.path = std::string("/kqvc/") + kSocialClientId + "/" + second;
        route.contentType = "application/json";
        route.body = c.body;
        server_->AddRoute(route);
        std::vector<NimbraResponse> none;
        EXPECT_EQ(voice.GetConference(20, &none, second, false, {}, nullptr), c.status);
        EXPECT_TRUE(none.empty());
        NimbraRequest request = RequestWith(6002, R"({"accountType": 20})");
        request["conference_id"] = second;
        EXPECT_EQ(voice.RunRequest(request), c.status);
        request.GetResponseList(&none);
        EXPECT_TRUE(none.empty());
    }
}

TEST_F(SocialRowsTest, QueuedVoiceCallsSkipTheAccountCheck) {
    // Facebook (0) is not signed in: the queued call is accepted and its
    // completion carries the authorization's status.
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<int32_t> statuses;
    };
    auto done = std::make_shared<Done>();
    auto completion = [done](int32_t, const std::string&, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(done->mutex);
        done->statuses.push_back(status);
        done->signal.notify_all();
    };
    std::vector<NimbraResponse> list;
    const int32_t synchronous = client_->Voice().RequestConference(0, &list, false, {}, nullptr);
    EXPECT_NE(synchronous, 0);
    ASSERT_EQ(client_->Voice().RequestConference(0, &list, true, completion, nullptr), 0);
    std::unique_lock<std::mutex> lock(done->mutex);
    ASSERT_TRUE(done->signal.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return done->statuses.size() == 1; }));
    EXPECT_EQ(done->statuses[0], synchronous);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(voice_->Conferences(kSocialClientId), 0u);
}

TEST_F(SocialRowsTest, AVoiceServiceTheLocatorDoesNotKnowIsAskedForAgain) {
    // The held configuration has no voice host, so every call asks again.
    Route config;
    config.method = "GET";
    config.path = std::string("/config/") + kSocialClientId;
    config.body = "{\"silvek\": \"" + server_->BaseUrl() + "/loc\"}";
    server_->AddRoute(config);
    Nimbra::Shutdown();
    client_.reset();
    client_ = Nimbra::CreateInstance(kSocialClientId);
    ASSERT_TRUE(client_);
    client_->StartThread();
    std::string response;
    ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    testing::internal::CaptureStdout();
    std::vector<NimbraResponse> list;
    EXPECT_EQ(client_->Voice().RequestConference(20, &list, false, {}, nullptr), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[NIMBRA:: Drastel could not be Initialized\n"), std::string::npos) << out;
    EXPECT_TRUE(ServiceRequests().empty());
}

}  // namespace
