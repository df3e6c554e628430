// The request trace: a JSON record of one transfer (who sent it, how its URL
// splits, libcurl's timings and, for textual answers, the body), kept with
// the connection and never logged by the library.
#pragma once

#include <json/value.h>

#include <string>

#include "impl.h"

namespace kqwebtools {

// Adds "protocol" and, for HTTP and HTTPS, "path", "authority_port", "port"
// and "authority" of `url` to `request`.
void SplitTraceUrl(const std::string& url, Json::Value& request);

// The trace text of the transfer just performed on `easy`; `response` is
// null when the transfer failed.
std::string BuildTrace(CURL* easy, int32_t method, const std::string& data,
                       const std::string& instanceId, const ResponseData* response);

}  // namespace kqwebtools
