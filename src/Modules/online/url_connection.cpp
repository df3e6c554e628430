/*
 * Carries one listing of data centres from URL to JSON. After Start has initialised the tools,
 * DataCenterListUrl builds the address, StartGet sends the request, and ReadAnswer is polled on
 * the connection until it yields text for ParseDataCenterList. No state is kept here: the tools
 * and the connection belong to the caller.
 */
#include "url_connection.h"

#include "kqwebtools/codec.h"
#include "online_json.h"
#include "platform/settings.h"

namespace WebTools {

int32_t Start(kqwebtools::KqWebTools& tools) {
    if (platform::HasSetting("http.caFile")) {
        kqwebtools::SetDefaultCaFile(platform::GetSetting("http.caFile", "").c_str());
    }
    return tools.Initialize(kqwebtools::KqWebTools::CreationSettings());
}

kqwebtools::UrlConnection StartGet(kqwebtools::KqWebTools& tools, const std::string& url) {
    // A server that keeps the answer alive with a byte now and then would
    // otherwise hold the listing, and the next try, for ever.
    kqwebtools::UrlConnection::CreationSettings settings;
    settings.totalTimeoutS = kGetDeadlineS;
    kqwebtools::UrlConnection connection = tools.CreateUrlConnection(settings);
    kqwebtools::UrlRequest request = tools.CreateUrlRequest();
    if (request.SetUrl(url) == 0 && request.SetMethod(kqwebtools::kMethodGet) == 0) {
        connection.StartRequest(request);
    }
    return connection;
}

// `text` keeps its old contents when the connection or status check fails; once those pass it is
// cleared, so a failed body read cannot leave an earlier answer in it.
bool ReadAnswer(const kqwebtools::UrlConnection& connection, std::string& text) {
    if (connection.GetState() != kqwebtools::kConnectionReady || connection.GetLastError() != 0) {
        return false;
    }
    const kqwebtools::UrlResponse response = connection.GetUrlResponse();
    if (response.GetResponseCode() == 0 || response.IsHttpError()) {
        return false;
    }
    text.clear();
    return response.GetDataAsString(text) == 0;
}

}  // namespace WebTools

std::string DataCenterListUrl(const std::string& locatorHost, const std::string& clientId) {
    return "https://" + locatorHost + "/config/" + kqwebtools::UrlEncode(clientId) + "/datacenters";
}

bool ParseDataCenterList(const std::string& text, Json::Value& list) {
    return ParseOnlineJson(text, list, true);
}
