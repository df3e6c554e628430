// The product's identity towards the online services, read from the bundle's
// info dictionary (platform settings "info.OnlineClientId" and
// "info.ServiceLocatorHost") with the built-in values as defaults. The
// game's settings tables cannot hold them: their values end at the first
// ":", and a client id is made of ":"-separated fields. Neither value is
// ever logged.
#pragma once

#include <string>

// Info-dictionary keys.
constexpr const char* kOnlineClientIdKey = "OnlineClientId";
constexpr const char* kServiceLocatorHostKey = "ServiceLocatorHost";

// The client id the online-services client is created with.
std::string OnlineClientId();
// The host of the service locator (no scheme, no path).
std::string ServiceLocatorHost();
