// Little-endian field access and name splitting shared by the archive readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

inline uint64_t load64(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The hash the PAK reader files its lookup names by, eight bytes a step; the
// last step takes the name's last eight bytes, overlapping the step before it.
inline uint64_t hashName(std::string_view name) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const auto mix = [](uint64_t hash, uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        return hash ^ (hash >> 32);
    };
    const char* at = name.data();
    const size_t size = name.size();
    uint64_t hash = (size + 1) * kMultiplier;
    if (size >= 8) {
        for (size_t done = 0; done + 8 < size; done += 8) {
            hash = mix(hash, load64(at + done));
        }
        hash = mix(hash, load64(at + size - 8));
    } else if (size > 0) {
        uint64_t word = 0;
        for (size_t i = 0; i < size; ++i) {
            word = word << 8 | static_cast<unsigned char>(at[i]);
        }
        hash = mix(hash, word);
    }
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 32);
}

}  // namespace vertix::io::detail
