// One blocking HTTP exchange on the calling thread, for the clients that
// run their own worker (the social networks' clients, the picture
// downloads). It is set up by the same code as the library's connections,
// so it has their bounds: the header and trailer lines of each response and
// of the whole transfer, the body size counted after decoding, the total
// time, the web's protocols only, and redirects that keep a request's body
// on its host and an https request on https. Nothing else in the program
// sets up a libcurl transfer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqwebtools {

struct DirectRequest {
    std::string url;
    // "GET", "POST" or "DELETE".
    std::string method = "GET";
    // Whole header lines ("Name: value").
    std::vector<std::string> headers;
    // A POST's form-encoded body, sent as given; ignored when there are parts.
    std::string body;
    // A multipart POST: one part per entry, a file part when it names a file.
    struct Part {
        std::string name;
        std::string data;
        std::string fileName;
        std::string type;
    };
    std::vector<Part> parts;
    // Empty: the process-wide default (SetDefaultCaFile), else the system's.
    std::string caFile;
    bool followRedirects = false;
    int32_t maxRedirects = 5;
    // The most body bytes kept, counted after decoding; past it the transfer
    // fails as a write error.
    uint64_t maxBodyBytes = 16u << 20;
    // The longest the whole exchange may take, connecting included.
    int64_t totalTimeoutMs = 10000;
};

struct DirectResponse {
    // 0, or the library's error code (kResult*) for a failed transfer.
    int32_t error = 0;
    // libcurl's code and text for a failed transfer, as the clients have
    // always reported them to their callers.
    int32_t transportCode = 0;
    std::string transportText;
    int64_t status = 0;
    std::string body;
};

// Runs the exchange to its end; the answer's status and body, or why it
// failed, are in `response`. Returns response.error.
int32_t PerformDirect(const DirectRequest& request, DirectResponse& response);

}  // namespace kqwebtools
