// What the OS hands the application when it opens it: the launch options
// and a continued user activity, as JSON texts. A headless host is opened by
// nobody, so both come from the files named by the settings "launch.options"
// and "launch.userActivity", or are injected by tests. The core package
// reads the texts (see its notifications info).
//
// The options text holds a dictionary (a JSON object) keyed by the launch
// keys below. An object with "$class": "UILocalNotification" stands for a
// local notification and one with "$class": "NSUserActivity" for a user
// activity ("activityType", "webpageURL"); anything else is plain data.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

inline constexpr const char* kLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* kLaunchOptionsLocalNotificationKey =
    "UIApplicationLaunchOptionsLocalNotificationKey";
inline constexpr const char* kLaunchOptionsUserActivityDictionaryKey =
    "UIApplicationLaunchOptionsUserActivityDictionaryKey";
inline constexpr const char* kUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";
inline constexpr const char* kClassLocalNotification = "UILocalNotification";
inline constexpr const char* kClassUserActivity = "NSUserActivity";

// Files larger than this are refused.
inline constexpr size_t kMaxLaunchOptionsBytes = 1u << 20;

// The text a test set, else the file's (none without the setting; a file
// that cannot be read or is too large is reported on stderr, naming it, and
// gives none).
std::optional<std::string> LaunchOptionsText();
std::optional<std::string> ContinuedUserActivityText();
void SetLaunchOptionsText(const std::optional<std::string>& text);
void SetContinuedUserActivityText(const std::optional<std::string>& text);
// Forgets what tests set.
void ResetLaunchOptions();

}  // namespace platform
