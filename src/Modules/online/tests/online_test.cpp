/*
 * Drives the online module's lower layers through their public calls: HTTPS fetches by the web
 * tools, JSON parsing with a nesting bound, the published manager pointer, and settings with
 * built-in values. The connection test starts a loopback server, writes its CA file and names that
 * file in the settings before the tools start, then polls each connection until it stops. The JSON
 * tests preset the output value, so that a refused text shows what it did to that value. Settings
 * are shared by the whole process, so the tests that change them clear them again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_https.h"
#include "kqf/kqf_file_system.h"
#include "kqwebtools/thread.h"
#include "online_doubles.h"
#include "online_json.h"
#include "online_manager.h"
#include "online_settings.h"
#include "platform/settings.h"
#include "url_connection.h"

namespace {

// The game's requests run through the web tools against the loopback fake.
TEST(UrlConnection, AnswersAreReadOnlyWhenTheyArrivedWhole) {
    // The server keeps a list of the requests it received, which later shows how many of the cases
    // got as far as HTTP.
    fake_services::FakeHttpsServer server;
    ASSERT_TRUE(server.Start());
    fake_services::Route list;
    list.path = "/list";
    list.body = "[1]";
    server.AddRoute(list);
    fake_services::Route busy;
    busy.path = "/busy";
    // The body of this answer arrives whole, so only the status can make ReadAnswer refuse it.
    busy.status = 503;
    busy.body = "try later";
    server.AddRoute(busy);
    const char* tmp = std::getenv("TMPDIR");
    const std::string ca = std::string(tmp != nullptr ? tmp : "/tmp") + "/online_ca.pem";
    ASSERT_TRUE(server.WriteCaFile(ca));
    platform::SetSetting("http.caFile", ca);

    kqwebtools::KqWebTools tools;
    ASSERT_EQ(WebTools::Start(tools), 0);
    // Polls at most 10000 times with a 1 ms sleep, so a connection that hangs fails the assertion
    // after some ten seconds instead of blocking the suite.
    const auto finished = [](const kqwebtools::UrlConnection& connection) {
        for (int i = 0; i < 10000 && connection.IsRunning(); ++i) {
            kqwebtools::Sleep(1);
        }
        return !connection.IsRunning();
    };
    const struct {
        std::string url;
        bool read;
        const char* text;
    } cases[] = {
        {server.BaseUrl() + "/list", true, "[1]"},
        {server.BaseUrl() + "/busy", false, ""},  // an HTTP error status
        {"https://127.0.0.1:1/list", false, ""},  // nobody listens
        {"https://[bad/list", false, ""},         // not a URL
    };
    for (const auto& c : cases) {
        kqwebtools::UrlConnection connection = WebTools::StartGet(tools, c.url);
        ASSERT_TRUE(finished(connection)) << c.url;
        // The text is compared only after a successful read; what a failed read leaves in it is
        // not part of the check.
        std::string text = "untouched";
        EXPECT_EQ(WebTools::ReadAnswer(connection, text), c.read) << c.url;
        if (c.read) {
            EXPECT_EQ(text, c.text);
        }
    }
    // Two of the four cases reach the server, /list and /busy. The closed port and the malformed
    // URL fail before any request is made.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].method, "GET");
    tools.Reset();

    // Without the project CA the fake is not trusted.
    platform::ClearSetting("http.caFile");
    // The CA path has two homes, the setting and the web tools' own default, and both must be
    // emptied before new tools start.
    kqwebtools::SetDefaultCaFile("");
    kqwebtools::KqWebTools untrusting;
    ASSERT_EQ(WebTools::Start(untrusting), 0);
    kqwebtools::UrlConnection connection =
        WebTools::StartGet(untrusting, server.BaseUrl() + "/list");
    ASSERT_TRUE(finished(connection));
    std::string text;
    EXPECT_FALSE(WebTools::ReadAnswer(connection, text));
    // The count stays at 2 because the TLS handshake fails before an HTTP request is sent.
    EXPECT_EQ(server.Requests().size(), 2u);
    std::remove(ca.c_str());
}

TEST(UrlConnection, DataCenterAddressEncodesTheClientId) {
    EXPECT_EQ(DataCenterListUrl("locator.example", "0069:96154:5.0.8b:arr:hkaroxdp"),
              "https://locator.example/config/0069%3A96154%3A5.0.8b%3Aarr%3Ahkaroxdp/datacenters");
    // A space becomes %20 and a slash %2F, so an id cannot add a path segment, while the
    // unreserved marks ~ _ - . pass through unchanged.
    EXPECT_EQ(DataCenterListUrl("h", "a b/~_-."), "https://h/config/a%20b%2F~_-./datacenters");
}

TEST(UrlConnection, DataCenterAnswers) {
    struct Case {
        const char* text;
        bool parses;
    };
    const Case cases[] = {
        {R"({"eu": {"host": "x"}} // comment)", true},
        {"[]", true},
        {"<html>502</html>", false},
        {"", false},
        {"{\"a\":", false},
    };
    for (const Case& c : cases) {
        // Starting from 42 proves that a refused text resets the output to null rather than
        // leaving the caller's old value in place.
        Json::Value list(42);
        EXPECT_EQ(ParseDataCenterList(c.text, list), c.parses) << c.text;
        if (!c.parses) {
            EXPECT_TRUE(list.isNull()) << c.text;
        }
    }
    Json::Value deep;
    // One hundred thousand open brackets must come back as a plain false, with no exception and no
    // exhausted stack.
    EXPECT_FALSE(ParseDataCenterList(std::string(100000, '['), deep));
}

TEST(OnlineJson, TypedReadsNeverThrow) {
    Json::Value doc;
    ASSERT_TRUE(ParseOnlineJson(R"({"i": 7, "s": "t", "d": 1e300, "o": {}})", doc, false));
    EXPECT_EQ(JsonMemberInt(doc, "i"), 7);
    EXPECT_EQ(JsonMemberInt(doc, "s", -1), -1);
    // 1e300 is a number but lies outside the range of int, where jsoncpp's own asInt throws; the
    // caller's default comes back instead.
    EXPECT_EQ(JsonMemberInt(doc, "d", -1), -1);
    EXPECT_EQ(JsonMemberInt(doc, "absent", 3), 3);
    EXPECT_EQ(JsonMemberString(doc, "s"), "t");
    EXPECT_EQ(JsonMemberString(doc, "i"), "");
    EXPECT_TRUE(JsonMember(doc, "o").isObject());
    // Looking up a key in a value that is not an object, here a string and below an array, gives
    // null or the default where jsoncpp itself would throw.
    EXPECT_TRUE(JsonMember(Json::Value("text"), "o").isNull());
    EXPECT_EQ(JsonMemberInt(Json::Value(Json::arrayValue), "i", 5), 5);
}

// The parser throws past its depth limit, so the check before it must count
// the brackets the parser will read: none in strings or comments (which it
// reads as comments even where it then refuses them), and none after the
// document's outermost bracket closes.
TEST(OnlineJson, NestingIsCountedAsTheParserReadsIt) {
    const auto open = [](int n) { return std::string(size_t(n), '['); };
    const auto close = [](int n) { return std::string(size_t(n), ']'); };
    std::ifstream found(KQ_SOURCE_DIR
                        "/src/Modules/online/tests/data/"
                        "fuzz_online_json-deep-nesting.json",
                        std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string fuzzed((std::istreambuf_iterator<char>(found)),
                             std::istreambuf_iterator<char>());
    // An unopened file reads as an empty string, and the fuzzer's row would then say nothing about
    // nesting.
    ASSERT_FALSE(fuzzed.empty());
    // The bound lies between 64 and 65. The string row has one outer bracket and 63 inside it, 64
    // in all, and its escaped quote must not end the string early.
    const struct {
        const char* name;
        std::string text;
        bool comments;
        bool parses;
    } cases[] = {
        {"64 deep", open(64) + close(64), false, true},
        {"65 deep", open(65) + close(65), false, false},
        {"found by the fuzzer", fuzzed, true, false},
        {"line comment", "// " + close(300) + "\n" + open(300) + close(300), true, false},
        {"block comment", "/* " + close(300) + " */" + open(300) + close(300), true, false},
        {"carriage return ends a comment", "//" + close(300) + "\r" + open(300), true, false},
        {"comment where none is allowed",
         "{// " + close(300) + "\n\"a\": " + open(300) + close(300) + "}", false, false},
        {"brackets in a string",
         "[\"" + close(300) + "\\\"" + open(300) + "\"," + open(63) + close(63) + "]", false, true},
        {"closing brackets first", close(300) + open(300), true, false},
        {"a deep tail after the document", "[] " + open(100000), false, true},
    };
    for (const auto& c : cases) {
        // The value starts as a number and every text that parses is an array, so isArray has to
        // equal the expected outcome in both directions.
        Json::Value doc(7);
        EXPECT_EQ(ParseOnlineJson(c.text, doc, c.comments), c.parses) << c.name;
        EXPECT_EQ(doc.isArray(), c.parses) << c.name;
    }
}

// The texts are read on 64 KB threads (the online workers, the lobby's
// receive thread, the alert stream's): objects nested to the bound parse
// and are released there, and the deeper texts a server may send are
// refused without running the stack out.
TEST(OnlineJson, NestingAtTheBoundFitsAWorkerThread) {
    struct Job {
        std::vector<std::pair<int, bool>> results;
        static void Body(void* data, void*) {
            Job* job = static_cast<Job*>(data);
            // Depth 64 gives 64 opening objects, the number 1 and 64 closing braces. The same
            // thread goes on to the deeper texts, so a refusal must leave its stack usable.
            for (int depth : {64, 65, 250, 100000}) {
                std::string text;
                for (int i = 0; i < depth; ++i) {
                    text += "{\"a\":";
                }
                text += "1" + std::string(size_t(depth), '}');
                Json::Value doc;
                job->results.emplace_back(depth, ParseOnlineJson(text, doc, true));
            }
        }
    } job;
    kqwebtools::Thread thread(&Job::Body, &job, nullptr, "deep json");
    thread.Start(2);
    // The results are read only after the join, which is why the vector needs no lock.
    thread.Join();
    EXPECT_EQ(job.results, (std::vector<std::pair<int, bool>>{
                               {64, true}, {65, false}, {250, false}, {100000, false}}));
}

TEST(OnlineManager, PublishesItselfWhileItLives) {
    EXPECT_EQ(COnlineManager::GetInstance(), nullptr);
    {
        CScriptedOnlineManager manager;
        EXPECT_EQ(COnlineManager::GetInstance(), &manager);
    }
    EXPECT_EQ(COnlineManager::GetInstance(), nullptr);
}

TEST(OnlineManager, ReturnToLoginOnlyFromLoggedIn) {
    CScriptedOnlineManager manager;
    // These states must survive the call unchanged; the logged-in state below is the one that
    // moves back to the login state.
    for (const int32_t state : {0, 3, 5}) {
        manager.SetLogin(state);
        manager.ReturnToLogin();
        EXPECT_EQ(manager.LoginState(), state);
    }
    manager.LogIn();
    manager.ReturnToLogin();
    EXPECT_EQ(manager.LoginState(), ONLINE_LOGIN_STATE_LOGIN);
    EXPECT_FALSE(manager.IsLoggedIn());
}

TEST(OnlineSettings, BuiltInValuesUnlessTheBundleNamesOthers) {
    // Cleared first because a value left by another test in this process would hide the built-in
    // one.
    platform::ClearSetting("info.OnlineClientId");
    platform::ClearSetting("info.ServiceLocatorHost");
    EXPECT_EQ(OnlineClientId(), "0069:96154:5.0.8b:arr:hkaroxdp");
    EXPECT_EQ(ServiceLocatorHost(), "locator.veld2.example");
    // The fields of a client id survive whole.
    platform::SetSetting("info.OnlineClientId", "1:2:3.4:x;y");
    platform::SetSetting("info.ServiceLocatorHost", "loc.test");
    EXPECT_EQ(OnlineClientId(), "1:2:3.4:x;y");
    EXPECT_EQ(ServiceLocatorHost(), "loc.test");
    // An empty value removes the key: the built-in value is back.
    platform::SetSetting("info.OnlineClientId", "");
    EXPECT_EQ(OnlineClientId(), "0069:96154:5.0.8b:arr:hkaroxdp");
    platform::ClearSetting("info.OnlineClientId");
    platform::ClearSetting("info.ServiceLocatorHost");
}

}  // namespace
