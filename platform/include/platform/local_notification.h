// The stand-in OS's user-notification services: the notification types the
// user allowed, the application icon's badge and the local notifications the
// program scheduled. A headless host has no notification centre to show them,
// so scheduled notifications are only kept (and listed) until cancelled.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Notification type bits, as the user allows them.
enum NotificationType : uint32_t {
    kNotificationTypeBadge = 1,
    kNotificationTypeSound = 2,
    kNotificationTypeAlert = 4,
};

inline constexpr const char* kLocalNotificationDefaultSound = "UILocalNotificationDefaultSoundName";

struct LocalNotification {
    double fireDate = 0.0;  // seconds since 1970
    std::string timeZone;   // empty: fires in absolute time
    std::string alertBody;
    std::string alertAction;  // empty: no action button
    std::string soundName;
    int32_t applicationIconBadgeNumber = 0;
    std::map<std::string, std::string> userInfo;
};

// The user allows every type asked for (the host has nobody to ask).
void RegisterUserNotificationSettings(uint32_t types);
uint32_t CurrentUserNotificationTypes();
void RegisterForRemoteNotifications(uint32_t types);
uint32_t EnabledRemoteNotificationTypes();
// Whether the application offers its current user-notification settings at
// all (systems before 8 do not): setting "notifications.userSettings", default on.
bool OffersUserNotificationSettings();

void SetApplicationIconBadgeNumber(int32_t number);
int32_t ApplicationIconBadgeNumber();

// The name of the system's default time zone ("TZ", else "UTC").
std::string DefaultTimeZoneName();

void ScheduleLocalNotification(const LocalNotification& notification);
void CancelAllLocalNotifications();
std::vector<LocalNotification> ScheduledLocalNotifications();

// Forgets every registration, the badge and the schedule (tests).
void ResetNotificationServices();

}  // namespace platform
