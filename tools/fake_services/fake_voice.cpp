#include "fake_voice.h"

#include <json/json.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "fake_accounts.h"

namespace fake_services {

struct FakeVoice::State {
    std::mutex mutex;
    TokenOwner owner;
    int next = 1;
    // client id -> conference id -> conference
    std::map<std::string, std::map<std::string, Json::Value>> conferences;
};

namespace {

void VoiceAnswer(Route& route, int status, const Json::Value& body) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    route.status = status;
    route.contentType = "application/json";
    route.body = Json::writeString(builder, body);
}

std::vector<std::string> VoicePieces(const std::string& path) {
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(path);
    while (std::getline(in, piece, '/'))
        if (!piece.empty())
            pieces.push_back(piece);
    return pieces;
}

Json::Value VoiceError(const char* text) {
    Json::Value error(Json::objectValue);
    error["error"] = text;
    return error;
}

}  // namespace

FakeVoice::FakeVoice(FakeHttpsServer& server, TokenOwner owner)
    : server_(server), state_(std::make_shared<State>()) {
    state_->owner = std::move(owner);
    Install();
}

FakeVoice::~FakeVoice() = default;

size_t FakeVoice::Conferences(const std::string& clientId) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->conferences.find(clientId);
    return found == state_->conferences.end() ? 0 : found->second.size();
}

void FakeVoice::Install() {
    std::weak_ptr<State> weak = state_;
    Route route;
    route.path = "/kqvc/*";
    route.handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return VoiceAnswer(out, 500, VoiceError("gone"));
        const std::string& form = request.method == "POST" ? request.body : request.query;
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::string me = state->owner(FormField(form, "access_token"));
        if (me.empty())
            return VoiceAnswer(out, 401, VoiceError("invalid token"));
        // /kqvc/<client id>[/<conference id>]
        const std::vector<std::string> p = VoicePieces(request.path);
        if (p.size() < 2 || p.size() > 3)
            return VoiceAnswer(out, 404, VoiceError("no such resource"));
        auto& mine = state->conferences[p[1]];
        if (request.method == "POST" && p.size() == 2) {
            const std::string id = "conf-" + std::to_string(state->next++);
            Json::Value conference(Json::objectValue);
            conference["conference_id"] = id;
            conference["owner"] = me;
            conference["number"] = "+1555" + std::to_string(1000 + state->next);
            mine[id] = conference;
            return VoiceAnswer(out, 200, conference);
        }
        if (request.method != "GET")
            return VoiceAnswer(out, 405, VoiceError("method"));
        if (p.size() == 2) {
            Json::Value list(Json::arrayValue);
            for (const auto& [id, conference] : mine)
                list.append(conference);
            return VoiceAnswer(out, 200, list);
        }
        auto found = mine.find(p[2]);
        if (found == mine.end())
            return VoiceAnswer(out, 404, VoiceError("no such conference"));
        VoiceAnswer(out, 200, found->second);
    };
    server_.AddRoute(route);
}

}  // namespace fake_services
