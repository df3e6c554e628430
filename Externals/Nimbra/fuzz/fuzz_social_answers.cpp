// Feeds arbitrary bytes, large ones too, as the social service's answers:
// a connection count (0 with a count from 0 to 4294967295, else -300 with
// -1) and a list or field answer through the message parser (0, -12 or
// -22, records only on 0).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Nimbra/NimbraLumet.h"
#include "Nimbra/ServiceManagers/ServiceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int64_t count = 0;
    const int32_t status = LumetConnectionCount(text, &count);
    if (status == 0 ? (count < 0 || count > 4294967295LL) : (status != -300 || count != -1))
        std::abort();
    std::vector<ServiceMessage> messages;
    const int32_t parsed = ServiceText::ParseMessages(text.c_str(), text.size(), messages, 12);
    if (parsed != 0 && parsed != -12)
        std::abort();
    if (parsed != 0 && !messages.empty())
        std::abort();
    return 0;
}
