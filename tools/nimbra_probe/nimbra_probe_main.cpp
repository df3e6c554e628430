// nimbra_probe: the online client against the loopback services fake, as a
// program: it starts the fake on the routes file, initialises the client for
// a data centre, locates the services, authorises the device account twice
// and asks for the server time, then prints each result and the requests the
// fake saw (its port written as PORT, the device account's name, password
// and device id as <user>, <password> and <device>).
//
//   nimbra_probe --sandbox DIR --routes FILE [--data-centre NAME]
#include <cstdio>
#include <string>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "fake_https.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/result.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sandbox;
    std::string routesFile;
    std::string dataCentre;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--sandbox")
            sandbox = argv[i + 1];
        else if (arg == "--routes")
            routesFile = argv[i + 1];
        else if (arg == "--data-centre")
            dataCentre = argv[i + 1];
    }
    if (sandbox.empty() || routesFile.empty()) {
        std::fprintf(stderr,
                     "usage: nimbra_probe --sandbox DIR --routes FILE [--data-centre NAME]\n");
        return 2;
    }
    platform::SetSandboxRoot(sandbox);
    fake_services::FakeHttpsServer server;
    if (!server.Start())
        return 1;
    const std::string self = "127.0.0.1:" + std::to_string(server.Port());
    std::vector<fake_services::Route> routes;
    std::string error;
    if (!fake_services::LoadRoutesFile(
            routesFile, {{"SELF_HOST", self}, {"SELF_URL", server.BaseUrl()}}, routes, error)) {
        std::fprintf(stderr, "nimbra_probe: %s\n", error.c_str());
        return 1;
    }
    for (const fake_services::Route& route : routes)
        server.AddRoute(route);
    const std::string ca = sandbox + "/probe_ca.pem";
    server.WriteCaFile(ca);
    kqwebtools::SetDefaultCaFile(ca.c_str());
    platform::SetSetting("info.ServiceLocatorHost", self);

    std::shared_ptr<Nimbra> client = Nimbra::CreateInstance("0069:96154:5.0.8b:arr:hkaroxdp");
    NimbraLog::SetLevel(0);
    client->RefreshDeviceRecords();
    std::string user;
    std::string password;
    client->GetCredentialDetails(20, 0, &user);
    client->GetCredentialDetails(20, 1, &password);
    const std::string device = client->GetDeviceInfo().deviceId;
    auto stable = [&](std::string text) {
        text = Replace(text, kqwebtools::UrlEncode(user), "<user>");
        text = Replace(text, user, "<user>");
        text = Replace(text, password, "<password>");
        text = Replace(text, device, "<device>");
        return Replace(text, self, "127.0.0.1:PORT");
    };
    std::string response;
    const int32_t init = client->Initialize(dataCentre, &response, false, {}, nullptr);
    std::printf("initialise: %d\n", init);
    const char* const names[] = {"auth",        "storage",  "message",     "feeds",
                                 "leaderboard", "social",   "asset",       "matchmaker",
                                 "lobby",       "lottery",  "voice",       "config",
                                 "alert",       "schedule", "transaction", "silvek"};
    for (const char* name : names) {
        std::string url;
        const int32_t status = client->GetServiceUrl(name, &url, false, {}, nullptr);
        std::printf("locate %s: %d %s\n", name, status, stable(url).c_str());
    }
    for (int round = 0; round < 2; ++round) {
        const int32_t status = client->Authorize("auth storage", 20, false, {}, nullptr);
        std::string token;
        const int32_t tokenStatus = client->GetAccessToken(20, &token);
        std::printf("authorise %d: %d, token %d (%zu characters)\n", round + 1, status, tokenStatus,
                    token.size());
    }
    int64_t seconds = 0;
    const int32_t time = client->GetServerTime(&seconds, false, {}, nullptr);
    std::printf("server time: %d %lld\n", time, static_cast<long long>(seconds));
    Nimbra::Shutdown();
    client.reset();
    std::printf("requests:\n");
    for (const fake_services::RecordedRequest& request : server.Requests()) {
        std::printf("  %s %s", request.method.c_str(), stable(request.target).c_str());
        if (!request.body.empty())
            std::printf(" [%s]", stable(request.body).c_str());
        std::printf("\n");
    }
    server.Stop();
    return init == 0 ? 0 : 1;
}
