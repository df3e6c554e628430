/*
 * Answers the client id and the service locator's host from the info dictionary, each with a
 * built-in default.
 */
#include "online_settings.h"

#include "platform/settings.h"

namespace {

constexpr const char* kDefaultClientId = "0069:96154:5.0.8b:arr:hkaroxdp";
constexpr const char* kDefaultLocatorHost = "locator.veld2.example";

// The fallback is taken when the key is absent; the value found is not checked here.
std::string infoOr(const char* key, const char* fallback) {
    return platform::HasInfoValue(key) ? platform::InfoString(key) : std::string(fallback);
}

}  // namespace

std::string OnlineClientId() {
    return infoOr(kOnlineClientIdKey, kDefaultClientId);
}

std::string ServiceLocatorHost() {
    return infoOr(kServiceLocatorHostKey, kDefaultLocatorHost);
}
