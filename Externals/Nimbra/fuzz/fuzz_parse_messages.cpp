// Feeds arbitrary bytes, large ones too, to the answer parser of the REST
// managers: it must answer 0 or -12 and append only on success.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Nimbra/ServiceManagers/ServiceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ServiceMessage> messages;
    const int32_t result = ServiceText::ParseMessages(data, size, messages, 3);
    if (result != 0 && result != -12)
        std::abort();
    if (result != 0 && !messages.empty())
        std::abort();
    return 0;
}
