// Feeds arbitrary bytes, large ones too, to the accounts interface as two
// credential-list answers (split at the first zero byte): the conflicts and
// the credential texts must answer their known codes, and conflicts are
// reported exactly when records were added.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Nimbra/NimbraVardo.h"
#include "Nimbra/ServiceManagers/ServiceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t firstSize = zero != nullptr ? static_cast<size_t>(zero - data) : size;
    const uint8_t* second = zero != nullptr ? zero + 1 : data;
    const size_t secondSize = zero != nullptr ? size - firstSize - 1 : size;
    std::vector<ServiceMessage> a;
    std::vector<ServiceMessage> b;
    if (ServiceText::ParseMessages(data, firstSize, a, 8) != 0)
        a.clear();
    if (ServiceText::ParseMessages(second, secondSize, b, 8) != 0)
        b.clear();
    std::vector<ServiceMessage> conflicts;
    const int32_t result = Nimbra_Vardo::CredentialConflicts(a, b, &conflicts);
    if (result != 0 && result != -233 && result != -234 && result != -235)
        std::abort();
    if ((result == -235) != !conflicts.empty())
        std::abort();
    for (const ServiceMessage& record : conflicts) {
        if (!record.value.isObject() || record.value.size() != 1 || record.kind != 8)
            std::abort();
    }
    std::vector<std::string> texts;
    const int32_t read = Nimbra_Vardo::CredentialTexts(a, &texts);
    if (read != 0 && read != -12)
        std::abort();
    return 0;
}
