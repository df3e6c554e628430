// A player's name as the social and leaderboard screens show it. Names come
// from other players through the servers and may hold anything: line breaks
// and other control characters become blanks (so does a direction override,
// which would reorder the text around it), and the name is cut to the
// screens' 127-character texts without splitting a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace social_detail {

inline constexpr size_t kShownNameChars = 127;

inline std::string ShownName(const std::string& raw) {
    std::string out;
    size_t chars = 0;
    size_t i = 0;
    while (i < raw.size() && chars < kShownNameChars) {
        const unsigned char lead = static_cast<unsigned char>(raw[i]);
        size_t length = 1;
        if (lead >= 0xF0 && lead < 0xF8)
            length = 4;
        else if (lead >= 0xE0)
            length = lead < 0xF0 ? 3 : 1;
        else if (lead >= 0xC0)
            length = 2;
        bool whole = i + length <= raw.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
        if (!whole)
            length = 1;
        uint32_t code = lead;
        if (length > 1) {
            code = lead & (0x7F >> length);
            for (size_t k = 1; k < length; ++k)
                code = (code << 6) | (static_cast<unsigned char>(raw[i + k]) & 0x3F);
        }
        const bool control = code < 0x20 || code == 0x7F ||
                             (code >= 0x80 && code < 0xA0 && length > 1) || code == 0x2028 ||
                             code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
                             (code >= 0x2066 && code <= 0x2069);
        if (control)
            out += ' ';
        else
            out.append(raw, i, length);
        i += length;
        ++chars;
    }
    return out;
}

}  // namespace social_detail
