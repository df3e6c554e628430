// kqweb_get: one request through the web tools, printed as a user reads it.
//
//   kqweb_get [--ca FILE] [--method GET|POST|HEAD|DELETE|PUT] [--data TEXT]
//             [--header NAME=VALUE]... [--events N] [--trace] [--stable] URL
//
// Prints the method and URL, the status, the Content-Type, the body (or, with
// --events, the first N server-sent events of the stream) and with --trace
// the request trace. Secrets (passwords, tokens, cookies) are masked in
// everything printed. --stable names the instance "kqweb_get" and prints the
// trace's time, timings and the server's port as fixed words, so that runs
// can be compared with a golden text. Exit status 0 when the request
// completed (whatever the HTTP status), 1 when it failed, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kqwebtools/json.h"
#include "kqwebtools/kqwebtools.h"
#include "kqwebtools/mask.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kqweb_get [--ca FILE] [--method M] [--data TEXT] [--header NAME=VALUE]... "
                 "[--events N] [--trace] [--stable] URL\n");
    return 2;
}

int MethodNumber(const std::string& name) {
    const char* names[] = {"GET", "POST", "HEAD", "DELETE", "PUT"};
    for (int i = 0; i < 5; ++i) {
        if (name == names[i]) {
            return i + 1;
        }
    }
    return 0;
}

// The port of the URL, "" when it names none.
std::string PortOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return "";
    }
    const size_t slash = url.find('/', scheme + 3);
    const std::string authority =
        url.substr(scheme + 3, slash == std::string::npos ? std::string::npos : slash - scheme - 3);
    const size_t colon = authority.rfind(':');
    return colon == std::string::npos ? "" : authority.substr(colon + 1);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return text;
    }
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string StableTrace(const std::string& trace) {
    kqwebtools::JsonReader reader(trace);
    if (!reader.IsValid()) {
        return trace;
    }
    Json::Value value = reader.GetValue();
    value["timestamp"] = "TIMESTAMP";
    if (value["timing"].isObject()) {
        for (const std::string& name : value["timing"].getMemberNames()) {
            if (name != "unit") {
                value["timing"][name] = 0;
            }
        }
    }
    return kqwebtools::JsonText(value);
}

}  // namespace

int main(int argc, char** argv) {
    std::string ca;
    std::string url;
    std::string data;
    std::string methodName = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    int events = 0;
    bool trace = false;
    bool stable = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--trace") {
            trace = true;
        } else if (arg == "--stable") {
            stable = true;
        } else if (i + 1 < argc && arg == "--ca") {
            ca = argv[++i];
        } else if (i + 1 < argc && arg == "--method") {
            methodName = argv[++i];
        } else if (i + 1 < argc && arg == "--data") {
            data = argv[++i];
        } else if (i + 1 < argc && arg == "--events") {
            events = std::atoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--header") {
            const std::string header = argv[++i];
            const size_t equals = header.find('=');
            if (equals == std::string::npos || equals == 0) {
                return Usage();
            }
            headers.emplace_back(header.substr(0, equals), header.substr(equals + 1));
        } else if (!arg.empty() && arg[0] != '-' && url.empty()) {
            url = arg;
        } else {
            return Usage();
        }
    }
    const int method = MethodNumber(methodName);
    if (url.empty() || method == 0 || events < 0) {
        return Usage();
    }
    const std::string port = PortOf(url);
    const auto shown = [&](const std::string& text) {
        const std::string masked = kqwebtools::MaskSecrets(text);
        return stable && !port.empty() ? ReplaceAll(masked, ":" + port, ":PORT") : masked;
    };

    kqwebtools::KqWebTools tools;
    kqwebtools::KqWebTools::CreationSettings settings;
    settings.updateIntervalMs = 5;
    if (stable) {
        settings.instanceId = "kqweb_get";
    }
    if (tools.Initialize(settings) != 0) {
        std::fprintf(stderr, "kqweb_get: the web tools did not start\n");
        return 1;
    }
    kqwebtools::UrlConnection::CreationSettings connectionSettings;
    connectionSettings.caFile = ca;
    connectionSettings.trace = trace;
    connectionSettings.eventStream = events > 0;
    kqwebtools::UrlConnection connection = tools.CreateUrlConnection(connectionSettings);
    kqwebtools::UrlRequest request = tools.CreateUrlRequest();
    request.SetUrl(url);
    request.SetMethod(method);
    request.SetData(data);
    for (const auto& [name, value] : headers) {
        request.AddHeader(name, value);
    }
    std::printf("%s %s\n", methodName.c_str(), shown(url).c_str());
    if (const int32_t started = connection.StartRequest(request); started != 0) {
        std::printf("start failed: %d\n", started);
        return 1;
    }
    int received = 0;
    while (connection.IsRunning() || connection.HasPendingEvent()) {
        kqwebtools::ServerSentEvent event;
        while (received < events && connection.PopEvent(event) == 0) {
            ++received;
            std::printf("event %d\n", received);
            std::string text = shown(event.ToText());
            std::fputs(text.c_str(), stdout);
        }
        if (events > 0 && received >= events) {
            connection.CancelRequest();
            break;
        }
        kqwebtools::Sleep(2);
    }
    while (connection.IsRunning()) {
        kqwebtools::Sleep(2);
    }
    const int32_t error = connection.GetLastError();
    const bool cancelledOnPurpose = events > 0 && received >= events && error == -100012;
    if (error != 0 && !cancelledOnPurpose) {
        std::printf("failed: %d\n", error);
    } else if (events == 0) {
        kqwebtools::UrlResponse response = connection.GetUrlResponse();
        std::printf("status %lld\n", static_cast<long long>(response.GetResponseCode()));
        const char* type = response.GetHeaderField("Content-Type");
        std::printf("content-type %s\n", type != nullptr ? type : "(none)");
        std::string body;
        response.GetDataAsString(body);
        std::printf("body %zu bytes\n%s", body.size(), shown(body).c_str());
        if (!body.empty() && body.back() != '\n') {
            std::printf("\n");
        }
    }
    if (trace) {
        const std::string text = connection.GetTrace();
        std::printf("trace %s", shown(stable ? StableTrace(text) : text).c_str());
    }
    return error != 0 && !cancelledOnPurpose ? 1 : 0;
}
