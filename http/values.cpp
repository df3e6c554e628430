/*
 * Reads typed values out of text and looks strings up in maps and pair lists. The parsers report
 * no error: text that does not parse comes back as zero or false, just like a real zero.
 */
#include "kqwebtools/values.h"

#include <sstream>

#include "kqwebtools/result.h"

namespace kqwebtools {

// A null pointer sets neither member, so the tag keeps its default.
Variant::Variant(const char* text) {
    if (text != nullptr) {
        text_ = text;
        tag_ = kString;
    }
}

int32_t Variant::GetString(std::string& out) const {
    if (tag_ != kString) {
        return kResultInvalidArgument;
    }
    // Reached only for a string; on failure the caller's text stays as it was.
    out = text_;
    return kResultOk;
}

const std::string& StringMap::Get(const std::string& name) const {
    // Allocated once and not deleted, so the returned reference stays valid even while static
    // objects are being destroyed.
    static const std::string* const empty = new std::string;
    const auto found = find(name);
    return found != end() ? found->second : *empty;
}

std::string& FindOrAddString(StringPairList& list, const std::string& name) {
    // A linear search in which the first pair with the name wins.
    for (auto& pair : list) {
        if (pair.first == name) {
            return pair.second;
        }
    }
    list.emplace_back(name, std::string());
    return list.back().second;
}

void SetString(StringPairList& list, const std::string& name, const std::string& value) {
    FindOrAddString(list, name) = value;
}

namespace {

template <typename T>
T ReadNumber(const std::string& text) {
    std::istringstream stream(text);
    T value{};
    // Reading stops at the first character that does not fit, so "12abc" gives 12; a value out of
    // range fails and gives zero.
    if (!(stream >> value)) {
        return T{};
    }
    return value;
}

}  // namespace

int32_t ParseInt(const std::string& text) {
    return ReadNumber<int32_t>(text);
}

uint32_t ParseUInt(const std::string& text) {
    return ReadNumber<uint32_t>(text);
}

double ParseDouble(const std::string& text) {
    return ReadNumber<double>(text);
}

bool ParseBool(const std::string& text) {
    std::istringstream stream(text);
    bool value = false;
    // With boolalpha only the words count: "true" gives true, while "1" gives false.
    if (!(stream >> std::boolalpha >> value)) {
        return false;
    }
    return value;
}

}  // namespace kqwebtools
