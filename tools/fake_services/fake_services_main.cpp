// fake_services: the loopback HTTPS fake as a program.
//
//   fake_services --out DIR [--routes FILE]... [--define NAME=VALUE]... [--plain]
//
// Starts on 127.0.0.1 with a free port, reads the routes files in order (a
// later route of the same method and path wins), fills "${NAME}" from the
// definitions and from its own address ("${SELF_HOST}" 127.0.0.1:PORT,
// "${SELF_URL}" with the scheme), writes DIR/port (the number and a line
// feed) and DIR/ca.pem, and serves until it is sent SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_https.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: fake_services --out DIR [--routes FILE]... [--define NAME=VALUE]... "
                 "[--plain]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<std::string> routeFiles;
    std::vector<std::pair<std::string, std::string>> defines;
    fake_services::ServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plain") {
            options.tls = false;
        } else if (i + 1 < argc && arg == "--out") {
            out = argv[++i];
        } else if (i + 1 < argc && arg == "--routes") {
            routeFiles.push_back(argv[++i]);
        } else if (i + 1 < argc && arg == "--define") {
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
    if (out.empty()) {
        return Usage();
    }
    fake_services::FakeHttpsServer server;
    if (!server.Start(options)) {
        return 1;
    }
    // Answers that name another service on this fake need its port.
    defines.emplace_back("SELF_HOST", "127.0.0.1:" + std::to_string(server.Port()));
    defines.emplace_back("SELF_URL", server.BaseUrl());
    std::vector<fake_services::Route> routes;
    for (const std::string& file : routeFiles) {
        std::string error;
        if (!fake_services::LoadRoutesFile(file, defines, routes, error)) {
            std::fprintf(stderr, "fake_services: %s\n", error.c_str());
            return 1;
        }
    }
    for (const fake_services::Route& route : routes) {
        server.AddRoute(route);
    }
    if (options.tls && !server.WriteCaFile(out + "/ca.pem")) {
        std::fprintf(stderr, "fake_services: cannot write %s/ca.pem\n", out.c_str());
        return 1;
    }
    // The port is written last: a reader that finds it finds the CA file too.
    {
        const std::string partial = out + "/port.partial";
        std::ofstream port(partial, std::ios::trunc);
        port << server.Port() << "\n";
        port.close();
        if (!port || std::rename(partial.c_str(), (out + "/port").c_str()) != 0) {
            std::fprintf(stderr, "fake_services: cannot write %s/port\n", out.c_str());
            return 1;
        }
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    while (g_stop == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.Stop();
    return 0;
}
