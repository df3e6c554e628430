#include "fake_storage.h"

#include <json/json.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "fake_accounts.h"

namespace fake_services {

struct FakeStorage::State {
    struct Value {
        std::string data;
        std::string visibility;
        std::string tag;
    };
    struct ProfileRecord {
        Json::Value object{Json::objectValue};
        std::string visibility;
        Json::Value visibilityDescription{Json::objectValue};
    };
    std::mutex mutex;
    TokenOwner owner;
    int version = 0;
    std::map<std::string, std::map<std::string, Value>> data;
    std::map<std::string, ProfileRecord> profiles;
    std::map<std::string, std::string> matchers;
};

namespace {

std::string StorageUnescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(
                static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The raw path's pieces, each decoded: a key or credential may hold a
// slash or a colon.
std::vector<std::string> StoragePieces(const std::string& target) {
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(target.substr(0, target.find('?')));
    while (std::getline(in, piece, '/'))
        if (!piece.empty())
            pieces.push_back(StorageUnescaped(piece));
    return pieces;
}

std::string StorageJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

void StorageAnswer(Route& route, int status, const std::string& body,
                   const std::string& type = "application/json") {
    route.status = status;
    route.contentType = type;
    route.body = body;
}

std::string StorageError(const char* text) {
    Json::Value error(Json::objectValue);
    error["error"] = text;
    return StorageJson(error);
}

// Only the fields named in a comma-separated list; all without one.
Json::Value StorageFields(const Json::Value& object, const std::string& fields) {
    if (fields.empty() || !object.isObject())
        return object;
    Json::Value out(Json::objectValue);
    std::istringstream in(fields);
    std::string field;
    while (std::getline(in, field, ','))
        if (object.isMember(field))
            out[field] = object[field];
    return out;
}

}  // namespace

FakeStorage::FakeStorage(FakeHttpsServer& server, TokenOwner owner)
    : server_(server), state_(std::make_shared<State>()) {
    state_->owner = std::move(owner);
    Install();
}

FakeStorage::~FakeStorage() = default;

std::string FakeStorage::Data(const std::string& credential, const std::string& key) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto user = state_->data.find(credential);
    if (user == state_->data.end() || !user->second.count(key))
        return std::string();
    return user->second.at(key).data;
}

std::string FakeStorage::Tag(const std::string& credential, const std::string& key) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto user = state_->data.find(credential);
    if (user == state_->data.end() || !user->second.count(key))
        return std::string();
    return user->second.at(key).tag;
}

std::string FakeStorage::Visibility(const std::string& credential, const std::string& key) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto user = state_->data.find(credential);
    if (user == state_->data.end() || !user->second.count(key))
        return std::string();
    return user->second.at(key).visibility;
}

std::string FakeStorage::Profile(const std::string& credential) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->profiles.find(credential);
    return found == state_->profiles.end() ? std::string() : StorageJson(found->second.object);
}

std::string FakeStorage::ProfileVisibility(const std::string& credential) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->profiles.find(credential);
    return found == state_->profiles.end() ? std::string() : found->second.visibility;
}

void FakeStorage::PutProfile(const std::string& credential, const std::string& json) {
    Json::Value value;
    Json::Reader().parse(json, value);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->profiles[credential].object = value;
}

void FakeStorage::Install() {
    std::weak_ptr<State> weak = state_;
    Route data;
    data.path = "/data/*";
    data.handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return StorageAnswer(out, 500, StorageError("gone"));
        const bool post = request.method == "POST";
        const std::string& form = post ? request.body : request.query;
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::string me = state->owner(FormField(form, "access_token"));
        if (me.empty())
            return StorageAnswer(out, 401, StorageError("invalid token"));
        // /data/<credential>/<key>[/delete]
        const std::vector<std::string> p = StoragePieces(request.target);
        if (p.size() < 3 || p.size() > 4 || (p.size() == 4 && (p[3] != "delete" || !post)))
            return StorageAnswer(out, 404, StorageError("no such resource"));
        const std::string credential = p[1] == "me" ? me : p[1];
        auto& values = state->data[credential];
        auto found = values.find(p[2]);
        if (p.size() == 4) {
            if (credential != me)
                return StorageAnswer(out, 403, StorageError("not yours"));
            if (found == values.end())
                return StorageAnswer(out, 404, StorageError("no such key"));
            values.erase(found);
            return StorageAnswer(out, 200, "{}");
        }
        if (post) {
            const bool writable = credential == me || (found != values.end() &&
                                                       found->second.visibility == "public_write");
            if (!writable)
                return StorageAnswer(out, 403, StorageError("not writable"));
            const std::string match = request.Header("If-Match");
            if (!match.empty() && (found == values.end() || found->second.tag != match))
                return StorageAnswer(out, 412, StorageError("stale tag"));
            State::Value& value = values[p[2]];
            value.data = FormField(form, "data");
            const std::string visibility = FormField(form, "visibility");
            if (!visibility.empty() || value.visibility.empty())
                value.visibility = visibility.empty() ? "private" : visibility;
            value.tag = "\"s" + std::to_string(++state->version) + "\"";
            out.headers.push_back({"ETag", value.tag});
            return StorageAnswer(out, 200, "{}");
        }
        if (found == values.end())
            return StorageAnswer(out, 404, StorageError("no such key"));
        if (credential != me && found->second.visibility != "public" &&
            found->second.visibility != "public_write")
            return StorageAnswer(out, 403, StorageError("private"));
        out.headers.push_back({"ETag", found->second.tag});
        if (request.Header("If-None-Match") == found->second.tag)
            return StorageAnswer(out, 304, "", "text/plain");
        StorageAnswer(out, 200, found->second.data, "text/plain");
    };
    server_.AddRoute(data);

    Route profiles;
    profiles.path = "/profiles*";
    profiles.handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return StorageAnswer(out, 500, StorageError("gone"));
        const bool post = request.method == "POST";
        const std::string& form = post ? request.body : request.query;
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::string me = state->owner(FormField(form, "access_token"));
        if (me.empty())
            return StorageAnswer(out, 401, StorageError("invalid token"));
        const std::vector<std::string> p = StoragePieces(request.target);
        const std::string fields = FormField(form, "include_fields");
        if (p.size() == 1 && !post) {
            // GET /profiles?credentials=a,b
            Json::Value list(Json::arrayValue);
            std::istringstream in(FormField(form, "credentials"));
            std::string credential;
            while (std::getline(in, credential, ',')) {
                auto found = state->profiles.find(credential);
                if (found == state->profiles.end())
                    continue;
                Json::Value entry = StorageFields(found->second.object, fields);
                entry["credential"] = credential;
                list.append(entry);
            }
            return StorageAnswer(out, 200, StorageJson(list));
        }
        if (p.size() >= 2 && p[1] == "matchers") {
            if (p.size() == 2 && !post) {
                Json::Value list(Json::arrayValue);
                for (const auto& [name, condition] : state->matchers) {
                    Json::Value entry(Json::objectValue);
                    entry["name"] = name;
                    entry["condition"] = condition;
                    list.append(entry);
                }
                return StorageAnswer(out, 200, StorageJson(list));
            }
            if (p.size() == 3 && post) {
                state->matchers[p[2]] = FormField(form, "condition");
                return StorageAnswer(out, 200, "{}");
            }
            auto matcher = state->matchers.find(p.size() > 2 ? p[2] : std::string());
            if (matcher == state->matchers.end())
                return StorageAnswer(out, 404, StorageError("no such matcher"));
            if (p.size() == 4 && p[3] == "delete" && post) {
                state->matchers.erase(matcher);
                return StorageAnswer(out, 200, "{}");
            }
            if (p.size() == 4 && p[3] == "matches" && !post) {
                // A condition names the field a matching profile has.
                const long long limit = std::atoll(FormField(form, "limit").c_str());
                Json::Value list(Json::arrayValue);
                for (const auto& [credential, profile] : state->profiles) {
                    if (!profile.object.isMember(matcher->second))
                        continue;
                    if (limit > 0 && list.size() >= static_cast<Json::ArrayIndex>(limit))
                        break;
                    Json::Value entry = StorageFields(profile.object, fields);
                    entry["credential"] = credential;
                    list.append(entry);
                }
                return StorageAnswer(out, 200, StorageJson(list));
            }
            return StorageAnswer(out, 404, StorageError("no such resource"));
        }
        if (p.size() == 3 && p[1] == "location" && !post) {
            const std::string credential = p[2] == "me" ? me : p[2];
            auto found = state->profiles.find(credential);
            if (found == state->profiles.end() || !found->second.object.isMember("location"))
                return StorageAnswer(out, 404, StorageError("no location"));
            Json::Value entry(Json::objectValue);
            entry["credential"] = credential;
            entry["location"] = found->second.object["location"];
            return StorageAnswer(out, 200, StorageJson(entry));
        }
        if (p.size() == 4 && p[2] == "stats" && post)
            return StorageAnswer(out, 200, "{}");
        // /profiles/<credential>/myprofile[/visibility|/delete][/<selector>]
        if (p.size() < 3 || p[2] != "myprofile")
            return StorageAnswer(out, 404, StorageError("no such resource"));
        const std::string credential = p[1] == "me" ? me : p[1];
        if (p.size() >= 4 && p[3] == "visibility") {
            if (credential != me)
                return StorageAnswer(out, 403, StorageError("not yours"));
            State::ProfileRecord& profile = state->profiles[credential];
            if (!post)
                return StorageAnswer(out, 200, StorageJson(profile.visibilityDescription));
            const std::string text = FormField(form, "visibility");
            if (p.size() == 5)
                profile.visibilityDescription["fields"][p[4]] = text;
            else
                profile.visibilityDescription["profile"] = text;
            const std::string operation = FormField(form, "operation");
            if (!operation.empty())
                profile.visibilityDescription["operation"] = operation;
            return StorageAnswer(out, 200, "{}");
        }
        if (p.size() == 4 && p[3] == "delete" && post) {
            if (state->profiles.erase(credential) == 0)
                return StorageAnswer(out, 404, StorageError("no profile"));
            return StorageAnswer(out, 200, "{}");
        }
        const std::string selector = p.size() == 4 ? p[3] : std::string();
        if (p.size() > 4)
            return StorageAnswer(out, 404, StorageError("no such resource"));
        if (post) {
            if (credential != me)
                return StorageAnswer(out, 403, StorageError("not yours"));
            Json::Value object;
            const std::string text = FormField(form, "object");
            if (!Json::Reader().parse(text, object))
                return StorageAnswer(out, 400, StorageError("object is no JSON"));
            State::ProfileRecord& profile = state->profiles[credential];
            if (!selector.empty()) {
                profile.object[selector] = object;
            } else if (FormField(form, "operation") == "merge" && object.isObject()) {
                for (const std::string& key : object.getMemberNames())
                    profile.object[key] = object[key];
            } else {
                profile.object = object;
            }
            const std::string visibility = FormField(form, "visibility");
            if (!visibility.empty())
                profile.visibility = visibility;
            return StorageAnswer(out, 200, "{}");
        }
        auto found = state->profiles.find(credential);
        if (found == state->profiles.end())
            return StorageAnswer(out, 404, StorageError("no profile"));
        if (credential != me && found->second.visibility == "private")
            return StorageAnswer(out, 403, StorageError("private"));
        if (!selector.empty()) {
            if (!found->second.object.isMember(selector))
                return StorageAnswer(out, 404, StorageError("no such field"));
            return StorageAnswer(out, 200, StorageJson(found->second.object[selector]));
        }
        StorageAnswer(out, 200, StorageJson(StorageFields(found->second.object, fields)));
    };
    server_.AddRoute(profiles);
}

}  // namespace fake_services
