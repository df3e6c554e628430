// The synchronous download over real HTTPS on 127.0.0.1: the peer is
// verified against the CA the setting "http.caFile" names, and wrong
// answers (an error status, a redirect out of the web, a body past the cap,
// a server signed by another CA) give an empty stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KQSocialLib/SocialLibUtils.h"
#include "fake_https.h"
#include "platform/settings.h"

using namespace sociallib;

namespace {

// Runs a local HTTPS server for each test and makes the downloader accept the CA that signed it.
class SocialDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        const char* tmp = std::getenv("TMPDIR");
        // The file is written before the setting names it, in TMPDIR or in /tmp when that is
        // unset.
        caFile_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/social_download_ca.pem";
        ASSERT_TRUE(server_.WriteCaFile(caFile_));
        platform::SetSetting("http.caFile", caFile_);
    }
    void TearDown() override {
        // The setting outlives the fixture, so it is cleared before the file it names is deleted.
        platform::ClearSetting("http.caFile");
        server_.Stop();
        std::remove(caFile_.c_str());
    }
    void Route(const std::string& path, int status, const std::string& body,
               const std::string& redirect = "") {
        fake_services::Route route;
        route.method = "GET";
        route.path = path;
        route.status = status;
        route.body = body;
        route.redirectTo = redirect;
        server_.AddRoute(route);
    }
    // A failed download gives an empty stream and so an empty string here, the same as an empty
    // body would.
    std::string Get(const std::string& path) {
        const CDynamicMemoryStream stream =
            SocialLibDownloadUrl((server_.BaseUrl() + path).c_str());
        const std::vector<uint8_t> bytes = stream.bytes();
        return std::string(bytes.begin(), bytes.end());
    }
    fake_services::FakeHttpsServer server_;
    std::string caFile_;
};

}  // namespace

TEST_F(SocialDownload, AnswersTheBodyOfAVerifiedPeerAndNothingOfAWrongAnswer) {
    // The length is given because the data holds zero bytes; without it the string would end after
    // the first 8 of its 16 bytes.
    const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    Route("/avatar.png", 200, picture);
    Route("/missing.png", 404, "not here");
    Route("/elsewhere", 302, "", "file:///etc/passwd");
    Route("/moved", 302, "", "/avatar.png");
    // The cap is inclusive: a body of exactly kDownloadCap bytes arrives whole, and one byte more
    // gives nothing.
    Route("/huge", 200, std::string(kDownloadCap + 1, 'x'));
    Route("/cap", 200, std::string(kDownloadCap, 'y'));
    EXPECT_EQ(Get("/avatar.png"), picture);
    EXPECT_EQ(Get("/moved"), picture) << "a redirect within the web is followed";
    ::testing::internal::CaptureStdout();
    // Standard output is captured around this one download, to check that a failure logs its path
    // and status.
    EXPECT_EQ(Get("/missing.png"), "");
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("/missing.png failed: status 404"), std::string::npos) << said;
    EXPECT_EQ(Get("/elsewhere"), "") << "a redirect out of http and https is refused";
    EXPECT_EQ(Get("/huge"), "") << "one byte past the cap";
    EXPECT_EQ(Get("/cap").size(), kDownloadCap);
}

// The route answers 200 with a body, so the empty result can only come from checking the server
// against the wrong CA.
TEST_F(SocialDownload, APeerSignedByAnotherCaIsRefused) {
    Route("/avatar.png", 200, "picture");
    const std::string other = caFile_ + ".other";
    {
        FILE* file = std::fopen(other.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string pem = fake_services::MakeUnrelatedCaPem();
        std::fwrite(pem.data(), 1, pem.size(), file);
        // Closed before the download reads it, so the whole PEM text is on disk.
        std::fclose(file);
    }
    platform::SetSetting("http.caFile", other);
    EXPECT_EQ(Get("/avatar.png"), "");
    std::remove(other.c_str());
}
