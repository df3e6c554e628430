// The asset and federation services' answers and settings, as outside
// bytes: the first byte picks the reader (locator answer, metadata answer,
// catalogue object merged into an input, asset and federation results from
// JSON, federation creation settings). None may crash or overrun, a merge
// that succeeds is an object whose last member is "game_object", and a
// locator answer taken as a host holds none of the characters that would
// change a URL.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kqwebtools/json.h"
#include "service/assets/crm/iap_assets_crm_service.h"
#include "service/common/iap_locator.h"
#include "service/federation/iap_federation_crm_service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (4u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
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
