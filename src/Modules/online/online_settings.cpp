#include "online_settings.h"

#include "settings_manager.h"

namespace {

constexpr const char* kDefaultClientId = "0069:96154:5.0.8b:arr:hkaroxdp";
constexpr const char* kDefaultLocatorHost = "locator.veld2.example";

}  // namespace

std::string OnlineClientId() {
    static const FixedString128 key(kOnlineClientIdKey);
    return GetDeviceProfileString(key, kDefaultClientId);
}

std::string ServiceLocatorHost() {
    static const FixedString128 key(kServiceLocatorHostKey);
    return GetDeviceProfileString(key, kDefaultLocatorHost);
}
