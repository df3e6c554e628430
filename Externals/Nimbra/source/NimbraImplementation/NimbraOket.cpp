// The asset and coupon interface on the service frame, with the local copy
// of an asset that GetCachedAsset keeps and revalidates.
#include "Nimbra/NimbraOket.h"

#include <json/json.h>
#include <kqwebtools/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "Nimbra/GlobalDeviceIdManager.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "Utilities/text_codecs.h"
#include "platform/bundle.h"

const ServiceDescription kOketService = {
    6, "asset", "Oket", nullptr, "NimbraImplementation/Nimbra_Oket", 4500, 3012};

namespace {

bool AssetKey(icp::XxteaKey* key) {
    return icp::ParseUuidKey(GdidKeyText(), *key) == 0;
}

// One lock per cache location, so that two downloads of one asset on two
// workers never read a file the other is replacing.
std::shared_ptr<std::mutex> LocationLock(const std::string& location) {
    static std::mutex tableLock;
    static std::map<std::string, std::weak_ptr<std::mutex>> table;
    std::lock_guard<std::mutex> guard(tableLock);
    std::shared_ptr<std::mutex> lock = table[location].lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        table[location] = lock;
    }
    return lock;
}

// Written beside the final file and renamed over it, so that a crash or a
// full disk leaves the old copy whole rather than a cut one.
bool WriteAtomically(platformbase::PlatformFileSystem& files,
                     const platformbase::PlatformFilePath& path, const std::string& content) {
    platformbase::PlatformFilePath temporary = path;
    temporary.fileName += ".tmp";
    if (files.WriteFile(temporary, content) != platformbase::kFileOk)
        return false;
    const std::string from = files.BuildPath(temporary, false);
    const std::string to = files.BuildPath(path, false);
    if (from.empty() || to.empty() || std::rename(from.c_str(), to.c_str()) != 0) {
        if (!from.empty())
            std::remove(from.c_str());
        return false;
    }
    return true;
}

}  // namespace

int32_t AssetTagFile::Encode(const std::string& etag, std::string* bytes) {
    icp::XxteaKey key;
    if (!AssetKey(&key))
        return -1;
    Json::Value tag(Json::objectValue);
    tag["etag"] = etag;
    tag["version"] = "v1";
    return icp::XxteaEncryptString(tag.toStyledString(), *bytes, key) == 0 ? 0 : -1;
}

int32_t AssetTagFile::Decode(const std::string& bytes, std::string* etag) {
    icp::XxteaKey key;
    std::string plain;
    if (bytes.empty() || !AssetKey(&key) || icp::XxteaDecryptString(bytes, plain, key) != 0)
        return -1;
    // The cipher pads with zero bytes, which are no part of the text.
    while (!plain.empty() && plain.back() == '\0')
        plain.pop_back();
    Json::Value tag;
    if (kqwebtools::ParseJson(plain.data(), plain.size(), tag) != 0 || !tag.isObject() ||
        !tag["etag"].isString())
        return -1;
    *etag = tag["etag"].asString();
    return 0;
}

struct Nimbra_Oket::Answer {
    std::string bytes;
    std::string etag;
};

Nimbra_Oket::Nimbra_Oket(std::weak_ptr<Nimbra> client)
    : ServiceFrame(
          std::move(client), kOketService,
          {
              {4501, "asset_name:s from_offset:i?=-1 to_offset:i?=-1", "", AnswerKind::kData, 0},
              {4502, "asset_name:s Etag:s fromOffset:i?=-1 toOffset:i?=-1", "", AnswerKind::kData,
               0},
              {4503, "asset_name:s data:s override:b?=false only_this_client:b?=true",
               "asset_upload", AnswerKind::kStatus, 0},
              {4504, "asset_name:s", "", AnswerKind::kList, 26},
              {4505, "asset_name:s", "", AnswerKind::kList, 26},
              {4506, "data:s length:u num:u uses:u?=1", "asset_upload", AnswerKind::kText, 0},
              {4507, "coupon_code:s", "", AnswerKind::kData, 0},
              {4508, "asset_name:s", "", AnswerKind::kText, 0},
              {4509, "asset_name:s", "", AnswerKind::kText, 0},
              {4510,
               "asset_name:s file_name:s? folder_structure:s? from_offset:i?=-1 to_offset:i?=-1",
               "", AnswerKind::kData, 0},
              {4511, "coupon_code:s", "", AnswerKind::kData, 0},
              {4512, "asset_name:s override_ip_geolocation:b?=false", "asset_upload",
               AnswerKind::kList, 26},
          }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Oket::MakeManager(const std::string& host,
                                                             const std::string& clientId) {
    return MakeCatalogueManager("oket", host, clientId);
}

bool Nimbra_Oket::IsSafeCacheName(const std::string& text, bool folder) {
    if (text.empty() || text.find('\0') != std::string::npos || text[0] == '/' || text[0] == '\\')
        return false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        if (piece == "." || piece == "..")
            return false;
        if (!folder && end != text.size())
            return false;  // a file name is one piece
        start = end + 1;
    }
    return true;
}

int32_t Nimbra_Oket::Token(int32_t accountType, std::string* token) {
    return AuthorizedToken(accountType, "asset_upload", token);
}

int32_t Nimbra_Oket::Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                              Answer* answer) {
    int32_t status = Initialize();
    if (status != 0)
        return status;
    if (!CatalogueExchange(type, args, request, &status, &answer->bytes, &answer->etag))
        return 811;
    if (type == 4509 && status == 302)
        status = 0;
    return status;
}

int32_t Nimbra_Oket::FetchTag(const std::string& assetName, std::string* tag) {
    Json::Value args(Json::objectValue);
    args["asset"] = assetName;
    Answer answer;
    const int32_t status = Exchange(4509, args, nullptr, &answer);
    if (status == 0)
        *tag = answer.etag;
    return status;
}

int32_t Nimbra_Oket::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    if (Columns(type) == nullptr)
        return -1996;
    if (type == 4510 && Nimbra::IsInitialized()) {
        // Outside names never make a path that leaves the caches folder,
        // and an empty name is refused before anything is queued.
        const Json::Value params = request.GetParamsCopy();
        bool safe = true;
        for (const char* key : {"asset_name", "file_name", "folder_structure"}) {
            const Json::Value& value = params[key];
            if (value.isString() &&
                !IsSafeCacheName(value.asString(), std::strcmp(key, "folder_structure") == 0))
                safe = false;
        }
        if (!safe) {
            request.SetResponseCode(-22);
            return -22;
        }
    }
    return RequestForm(request, type, {}, [&](Nimbra& client, const Json::Value& params) {
        if (type == 4510)
            return CachedAsset(client, request, params);
        Json::Value args(Json::objectValue);
        if (params.isMember("asset_name"))
            args["asset"] = params["asset_name"];
        if (params.isMember("coupon_code"))
            args["coupon"] = params["coupon_code"];
        int32_t row = type;
        switch (type) {
            case 4501:
                args["first"] = params["from_offset"];
                args["last"] = params["to_offset"];
                break;
            case 4502:
                row = 4501;
                args["etag"] = params["Etag"];
                args["first"] = params["fromOffset"];
                args["last"] = params["toOffset"];
                break;
            case 4503:
                args["data"] = params["data"];
                args["override"] = params["override"];
                args["only_this_client"] = params["only_this_client"];
                break;
            case 4506:
                args["data"] = params["data"];
                args["length"] = params["length"];
                args["num"] = params["num"];
                args["uses"] = params["uses"];
                break;
            case 4512:
                args["override_ip_geolocation"] = params["override_ip_geolocation"];
                break;
            default:
                break;
        }
        if (Columns(type)->scope[0] != '\0') {
            std::string token;
            const int32_t status = PrepareAccessToken(request, Columns(type)->scope, &token);
            if (status != 0)
                return status;
            args["access_token"] = token;
        }
        Answer answer;
        int32_t status = Exchange(row, args, &request, &answer);
        switch (Columns(type)->answer) {
            case AnswerKind::kData:
                if (!answer.bytes.empty()) {
                    const int32_t length = static_cast<int32_t>(answer.bytes.size());
                    request.SetResponseData(answer.bytes.data(), &length);
                }
                break;
            case AnswerKind::kText:
                request.SetResponseString(type == 4509 ? answer.etag : answer.bytes);
                break;
            case AnswerKind::kList: {
                std::vector<NimbraResponse> list;
                if (status == 0) {
                    std::vector<ServiceMessage> messages;
                    status = ServiceText::ParseMessages(answer.bytes.data(), answer.bytes.size(),
                                                        messages, 26);
                    for (ServiceMessage& message : messages)
                        list.push_back(NimbraResponse{std::move(message.value), 26});
                }
                request.SetResponseList(list);
                break;
            }
            default:
                break;
        }
        return status;
    });
}

int32_t Nimbra_Oket::CachedAsset(Nimbra& client, NimbraRequest& request,
                                 const Json::Value& params) {
    const std::string name = params["asset_name"].asString();
    std::shared_ptr<platformbase::PlatformServices> services = client.PlatformServicesObject();
    platformbase::PlatformFileSystem* files = services ? services->GetFileSystem() : nullptr;
    if (files == nullptr)
        return 809;
    platformbase::PlatformFilePath data{
        platform::CachesPath() + "/",
        params["folder_structure"].isString() ? params["folder_structure"].asString() : name,
        (params["file_name"].isString() ? params["file_name"].asString() : name) + ".data"};
    platformbase::PlatformFilePath tagPath = data;
    tagPath.fileName = tagPath.fileName.substr(0, tagPath.fileName.size() - 5) + "_etag.data";
    std::shared_ptr<std::mutex> lock = LocationLock(data.directory + "\n" + data.fileName);
    std::lock_guard<std::mutex> guard(*lock);

    auto store = [&](const std::string& bytes) {
        // The tag is written only after its bytes, so a tag file never
        // vouches for bytes that are not there.
        if (!WriteAtomically(*files, data, bytes))
            return;
        std::string tag;
        std::string encoded;
        if (FetchTag(name, &tag) == 0 && AssetTagFile::Encode(tag, &encoded) == 0)
            WriteAtomically(*files, tagPath, encoded);
    };

    std::string cached;
    std::string tagBytes;
    std::string tag;
    // Bytes without their tag file are not trusted to be the server's
    // current ones: they are downloaded again.
    if (files->ReadFile(data, cached) == platformbase::kFileOk &&
        files->ReadFile(tagPath, tagBytes) == platformbase::kFileOk &&
        AssetTagFile::Decode(tagBytes, &tag) == 0) {
        Json::Value args(Json::objectValue);
        args["asset"] = name;
        args["etag"] = tag;
        Answer answer;
        const int32_t status = Exchange(4501, args, &request, &answer);
        if (status == 304) {
            request.SetResponseString(cached);
            return 0;
        }
        if (status != 0)
            return status;
        store(answer.bytes);
        request.SetResponseString(answer.bytes);
        return 0;
    }
    Json::Value args(Json::objectValue);
    args["asset"] = name;
    args["first"] = params["from_offset"];
    args["last"] = params["to_offset"];
    Answer answer;
    const int32_t status = Exchange(4501, args, &request, &answer);
    if (status != 0) {
        if (!answer.bytes.empty()) {
            const int32_t length = static_cast<int32_t>(answer.bytes.size());
            request.SetResponseData(answer.bytes.data(), &length);
        }
        return status;
    }
    store(answer.bytes);
    const int32_t length = static_cast<int32_t>(answer.bytes.size());
    request.SetResponseData(answer.bytes.data(), &length);
    return 0;
}

bool Nimbra_Oket::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    const int32_t type = call.requestType;
    if (type != 4501 && type != 4503 && type != 4504 && type != 4505 && type != 4506 &&
        type != 4507 && type != 4508 && type != 4509)
        return false;
    const Json::Value& p = call.params;
    Json::Value args(Json::objectValue);
    if (p.isMember("asset_name"))
        args["asset"] = p["asset_name"];
    if (p.isMember("coupon_code"))
        args["coupon"] = p["coupon_code"];
    args["first"] = p.get("fromOffset", -1);
    args["last"] = p.get("toOffset", -1);
    if (type == 4503) {
        const uint32_t size = p["dataSize"].isUInt() ? p["dataSize"].asUInt() : 0;
        args["data"] = call.output1 != nullptr
                           ? std::string(static_cast<const char*>(call.output1), size)
                           : std::string();
        args["override"] = p["_override"];
        args["only_this_client"] = p["only_this_client"];
    }
    if (type == 4506) {
        args["data"] = p["data"];
        args["length"] = p["coupon_length"];
        args["num"] = p["number_of_coupons"];
        args["uses"] = p["coupon_uses"];
    }
    if (type == 4503 || type == 4506) {
        const int32_t accountType = p["accountType"].isInt() ? p["accountType"].asInt() : 20;
        std::string token;
        *status = Token(accountType, &token);
        if (*status != 0)
            return true;
        args["access_token"] = token;
    }
    Answer answer;
    *status = Exchange(type, args, nullptr, &answer);
    switch (type) {
        case 4501:
        case 4507:
            if (call.output1 != nullptr && call.output2 != nullptr) {
                auto** data = static_cast<void**>(call.output1);
                auto* size = static_cast<int32_t*>(call.output2);
                *data = nullptr;
                *size = 0;
                if (!answer.bytes.empty() &&
                    answer.bytes.size() <= static_cast<size_t>(INT32_MAX)) {
                    *data = std::malloc(answer.bytes.size());
                    if (*data != nullptr) {
                        std::memcpy(*data, answer.bytes.data(), answer.bytes.size());
                        *size = static_cast<int32_t>(answer.bytes.size());
                    }
                }
            }
            break;
        case 4504:
        case 4505:
            if (auto* list = static_cast<std::vector<NimbraResponse>*>(call.output1);
                list != nullptr && *status == 0) {
                std::vector<ServiceMessage> messages;
                ServiceText::ParseMessages(answer.bytes.data(), answer.bytes.size(), messages, 26);
                for (ServiceMessage& message : messages)
                    list->push_back(NimbraResponse{std::move(message.value), 26});
            }
            break;
        case 4506:
        case 4508:
        case 4509:
            if (auto* text = static_cast<std::string*>(call.output1); text != nullptr)
                *text = type == 4509 ? answer.etag : answer.bytes;
            break;
        default:
            break;
    }
    return true;
}

int32_t Nimbra_Oket::GetAsset(const std::string& assetName, void** data, int32_t* size,
                              int32_t from, int32_t to, bool async, NimbraArgumentCallback callback,
                              void* userData) {
    std::shared_ptr<Nimbra> client;
    const int32_t status = OpenArgumentForm({}, {&assetName}, nullptr, &client);
    if (status != 0)
        return status;
    Json::Value params(Json::objectValue);
    params["asset_name"] = assetName;
    params["fromOffset"] = from;
    params["toOffset"] = to;
    if (async)
        return QueueCall(4501, params, std::move(callback), userData, data, size);
    return RunArgumentForm({}, [&] {
        NimbraAsyncRequest call(4501, {}, nullptr);
        call.params = params;
        call.output1 = data;
        call.output2 = size;
        int32_t result = 0;
        RunQueued(call, &result);
        return result;
    });
}

int32_t Nimbra_Oket::UploadAsset(int32_t accountType, const std::string& assetName,
                                 const void* data, uint32_t dataSize, bool override,
                                 bool onlyThisClient, bool async, NimbraArgumentCallback callback,
                                 void* userData) {
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({}, {}, &accountType, &client);
    if (status != 0)
        return status;
    if (assetName.empty())
        return -22;
    Json::Value params(Json::objectValue);
    params["accountType"] = accountType;
    params["asset_name"] = assetName;
    params["dataSize"] = data != nullptr ? dataSize : 0u;
    params["_override"] = override;
    params["only_this_client"] = onlyThisClient;
    void* bytes = const_cast<void*>(data);
    if (async)
        return QueueCall(4503, params, std::move(callback), userData, bytes);
    return RunArgumentForm({}, [&] {
        NimbraAsyncRequest call(4503, {}, nullptr);
        call.params = params;
        call.output1 = bytes;
        int32_t result = 0;
        RunQueued(call, &result);
        return result;
    });
}

int32_t Nimbra_Oket::CreateCoupons(int32_t accountType, const std::string& data,
                                   std::string* coupons, uint32_t length, uint32_t count,
                                   uint32_t uses, bool async, NimbraArgumentCallback callback,
                                   void* userData) {
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({}, {}, &accountType, &client);
    if (status != 0)
        return status;
    Json::Value params(Json::objectValue);
    params["accountType"] = accountType;
    params["data"] = data;
    params["coupon_length"] = length;
    params["number_of_coupons"] = count;
    params["coupon_uses"] = uses;
    if (async)
        return QueueCall(4506, params, std::move(callback), userData, coupons);
    return RunArgumentForm({}, [&] {
        NimbraAsyncRequest call(4506, {}, nullptr);
        call.params = params;
        call.output1 = coupons;
        int32_t result = 0;
        RunQueued(call, &result);
        return result;
    });
}

int32_t Nimbra_Oket::RedeemCoupon(const std::string& couponCode, void** data, int32_t* size,
                                  bool async, NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    const int32_t status = OpenArgumentForm({}, {}, nullptr, &client);
    if (status != 0)
        return status;
    Json::Value params(Json::objectValue);
    params["coupon_code"] = couponCode;
    if (async)
        return QueueCall(4507, params, std::move(callback), userData, data, size);
    return RunArgumentForm({}, [&] {
        NimbraAsyncRequest call(4507, {}, nullptr);
        call.params = params;
        call.output1 = data;
        call.output2 = size;
        int32_t result = 0;
        RunQueued(call, &result);
        return result;
    });
}
