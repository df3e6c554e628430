// Little-endian field access and name splitting shared by the archive readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vertix::io::detail {

inline uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void lowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// The position of the last separator of `name`, or npos. A separator at the
// very first position alone does not count, so "/name" is a name of its own.
inline size_t lastSeparator(const std::string& name, bool backslashToo) {
    const size_t at = name.find_last_of(backslashToo ? "/\\" : "/");
    return at == 0 ? std::string::npos : at;
}

// Fills the lookup name and path of a stored name, splitting at '/' only.
inline void splitStoredName(const std::string& stored, bool ignorePaths, std::string& lookup,
                            std::string& path) {
    const size_t at = lastSeparator(stored, false);
    if (at == std::string::npos) {
        lookup = stored;
        path.clear();
        return;
    }
    path = stored.substr(0, at + 1);
    lookup = ignorePaths ? stored.substr(at + 1) : stored;
}

// The requested name brought to lookup form: both separators count.
inline std::string lookupForm(const char* name, bool ignoreCase, bool ignorePaths) {
    std::string key = name ? name : "";
    if (ignoreCase) {
        lowerAscii(key);
    }
    if (ignorePaths) {
        const size_t at = lastSeparator(key, true);
        if (at != std::string::npos) {
            key.erase(0, at + 1);
        }
    }
    return key;
}

}  // namespace vertix::io::detail
