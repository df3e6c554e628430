// lobby_probe: the road to the lobby game server as a program, against the
// services fake (tools/fake_services, with content/demo/online's
// services.routes.json and lobby.routes.json) and the lobby fake
// (tools/fake_services/game_server.py on content/demo/online/lobby.json),
// both started by the caller, which hands over their output folders.
//
// The device's anonymous account asks the matchmaker for an automatch in
// "town", connects to the room's game controller, authorizes for the
// lobby (the accounts service encrypts the token with the controller's
// nonce), logs in and connects the game; then twenty requests go over the
// game's binary connection one after the other, with a pause after the
// tenth until the connection has kept itself alive with two heartbeats.
// The last request makes the fake close the connection, which fails it.
// Printed: each lobby event, each request's net id, api id and outcome
// (replies without the server's timing marks), and what the lobby fake saw.
//
//   lobby_probe --sandbox DIR --services SERVICES_OUT --lobby LOBBY_OUT
#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/HalcetManager.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "kqwebtools/result.h"
#include "lobby_requests.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

constexpr const char* kClientId = "0069:96154:5.0.8b:arr:hkaroxdp";
// The device's anonymous account.
constexpr int32_t kAnonymous = 20;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The lobby rooms client's events, delivered on its manager thread.
struct LobbyEvents {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> seen;
};

void OnLobbyEvent(HalcetRequest* request, void* userData, uint64_t) {
    auto* events = static_cast<LobbyEvents*>(userData);
    std::lock_guard<std::mutex> lock(events->mutex);
    char line[256];
    std::snprintf(line, sizeof line, "type %d state %d error %d [%s]", request->GetType(),
                  request->GetState(), request->GetErrorCode(), request->GetMessage().c_str());
    events->seen.push_back(line);
    events->changed.notify_all();
}

// One game request: its outcome, waited for by the probe.
class ProbeRequest : public CRequest {
public:
    explicit ProbeRequest(int32_t apiId) : CRequest(apiId) {}
    void OnRecvSuccess() override { Finish(kDone, "reply"); }
    void OnSendFailed(int32_t code) override {
        Finish(kFailed, "send failed " + std::to_string(code));
    }
    void OnTimeOut() override { Finish(kFailed, "ended without a reply (OnTimeOut)"); }
    bool Wait(std::string* outcome) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool ended =
            changed_.wait_for(lock, std::chrono::seconds(70), [&] { return GetState() >= kDone; });
        *outcome = outcome_;
        return ended;
    }

private:
    void Finish(int32_t state, const std::string& outcome) {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome_ = outcome;
        SetState(state);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string outcome_;
};

// The reply's JSON without the server's timing marks, or what it was.
std::string ReplyText(const std::vector<uint8_t>& body) {
    std::string text(body.begin(), body.end());
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    Json::Value value;
    if (!Json::Reader().parse(text, value) || !value.isObject())
        return "not JSON: " + text.substr(0, 60);
    for (const char* mark : {"__initialized_tv", "__arrived_tv", "__send_tv"})
        value.removeMember(mark);
    return Compact(value);
}

std::vector<Json::Value> FakeLog(const std::string& dir) {
    std::vector<Json::Value> all;
    std::ifstream log(dir + "/requests.jsonl");
    std::string line;
    while (std::getline(log, line)) {
        Json::Value value;
        if (Json::Reader().parse(line, value))
            all.push_back(value);
    }
    return all;
}

int Heartbeats(const std::string& dir) {
    int count = 0;
    for (const Json::Value& entry : FakeLog(dir))
        if (entry["kind"].isInt() && entry["kind"].asInt() == CRequest::kHeartbeatKind)
            ++count;
    return count;
}

// The request bodies, in the styled form the game's requests take.
std::string Body(const Json::Value& params) {
    return Json::StyledWriter().write(params);
}

struct Planned {
    int32_t apiId;
    const char* params;
};

// Twenty requests of the game's kinds: profiles, friends, items, missions,
// rankings, the cloud copy; one the fake refuses once, one it answers late,
// one it has no reply for, and the last, on which it closes.
const Planned kRequests[] = {
    {1, R"({"credential":"iphone:demo"})"},
    {3, R"({"page":1})"},
    {9, R"({"items":[101,205]})"},
    {17, R"({"gift":7})"},
    {18, R"({"friend":"iphone:ada"})"},
    {18, R"({"friend":"iphone:ada"})"},
    {12, R"({"credential":"iphone:ada"})"},
    {54, R"({"credentials":["iphone:ada"]})"},
    {5, R"({"mission":1})"},
    {10, R"({"mission":1,"result":"done"})"},
    {4, R"({"page":1})"},
    {2, R"({})"},
    {22, R"({"board":"town"})"},
    {21, R"({})"},
    {27, R"({"board":"town","from":1})"},
    {56, R"({"profile":"AAAA"})"},
    {57, R"({})"},
    {30, R"({"arena":1})"},
    {0, R"({"credential":"iphone:demo"})"},
    {45, R"({"log":"end"})"},
};

bool WaitFor(LobbyEvents& events, size_t count) {
    std::unique_lock<std::mutex> lock(events.mutex);
    return events.changed.wait_for(lock, std::chrono::seconds(20),
                                   [&] { return events.seen.size() >= count; });
}

}  // namespace

int main(int argc, char** argv) {
    std::string sandbox;
    std::string services;
    std::string lobby;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--sandbox")
            sandbox = argv[i + 1];
        else if (arg == "--services")
            services = argv[i + 1];
        else if (arg == "--lobby")
            lobby = argv[i + 1];
    }
    if (sandbox.empty() || services.empty() || lobby.empty()) {
        std::fprintf(
            stderr, "usage: lobby_probe --sandbox DIR --services SERVICES_OUT --lobby LOBBY_OUT\n");
        return 2;
    }
    std::string port = ReadFile(services + "/port");
    while (!port.empty() && port.back() == '\n')
        port.pop_back();
    platform::SetSandboxRoot(sandbox);
    std::filesystem::create_directories(platform::DocumentsPath());
    kqwebtools::SetDefaultCaFile((services + "/ca.pem").c_str());
    platform::SetSetting("info.ServiceLocatorHost", "127.0.0.1:" + port);
    // Nothing of the game's output buffering: the lines keep their order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::shared_ptr<Nimbra> client =
        Nimbra::CreateInstance(kClientId, platformbase::PlatformServices::GetInstance());
    NimbraLog::SetLevel(0);
    client->RefreshDeviceRecords();
    std::string response;
    std::printf("initialise: %d\n", client->Initialize("", &response, false, {}, nullptr));
    std::string located;
    client->GetServiceUrl("lobby", &located, false, {}, nullptr);
    std::printf("lobby located: %s\n", located.substr(0, located.find(':')).c_str());

    HalcetManager* manager = HalcetManager::GetInstance();
    manager->Initialize(kClientId);
    std::mutex mutex;
    std::condition_variable matched;
    int32_t status = 1;
    const int32_t started = manager->GetMatchmaker()->Automatch(
        kAnonymous, "town", 2, "", R"({"name":"demo"})", "", 0, 0, 0, "true", 0, "true", true,
        [&](int32_t, const std::string&, int32_t result, void*) {
            std::lock_guard<std::mutex> lock(mutex);
            status = result;
            matched.notify_all();
        },
        nullptr);
    {
        std::unique_lock<std::mutex> lock(mutex);
        matched.wait_for(lock, std::chrono::seconds(20), [&] { return status != 1; });
    }
    const auto& rooms = manager->GetMatchmaker()->GetRooms();
    std::printf("automatch town: %d, status %d, %zu room(s)\n", started, status, rooms.size());
    if (status != 0 || rooms.empty())
        return 1;
    const LobbyRoom& room = *rooms[0];
    std::printf(
        "  room %s, %d of %d slots free, controller on the lobby fake: %s\n",
        room.GetRoomId().c_str(), room.GetAvailableSlots(), room.GetCapacity(),
        room.GetControllerHost() == "127.0.0.1" && room.GetControllerPort() > 0 ? "yes" : "no");

    LobbyEvents events;
    HalcetGameController* controller = manager->GetGameController();
    controller->CreateConnection(room, OnLobbyEvent, &events, 0);
    bool ok = WaitFor(events, 1);
    if (ok) {
        std::printf("nonce: %s\n", controller->GetNonce().c_str());
        controller->Authorize(kAnonymous, OnLobbyEvent, &events, 0);
        ok = WaitFor(events, 2);
        // The login is taken only once the encrypted token is known.
        for (int i = 0;
             ok && i < 400 && controller->GetState() != HalcetGameController::kReadyToLogIn; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ok) {
        LobbyMember player;
        Json::Value named;
        named["name"] = "demo";
        player.Parse(named);
        // "connect game" waits behind the login.
        controller->Login(player, OnLobbyEvent, &events, 0);
        controller->ConnectGame(OnLobbyEvent, &events, 0);
        ok = WaitFor(events, 4);
    }
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        for (const std::string& seen : events.seen)
            std::printf("lobby event: %s\n", seen.c_str());
    }
    std::printf("controller state: %d, slot \"%s\"\n", controller->GetState(),
                controller->GetSlot().c_str());
    if (!ok || controller->GetState() != HalcetGameController::kGameConnected)
        return 1;

    // The connection layer starts now, so its first heartbeat is due only
    // two seconds after the requests stop.
    CRequestManager* requests = CRequestManager::GetInstance();
    requests->m_bEnabled = true;
    int index = 0;
    for (const Planned& planned : kRequests) {
        Json::Value params;
        Json::Reader().parse(planned.params, params);
        ProbeRequest request(planned.apiId);
        const std::string body = Body(params);
        request.AppendPayload(body.data(), static_cast<int32_t>(body.size()));
        requests->PushRequest(&request);
        std::string outcome;
        const bool ended = request.Wait(&outcome);
        std::printf("request %2d: net id %d, api %d: %s", ++index, request.GetNetId(),
                    planned.apiId, ended ? outcome.c_str() : "no end");
        if (ended && request.GetState() == CRequest::kDone)
            std::printf(" %s", ReplyText(request.GetReply()).c_str());
        std::printf("\n");
        if (index == 10) {
            int beats = 0;
            for (int i = 0; i < 200 && (beats = Heartbeats(lobby)) < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The heartbeats' own send reports come first.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::printf("idle: %d heartbeats answered\n", beats);
        }
    }
    std::printf("controller socket open: %s\n",
                controller->GetSocket() && controller->GetSocket()->IsConnected() ? "yes" : "no");

    std::printf("lobby fake saw:\n");
    for (const Json::Value& entry : FakeLog(lobby)) {
        if (entry.isMember("line")) {
            std::printf("  line %s\n", entry["line"].asCString());
        } else if (entry.isMember("sent")) {
            std::string sent = entry["sent"].asString();
            if (!sent.empty() && sent.back() == '\n')
                sent.pop_back();
            std::printf("  sent %s\n", sent.c_str());
        } else if (entry.isMember("api")) {
            std::string text = entry["body"].asString();
            for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
                text.replace(at, 1, "\\n");
            std::printf("  packet net %d api %d kind %d [%s]\n", entry["net"].asInt(),
                        entry["api"].asInt(), entry["kind"].asInt(), text.c_str());
        } else {
            std::printf("  %s\n", Compact(entry).c_str());
        }
    }
    std::fflush(stdout);
    // The lobby's and the connection layer's threads run to the end of the
    // process by design; leave without running static destructors under them.
    std::_Exit(0);
}
