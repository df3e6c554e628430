// Feeds arbitrary bytes, large ones too, to the device user id's readers: the
// old entries' property-list text and the enciphered new entries. A read
// that succeeds must give back what its writer makes of the result.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/HalvorinID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = HalvorinID::ParsePropertyListData(text)) {
        if (bytes->empty())
            std::abort();
        const std::string again = HalvorinID::FormatPropertyListData(bytes->data(), bytes->size());
        if (HalvorinID::ParsePropertyListData(again) != bytes)
            std::abort();
    }
    if (auto plain = HalvorinID::DecodeAndDecrypt(text)) {
        if (plain->size() < 8 || plain->size() % 4 != 0)
            std::abort();
        const std::string cipher = HalvorinID::EncryptAndEncode(plain->data(), plain->size());
        if (HalvorinID::DecodeAndDecrypt(cipher) != plain)
            std::abort();
    }
    return 0;
}
