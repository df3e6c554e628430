// The loopback HTTPS fake that the online libraries' tests and demos talk to.
// It listens on 127.0.0.1 only, on a port the system picks, with a server
// certificate signed by a CA made at start (nothing is kept on disk but the
// CA file a client is given). Its answers are scripted routes, which can also
// answer wrongly: stall, cut the body, drip slowly, fail in sequence. Every
// request is recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fake_services {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SseStep {
    std::string text;  // written as it is (the script holds the "data:" lines)
    int pauseMs = 0;   // before the text is written
    // When set, the step first waits until this file exists (another fake
    // marks there that it has answered what must come first), then pauses.
    std::string afterFile = {};
    // The connection is dropped here, after the pause, without the
    // chunked body's end.
    bool abort = false;
};

struct RecordedRequest;

// One scripted answer. The route of a method and path added last wins.
struct Route {
    std::string method;  // empty: every method
    // Percent-decoded; "*" answers every path (a recording catch-all, added
    // first so that every other route wins over it); "/text*" every path
    // that begins with "/text".
    std::string path;
    int status = 200;
    HeaderList headers;
    std::string contentType = "text/plain";
    std::string body;
    // Answered in turn by successive requests; the last one repeats. Takes
    // the place of `status` (408, 500, 503 before a 200, for retries).
    std::vector<int> statusSequence;
    // A redirect: `status` (302 when it is 200) with this Location.
    std::string redirectTo;
    // A chunked body in these pieces, with a pause before each.
    std::vector<std::string> chunks;
    int chunkPauseMs = 0;
    // A server-sent event stream (content type text/event-stream, chunked).
    std::vector<SseStep> sse;
    // The answer waits this long first (cut short when the server stops).
    int stallMs = 0;
    // A route that spends something, as a coupon's redemption spends its
    // code: the first `uses` requests get the route's own answer (its
    // status, stall or cut), every later one 410 {"error": "used"} at once.
    // -1 is no limit.
    int uses = -1;
    // Declares the whole body's length but closes after this many bytes.
    int64_t cutAfter = -1;
    // Sends the body a few bytes at a time with a pause between.
    int dripBytes = 0;
    int dripIntervalMs = 0;
    // The body is the request as JSON: method, path, query, body.
    bool echo = false;
    // An entity tag sent as "ETag"; a request whose If-None-Match holds it
    // gets 304 with no body. With `etagChanges` every answer has a new tag
    // (the text, "-" and a count, quoted), so none ever matches.
    std::string etag;
    bool etagChanges = false;
    // The body goes gzip-compressed with "Content-Encoding: gzip" whatever
    // the client said it accepts.
    bool gzip = false;
    // Routes files only: a JSON object file (beside the routes file unless
    // absolute) whose members are added to the body's object, so that a
    // demo's configuration is served from its own readable source.
    std::string bodyMembersFrom;
    // Routes files only: the body is this file's bytes (beside the routes
    // file unless absolute), for answers no JSON text can hold.
    std::string bodyFile;
    // A protocol's own answer, made from the request before the rest of the
    // route applies (its stall, cut or drip still answer wrongly). Set by the
    // programs that speak that protocol, never read from JSON.
    std::function<void(const RecordedRequest&, Route&)> handler;
};

struct RecordedRequest {
    std::string method;
    std::string path;    // percent-decoded, as routes name it
    std::string target;  // the path and query as sent
    std::string query;   // raw, after "?"
    std::string body;
    HeaderList headers;
    // The client's port: requests of one port came over one connection
    // (one TLS handshake).
    int remotePort = 0;
    std::string Header(const std::string& name) const;  // case-blind, "" when absent
};

struct ServerOptions {
    bool tls = true;
    // The server certificate's names (subject alternative names).
    std::vector<std::string> dnsNames{"localhost"};
    std::vector<std::string> ipAddresses{"127.0.0.1"};
    // Requests one kept-alive connection serves before the server closes it.
    size_t keepAliveMaxCount = 5;
};

class FakeHttpsServer {
public:
    FakeHttpsServer();
    ~FakeHttpsServer();
    FakeHttpsServer(const FakeHttpsServer&) = delete;
    FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

    // Makes the CA and certificate, binds 127.0.0.1 on a free port and
    // starts serving. False (with a message on stderr) when it cannot.
    bool Start(const ServerOptions& options = ServerOptions());
    void Stop();

    int Port() const;
    // "https://127.0.0.1:PORT" (or "http://" for the plain variant).
    std::string BaseUrl() const;
    const std::string& CaPem() const;
    // Writes the CA certificate where a client can be pointed at it.
    bool WriteCaFile(const std::string& path) const;

    void AddRoute(const Route& route);
    void ClearRoutes();
    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A CA certificate (PEM) that signed nothing of this server, for the tests of
// a wrong trust anchor.
std::string MakeUnrelatedCaPem();

// Routes from JSON: {"routes": [{"method": "GET", "path": "/a", "status": 200,
// "headers": {"X": "y"}, "content_type": "...", "body": "...",
// "status_sequence": [503, 200], "redirect_to": "/b", "chunks": ["a", "b"],
// "chunk_pause_ms": 5, "sse": [{"text": "data: x\n\n", "pause_ms": 10, "after_file": "f"}],
// "stall_ms": 100, "cut_after": 10, "drip_bytes": 1, "drip_interval_ms": 10,
// "echo": true, "etag": "\"v1\"", "etag_changes": true, "gzip": true,
// "body_members_from": "file.json", "body_file": "asset.zip"}]}. Every "${NAME}" is replaced by its
// definition first.
bool ParseRoutes(const std::string& text,
                 const std::vector<std::pair<std::string, std::string>>& defines,
                 std::vector<Route>& out, std::string& error);
bool LoadRoutesFile(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& defines,
                    std::vector<Route>& out, std::string& error);

}  // namespace fake_services
