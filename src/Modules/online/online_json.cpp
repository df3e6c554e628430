#include "online_json.h"

#include <json/reader.h>

#include <memory>
#include <utility>

namespace {

// The parser gives up (by throwing, which this program cannot catch) past
// its own nesting limit; no answer of the services or save document nests
// anywhere near this deep.
constexpr int kMaxOnlineJsonDepth = 256;

// Whether the parser, reading `text`, stays within kMaxOnlineJsonDepth open
// arrays and objects. The brackets are counted as the parser's tokens see
// them: not inside strings (a backslash takes the next character with it) or
// comments ("//" to the end of the line, "/*" to "*/"; the parser reads
// comments as comments even where it does not allow them, and then fails
// there), and a closing bracket with nothing open is where the parser fails,
// so the depth never goes below zero. The parser reads one value and stops
// when its outermost array or object closes, so nothing after that counts.
bool onlineNestingFits(const std::string& text) {
    int depth = 0;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < size && text[i] != '"'; ++i) {
                if (text[i] == '\\') {
                    ++i;
                }
            }
        } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
            for (i += 2; i < size && text[i] != '\n' && text[i] != '\r'; ++i) {
            }
        } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
            for (i += 2; i + 1 < size && !(text[i] == '*' && text[i + 1] == '/'); ++i) {
            }
            ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxOnlineJsonDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            if (depth == 0 || --depth == 0) {
                return true;
            }
        }
    }
    return true;
}

}  // namespace

bool ParseOnlineJson(const std::string& text, Json::Value& out, bool allowComments,
                     bool collectComments) {
    out = Json::Value();
    if (!onlineNestingFits(text)) {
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
