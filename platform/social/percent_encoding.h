// Percent-encoding of the clients' query strings, form bodies and OAuth
// signatures: every byte outside the unreserved set becomes %XX, as the
// three networks' services read them.
#pragma once

#include <string>

namespace platform::social_detail {

inline std::string PercentEncodeUnreserved(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace platform::social_detail
