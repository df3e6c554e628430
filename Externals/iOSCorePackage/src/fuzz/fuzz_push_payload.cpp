// Push payloads as the network delivers them: parsed, then handed to the
// delegate's launch and running handling, which must take any shape of
// payload (wrong kinds, missing keys, huge texts) without a fault.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "GameDelegate/GameDelegate.h"
#include "Utilities/notifications_info.h"
#include "platform/alert.h"
#include "platform/settings.h"

namespace {

class FuzzDelegate : public GameDelegate {
public:
    using GameDelegate::HandleLaunchOptions;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::SetSetting("alert.autoAnswer", "-1");
    Json::Value payload;
    std::string error;
    if (!icp::ParseLaunchJson(std::string(reinterpret_cast<const char*>(data), size), payload,
                              error)) {
        return 0;
    }
    ResetLaunchTracking();
    FuzzDelegate delegate;
    delegate.DidReceiveRemoteNotification(payload);
    Json::Value options(Json::objectValue);
    options["UIApplicationLaunchOptionsRemoteNotificationKey"] = payload;
    options["UIApplicationLaunchOptionsLocalNotificationKey"] = payload;
    delegate.HandleLaunchOptions(&options);
    delegate.HandleLaunchOptions(&payload);
    if (delegate.PromotionAlert() != nullptr) {
        delegate.PromotionAlert()->PressButton(1);
    }
    if (delegate.UpdateAlert() != nullptr) {
        delegate.UpdateAlert()->PressButton(0);
    }
    return 0;
}
