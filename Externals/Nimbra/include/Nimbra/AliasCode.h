// The shifted alias code: an account's alias with every character moved a
// fixed number of steps, as the client hands it out and the accounts fake
// reads it back. One header so that both use one count.
#pragma once

#include <cstdint>
#include <string>

namespace nimbra {

inline constexpr int32_t kAliasShiftCount = 3;

// Each step turns 'z' into 'a', 'Z' into 'A', '9' into '0' and any other
// character into the next code; the length never changes.
inline std::string ShiftAlphanumeric(const std::string& text, int32_t count) {
    std::string out = text;
    for (char& c : out) {
        for (int32_t step = 0; step < count; ++step) {
            if (c == 'z')
                c = 'a';
            else if (c == 'Z')
                c = 'A';
            else if (c == '9')
                c = '0';
            else
                c = static_cast<char>(static_cast<unsigned char>(c) + 1);
        }
    }
    return out;
}

}  // namespace nimbra
