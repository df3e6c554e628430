// fake_promotion: the loopback fake of the promotion servers as a program.
//
//   fake_promotion --out DIR --pages DIR [--routes FILE]... [--define NAME=VALUE]...
//                  [--tracking-key KEY] [--link-key KEY]
//
// As fake_services (DIR/port and DIR/ca.pem, "${NAME}" definitions, SIGTERM
// stops it), with the promotion handlers on the routes of their paths and
// the pages of --pages. Each request a handler reads is appended to
// DIR/promotion.log as one line.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_https.h"
#include "fake_promotion.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: fake_promotion --out DIR --pages DIR [--routes FILE]... "
                 "[--define NAME=VALUE]... [--tracking-key KEY] [--link-key KEY]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<std::string> routeFiles;
    std::vector<std::pair<std::string, std::string>> defines;
    fake_promotion::Options options = fake_promotion::DefaultOptions();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return Usage();
        }
        if (arg == "--out") {
            out = argv[++i];
        } else if (arg == "--pages") {
            options.pagesDir = argv[++i];
        } else if (arg == "--routes") {
            routeFiles.push_back(argv[++i]);
        } else if (arg == "--tracking-key") {
            options.trackingKey = argv[++i];
        } else if (arg == "--link-key") {
            options.linkKey = argv[++i];
        } else if (arg == "--define") {
            const std::string definition = argv[++i];
            const size_t equals = definition.find('=');
            if (equals == std::string::npos || equals == 0) {
                return Usage();
            }
            defines.emplace_back(definition.substr(0, equals), definition.substr(equals + 1));
        } else {
            return Usage();
        }
    }
    if (out.empty() || options.pagesDir.empty()) {
        return Usage();
    }
    fake_services::FakeHttpsServer server;
    if (!server.Start()) {
        return 1;
    }
    defines.emplace_back("SELF_HOST", "127.0.0.1:" + std::to_string(server.Port()));
    defines.emplace_back("SELF_URL", server.BaseUrl());
    std::vector<fake_services::Route> routes;
    for (const std::string& file : routeFiles) {
        std::string error;
        if (!fake_services::LoadRoutesFile(file, defines, routes, error)) {
            std::fprintf(stderr, "fake_promotion: %s\n", error.c_str());
            return 1;
        }
    }
    fake_promotion::AttachHandlers(routes, options);
    for (const fake_services::Route& route : routes) {
        server.AddRoute(route);
    }
    if (!server.WriteCaFile(out + "/ca.pem")) {
        std::fprintf(stderr, "fake_promotion: cannot write %s/ca.pem\n", out.c_str());
        return 1;
    }
    {
        const std::string partial = out + "/port.partial";
        std::ofstream port(partial, std::ios::trunc);
        port << server.Port() << "\n";
        port.close();
        if (!port || std::rename(partial.c_str(), (out + "/port").c_str()) != 0) {
            std::fprintf(stderr, "fake_promotion: cannot write %s/port\n", out.c_str());
            return 1;
        }
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::ofstream log(out + "/promotion.log", std::ios::trunc);
    size_t written = 0;
    while (gStop == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::vector<std::string> lines = fake_promotion::RecordedLines();
        for (; written < lines.size(); ++written) {
            log << lines[written] << "\n";
        }
        log.flush();
    }
    server.Stop();
    const std::vector<std::string> lines = fake_promotion::RecordedLines();
    for (; written < lines.size(); ++written) {
        log << lines[written] << "\n";
    }
    return 0;
}
