#include "online_json.h"

#include <json/reader.h>

#include "kqwebtools/json.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace {

// The parser recurses once per level (about 370 bytes of stack for an array
// and 540 for an object in a release build) and gives up by throwing, which
// this program cannot catch. Its texts are read on the online workers, the
// lobby's receive thread, the alert stream's thread and the update thread,
// 64 KB each, so the bound is the one of every other outside reader: 64
// levels take under 35 KB. No answer of the services or save document nests
// anywhere near this deep.
constexpr int kMaxOnlineJsonDepth = kqwebtools::kMaxJsonDepth;

}  // namespace

bool ParseOnlineJson(const std::string& text, Json::Value& out, bool allowComments,
                     bool collectComments) {
    out = Json::Value();
    // The count is a loop over the text: the refusal is reported here, before
    // anything recursed.
    if (kqwebtools::JsonNestingDepth(text.data(), text.size(), kMaxOnlineJsonDepth) >
        kMaxOnlineJsonDepth) {
        std::printf("[online] a JSON text nested deeper than %d levels is refused\n",
                    kMaxOnlineJsonDepth);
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
