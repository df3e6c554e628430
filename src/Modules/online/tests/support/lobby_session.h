// The game's server session for the tests of libraries whose requests go to
// the lobby game server: CServerOnlineManager with its own lobby
// game-server manager, against the services fake (in this process, on the
// demo's routes: locator, authorization, the lobby token's encryption, the
// matchmaker's room) and the lobby fake (tools/fake_services/game_server.py)
// speaking the controller's lines and then frames. The federation and
// social back ends answer every request at once with success: the log-in
// walk reaches the lobby profile, and the lobby is the real one.
//
// The lobby rooms client is made once per process and keeps the online
// client it was made with, so a process makes one such session (or one
// lobby walk of any kind) and walks all its cases on it; a walk in a program
// with others starts with RanInAProcessOfItsOwn (own_process.h). The
// including test defines KQ_LOBBY_FAKE and KQ_DEMO_ONLINE and links
// fake_services and nimbra.
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <kqwebtools/result.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Nimbra/HalcetManager.h"
#include "Nimbra/Nimbra.h"
#include "fake_https.h"
#include "fake_program.h"
#include "lobby_fake.h"
#include "lobby_requests.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "server_online_manager.h"
#include "session_utilities.h"
#include "support/temp_sandbox.h"

namespace online_testing {

// A back end that completes each request as it is handed over.
class AnsweringBackEnd final : public IOnlineBackEnd {
public:
    void Send(COnlineRequest* request) override {
        request->result = 0;
        request->response = Json::Value(Json::objectValue);
        request->SetState(COnlineRequest::kDone);
    }
    void Update() override {}
};

class SessionHost final : public IOnlineSessionHost {
public:
    bool IsTerminating() override { return false; }
    bool IsInternetReachable() override { return true; }
};

class LobbySession {
public:
    // `lobby` holds the lobby fake's "replies" and "modes" (a JSON object
    // text); the demo's handshake (for each of `connections` connections in
    // turn) and the lobby profile are added to it.
    LobbySession(const std::string& name, const std::string& lobby, int connections = 1) {
        Json::Value script;
        if (!Json::Reader().parse(lobby, script) || !script.isObject()) {
            ADD_FAILURE() << "the lobby script is not a JSON object";
            return;
        }
        Json::Value handshake;
        Json::Reader().parse(R"([
            {"send": {"action": "create connection", "success": true, "nonce": "n-town-1"}},
            {"read": "login", "key": "lobby-demo", "token": "demo-token"},
            {"send": {"action": "login", "success": true}},
            {"read": "connect game"},
            {"send": {"action": "connect game", "success": true, "slot": "1"}}])",
                             handshake);
        for (int i = 0; i < connections; ++i)
            script["connections"].append(handshake);
        if (!script["replies"].isMember("0"))
            script["replies"]["0"]["name"] = "Reyna";
        lobby_ = std::make_unique<LobbyFakeServer>(name, Json::writeString(Json::StreamWriterBuilder(), script));
        if (lobby_->Port() == 0) {
            ADD_FAILURE() << "the lobby fake wrote no port";
            return;
        }
        server_ = std::make_unique<fake_services::FakeHttpsServer>();
        if (!server_->Start()) {
            ADD_FAILURE() << "the services fake did not start";
            return;
        }
        const char* dir = std::getenv("TMPDIR");
        caFile_ = std::string(dir ? dir : ".") + "/" + std::to_string(getpid()) + "_" + name +
                  "_ca.pem";
        if (!server_->WriteCaFile(caFile_)) {
            ADD_FAILURE() << "the services fake wrote no CA file";
            return;
        }
        kqwebtools::SetDefaultCaFile(caFile_.c_str());
        root_ = platform::testing::MakeTempFolder(name.c_str());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        platform::SetSetting("info.ServiceLocatorHost",
                             "127.0.0.1:" + std::to_string(server_->Port()));
        Nimbra::SetPassSleepForTesting(1);
        std::vector<fake_services::Route> routes;
        if (!fake_services::LoadProgramRoutes(
                "test", *server_,
                {KQ_DEMO_ONLINE "/services.routes.json", KQ_DEMO_ONLINE "/lobby.routes.json"},
                {{"LOBBY_PORT", std::to_string(lobby_->Port())}}, routes)) {
            ADD_FAILURE() << "the demo's routes did not load";
            return;
        }
        for (const fake_services::Route& route : routes)
            server_->AddRoute(route);
        client_ = Nimbra::CreateInstance(HalceServerManager::kClientId);
        if (!client_) {
            ADD_FAILURE() << "no online client";
            return;
        }
        client_->RefreshDeviceRecords();
        client_->StartThread();
        std::string response;
        if (client_->InitializeWithDataCenter("", &response, false, {}, nullptr) != 0) {
            ADD_FAILURE() << "the online client did not initialise";
            return;
        }
        HalcetManager::SetCycleSleepForTesting(5);
        CRequestManager::SetSleepsForTesting(5, 10);
        RecordServerTimeSync(1000);

        CServerOnlineManager::BackEnds backEnds;
        backEnds.federation = std::make_unique<AnsweringBackEnd>();
        backEnds.social = std::make_unique<AnsweringBackEnd>();
        session_ = std::make_unique<CServerOnlineManager>(&host_, std::move(backEnds));
        session_->StartThread();
        session_->BeginLoginAttempt([this](const COnlineResponse& r) { loginResult_ = r.result; });
    }
    ~LobbySession() {
        session_.reset();
        CRequestManager::SetSleepsForTesting(500, 100);
        Nimbra::Shutdown();
        client_.reset();
        Nimbra::ResetPassSleep();
        kqwebtools::SetDefaultCaFile("");
        server_.reset();
        platform::ResetKeychain();
        platform::ResetSettings();
        std::error_code ignored;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
        if (!caFile_.empty())
            std::filesystem::remove(caFile_, ignored);
    }
    LobbySession(const LobbySession&) = delete;
    LobbySession& operator=(const LobbySession&) = delete;

    // Steps the session as the main loop would until `done` or about 15 s.
    bool Pump(const std::function<bool()>& done) {
        if (!session_)
            return false;
        for (int i = 0; i < 1500; ++i) {
            session_->Update(10);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Logged in through the lobby (its profile answered): requests go out.
    bool LogIn() {
        return Pump([&] { return loginResult_ != 1; }) && loginResult_ == 0 &&
               session_->GetSessionLoginState() == CServerOnlineManager::kLoggedIn;
    }
    CServerOnlineManager& Session() { return *session_; }
    // The log-in attempt's result; 1 while it runs.
    int32_t LoginResult() const { return loginResult_; }
    // A new log-in attempt, as the session steps start one after a failure.
    void LogInAgain() {
        loginResult_ = 1;
        session_->BeginLoginAttempt([this](const COnlineResponse& r) { loginResult_ = r.result; });
    }
    // The game's requests the lobby fake received, one object a packet
    // ({"api", "net", "kind", "body"}), heartbeats left out.
    std::vector<Json::Value> Requests() const {
        std::vector<Json::Value> requests;
        for (const Json::Value& entry : lobby_->Log())
            if (entry["kind"].isInt() && entry["kind"].asInt() == 0 && entry["api"].isInt())
                requests.push_back(entry);
        return requests;
    }

    // The connections the lobby logged the game in on.
    size_t LoggedInConnections() const {
        std::vector<int> seen;
        for (const Json::Value& entry : lobby_->Log())
            if (entry["conn"].isInt() && entry["line"].isString() &&
                entry["line"].asString().find("\"login\"") != std::string::npos &&
                std::find(seen.begin(), seen.end(), entry["conn"].asInt()) == seen.end())
                seen.push_back(entry["conn"].asInt());
        return seen.size();
    }

private:
    SessionHost host_;
    std::unique_ptr<LobbyFakeServer> lobby_;
    std::unique_ptr<fake_services::FakeHttpsServer> server_;
    std::string caFile_;
    std::string root_;
    std::shared_ptr<Nimbra> client_;
    std::unique_ptr<CServerOnlineManager> session_;
    int32_t loginResult_ = 1;
};

}  // namespace online_testing
