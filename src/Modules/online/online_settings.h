// The product's identity towards the online services, read from the device
// profile's "Device" group with the built-in values as defaults. Neither
// value is ever logged.
#pragma once

#include <string>

// Settings keys.
constexpr const char* kOnlineClientIdKey = "OnlineClientId";
constexpr const char* kServiceLocatorHostKey = "ServiceLocatorHost";

// The client id the online-services client is created with.
std::string OnlineClientId();
// The host of the service locator (no scheme, no path).
std::string ServiceLocatorHost();
