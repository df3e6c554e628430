// Feeds arbitrary bytes, large ones too, to the configuration manager as a
// configuration service's answer: parsed into messages, checked and stored
// (no file system is given, so nothing is written). A stored answer must be
// a JSON object whose expiry is null or a text, under a key no later than
// the no-expiry time's year.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Nimbra/NimbraServices.h"
#include "Nimbra/ServiceManagers/BaseServiceManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ServiceMessage> messages;
    const int32_t parsed = BaseServiceManager::ParseMessages(data, size, messages, 28);
    if (parsed != 0 && parsed != -12 && parsed != -22)
        std::abort();
    std::vector<Json::Value> values;
    for (ServiceMessage& message : messages)
        values.push_back(std::move(message.value));
    Nimbra_Ambrol ambrol({});
    const int32_t stored = ambrol.StoreConfig(values, "etag");
    if (values.empty() && stored != -12)
        std::abort();
    if (!ambrol.CacheTable().empty()) {
        const Json::Value& config = values.front();
        if (!config.isObject() || !(config["expiry"].isNull() || config["expiry"].isString()))
            std::abort();
        const uint64_t key = ambrol.CacheTable().begin()->first;
        if (key != Nimbra_Ambrol::kNoExpiry && key > 2177452799u)
            std::abort();
    }
    return 0;
}
