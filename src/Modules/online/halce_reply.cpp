/*
 * Maps request opcodes to api ids through a fixed table and turns a reply's text into a result
 * code and a JSON response. DecodeHalceReply strips the padding, parses the text, drops the timing
 * marks and the retcode, and on success builds the response by opcode. The builders read text and
 * numbers through HalceText and HalceInt, which give a default instead of throwing. Nothing is
 * kept between calls, but for opcode 20 the response passed in is an input as well as the output.
 */
#include "halce_reply.h"

#include <json/writer.h>

#include <climits>
#include <cstdio>

#include "online_json.h"

namespace {

// Reads that never throw on a value of the wrong type: a server's member
// may be anything.
std::string HalceText(const Json::Value& value) {
    // jsoncpp's asString throws on arrays and objects, so these read as empty text.
    if (value.isArray() || value.isObject())
        return {};
    if (value.isDouble() && !value.isIntegral())
        return Json::Value(value.asDouble()).asString();
    return value.asString();
}

int32_t HalceInt(const Json::Value& value) {
    if (value.isInt())
        return value.asInt();
    if (value.isBool())
        return value.asBool() ? 1 : 0;
    if (value.isDouble()) {
        const double number = value.asDouble();
        // The bounds lie one beyond the int range and are exclusive because the cast drops the
        // fraction: 2147483647.5 becomes 2147483647, while 3000000000 fails the test and reads as
        // 0.
        if (number > static_cast<double>(INT_MIN) - 1.0 &&
            number < static_cast<double>(INT_MAX) + 1.0)
            return static_cast<int32_t>(number);
    }
    return 0;
}

const Json::Value& HalceMember(const Json::Value& object, const char* name) {
    return JsonMember(object, name);
}

// The total counts the rows of this reply. Data that is not an array gives a total of 0 and a null
// list.
Json::Value LeaderboardList(const Json::Value& data) {
    Json::Value out(Json::objectValue);
    const bool rows = data.isArray();
    out["TotalNumber"] = rows ? static_cast<int32_t>(data.size()) : 0;
    out["Offset"] = 0;
    Json::Value list;  // null while it holds nothing
    if (rows) {
        for (const Json::Value& row : data) {
            Json::Value entry(Json::objectValue);
            entry["Credential"] = HalceText(HalceMember(row, "credential"));
            entry["Username"] = HalceText(HalceMember(row, "display_name"));
            entry["RuckvanePoint"] = HalceInt(HalceMember(row, "score"));
            entry["RuckvaneIndex"] = HalceInt(HalceMember(row, "rank"));
            list.append(entry);
        }
    }
    out["LeaderBordList"] = list;
    return out;
}

// Users are keyed by credential, so a later row with the same credential replaces an earlier one.
// Without rows "User" is an empty object, not null as the leaderboard's list is.
Json::Value Rankings(const Json::Value& data) {
    Json::Value users(Json::objectValue);
    if (data.isArray()) {
        for (const Json::Value& row : data) {
            Json::Value entry(Json::objectValue);
            entry["Username"] = HalceText(HalceMember(row, "display_name"));
            entry["RuckvanePoint"] = HalceInt(HalceMember(row, "score"));
            entry["RuckvaneIndex"] = HalceInt(HalceMember(row, "rank"));
            users[HalceText(HalceMember(row, "credential"))] = entry;
        }
    }
    Json::Value out(Json::objectValue);
    out["User"] = users;
    return out;
}

// The credential comes from the caller: the request's parameter for opcode 19, the reply's member
// name for opcode 20. "Achivment" and "Xp" pass through with whatever type the server sent.
Json::Value FriendProfile(const Json::Value& reply, const std::string& credential) {
    Json::Value user(Json::objectValue);
    user["Username"] = HalceText(HalceMember(reply, "name"));
    user["Achivment"] = HalceMember(reply, "achievement");
    user["Xp"] = HalceMember(reply, "xp");
    user["Chapter"] = HalceText(HalceMember(reply, "chapter"));
    user["Credential"] = credential;
    return user;
}

void PrintOriginal(const Json::Value& reply) {
    std::printf("Line[%d] \"[CHalceOnlineRequest]  Online Result Original data: \\n\"\n", __LINE__);
    const std::string styled = reply.toStyledString();
    // The text goes out in pieces of 1024 characters, and through "%s" so that percent signs in a
    // reply are not read as formats.
    for (size_t at = 0; at < styled.size(); at += 1024)
        std::printf("%s", styled.substr(at, 1024).c_str());
}

}  // namespace

int32_t HalceApiIdForOpcode(int32_t opcode) {
    // Opcodes 5 to 63; 58 marks the ones the server does not serve.
    static const int8_t kApiIds[] = {
        0,  58, 58, 58, 1,  3,  58, 20, 19, 16, 9,  17, 2,  18, 12, 54, 5,  4,  6,  7,
        8,  10, 30, 39, 30, 25, 24, 26, 28, 29, 31, 23, 38, 33, 34, 35, 36, 37, 40, 41,
        42, 43, 46, 47, 48, 49, 50, 51, 52, 53, 22, 21, 27, 56, 57, 58, 58, 58, 45,
    };
    static_assert(sizeof kApiIds == 63 - 5 + 1);
    if (opcode < 5 || opcode > 63)
        return kHalceUnsupportedApiId;
    // The table starts at opcode 5, so opcode 10 reads index 5 and travels under api id 3.
    return kApiIds[opcode - 5];
}

int32_t DecodeHalceReply(int32_t opcode, const std::string& body, const Json::Value& params,
                         Json::Value* response) {
    std::string text = body;
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    Json::Value reply;
    // Whatever a broken text left behind is no answer: the screens would
    // read members of a half-parsed reply as the server's.
    if (!ParseOnlineJson(text, reply, true) || !reply.isObject()) {
        *response = Json::Value();
        return kHalceBadReply;
    }
    // Left in place, the marks would reach the screens through the default case, and opcode 20
    // would take each for a user. The retcode is removed below for the same reason.
    for (const char* mark : {"__initialized_tv", "__arrived_tv", "__send_tv"})
        reply.removeMember(mark);
    PrintOriginal(reply);
    const int32_t retcode = HalceInt(HalceMember(reply, "retcode"));
    reply.removeMember("retcode");
    if (retcode != 0)
        return retcode;

    switch (opcode) {
        case 10:
            *response = LeaderboardList(HalceMember(reply, "data"));
            break;
        case 15:
            *response = Rankings(HalceMember(reply, "data"));
            break;
        case 19: {
            Json::Value out(Json::objectValue);
            out["User"] = FriendProfile(reply, HalceText(HalceMember(params, "credential")));
            *response = out;
            break;
        }
        case 20: {
            Json::Value users(Json::objectValue);
            // Each member still in the reply is one user. A null member stays null instead of
            // becoming a profile with empty fields.
            for (const std::string& name : reply.getMemberNames()) {
                const Json::Value& member = reply[name];
                users[name] = member.isNull() ? Json::Value() : FriendProfile(member, name);
            }
            // This refers into *response, so the merge has to end before *response is assigned. If
            // the cache had put user A there and the reply brings B, the result holds both.
            const Json::Value& cached = response->isObject() ? HalceMember(*response, "User")
                                                             : Json::Value::nullSingleton();
            if (cached.isObject())
                for (const std::string& name : cached.getMemberNames())
                    users[name] = cached[name];
            Json::Value out(Json::objectValue);
            out["User"] = users;
            *response = out;
            break;
        }
        case 21: {
            Json::Value out(Json::objectValue);
            out["GiftList"] = HalceMember(reply, "gift");
            *response = out;
            break;
        }
        default:
            *response = reply;
            break;
    }
    return 0;
}
