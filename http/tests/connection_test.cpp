/*
 * Runs transfers through the library against fake servers on loopback and checks result codes, the
 * states of connection and request, the response data and what the server recorded. The fixture
 * shares one TLS fake and its CA file among the tests, while each test gets its own library
 * instance with a fast update thread. A typical test builds a request, starts it on a connection
 * that trusts the fake, polls until the connection stops running, then reads the outcome. Routes
 * added by a test stay on the shared fake, but its recorded requests are cleared before each test.
 * Tests that control time or threads install process-wide hooks, drive an instance by hand with
 * Update(), and must take the hooks out again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "fake_https.h"
#include "impl.h"
#include "kqf/thread.h"
#include "kqwebtools/direct_transfer.h"
#include "kqwebtools/kqwebtools.h"
#include "kqwebtools/test_hooks.h"
#include "raw_tls.h"
#include "test_util.h"

namespace {

using fake_services::FakeHttpsServer;
using fake_services::Route;
using kqwebtools::KqWebTools;
using kqwebtools::UrlConnection;
using kqwebtools::UrlRequest;
using kqwebtools_test::WaitFor;

// Only makes up a path and creates no file. The random number keeps test processes that run side
// by side from writing over each other's CA files. Whoever writes the file also removes it.
std::string TempPath(const std::string& name) {
    std::random_device random;
    return kqwebtools_test::TempDir() + "/" + name + "_" + std::to_string(random()) + ".pem";
}

// Used for answers that must pass a size limit: the 8 bytes of "X-T: 1\r\n" taken 50000 times make
// 400000 bytes. Zero times gives an empty string.
std::string Repeated(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Sets the four fields that matter to nearly every route and leaves the rest at the defaults of
// Route. Callers change further fields on the returned value before AddRoute.
Route MakeRoute(const std::string& method, const std::string& path, int status,
                const std::string& body) {
    Route route;
    route.method = method;
    route.path = path;
    route.status = status;
    route.body = body;
    return route;
}

// One HTTPS fake for the whole suite; each test has its own library instance.
class HttpsConnection : public ::testing::Test {
protected:
    // Runs once, before the first test. The ASSERT macros return from the function they stand in,
    // so a failure here leaves the later routes unregistered.
    static void SetUpTestSuite() {
        server_ = new FakeHttpsServer;
        ASSERT_TRUE(server_->Start());
        caFile_ = new std::string(TempPath("kqweb_ca"));
        ASSERT_TRUE(server_->WriteCaFile(*caFile_));
        server_->AddRoute(MakeRoute("GET", "/hello", 200, "hello world"));
        server_->AddRoute(MakeRoute("GET", "/missing", 404, "not here"));
        // Registered without a method, so the one route serves GET, POST, HEAD, DELETE and PUT
        // alike. Its answer contains the request body, which lets
        // BodyKeepingRedirectsStayOnTheirHost see whether a body survived a redirect.
        Route echo = MakeRoute("", "/echo", 200, "");
        echo.echo = true;
        echo.contentType = "application/json";
        server_->AddRoute(echo);
        // A chain of two redirects, /r1 to /r2 to /hello2. Each hop carries a header of its own,
        // so a test can tell from which hops the headers were kept.
        Route first = MakeRoute("GET", "/r1", 302, "");
        first.redirectTo = "/r2";
        first.headers = {{"X-First", "1"}};
        server_->AddRoute(first);
        Route second = MakeRoute("GET", "/r2", 301, "");
        second.redirectTo = "/hello2";
        second.headers = {{"X-Second", "2"}};
        server_->AddRoute(second);
        Route last = MakeRoute("GET", "/hello2", 200, "final");
        last.headers = {{"X-Final", "3"}};
        server_->AddRoute(last);
        // The "end" after the 20000 equal characters shows that the whole body was read: a result
        // cut short while decoding would lose it.
        server_->AddRoute(MakeRoute("GET", "/big", 200, std::string(20000, 'z') + "end"));
        // The 4000 ms must stay above the bounds the tests put on elapsed time, 3000 and 3500 ms.
        // Only then does a transfer that ends within them prove that it was stopped and did not
        // simply get its late answer.
        Route stall = MakeRoute("GET", "/stall", 200, "late");
        stall.stallMs = 4000;
        server_->AddRoute(stall);
        // Announces 5000 bytes but breaks off after 100, so the transfer fails after a valid
        // status and part of the body have arrived.
        Route cut = MakeRoute("GET", "/cut", 200, std::string(5000, 'c'));
        cut.cutAfter = 100;
        cut.contentType = "application/octet-stream";
        server_->AddRoute(cut);
        // One byte every 100 ms is about 10 bytes a second, so the 200 bytes need about 20 s. The
        // limits of one second that the tests set end the transfer long before that.
        Route drip = MakeRoute("GET", "/drip", 200, std::string(200, 'd'));
        drip.dripBytes = 1;
        drip.dripIntervalMs = 100;
        drip.contentType = "application/octet-stream";
        server_->AddRoute(drip);
        // Starts as an allowed https request and leads to a file URL. It checks that the limit on
        // URL schemes also holds for redirect targets and not just for the URL the caller gave.
        Route toFile = MakeRoute("GET", "/to-file", 302, "");
        toFile.redirectTo = "file:///etc/passwd";
        server_->AddRoute(toFile);
    }

    // The file is removed through the path in *caFile_, so this must come before the string is
    // deleted.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        std::remove(caFile_->c_str());
        delete caFile_;
    }

    // googletest builds a new fixture object for each test, so tools_ is always uninitialized
    // here. The interval of 2 ms keeps the polling in Run short. Clearing the recorded requests
    // lets tests compare exact counts, such as the 31 requests of the redirect loop.
    void SetUp() override {
        KqWebTools::CreationSettings settings;
        settings.updateIntervalMs = 2;
        ASSERT_EQ(tools_.Initialize(settings), 0);
        server_->ClearRequests();
    }

    // Verification against the fake succeeds only with this CA file or with the same file as
    // process-wide default, as PeerIsAlwaysVerified shows. Tests change further settings on the
    // returned copy.
    UrlConnection::CreationSettings Trusting() const {
        UrlConnection::CreationSettings settings;
        settings.caFile = *caFile_;
        return settings;
    }

    // Uses EXPECT because the fatal ASSERT macros can't be used in a function that returns a
    // value. A failed setter is reported, and the request is still returned.
    UrlRequest Request(const std::string& path, int32_t method = kqwebtools::kMethodGet) {
        UrlRequest request = tools_.CreateUrlRequest();
        EXPECT_EQ(request.SetUrl(server_->BaseUrl() + path), 0);
        EXPECT_EQ(request.SetMethod(method), 0);
        return request;
    }

    // Starts the request and waits until the connection no longer runs.
    int32_t Run(UrlConnection& connection, const UrlRequest& request) {
        // A refused start comes back as its own code without any waiting. The caller therefore
        // gets refusals and transfer errors through the same return value, and a test that must
        // tell them apart calls StartRequest itself.
        const int32_t started = connection.StartRequest(request);
        if (started != 0) {
            return started;
        }
        // If the 20 s run out, the failure is recorded but the method goes on, so the code
        // returned is then that of a connection still running.
        EXPECT_TRUE(WaitFor([&] { return !connection.IsRunning(); }, 20000));
        return connection.GetLastError();
    }

    // Drops the code of GetDataAsString. A test that must tell an empty body from missing data
    // calls GetData, as TransferErrorsMapToLibraryCodes does.
    static std::string Body(const UrlConnection& connection) {
        std::string body;
        connection.GetUrlResponse().GetDataAsString(body);
        return body;
    }

    // Static, so that both live from SetUpTestSuite to TearDownTestSuite, across all fixture
    // objects. It also lets lambdas use server_ without capturing anything.
    static FakeHttpsServer* server_;
    static std::string* caFile_;
    // One instance per test. It is destroyed with the fixture object, after the connections and
    // requests that are local to the test body.
    KqWebTools tools_;
};

FakeHttpsServer* HttpsConnection::server_ = nullptr;
std::string* HttpsConnection::caFile_ = nullptr;

TEST_F(HttpsConnection, GetReadsStatusHeadersAndBody) {
    UrlConnection connection = tools_.CreateUrlConnection(Trusting());
    UrlRequest request = Request("/hello");
    EXPECT_EQ(Run(connection, request), 0);
    EXPECT_EQ(connection.GetState(), kqwebtools::kConnectionReady);
    kqwebtools::UrlResponse response = connection.GetUrlResponse();
    EXPECT_EQ(response.GetResponseCode(), 200);
    EXPECT_FALSE(response.IsHttpError());
    EXPECT_EQ(Body(connection), "hello world");
    // The two lookups use different spellings, and both must find the header: names are compared
    // without regard to case. An absent header gives a null pointer, not an empty string.
    ASSERT_NE(response.GetHeaderField("content-type"), nullptr);
    EXPECT_STREQ(response.GetHeaderField("CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(response.GetHeaderField("X-None"), nullptr);
    // GetData hands out a pointer and a byte count. The 11 is the length of "hello world" without
    // a terminating zero.
    const void* data = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(response.GetData(&data, &size), 0);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(request.GetState(), kqwebtools::kRequestReady);
}

// Reuses one request and one connection on purpose. If a start added its User-Agent to a header
// list kept from the start before, the second recorded request would carry two of them.
TEST_F(HttpsConnection, EachStartSendsOneUserAgent) {
    UrlConnection connection = tools_.CreateUrlConnection(Trusting());
    UrlRequest request = Request("/hello");
    ASSERT_EQ(Run(connection, request), 0);
    ASSERT_EQ(Run(connection, request), 0);  // the same request again
    const std::vector<fake_services::RecordedRequest> seen = server_->Requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const fake_services::RecordedRequest& recorded : seen) {
        // Counts the occurrences over the whole header list, since looking the header up by name
        // would not reveal a duplicate.
        int agents = 0;
        for (const auto& [name, value] : recorded.headers) {
            agents += name == "User-Agent" ? 1 : 0;
        }
        EXPECT_EQ(agents, 1);
        EXPECT_EQ(recorded.Header("User-Agent"), tools_.GetUserAgent());
    }
}

TEST_F(HttpsConnection, EachMethodPlacesItsData) {
    // inQuery tells where the request's data must arrive. For GET, "a=1&b=2" is recorded as the
    // query and the body is empty; for PUT the query is empty and the body holds the data.
    const struct {
        int32_t method;
        const char* name;
        bool inQuery;
    } cases[] = {
        {kqwebtools::kMethodGet, "GET", true},   {kqwebtools::kMethodPost, "POST", false},
        {kqwebtools::kMethodHead, "HEAD", true}, {kqwebtools::kMethodDelete, "DELETE", true},
        {kqwebtools::kMethodPut, "PUT", false},
    };
    // One connection for all, so that each method also undoes the last one.
    UrlConnection connection = tools_.CreateUrlConnection(Trusting());
    for (const auto& c : cases) {
        // Leaves exactly one recorded request for each round, so seen[0] is the request of the
        // current method.
        server_->ClearRequests();
        UrlRequest request = Request("/echo", c.method);
        ASSERT_EQ(request.SetData("a=1&b=2"), 0);
        ASSERT_EQ(request.AddHeader("X-Test", c.name), 0);
        ASSERT_EQ(Run(connection, request), 0) << c.name;
        const std::vector<fake_services::RecordedRequest> seen = server_->Requests();
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].method, c.name);
        EXPECT_EQ(seen[0].path, "/echo");
        EXPECT_EQ(seen[0].query, c.inQuery ? "a=1&b=2" : "") << c.name;
        EXPECT_EQ(seen[0].body, c.inQuery ? "" : "a=1&b=2") << c.name;
        EXPECT_EQ(seen[0].Header("X-Test"), c.name);
    }
}

// AddData joins each key and value with "=" and the pairs with "&", and changes nothing in them:
// the space in "v w" reaches the server as a space. Callers must escape values themselves where
// the receiver needs it.
TEST_F(HttpsConnection, AddDataEscapesNothing) {
    UrlConnection connection = tools_.CreateUrlConnection(Trusting());
    UrlRequest request = Request("/echo", kqwebtools::kMethodPost);
    ASSERT_EQ(request.AddData("k", "v w"), 0);
    ASSERT_EQ(request.AddData("m", "x"), 0);
    // A null key is refused and leaves the data as it was: the body checked below holds just the
    // two accepted pairs.
    EXPECT_EQ(request.AddData(nullptr, "x"), -100002);
    ASSERT_EQ(Run(connection, request), 0);
    ASSERT_EQ(server_->Requests().size(), 1u);
    EXPECT_EQ(server_->Requests()[0].body, "k=v w&m=x");
}

// Calls StartRequest itself instead of Run, so that the code of the start and the last error of
// the finished transfer are checked apart from each other.
TEST_F(HttpsConnection, HttpErrorIsNotAConnectionError) {
    UrlConnection connection = tools_.CreateUrlConnection(Trusting());
    UrlRequest request = Request("/missing");
    EXPECT_EQ(connection.StartRequest(request), 0);
    ASSERT_TRUE(WaitFor([&] { return !connection.IsRunning(); }));
    EXPECT_EQ(connection.GetState(), kqwebtools::kConnectionReady);
    EXPECT_EQ(connection.GetLastError(), 0);
    EXPECT_EQ(connection.GetUrlResponse().GetResponseCode(), 404);
    EXPECT_TRUE(connection.GetUrlResponse().IsHttpError());
    EXPECT_EQ(Body(connection), "not here");
    // The connection ends ready while the request ends failed. Code that looks only at the
    // connection's state or last error does not notice a 404.
    EXPECT_EQ(request.GetState(), kqwebtools::kRequestFailed);
}

TEST_F(HttpsConnection, RedirectChainKeepsOnlyTheFinalHeaders) {
    UrlConnection connection = tools_.CreateUrlConnection(Trusting());
    ASSERT_EQ(Run(connection, Request("/r1")), 0);
    kqwebtools::UrlResponse response = connection.GetUrlResponse();
    EXPECT_EQ(response.GetResponseCode(), 200);
    EXPECT_EQ(Body(connection), "final");
    EXPECT_STREQ(response.GetHeaderField("X-Final"), "3");
    // The hops before the last one did send these headers, so they must have been discarded when
    // the next answer began.
    EXPECT_EQ(response.GetHeaderField("X-First"), nullptr);
    EXPECT_EQ(response.GetHeaderField("X-Second"), nullptr);
    EXPECT_EQ(response.GetHeaderField("Location"), nullptr);

    // With redirects off, the 302 itself is the final answer: the transfer succeeds and its
    // Location header stays readable, where the followed chain above dropped it.
    UrlConnection::CreationSettings noFollow = Trusting();
    noFollow.followRedirects = false;
    UrlConnection stays = tools_.CreateUrlConnection(noFollow);
    ASSERT_EQ(Run(stays, Request("/r1")), 0);
    EXPECT_EQ(stays.GetUrlResponse().GetResponseCode(), 302);
    EXPECT_STREQ(stays.GetUrlResponse().GetHeaderField("Location"), "/r2");
}

TEST_F(HttpsConnection, GzipArrivesDecoded) {
    UrlConnection connection = tools_.CreateUrlConnection(Trusting());
    ASSERT_EQ(Run(connection, Request("/big")), 0);
    // The header still says gzip although the body is already decoded. A caller must not take it
    // as a reason to decode the data again.
    EXPECT_STREQ(connection.GetUrlResponse().GetHeaderField("Content-Encoding"), "gzip");
    EXPECT_EQ(Body(connection), std::string(20000, 'z') + "end");
    ASSERT_EQ(server_->Requests().size(), 1u);
    // The client has to offer gzip itself; the test looks for it within the header's value, so
    // other encodings may be offered beside it.
    EXPECT_NE(server_->Requests()[0].Header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpsConnection, TransferErrorsMapToLibraryCodes) {
    // The first three cases share a code: two start with a scheme that is refused, and the third
    // meets one through a redirect. The others are a URL with an unclosed bracket, a port where no
    // server is expected, and a body that breaks off.
    const struct {
        std::string url;
        int32_t expected;
    } cases[] = {
        {"file:///etc/passwd", -100101},
        {"ftp://127.0.0.1/", -100101},
        {server_->BaseUrl() + "/to-file", -100101},
        {"https://[::1", -100102},
        {"https://127.0.0.1:1/", -100105},
        {server_->BaseUrl() + "/cut", -100000},
    };
    // A new connection and a new request for each case, so no state or response of the case before
    // can satisfy the checks.
    for (const auto& c : cases) {
        UrlConnection connection = tools_.CreateUrlConnection(Trusting());
        UrlRequest request = tools_.CreateUrlRequest();
        // SetUrl accepts all of these, even the malformed one. The error shows only when the
        // request is run.
        ASSERT_EQ(request.SetUrl(c.url), 0);
        EXPECT_EQ(Run(connection, request), c.expected) << c.url;
        EXPECT_EQ(connection.GetState(), kqwebtools::kConnectionFailed) << c.url;
        EXPECT_EQ(request.GetState(), kqwebtools::kRequestFailed) << c.url;
        // A failed transfer leaves no response data.
        const void* data = &c;
        // Both outputs start with values that are neither null nor zero. The checks below thus
        // prove that GetData resets them when it fails, not just that it leaves them alone.
        uint64_t size = 1;
        EXPECT_EQ(connection.GetUrlResponse().GetData(&data, &size), -100003);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(connection.GetUrlResponse().GetResponseCode(), 0);
    }
}

// Goes through the ways in which verification must fail (no matching CA, a wrong CA, a wrong host
// name) and ends with the default CA, which must succeed. That last step shows that the fake
// itself was reachable with the right trust.
TEST_F(HttpsConnection, PeerIsAlwaysVerified) {
    // Without the project CA the system bundle does not know the fake.
    UrlConnection untrusted = tools_.CreateUrlConnection();
    EXPECT_EQ(Run(untrusted, Request("/hello")), -100000);

    // A well-formed CA file that did not sign the fake's certificate. It separates "the wrong CA
    // was given" from "no CA was given", and both must end the same way.
    const std::string otherCa = TempPath("kqweb_other_ca");
    {
        FILE* file = std::fopen(otherCa.c_str(), "w");
        ASSERT_NE(file, nullptr);
        const std::string pem = fake_services::MakeUnrelatedCaPem();
        std::fwrite(pem.data(), 1, pem.size(), file);
        std::fclose(file);
    }
    UrlConnection::CreationSettings wrongCa;
    wrongCa.caFile = otherCa;
    UrlConnection wrong = tools_.CreateUrlConnection(wrongCa);
    EXPECT_EQ(Run(wrong, Request("/hello")), -100000);
    std::remove(otherCa.c_str());

    // The right CA, but a certificate for another host.
    FakeHttpsServer elsewhere;
    fake_services::ServerOptions options;
    // The certificate names just this host and no IP address, while the client does trust the CA
    // that issued it. The name check is the only thing left that can fail.
    options.dnsNames = {"elsewhere.example"};
    options.ipAddresses = {};
    ASSERT_TRUE(elsewhere.Start(options));
    elsewhere.AddRoute(MakeRoute("GET", "/hello", 200, "hi"));
    const std::string elsewhereCa = TempPath("kqweb_elsewhere_ca");
    ASSERT_TRUE(elsewhere.WriteCaFile(elsewhereCa));
    UrlConnection::CreationSettings trusting;
    trusting.caFile = elsewhereCa;
    UrlConnection misnamed = tools_.CreateUrlConnection(trusting);
    UrlRequest request = tools_.CreateUrlRequest();
    ASSERT_EQ(request.SetUrl(elsewhere.BaseUrl() + "/hello"), 0);
    EXPECT_EQ(Run(misnamed, request), -100000);
    // Nothing was recorded, so the client gave up during the handshake, before it sent any part of
    // the HTTP request.
    EXPECT_TRUE(elsewhere.Requests().empty());
    std::remove(elsewhereCa.c_str());

    // The process-wide default CA stands in for an empty setting.
    kqwebtools::SetDefaultCaFile(caFile_->c_str());
    UrlConnection byDefault = tools_.CreateUrlConnection();
    EXPECT_EQ(Run(byDefault, Request("/hello")), 0);
    // The default applies to the whole process and would outlive this test. It is replaced here,
    // before the end of the suite removes the file it names.
    kqwebtools::SetDefaultCaFile("");
}

TEST_F(HttpsConnection, BrokenAnswersFailTheTransfer) {
    fake_services::RawTlsServer raw;
    ASSERT_TRUE(raw.Start());
    const std::string ca = TempPath("kqweb_raw_ca");
    ASSERT_TRUE(raw.WriteCaFile(ca));
    // The garbage case passes its length, 18, because its first byte is zero: built from the
    // literal alone, the string would end there and be empty. The two cases with 50000 short lines
    // send 400000 bytes of them, so the bound has to cover the sum of the lines and not just the
    // length of one.
    const struct {
        const char* name;
        std::string bytes;
        int32_t expected;
    } cases[] = {
        {"closed inside the headers", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Ty",
         -100000},
        {"nothing at all", "", -100000},
        {"garbage for a status line", std::string("\x00\x01garbage\xff\r\n\r\nbody", 18), -100101},
        {"header past libcurl's limit",
         "HTTP/1.1 200 OK\r\nX-Huge: " + std::string(300000, 'h') + "\r\n\r\n", -100000},
        {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort",
         -100000},
        // libcurl bounds the header block but not the trailers after a
        // chunked body: the transfer's own bound stops both.
        {"trailers past the header limit",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n" +
             Repeated("X-T: 1\r\n", 50000) + "\r\n",
         -100000},
        {"many short header lines past the limit",
         "HTTP/1.1 200 OK\r\n" + Repeated("X-A: b\r\n", 50000) + "Content-Length: 2\r\n\r\nok",
         -100000},
    };
    UrlConnection::CreationSettings settings;
    settings.caFile = ca;
    for (const auto& c : cases) {
        // Must be set before the request starts, since the server gives the same bytes to whoever
        // connects next.
        raw.SetAnswer(c.bytes);
        UrlConnection connection = tools_.CreateUrlConnection(settings);
        UrlRequest request = tools_.CreateUrlRequest();
        ASSERT_EQ(request.SetUrl(raw.BaseUrl() + "/x"), 0);
        EXPECT_EQ(Run(connection, request), c.expected) << c.name;
        // Several of these answers begin with a valid "200 OK". The code is still 0, because a
        // failed transfer keeps nothing of the answer it had begun to read.
        EXPECT_EQ(connection.GetUrlResponse().GetResponseCode(), 0) << c.name;
        EXPECT_EQ(request.GetState(), kqwebtools::kRequestFailed) << c.name;
    }
    // A lower bound and not an exact count. It shows that the failures above came from exchanges
    // that reached the server, not from connections that never came about.
    EXPECT_GE(raw.RequestCount(), 5);
    // A well-formed raw answer still reads.
    raw.SetAnswer("HTTP/1.1 201 Created\r\nContent-Length: 2\r\nX-Raw: yes\r\n\r\nok");
    // Uses the same server and CA as the failing cases, which shows that their failures came from
    // the bytes sent and not from the setup.
    UrlConnection connection = tools_.CreateUrlConnection(settings);
    UrlRequest request = tools_.CreateUrlRequest();
    ASSERT_EQ(request.SetUrl(raw.BaseUrl() + "/x"), 0);
    EXPECT_EQ(Run(connection, request), 0);
    EXPECT_EQ(connection.GetUrlResponse().GetResponseCode(), 201);
    EXPECT_EQ(Body(connection), "ok");
    EXPECT_STREQ(connection.GetUrlResponse().GetHeaderField("x-raw"), "yes");
    // So do trailers within the bound.
    raw.SetAnswer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n" +
                  Repeated("X-T: 1\r\n", 1000) + "\r\n");
    // 1000 trailers of 8 bytes make 8000 bytes, against the 400000 that failed above. The body
    // stays "ok": trailers count toward the bound but do not become part of the data.
    UrlConnection trailed = tools_.CreateUrlConnection(settings);
    UrlRequest again = tools_.CreateUrlRequest();
    ASSERT_EQ(again.SetUrl(raw.BaseUrl() + "/x"), 0);
    EXPECT_EQ(Run(trailed, again), 0);
    EXPECT_EQ(Body(trailed), "ok");
    std::remove(ca.c_str());
}

// The same hostile answers through a connection and through the direct
// exchange the social clients use: both are set up by the one place, so
// each ends as the same failure, and the direct one says which request
// failed without its token.
TEST_F(HttpsConnection, HostileServersFailConnectionsAndDirectTransfersAlike) {
    fake_services::RawTlsServer raw;
    ASSERT_TRUE(raw.Start());
    const std::string ca = TempPath("kqweb_hostile_ca");
    ASSERT_TRUE(raw.WriteCaFile(ca));
    UrlConnection::CreationSettings settings;
    settings.caFile = ca;
    for (const fake_services::HostileAnswer& hostile : fake_services::HostileAnswers()) {
        SCOPED_TRACE(hostile.name);
        raw.SetAnswer(hostile.answer);
        // Set anew for each case because the server is shared by all of them and would otherwise
        // keep the endless part of the case before.
        raw.SetEndless(hostile.endless, hostile.intervalMs);
        // Only the dripping body ends at the transfer's time limit; the
        // others end at their size bounds, which a loaded machine must not
        // outrun with the clock, so their limit is far away.
        const bool drips = std::string(hostile.name) == "a dripping body";
        // Connections take this limit in seconds, direct requests take theirs in milliseconds: 1
        // here matches 1000 below, and 120 matches 120000.
        settings.totalTimeoutS = drips ? 1 : 120;
        UrlConnection connection = tools_.CreateUrlConnection(settings);
        UrlRequest request = tools_.CreateUrlRequest();
        ASSERT_EQ(request.SetUrl(raw.BaseUrl() + "/x"), 0);
        EXPECT_EQ(Run(connection, request), drips ? -100008 : -100000);

        CapturingSink sink;
        kqwebtools::DirectRequest direct;
        direct.url = raw.BaseUrl() + "/x?access_token=DIRECTSECRET";
        direct.caFile = ca;
        direct.totalTimeoutMs = drips ? 1000 : 120000;
        kqwebtools::DirectResponse response;
        EXPECT_EQ(kqwebtools::PerformDirect(direct, response), drips ? -100008 : -100000);
        // The code returned by PerformDirect is also stored in the response. transportCode is a
        // separate value with its own numbering, so the two must not be compared.
        EXPECT_EQ(response.error, drips ? -100008 : -100000);
        EXPECT_EQ(response.transportCode, drips ? 28 : 23);
        // A failed exchange reports neither a partial body nor a status, just as a failed
        // connection keeps no response data.
        EXPECT_TRUE(response.body.empty());
        EXPECT_EQ(response.status, 0);
        // Exactly one message per failed transfer. It keeps the path and the parameter's name so
        // that the request can be recognized, and shows *** in place of the token.
        const std::vector<std::string> said = sink.Matching("The transfer of ");
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("/x?access_token=***"), std::string::npos) << said[0];
        EXPECT_EQ(said[0].find("DIRECTSECRET"), std::string::npos) << said[0];
    }
    // A sound answer reads through both, with its status and body.
    raw.SetAnswer("HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok");
    // Replaces the endless part that the last hostile case left on the server; the sound answer
    // has to end by its own length.
    raw.SetEndless("", 0);
    kqwebtools::DirectRequest direct;
    direct.url = raw.BaseUrl() + "/x";
    direct.method = "POST";
    direct.body = "a=1";
    direct.caFile = ca;
    kqwebtools::DirectResponse response;
    EXPECT_EQ(kqwebtools::PerformDirect(direct, response), 0);
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "ok");
    std::remove(ca.c_str());
}

TEST_F(HttpsConnection, PlainHttpVariant) {
    FakeHttpsServer plain;
    fake_services::ServerOptions options;
    options.tls = false;
    ASSERT_TRUE(plain.Start(options));
    plain.AddRoute(MakeRoute("GET", "/plain", 200, "over plain HTTP"));
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // that leaves the port open.
    EXPECT_EQ(plain.BaseUrl().rfind("http://127.0.0.1:", 0), 0u);
    UrlConnection connection = tools_.CreateUrlConnection();
    UrlRequest request = tools_.CreateUrlRequest();
    ASSERT_EQ(request.SetUrl(plain.BaseUrl() + "/plain?x=1"), 0);
    EXPECT_EQ(Run(connection, request), 0);
    EXPECT_EQ(Body(connection), "over plain HTTP");
    ASSERT_EQ(plain.Requests().size(), 1u);
    // The fake records the query without its question mark, while target keeps path and query just
    // as they were sent.
    EXPECT_EQ(plain.Requests()[0].query, "x=1");
    EXPECT_EQ(plain.Requests()[0].target, "/plain?x=1");
}

// A hostile or broken server: a redirect loop, an https request redirected to
// plain http with its token in the body, and answers larger than the
// connection keeps, plain or as a small gzip that expands a thousandfold.
// Each ends as a clear failure of that request.
TEST_F(HttpsConnection, HostileAnswersEndAsFailures) {
    // A second server without TLS, the place where a downgraded request would arrive. Its record
    // of requests is the evidence that nothing was sent there.
    FakeHttpsServer plain;
    fake_services::ServerOptions options;
    options.tls = false;
    ASSERT_TRUE(plain.Start(options));
    plain.AddRoute(MakeRoute("", "/plain", 200, "over plain HTTP"));
    Route plainHop = MakeRoute("GET", "/plain-hop", 302, "");
    plainHop.redirectTo = "/plain";
    plain.AddRoute(plainHop);
    Route loop = MakeRoute("GET", "/loop", 302, "");
    loop.redirectTo = "/loop";
    server_->AddRoute(loop);
    // A 307 keeps the method and the body, so following it would send the POST data over the
    // unencrypted connection.
    Route toPlain = MakeRoute("POST", "/to-plain", 307, "");
    toPlain.redirectTo = plain.BaseUrl() + "/plain";
    server_->AddRoute(toPlain);
    server_->AddRoute(MakeRoute("GET", "/large", 200, std::string(3u << 20, 'L')));
    Route bomb = MakeRoute("GET", "/bomb", 200, std::string(16u << 20, '\0'));
    bomb.gzip = true;
    bomb.contentType = "application/octet-stream";
    server_->AddRoute(bomb);
    // Twice the default limit, decoded in libcurl's 16 KiB pieces.
    Route bigBomb = MakeRoute("GET", "/bomb64", 200, std::string(64u << 20, '\0'));
    bigBomb.gzip = true;
    bigBomb.contentType = "application/octet-stream";
    server_->AddRoute(bigBomb);

    UrlConnection looping = tools_.CreateUrlConnection(Trusting());
    EXPECT_EQ(Run(looping, Request("/loop")), -100103);
    // The first request and 30 followed redirects; the next redirect ends the transfer. The count
    // is exact because SetUp cleared the record.
    EXPECT_EQ(server_->Requests().size(), 31u);

    UrlRequest post = Request("/to-plain", kqwebtools::kMethodPost);
    ASSERT_EQ(post.SetData("access_token=PLAINSECRET&item=1"), 0);
    UrlConnection downgraded = tools_.CreateUrlConnection(Trusting());
    EXPECT_EQ(Run(downgraded, post), -100101);
    // Has to be checked before the /plain-hop request below, which does reach this server.
    EXPECT_TRUE(plain.Requests().empty());
    // A request that starts on plain http may still be redirected there.
    UrlConnection plainConnection = tools_.CreateUrlConnection();
    UrlRequest hop = tools_.CreateUrlRequest();
    ASSERT_EQ(hop.SetUrl(plain.BaseUrl() + "/plain-hop"), 0);
    EXPECT_EQ(Run(plainConnection, hop), 0);
    EXPECT_EQ(Body(plainConnection), "over plain HTTP");

    // /large is exactly 3 MiB: it fails with a limit of 1 MiB and passes with one of 3 MiB, so a
    // body as large as the limit is still accepted. /bomb is small when it is sent and 16 MiB once
    // decoded, so its failure shows that the limit counts decoded bytes.
    const struct {
        const char* path;
        uint64_t limit;
        int32_t expected;
    } sizes[] = {
        {"/large", 1u << 20, -100000},
        {"/large", 3u << 20, 0},
        {"/bomb", 1u << 20, -100000},
        {"/bomb64", UrlConnection::kDefaultMaxBodyBytes, -100000},
    };
    for (const auto& c : sizes) {
        UrlConnection::CreationSettings settings = Trusting();
        settings.maxBodyBytes = c.limit;
        UrlConnection connection = tools_.CreateUrlConnection(settings);
        EXPECT_EQ(Run(connection, Request(c.path)), c.expected) << c.path << " " << c.limit;
        if (c.expected == 0) {
            EXPECT_EQ(Body(connection).size(), 3u << 20);
        }
    }
}

// A 307 or 308 keeps the method and the body. Led to another host, the
// request fails before that host sees anything; on the host it goes on with
// its body; a 302 still turns it into a GET without one.
TEST_F(HttpsConnection, BodyKeepingRedirectsStayOnTheirHost) {
    FakeHttpsServer other;
    ASSERT_TRUE(other.Start());
    Route otherEcho = MakeRoute("", "/echo", 200, "");
    otherEcho.echo = true;
    other.AddRoute(otherEcho);
    // Holds both CAs, so the client trusts both hosts. A redirect to the other one can then not
    // fail merely because its certificate is unknown.
    const std::string both = TempPath("kqweb_both");
    {
        FILE* file = std::fopen(both.c_str(), "w");
        ASSERT_NE(file, nullptr);
        const std::string pems = server_->CaPem() + other.CaPem();
        std::fwrite(pems.data(), 1, pems.size(), file);
        std::fclose(file);
    }
    // otherSees tells whether the other host receives a request at all, bodyArrives whether the
    // final answer echoes the POST data. With /away-302 the other host is reached but gets no body
    // (true, false); with /stay-307 the first host's own /echo gets the body (false, true).
    const struct {
        const char* path;
        int status;
        std::string to;
        int32_t expected;
        bool otherSees;
        bool bodyArrives;
    } cases[] = {
        {"/away-307", 307, other.BaseUrl() + "/echo", -100000, false, false},
        {"/away-308", 308, other.BaseUrl() + "/echo", -100000, false, false},
        {"/stay-307", 307, "/echo", 0, false, true},
        {"/away-302", 302, other.BaseUrl() + "/echo", 0, true, false},
    };
    for (const auto& c : cases) {
        Route hop = MakeRoute("POST", c.path, c.status, "");
        hop.redirectTo = c.to;
        server_->AddRoute(hop);
        // The other server lives through all cases, so its record must be emptied for the exact
        // count below to belong to this case.
        other.ClearRequests();
        UrlConnection::CreationSettings settings = Trusting();
        settings.caFile = both;
        UrlConnection connection = tools_.CreateUrlConnection(settings);
        UrlRequest post = Request(c.path, kqwebtools::kMethodPost);
        ASSERT_EQ(post.SetData("username=bob&password=PWSECRET&access_token=BODYTOKEN"), 0);
        EXPECT_EQ(Run(connection, post), c.expected) << c.path;
        EXPECT_EQ(other.Requests().size(), c.otherSees ? 1u : 0u) << c.path;
        for (const auto& seen : other.Requests()) {
            EXPECT_EQ(seen.body.find("PWSECRET"), std::string::npos) << c.path;
        }
        // Only a transfer that succeeded has an echoed body to look at. The check compares "found"
        // with "expected", so it also fails when a body arrives that should have been dropped.
        if (c.expected == 0) {
            EXPECT_EQ(Body(connection).find("PWSECRET") != std::string::npos, c.bodyArrives)
                << c.path;
        }
    }
    std::remove(both.c_str());
}

// A server that sends a byte now and then never trips the inactivity
// limit; the overall deadline ends the transfer as timed out.
TEST_F(HttpsConnection, DeadlineEndsADrip) {
    UrlConnection::CreationSettings settings = Trusting();
    // Limits the transfer as a whole. The bytes that keep dripping in do not extend it.
    settings.totalTimeoutS = 1;
    UrlConnection connection = tools_.CreateUrlConnection(settings);
    EXPECT_EQ(Run(connection, Request("/drip")), -100008);
    EXPECT_EQ(connection.GetState(), kqwebtools::kConnectionFailed);
}

// Every refusal must give its own code and leave alone whatever it does not concern, above all a
// transfer that is already running.
TEST_F(HttpsConnection, StartRefusals) {
    UrlConnection connection = tools_.CreateUrlConnection(Trusting());
    // Handles built by their default constructors belong to no instance. An unbound connection and
    // an unbound request are told apart by their codes.
    EXPECT_EQ(UrlConnection().StartRequest(tools_.CreateUrlRequest()), -100001);
    EXPECT_EQ(connection.StartRequest(UrlRequest()), -100002);
    EXPECT_EQ(connection.CancelRequest(), -100003);  // nothing runs

    // A start that fails over the request's contents is more than a returned code: it moves both
    // the connection and the request to their failed states.
    UrlRequest noUrl = tools_.CreateUrlRequest();
    EXPECT_EQ(connection.StartRequest(noUrl), -100006);
    EXPECT_EQ(connection.GetState(), kqwebtools::kConnectionFailed);
    EXPECT_EQ(noUrl.GetState(), kqwebtools::kRequestFailed);

    // The stalled route keeps this request in use during the checks that follow; with a quick
    // route the transfer could end before them.
    UrlRequest slow = Request("/stall");
    UrlConnection busy = tools_.CreateUrlConnection(Trusting());
    ASSERT_EQ(busy.StartRequest(slow), 0);
    EXPECT_EQ(busy.StartRequest(Request("/hello")), -100003);
    // A request in use can't be changed. The setters refuse instead of altering data that the
    // transfer may be reading.
    EXPECT_EQ(slow.SetUrl("https://127.0.0.1/"), -100004);
    EXPECT_EQ(slow.SetData("x"), -100004);
    EXPECT_EQ(slow.AddHeader("X", "y"), -100004);
    // The same request on a second connection: it is no longer ready.
    UrlConnection second = tools_.CreateUrlConnection(Trusting());
    EXPECT_EQ(second.StartRequest(slow), -100006);
    EXPECT_EQ(second.GetState(), kqwebtools::kConnectionFailed);
    // The refused second start failed its own connection but must not touch the request, which
    // still belongs to the transfer on the first connection.
    EXPECT_EQ(slow.GetState(), kqwebtools::kRequestSent);
    // Ends the stalled transfer now, so that the test does not have to wait for the late answer.
    EXPECT_EQ(busy.CancelRequest(), 0);
    ASSERT_TRUE(WaitFor([&] { return !busy.IsRunning(); }));
}

TEST_F(HttpsConnection, CancelWhileQueuedAndWhileRunning) {
    // An instance without update thread: nothing leaves the queue.
    KqWebTools manual;
    KqWebTools::CreationSettings settings;
    settings.ownUpdateThread = false;
    ASSERT_EQ(manual.Initialize(settings), 0);
    UrlConnection queued = manual.CreateUrlConnection(Trusting());
    UrlRequest request = manual.CreateUrlRequest();
    ASSERT_EQ(request.SetUrl(server_->BaseUrl() + "/hello"), 0);
    ASSERT_EQ(queued.StartRequest(request), 0);
    EXPECT_EQ(queued.GetState(), kqwebtools::kConnectionRunning);
    // No worker has the request yet, so the cancel takes effect within the call and the states are
    // checked without waiting. A running transfer, as below, ends only some time after
    // CancelRequest returns.
    EXPECT_EQ(queued.CancelRequest(), 0);
    EXPECT_EQ(queued.GetState(), kqwebtools::kConnectionFailed);
    EXPECT_EQ(queued.GetLastError(), -100012);
    EXPECT_EQ(request.GetState(), kqwebtools::kRequestFailed);

    UrlConnection running = tools_.CreateUrlConnection(Trusting());
    ASSERT_EQ(running.StartRequest(Request("/stall")), 0);
    // Once the server has recorded the request, the transfer is certainly under way. Without this
    // wait the cancel could meet it while still queued, which is the case tested above.
    ASSERT_TRUE(WaitFor([] { return !server_->Requests().empty(); }));
    const int64_t start = kqwebtools::NowMs();
    EXPECT_EQ(running.CancelRequest(), 0);
    ASSERT_TRUE(WaitFor([&] { return !running.IsRunning(); }));
    EXPECT_EQ(running.GetLastError(), -100012);
    // Less than the 4000 ms of the stall, so the cancel itself ended the transfer and not the
    // server's answer.
    EXPECT_LT(kqwebtools::NowMs() - start, 3000);
}

// The clock is the process's: the fixture's own update thread reads it too.
std::atomic<int64_t> g_clockMs{0};

TEST_F(HttpsConnection, QueueWaitWithoutAStartedWorkerFails) {
    // The filter returns false for names that begin with "Worker Thread[", so those threads don't
    // start; threads with other names are let through.
    kqwebtools::testing::SetThreadStartFilter(
        [](const char* name) { return std::string(name).rfind("Worker Thread[", 0) != 0; });
    KqWebTools manual;
    KqWebTools::CreationSettings settings;
    settings.ownUpdateThread = false;
    ASSERT_EQ(manual.Initialize(settings), 0);
    UrlConnection connection = manual.CreateUrlConnection(Trusting());
    UrlRequest request = manual.CreateUrlRequest();
    ASSERT_EQ(request.SetUrl(server_->BaseUrl() + "/hello"), 0);
    // Set before the hook goes in, so that no thread reads the value of an earlier moment, and
    // before the start, so that the request is queued at a known time.
    g_clockMs = 10000;
    kqwebtools::testing::SetClockForTesting([] { return g_clockMs.load(); });
    ASSERT_EQ(connection.StartRequest(request), 0);
    // The passes run at 10000, 10600 and 11200 on the test clock. The request still counts as
    // running after a wait of 600 ms, and the pass at 1200 ms fails it.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(connection.GetState(), kqwebtools::kConnectionRunning) << pass;
        manual.Update();
        g_clockMs += 600;
    }
    // Both hooks act on the whole process, the fixture's own update thread included, so they are
    // taken out as soon as the passes are done.
    kqwebtools::testing::SetClockForTesting(nullptr);
    kqwebtools::testing::SetThreadStartFilter(nullptr);
    EXPECT_EQ(connection.GetState(), kqwebtools::kConnectionFailed);
    EXPECT_EQ(connection.GetLastError(), -100013);
    EXPECT_EQ(request.GetState(), kqwebtools::kRequestFailed);
}

// Holds every new worker thread in its created state until let go.
struct WorkerGate {
    // Has the form of a plain function because it is installed as a hook. Threads with other names
    // return at once and are never held.
    static void Hold(const char* name) {
        if (std::string(name).rfind("Worker Thread[", 0) != 0) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        ++held;
        changed.notify_all();
        // The wait releases the mutex, so Held() and Open() can take it in the meantime. The
        // predicate covers spurious wakeups and lets a worker through at once when the gate is
        // already open.
        changed.wait(lock, [] { return !closed; });
    }
    // Also sets the count back to zero, so that a test running several cases sees only the workers
    // of the current one. Call it before the gate is installed, or a worker could slip through.
    static void Close() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        held = 0;
    }
    // Releases every held worker. The count is left as it is, so Held() tells how many have
    // arrived since Close() and not how many are waiting now.
    static void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = false;
        changed.notify_all();
    }
    static int Held() {
        std::lock_guard<std::mutex> lock(mutex);
        return held;
    }
    // Guards closed and held, which the worker threads and the test's thread both use.
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool closed = true;
    static inline int held = 0;
};

// A worker slow to start beside the pass, after the instance slept five
// seconds with nothing to run: the pass that first meets the queued task
// counts none of that sleep as a wait for a worker. A worker that starts
// within the limit runs the transfer; one held past it fails the request.
TEST_F(HttpsConnection, AWorkerSlowToStartAfterAQuietSpell) {
    struct Case {
        const char* name;
        std::vector<int64_t> passesHeldMs;  // the clock's steps, each followed by a pass
        int32_t error;
    };
    // The steps add up to 400 ms in the first case and 1200 ms in the second. The second is still
    // running after its first 600 ms and fails at the pass after that.
    const Case cases[] = {
        {"started within the limit", {100, 300}, 0},
        {"held past the limit", {600, 600}, -100013},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerGate::Close();
        g_clockMs = 10000;
        kqwebtools::testing::SetClockForTesting([] { return g_clockMs.load(); });
        KqWebTools manual;
        KqWebTools::CreationSettings settings;
        settings.ownUpdateThread = false;
        ASSERT_EQ(manual.Initialize(settings), 0);
        // Taken from the instance's internals so that the test can see when the released worker is
        // ready for a task. The pointer is used only while manual exists.
        kqwebtools::TaskGroup* group = manual.GetImpl()->groups[KqWebTools::kDefaultGroupName];
        UrlConnection connection = manual.CreateUrlConnection(Trusting());
        UrlRequest request = manual.CreateUrlRequest();
        ASSERT_EQ(request.SetUrl(server_->BaseUrl() + "/hello"), 0);
        // This pass runs at 10000 and the next at 15000. If the gap counted as waiting, the
        // request would fail at once in both cases.
        manual.Update();
        g_clockMs += 5000;
        kqwebtools::testing::SetThreadStartGate(&WorkerGate::Hold);
        ASSERT_EQ(connection.StartRequest(request), 0);
        // This pass makes the worker, which the gate holds before it runs.
        manual.Update();
        // The steps below must measure a worker that exists but is held, so the clock may move
        // only after one has arrived at the gate.
        EXPECT_TRUE(WaitFor([] { return WorkerGate::Held() > 0; }, 20000));
        for (const int64_t step : c.passesHeldMs) {
            EXPECT_EQ(connection.GetState(), kqwebtools::kConnectionRunning) << step;
            g_clockMs += step;
            manual.Update();
        }
        // Opened in both cases: a worker still held would otherwise remain blocked when manual is
        // torn down at the end of the round.
        WorkerGate::Open();
        kqwebtools::testing::SetThreadStartGate(nullptr);
        if (c.error == 0) {
            EXPECT_EQ(connection.GetState(), kqwebtools::kConnectionRunning);
            // The instance has no update thread, so only a call to Update can hand over the queued
            // task. The test therefore waits until a worker is idle and then makes that one pass
            // itself.
            ASSERT_TRUE(WaitFor(
                [&] { return group->CountWorkers(kqwebtools::WorkerThread::kWaiting) > 0; },
                20000));
            manual.Update();
            ASSERT_TRUE(WaitFor([&] { return !connection.IsRunning(); }, 20000));
            EXPECT_EQ(Body(connection), "hello world");
        }
        kqwebtools::testing::SetClockForTesting(nullptr);
        EXPECT_EQ(connection.GetState(),
                  c.error == 0 ? kqwebtools::kConnectionReady : kqwebtools::kConnectionFailed);
        EXPECT_EQ(connection.GetLastError(), c.error);
    }
}

TEST_F(HttpsConnection, SilentServerTripsTheInactivityLimit) {
    UrlConnection::CreationSettings settings = Trusting();
    settings.inactivityTimeoutS = 1;
    UrlConnection connection = tools_.CreateUrlConnection(settings);
    const int64_t start = kqwebtools::NowMs();
    // The inactivity limit gives the same code as a cancelled request, while the overall deadline
    // and the low-speed limit give -100008. This code alone does not tell a silent server from a
    // cancel.
    EXPECT_EQ(Run(connection, Request("/stall")), -100012);
    EXPECT_LT(kqwebtools::NowMs() - start, 3500);
}

// The update thread's interval is the longest it sleeps: a queued transfer
// wakes it, so requests in a row take the fake's time and not an interval
// each, and the thread does not buy that by passing more often.
TEST_F(HttpsConnection, QueuedTransferWakesTheUpdateThread) {
    KqWebTools slow;
    KqWebTools::CreationSettings settings;
    // Long enough that one missed wakeup shows: the five requests together must finish in less
    // than this one interval.
    settings.updateIntervalMs = 2000;
    ASSERT_EQ(slow.Initialize(settings), 0);
    UrlConnection connection = slow.CreateUrlConnection(Trusting());
    UrlRequest request = slow.CreateUrlRequest();
    ASSERT_EQ(request.SetUrl(server_->BaseUrl() + "/hello"), 0);
    // Taken after Initialize, so the passes made while starting up mostly fall outside the count.
    // The bound below allows four passes for each of the five requests and two more, 22 in all.
    const uint64_t passesBefore = slow.GetImpl()->passCount.load();
    constexpr int kRequests = 5;
    const int64_t start = kqwebtools::NowMs();
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_EQ(Run(connection, request), 0);
        EXPECT_EQ(Body(connection), "hello world");
    }
    const int64_t elapsed = kqwebtools::NowMs() - start;
    // One interval each would be 10 s; a loaded machine still answers five
    // loopback requests well inside one interval.
    EXPECT_LT(elapsed, settings.updateIntervalMs) << elapsed << " ms";
    // Woken by each transfer and by the worker it needs, never spinning.
    EXPECT_LE(slow.GetImpl()->passCount.load() - passesBefore, uint64_t{4 * kRequests + 2});
    connection.Release();
    request.Release();
}

TEST_F(HttpsConnection, SlowDripTripsTheLowSpeedLimit) {
    UrlConnection::CreationSettings settings = Trusting();
    // The drip delivers about 10 bytes a second, far under this limit, and lowSpeedTimeS lets that
    // go on for one second. Since bytes do keep arriving, the inactivity limit would not end it.
    settings.lowSpeedLimit = 1000;
    settings.lowSpeedTimeS = 1;
    UrlConnection connection = tools_.CreateUrlConnection(settings);
    EXPECT_EQ(Run(connection, Request("/drip")), -100008);
}

TEST_F(HttpsConnection, SecretsAreMaskedInTheLog) {
    // Created before the request is started, so that it captures the messages of the whole
    // transfer.
    kqwebtools_test::CapturingSink sink;
    UrlConnection connection = tools_.CreateUrlConnection(Trusting());
    UrlRequest request = Request("/hello");
    // The request is a GET, so its data becomes part of the URL and would appear in the logged
    // address. Only the token's value is masked there; user=me stays readable.
    ASSERT_EQ(request.SetData("user=me&access_token=SECRET1"), 0);
    ASSERT_EQ(Run(connection, request), 0);
    const std::vector<std::string> urls = sink.Matching("Setting request url : ");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0],
              "5 Setting request url : " + server_->BaseUrl() + "/hello?user=me&access_token=***");
    // Searches all captured messages, since the secret could also turn up in one other than the
    // URL message.
    EXPECT_TRUE(sink.Matching("SECRET1").empty());
    EXPECT_EQ(sink.Matching("Adding Header Content-Type = text/plain").size(), 1u);
}

// Resets the instance while transfers are in progress. Reset must end them and return, leaving the
// instance uninitialized.
TEST_F(HttpsConnection, InstanceTornDownWhileWorkersRun) {
    std::vector<UrlConnection> connections;
    for (int i = 0; i < 8; ++i) {
        UrlConnection connection = tools_.CreateUrlConnection(Trusting());
        // Even numbers take the stalled route, so four of the eight transfers stay open and four
        // finish quickly. The request is a temporary: the caller need not keep its handle while
        // the transfer runs.
        ASSERT_EQ(connection.StartRequest(Request(i % 2 == 0 ? "/stall" : "/hello")), 0);
        connections.push_back(connection);
    }
    // Every transfer under way: the stalled ones hold their workers.
    ASSERT_TRUE(WaitFor([] { return server_->Requests().size() == 8; }));
    // The test gives up its handles first, so Reset has to deal with running transfers that
    // nothing here refers to any more.
    connections.clear();
    const int64_t start = kqwebtools::NowMs();
    EXPECT_EQ(tools_.Reset(), 0);
    EXPECT_FALSE(tools_.IsInitialized());
    // Under the 4000 ms of the stall: Reset has to break off the stalled transfers and may not
    // wait for their answers.
    EXPECT_LT(kqwebtools::NowMs() - start, 3500);
}

}  // namespace
