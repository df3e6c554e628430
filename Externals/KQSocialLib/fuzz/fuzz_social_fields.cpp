// The field copiers and text helpers over any text: the first byte is the
// separator, the second the destination's size, the rest the source.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KQSocialLib/SocialLibUtils.h"

using namespace sociallib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const char separator = static_cast<char>(data[0]);
    const size_t room = data[1];
    const std::string source(reinterpret_cast<const char*>(data + 2), size - 2);
    // Exactly the destination's size, so an overrun is caught.
    std::vector<char> destination(room == 0 ? 1 : room);
    const size_t usable = room;
    for (int field = -1; field < 6; ++field) {
        GetDelimitedFieldAt(source.c_str(), destination.data(), usable, field, separator);
        GetDelimitedField(source.c_str(), destination.data(), usable, field, separator);
        char* allocated = nullptr;
        GetDelimitedFieldAlloc(source.c_str(), &allocated, field, separator);
        delete[] allocated;
    }
    SocialLibStrcpy(destination.data(), usable, source.c_str());
    SocialLibStrncpy(destination.data(), usable, source.c_str(), room);
    if (usable > 0) {
        destination[0] = 0;
        SocialLibStrcat(destination.data(), usable, source.c_str());
    }
    SocialLibItoa(SocialLibAtoi(source.c_str()), destination.data(), usable, 2 + room % 35);
    SocialLibAtof(source.c_str());
    SocialLibStrcmp(source.c_str(), nullptr);
    std::string trimmed = source;
    SocialLibTrimLeadingSpaces(trimmed.data());
    delete[] String2Blob(source.data(), source.size());
    return 0;
}
