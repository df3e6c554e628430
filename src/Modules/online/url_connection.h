// The game's road to plain HTTP requests (today only the listing of the data
// centres), through the web tools: the game owns one kqwebtools::KqWebTools
// and starts kqwebtools::UrlConnection requests on it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "kqwebtools/kqwebtools.h"

namespace WebTools {

// Starts the game's instance of the web tools. The trusted certificates are
// the platform setting "http.caFile" when it is set (libcurl reads no
// environment for them), else the system's.
int32_t Start(kqwebtools::KqWebTools& tools);

// The longest a GET of StartGet takes; past it the request fails as timed
// out (-100008) and the caller's retry takes over.
inline constexpr int32_t kGetDeadlineS = 30;

// A GET of `url` on a new connection; the connection is invalid, or failed,
// when the request could not be started.
kqwebtools::UrlConnection StartGet(kqwebtools::KqWebTools& tools, const std::string& url);

// The body of a finished request as text. False while it runs, after a
// transfer error and for an HTTP error status: the caller tries again later.
bool ReadAnswer(const kqwebtools::UrlConnection& connection, std::string& text);

}  // namespace WebTools

// "https://" + host + "/config/" + the percent-encoded client id +
// "/datacenters": where the service locator lists the data centres.
std::string DataCenterListUrl(const std::string& locatorHost, const std::string& clientId);

// Reads the data-centre answer into `list` (comments allowed). A text that
// is not JSON leaves the list null; the caller still counts the answer as
// received, so the listing is not repeated. False for such a text.
bool ParseDataCenterList(const std::string& text, Json::Value& list);
