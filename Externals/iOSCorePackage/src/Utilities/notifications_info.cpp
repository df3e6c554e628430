/*
 * Sorts launch or resume options into a code with details, stores both in one process-wide state
 * and reports them to a single callback. The Load functions parse the platform's text into JSON,
 * ProcessLaunchResumeOptions picks the code, and ContinueUserActivity supplies the web address of
 * a browsing activity. Callbacks run after the mutex is released, so they may call back in. An
 * outcome stored before a callback is installed is delivered at installation.
 */
#include "Utilities/notifications_info.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "kqwebtools/json.h"
#include "kqwebtools/result.h"
#include "platform/application.h"
#include "platform/launch_options.h"
#include "platform/local_notification.h"
#include "platform/run_loop.h"

namespace icp {
namespace {

// The mutex guards every other field. The callback is shared so that a report already under way
// keeps it alive while another thread replaces or removes it.
struct LaunchState {
    std::mutex mutex;
    int32_t code = kLaunchNothing;
    std::string details;
    std::shared_ptr<NativeNotificationsInfo::Callback> callback;
    // Set by a processed launch and cleared by a timer; while set, further launches and activities
    // are not reported.
    bool recent = false;
    std::vector<platform::RunLoop::TimerId> clearTimers;
};

LaunchState& Launch() {
    static auto* state = new LaunchState();
    return *state;
}

// Called without the state's lock, so that a callback may ask for the code.
void Report(const std::shared_ptr<NativeNotificationsInfo::Callback>& callback, int32_t code,
            const std::string& details) {
    if (callback && *callback)
        (*callback)(code, details);
}

bool HoldsUserActivity(const Json::Value& dictionary) {
    if (!dictionary.isObject())
        return false;
    // Only the values are examined, so the activity may sit under any key.
    for (const Json::Value& value : dictionary) {
        if (IsObjectOfClass(value, platform::kClassUserActivity))
            return true;
    }
    return false;
}

std::optional<Json::Value> LoadLaunchText(const std::optional<std::string>& text,
                                          const char* what) {
    if (!text)
        return std::nullopt;
    Json::Value value;
    std::string error;
    // Refused text is logged and then looks like absent text to the caller. Passed on to
    // ProcessLaunchResumeOptions, either would be recorded as kLaunchPlain.
    if (!ParseLaunchJson(*text, value, error)) {
        std::fprintf(stderr, "[platform] %s refused: %s\n", what, error.c_str());
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool ParseLaunchJson(const std::string& text, Json::Value& out, std::string& error) {
    // Checked before parsing, so oversized text costs no parse; a text of exactly the limit
    // passes. `out` is written only on success.
    if (text.size() > platform::kMaxLaunchOptionsBytes) {
        error = "larger than " + std::to_string(platform::kMaxLaunchOptionsBytes) + " bytes";
        return false;
    }
    Json::Value value;
    if (kqwebtools::ParseJson(text.data(), text.size(), value) != kqwebtools::kResultOk) {
        error = "not JSON, or nested deeper than " + std::to_string(kqwebtools::kMaxJsonDepth);
        return false;
    }
    out = std::move(value);
    return true;
}

bool IsObjectOfClass(const Json::Value& value, const char* className) {
    if (!value.isObject())
        return false;
    // find takes a begin and an end pointer. Index 6 is the terminating zero, so the range covers
    // the six characters of the key.
    const Json::Value* name = value.find(&"$class"[0], &"$class"[6]);
    return name && name->isString() && name->asString() == className;
}

std::optional<Json::Value> LoadLaunchOptions() {
    return LoadLaunchText(platform::LaunchOptionsText(), "launch options");
}

std::optional<Json::Value> LoadContinuedUserActivity() {
    return LoadLaunchText(platform::ContinuedUserActivityText(), "user activity");
}

bool NativeNotificationsInfo::NotificationsStatus() {
    // The two branches differ: here any granted type counts, while the older query needs the alert
    // bit. A grant of badges alone is true here and false there.
    if (platform::OffersUserNotificationSettings()) {
        return platform::CurrentUserNotificationTypes() != 0;
    }
    return (platform::EnabledRemoteNotificationTypes() & platform::kNotificationTypeAlert) != 0;
}

void NativeNotificationsInfo::ProcessLaunchResumeOptions(const std::optional<Json::Value>& options,
                                                         const std::string& details) {
    if (platform::Application::Shared().GetState() == platform::Application::State::kActive) {
        return;
    }
    LaunchState& state = Launch();
    std::unique_lock<std::mutex> lock(state.mutex);
    // Missing options are reported whatever `recent` says and do not set it; the caller's details
    // are dropped.
    if (!options) {
        state.code = kLaunchPlain;
        state.details.clear();
        auto callback = state.callback;
        lock.unlock();
        Report(callback, kLaunchPlain, std::string());
        return;
    }
    int32_t code = kLaunchNothing;
    const Json::Value& value = *options;
    bool localNotificationObject = IsObjectOfClass(value, platform::kClassLocalNotification);
    // A local notification object is itself a JSON object, so it is kept away from the key lookups
    // below.
    if (value.isObject() && !localNotificationObject) {
        // Later checks win over earlier ones. Options with both notification keys count as local,
        // but a top-level "aps" turns either into kLaunchPushPayload, and a user activity returns
        // before "aps" is looked at.
        if (value.isMember(platform::kLaunchOptionsLocalNotificationKey)) {
            code = kLaunchLocalNotification;
        } else if (value.isMember(platform::kLaunchOptionsRemoteNotificationKey)) {
            code = kLaunchRemoteNotification;
        }
        const Json::Value* activities = value.find(
            platform::kLaunchOptionsUserActivityDictionaryKey,
            platform::kLaunchOptionsUserActivityDictionaryKey +
                std::char_traits<char>::length(platform::kLaunchOptionsUserActivityDictionaryKey));
        if (activities && HoldsUserActivity(*activities)) {
            // The activity itself arrives through ContinueUserActivity.
            state.code = kLaunchUserActivity;
            // Nothing is reported and `recent` is left alone, so the ContinueUserActivity that
            // follows can make the report.
            return;
        }
        if (value.isMember("aps"))
            code = kLaunchPushPayload;
    }
    if (localNotificationObject)
        code = kLaunchLocalNotificationObject;
    std::shared_ptr<Callback> callback;
    // The first call of a burst wins. With calls at 0, 0.5 and 1.2 seconds, the second changes
    // neither code nor details, and the third is reported because the first timer cleared the flag
    // at 1.0. The second call's timer then clears it again at 1.5.
    bool report = !state.recent;
    if (report) {
        state.code = code;
        state.details = details;
        callback = state.callback;
    }
    state.recent = true;
    // Each processing clears the flag one second after itself, so a quick
    // series clears one second after its first call.
    state.clearTimers.push_back(platform::RunLoop::Main().AddTimer(1.0, false, [] {
        LaunchState& launch = Launch();
        std::lock_guard<std::mutex> hold(launch.mutex);
        launch.recent = false;
    }));
    lock.unlock();
    if (report)
        Report(callback, code, details);
}

bool NativeNotificationsInfo::ContinueUserActivity(const std::optional<Json::Value>& activity) {
    // Member lookup with [] needs an object, so other JSON values are turned away first. A missing
    // member then reads as null and fails isString.
    if (!activity || !activity->isObject())
        return false;
    const Json::Value& type = (*activity)["activityType"];
    if (!type.isString() || type.asString() != platform::kUserActivityTypeBrowsingWeb) {
        return false;
    }
    const Json::Value& url = (*activity)["webpageURL"];
    LaunchState& state = Launch();
    std::unique_lock<std::mutex> lock(state.mutex);
    // An address that is missing or not a string gives empty details, yet the activity still
    // counts as handled.
    state.details = url.isString() ? url.asString() : std::string();
    // A code of kLaunchUserActivity from the launch is kept; after any other code, the activity is
    // recorded as kLaunchWebBrowsing.
    if (state.code != kLaunchUserActivity)
        state.code = kLaunchWebBrowsing;
    int32_t code = state.code;
    std::string details = state.details;
    // Soon after a processed launch the activity is stored but not reported; the getters still
    // show it.
    auto callback = state.recent ? nullptr : state.callback;
    lock.unlock();
    Report(callback, code, details);
    return true;
}

void NativeNotificationsInfo::SetLaunchResumeOptionsCallback(Callback callback) {
    LaunchState& state = Launch();
    std::unique_lock<std::mutex> lock(state.mutex);
    // An empty function is stored as null, which Report skips.
    auto installed = callback ? std::make_shared<Callback>(std::move(callback)) : nullptr;
    auto previous = std::move(state.callback);
    state.callback = installed;
    int32_t code = state.code;
    std::string details = state.details;
    lock.unlock();
    // Released outside the lock, since destroying what the old callback captured may run code that
    // calls back in here.
    previous.reset();
    // Replays the stored outcome, so a callback installed after the launch still learns of it.
    if (code != kLaunchNothing)
        Report(installed, code, details);
}

void NativeNotificationsInfo::UnregisterCallback() {
    LaunchState& state = Launch();
    std::unique_lock<std::mutex> lock(state.mutex);
    // The old callback is destroyed on return, after the unlock. A report that has already copied
    // the pointer can still run it after this call.
    auto previous = std::move(state.callback);
    state.callback.reset();
    lock.unlock();
}

int32_t NativeNotificationsInfo::GetLaunchResumeOptions() {
    LaunchState& state = Launch();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.code;
}

// Code and details are read under separate locks, so another launch may fall between the two
// getters; the callback receives a matching pair.
std::string NativeNotificationsInfo::GetLaunchResumeDetails() {
    LaunchState& state = Launch();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.details;
}

bool GetNotificationsStatus() {
    return NativeNotificationsInfo::NotificationsStatus();
}

void SetLaunchResumeCallback(NativeNotificationsInfo::Callback callback) {
    NativeNotificationsInfo::SetLaunchResumeOptionsCallback(callback);
}

void UnregisterLaunchResumeCallback() {
    NativeNotificationsInfo::UnregisterCallback();
}

namespace testing {

void ResetNotificationsInfo() {
    LaunchState& state = Launch();
    std::unique_lock<std::mutex> lock(state.mutex);
    // Cancelled so that a timer from before the reset cannot clear a `recent` flag set after it.
    for (platform::RunLoop::TimerId id : state.clearTimers) {
        platform::RunLoop::Main().InvalidateTimer(id);
    }
    state.clearTimers.clear();
    state.code = kLaunchNothing;
    state.details.clear();
    state.recent = false;
    auto previous = std::move(state.callback);
    state.callback.reset();
    lock.unlock();
}

bool LaunchRecentFlag() {
    LaunchState& state = Launch();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.recent;
}

}  // namespace testing
}  // namespace icp
