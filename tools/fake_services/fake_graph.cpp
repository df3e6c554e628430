#include "fake_graph.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

namespace fake_services {

namespace {

std::string GraphJson(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

int GraphNumber(const std::string& text, int fallback) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fallback;
    return std::stoi(text);
}

// The top-level names of a "fields" list ("picture.type(square)..." is
// "picture").
std::set<std::string> FieldNames(const std::string& fields) {
    std::set<std::string> names;
    size_t start = 0;
    while (start <= fields.size()) {
        const size_t end = std::min(fields.find(',', start), fields.size());
        const std::string item = fields.substr(start, end - start);
        names.insert(item.substr(0, item.find('.')));
        start = end + 1;
    }
    return names;
}

// The access token of a call: in its query, its form body or a multipart
// part of that name.
std::string TokenOf(const RecordedRequest& request) {
    std::string token = GraphParameter(request.query, "access_token");
    if (token.empty())
        token = GraphParameter(request.body, "access_token");
    if (token.empty()) {
        const std::string marker = "name=\"access_token\"\r\n\r\n";
        const size_t at = request.body.find(marker);
        if (at != std::string::npos) {
            const size_t start = at + marker.size();
            token = request.body.substr(start, request.body.find("\r\n", start) - start);
        }
    }
    return token;
}

}  // namespace

std::string GraphParameter(const std::string& text, const std::string& key) {
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('&', start), text.size());
        const std::string pair = text.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.compare(0, equals, key) == 0 &&
            equals == key.size()) {
            const std::string raw = pair.substr(equals + 1);
            std::string value;
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '%' && i + 2 < raw.size() &&
                    std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                    value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    value += raw[i] == '+' ? ' ' : raw[i];
                }
            }
            return value;
        }
        start = end + 1;
    }
    return std::string();
}

struct FakeGraph::State {
    std::mutex mutex;
    GraphWorld world;
    std::map<std::string, int64_t> scores;
    int nextId = 1;

    Json::Value User(const GraphUser& user, const std::set<std::string>& fields) const {
        Json::Value out(Json::objectValue);
        out["id"] = user.id;
        const auto want = [&fields](const char* name) { return fields.count(name) != 0; };
        if (want("name"))
            out["name"] = user.name;
        if (want("first_name"))
            out["first_name"] = user.firstName;
        if (want("last_name"))
            out["last_name"] = user.lastName;
        if (want("gender") && !user.gender.empty())
            out["gender"] = user.gender;
        if (want("updated_time"))
            out["updated_time"] = "2026-12-01T10:00:00+0000";
        const std::string& pictures =
            world.picturesElsewhere.empty() ? world.pictureBase : world.picturesElsewhere;
        if (want("picture"))
            out["picture"]["data"]["url"] =
                pictures + "/pictures/" + user.id + world.pictureExtension;
        if (want("cover"))
            out["cover"]["source"] = pictures + "/pictures/" + user.id + "_cover.png";
        if (want("locale"))
            out["locale"] = "en_GB";
        return out;
    }
    const GraphUser* Find(const std::string& id) const {
        if (id == world.me.id)
            return &world.me;
        for (const GraphUser& user : world.friends)
            if (user.id == id)
                return &user;
        return nullptr;
    }
    std::string NewId() { return world.me.id + "_" + std::to_string(nextId++); }
};

FakeGraph::FakeGraph(FakeHttpsServer& server, GraphWorld world)
    : server_(server), state_(std::make_shared<State>()) {
    state_->world = std::move(world);
    state_->scores = state_->world.scores;
}

FakeGraph::~FakeGraph() = default;

void FakeGraph::Install() {
    std::shared_ptr<State> state = state_;
    Route route;
    route.path = state->world.pathPrefix.empty() ? "*" : state->world.pathPrefix + "*";
    route.contentType = "application/json";
    route.handler = [state](const RecordedRequest& request, Route& answer) {
        std::lock_guard<std::mutex> lock(state->mutex);
        const GraphWorld& world = state->world;
        answer.status = 200;
        if (TokenOf(request) != world.accessToken) {
            Json::Value error;
            error["error"]["message"] = "Invalid OAuth access token.";
            error["error"]["type"] = "OAuthException";
            error["error"]["code"] = 190;
            answer.status = 400;
            answer.body = GraphJson(error);
            return;
        }
        const std::string fieldsText = GraphParameter(request.query, "fields");
        const std::set<std::string> fields = FieldNames(fieldsText);
        const std::string path = request.path.substr(
            std::min(world.pathPrefix.size(), request.path.size()));
        Json::Value out(Json::objectValue);
        if (request.method == "GET" && path == "/me") {
            out = state->User(world.me, fields);
        } else if (request.method == "GET" && path == "/me/friends") {
            const int offset = GraphNumber(GraphParameter(request.query, "offset"), 0);
            const int limit = GraphNumber(GraphParameter(request.query, "limit"), 25);
            out["data"] = Json::Value(Json::arrayValue);
            const int count = static_cast<int>(world.friends.size());
            for (int i = offset; i < count && i < offset + limit; ++i)
                out["data"].append(state->User(world.friends[static_cast<size_t>(i)], fields));
            if (offset + limit < count)
                out["paging"]["next"] = world.pictureBase +
                                        "/me/friends?offset=" + std::to_string(offset + limit) +
                                        "&limit=" + std::to_string(limit);
        } else if (request.method == "GET" && path == "/" &&
                   request.query.find("ids=") != std::string::npos) {
            const std::string ids = GraphParameter(request.query, "ids");
            size_t start = 0;
            while (start <= ids.size()) {
                const size_t end = std::min(ids.find(',', start), ids.size());
                const std::string id = ids.substr(start, end - start);
                if (const GraphUser* user = state->Find(id))
                    out[id] = state->User(*user, fields);
                start = end + 1;
            }
        } else if (path == "/me/scores" && request.method == "POST") {
            state->scores[world.me.id] = GraphNumber(GraphParameter(request.body, "score"), 0);
            out["success"] = true;
        } else if (path == "/me/scores" && request.method == "DELETE") {
            state->scores.erase(world.me.id);
            out["success"] = true;
        } else if (request.method == "GET" &&
                   (path == "/" + world.appId + "/scores" || path == "/me/scores")) {
            std::vector<std::pair<int64_t, std::string>> rows;
            for (const auto& [id, score] : state->scores)
                if (path != "/me/scores" || id == world.me.id)
                    rows.emplace_back(score, id);
            std::sort(rows.rbegin(), rows.rend());
            out["data"] = Json::Value(Json::arrayValue);
            for (const auto& [score, id] : rows) {
                Json::Value row;
                row["score"] = static_cast<Json::Int64>(score);
                row["user"]["id"] = id;
                if (const GraphUser* user = state->Find(id))
                    row["user"]["name"] = user->name;
                row["application"]["id"] = world.appId;
                out["data"].append(row);
            }
        } else if (request.method == "GET" && path == "/" + world.appId) {
            out["id"] = world.appId;
            out["name"] = "VELD2";
            out["namespace"] = "veld2";
        } else if (request.method == "GET" && path.size() > 6 &&
                   path.compare(path.size() - 6, 6, "/likes") == 0) {
            out["data"] = Json::Value(Json::arrayValue);
            Json::Value page;
            page["id"] = "p1";
            page["name"] = "Halvorin";
            page["can_post"] = true;
            out["data"].append(page);
        } else if (request.method == "POST" &&
                   (path == "/me/feed" || path == "/me/photos" || path == "/me/videos" ||
                    path.rfind("/me/", 0) == 0)) {
            out["id"] = state->NewId();
        } else if (path == "/me/achievements") {
            out["success"] = true;
        } else {
            Json::Value error;
            error["error"]["message"] = "Unknown path components: " + path;
            error["error"]["type"] = "OAuthException";
            error["error"]["code"] = 2500;
            answer.status = 400;
            answer.body = GraphJson(error);
            return;
        }
        answer.body = GraphJson(out);
    };
    server_.AddRoute(route);
}

namespace {

std::string GraphText(const Json::Value& object, const char* key) {
    const Json::Value& value = object.isObject() ? object[key] : Json::Value::nullSingleton();
    return value.isString() ? value.asString() : std::string();
}

bool ReadGraphUser(const Json::Value& object, GraphUser& user) {
    if (!object.isObject() || GraphText(object, "id").empty())
        return false;
    user.id = GraphText(object, "id");
    user.name = GraphText(object, "name");
    user.firstName = GraphText(object, "first_name");
    user.lastName = GraphText(object, "last_name");
    user.gender = GraphText(object, "gender");
    return true;
}

}  // namespace

bool ParseGraphWorld(const std::string& text, GraphWorld& world, std::string& error) {
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 32;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string problem;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &problem) ||
        !root.isObject()) {
        error = "not a JSON object: " + problem;
        return false;
    }
    world.accessToken = GraphText(root, "access_token");
    world.appId = GraphText(root, "app_id");
    world.pictureBase = GraphText(root, "picture_base");
    if (!GraphText(root, "picture_extension").empty())
        world.pictureExtension = GraphText(root, "picture_extension");
    world.pathPrefix = GraphText(root, "path_prefix");
    if (!world.pathPrefix.empty() && world.pathPrefix[0] != '/') {
        error = "\"path_prefix\" must begin with '/'";
        return false;
    }
    if (world.accessToken.empty() || !ReadGraphUser(root["me"], world.me)) {
        error = "wants \"access_token\" and \"me\" with an \"id\"";
        return false;
    }
    const Json::Value& friends = root["friends"];
    if (!friends.isNull() && !friends.isArray()) {
        error = "\"friends\" must be a list";
        return false;
    }
    for (const Json::Value& entry : friends) {
        GraphUser user;
        if (!ReadGraphUser(entry, user)) {
            error = "a friend without an \"id\"";
            return false;
        }
        world.friends.push_back(user);
    }
    const Json::Value& scores = root["scores"];
    if (scores.isObject())
        for (const std::string& id : scores.getMemberNames())
            if (scores[id].isIntegral())
                world.scores[id] = scores[id].asInt64();
    return true;
}

}  // namespace fake_services
