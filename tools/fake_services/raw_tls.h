// A TLS listener on 127.0.0.1 that answers every connection with scripted
// raw bytes, for the answers an HTTP server library cannot give: a
// connection closed inside the headers, garbage instead of a status line,
// nothing at all. It uses the fake's CA like the HTTPS fake does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake_https.h"

namespace fake_services {

class RawTlsServer {
public:
    RawTlsServer();
    ~RawTlsServer();
    RawTlsServer(const RawTlsServer&) = delete;
    RawTlsServer& operator=(const RawTlsServer&) = delete;

    // Binds a free port of 127.0.0.1 and starts answering.
    bool Start(const ServerOptions& options = ServerOptions());
    void Stop();

    // What every connection receives once its request has arrived, after
    // which the connection is closed without a TLS close notice.
    void SetAnswer(const std::string& bytes);
    // After the answer, `unit` again and again, one every `intervalMs` (0: as
    // fast as the client reads), until the client goes away or the server
    // stops; an empty unit (the default) sends nothing more.
    void SetEndless(const std::string& unit, int intervalMs);

    int Port() const;
    std::string BaseUrl() const;
    bool WriteCaFile(const std::string& path) const;
    // Requests read so far (each up to its blank line).
    int RequestCount() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// What a hostile server sends a client of any family: every client's
// transfer must end as a failure with its own error, and quickly.
struct HostileAnswer {
    const char* name;
    std::string answer;
    std::string endless;
    int intervalMs;
};
// Trailers without end after a 2-byte chunked body, header lines without
// end, a body dripping a byte every 100 ms, and a gzip body of 64 MiB of
// zeros in 64 KiB.
std::vector<HostileAnswer> HostileAnswers();

}  // namespace fake_services
