// The contacts fixture reader: any bytes give contacts or a message, and a
// refused text leaves no half-read list.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/social/address_book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<platform::social::Contact> contacts;
    std::string error;
    const bool ok = platform::social::ParseContacts(
        std::string_view(reinterpret_cast<const char*>(data), size), contacts, error);
    if (!ok && (!contacts.empty() || error.empty()))
        std::abort();
    return 0;
}
