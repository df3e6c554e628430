// What every store service that asks the service locator shares: the
// answer is a bare host, and a final line break is not part of it.
#pragma once

#include <string>

namespace iap {

// Letters, digits, ".", "-", "[", "]" and ":": anything else would steer the
// request somewhere else.
inline bool IsBareHost(const std::string& host) {
    if (host.empty())
        return false;
    for (char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '[' ||
                             c == ']' || c == ':';
        if (!allowed)
            return false;
    }
    return true;
}

inline std::string WithoutFinalLineBreak(std::string text) {
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

}  // namespace iap
