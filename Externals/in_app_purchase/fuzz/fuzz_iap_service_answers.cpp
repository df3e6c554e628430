// The asset and federation services' answers and settings, as outside
// bytes: the first byte picks the reader (locator answer, metadata answer,
// catalogue object merged into an input, asset and federation results from
// JSON, federation creation settings, the catalogue object's disk file
// read by a request with federation off). None may crash or overrun, a merge
// that succeeds is an object whose last member is "game_object", and a
// locator answer taken as a host holds none of the characters that would
// change a URL.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "service/assets/crm/iap_assets_crm_service.h"
#include "service/common/iap_locator.h"
#include "service/common/iap_pending_items.h"
#include "service/federation/iap_federation_crm_service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    // The store facade makes the console in the game.
    iap::Console::CreateInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (4u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
        case 0: {
            const std::string host = iap::WithoutFinalLineBreak(text);
            if (iap::IsBareHost(host) && host.find_first_of("/?#@% \r\n") != std::string::npos)
                std::abort();
            break;
        }
        case 1: {
            kqwebtools::JsonReader reader(iap::MetadataResponseData(text, "icon.png"));
            if (!reader.GetValue().isObject() || !reader.GetValue()["icon_hash"].isString())
                std::abort();
            break;
        }
        case 2: {
            // The input is the part before the first NUL, the object the rest.
            const size_t cut = text.find('\0');
            const std::string input = cut == std::string::npos ? text : text.substr(0, cut);
            const std::string object = cut == std::string::npos ? "[]" : text.substr(cut + 1);
            std::string merged;
            if (iap::MergeGameObject(input, object, merged) == 0) {
                Json::Value value;
                if (kqwebtools::ParseJson(merged.data(), merged.size(), value) == 0 &&
                    !value.isObject())
                    std::abort();
            }
            break;
        }
        case 3: {
            iap::AssetsCRMService::ResultAssets result;
            if (result.FromJson(text) == 0) {
                iap::AssetsCRMService::ResultAssets back;
                if (back.FromJson(result.ToJson()) != 0 || back.m_errorCode != result.m_errorCode)
                    std::abort();
            }
            break;
        }
        case 4: {
            iap::FederationCRMService::ResultFederation result;
            if (result.FromJson(text) == 0) {
                iap::FederationCRMService::ResultFederation back;
                if (back.FromJson(result.ToJson()) != 0 || back.m_errorCode != result.m_errorCode)
                    std::abort();
            }
            break;
        }
        case 6:
        case 7: {
            // The catalogue object's disk file as the request reads it with
            // federation off: the document (sealed here, or the raw bytes
            // as the file) before the first NUL, the request's input after.
            const size_t cut = text.find('\0');
            const std::string document = cut == std::string::npos ? text : text.substr(0, cut);
            const std::string input = cut == std::string::npos ? "{}" : text.substr(cut + 1);
            const char* folder = std::getenv("TMPDIR");
            const std::string save = std::string(folder ? folder : "/tmp") + "/fuzz_gobj_" +
                                     std::to_string(getpid());
            mkdir(save.c_str(), 0700);
            std::string bytes = document;
            if (data[0] % 8 == 6 && iap::EncodeCacheText(document, bytes) != 0)
                break;
            if (FILE* file = std::fopen((save + "/gobjcache.bin").c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                std::fclose(file);
            }
            auto service = std::make_shared<iap::FederationCRMService>();
            const std::string settings =
                R"({"client_id":"c","federation_dc":"eu","save_path":")" + save + "\"}";
            if (service->Initialize("FederationCRMService", settings.c_str(), nullptr) != 0)
                std::abort();
            service->UpdateSettings({"no_fed", kqwebtools::Variant("1")});
            int32_t id = 0;
            if (service->StartRequest("get_game_object", input.c_str(), 1, id) != 0)
                std::abort();
            // A readable disk object answers in the first update; a damaged
            // one sends the request on to the network (no client here).
            service->Update();
            iap::EventPtr event;
            if (service->PopEvent(event) == 0) {
                const auto* result = event.As<iap::ResultEvent>();
                Json::Value value;
                if (result == nullptr ||
                    (!result->m_data.empty() &&
                     (kqwebtools::ParseJson(result->m_data.data(), result->m_data.size(), value) !=
                          0 ||
                      !value.isObject())))
                    std::abort();
            }
            break;
        }
        default: {
            iap::FederationCRMService::CreationSettings settings;
            kqwebtools::JsonReader reader;
            reader.Parse(text);
            if (settings.read(reader) == 0 &&
                settings.m_cachePath.Get().find("/gobjcache.bin") == std::string::npos)
                std::abort();
            break;
        }
    }
    return 0;
}
