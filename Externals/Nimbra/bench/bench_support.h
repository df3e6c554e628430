// What the client's benchmarks share: the clock and the per-request figures,
// the loopback HTTPS fake started with its connections kept open, its CA
// trusted by the client and by libcurl alike, the locator's answer naming
// the fake for the services a benchmark reads, and a libcurl handle set up
// as a careful user would (the peer and its name verified, no signals).
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <kqwebtools/result.h>
#include "fake_https.h"

namespace nimbra_bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

inline double Percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

// The folder for the benchmarks' files: $TMPDIR, else /tmp.
inline std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp");
}

// Starts the fake with room for every request of a run on one connection.
inline bool StartFake(fake_services::FakeHttpsServer& server, int keepAliveMaxCount) {
    fake_services::ServerOptions options;
    options.keepAliveMaxCount = keepAliveMaxCount;
    return server.Start(options);
}

// Writes the fake's CA to `caFile` and has the client trust it.
inline void TrustFake(fake_services::FakeHttpsServer& server, const std::string& caFile) {
    server.WriteCaFile(caFile);
    kqwebtools::SetDefaultCaFile(caFile.c_str());
}

// The fake's "127.0.0.1:port".
inline std::string HostOf(const fake_services::FakeHttpsServer& server) {
    return "127.0.0.1:" + std::to_string(server.Port());
}

// The locator's configuration for `clientId`: the location service on the
// fake, and each of `services` at the fake's host.
inline void AnswerConfig(fake_services::FakeHttpsServer& server, const char* clientId,
                         std::initializer_list<const char*> services) {
    fake_services::Route config;
    config.method = "GET";
    config.path = std::string("/config/") + clientId;
    config.body = "{\"silvek\": \"" + server.BaseUrl() + "/loc\"";
    for (const char* name : services)
        config.body += std::string(", \"") + name + "\": \"" + HostOf(server) + "\"";
    config.body += "}";
    server.AddRoute(config);
}

inline size_t AppendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// An easy handle that verifies the fake through `caFile` and appends what
// it reads to `body`.
inline void SetUpEasy(CURL* easy, const std::string& url, const std::string& caFile,
                      std::string* body) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, body);
}

}  // namespace nimbra_bench
