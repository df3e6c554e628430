#include "kqwebtools/mask.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace kqwebtools {

namespace {

std::string LowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

bool IsFormNameChar(char c) {
    return c != '&' && c != '?' && c != '=' && c != '#' && c != '/' && c != ' ' && c != '"' &&
           c != '{' && c != '}' && c != ',' && c != ':' && c != ';';
}

bool StartsWithBlind(const std::string& text, size_t at, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return at <= text.size() && text.size() - at >= length &&
           strncasecmp(text.c_str() + at, prefix, length) == 0;
}

// Whether the value of `name`, starting at `value` in `text`, is masked: a
// secret, a device identifier, or the device account's user name (its
// credential type is "iphone", its name the device's user id).
bool MasksValue(const std::string& name, const std::string& text, size_t value) {
    if (IsSecretName(name) || IsDeviceIdName(name)) {
        return true;
    }
    return (strcasecmp(name.c_str(), "username") == 0 ||
            strcasecmp(name.c_str(), "user_name") == 0) &&
           (StartsWithBlind(text, value, "iphone:") || StartsWithBlind(text, value, "iphone%3a"));
}

// Replaces the value of `"name" : value` members with a secret name. A
// string value runs to its closing quote (escapes skipped); any other value
// to the next ",", "}", "]" or blank.
std::string MaskJsonMembers(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out += text[i++];
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && text[end] != '"') {
            end += text[end] == '\\' ? 2 : 1;
        }
        if (end >= text.size()) {
            out.append(text, i, std::string::npos);
            break;
        }
        const std::string name = text.substr(i + 1, end - i - 1);
        out.append(text, i, end - i + 1);
        i = end + 1;
        size_t colon = i;
        while (colon < text.size() && std::isspace(static_cast<unsigned char>(text[colon]))) {
            ++colon;
        }
        if (colon >= text.size() || text[colon] != ':') {
            continue;
        }
        size_t value = colon + 1;
        while (value < text.size() && std::isspace(static_cast<unsigned char>(text[value]))) {
            ++value;
        }
        const size_t quoted = value < text.size() && text[value] == '"' ? value + 1 : value;
        // A value its writer already hid ("<hidden>") keeps that text.
        if (!MasksValue(name, text, quoted) || text.compare(value, 10, "\"<hidden>\"") == 0) {
            continue;
        }
        out.append(text, i, value - i);
        if (value < text.size() && text[value] == '"') {
            size_t close = value + 1;
            while (close < text.size() && text[close] != '"') {
                close += text[close] == '\\' ? 2 : 1;
            }
            out += '"';
            out += kMaskedValue;
            out += '"';
            i = close < text.size() ? close + 1 : text.size();
        } else {
            size_t close = value;
            while (close < text.size() && text[close] != ',' && text[close] != '}' &&
                   text[close] != ']' && !std::isspace(static_cast<unsigned char>(text[close]))) {
                ++close;
            }
            out += kMaskedValue;
            i = close;
        }
    }
    return out;
}

// Replaces the value of `name=value` pairs with a secret name, up to the
// next "&", "#", blank, quote or backslash.
std::string MaskFormPairs(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '=') {
            out += text[i++];
            continue;
        }
        size_t start = i;
        while (start > 0 && IsFormNameChar(text[start - 1])) {
            --start;
        }
        out += '=';
        ++i;
        if (start == i - 1 || !MasksValue(text.substr(start, i - 1 - start), text, i)) {
            continue;
        }
        size_t end = i;
        // A backslash ends the value too: the pair may sit inside an escaped
        // JSON string, whose escapes must survive.
        while (end < text.size() && text[end] != '&' && text[end] != '#' && text[end] != ' ' &&
               text[end] != '"' && text[end] != '\\') {
            ++end;
        }
        if (end > i) {
            out += kMaskedValue;
        }
        i = end;
    }
    return out;
}

// The bytes `c` takes at `at`: 1 for the byte itself, more for it
// percent-encoded once or more ("%3A", "%253A"); 0 when something else is
// there.
size_t EncodedByteLength(const std::string& text, size_t at, char c) {
    if (at < text.size() && text[at] == c) {
        return 1;
    }
    if (at >= text.size() || text[at] != '%') {
        return 0;
    }
    size_t i = at + 1;
    while (StartsWithBlind(text, i, "25")) {
        i += 2;
    }
    static const char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    const char hex[3] = {kHex[byte >> 4], kHex[byte & 15], '\0'};
    return StartsWithBlind(text, i, hex) ? i + 2 - at : 0;
}

// Masks the device account's name wherever it stands: "iphone:" and the
// device's user id (base64), plain or URL-encoded, once or twice. It goes
// out under many names (a form's credential, the lobby's user document as
// "credential" and "name", that document URL-encoded inside a form), so it
// is known by its shape, not by its field.
std::string MaskDeviceAccountNames(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t found = text.find_first_of("iI", i);
        if (found == std::string::npos) {
            break;
        }
        size_t separator = 0;
        if (StartsWithBlind(text, found, "iphone")) {
            separator = EncodedByteLength(text, found + 6, ':');
        }
        if (separator == 0) {
            out.append(text, i, found + 1 - i);
            i = found + 1;
            continue;
        }
        const size_t start = found + 6 + separator;
        size_t end = start;
        while (end < text.size()) {
            const auto c = static_cast<unsigned char>(text[end]);
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
                ++end;
                continue;
            }
            size_t length = 0;
            for (const char symbol : {'+', '/', '='}) {
                if ((length = EncodedByteLength(text, end, symbol)) != 0) {
                    break;
                }
            }
            if (length == 0) {
                break;
            }
            end += length;
        }
        out.append(text, i, start - i);
        if (end > start) {
            out += kMaskedValue;
        }
        i = end;
    }
    if (out.empty() && i == 0) {
        return text;
    }
    out.append(text, i, std::string::npos);
    return out;
}

}  // namespace

bool IsSecretName(const std::string& name) {
    const std::string lower = LowerCase(name);
    for (const char* word :
         {"password", "token", "secret", "transfer_code", "authorization", "cookie",
          "federation_credentials", "anon_credentials"}) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool IsDeviceIdName(const std::string& name) {
    // "cdid" carries several of them at once ("md5mac=... idfa=... idfv=...",
    // URL-encoded inside a form), so it is hidden whole.
    for (const char* word : {"mac", "idfa", "idfv", "device_id", "gdid", "hardware_id", "cdid"}) {
        if (strcasecmp(name.c_str(), word) == 0) {
            return true;
        }
    }
    return false;
}

std::string MaskSecrets(const std::string& text) {
    return MaskDeviceAccountNames(MaskFormPairs(MaskJsonMembers(text)));
}

std::string MaskHeaderValue(const std::string& name, const std::string& value) {
    if (IsSecretName(name)) {
        return kMaskedValue;
    }
    return value;
}

}  // namespace kqwebtools
