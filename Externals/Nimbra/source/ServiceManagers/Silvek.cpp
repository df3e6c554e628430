// The service locator.
#include "Nimbra/ServiceManagers/Silvek.h"

#include <kqwebtools/codec.h>
#include <kqwebtools/json.h>
#include <kqwebtools/mask.h>

#include <ctime>

#include "Nimbra/NimbraLog.h"

namespace {

// Locator requests are all GET; the caller fills in the URL and the parameters afterwards.
std::shared_ptr<ServiceRequest> MakeRecord(const NimbraRequest* request, int32_t type) {
    auto record = std::make_shared<ServiceRequest>(request);
    record->method = ServiceRequest::kGet;
    record->requestType = type;
    return record;
}

}  // namespace

Silvek::Silvek(const std::string& clientId, const std::string& locatorHost,
               CredentialSource credentials)
    : BaseServiceManager("silvek", clientId, 1),
      locatorHost_(locatorHost),
      credentials_(std::move(credentials)) {
    SetDateHeader("");
}

Silvek::~Silvek() = default;

int32_t Silvek::GetServiceRequestType(const std::string& name) {
    // Names are compared exactly, case included. "matchmaker" and "lobby" share 3013, and an
    // unknown name gives 0, with which Locate still sends its request.
    static const struct {
        const char* name;
        int32_t type;
    } kTypes[] = {{"auth", 3006},    {"storage", 3007},     {"message", 3008},
                  {"feeds", 3009},   {"leaderboard", 3010}, {"social", 3011},
                  {"asset", 3012},   {"matchmaker", 3013},  {"lobby", 3013},
                  {"lottery", 3014}, {"voice", 3015},       {"config", 3016},
                  {"alert", 3017},   {"schedule", 3018},    {"transaction", 3019}};
    for (const auto& entry : kTypes) {
        if (name == entry.name) {
            return entry.type;
        }
    }
    return 0;
}

// lock_ guards the date, the status text and the cached configuration. It is separate from the
// manager's lock, which is already held when OnConfigResponse takes this one.
void Silvek::SetDateHeader(const std::string& value) {
    kqwebtools::ScopedMutex lock(lock_);
    dateText_ = value;
}

std::string Silvek::GetDateHeader() {
    kqwebtools::ScopedMutex lock(lock_);
    return dateText_;
}

std::string Silvek::GetStatus() {
    kqwebtools::ScopedMutex lock(lock_);
    return statusText_.empty() ? "Info Unavailable" : statusText_;
}

void Silvek::OnConfigResponse(const std::string& body, ServiceRequest& record) {
    // Runs inside the base's update with the manager's lock held, so the host
    // is written directly rather than through SetServiceUrl.
    if (record.responseCode != 0 || record.GetUrl(host_).find(locatorHost_) == std::string::npos) {
        return;
    }
    Json::Value answer;
    if (kqwebtools::ParseJson(body.data(), body.size(), answer) != 0) {
        // Unreadable or nested too deeply: the configuration is not applied,
        // and the caller's look for the locator's URL fails (-34).
        NimbraLog(2, "[Silvek] the configuration answer of %s is no readable JSON (%zu bytes)\n",
                  kqwebtools::MaskSecrets(record.GetUrl(host_)).c_str(), body.size());
        return;
    }
    if (answer.isObject() && answer.isMember("silvek")) {
        const Json::Value& url = answer["silvek"];
        // A member that is present but no string empties the host, while a missing one leaves the
        // old host in place.
        host_ = url.isString() ? url.asString() : "";
    }
    kqwebtools::ScopedMutex lock(lock_);
    if (answer.isObject() && answer.isMember("status")) {
        const Json::Value& status = answer["status"];
        statusText_ = status.isString() ? status.asString() : "";
    }
    // The whole answer replaces the cache, whatever its type, so each reader checks isObject
    // before looking for a member.
    cache_ = answer;
}

// With an empty data center the path ends after the client id, as in "/config/game1"; with "eu" it
// becomes "/config/game1/datacenters/eu/urls". body is dereferenced without a check and must not
// be null.
int32_t Silvek::SendConfigRequest(const std::string& dataCenter, std::string* body,
                                  const NimbraRequest* request) {
    auto record = MakeRecord(request, 3005);
    record->fullUrl = "https://" + locatorHost_ + "/config/" + kqwebtools::UrlEncode(GetClientId());
    if (!dataCenter.empty()) {
        // Encoded, unlike the first clients did: a name is outside input and
        // must not reshape the path.
        record->fullUrl += "/datacenters/" + kqwebtools::UrlEncode(dataCenter) + "/urls";
    }
    return SendRequestForText(record, *body);
}

static int32_t SilvekMemberOf(const std::string& body, std::string* url) {
    Json::Value answer;
    // The order of these tests matters: parsing fills answer, and the member lookup is valid only
    // on an object. On failure *url keeps its old value.
    if (kqwebtools::ParseJson(body.data(), body.size(), answer) != 0 || !answer.isObject() ||
        !answer["silvek"].isString()) {
        return -34;
    }
    *url = answer["silvek"].asString();
    return 0;
}

int32_t Silvek::GetLocatorConfig(std::string* url, const NimbraRequest* request) {
    std::string body;
    const int32_t status = SendConfigRequest("", &body, request);
    if (status != 0) {
        return status;
    }
    // The URL is read from the body of this very answer rather than from the cache, which another
    // request may have replaced meanwhile.
    return SilvekMemberOf(body, url);
}

int32_t Silvek::GetDatacenterConfig(const std::string& dataCenter, std::string* url,
                                    const NimbraRequest* request) {
    std::string body;
    const int32_t status = SendConfigRequest(dataCenter, &body, request);
    if (status != 0) {
        return status;
    }
    return SilvekMemberOf(body, url);
}

// Answers from the cache alone and sends nothing: -3 for a name that is empty or not cached, -34
// for a cached member that is no string.
int32_t Silvek::GetCachedServiceUrl(const std::string& name, std::string* host) {
    if (name.empty()) {
        return -3;
    }
    kqwebtools::ScopedMutex lock(lock_);
    if (!cache_.isObject() || !cache_.isMember(name)) {
        return -3;
    }
    const Json::Value& value = cache_[name];
    if (!value.isString()) {
        return -34;
    }
    *host = value.asString();
    return 0;
}

// The cache is asked first, then "silvek" goes to the configuration request, and other names go to
// "/locate" on the configured host. *host is written only on success.
int32_t Silvek::Locate(const std::string& name, const std::string* credential, std::string* host,
                       const NimbraRequest* request) {
    if (name.empty()) {
        return -3;
    }
    {
        // lock_ is let go at the end of this block, before anything is sent, because handling a
        // configuration answer takes it too.
        kqwebtools::ScopedMutex lock(lock_);
        if (cache_.isObject() && cache_.isMember(name)) {
            const Json::Value& value = cache_[name];
            // A member that is no string is refused rather than converted
            // (an object would not convert at all).
            if (!value.isString()) {
                return -34;
            }
            *host = value.asString();
            return 0;
        }
    }
    if (name == "silvek") {
        std::string body;
        const int32_t status = SendConfigRequest("", &body, request);
        if (status == 0) {
            *host = body;
        }
        return status;
    }
    const std::string base = GetHost();
    // Without a host there is nowhere to send "/locate", so a configuration has to be applied
    // before other services can be found.
    if (base.empty()) {
        return -4;
    }
    auto record = MakeRecord(request, GetServiceRequestType(name));
    record->pathWithQuery = "/locate";
    std::string query;
    // Each literal carries its own separator, so "service=" has to come first and the later ones
    // start with "&".
    AppendParamTo(query, "service=", name);
    if (credential == nullptr) {
        // 3017 is the type of "alert". The missing credential is only logged, and the request is
        // still sent.
        if (record->requestType == 3017) {
            NimbraLog(1, "Mabrel needs a credential to be discovered");
        }
    } else {
        AppendParamTo(query, "&client_id=", GetClientId());
        AppendParamTo(query, "&credential=", *credential);
    }
    record->body = query;
    record->fullUrl = base + "/locate";
    std::string body;
    const int32_t status = SendRequestForText(record, body);
    if (status == 0) {
        *host = body;
    }
    return status;
}

int32_t Silvek::GetServiceUrl(const std::string& name, std::string* host,
                              const NimbraRequest* request) {
    return Locate(name, nullptr, host, request);
}

int32_t Silvek::GetServiceUrlForCredential(int32_t accountType, const std::string& name,
                                           std::string* host, const NimbraRequest* request) {
    if (name.empty()) {
        return -3;
    }
    // The finding is carried out of the block in a flag, because Locate takes lock_ itself and
    // looks the name up again.
    bool cached = false;
    {
        kqwebtools::ScopedMutex lock(lock_);
        cached = cache_.isObject() && cache_.isMember(name);
    }
    // A cached name needs no credential, so the credential source is not asked.
    if (cached) {
        return Locate(name, nullptr, host, request);
    }
    // Fails before the credential source is called when Locate could not send anyway. "silvek" is
    // exempt because its request goes to the locator host.
    if (name != "silvek" && GetHost().empty()) {
        return -4;
    }
    if (!credentials_) {
        return 811;
    }
    std::string credential;
    const int32_t found = credentials_(accountType, &credential);
    // 811 is passed on as it is, and it is also the answer when no source was set. Other failures
    // of the source become -4.
    if (found == 811) {
        return 811;
    }
    if (found != 0) {
        return -4;
    }
    return Locate(name, &credential, host, request);
}

// Asks for the location of "auth" only to get an answer with a date; the body of the answer is not
// used.
int32_t Silvek::GetServerTime(int64_t* seconds, const NimbraRequest* request) {
    const std::string base = GetHost();
    if (base.empty()) {
        return -4;
    }
    auto record = MakeRecord(request, 3001);
    record->fullUrl = base + "/locate";
    record->pathWithQuery = "/locate";
    record->body = "service=auth";
    const int32_t status = SendRequest(record);
    if (status != 0) {
        *seconds = -1;
        return status;
    }
    const std::string date = GetDateHeader();
    *seconds = -1;
    if (!date.empty()) {
        tm parts{};
        // The format stops before the zone, so in "Thu, 01 Jan 1970 00:01:00 GMT" the last word is
        // left unread and the result is 60. A null end means that the text did not fit the format.
        const char* end = strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S", &parts);
        // The header is always GMT: timegm, in 64 bits, not the device's
        // local-time conversion held in 32.
        if (end != nullptr) {
            const time_t value = timegm(&parts);
            // timegm reports failure as -1, which is also the mark for "no time" here, so a
            // missing, unreadable or unconvertible date ends as -5001.
            if (value != static_cast<time_t>(-1)) {
                *seconds = static_cast<int64_t>(value);
            }
        }
    }
    return *seconds == -1 ? -5001 : 0;
}
