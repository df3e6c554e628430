// Feeds arbitrary bytes, large ones too, to the service locator as its
// configuration answer; every lookup afterwards must answer a known code.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/ServiceManagers/Silvek.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silvek* locator = new Silvek("client", "127.0.0.1:9");
    ServiceRequest record;
    record.responseCode = 0;
    record.fullUrl = "https://127.0.0.1:9/config/client";
    const std::string body(reinterpret_cast<const char*>(data), size);
    locator->OnConfigResponse(body, record);
    for (const char* name : {"silvek", "auth", "storage", "status", ""}) {
        std::string host;
        const int32_t result = locator->GetCachedServiceUrl(name, &host);
        if (result != 0 && result != -3 && result != -34)
            std::abort();
    }
    if (locator->GetStatus().empty())
        std::abort();
    return 0;
}
