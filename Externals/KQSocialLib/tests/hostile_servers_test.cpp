// Every social client family against a hostile server on 127.0.0.1: the
// friends' picture download, the Graph API, Twitter and Weibo. Trailers or
// header lines without end, a body that drips and a compressed bomb each end
// the transfer as a failure with its error, never as a success holding what
// the server sent; each family has a server of its own and the four run at
// once, so that the dripping body costs one total deadline.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "KQSocialLib/SocialLibUtils.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/social/facebook_client.h"
#include "platform/social/twitter_client.h"
#include "platform/social/weibo_client.h"
#include "raw_tls.h"
#include "temp_sandbox.h"

namespace {

using fake_services::HostileAnswer;
using fake_services::RawTlsServer;

// libcurl's codes the clients report: a callback refused what came (the
// header bound, the body limit) and the total deadline.
constexpr int64_t kWriteError = 23;
constexpr int64_t kTimedOut = 28;

struct Outcome {
    bool done = false;
    // A success: what the client was given.
    std::optional<std::string> body;
    int64_t error = 0;
    std::string text;
};

class HostileSocialServers : public ::testing::Test {
protected:
    void SetUp() override {
        caFile_ = sandbox_.Root() + "/hostile_social_ca.pem";
        std::string bundle;
        for (RawTlsServer& server : servers_) {
            ASSERT_TRUE(server.Start());
            ASSERT_TRUE(server.WriteCaFile(caFile_));
            std::ifstream pem(caFile_);
            bundle.append(std::istreambuf_iterator<char>(pem), std::istreambuf_iterator<char>());
        }
        std::ofstream(caFile_, std::ios::trunc) << bundle;
        platform::SetSetting("http.caFile", caFile_);
        platform::SetSetting("facebook.graphBaseUrl", servers_[1].BaseUrl() + "/");
        platform::SetSetting("twitter.apiBaseUrl", servers_[2].BaseUrl());
        platform::SetSetting("weibo.apiBaseUrl", servers_[3].BaseUrl() + "/");
        platform::social::TwitterClient::SetCurrentSession(std::nullopt);
        platform::social::TwitterClient::SetCurrentSession(
            platform::social::TwitterSession{"7", "rook", "token", "secret"});
        ASSERT_TRUE(platform::social::TwitterClient::CurrentSession().has_value());
    }
    void TearDown() override {
        platform::social::TwitterClient::SetCurrentSession(std::nullopt);
        for (const char* key :
             {"http.caFile", "facebook.graphBaseUrl", "twitter.apiBaseUrl", "weibo.apiBaseUrl"})
            platform::ClearSetting(key);
        for (RawTlsServer& server : servers_)
            server.Stop();
        std::remove(caFile_.c_str());
    }

    // Sends one request of each family at once and waits for the four ends.
    void RunAll(Outcome (&outcomes)[4]) {
        std::mutex lock;
        auto finish = [&](int family, Outcome outcome) {
            std::lock_guard<std::mutex> guard(lock);
            outcome.done = true;
            outcomes[family] = std::move(outcome);
        };
        std::thread download([&] {
            const sociallib::CDynamicMemoryStream stream = sociallib::SocialLibDownloadUrl(
                (servers_[0].BaseUrl() + "/pictures/100001.jpg").c_str());
            const std::vector<uint8_t> bytes = stream.bytes();
            Outcome outcome;
            if (!bytes.empty())
                outcome.body = std::string(bytes.begin(), bytes.end());
            finish(0, outcome);
        });
        platform::social::FacebookClient::StartGraphRequest(
            "me/friends", {}, "GET",
            [&](const Json::Value& answer,
                const std::optional<platform::social::FacebookError>& e) {
                Outcome outcome;
                if (e) {
                    outcome.error = e->code;
                    outcome.text = e->localizedDescription;
                } else {
                    outcome.body = answer.toStyledString();
                }
                finish(1, outcome);
            });
        platform::social::TwitterClient::SendSigned(
            "GET", "/1.1/friends/ids.json", {},
            [&](const std::optional<std::string>& body,
                const std::optional<platform::social::TwitterError>& e) {
                Outcome outcome;
                outcome.body = body;
                if (e) {
                    outcome.error = e->code;
                    outcome.text = e->localizedDescription;
                }
                finish(2, outcome);
            });
        platform::social::WeiboClient::SendRequest(
            "2/friendships/friends.json", "GET", {{"uid", "7"}},
            [&](const std::string& text) {
                Outcome outcome;
                outcome.body = text;
                finish(3, outcome);
            },
            [&](const platform::social::WeiboError& e) {
                Outcome outcome;
                outcome.error = e.code;
                outcome.text = e.localizedDescription;
                finish(3, outcome);
            });
        // Weibo answers on the main run loop.
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (outcomes[0].done && outcomes[1].done && outcomes[2].done && outcomes[3].done)
                    break;
            }
            platform::RunLoop::Main().RunOnce(0.002);
        }
        download.join();
    }

    platform::testing::TempSandbox sandbox_{"hostile_social"};
    RawTlsServer servers_[4];
    std::string caFile_;
};

}  // namespace

TEST_F(HostileSocialServers, EveryFamilyFailsWithItsError) {
    const char* const families[4] = {"picture download", "Graph", "Twitter", "Weibo"};
    for (const HostileAnswer& hostile : fake_services::HostileAnswers()) {
        for (RawTlsServer& server : servers_) {
            server.SetAnswer(hostile.answer);
            server.SetEndless(hostile.endless, hostile.intervalMs);
        }
        Outcome outcomes[4];
        RunAll(outcomes);
        const std::string name = hostile.name;
        // libcurl's own bound on a header block may come before ours; the
        // other answers pass libcurl and meet the shared bounds.
        const int64_t expected = name == "a dripping body"            ? kTimedOut
                                 : name == "header lines without end" ? 0
                                                                      : kWriteError;
        for (int family = 0; family < 4; ++family) {
            const Outcome& outcome = outcomes[family];
            EXPECT_FALSE(outcome.body.has_value())
                << families[family] << ", " << name << ": a success holding "
                << outcome.body.value_or("").size() << " bytes";
            if (family == 0)
                continue;  // the download answers an empty stream, no code
            if (expected != 0)
                EXPECT_EQ(outcome.error, expected)
                    << families[family] << ", " << name << ": " << outcome.text;
            else
                EXPECT_NE(outcome.error, 0) << families[family] << ", " << name;
            EXPECT_FALSE(outcome.text.empty()) << families[family] << ", " << name;
        }
    }
    // A sound answer from the same servers still reads, so the failures
    // above were the answers' own.
    for (RawTlsServer& server : servers_) {
        server.SetAnswer(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        server.SetEndless("", 0);
    }
    Outcome outcomes[4];
    RunAll(outcomes);
    for (int family = 0; family < 4; ++family) {
        EXPECT_TRUE(outcomes[family].body.has_value())
            << families[family] << ": " << outcomes[family].error << " " << outcomes[family].text;
    }
}
