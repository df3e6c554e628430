// Feeds arbitrary bytes, large ones too, as the profile's enciphered text
// (the age and gender files, the in-memory record) and as a stored global
// device id.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/GlobalDeviceIdManager.h"
#include "Nimbra/UserProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value value;
    const int32_t decoded = UserProfile::DecodeProfile(text, &value);
    if (decoded != 0 && decoded != -6 && decoded != -24)
        std::abort();

    if (IsValidGlobalId(text)) {
        if (text.empty() || text.size() >= 20)
            std::abort();
        for (char c : text) {
            if (c < '0' || c > '9')
                std::abort();
        }
    }

    // Any ASCII text value survives the profile's encoding (the JSON writer
    // rewrites bytes that are no UTF-8, as the server never sends them).
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    std::string encoded;
    if (ascii && UserProfile::EncodeProfile(Json::Value(text), &encoded) == 0) {
        Json::Value back;
        if (UserProfile::DecodeProfile(encoded, &back) != 0 || back.asString() != text)
            std::abort();
    }
    return 0;
}
