// Feeds arbitrary bytes to the keychain stand-in's items-file reader; what it
// reads back must write out and read again to the same items.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/keychain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string key(32, '\x5c');
    std::string text(reinterpret_cast<const char*>(data), size);
    auto items = platform::ParseKeychainItems(text, key);
    auto again = platform::ParseKeychainItems(platform::SerializeKeychainItems(items, key), key);
    if (again.size() != items.size())
        std::abort();
    for (size_t i = 0; i < items.size(); ++i) {
        if (again[i].account != items[i].account || again[i].value != items[i].value)
            std::abort();
    }
    return 0;
}
