#include "fake_messages.h"

#include <json/json.h>

#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "fake_accounts.h"

namespace fake_services {

struct FakeMessages::State {
    std::mutex mutex;
    TokenOwner owner;
    int nextId = 1;
    // (credential, transport) -> messages in arrival order
    std::map<std::pair<std::string, std::string>, std::vector<Json::Value>> inboxes;
    std::map<std::pair<std::string, std::string>, std::set<std::string>> endpoints;
    std::map<std::string, std::set<std::string>> lists;  // credential -> list names

    std::string Add(const std::string& to, const std::string& transport, Json::Value message) {
        const std::string id = "m" + std::to_string(nextId++);
        message["id"] = id;
        message["to"] = to;
        inboxes[{to, transport}].push_back(std::move(message));
        return id;
    }
};

namespace {

std::string JsonOf(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

void MessagesAnswer(Route& route, int status, const std::string& body) {
    route.status = status;
    route.contentType = "application/json";
    route.body = body;
}

std::vector<std::string> PathPieces(const std::string& path) {
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(path);
    while (std::getline(in, piece, '/'))
        if (!piece.empty())
            pieces.push_back(piece);
    return pieces;
}

const char* const kMessageFields[] = {"from",    "body",          "reply_to", "attachment",
                                      "sound",   "launch_button", "template", "template_args",
                                      "payload", "replace_label", "delay",    "alert_mabrel"};

// The message a send stores: the form's fields, "from" always the sender.
Json::Value MessageOf(const std::string& form, const std::string& sender) {
    Json::Value message(Json::objectValue);
    for (const char* field : kMessageFields) {
        const std::string value = FormField(form, field);
        if (!value.empty())
            message[field] = value;
    }
    message["from"] = sender;
    return message;
}

}  // namespace

FakeMessages::FakeMessages(FakeHttpsServer& server, TokenOwner owner)
    : server_(server), state_(std::make_shared<State>()) {
    state_->owner = std::move(owner);
    Install();
}

FakeMessages::~FakeMessages() = default;

std::string FakeMessages::Deliver(const std::string& credential, const std::string& transport,
                                  const std::string& messageJson) {
    Json::Value message;
    Json::Reader().parse(messageJson, message);
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->Add(credential, transport, message);
}

std::string FakeMessages::Inbox(const std::string& credential, const std::string& transport) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    Json::Value list(Json::arrayValue);
    auto found = state_->inboxes.find({credential, transport});
    if (found != state_->inboxes.end())
        for (const Json::Value& message : found->second)
            list.append(message);
    return JsonOf(list);
}

void FakeMessages::Install() {
    std::weak_ptr<State> weak = state_;
    auto add = [this, weak](const char* path) {
        Route route;
        route.path = path;
        route.handler = [weak](const RecordedRequest& request, Route& out) {
            std::shared_ptr<State> state = weak.lock();
            if (!state)
                return MessagesAnswer(out, 500, "{}");
            const std::string& form = request.method == "POST" ? request.body : request.query;
            std::lock_guard<std::mutex> lock(state->mutex);
            const std::string me = state->owner(FormField(form, "access_token"));
            if (me.empty())
                return MessagesAnswer(out, 401, "{\"error\": \"invalid token\"}");
            const std::vector<std::string> p = PathPieces(request.path);
            const std::string& method = request.method;
            // /transports/<t>/endpoints[/<endpoint>|/delete]
            if (p.size() >= 3 && p[0] == "transports" && p[2] == "endpoints") {
                auto& set = state->endpoints[{me, p[1]}];
                if (method == "GET" && p.size() == 3) {
                    Json::Value list(Json::arrayValue);
                    for (const std::string& e : set)
                        list.append(e);
                    return MessagesAnswer(out, 200, JsonOf(list));
                }
                if (method == "POST" && p.size() == 4 && p[3] == "delete") {
                    set.clear();
                    return MessagesAnswer(out, 200, "{}");
                }
                if (method == "POST" && p.size() == 4) {
                    set.insert(p[3]);
                    return MessagesAnswer(out, 200, "{}");
                }
                return MessagesAnswer(out, 400, "{\"error\": \"no endpoint\"}");
            }
            // /lists/me, /lists/<name>/me[/unsubscribe]
            if (!p.empty() && p[0] == "lists") {
                auto& mine = state->lists[me];
                if (method == "GET" && p.size() == 2 && p[1] == "me") {
                    Json::Value list(Json::arrayValue);
                    for (const std::string& name : mine)
                        list.append(name);
                    return MessagesAnswer(out, 200, JsonOf(list));
                }
                if (method == "POST" && p.size() >= 3 && p[2] == "me") {
                    if (p.size() == 4 && p[3] == "unsubscribe")
                        mine.erase(p[1]);
                    else
                        mine.insert(p[1]);
                    return MessagesAnswer(out, 200, "{}");
                }
                return MessagesAnswer(out, 404, "{}");
            }
            if (p.size() < 3 || p[0] != "messages")
                return MessagesAnswer(out, 404, "{}");
            const std::string& transport = p[1];
            if (method == "POST" && transport == "inbox" && p[2] == "multicast") {
                Json::Value credentials;
                if (!Json::Reader().parse(FormField(form, "credentials"), credentials) ||
                    !credentials.isArray())
                    return MessagesAnswer(out, 400, "{\"error\": \"credentials\"}");
                for (const Json::Value& to : credentials)
                    if (to.isString())
                        state->Add(to.asString(), "inbox", MessageOf(form, me));
                return MessagesAnswer(out, 200, "{}");
            }
            if (method == "POST" && p.size() == 3) {
                // Only the service writes to the secured transport.
                if (transport == "secured")
                    return MessagesAnswer(out, 403, "{\"error\": \"forbidden\"}");
                state->Add(p[2], transport, MessageOf(form, me));
                return MessagesAnswer(out, 200, "{}");
            }
            if (p[2] != "me")
                return MessagesAnswer(out, 403, "{\"error\": \"not yours\"}");
            auto& inbox = state->inboxes[{me, transport}];
            if (p.size() == 3 && method == "GET") {
                Json::Value list(Json::arrayValue);
                for (const Json::Value& message : inbox)
                    list.append(message);
                if (FormField(form, "delete") == "1")
                    inbox.clear();
                return MessagesAnswer(out, 200, JsonOf(list));
            }
            if (p.size() == 3 && method == "DELETE") {
                const std::string ids = "," + FormField(form, "msgids") + ",";
                std::vector<Json::Value> kept;
                for (const Json::Value& message : inbox)
                    if (FormField(form, "msgids").empty() ||
                        ids.find("," + message["id"].asString() + ",") == std::string::npos)
                        kept.push_back(message);
                if (FormField(form, "msgids").empty())
                    kept.clear();
                inbox = kept;
                return MessagesAnswer(out, 200, "{}");
            }
            if (p.size() == 4) {
                for (size_t i = 0; i < inbox.size(); ++i) {
                    if (inbox[i]["id"].asString() != p[3])
                        continue;
                    if (method == "DELETE") {
                        inbox.erase(inbox.begin() + static_cast<std::ptrdiff_t>(i));
                        return MessagesAnswer(out, 200, "{}");
                    }
                    Json::Value list(Json::arrayValue);
                    list.append(inbox[i]);
                    return MessagesAnswer(out, 200, JsonOf(list));
                }
                return MessagesAnswer(out, 404, "{\"error\": \"no such message\"}");
            }
            MessagesAnswer(out, 400, "{}");
        };
        server_.AddRoute(route);
    };
    add("/messages/*");
    add("/transports/*");
    add("/lists/*");
}

}  // namespace fake_services
