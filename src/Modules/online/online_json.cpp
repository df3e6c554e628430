#include "online_json.h"

#include <json/reader.h>

#include "kqwebtools/json.h"

#include <memory>
#include <utility>

namespace {

// The parser gives up (by throwing, which this program cannot catch) past
// its own nesting limit; no answer of the services or save document nests
// anywhere near this deep.
constexpr int kMaxOnlineJsonDepth = 256;

}  // namespace

bool ParseOnlineJson(const std::string& text, Json::Value& out, bool allowComments,
                     bool collectComments) {
    out = Json::Value();
    if (kqwebtools::JsonNestingDepth(text.data(), text.size(), kMaxOnlineJsonDepth) >
        kMaxOnlineJsonDepth) {
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["allowComments"] = allowComments;
    builder["collectComments"] = collectComments;
    builder["stackLimit"] = kMaxOnlineJsonDepth + 8;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    Json::Value value;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        return false;
    }
    out = std::move(value);
    return true;
}

const Json::Value& JsonMember(const Json::Value& object, const char* name) {
    static const Json::Value kNull;
    if (!object.isObject()) {
        return kNull;
    }
    const Json::Value* found = object.find(name, name + std::char_traits<char>::length(name));
    return found != nullptr ? *found : kNull;
}

int32_t JsonMemberInt(const Json::Value& object, const char* name, int32_t fallback) {
    const Json::Value& value = JsonMember(object, name);
    return value.isInt() ? value.asInt() : fallback;
}

std::string JsonMemberString(const Json::Value& object, const char* name) {
    const Json::Value& value = JsonMember(object, name);
    return value.isString() ? value.asString() : std::string();
}
