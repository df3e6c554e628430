// The REST calls of the services that are plain request builders: one row per
// call (its request type, method, path template, parameters, headers and how
// the answer goes back), and one manager class that sends any row of its
// service. The arguments of a call are a JSON object under the row's names,
// the same object the request form of an operation carries, so the queued
// forms and the direct calls build identical requests.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/ServiceManagers/BaseServiceManager.h"

struct RestCallRow {
    enum Result : int32_t { kStatus = 0, kText = 1, kBytes = 2 };
    enum Flags : uint32_t {
        kNoScheme = 1,         // the host already carries its scheme
        kArgsFromRequest = 2,  // the arguments are the request's parameters
        kEtagOnSuccess = 4,    // "Etag" kept on 0 and 304
        kEtagAlways = 8,       // "ETag", else "Etag", whatever the status
        kNoRedirects = 16,
        kQuietStart = 32,  // no "Starting request" line
        kEventStream = 64,
        kEtagToRequest = 128,  // "Etag" into the request's "etag" on 0
    };

    int32_t type;
    const char* service;  // the manager's service key
    const char* name;     // the operation
    int32_t method;       // ServiceRequest::Method
    // Literal text with variable pieces "{literal|name}": the value of the
    // argument `name`, URL-encoded, appended with the literal before it, or
    // neither when the value is empty. "$client" is the manager's client
    // id; a "#kind" suffix maps the value (order, transport, credential,
    // path, or an enumeration's name). "[literal|flag]" is a literal
    // appended when the flag is true; "@url" the caller's whole URL.
    const char* path;
    // Space-separated keys in order; the first without "&". "key" a text,
    // "key:u" unsigned sent when not 0, "key:i" signed above 0, "key:z"
    // signed 0 or above, "key:j" compact JSON, "key:b" "true"/"false"
    // always, "key:B" "True"/"False" always, "key:s" an array's styled
    // JSON, "key#enumeration" a number's text, "key=value?flag" a fixed
    // value when the flag is true,
    // "key?flag" a text sent only when the flag is true, "key|other" the
    // first key whose value is not empty. "@..." are the multi-key parts.
    const char* params;
    // "Name=arg" a header from a text argument when not empty, "@range",
    // "@headers" (the argument "headers", an object, copied whole),
    // "<Name" a response header asked for.
    const char* headers;
    int32_t result;
    uint32_t flags;
    // The type the record carries when it is not the row's: calls that
    // share one REST request are cancelled together.
    int32_t recordType = 0;
};

struct RestOutcome {
    std::string text;      // kText (and kBytes, for callers that want text)
    void* data = nullptr;  // kBytes: malloc'ed copy the caller frees
    int32_t size = 0;
    std::string etag;  // for the rows that hand back an entity tag
    bool etagSet = false;
};

namespace RestCatalogue {

// Every row of every service, in the catalogue's order.
const std::vector<RestCallRow>& Rows();
const RestCallRow* Find(int32_t type);

// Fills the record's type, method, scheme, path and parameters and its
// headers. -22 when a variable piece is empty but more path follows it:
// the request would address another resource.
int32_t Build(const RestCallRow& row, const Json::Value& args, const std::string& clientId,
              ServiceRequest& record);

// The text of a number of a named enumeration ("transport", "visibility",
// "connection", "request", "membership", "group", "field", "object",
// "delivery"); "" outside its table, so that the key or piece is dropped.
std::string EnumerationText(const std::string& enumeration, int64_t number);

}  // namespace RestCatalogue

// A service's REST manager whose calls are rows of the catalogue.
class CatalogueServiceManager : public BaseServiceManager {
public:
    CatalogueServiceManager(const std::string& serviceKey, const std::string& host,
                            const std::string& clientId, bool relocatable = true);
    ~CatalogueServiceManager() override;

    bool NeedsRelocation() override;

    // Sends the row of `type` (a row of this service) with the arguments;
    // returns the base's status, -22 for a path that cannot be built and
    // -1996 for a type that is not one of this service's rows.
    int32_t Call(int32_t type, const Json::Value& args, NimbraRequest* request,
                 RestOutcome* outcome);

    // The entity tag of the last configuration download (0 or 304).
    int32_t GetLastEtag(std::string* out);
    // The client locates this service again for the account's credential.
    void LocateWithCredential(int32_t accountType) {
        locateWithCredential_ = true;
        locateAccountType_ = accountType;
    }

private:
    bool relocatable_;
    kqwebtools::Mutex etagLock_;
    std::string lastEtag_;
};

// The alert stream manager: its calls hand every server-sent event to one
// callback (kind 1 with the data, 2 when the transfer ended, 3 when it is
// neither running with a stream nor ended).
class Mabrel : public CatalogueServiceManager {
public:
    using AlertCallback = std::function<void(int32_t kind, const std::string& text, void* user)>;

    Mabrel(const std::string& host, const std::string& clientId);
    ~Mabrel() override;

    // 7001 and 7002: the callback replaces the previous one first.
    int32_t Alerts(int32_t type, const Json::Value& args, AlertCallback callback, void* userData,
                   NimbraRequest* request);
    void OnEventStream(kqwebtools::UrlConnection& connection) override;
    // Whether a call has opened its stream on this manager.
    bool HasStream();

private:
    void Notify(int32_t kind, const std::string& text);
    // Kind 2 or 3 once per callback: the hook sees a transfer that failed
    // or ended on every pass until its answer is handled, and the state it
    // reads may move on between the base's look and its own.
    void NotifyEnding(int32_t kind);

    kqwebtools::Mutex callbackLock_;
    AlertCallback callback_;
    void* userData_ = nullptr;
    // Whether the current callback was told its stream ended.
    bool ended_ = false;
};

// The manager of a service key with the catalogue's defaults: the located
// host, except for the data-centre service and the global device id.
std::shared_ptr<CatalogueServiceManager> MakeCatalogueManager(const std::string& serviceKey,
                                                              const std::string& host,
                                                              const std::string& clientId);
