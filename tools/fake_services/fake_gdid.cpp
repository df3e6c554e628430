#include "fake_gdid.h"

#include <map>
#include <mutex>

#include "fake_accounts.h"

namespace fake_services {

namespace {

const char* const kGdidDescriptors[] = {"idfv", "idfa", "aid",  "mac",  "macw32", "hdidfv",
                                        "imei", "sn",   "phid", "gaid", "waid"};

void GdidFail(Route& route, int status, const char* error) {
    route.status = status;
    route.contentType = "application/json";
    route.body = std::string("{\"error\": \"") + error + "\"}";
}

}  // namespace

struct FakeGdid::State {
    std::mutex mutex;
    uint64_t nextId = 0;
    // id -> descriptor name -> value
    std::map<std::string, std::map<std::string, std::string>> devices;

    // The id some descriptor of the query was kept for; empty when none.
    std::string Find(const std::string& query) const {
        for (const auto& [id, descriptors] : devices) {
            for (const char* name : kGdidDescriptors) {
                const std::string value = FormField(query, name);
                auto kept = descriptors.find(name);
                if (!value.empty() && kept != descriptors.end() && kept->second == value)
                    return id;
            }
        }
        return std::string();
    }
    void Keep(const std::string& id, const std::string& query) {
        auto& descriptors = devices[id];
        for (const char* name : {"device_type", "device_version"})
            if (!FormField(query, name).empty())
                descriptors[name] = FormField(query, name);
        for (const char* name : kGdidDescriptors)
            if (!FormField(query, name).empty())
                descriptors[name] = FormField(query, name);
    }
};

FakeGdid::FakeGdid(FakeHttpsServer& server, uint64_t firstId)
    : server_(server), state_(std::make_shared<State>()) {
    state_->nextId = firstId;
    Install();
}

FakeGdid::~FakeGdid() = default;

std::string FakeGdid::Descriptor(const std::string& id, const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto device = state_->devices.find(id);
    if (device == state_->devices.end())
        return std::string();
    auto value = device->second.find(name);
    return value == device->second.end() ? std::string() : value->second;
}

void FakeGdid::Install() {
    std::weak_ptr<State> weak = state_;
    // Every call names the game and the library that asks.
    auto add = [this, weak](const char* path, auto answer) {
        Route route;
        route.method = "GET";
        route.path = path;
        route.handler = [weak, answer](const RecordedRequest& request, Route& out) {
            std::shared_ptr<State> state = weak.lock();
            if (!state)
                return GdidFail(out, 500, "gone");
            if (FormField(request.query, "cid").empty() ||
                FormField(request.query, "source").rfind("Nimbra_", 0) != 0)
                return GdidFail(out, 400, "cid and source required");
            std::lock_guard<std::mutex> lock(state->mutex);
            out.contentType = "application/json";
            answer(*state, request.query, out);
        };
        server_.AddRoute(route);
    };
    auto issue = [](State& state, const std::string& query, bool create) {
        std::string id = FormField(query, "global_device_id");
        if (id.empty() || !state.devices.count(id))
            id = state.Find(query);
        if (id.empty() && create)
            id = std::to_string(state.nextId++);
        if (!id.empty())
            state.Keep(id, query);
        return id;
    };
    add("/assign_global_id/", [issue](State& state, const std::string& query, Route& out) {
        out.body = "{\"gdid\": \"" + issue(state, query, true) + "\"}";
    });
    add("/get_global_id/", [issue](State& state, const std::string& query, Route& out) {
        const std::string id = issue(state, query, false);
        if (id.empty())
            return GdidFail(out, 404, "unknown device");
        out.body = "{\"gdid\": \"" + id + "\"}";
    });
    add("/update_device_id/", [](State& state, const std::string& query, Route& out) {
        const std::string id = FormField(query, "global_device_id");
        if (!state.devices.count(id))
            return GdidFail(out, 404, "unknown id");
        state.Keep(id, query);
        out.body = "{\"updated\": \"" + id + "\"}";
    });
    add("/get_device_id/", [](State& state, const std::string& query, Route& out) {
        auto device = state.devices.find(FormField(query, "global_device_id"));
        const std::string type = FormField(query, "device_id_type");
        if (device == state.devices.end() || !device->second.count(type))
            return GdidFail(out, 404, "unknown id");
        out.body = "{\"" + type + "\": \"" + device->second[type] + "\"}";
    });
}

}  // namespace fake_services
