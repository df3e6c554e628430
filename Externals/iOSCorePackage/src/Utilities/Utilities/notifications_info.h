// How the application was last opened (a notification, a user activity, a
// web link, or plainly) as a code with a details text, reported to one
// callback; and whether the user allows notifications. Main thread only, as
// the application delegate that feeds it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace icp {

enum LaunchResumeCode : int32_t {
    kLaunchNothing = -1,
    kLaunchPlain = 0,
    kLaunchRemoteNotification = 1,
    kLaunchLocalNotification = 2,
    kLaunchUserActivity = 3,
    kLaunchPushPayload = 5,
    kLaunchLocalNotificationObject = 6,
    kLaunchWebBrowsing = 7,
};

class NativeNotificationsInfo {
public:
    using Callback = std::function<void(int32_t code, const std::string& details)>;

    static bool NotificationsStatus();
    // Nothing while the application is active. After options were processed,
    // further reports are silenced for one second (a main-loop timer per call).
    static void ProcessLaunchResumeOptions(const std::optional<Json::Value>& options,
                                           const std::string& details);
    // Takes web-browsing activities only.
    static bool ContinueUserActivity(const std::optional<Json::Value>& activity);
    // A new callback hears the recorded code at once unless it is -1.
    static void SetLaunchResumeOptionsCallback(Callback callback);
    static void UnregisterCallback();
    static int32_t GetLaunchResumeOptions();
    static std::string GetLaunchResumeDetails();
};

// Reads launch-option or user-activity JSON (kqwebtools' reader, with its
// depth cap); false, naming the problem in `error`, for a text it refuses.
bool ParseLaunchJson(const std::string& text, Json::Value& out, std::string& error);
// True when `value` is an object of the named "$class".
bool IsObjectOfClass(const Json::Value& value, const char* className);
// The platform's launch options and continued activity, parsed; none when
// there are none or their text is refused (reported on stderr).
std::optional<Json::Value> LoadLaunchOptions();
std::optional<Json::Value> LoadContinuedUserActivity();

bool GetNotificationsStatus();
void SetLaunchResumeCallback(NativeNotificationsInfo::Callback callback);
void UnregisterLaunchResumeCallback();

namespace testing {
// Back to the start: code -1, no details, no callback, the flag clear and its
// timers cancelled.
void ResetNotificationsInfo();
bool LaunchRecentFlag();
}  // namespace testing

}  // namespace icp
