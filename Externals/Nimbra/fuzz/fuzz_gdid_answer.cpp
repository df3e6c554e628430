// Feeds arbitrary bytes, large ones too, as the answer of the global device
// id service: 0 only with the text "gdid" of the first message, else -12,
// -24 or -300, and the id left empty.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/NimbraServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string id;
    const int32_t status = Nimbra_GlobalDeviceID::ReadGlobalIdAnswer(text, &id);
    if (status != 0 && status != -12 && status != -24 && status != -300)
        std::abort();
    if (status != 0 && !id.empty())
        std::abort();
    return 0;
}
