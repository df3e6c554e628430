/*
 * Holds notification types, the icon badge and the scheduled local notifications in memory, as one
 * record guarded by a mutex. Registering and scheduling only store what they are given for the
 * getters to return; nothing here delivers a notification. Each function that touches the record
 * locks it for its whole body and calls no other that locks, which matters because std::mutex is
 * not recursive.
 */
#include "platform/local_notification.h"

#include "platform/settings.h"

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

struct NotificationState {
    std::mutex mutex;
    uint32_t userTypes = 0;
    uint32_t remoteTypes = 0;
    int32_t badge = 0;
    std::vector<LocalNotification> scheduled;
};

NotificationState& Notifications() {
    static NotificationState state;
    return state;
}

}  // namespace

void RegisterUserNotificationSettings(uint32_t types) {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    // Replaces the earlier value and does not add bits to it: 1 and then 4 leaves 4, not 5.
    state.userTypes = types;
}

bool OffersUserNotificationSettings() {
    return GetSettingBool("notifications.userSettings", true);
}

uint32_t CurrentUserNotificationTypes() {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    return state.userTypes;
}

void RegisterForRemoteNotifications(uint32_t types) {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.remoteTypes = types;
}

uint32_t EnabledRemoteNotificationTypes() {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    return state.remoteTypes;
}

void SetApplicationIconBadgeNumber(int32_t number) {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.badge = number;
}

int32_t ApplicationIconBadgeNumber() {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    return state.badge;
}

std::string DefaultTimeZoneName() {
    const char* tz = std::getenv("TZ");
    // An unset TZ and an empty one both give UTC. Any other value is returned as written, without
    // checking that it names a zone.
    return tz != nullptr && *tz != '\0' ? std::string(tz) : std::string("UTC");
}

void ScheduleLocalNotification(const LocalNotification& notification) {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.scheduled.push_back(notification);
}

void CancelAllLocalNotifications() {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.scheduled.clear();
}

std::vector<LocalNotification> ScheduledLocalNotifications() {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    // The copy is made under the lock, so the caller can walk it while other threads schedule or
    // cancel.
    return state.scheduled;
}

void ResetNotificationServices() {
    NotificationState& state = Notifications();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.userTypes = 0;
    state.remoteTypes = 0;
    state.badge = 0;
    state.scheduled.clear();
}

}  // namespace platform
