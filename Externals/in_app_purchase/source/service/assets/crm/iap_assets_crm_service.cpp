/*
 * Fetches item icons and icon hashes over HTTP for the two request names it knows. StartRequest
 * builds a request object, gives it the HTTP library and the known locator address and queues it.
 * The base frame then steps it, calling PrepareRequest to set the URL and ProcessResponse to judge
 * the answer, which passes a usable body to ProcessResponseData. OnRequestFinished publishes the
 * resulting text with m_result and keeps the locator address for later requests. Requests hold a
 * plain pointer to the service's m_settings, so they must not be stepped after the service is
 * gone.
 */
#include "service/assets/crm/iap_assets_crm_service.h"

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
#include "utils/Utils.h"

namespace iap {

namespace {

void LogAssets(int32_t level, int32_t line, const std::string& message) {
    Console::Log(level, kModeError, "IAP", __FILE__, line, message);
}

// "%8x" is filled first, with the unsigned code; the formatter then fills
// "{}" and copies any other "%" unchanged.
void ReportAssetsFailure(int32_t code, const char* statement, int32_t line) {
    // The code is padded with spaces, not zeros, and a negative one shows as its two's complement:
    // -10006 prints as 0xffffd8ea. The filled text is about 60 characters, well inside the buffer.
    char text[128];
    std::snprintf(text, sizeof text, "AssetsCRMService::ResultAssets parse failed [0x%8x] on : ",
                  static_cast<unsigned>(code));
    Console::Log(kLevelMinor, kModeError, "IAP", __FILE__, line,
                 OnlineLibsUtils::Format((std::string(text) + "{}\n").c_str(), statement));
}

// An asset name goes into the request's path unencoded: it may not leave
// the client's folder or change the path's meaning.
bool IsSafeAssetName(const std::string& name) {
    // Two dots in a row refuse the name wherever they stand, so "a..b" fails as well as "..".
    if (name.find("..") != std::string::npos)
        return false;
    // The percent sign is refused because a server may decode %2F back into a slash. The loop
    // reads unsigned char so that UTF-8 bytes from 0x80 up pass; as signed char they would be
    // negative and fail the test against 0x20.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c == '?' || c == '#' || c == '%' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

class RequestDownloadIcons;
class RequestCheckMetadata;

}  // namespace

// ---------------------------------------------------------------------------
// Settings and result.

int32_t AssetsCRMService::CreationSettings::read(const kqwebtools::JsonReader& reader) {
    // One buffer serves both keys, so it is copied into a member only after that key's own read
    // returned 0.
    std::string text;
    if (reader["save_path"].ReadString(text) == 0)
        m_savePath = text;
    if (reader["client_id"].ReadString(text) == 0)
        m_clientId = text;
    return 0;
}

void AssetsCRMService::CreationSettings::Clear() {
    m_savePath.clear();
    m_clientId.clear();
}

// The base fields come first and the first failure ends the call with its code, so members read
// before it may already hold new values.
int32_t AssetsCRMService::ResultAssets::read(const kqwebtools::JsonReader& reader) {
    if (const int32_t code = Result::read(reader); code != 0) {
        ReportAssetsFailure(code, "Result::read(reader)", __LINE__);
        return code;
    }
    if (const int32_t code = ReadMember(reader, "assets_error", m_assetsError); code != 0) {
        ReportAssetsFailure(
            code, "reader >> kqwebtools::JsonReader::ByName(\"assets_error\", m_assetsError)",
            __LINE__);
        return code;
    }
    if (const int32_t code = ReadMember(reader, "assets_error_string", m_assetsErrorString);
        code != 0) {
        ReportAssetsFailure(code,
                            "reader >> kqwebtools::JsonReader::ByName(\"assets_error_string\", "
                            "m_assetsErrorString)",
                            __LINE__);
        return code;
    }
    return 0;
}

// Keeps the field order of read. After a failure the writer may already hold the earlier fields,
// so its text is complete only when this returns 0.
int32_t AssetsCRMService::ResultAssets::write(kqwebtools::JsonWriter& writer) const {
    if (const int32_t code = Result::write(writer); code != 0) {
        ReportAssetsFailure(code, "Result::write(writer)", __LINE__);
        return code;
    }
    if (const int32_t code = WriteMember(writer, "assets_error", m_assetsError); code != 0) {
        ReportAssetsFailure(
            code, "writer << kqwebtools::JsonWriter::ByName(\"assets_error\", m_assetsError)",
            __LINE__);
        return code;
    }
    if (const int32_t code = WriteMember(writer, "assets_error_string", m_assetsErrorString);
        code != 0) {
        ReportAssetsFailure(code,
                            "writer << kqwebtools::JsonWriter::ByName(\"assets_error_string\", "
                            "m_assetsErrorString)",
                            __LINE__);
        return code;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The request frame.

AssetsCRMService::AssetsRequest::AssetsRequest(int32_t requestId, int32_t commandId,
                                               const CreationSettings* settings,
                                               std::weak_ptr<Service> service)
    : LocatedRequest(requestId, commandId, std::move(service)), m_settings(settings) {}

// The iap:: qualifier is needed here and in ProcessLocatorResponse: the unqualified name would
// find this class's member, which hides the free function.
int32_t AssetsCRMService::AssetsRequest::StartLocatorRequest() {
    return iap::StartLocatorRequest(m_webTools, m_connection, m_locatorUrl + "/locate/asset", "",
                                    m_result);
}

int32_t AssetsCRMService::AssetsRequest::ProcessLocatorResponse() {
    return iap::ProcessLocatorResponse(m_connection, "", m_result, m_serviceUrl);
}

int32_t AssetsCRMService::AssetsRequest::Start() {
    return StartMainRequest("", m_result);
}

// Checks the connection, then the response handle, then the HTTP status, and returns 0 only if
// ProcessResponseData accepts the body. Update turns that 0 into state 3 and other values into -1.
int32_t AssetsCRMService::AssetsRequest::ProcessResponse() {
    const std::string prefix = std::string("[") + GetName() + "]";
    int32_t status = 0;
    kqwebtools::UrlResponse response;
    if (m_connection.HasFailed()) {
        status = m_connection.GetLastError();
        m_result.m_errorString.Set(prefix + " Connection failed");
        LogAssets(kLevelMajor, __LINE__,
                  OnlineLibsUtils::Format("{} connection failed with code : {}", prefix, status));
    } else if (response = m_connection.GetUrlResponse(); !response.IsHandleValid()) {
        m_result.m_errorString.Set(prefix + " Could not get response");
        LogAssets(kLevelMajor, __LINE__,
                  OnlineLibsUtils::Format("{} Could not get content list response", prefix));
        status = kResultUnset;
    } else {
        std::string body;
        response.GetDataAsString(body);
        const auto code = static_cast<int32_t>(response.GetResponseCode());
        // Only status 200 counts as success: a 204 falls to the last branch just like a 404. A 200
        // without a body fails with the same -10006, so the error text alone tells the two cases
        // apart.
        if (code == 200 && body.empty()) {
            m_result.m_errorString.Set(prefix + " Could not get request data");
            LogAssets(kLevelMajor, __LINE__,
                      OnlineLibsUtils::Format("{} Could not get request data", prefix));
            status = -10006;
        } else if (code == 200) {
            status = ProcessResponseData(body);
        } else {
            m_result.m_errorString.Set(prefix + " Http request failed");
            LogAssets(kLevelMajor, __LINE__,
                      OnlineLibsUtils::Format("{} request failed with code : {}, reason: {}",
                                              prefix, code, body));
            status = -10006;
        }
    }
    // After a failed connection no response was fetched, hence the handle check. The response is
    // released before the connection it came from.
    if (response.IsHandleValid())
        response.Release();
    DropConnection();
    // Written on success too, so the published result carries the same code that decides the
    // request's final state.
    m_result.m_errorCode = status;
    return status;
}

// The object test decides, not the outcome of Parse: a body of [1] still yields a document, with
// an empty icon_hash. The body {"hash":"ab12"} for sword.png gives icon_hash "ab12" and asset_name
// "sword.png".
std::string MetadataResponseData(const std::string& body, const std::string& assetName) {
    kqwebtools::JsonReader reader;
    reader.Parse(body);
    std::string hash;
    if (reader.GetValue().isObject())
        reader["hash"].ReadString(hash);
    kqwebtools::JsonWriter writer;
    writer["icon_hash"].WriteString(hash);
    writer["asset_name"].WriteString(assetName);
    return writer.ToString();
}

// ---------------------------------------------------------------------------
// The two requests.

namespace {

// Holds the name check, path and timing both requests share. A derived PrepareRequest has to set
// m_startTime, because Finish, called from ProcessResponseData, subtracts it.
class AssetRequestBase : public AssetsCRMService::AssetsRequest {
public:
    AssetRequestBase(int32_t requestId, int32_t commandId,
                     const AssetsCRMService::CreationSettings* settings, const char* data,
                     std::weak_ptr<Service> service)
        : AssetsRequest(requestId, commandId, settings, std::move(service)),
          m_assetName(data != nullptr ? data : "") {}
    ~AssetRequestBase() override { m_assetName.clear(); }

    // The name is checked ahead of the base step on each Update in state 0, so a refused name
    // reaches neither the locator nor the asset server. State -1 counts as finished, with the
    // reason in m_result.
    void Update() override {
        // An unsafe name fails before anything is sent.
        if (m_state == 0 && !IsSafeAssetName(m_assetName)) {
            m_result.m_errorCode = kErrorInvalidArgument;
            m_result.m_errorString.Set(std::string("[") + GetName() + "] Invalid asset name");
            m_state = -1;
            return;
        }
        AssetsRequest::Update();
    }

protected:
    // Client "game1" and asset "sword.png" give "assets/game1/sword.png". The client id is read
    // through m_settings when the main request is prepared, so a change made after StartRequest
    // still takes effect.
    std::string AssetPath() const {
        return "assets/" + kqwebtools::UrlEncode(m_settings->m_clientId) + "/" + m_assetName;
    }
    void LogStart(const std::string& path, const char* type) {
        std::string record;
        LogRequest(record, m_serviceUrl + "/" + path, "", "GET", "", type);
        Console::Log(kLevelDebug, kModeRequest, "IAP", __FILE__, __LINE__, record);
    }
    // The time runs from PrepareRequest, so the locator stage is not counted. 1500 ms becomes 1.5,
    // and %g writes it without trailing zeros; `what` needs one "{}" to receive it.
    void Finish(const char* what) {
        m_endTime = static_cast<uint64_t>(GetTimeMs());
        m_waitingTime = static_cast<double>(m_endTime - m_startTime) / 1000.0;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", m_waitingTime);
        Console::Log(kLevelInfo, kModeText, "IAP", __FILE__, __LINE__,
                     OnlineLibsUtils::Format(what, seconds));
    }

    std::string m_assetName;
    uint64_t m_startTime = 0;
    uint64_t m_endTime = 0;
    double m_waitingTime = 0;
};

class RequestDownloadIcons : public AssetRequestBase {
public:
    using AssetRequestBase::AssetRequestBase;
    const char* GetName() const override { return "download_icons"; }
    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        const std::string path = AssetPath();
        request.SetServerUrl(m_serviceUrl, path);
        request.SetMethod(kqwebtools::kMethodGet);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        LogStart(path, "download_icons");
        return 0;
    }
    // The icon is not saved here: the receiver gets a target name and the bytes, URL-encoded so
    // that binary data fits in a JSON string. No separator is added, so m_savePath must bring its
    // own: "icons/" gives "icons/sword.png".
    int32_t ProcessResponseData(const std::string& body) override {
        Finish("[CRM] Waiting time for downloading an icon : {} seconds");
        kqwebtools::JsonWriter writer;
        writer["icon_name"].WriteString(m_settings->m_savePath + m_assetName);
        writer["icon_data"].WriteString(kqwebtools::UrlEncode(body));
        m_responseData = writer.ToString();
        return 0;
    }
};

class RequestCheckMetadata : public AssetRequestBase {
public:
    using AssetRequestBase::AssetRequestBase;
    const char* GetName() const override { return "check_metadata"; }
    int32_t PrepareRequest(kqwebtools::UrlRequest& request) override {
        const std::string path = AssetPath() + "/metadata/hash";
        request.SetServerUrl(m_serviceUrl, path);
        request.SetMethod(kqwebtools::kMethodGet);
        m_startTime = static_cast<uint64_t>(GetTimeMs());
        // The log record carries "get_metadata", while GetName and the error texts use
        // "check_metadata"; a log search needs both.
        LogStart(path, "get_metadata");
        return 0;
    }
    // An answer without a usable hash still succeeds; the receiver has to look at icon_hash
    // itself.
    int32_t ProcessResponseData(const std::string& body) override {
        Finish("[CRM] Waiting time for getting metadata for an asset : {} seconds");
        m_responseData = MetadataResponseData(body, m_assetName);
        return 0;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The service.

AssetsCRMService::AssetsCRMService() = default;

// Shutdown runs in the destructor body because m_settings, which queued requests point to, still
// exists there; by the time a base destructor runs it is destroyed.
AssetsCRMService::~AssetsCRMService() {
    AssetsCRMService::Shutdown(nullptr);
}

// A new client id forgets the locator address, so later requests look it up again; requests
// already queued keep their own copy. Other setting names are ignored and also return 0.
int32_t AssetsCRMService::UpdateSettings(const SettingPair& setting) {
    if (setting.name == "client_id") {
        m_settings.m_clientId = setting.value.GetText();
        m_locatorUrl.clear();
    }
    return 0;
}

bool AssetsCRMService::IsRequestSupported(const char* name) const {
    if (name == nullptr)
        return false;
    const std::string text = name;
    return text == "download_icons" || text == "check_metadata";
}

// An uninitialized service or a null name fails by return code alone, while an unknown name also
// pushes a result event. On success requestId is set and the outcome follows through
// OnRequestFinished.
int32_t AssetsCRMService::StartRequest(const char* name, const char* data, int32_t commandId,
                                       int32_t& requestId) {
    if (!m_initialized)
        return kErrorWrongState;
    if (name == nullptr)
        return kErrorInvalidArgument;
    const std::string text = name;
    if (!IsRequestSupported(name)) {
        LogAssets(kLevelMinor, __LINE__, OnlineLibsUtils::Format("Request {} not found", text));
        PushResultEvent(commandId, requestId, "",
                        Result(kErrorInvalidArgument, "Invalid request name"));
        return kErrorInvalidArgument;
    }
    const int32_t id = m_nextRequestId++;
    // The request gets a weak reference, since a shared one held by a queued request would keep
    // its own service alive. It locks only if a shared pointer owns the service; otherwise the
    // request cannot reach the locator cache.
    std::weak_ptr<Service> self = weak_from_this();
    AssetsRequest* request = nullptr;
    // The else branch takes every other name IsRequestSupported accepts, so a name added there
    // needs its own branch here.
    if (text == "download_icons")
        request = New<RequestDownloadIcons>(id, commandId, &m_settings, data, self);
    else
        request = New<RequestCheckMetadata>(id, commandId, &m_settings, data, self);
    if (request == nullptr)
        return kErrorCannotCreate;
    requestId = request->GetId();
    request->m_webTools = m_webTools;
    // A known address lets the request skip the cache wait; an empty one makes it search the cache
    // itself.
    request->m_locatorUrl = m_locatorUrl;
    if (data != nullptr)
        request->m_data = data;
    m_requests.push_back(request);
    return 0;
}

int32_t AssetsCRMService::ReadSettings(const kqwebtools::JsonReader& reader) {
    // A missing or unreadable key keeps its text: the settings never fail.
    m_settings.read(reader);
    return 0;
}

void AssetsCRMService::OnRequestFinished(Request& finished) {
    // The cast relies on StartRequest queueing nothing but AssetsRequest objects.
    auto& request = static_cast<AssetsRequest&>(finished);
    PushResultEvent(request.GetCommandId(), request.GetId(), request.m_responseData,
                    request.m_result);
    // Only an empty address is filled, so one already known is not replaced.
    if (m_locatorUrl.empty() && !request.m_locatorUrl.empty())
        m_locatorUrl = request.m_locatorUrl;
}

}  // namespace iap
