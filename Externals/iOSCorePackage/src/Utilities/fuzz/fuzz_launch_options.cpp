// Feeds arbitrary bytes as launch-option JSON through the notifications
// info, then the same value as a continued user activity.
#include <cstdint>
#include <string>

#include "Utilities/notifications_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value value;
    std::string error;
    if (!icp::ParseLaunchJson(text, value, error))
        return 0;
    icp::NativeNotificationsInfo::SetLaunchResumeOptionsCallback(
        [](int32_t code, const std::string& details) {
            (void)code;
            (void)details.size();
        });
    icp::NativeNotificationsInfo::ProcessLaunchResumeOptions(value, "fuzz");
    (void)icp::NativeNotificationsInfo::ContinueUserActivity(value);
    for (const Json::Value& member : value) {
        (void)icp::NativeNotificationsInfo::ContinueUserActivity(member);
    }
    icp::testing::ResetNotificationsInfo();
    return 0;
}
