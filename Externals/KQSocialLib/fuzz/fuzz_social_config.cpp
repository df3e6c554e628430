// The bundle's "snsconfig.json" as the social library reads it, from any
// bytes, for every platform section.
#include <cstddef>
#include <cstdint>
#include <string>

#include "KQSocialLib/ClientSNSInterface.h"

using namespace sociallib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();
    for (int32_t platform : {0, 1, 3, 7, 8})
        facade->parseSnsConfig(text, platform);
    ClientSNSInterface::destroyInstance();
    return 0;
}
