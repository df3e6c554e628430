/*
 * Turns a finished libcurl transfer into one JSON text. BuildTrace fills a request, a timing and,
 * when it is given a response, a response section of one JSON object, and leaves the splitting of
 * the effective URL to SplitTraceUrl. The numbers come from the easy handle itself, so it has to
 * run after the transfer and before the handle is used again.
 */
#include "trace.h"

#include <cstdlib>
#include <ctime>

#include "kqwebtools/json.h"

namespace kqwebtools {

namespace {

const char* MethodName(int32_t method) {
    switch (method) {
        case kMethodGet:
            return "GET";
        case kMethodPost:
            return "POST";
        case kMethodHead:
            return "HEAD";
        case kMethodDelete:
            return "DELETE";
        case kMethodPut:
            return "PUT";
        default:
            return "OTHER";
    }
}

// `info` has to be one of libcurl's double-valued times. A query that fails leaves 0.
double TimeInfo(CURL* easy, CURLINFO info) {
    double seconds = 0;
    curl_easy_getinfo(easy, info, &seconds);
    return seconds;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

void SplitTraceUrl(const std::string& url, Json::Value& request) {
    size_t schemeLength = 0;
    // "https" is tested first because such a URL also starts with "http". The lengths 8 and 7
    // include the "://".
    if (StartsWith(url, "https")) {
        request["protocol"] = "HTTPS";
        schemeLength = 8;
    } else if (StartsWith(url, "http")) {
        request["protocol"] = "HTTP";
        schemeLength = 7;
    } else {
        request["protocol"] = "UNKNOWN";
        return;
    }
    // A text such as "https" (5 characters, below 8) would make the substr below throw.
    if (url.size() < schemeLength) {
        request["authority"] = "";
        return;
    }
    const size_t slash = url.find('/', schemeLength);
    if (slash == std::string::npos) {
        request["authority"] = url.substr(schemeLength);
        return;
    }
    request["path"] = url.substr(slash);
    const std::string authorityPort = url.substr(schemeLength, slash - schemeLength);
    request["authority_port"] = authorityPort;
    const size_t colon = authorityPort.find(':');
    if (colon != std::string::npos) {
        request["port"] = static_cast<Json::UInt>(
            static_cast<uint32_t>(std::atoi(authorityPort.substr(colon + 1).c_str())));
        request["authority"] = authorityPort.substr(0, colon);
    } else {
        request["authority"] = authorityPort;
    }
}

std::string BuildTrace(CURL* easy, int32_t method, const std::string& data,
                       const std::string& instanceId, const ResponseData* response) {
    Json::Value root(Json::objectValue);
    root["timestamp"] = std::to_string(static_cast<long long>(std::time(nullptr)));
    root["kqwebtools_instance"] = instanceId;

    Json::Value& request = root["request"];
    request["method"] = MethodName(method);
    const char* effective = nullptr;
    // The text belongs to the easy handle; the JSON value takes its own copy.
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective != nullptr) {
        SplitTraceUrl(effective, request);
        request["effective_url"] = effective;
    }
    request["data"] = data;

    Json::Value& timing = root["timing"];
    timing["unit"] = "s";
    timing["namelookup"] = TimeInfo(easy, CURLINFO_NAMELOOKUP_TIME);
    timing["connect"] = TimeInfo(easy, CURLINFO_CONNECT_TIME);
    timing["app_connect"] = TimeInfo(easy, CURLINFO_APPCONNECT_TIME);
    const double preTransfer = TimeInfo(easy, CURLINFO_PRETRANSFER_TIME);
    const double startTransfer = TimeInfo(easy, CURLINFO_STARTTRANSFER_TIME);
    timing["pre_transfer"] = preTransfer;
    timing["start_transfer"] = startTransfer;
    // libcurl counts both times from the start of the transfer, so the difference is the wait for
    // the first byte: 0.30 - 0.12 gives 0.18 s.
    timing["wait_transfer"] = startTransfer - preTransfer;
    timing["total"] = TimeInfo(easy, CURLINFO_TOTAL_TIME);
    timing["redirect"] = TimeInfo(easy, CURLINFO_REDIRECT_TIME);

    if (response != nullptr) {
        Json::Value& answer = root["response"];
        if (!response->headers.empty()) {
            Json::Value& headers = answer["headers"];
            for (const auto& [name, value] : response->headers) {
                headers[name] = value;
            }
        }
        answer["code"] = static_cast<Json::UInt>(static_cast<uint32_t>(response->statusCode));
        // Without this header neither the body nor its size is recorded, only the code and the
        // headers.
        const auto type = response->headers.find("Content-type");
        if (type != response->headers.end()) {
            const bool textual =
                StartsWith(type->second, "text") || StartsWith(type->second, "application/json");
            const std::string body(reinterpret_cast<const char*>(response->body.Bytes()),
                                   static_cast<size_t>(response->body.Size()));
            // Below 400 a body that is not text is replaced by a note, but its size is kept. From
            // 400 on, a textual body goes to "error_msg", and any other body leaves no entry.
            if (response->statusCode < 400) {
                answer["data"] = textual ? body : std::string("Data omitted due to content-type");
                answer["data_size"] = static_cast<Json::UInt64>(response->body.Size());
            } else if (textual) {
                answer["error_msg"] = body;
            }
        }
    }
    return JsonText(root);
}

}  // namespace kqwebtools
