/*
 * Fetches the store's content list and game object over HTTP, each through a request that locates
 * its server and then asks it for the data. StartRequest gives a new request copies of the
 * service's locator URL and tags; ProcessResponse turns the answer into response data and a
 * result; OnRequestFinished posts both and copies what was learned back to the service. The game
 * object is also kept on disk with its tag, and that file answers a 304, a failed request or a run
 * without network. Requests read the service's settings through a pointer, so they must be deleted
 * before the settings are.
 */
#include "service/federation/iap_federation_crm_service.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <utility>

#include "Nimbra/Nimbra.h"
#include "OnlineLibsUtils/String/String.h"
#include "iap_store/iap_store.h"
#include "internal/Console.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "platform/settings.h"
#include "service/common/iap_locator.h"
#include "service/common/iap_pending_items.h"
#include "utils/Utils.h"

namespace iap {

namespace {

constexpr const char* kFed = "[FederationCRMService] ";

// The line comes in as an argument because __LINE__ has to expand at the caller. Levels from
// kLevelInfo upwards are written as text, lower ones as errors.
void LogFederation(int32_t level, int32_t line, const std::string& message) {
    Console::Log(level, level >= kLevelInfo ? kModeText : kModeError, "IAP", __FILE__, line,
                 message);
}

void ReportFederationFailure(const char* what, int32_t code, const char* statement, int32_t line) {
    char text[160];
    // The code is printed as unsigned hex, so -10006 shows as 0xffffd8ea. The finished text then
    // becomes part of a format string, so the name passed in must hold no braces.
    std::snprintf(text, sizeof text, "FederationCRMService::%s parse failed [0x%8x] on : ", what,
                  static_cast<unsigned>(code));
    Console::Log(kLevelMinor, kModeError, "IAP", __FILE__, line,
                 OnlineLibsUtils::Format((std::string(text) + "{}\n").c_str(), statement));
}

// %g keeps six significant digits and drops trailing zeros: 1.25 gives "1.25", 2.0 gives "2" and
// 12.3456789 gives "12.3457".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

// The most a catalogue answer may be. The store shows a few dozen entries of
// a few hundred bytes (the demo's list is 2 KB); a longer answer is refused
// as a bad one.
constexpr size_t kMaxCatalogueBytes = 256 << 10;
// The most values it may hold: the list is parsed and copied again by the
// store's steps after this one, at about 130 bytes a value whatever the
// text (an empty entry is three bytes of it). 16,384 values keep each copy
// within some 2 MB; a store's few dozen entries need a few thousand.
constexpr size_t kMaxCatalogueValues = 16384;

// An answer as the log shows it: whole when short, else its start and its
// size.
std::string LoggableAnswer(const std::string& body) {
    // A body of 2,048 bytes is logged whole; one of 5,000 is logged as its first 2,048 bytes
    // followed by "... <5000 bytes in all>".
    constexpr size_t kShownBytes = 2048;
    if (body.size() <= kShownBytes)
        return body;
    return body.substr(0, kShownBytes) +
           OnlineLibsUtils::Format("... <{} bytes in all>", static_cast<uint64_t>(body.size()));
}

// The input object with the catalogue object appended under "game_object":
// the input's members keep their order, and the member is appended even
// when one of that name exists. -10006 for an input that is no object,
// -11006 for an object that is no array.
int32_t MergeGameObject(const std::string& input, const std::string& object, std::string& out) {
    // The iterative parser keeps its nesting on the heap rather than on the call stack, so deeply
    // nested text cannot exhaust the stack. The other parses of server and cache text here use the
    // same flag.
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(input.data(), input.size());
    if (document.HasParseError() || !document.IsObject())
        return -10006;
    // The array is built in the outer document's allocator, so it can be moved into that document
    // below without a deep copy and lives as long as it does. With an allocator of its own, the
    // moved value would point into memory freed with the array. An input with the member a and the
    // object [2] give an object holding a, then game_object with [2].
    rapidjson::Document array(&document.GetAllocator());
    array.Parse<rapidjson::kParseIterativeFlag>(object.data(), object.size());
    if (array.HasParseError() || !array.IsArray())
        return -11006;
    rapidjson::Value value(std::move(static_cast<rapidjson::Value&>(array)));
    document.AddMember("game_object", value, document.GetAllocator());
    out = JsonToString(document);
    return 0;
}

// ---------------------------------------------------------------------------
// Settings and result.

int32_t FederationCRMService::CreationSettings::read(const kqwebtools::JsonReader& reader) {
    // The token goes into an optional holder. Whether one is set is checked when
    // RequestContentList prepares its request, not here.
    if (const int32_t code = ReadMember(reader, "access_token", m_accessToken); code != 0) {
        ReportFederationFailure(
            "CreationSettings", code,
            "reader >> kqwebtools::JsonReader::ByName(\"access_token\", m_accessToken)", __LINE__);
        return code;
    }
    struct Required {
        const char* key;
        const char* statement;
        std::string value;
    };
    Required required[] = {
        {"client_id", "reader >> kqwebtools::JsonReader::ByName(\"client_id\", m_clientId)", {}},
        {"federation_dc",
         "reader >> kqwebtools::JsonReader::ByName(\"federation_dc\", m_federationDC)",
         {}},
        {"save_path", "reader >> kqwebtools::JsonReader::ByName(\"save_path\", m_cachePath)", {}},
    };
    // Reading stops at the first member that fails, and its code becomes the result of Initialize.
    // Members read before it keep their new values.
    for (Required& member : required) {
        const int32_t code =
            reader >> kqwebtools::JsonReader::ByName<std::string>{member.key, member.value};
        if (code != 0) {
            ReportFederationFailure("CreationSettings", code, member.statement, __LINE__);
            return code;
        }
        // This compares pointers, not text. It works because member refers to an element of this
        // same array, so its key is the very pointer held in required[0] or required[1]; a key
        // from elsewhere would need a string comparison.
        if (member.key == required[0].key)
            m_clientId = member.value;
        else if (member.key == required[1].key)
            m_federationDC.Set(member.value);
        else
            m_cachePath.Set(member.value + "/" + "gobjcache.bin");
    }
    return 0;
}

// The cache path and m_noFed are left as they are.
void FederationCRMService::CreationSettings::Clear() {
    m_clientId.clear();
    m_accessToken = OptionalArgument<std::string>();
    m_federationDC = OptionalArgument<std::string>();
}

int32_t FederationCRMService::CreationSettings::Update(const SettingPair& setting) {
    // Only the three text settings below demand a string value; no_fed is judged by its text
    // alone.
    const bool text = setting.value.GetTag() == kqwebtools::Variant::kString;
    if (setting.name == "client_id" || setting.name == "access_token" ||
        setting.name == "federation_dc") {
        if (!text)
            return kqwebtools::kResultInvalidArgument;
        if (setting.name == "client_id")
            m_clientId = setting.value.GetText();
        else if (setting.name == "access_token")
            m_accessToken.Set(setting.value.GetText());
        else
            m_federationDC.Set(setting.value.GetText());
        return 0;
    }
    if (setting.name == "no_fed") {
        // Any text other than "0" switches the network-free mode on, so "1" and "false" have the
        // same effect.
        m_noFed = setting.value.GetText() != "0";
        return 0;
    }
    return kErrorInvalidArgument;
}

// The base result is read first, then the two federation members. The first failure ends the
// reading, so the members after it keep the values they had.
int32_t FederationCRMService::ResultFederation::read(const kqwebtools::JsonReader& reader) {
    if (const int32_t code = Result::read(reader); code != 0) {
        ReportFederationFailure("ResultFederation", code, "Result::read(reader)", __LINE__);
        return code;
    }
    if (const int32_t code = ReadMember(reader, "federation_error", m_federationError); code != 0) {
        ReportFederationFailure(
            "ResultFederation", code,
            "reader >> kqwebtools::JsonReader::ByName(\"federation_error\", m_federationError)",
            __LINE__);
        return code;
    }
    if (const int32_t code = ReadMember(reader, "federation_error_string", m_federationErrorString);
        code != 0) {
        ReportFederationFailure("ResultFederation", code,
                                "reader >> kqwebtools::JsonReader::ByName(\"federation_error_"
                                "string\", m_federationErrorString)",
                                __LINE__);
        return code;
    }
    return 0;
}

// Uses the same member names and order as read, so a result written here can be read back; a new
// member has to be added to both.
int32_t FederationCRMService::ResultFederation::write(kqwebtools::JsonWriter& writer) const {
    if (const int32_t code = Result::write(writer); code != 0) {
        ReportFederationFailure("ResultFederation", code, "Result::write(writer)", __LINE__);
        return code;
    }
    if (const int32_t code = WriteMember(writer, "federation_error", m_federationError);
        code != 0) {
        ReportFederationFailure(
            "ResultFederation", code,
            "writer << kqwebtools::JsonWriter::ByName(\"federation_error\", m_federationError)",
            __LINE__);
        return code;
    }
    if (const int32_t code =
            WriteMember(writer, "federation_error_string", m_federationErrorString);
        code != 0) {
        ReportFederationFailure("ResultFederation", code,
                                "writer << kqwebtools::JsonWriter::ByName(\"federation_error_"
                                "string\", m_federationErrorString)",
                                __LINE__);
        return code;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The request frame.

FederationCRMService::FederationRequest::FederationRequest(int32_t requestId, int32_t commandId,
                                                           const CreationSettings* settings,
                                                           std::weak_ptr<Service> service)
    : LocatedRequest(requestId, commandId, std::move(service)), m_settings(settings) {}

// The request kind is told by its name, so this text must equal what RequestOketObject::GetName
// returns. The cache fallback, the locator path, the accepted encodings and the handling of tags
// in ProcessResponse all depend on the match.
bool FederationCRMService::FederationRequest::IsGameObject() const {
    return std::string(GetName()) == "get_game_object";
}

// Makes the address end in a slash, because StartLocatorRequest appends its path directly: "host"
// becomes "host/", "host/" stays as it is, and an empty address becomes "/".
std::string FederationCRMService::FederationRequest::LocatorAddress(std::string cached) const {
    if (cached.empty() || cached.back() != '/')
        cached += "/";
    return cached;
}

void FederationCRMService::FederationRequest::Update() {
    // A game object is answered from disk before any network step when a tag is already known to
    // the service or no_fed is set. The disk step stands last in the condition because it reads
    // the file and fills m_responseData, which must happen only when the other tests hold. If it
    // fails, the request goes on to the network like any other. A content list never takes this
    // path.
    if (m_state == 0 && IsGameObject() && (!m_gameObjectETag.empty() || m_settings->m_noFed) &&
        ProccesGameObjectWONetwork() == 0) {
        m_state = 3;
        m_result.m_errorCode = 0;
        return;
    }
    // A catalogue object whose request fails now answers from its cache.
    const int32_t before = m_state;
    LocatedRequest::Update();
    // Comparing with the state from before the step makes the fallback run once, at the change to
    // -1, and not again on later updates. If the cache cannot answer either, the state stays -1
    // and the request keeps its failure.
    if (before != -1 && m_state == -1 && IsGameObject() && ProccesGameObjectWONetwork() == 0) {
        m_state = 3;
        m_result.m_errorCode = 0;
    }
}

// Game objects and content lists are located by different paths. Both are appended without a
// slash, so m_locatorUrl must already end in one.
int32_t FederationCRMService::FederationRequest::StartLocatorRequest() {
    return iap::StartLocatorRequest(
        m_webTools, m_connection,
        m_locatorUrl + (IsGameObject() ? "locate/asset" : "locate/config"), kFed, m_result);
}

int32_t FederationCRMService::FederationRequest::ProcessLocatorResponse() {
    return iap::ProcessLocatorResponse(m_connection, kFed, m_result, m_serviceUrl);
}

kqwebtools::UrlConnection::CreationSettings
FederationCRMService::FederationRequest::ConnectionSettings() {
    kqwebtools::UrlConnection::CreationSettings settings;
    if (IsGameObject()) {
        LogFederation(kLevelMinor, __LINE__,
                      OnlineLibsUtils::Format("[FederationCRMService] Removing gzip support for {}",
                                              std::string("[") + GetName() + "]"));
        // A weight of 0 means not acceptable, so gzip and every encoding not listed are refused;
        // deflate is preferred to an uncompressed answer. Content list requests keep the library's
        // default.
        settings.acceptedEncodings = "gzip;q=0, deflate;q=1.0, identity;q=0.5, *;q=0";
    }
    return settings;
}

int32_t FederationCRMService::FederationRequest::Start() {
    return StartMainRequest(kFed, m_result);
}

// Turns the ended connection into a status and a result. A 200 is processed as new data, a 304
// falls back on what is already held, and other codes, like a 200 with an empty body, give -10006.
// Apart from the answer without a tag, which returns early, every path meets at the end, where the
// response is released, the connection dropped and the status stored in m_result.
int32_t FederationCRMService::FederationRequest::ProcessResponse() {
    const std::string prefix = std::string("[") + GetName() + "]";
    int32_t status = 0;
    kqwebtools::UrlResponse response;
    if (m_connection.HasFailed() || !m_connection.IsHandleValid()) {
        status = m_connection.GetLastError();
        m_result.m_errorString.Set(prefix + " Connection failed");
        LogFederation(
            kLevelMajor, __LINE__,
            OnlineLibsUtils::Format("[FederationCRMService] {} connection failed with code : {}",
                                    prefix, status));
    } else if (response = m_connection.GetUrlResponse(); !response.IsHandleValid()) {
        m_result.m_errorString.Set(prefix + " Could not get response");
        LogFederation(kLevelMajor, __LINE__,
                      OnlineLibsUtils::Format(
                          "[FederationCRMService] {} Could not get content list response", prefix));
        status = kResultUnset;
    } else {
        std::string body;
        response.GetDataAsString(body);
        const auto code = static_cast<int32_t>(response.GetResponseCode());
        if (code == 200 && body.empty()) {
            m_result.m_errorString.Set(prefix + " Could not get request data");
            LogFederation(kLevelMajor, __LINE__,
                          OnlineLibsUtils::Format(
                              "[FederationCRMService] {} Could not get request data", prefix));
            status = -10006;
        } else if (code == 200) {
            // The body is processed before its tag is looked at. A refused body therefore never
            // has its tag kept, and a later request cannot be told "not changed" about data that
            // was not accepted.
            status = ProcessResponseData(body);
            if (status == 0) {
                const char* tag = response.GetHeaderField("ETag");
                if (tag == nullptr) {
                    // The result keeps its code and message; the list or
                    // object is delivered, only its tag is not renewed.
                    response.Release();
                    return -11006;
                }
                // The save's own result does not alter the status: the object is already in
                // m_responseData and is delivered even if the disk write failed. The raw body is
                // saved, not the merged response, so the cache holds nothing of the caller's
                // input. The tag text is used here, before the response it came from is released.
                if (IsGameObject())
                    SaveGameObjectToDisk(body, tag);
                else
                    m_contentListETag = tag;
            }
        } else if (code == 304) {
            // The tag sent was read from the cache file, so a 304 means that the object in that
            // file is current. It then goes through ProcessResponseData just like a fresh body,
            // which merges it with this request's own input.
            if (IsGameObject()) {
                LogFederation(kLevelVerbose, __LINE__,
                              "RequestOketObject no changes server side for the game object");
                std::string cached;
                status = GetGameObjectFromDisk(cached);
                if (status == 0) {
                    status = ProcessResponseData(cached);
                } else {
                    m_result.m_errorString.Set(prefix + " Cached GObject invalid");
                    LogFederation(kLevelMajor, __LINE__,
                                  OnlineLibsUtils::Format(
                                      "[FederationCRMService] {} Cached GObject invalid", prefix));
                }
            } else {
                m_result.m_errorString.Set(prefix + " Ambrol Config didn't change");
                LogFederation(kLevelMajor, __LINE__,
                              OnlineLibsUtils::Format(
                                  "[FederationCRMService] {} Ambrol Config didn't change", prefix));
                // There is no stored list to deliver, so an unchanged one ends with a code of its
                // own. RequestContentList::PrepareRequest accepts this code beside 0 as a refresh
                // after which the tag may be sent again.
                status = -13002;
            }
        } else {
            m_result.m_errorString.Set(prefix + " Http request failed");
            LogFederation(kLevelMajor, __LINE__,
                          OnlineLibsUtils::Format(
                              "[FederationCRMService] {} request failed with code : {}, reason: {}",
                              prefix, code, body));
            status = -10006;
        }
    }
    // Tested because the failed-connection and no-response paths arrive here without a valid
    // response.
    if (response.IsHandleValid())
        response.Release();
    DropConnection();
    m_result.m_errorCode = status;
    return status;
}

// ---------------------------------------------------------------------------
// The two requests.

namespace {

class RequestContentList : public FederationCRMService::FederationRequest {
public:
    using FederationRequest::FederationRequest;
    const char* GetName() const override { return "get_contentlist"; }

    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        // Without a token the request ends here, before a header, an address or a method has been
        // set.
        if (!m_settings->m_accessToken.IsSet()) {
            m_result.m_errorString.Set(
                "[get_contentlist] Cannot start request wihtout access token");
            LogFederation(kLevelMajor, __LINE__,
                          "[FederationCRMService] [get_contentlist] Cannot start request wihtout "
                          "access token");
            return -13001;
        }
        // The unset code and the zero count stand when the service is gone or has no store. Both
        // then fail the test below, and the whole list is asked for.
        int32_t refresh = kResultUnset;
        int32_t items = 0;
        if (std::shared_ptr<Service> service = m_service.lock()) {
            if (Store* store = service->GetStore()) {
                std::string ignored;
                refresh = store->GetRefreshResult(ignored);
                items = store->GetItemCount();
            }
        }
        const std::string token = kqwebtools::UrlEncode(m_settings->m_accessToken.Get());
        // The tag invites a 304, which carries no list, so it is sent only when the store still
        // holds items and its last refresh gave 0 or -13002. With a known tag but 0 items the
        // header is left out, and the server has to send the full list.
        if (!m_contentListETag.empty() && items > 0 && (refresh == 0 || refresh == -13002)) {
            LogFederation(kLevelVerbose, __LINE__,
                          OnlineLibsUtils::Format("{} [{}]", "RequestContentList adding ETag ",
                                                  m_contentListETag));
            request.AddHeader("If-None-Match", m_contentListETag);
        }
        request.AddData("access_token", token);
        request.SetServerUrl(m_serviceUrl, "configs/users/me/iap");
        request.SetMethod(kqwebtools::kMethodGet);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        std::string record;
        // The record is given the bare address only: neither the access token nor the tag is
        // passed to the log.
        LogRequest(record, m_serviceUrl + "/configs/users/me/iap", "", "GET", "",
                   "get_contentlist");
        Console::Log(kLevelDebug, kModeRequest, "IAP", __FILE__, __LINE__, record);
        return 0;
    }

    int32_t ProcessResponseData(const std::string& body) override {
        std::string record;
        LogResponse(record, LoggableAnswer(body), "get_contentlist");
        Console::Log(kLevelDebug, kModeResponse, "IAP", __FILE__, __LINE__, record);
        // The size is tested first because it needs no pass over the text. 262,144 bytes are still
        // accepted; one more is refused.
        if (body.size() > kMaxCatalogueBytes) {
            // Every step after this one parses and copies the list again: a
            // long answer costs hundreds of times its size.
            m_result.m_errorString.Set(OnlineLibsUtils::Format(
                "[get_contentlist] the catalogue answer of {} bytes is more than the {} a "
                "catalogue may be: refused",
                static_cast<uint64_t>(body.size()), static_cast<uint64_t>(kMaxCatalogueBytes)));
            LogFederation(kLevelMajor, __LINE__, m_result.m_errorString.Get());
            return -10006;
        }
        // The size limit alone is not enough: 256 KB of empty entries at three bytes each would be
        // some 87,000 values, or about 11 MB a copy at 130 bytes a value. Exactly 16,384 values
        // pass.
        if (kqwebtools::JsonValueCount(body.data(), body.size(), kMaxCatalogueValues) >
            kMaxCatalogueValues) {
            m_result.m_errorString.Set(OnlineLibsUtils::Format(
                "[get_contentlist] the catalogue answer holds more than the {} values a "
                "catalogue may hold: refused",
                static_cast<uint64_t>(kMaxCatalogueValues)));
            LogFederation(kLevelMajor, __LINE__, m_result.m_errorString.Get());
            return -10006;
        }
        m_endTime = static_cast<uint64_t>(GetTimeMs());
        // Measured from PrepareRequest, so the time spent locating the server beforehand is not
        // included: 1,250 ms gives 1.25 seconds.
        m_waitingTime = static_cast<double>(m_endTime - m_startTime) / 1000.0;
        LogFederation(kLevelInfo, __LINE__,
                      OnlineLibsUtils::Format(
                          "[CRM] Waiting time for getting content list from Ambrol : {} seconds",
                          SecondsText(m_waitingTime)));
        // The list is passed on as the server sent it, unlike the game object, which is merged
        // into the request's input.
        m_responseData = body;
        return 0;
    }
};

class RequestOketObject : public FederationCRMService::FederationRequest {
public:
    using FederationRequest::FederationRequest;
    const char* GetName() const override { return "get_game_object"; }

    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        LogFederation(kLevelVerbose, __LINE__, "RequestOketObject::PrepareRequest");
        // The client id goes raw into this path: the server may rely on it.
        const std::string path = "assets/" + m_settings->m_clientId + "/game_object";
        std::string tag;
        // The tag comes from the cache file and not from the copy StartRequest made, because a 304
        // will be answered from that same file. With no readable tag the header is left out and
        // the whole object is fetched. A tag found here also reaches the service when the request
        // finishes, which lets later requests answer from disk at once.
        if (GetGameObjectETagFromDisk(tag) == 0) {
            m_gameObjectETag = tag;
            LogFederation(kLevelVerbose, __LINE__,
                          OnlineLibsUtils::Format("{} [{}]", "RequestOketObject adding ETag ",
                                                  m_gameObjectETag));
            request.AddHeader("If-None-Match", m_gameObjectETag);
        }
        request.SetServerUrl(m_serviceUrl, path);
        request.SetMethod(kqwebtools::kMethodGet);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        std::string record;
        LogRequest(record, m_serviceUrl + "/" + path, "", "GET", "", "get_game_object");
        Console::Log(kLevelDebug, kModeRequest, "IAP", __FILE__, __LINE__, record);
        return 0;
    }

    int32_t ProcessResponseData(const std::string& body) override {
        LogFederation(kLevelVerbose, __LINE__, "RequestOketObject::ProcessResponseData");
        std::string record;
        LogResponse(record, LoggableAnswer(body), "get_game_object");
        Console::Log(kLevelDebug, kModeResponse, "IAP", __FILE__, __LINE__, record);
        m_endTime = static_cast<uint64_t>(GetTimeMs());
        m_waitingTime = static_cast<double>(m_endTime - m_startTime) / 1000.0;
        LogFederation(kLevelInfo, __LINE__,
                      OnlineLibsUtils::Format(
                          "[CRM] Waiting time for getting game_object from oket : {} seconds",
                          SecondsText(m_waitingTime)));
        std::string merged;
        // m_data is the text given to StartRequest and has to be a JSON object; empty text ends
        // here with -10006. On failure m_responseData is left untouched.
        if (const int32_t code = MergeGameObject(m_data, body, merged); code != 0)
            return code;
        m_responseData = std::move(merged);
        return 0;
    }

    int32_t ProccesGameObjectWONetwork() override {
        std::string cached;
        const int32_t code = GetGameObjectFromDisk(cached);
        std::string merged;
        // The disk code need not be tested first: a failed read leaves cached empty, and empty
        // text is no array, so the merge fails and its code is returned. With valid input an empty
        // cache file therefore ends as -11006. Once the merge has succeeded, code is 0.
        if (const int32_t merge = MergeGameObject(m_data, cached, merged); merge != 0) {
            LogFederation(kLevelVerbose, __LINE__,
                          OnlineLibsUtils::Format("ProccesGameObjectWONetwork result[{}]", merge));
            return merge;
        }
        m_responseData = std::move(merged);
        LogFederation(kLevelVerbose, __LINE__,
                      OnlineLibsUtils::Format("ProccesGameObjectWONetwork result[{}]", code));
        return code;
    }

    // Object and tag are stored in one file, as members of one JSON object, so that they are
    // replaced together. The body is checked again for being an array, since MemberFromDisk
    // accepts nothing else for game_object when reading it back.
    int32_t SaveGameObjectToDisk(const std::string& body, const std::string& tag) override {
        int32_t result = 0;
        rapidjson::Document array;
        array.Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());
        if (array.HasParseError() || !array.IsArray())
            return -11006;
        rapidjson::Document document(rapidjson::kObjectType);
        // A deep copy, needed because the parsed array lives in the allocator of its own document.
        rapidjson::Value object(array, document.GetAllocator());
        document.AddMember("game_object", object, document.GetAllocator());
        rapidjson::Value etag(tag.c_str(), static_cast<rapidjson::SizeType>(tag.size()),
                              document.GetAllocator());
        document.AddMember("etag", etag, document.GetAllocator());
        std::string cipher;
        // The text is encoded before the file is touched; if that fails, nothing is written and
        // the former cache stays.
        result = EncodeCacheText(JsonToString(document), cipher);
        if (result == 0)
            result = WriteCacheFileAtomically(m_settings->m_cachePath.Get(), cipher);
        // A tag is taken only with its object: a failed save keeps the old
        // tag, so the old disk object is never served under the new one.
        if (result == 0)
            m_gameObjectETag = tag;
        LogFederation(kLevelVerbose, __LINE__,
                      OnlineLibsUtils::Format("{} result[{}]",
                                              "RequestOketObject::SaveGameObjectToDisk", result));
        return result;
    }

    int32_t GetGameObjectFromDisk(std::string& out) override {
        return MemberFromDisk("game_object", true, out, "RequestOketObject::GetGameObjectFromDisk");
    }
    int32_t GetGameObjectETagFromDisk(std::string& out) {
        return MemberFromDisk("etag", false, out, "RequestOketObject::GetGameObjectETagFromDisk");
    }

private:
    int32_t GetDataFromDisk(std::string& out) {
        const std::string& path = m_settings->m_cachePath.Get();
        int32_t code = 0;
        // The file is opened for reading first, because the second mode would empty an existing
        // one. On a first run the second mode creates the file, nothing is read from it, and the
        // result is kCacheEmpty; kCacheCannotOpen remains for a path where a file cannot be
        // created either.
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            file = std::fopen(path.c_str(), "w+b");
        if (file == nullptr) {
            LogFederation(kLevelMajor, __LINE__,
                          OnlineLibsUtils::Format("Can't open file [{}]", path));
            code = kCacheCannotOpen;
        } else {
            std::string bytes;
            char buffer[4096];
            // Reads until a call returns nothing: a file of 10,000 bytes arrives as 4,096, 4,096
            // and 1,808.
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                bytes.append(buffer, got);
            std::fclose(file);
            code = bytes.empty() ? kCacheEmpty : DecodeCacheText(bytes, out);
        }
        LogFederation(
            kLevelVerbose, __LINE__,
            OnlineLibsUtils::Format("{} result[{}]", "RequestOketObject::GetDataFromDisk", code));
        return code;
    }

    // Reads and decodes the whole file, then takes one member from it. With array set, the member
    // must be an array and comes back as JSON text; otherwise it must be a string and comes back
    // as its bare characters, without quotes. On every failure out is left unchanged, which
    // ProccesGameObjectWONetwork relies on to notice a failed read.
    int32_t MemberFromDisk(const char* member, bool array, std::string& out, const char* label) {
        std::string text;
        const int32_t code = GetDataFromDisk(text);
        if (code == 0) {
            rapidjson::Document document;
            document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
            if (document.HasParseError() || !document.IsObject() || !document.HasMember(member))
                return -10006;
            const rapidjson::Value& value = document[member];
            if (array ? !value.IsArray() : !value.IsString())
                return -10006;
            out = array ? JsonToString(value)
                        : std::string(value.GetString(), value.GetStringLength());
        }
        LogFederation(kLevelVerbose, __LINE__,
                      OnlineLibsUtils::Format("{} result[{}]", label, code));
        return code;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The service.

FederationCRMService::FederationCRMService() = default;

FederationCRMService::~FederationCRMService() {
    // Must run in this destructor: the requests point to m_settings, which is already destroyed by
    // the time the base class destructor runs.
    FederationCRMService::Shutdown(nullptr);
}

int32_t FederationCRMService::UpdateSettings(const SettingPair& setting) {
    m_settings.Update(setting);
    // The locator address belongs to the data centre setting. Once it is empty, new requests start
    // without the old address, and OnRequestFinished, which fills only an empty one, can take over
    // the next address found.
    if (setting.name == "federation_dc")
        m_locatorUrl.clear();
    return 0;
}

bool FederationCRMService::IsRequestSupported(const char* name) const {
    if (name == nullptr)
        return false;
    const std::string text = name;
    return text == "get_contentlist" || text == "get_game_object";
}

int32_t FederationCRMService::StartRequest(const char* name, const char* data, int32_t commandId,
                                           int32_t& requestId) {
    if (!m_initialized)
        return kErrorWrongState;
    if (name == nullptr)
        return kErrorInvalidArgument;
    const std::string text = name;
    if (!IsRequestSupported(name)) {
        LogFederation(kLevelInfo, __LINE__,
                      OnlineLibsUtils::Format("[FederationCRMService] Request {} not found", text));
        // An unknown name is answered both by the return code and by an event. No id has been
        // taken yet, so the event carries the value the caller passed in requestId. The two checks
        // above post no event.
        PushResultEvent(commandId, requestId, "",
                        Result(kErrorInvalidArgument, "Invalid request name"));
        return kErrorInvalidArgument;
    }
    const int32_t id = m_nextRequestId++;
    // The weak pointer keeps a request from holding its service alive, which would otherwise form
    // a cycle, since the service owns its requests. When the service is not held by a shared_ptr,
    // the pointer is empty and a content list request sends no tag.
    std::weak_ptr<Service> self = weak_from_this();
    FederationRequest* request = nullptr;
    if (text == "get_contentlist")
        request = New<RequestContentList>(id, commandId, &m_settings, self);
    else
        request = New<RequestOketObject>(id, commandId, &m_settings, self);
    if (request == nullptr)
        return kErrorCannotCreate;
    requestId = request->GetId();
    // The request works on copies taken now, so two requests running together do not change each
    // other's address or tags; what they learn returns through OnRequestFinished. The settings are
    // shared by pointer instead, so a changed setting also reaches requests already started.
    request->m_webTools = m_webTools;
    request->m_locatorUrl = m_locatorUrl;
    request->m_gameObjectETag = m_gameObjectETag;
    request->m_contentListETag = m_contentListETag;
    if (data != nullptr)
        request->m_data = data;
    // From here the list owns the request: Update deletes it once it has ended, or Shutdown does.
    m_requests.push_back(request);
    return 0;
}

int32_t FederationCRMService::ReadSettings(const kqwebtools::JsonReader& reader) {
    return m_settings.read(reader);
}

void FederationCRMService::OnRequestFinished(Request& finished) {
    // The cast holds because StartRequest puts nothing but FederationRequest objects into the
    // list.
    auto& request = static_cast<FederationRequest&>(finished);
    PushResultEvent(request.GetCommandId(), request.GetId(), request.m_responseData,
                    request.m_result);
    if (m_locatorUrl.empty() && !request.m_locatorUrl.empty())
        m_locatorUrl = request.m_locatorUrl;
    // The first tag is enough here: the service's copy only tells later requests that a cached
    // object exists, while the tag sent to the server is read from disk.
    if (m_gameObjectETag.empty() && !request.m_gameObjectETag.empty())
        m_gameObjectETag = request.m_gameObjectETag;
    // This tag is itself sent to the server, so the newest one must win. A request that received
    // no new tag hands back the copy it started with. It is held in memory only, so a new service
    // begins by fetching the full list.
    if (!request.m_contentListETag.empty())
        m_contentListETag = request.m_contentListETag;
}

}  // namespace iap
