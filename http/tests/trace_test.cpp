/*
 * Checks the JSON trace that a connection keeps of a request, first the splitting of the URL on
 * its own, then whole traces of requests to a local HTTPS server. That server and its CA file are
 * made once for the suite, while each test gets its own library instance. Trace runs one request
 * to its end and returns the text, which is either normalised and compared with a stored file or
 * parsed and checked field by field.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fake_https.h"
#include "kqwebtools/json.h"
#include "kqwebtools/kqwebtools.h"
#include "test_util.h"
#include "trace.h"

namespace {

using kqwebtools::JsonReader;
using kqwebtools_test::WaitFor;

// The cases cover missing and odd parts. Without a slash after the host, path and authority_port
// are left out; a port that is no number becomes 0 but stays in authority_port; a colon after the
// slash belongs to the path; an unknown scheme leaves the protocol alone.
TEST(TraceUrl, SplitsIntoProtocolAuthorityPortAndPath) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://host:8443/a?b=1",
         "{\"authority\":\"host\",\"authority_port\":\"host:8443\",\"path\":\"/"
         "a?b=1\",\"port\":8443,"
         "\"protocol\":\"HTTPS\"}\n"},
        {"http://h/",
         "{\"authority\":\"h\",\"authority_port\":\"h\",\"path\":\"/\",\"protocol\":\"HTTP\"}\n"},
        {"http://h", "{\"authority\":\"h\",\"protocol\":\"HTTP\"}\n"},
        {"https://h/p:1",
         "{\"authority\":\"h\",\"authority_port\":\"h\",\"path\":\"/"
         "p:1\",\"protocol\":\"HTTPS\"}\n"},
        {"https://h:x/",
         "{\"authority\":\"h\",\"authority_port\":\"h:x\",\"path\":\"/"
         "\",\"port\":0,\"protocol\":\"HTTPS\"}\n"},
        {"ftp://h/", "{\"protocol\":\"UNKNOWN\"}\n"},
        {"https:", "{\"authority\":\"\",\"protocol\":\"HTTPS\"}\n"},
        {"http", "{\"authority\":\"\",\"protocol\":\"HTTP\"}\n"},
    };
    for (const auto& c : cases) {
        Json::Value request(Json::objectValue);
        kqwebtools::SplitTraceUrl(c.url, request);
        EXPECT_EQ(kqwebtools::JsonText(request), c.expected) << c.url;
    }
}

// The trace with what changes from run to run replaced: the time, the
// timings, the instance id and the fake's port.
std::string Normalised(const std::string& trace, int port) {
    JsonReader reader(trace);
    EXPECT_TRUE(reader.IsValid()) << trace;
    Json::Value value = reader.GetValue();
    // The type is checked before the value is overwritten, because the replacement would hide a
    // missing or wrong timestamp from the comparison.
    EXPECT_TRUE(value["timestamp"].isString());
    value["timestamp"] = "TIMESTAMP";
    if (value.isMember("timing")) {
        for (const std::string& name : value["timing"].getMemberNames()) {
            if (name != "unit") {
                EXPECT_TRUE(value["timing"][name].isDouble()) << name;
                value["timing"][name] = 0.0;
            }
        }
    }
    std::string text = kqwebtools::JsonText(value);
    const std::string portText = std::to_string(port);
    // The search goes on from the replaced spot and still ends, since PORT holds no digits to
    // match again. A numeric port becomes a bare PORT, so the result is for comparing, not for
    // parsing.
    for (size_t at = text.find(portText); at != std::string::npos; at = text.find(portText, at)) {
        text.replace(at, portText.size(), "PORT");
    }
    return text;
}

std::string Golden(const std::string& name) {
    // Binary mode keeps line endings as stored, since the comparison is byte for byte.
    std::ifstream file(std::string(KQWEBTOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class RequestTrace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new fake_services::FakeHttpsServer;
        ASSERT_TRUE(server_->Start());
        caFile_ = new std::string(kqwebtools_test::TempDir() + "/trace_ca_" +
                                  std::to_string(reinterpret_cast<uintptr_t>(server_)) + ".pem");
        ASSERT_TRUE(server_->WriteCaFile(*caFile_));
        fake_services::Route text;
        text.path = "/greeting";
        text.body = "hello";
        text.headers = {{"X-Trace", "yes"}};
        server_->AddRoute(text);
        fake_services::Route failure;
        failure.path = "/broken";
        failure.status = 500;
        failure.contentType = "application/json";
        failure.body = "{\"error\":\"down\"}";
        server_->AddRoute(failure);
        fake_services::Route picture;
        picture.path = "/picture";
        picture.contentType = "image/png";
        // 8 signature bytes and 100 zeros make the 108 that the trace must report as data_size.
        picture.body = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
        server_->AddRoute(picture);
    }
    static void TearDownTestSuite() {
        delete server_;
        // The file is removed before its name is deleted.
        std::remove(caFile_->c_str());
        delete caFile_;
    }

    void SetUp() override {
        kqwebtools::KqWebTools::CreationSettings settings;
        settings.updateIntervalMs = 2;
        settings.instanceId = "trace-test";
        ASSERT_EQ(tools_.Initialize(settings), 0);
    }

    // Runs one request and answers the connection's trace.
    std::string Trace(const std::string& url, int32_t method, const std::string& data,
                      bool trace = true) {
        kqwebtools::UrlConnection::CreationSettings settings;
        settings.caFile = *caFile_;
        settings.trace = trace;
        settings.sendAcceptEncoding = false;
        kqwebtools::UrlConnection connection = tools_.CreateUrlConnection(settings);
        kqwebtools::UrlRequest request = tools_.CreateUrlRequest();
        // The checks here are EXPECT ones because ASSERT needs a function that returns void; after
        // a failure the request still goes on.
        EXPECT_EQ(request.SetUrl(url), 0);
        EXPECT_EQ(request.SetMethod(method), 0);
        EXPECT_EQ(request.SetData(data), 0);
        EXPECT_EQ(connection.StartRequest(request), 0);
        EXPECT_TRUE(WaitFor([&] { return !connection.IsRunning(); }));
        return connection.GetTrace();
    }

    static fake_services::FakeHttpsServer* server_;
    static std::string* caFile_;
    kqwebtools::KqWebTools tools_;
};

fake_services::FakeHttpsServer* RequestTrace::server_ = nullptr;
std::string* RequestTrace::caFile_ = nullptr;

TEST_F(RequestTrace, TextualAnswerMatchesTheGolden) {
    const std::string trace =
        Trace(server_->BaseUrl() + "/greeting", kqwebtools::kMethodGet, "b=1");
    EXPECT_EQ(Normalised(trace, server_->Port()), Golden("trace_get.golden"));
}

TEST_F(RequestTrace, ContentTypeDecidesWhatIsKept) {
    // The body of the 500 answer must turn up in error_msg, with no data field beside it, while
    // the request's own data is kept.
    JsonReader broken(Trace(server_->BaseUrl() + "/broken", kqwebtools::kMethodPost, "x=1"));
    EXPECT_EQ(broken["response"]["code"].GetValue().asUInt(), 500u);
    EXPECT_EQ(broken["response"]["error_msg"].GetValue().asString(), "{\"error\":\"down\"}");
    EXPECT_FALSE(broken["response"]["data"].IsValid());
    EXPECT_EQ(broken["request"]["method"].GetValue().asString(), "POST");
    EXPECT_EQ(broken["request"]["data"].GetValue().asString(), "x=1");

    JsonReader picture(Trace(server_->BaseUrl() + "/picture", kqwebtools::kMethodGet, ""));
    EXPECT_EQ(picture["response"]["data"].GetValue().asString(),
              "Data omitted due to content-type");
    EXPECT_EQ(picture["response"]["data_size"].GetValue().asUInt(), 108u);

    // Nothing is expected to answer on port 1, so the trace has the request and its timing but no
    // response at all.
    JsonReader failed(Trace("https://127.0.0.1:1/nothing", kqwebtools::kMethodDelete, ""));
    EXPECT_TRUE(failed["request"].IsValid());
    EXPECT_TRUE(failed["timing"].IsValid());
    EXPECT_FALSE(failed["response"].IsValid());
    EXPECT_EQ(failed["request"]["method"].GetValue().asString(), "DELETE");
    EXPECT_EQ(failed["request"]["port"].GetValue().asUInt(), 1u);

    EXPECT_EQ(Trace(server_->BaseUrl() + "/greeting", kqwebtools::kMethodGet, "", false), "");
    // SetMethod accepts the unknown method 9, as Trace itself checks, and the trace names it
    // OTHER. The search relies on JSON written without spaces.
    EXPECT_NE(Trace(server_->BaseUrl() + "/greeting", 9, "").find("\"method\":\"OTHER\""),
              std::string::npos);
}

}  // namespace
