/*
 * Answers the scheduler's routes from two maps held in memory, one for schedules and one for named
 * callbacks. The constructor installs one handler under three route prefixes; requests store, read
 * back or delete entries, and Schedule and Named let a test look at what was stored. The handler
 * and these two readers share one State and take its mutex before touching the maps.
 */
#include "fake_schedule.h"

#include <map>
#include <mutex>

#include "fake_accounts.h"

namespace fake_services {

struct FakeSchedule::State {
    std::mutex mutex;
    std::map<std::string, std::string> schedules;  // key -> the form as posted
    std::map<std::string, std::string> named;      // credential + "/" + key -> callback
};

namespace {

void ScheduleAnswer(Route& route, int status, const std::string& body) {
    route.status = status;
    route.contentType = "application/json";
    route.body = body;
}

}  // namespace

FakeSchedule::FakeSchedule(FakeHttpsServer& server)
    : server_(server), state_(std::make_shared<State>()) {
    Install();
}

FakeSchedule::~FakeSchedule() = default;

// An empty result can mean that there is no such schedule or that its form lacks the field.
std::string FakeSchedule::Schedule(const std::string& key, const std::string& field) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->schedules.find(key);
    return found == state_->schedules.end() ? std::string() : FormField(found->second, field);
}

std::string FakeSchedule::Named(const std::string& credential, const std::string& key) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->named.find(credential + "/" + key);
    return found == state_->named.end() ? std::string() : found->second;
}

void FakeSchedule::Install() {
    // The server may keep its routes longer than this object lives, so the handler holds a weak
    // pointer and answers 500 once the state is gone.
    std::weak_ptr<State> weak = state_;
    auto handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return ScheduleAnswer(out, 500, "{}");
        const std::string& form = request.method == "POST" ? request.body : request.query;
        if (FormField(form, "access_token").empty())
            return ScheduleAnswer(out, 401, "{}");
        // Declared after the shared pointer, so the mutex is released before that pointer can drop
        // the last reference to the state.
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::string& path = request.path;
        const std::string kSchedule = "/schedule/me";
        const std::string kSchedules = "/schedules/me/";
        const std::string kCallbacks = "/callbacks/";
        const bool deleting = path.size() > 7 && path.compare(path.size() - 7, 7, "/delete") == 0;
        if (path.rfind(kSchedules, 0) == 0) {
            std::string key = path.substr(kSchedules.size());
            if (deleting)
                key.resize(key.size() - 7);
            auto found = state->schedules.find(key);
            if (found == state->schedules.end())
                return ScheduleAnswer(out, 404, "{\"error\": \"no schedule\"}");
            if (deleting) {
                state->schedules.erase(found);
                return ScheduleAnswer(out, 200, "{}");
            }
            return ScheduleAnswer(out, 200,
                                  "{\"key\": \"" + key + "\", \"interval\": \"" +
                                      FormField(found->second, "interval") + "\"}");
        }
        if (path.rfind(kSchedule, 0) == 0 && request.method == "POST") {
            // The service runs the callback later, for which it needs the
            // account's refresh token.
            if (FormField(form, "refresh_token").empty())
                return ScheduleAnswer(out, 400, "{\"error\": \"refresh_token\"}");
            // The whole form is kept, so posting the same key again replaces the earlier fields
            // instead of merging with them.
            state->schedules[path.substr(kSchedule.size())] = form;
            return ScheduleAnswer(out, 200, "{}");
        }
        if (path.rfind(kCallbacks, 0) == 0 && request.method == "POST") {
            // The id is the credential, a slash and the key, as Named builds it:
            // "/callbacks/cred/k/delete" loses its last 7 characters and erases "cred/k".
            std::string id = path.substr(kCallbacks.size());
            if (deleting) {
                id.resize(id.size() - 7);
                // erase returns how many entries it removed, so an unknown callback gives 404.
                return ScheduleAnswer(out, state->named.erase(id) ? 200 : 404, "{}");
            }
            state->named[id] = FormField(form, "callback");
            return ScheduleAnswer(out, 200, "{}");
        }
        ScheduleAnswer(out, 404, "{}");
    };
    for (const char* path : {"/schedule/*", "/schedules/*", "/callbacks/*"}) {
        Route route;
        route.path = path;
        route.handler = handler;
        server_.AddRoute(route);
    }
}

}  // namespace fake_services
