// Every social client family against a hostile server on 127.0.0.1: the
// friends' picture download, the Graph API, Twitter and Weibo. Trailers or
// header lines without end, a body that drips and a compressed bomb each end
// the transfer as a failure with its error, never as a success holding what
// the server sent; each family has a server of its own and the four run at
// once, so that the dripping body costs one total deadline. The Release
// build runs the same answers through tools/social_hostile.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "hostile_families.h"
#include "temp_sandbox.h"

namespace {

using fake_services::HostileAnswer;
using fake_services::RawTlsServer;
using social_hostile::kFamilies;
using social_hostile::kFamilyNames;
using social_hostile::Outcome;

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
        social_hostile::UseServers(servers_, caFile_);
    }
    void TearDown() override {
        social_hostile::ForgetServers();
        for (RawTlsServer& server : servers_)
            server.Stop();
        std::remove(caFile_.c_str());
    }

    void RunAll(Outcome (&outcomes)[kFamilies]) {
        const bool all[kFamilies] = {true, true, true, true};
        social_hostile::Run(servers_, all, outcomes);
    }

    platform::testing::TempSandbox sandbox_{"hostile_social"};
    RawTlsServer servers_[kFamilies];
    std::string caFile_;
};

}  // namespace

TEST_F(HostileSocialServers, EveryFamilyFailsWithItsError) {
    for (const HostileAnswer& hostile : fake_services::HostileAnswers()) {
        for (RawTlsServer& server : servers_) {
            server.SetAnswer(hostile.answer);
            server.SetEndless(hostile.endless, hostile.intervalMs);
        }
        Outcome outcomes[kFamilies];
        RunAll(outcomes);
        for (int family = 0; family < kFamilies; ++family) {
            EXPECT_EQ(social_hostile::Fault(family, hostile, outcomes[family]), "")
                << kFamilyNames[family] << ", " << hostile.name;
        }
    }
    // A sound answer from the same servers still reads, so the failures
    // above were the answers' own.
    for (RawTlsServer& server : servers_) {
        server.SetAnswer(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        server.SetEndless("", 0);
    }
    Outcome outcomes[kFamilies];
    RunAll(outcomes);
    for (int family = 0; family < kFamilies; ++family) {
        EXPECT_TRUE(outcomes[family].body.has_value())
            << kFamilyNames[family] << ": " << outcomes[family].error << " "
            << outcomes[family].text;
    }
}
