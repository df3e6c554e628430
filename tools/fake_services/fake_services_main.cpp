// fake_services: the loopback HTTPS fake as a program.
//
//   fake_services --out DIR [--routes FILE]... [--define NAME=VALUE]... [--plain]
//                 [--ecomm PATH [--storekit-queue FILE | --charge-every-receipt]
//                  [--restorable PRODUCT,...]] [--portal] [--graph WORLD.json]
//                 [--accounts FILE] [--picture-base URL]
//   fake_services --out DIR --hostile NAME
//
// Starts on 127.0.0.1 with a free port, reads the routes files in order (a
// later route of the same method and path wins), fills "${NAME}" from the
// definitions and from its own address ("${SELF_HOST}" 127.0.0.1:PORT,
// "${SELF_URL}" with the scheme), writes DIR/port (the number and a line
// feed) and DIR/ca.pem, and serves until it is sent SIGTERM or SIGINT.
// "--ecomm PATH" answers the e-commerce server's actions on PATH with its
// stateful fake (routes files may still answer one request wrongly);
// "--storekit-queue FILE" (the sandbox's StoreKit/queue.json) tells it what
// the StoreKit stand-in charged: without it every new purchase is refused,
// unless "--charge-every-receipt" (a harness without the stand-in) takes
// every receipt as charged; "--restorable" names the products a restore may
// bring back (none by default: consumables are never restored);
// "--portal" answers the in-game browser's portal pages and news service.
// "--graph WORLD.json" answers the Facebook Graph with its stateful fake
// (see ParseGraphWorld; its pictures are routes of the files).
// "--accounts FILE" signs in with the stateful accounts fake (its users and
// the lobby's key in FILE, see MakeProgramAccounts): per-user tokens, a wrong
// password or an unknown token refused; the routes files' answers of
// "/authorize" and "/encrypt_token" are then left out, and the tokens it
// issues are written to DIR/tokens, each with its player (the first
// credential of its account; a link the routes files grant puts the
// credential on the token holder's account), for the lobby fake.
// "--picture-base URL" puts the Graph's pictures under another server: their
// URLs become URL/pictures/<id><extension>.
// "--hostile NAME" is a hostile server instead: every request gets the named
// answer of fake_services::HostileAnswers (raw_tls.h), e.g. "trailers
// without end", and DIR/port and DIR/ca.pem are written as above.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_ecomm.h"
#include "fake_graph.h"
#include "fake_https.h"
#include "fake_portal.h"
#include "fake_program.h"
#include "raw_tls.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: fake_services --out DIR [--routes FILE]... [--define NAME=VALUE]... "
                 "[--plain] [--ecomm PATH [--storekit-queue FILE | --charge-every-receipt] "
                 "[--restorable PRODUCT,...]] [--portal] "
                 "[--graph WORLD.json] [--accounts FILE] [--picture-base URL]\n"
                 "       fake_services --out DIR --hostile NAME\n");
    return 2;
}

int RunHostile(const std::string& name, const std::string& out) {
    for (const fake_services::HostileAnswer& hostile : fake_services::HostileAnswers()) {
        if (name != hostile.name) {
            continue;
        }
        fake_services::RawTlsServer server;
        if (!server.Start()) {
            return 1;
        }
        server.SetAnswer(hostile.answer);
        server.SetEndless(hostile.endless, hostile.intervalMs);
        // The port goes last and whole, as PublishAddress writes it.
        const std::string partial = out + "/port.partial";
        std::ofstream port(partial, std::ios::trunc);
        port << server.Port() << "\n";
        port.close();
        if (!server.WriteCaFile(out + "/ca.pem") || !port ||
            std::rename(partial.c_str(), (out + "/port").c_str()) != 0) {
            std::fprintf(stderr, "fake_services: cannot write %s/port and ca.pem\n", out.c_str());
            return 1;
        }
        fake_services::InstallStopSignals();
        while (!fake_services::StopRequested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        server.Stop();
        return 0;
    }
    std::fprintf(stderr, "fake_services: no hostile answer is named \"%s\"\n", name.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::string ecommPath;
    std::string storekitQueue;
    bool chargeEvery = false;
    std::set<std::string> restorable;
    bool portal = false;
    std::string graphFile;
    std::string accountsFile;
    std::string pictureBase;
    std::string hostile;
    std::vector<std::string> routeFiles;
    fake_services::Definitions defines;
    fake_services::ServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plain") {
            options.tls = false;
        } else if (arg == "--portal") {
            portal = true;
        } else if (i + 1 < argc && arg == "--out") {
            out = argv[++i];
        } else if (i + 1 < argc && arg == "--ecomm") {
            ecommPath = argv[++i];
        } else if (i + 1 < argc && arg == "--storekit-queue") {
            storekitQueue = argv[++i];
        } else if (arg == "--charge-every-receipt") {
            chargeEvery = true;
        } else if (i + 1 < argc && arg == "--restorable") {
            std::stringstream list(argv[++i]);
            for (std::string product; std::getline(list, product, ',');) {
                if (!product.empty()) {
                    restorable.insert(product);
                }
            }
        } else if (i + 1 < argc && arg == "--accounts") {
            accountsFile = argv[++i];
        } else if (i + 1 < argc && arg == "--picture-base") {
            pictureBase = argv[++i];
        } else if (i + 1 < argc && arg == "--hostile") {
            hostile = argv[++i];
        } else if (i + 1 < argc && arg == "--graph") {
            graphFile = argv[++i];
        } else if (i + 1 < argc && arg == "--routes") {
            routeFiles.push_back(argv[++i]);
        } else if (i + 1 < argc && arg == "--define") {
            if (!fake_services::AddDefinition(argv[++i], defines)) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    if (out.empty()) {
        return Usage();
    }
    if (!hostile.empty()) {
        return RunHostile(hostile, out);
    }
    fake_services::FakeHttpsServer server;
    if (!server.Start(options)) {
        return 1;
    }
    std::vector<fake_services::Route> routes;
    if (!fake_services::LoadProgramRoutes("fake_services", server, routeFiles, defines, routes)) {
        return 1;
    }
    // A recording catch-all goes in first: the route added last wins, and
    // the catch-all must not answer the e-commerce fake's paths. The other
    // routes come after the fake, so that they may answer one of its
    // requests wrongly.
    for (const fake_services::Route& route : routes) {
        if (route.path == "*") {
            server.AddRoute(route);
        }
    }
    // The portal comes after the catch-all, so that one fake (one CA) can
    // serve the portal beside the services' routes.
    if (portal) {
        fake_services::InstallFakePortal(server);
    }
    std::unique_ptr<fake_services::FakeGraph> graph;
    if (!graphFile.empty()) {
        std::ifstream file(graphFile, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        fake_services::GraphWorld world;
        std::string error;
        if (!file || !fake_services::ParseGraphWorld(text.str(), world, error)) {
            std::fprintf(stderr, "fake_services: %s: %s\n", graphFile.c_str(),
                         file ? error.c_str() : "cannot read");
            return 1;
        }
        world.picturesElsewhere = pictureBase;
        if (world.pictureBase.empty())
            world.pictureBase = server.BaseUrl() + world.pathPrefix;
        graph = std::make_unique<fake_services::FakeGraph>(server, std::move(world));
        graph->Install();
    }
    std::unique_ptr<fake_services::FakeAccounts> accounts;
    if (!accountsFile.empty()) {
        accounts = fake_services::MakeProgramAccounts("fake_services", server, accountsFile,
                                                      out + "/tokens");
        if (!accounts) {
            return 1;
        }
    }
    std::unique_ptr<fake_services::FakeEcomm> ecomm;
    if (!ecommPath.empty()) {
        ecomm = std::make_unique<fake_services::FakeEcomm>(server, ecommPath);
        ecomm->SetChargesFile(storekitQueue);
        if (chargeEvery && storekitQueue.empty()) {
            ecomm->ChargeEveryReceipt();
        }
        ecomm->SetRestorable(restorable);
    }
    for (fake_services::Route route : routes) {
        const bool signIn = route.path == "/authorize" || route.path == "/encrypt_token";
        if (route.path == "*" || (accounts && signIn)) {
            continue;
        }
        // A link the routes file grants is learnt by the accounts fake, so
        // that the linked credential's tokens are the same player's in the
        // lobby fake, as a server takes a credential linked to an account.
        if (accounts && route.method == "POST" && route.path == "/users/me/credentials" &&
            !route.handler) {
            fake_services::FakeAccounts* learner = accounts.get();
            route.handler = [learner](const fake_services::RecordedRequest& request,
                                      fake_services::Route& answer) {
                if (answer.status == 200 && answer.statusSequence.empty()) {
                    learner->LearnLink(request);
                }
            };
        }
        server.AddRoute(route);
    }
    if (!fake_services::PublishAddress("fake_services", server, out, options.tls)) {
        return 1;
    }
    fake_services::InstallStopSignals();
    while (!fake_services::StopRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.Stop();
    return 0;
}
