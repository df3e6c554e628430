// fake_promotion: the loopback fake of the promotion servers as a program.
//
//   fake_promotion --out DIR --pages DIR [--routes FILE]... [--define NAME=VALUE]...
//                  [--tracking-key KEY] [--link-key KEY]
//
// As fake_services (DIR/port and DIR/ca.pem, "${NAME}" definitions, SIGTERM
// stops it), with the promotion handlers on the routes of their paths and
// the pages of --pages. Each request a handler reads is appended to
// DIR/promotion.log as one line.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_https.h"
#include "fake_program.h"
#include "fake_promotion.h"

namespace {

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
    fake_services::Definitions defines;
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
            if (!fake_services::AddDefinition(argv[++i], defines)) {
                return Usage();
            }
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
    std::vector<fake_services::Route> routes;
    if (!fake_services::LoadProgramRoutes("fake_promotion", server, routeFiles, defines, routes)) {
        return 1;
    }
    fake_promotion::AttachHandlers(routes, options);
    for (const fake_services::Route& route : routes) {
        server.AddRoute(route);
    }
    if (!fake_services::PublishAddress("fake_promotion", server, out, true)) {
        return 1;
    }
    fake_services::InstallStopSignals();
    std::ofstream log(out + "/promotion.log", std::ios::trunc);
    size_t written = 0;
    while (!fake_services::StopRequested()) {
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
